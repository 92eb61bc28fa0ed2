#pragma once

#include <optional>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The two deployment settings of the firmware update. They are never part of the code: an INI
// file holds them, the environment may override each.
//
//   [firmware]
//   zip_password="..."        ; quote values holding , ; " or \ (QSettings' INI syntax)
//   validity_file=.name
//
// The environment variables ZOVA_ZIP_PASSWORD and ZOVA_VALIDITY_FILE, when set and not empty,
// win over the file. An empty value counts as missing.
namespace zova {

struct FirmwareSettings
{
    std::optional<QString> zip_password;  // the package pass phrase
    std::optional<QString> validity_file; // the validity marker's name
};

// Where the INI file is looked for, first found wins: "zova.ini" beside the executable, then
// "zova/zova.ini" in the user's configuration folder. Needs a QCoreApplication.
QStringList firmware_settings_files();

// From the first of ini_files that exists, then the environment.
FirmwareSettings read_firmware_settings(const QStringList& ini_files,
                                        const QProcessEnvironment& environment);
// From firmware_settings_files() and this process's environment.
FirmwareSettings read_firmware_settings();

// The line the firmware dialog shows when a setting is missing, naming which; empty when both
// are there. It never holds a value.
QString missing_firmware_settings_line(const FirmwareSettings& settings);

} // namespace zova
