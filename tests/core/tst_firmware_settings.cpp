/*
 * Tests how firmware settings are gathered: read_firmware_settings takes an ordered list of INI
 * files and an environment and yields an optional pass phrase and an optional marker name. The
 * rows show that the first INI file present is used whole, that environment variables override
 * single keys, and that empty values count as missing. Further tests pin the two standard file
 * locations and the line that reports missing settings.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "firmware_settings.h"

using namespace zova;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using Optional = std::optional<QString>;

void write_ini(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

class TestFirmwareSettings : public QObject
{
    Q_OBJECT
private slots:
    void sources_data()
    {
        QTest::addColumn<QByteArray>("beside");   // zova.ini beside the program; empty: none
        QTest::addColumn<QByteArray>("per_user"); // the user's zova/zova.ini; empty: none
        QTest::addColumn<QStringList>("environment");
        // "-" stands for a missing value; shown() below maps an empty optional to it.
        QTest::addColumn<QString>("password"); // "-": missing
        QTest::addColumn<QString>("marker");

        const QByteArray both = "[firmware]\nzip_password=user-pass\nvalidity_file=.user_marker\n";
        const QString missing = QStringLiteral("-");
        QTest::newRow("nothing anywhere")
            << QByteArray() << QByteArray() << QStringList() << missing << missing;
        QTest::newRow("the user's file")
            << QByteArray() << both << QStringList() << QStringLiteral("user-pass")
            << QStringLiteral(".user_marker");
        // The per-user file is ignored once the one beside the program exists, even for a key only
        // it sets.
        QTest::newRow("the file beside the program wins, whole")
            << QByteArray("[firmware]\nzip_password=local-pass\n") << both << QStringList()
            << QStringLiteral("local-pass") << missing;
        // Only ZOVA_VALIDITY_FILE is set, so the pass phrase still comes from the file.
        QTest::newRow("environment overrides each key")
            << QByteArray() << both << QStringList{QStringLiteral("ZOVA_VALIDITY_FILE=.env_marker")}
            << QStringLiteral("user-pass") << QStringLiteral(".env_marker");
        QTest::newRow("environment alone")
            << QByteArray() << QByteArray()
            << QStringList{QStringLiteral("ZOVA_ZIP_PASSWORD=env-pass"),
                           QStringLiteral("ZOVA_VALIDITY_FILE=.env_marker")}
            << QStringLiteral("env-pass") << QStringLiteral(".env_marker");
        // The empty environment value does not override ".m", and the empty zip_password stays
        // missing.
        QTest::newRow("empty values count as missing")
            << QByteArray("[firmware]\nzip_password=\nvalidity_file=.m\n") << QByteArray()
            << QStringList{QStringLiteral("ZOVA_VALIDITY_FILE=")} << missing
            << QStringLiteral(".m");
        QTest::newRow("quoted value with INI specials")
            << QByteArray("[firmware]\nzip_password=\"a,b;c d=\\\"e\\\\\"\nvalidity_file=.m\n")
            << QByteArray() << QStringList() << QStringLiteral("a,b;c d=\"e\\")
            << QStringLiteral(".m");
    }
    void sources()
    {
        QFETCH(QByteArray, beside);
        QFETCH(QByteArray, per_user);
        QFETCH(QStringList, environment);
        QFETCH(QString, password);
        QFETCH(QString, marker);

        QTemporaryDir dir;
        // Index 0 plays the file beside the program, index 1 the per-user file; the zova folder
        // must exist before the second is written.
        const QStringList files{dir.filePath(QStringLiteral("zova.ini")),
                                dir.filePath(QStringLiteral("zova/zova.ini"))};
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zova")));
        if (!beside.isEmpty())
            write_ini(files[0], beside);
        if (!per_user.isEmpty())
            write_ini(files[1], per_user);
        // Starts empty, so the process's real environment cannot leak into a row.
        QProcessEnvironment env;
        for (const QString& pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));

        const FirmwareSettings s = read_firmware_settings(files, env);
        auto shown = [](const Optional& v) { return v.value_or(QStringLiteral("-")); };
        QCOMPARE(shown(s.zip_password), password);
        QCOMPARE(shown(s.validity_file), marker);
    }

    void standard_places()
    {
        const QStringList files = firmware_settings_files();
        // value() yields an empty string for a short list, so a missing entry fails the comparison
        // instead of crashing.
        QCOMPARE(files.value(0),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/zova.ini"));
        QCOMPARE(files.value(1),
                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/zova/zova.ini"));
    }

    void missing_line_data()
    {
        QTest::addColumn<Optional>("password");
        QTest::addColumn<Optional>("marker");
        QTest::addColumn<QString>("line");

        const Optional pass = QStringLiteral("secret-pass");
        const Optional marker = QStringLiteral(".secret_marker");
        // The line names whichever settings are missing, with the file and variables that set
        // them.
        QTest::newRow("both") << Optional() << Optional()
                              << QStringLiteral(
                                     "Impostazioni firmware mancanti: pass phrase del pacchetto e "
                                     "nome del file di validità non configurati (zova.ini o "
                                     "variabili ZOVA_ZIP_PASSWORD / ZOVA_VALIDITY_FILE).");
        QTest::newRow("pass phrase")
            << Optional() << marker
            << QStringLiteral("Impostazioni firmware mancanti: pass phrase del pacchetto non "
                              "configurata (zova.ini o variabile ZOVA_ZIP_PASSWORD).");
        QTest::newRow("marker")
            << pass << Optional()
            << QStringLiteral("Impostazioni firmware mancanti: nome del file di validità non "
                              "configurato (zova.ini o variabile ZOVA_VALIDITY_FILE).");
        // With both settings present the line is empty.
        QTest::newRow("none") << pass << marker << QString();
    }
    void missing_line()
    {
        QFETCH(Optional, password);
        QFETCH(Optional, marker);
        QFETCH(QString, line);
        QCOMPARE(missing_firmware_settings_line({password, marker}), line);
    }
};

// Unlike the other tests this creates the application object, which applicationDirPath needs in
// standard_places.
QTEST_GUILESS_MAIN(TestFirmwareSettings)
#include "tst_firmware_settings.moc"
