/*
 * Resolves the two firmware settings. read_firmware_settings opens at most one INI file, the first
 * listed path that is an existing regular file, then asks setting() for each key. setting()
 * prefers a non-empty environment variable and otherwise falls back to that file. Empty values
 * from either source become nullopt, so a blank entry in the INI behaves like an absent key.
 * missing_firmware_settings_line turns the result into the dialog's message.
 */
#include "firmware_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace zova {

namespace {

// Maps the empty string to nullopt so that callers see empty and absent as one case.
std::optional<QString> non_empty(const QString& value)
{
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> setting(const QSettings* file, const QString& key,
                               const QProcessEnvironment& environment, const QString& variable)
{
    // The environment is consulted first; an empty variable falls through to the file, and with no
    // file the answer is nullopt.
    if (auto value = non_empty(environment.value(variable)))
        return value;
    if (!file)
        return std::nullopt;
    return non_empty(file->value(key).toString());
}

} // namespace

QStringList firmware_settings_files()
{
    return {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zova.ini")),
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("zova/zova.ini")),
    };
}

FirmwareSettings read_firmware_settings(const QStringList& ini_files,
                                        const QProcessEnvironment& environment)
{
    std::optional<QSettings> file;
    for (const QString& path : ini_files) {
        // isFile() skips directories and missing paths. The break keeps the first match, so a file
        // in the configuration folder is ignored whenever one sits beside the executable.
        if (QFileInfo(path).isFile()) {
            file.emplace(path, QSettings::IniFormat);
            break;
        }
    }
    // A null pointer tells setting() that no file was found.
    const QSettings* ini = file ? &*file : nullptr;
    return {
        setting(ini, QStringLiteral("firmware/zip_password"), environment,
                QStringLiteral("ZOVA_ZIP_PASSWORD")),
        setting(ini, QStringLiteral("firmware/validity_file"), environment,
                QStringLiteral("ZOVA_VALIDITY_FILE")),
    };
}

FirmwareSettings read_firmware_settings()
{
    return read_firmware_settings(firmware_settings_files(),
                                  QProcessEnvironment::systemEnvironment());
}

QString missing_firmware_settings_line(const FirmwareSettings& settings)
{
    // Each flag is true when its setting is missing; the four combinations pick one sentence, or
    // the empty string when both settings are present.
    const bool password = !settings.zip_password;
    const bool marker = !settings.validity_file;
    QString what;
    if (password && marker) {
        what = QStringLiteral("pass phrase del pacchetto e nome del file di validità non "
                              "configurati (zova.ini o variabili ZOVA_ZIP_PASSWORD / "
                              "ZOVA_VALIDITY_FILE)");
    } else if (password) {
        what = QStringLiteral("pass phrase del pacchetto non configurata (zova.ini o variabile "
                              "ZOVA_ZIP_PASSWORD)");
    } else if (marker) {
        what = QStringLiteral("nome del file di validità non configurato (zova.ini o variabile "
                              "ZOVA_VALIDITY_FILE)");
    } else {
        return QString();
    }
    return QStringLiteral("Impostazioni firmware mancanti: ") + what + QStringLiteral(".");
}

} // namespace zova
