// zova-cli's failures: a silent or vanished device ends the run within the operation's timeouts,
// and every usage error or unopenable port gives its exit code and one line, sending nothing.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "cli_fixtures.h"
#include "cli_runner.h"
#include "config.h"
#include "device_tasks.h"
#include "file_store.h"
#include "modes.h"
#include "package_builder.h"
#include "serial_transport.h"
#include "sim_process.h"
#include "status.h"

using namespace zova;
using namespace zova::test;

// Each test here is a Qt data-driven pair: the _data slot adds named rows, and the slot of the
// same name runs once per row, fetching each column by its name and type.
class TestCliErrors : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Every row builds its files here, and each row overwrites the same names, so no row depends
    // on what an earlier row wrote.
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void failures_end_within_the_timeouts_data()
    {
        QTest::addColumn<QStringList>("sim_args");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("limit"); // seconds
        // Both lists are handed to start_sim unchanged as the emulator's arguments: one for the
        // silent device, and one for the dropped link that every other row uses.
        const QStringList silent{QStringLiteral("--silent")};
        const QStringList dropped{QStringLiteral("--drop-after"), QStringLiteral("5")};
        // ensure_at on a silent device: three 3-second waits.
        QTest::newRow("silent config send")
            << silent << QStringList{QStringLiteral("config"), QStringLiteral("send"), QString()}
            << QStringLiteral("Impossibile entrare in AT") << 15.0;
        // Each dropped row drives a different command into the same broken link, and each must
        // report the serial error within five seconds.
        QTest::newRow("dropped info") << dropped << QStringList{QStringLiteral("info")}
                                      << QStringLiteral("Errore seriale: ") << 5.0;
        QTest::newRow("dropped status") << dropped << QStringList{QStringLiteral("status")}
                                        << QStringLiteral("Errore seriale: ") << 5.0;
        QTest::newRow("dropped relay")
            << dropped << QStringList{QStringLiteral("relay"), QStringLiteral("off")}
            << QStringLiteral("Errore seriale: ") << 5.0;
        QTest::newRow("dropped log read")
            << dropped
            << QStringList{QStringLiteral("log"), QStringLiteral("read"), QStringLiteral("boot")}
            << QStringLiteral("Errore seriale: ") << 5.0;
        // Watch mode polls repeatedly, so this row checks that it also stops with exit 1 within
        // the limit instead of polling on.
        QTest::newRow("dropped status watch")
            << dropped << QStringList{QStringLiteral("status"), QStringLiteral("--watch")}
            << QStringLiteral("Errore seriale: ") << 5.0;
    }
    // A valid config is written even for rows that never read it; only the config send row refers
    // to it, through its empty placeholder argument.
    void failures_end_within_the_timeouts()
    {
        QFETCH(QStringList, sim_args);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFETCH(double, limit);
        const QString config = path(QStringLiteral("fault.txt"));
        write_file(config, sample_config().build_text().toUtf8());
        // The pattern ^$ matches only an argument that is wholly empty, which is the QString()
        // placeholder in the silent config send row, and puts the config path there; the other
        // rows have no empty argument and pass through unchanged.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^$")), config);
        auto sim = start_sim(sim_args);
        // The 60-second runner timeout is far above every row's limit, so a hang shows up as
        // finished being false, and the elapsed time is judged only by the check at the end.
        const CliRun run = run_cli(args_with_port(args, sim->port()), 60000);
        QVERIFY(run.finished);
        QCOMPARE(run.code, 1);
        // Exactly one stderr line: the failure must not be followed by retries or stack traces.
        QCOMPARE(run.err_lines().size(), 1);
        QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
        // The comparison is strict, so a dropped row that takes exactly 5.0 seconds fails.
        QVERIFY2(run.seconds < limit, qPrintable(QString::number(run.seconds)));
    }

    void usage_errors_and_unopenable_ports_data()
    {
        QTest::addColumn<QStringList>("args"); // "PORT" is the emulator's port
        QTest::addColumn<QString>("env");      // "settings": the firmware settings are set
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message"); // the start of the one stderr line
        // Only an argument equal to PORT in full is later replaced with the emulator's port, so
        // rows without it never name a real device.
        const QString P = QStringLiteral("PORT");
        // An env left empty means no firmware settings are put into the CLI's environment.
        auto row = [](const char* name, const QStringList& args, int code, const QString& message,
                      const QString& env = {}) {
            QTest::newRow(name) << args << env << code << message;
        };
        row("no command", {}, 2, QStringLiteral("Indicare un comando"));
        row("unknown command", {QStringLiteral("frobnicate")}, 2,
            QStringLiteral("Comando sconosciuto: frobnicate"));
        row("no port", {QStringLiteral("info")}, 2,
            QStringLiteral("Indicare la porta seriale con --port"));
        row("unknown option",
            {QStringLiteral("info"), QStringLiteral("--port"), P, QStringLiteral("--bogus")}, 2,
            QStringLiteral("Opzione sconosciuta: --bogus"));
        // Here --port is the last argument, so it has no value to take.
        row("port without value", {QStringLiteral("info"), QStringLiteral("--port")}, 2,
            QStringLiteral("L'opzione --port richiede un valore."));
        row("relay word",
            {QStringLiteral("relay"), QStringLiteral("maybe"), QStringLiteral("--port"), P}, 2,
            QStringLiteral("Relè: indicare on oppure off"));
        row("log type",
            {QStringLiteral("log"), QStringLiteral("read"), QStringLiteral("sys"),
             QStringLiteral("--port"), P},
            2, QStringLiteral("Tipo di log sconosciuto: sys"));
        // In the list sms,foo the entry sms is accepted, and only foo is named in the message.
        row("log clear list",
            {QStringLiteral("log"), QStringLiteral("clear"), QStringLiteral("sms,foo"),
             QStringLiteral("--port"), P},
            2, QStringLiteral("Tipo di log sconosciuto: foo"));
        row("config without file",
            {QStringLiteral("config"), QStringLiteral("send"), QStringLiteral("--port"), P}, 2,
            QStringLiteral("Manca il file di configurazione"));
        // A file that cannot be opened is still a usage error with exit 2, not the exit 3 of an
        // unopenable port.
        row("config missing file",
            {QStringLiteral("config"), QStringLiteral("diff"), QStringLiteral("/nonexistent/c.txt"),
             QStringLiteral("--port"), P},
            2, QStringLiteral("Errore lettura file: impossibile aprire /nonexistent/c.txt"));
        // BAD becomes bad.txt, which is written without the stato field that the message names.
        row("config bad file",
            {QStringLiteral("config"), QStringLiteral("send"), QStringLiteral("BAD"),
             QStringLiteral("--port"), P},
            2, QStringLiteral("Errore lettura file: Campo mancante o vuoto: stato"));
        row("interval without watch",
            {QStringLiteral("status"), QStringLiteral("--interval"), QStringLiteral("1"),
             QStringLiteral("--port"), P},
            2, QStringLiteral("L'opzione --interval non vale per status."));
        // The second port is /dev/null; the refusal must come before any port is opened.
        row("output with many ports",
            {QStringLiteral("config"), QStringLiteral("read"), QStringLiteral("-o"),
             QStringLiteral("x.txt"), QStringLiteral("--port"), P, QStringLiteral("--port"),
             QStringLiteral("/dev/null")},
            2, QStringLiteral("Con più porte l'opzione -o non è ammessa."));
        row("missing ports file",
            {QStringLiteral("info"), QStringLiteral("--ports-from"),
             QStringLiteral("/nonexistent/ports")},
            2, QStringLiteral("Errore lettura file: impossibile aprire /nonexistent/ports"));
        // With env left empty, the firmware pass phrase and the validity file name are both
        // absent, so the command stops before reading the package.
        row("firmware settings missing",
            {QStringLiteral("firmware"), QStringLiteral("ZIP"), QStringLiteral("--port"), P}, 2,
            QStringLiteral("Impostazioni firmware mancanti: "));
        // BAD here is a text file, so the settings are present but the archive check fails.
        row("firmware not a zip",
            {QStringLiteral("firmware"), QStringLiteral("BAD"), QStringLiteral("--port"), P}, 2,
            QStringLiteral("Errore: il file non è un archivio ZIP valido."),
            QStringLiteral("settings"));
        // The package built for this test carries the marker but is encrypted with another pass
        // phrase, so only the phrase mismatch can reject it.
        row("firmware wrong pass phrase",
            {QStringLiteral("firmware"), QStringLiteral("ZIP"), QStringLiteral("--port"), P}, 2,
            QStringLiteral("Firmware non valido."), QStringLiteral("settings"));
        // This is the only row expecting exit 3: usage is valid, but the device path cannot be
        // opened.
        row("unopenable port",
            {QStringLiteral("status"), QStringLiteral("--port"),
             QStringLiteral("/nonexistent/ttyZOVA")},
            3, QStringLiteral("Errore apertura /nonexistent/ttyZOVA: "));
    }
    void usage_errors_and_unopenable_ports()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, env);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString bad = path(QStringLiteral("bad.txt"));
        // CRLF lines in the device's config format, deliberately missing the stato field.
        write_file(bad, "codice POD = IT1\r\nnumeri = 1\r\n");
        const QString zip = path(QStringLiteral("other.zip"));
        test::write_package(zip, {{QStringLiteral("m.pyo"), "m"}, {MARKER, "x"}},
                            QStringLiteral("another-pass-phrase"));
        // The emulator runs even for rows that never use PORT, so the final check can prove that
        // no command reached a device.
        auto sim = start_sim();
        // Each replacement matches a whole argument only, so an argument such as x.txt or a path
        // that merely contains PORT is left as it is.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^PORT$")), sim->port());
        args.replaceInStrings(QRegularExpression(QStringLiteral("^BAD$")), bad);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^ZIP$")), zip);
        QProcessEnvironment environment = CliProcess::cli_environment();
        if (env == QLatin1String("settings")) {
            environment.insert(QStringLiteral("ZOVA_ZIP_PASSWORD"), PASSWORD);
            environment.insert(QStringLiteral("ZOVA_VALIDITY_FILE"), MARKER);
        }
        // The environment is passed explicitly so that the firmware rows see, or lack, the
        // settings chosen by env.
        const CliRun run = run_cli(args, 20000, environment);
        QCOMPARE(run.code, code);
        // The negative lookahead drops informational lines beginning with File selezionato or
        // Pacchetto valido that the firmware command may print before failing; what remains must
        // be the single error line.
        const QStringList err = run.err_lines().filter(
            QRegularExpression(QStringLiteral("^(?!File selezionato|Pacchetto valido)")));
        QCOMPARE(err.size(), 1);
        QVERIFY2(err.at(0).startsWith(message), qPrintable(run.err));
        // Failures print nothing on stdout.
        QCOMPARE(run.out, QString());
        // An empty command log is the proof that each of these errors is caught before anything is
        // sent.
        QVERIFY(sim->commands().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliErrors)
#include "tst_cli_errors.moc"
