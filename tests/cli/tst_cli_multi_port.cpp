// zova-cli on many ports at once: three emulators, one transport and thread each; one port's
// failure never stops the others, and the run ends with one table.
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include "cli_runner.h"
#include "file_store.h"
#include "package_builder.h"
#include "serial_transport.h"
#include "sim_process.h"

using namespace zova;
using test::CliProcess;
using test::CliRun;
using test::lines_of;
using test::run_cli;
using test::SimProcess;

namespace {

// The package is encrypted with this phrase, and firmware_environment hands the same phrase and
// marker name to the CLI, so that valid runs pass validation.
const QString PASSWORD = QStringLiteral("multi-port-pass-phrase-7");
const QString MARKER = QStringLiteral(".multi_validity_marker");

// The devices' listings are later checked for the sizes these members have, so these contents
// decide the 400 and 300 byte figures that the tests look for.
const QList<test::PackageMember> FILES{
    {QStringLiteral("fw/zova_io.pyo"), lines_of('i', 20)},
    {QStringLiteral("fw/zova_sms.pyo"), lines_of('s', 15)},
    {QStringLiteral("config"), lines_of('c', 10)},
    {MARKER, QByteArray("ok")},
};

// This is the CLI's base environment plus the settings the firmware command needs to open and
// validate the package.
QProcessEnvironment firmware_environment()
{
    QProcessEnvironment env = CliProcess::cli_environment();
    env.insert(QStringLiteral("ZOVA_ZIP_PASSWORD"), PASSWORD);
    env.insert(QStringLiteral("ZOVA_VALIDITY_FILE"), MARKER);
    return env;
}

// The table row of port, split on runs of two or more spaces: port, result, seconds.
QStringList table_row(const CliRun& run, const QString& port)
{
    // The port must be followed by two spaces, so a port that is a prefix of another, such as
    // /dev/pts/1 beside /dev/pts/10, cannot match the wrong row; when no row matches, the empty
    // list makes value(1) return an empty string.
    for (const QString& line : run.out_lines())
        if (line.startsWith(port + QStringLiteral("  ")))
            return line.split(QRegularExpression(QStringLiteral("\\s{2,}")));
    return {};
}

// Opens its own transport after the CLI has exited and returns the device's script listing, read
// with a five-second timeout.
QString listing(const QString& port)
{
    SerialTransport link(port);
    link.open();
    QString text = list_scripts(link, 5.0);
    link.close();
    return text;
}

} // namespace

class TestCliMultiPort : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Written once in initTestCase and shared by every test.
    QString package;

    // Starts one emulator per argument list; an empty port means the start failed, and qFatal then
    // aborts the whole test run rather than letting later tests use a missing device.
    std::vector<std::unique_ptr<SimProcess>> start_sims(const QList<QStringList>& args)
    {
        std::vector<std::unique_ptr<SimProcess>> sims;
        for (const QStringList& a : args) {
            sims.push_back(std::make_unique<SimProcess>(QStringLiteral(ZOVA_SIM_PATH), a));
            if (sims.back()->port().isEmpty())
                qFatal("zova-sim did not start: %s", qPrintable(sims.back()->error()));
        }
        return sims;
    }

private slots:
    void initTestCase()
    {
        package = dir.filePath(QStringLiteral("fw.zip"));
        test::write_package(package, FILES, PASSWORD);
    }

    void firmware_on_three_ports_from_a_file()
    {
        auto sims = start_sims({{}, {}, {}});
        const QString ports_file = dir.filePath(QStringLiteral("ports.txt"));
        QFile file(ports_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file mixes a comment line, a blank line and a trailing comment after two spaces, so
        // all three ports are found only if --ports-from skips those.
        file.write("# the bench\n" + sims[0]->port().toUtf8() + "\n\n" + sims[1]->port().toUtf8() +
                   "  # second\n" + sims[2]->port().toUtf8() + "\n");
        file.close();

        // The long timeout covers three full firmware uploads.
        const CliRun run = run_cli(
            {QStringLiteral("firmware"), package, QStringLiteral("--ports-from"), ports_file},
            120000, firmware_environment());
        QCOMPARE(run.code, 0);
        for (const auto& sim : sims) {
            const QStringList row = table_row(run, sim->port());
            // Port, result and seconds: exactly three cells, split on runs of spaces.
            QCOMPARE(row.size(), 3);
            QVERIFY2(row.at(1).startsWith(QStringLiteral("Aggiornamento completato con successo!")),
                     qPrintable(run.out));
            // Besides the table, each port's own output lines carry its name as a prefix.
            QVERIFY(run.out.contains(sim->port() +
                                     QStringLiteral(": Aggiornamento completato con successo!")));
            // The new zova_sms.pyo must be on each device at its package size.
            QVERIFY(listing(sim->port()).contains(QStringLiteral("\"zova_sms.pyo\",300")));
        }
    }

    void one_refused_write_fails_only_its_port()
    {
        // Only the middle emulator refuses the temporary write of zova_sms.pyo, so exactly one
        // port fails and the other two show that the run goes on.
        auto sims = start_sims(
            {{},
             {QStringLiteral("--error-on"), QStringLiteral("AT#WSCRIPT=\"zova_sms.pyo.tmp\"")},
             {}});
        // Ports are given with repeated --port this time, and --json yields one object per port.
        QStringList args{QStringLiteral("firmware"), package, QStringLiteral("--json")};
        for (const auto& sim : sims)
            args << QStringLiteral("--port") << sim->port();
        const CliRun run = run_cli(args, 120000, firmware_environment());
        // A single failed port makes the overall exit 1, even though two ports succeed.
        QCOMPARE(run.code, 1);

        const QList<QJsonObject> objects = run.json();
        QCOMPARE(objects.size(), 3);
        for (const QJsonObject& object : objects) {
            const bool refused = object.value(QStringLiteral("port")).toString() == sims[1]->port();
            QCOMPARE(object.value(QStringLiteral("ok")).toBool(), !refused);
            QCOMPARE(object.value(QStringLiteral("exit")).toInt(), refused ? 1 : 0);
            const QStringList lines =
                object.value(QStringLiteral("lines")).toVariant().toStringList();
            // The last line of each port's output tells the two outcomes apart: rollback on the
            // refused port, commit on the others.
            QCOMPARE(lines.constLast(), refused ? QStringLiteral("Upload annullato. Nessun file "
                                                                 "modificato.")
                                                : QStringLiteral("Tutti i file verificati e "
                                                                 "committati. Riavviare il "
                                                                 "dispositivo."));
        }
        // The failing port says so on stderr, its rollback included, under its own name.
        QVERIFY(run.err.contains(sims[1]->port() +
                                 QStringLiteral(": ERRORE: zova_sms.pyo - temp_write_failed")));
        QVERIFY(run.err.contains(sims[1]->port() +
                                 QStringLiteral(": Upload annullato. Nessun file modificato.")));

        // Rolled back: no temporary copy and the device's own module untouched.
        const QString refused = listing(sims[1]->port());
        QVERIFY(!refused.contains(QStringLiteral(".tmp\"")));
        QVERIFY(!refused.contains(QStringLiteral("\"zova_io.pyo\",400")));
        for (int i : {0, 2})
            QVERIFY(
                listing(sims[size_t(i)]->port()).contains(QStringLiteral("\"zova_io.pyo\",400")));
    }

    void an_unopenable_port_does_not_stop_the_others()
    {
        auto sims = start_sims({{}, {}});
        const QString missing = QStringLiteral("/nonexistent/ttyZOVA");
        // The unopenable port sits between the two good ones, so both the port before it and the
        // port after it must still run.
        const CliRun run =
            run_cli({QStringLiteral("status"), QStringLiteral("--port"), sims[0]->port(),
                     QStringLiteral("--port"), missing, QStringLiteral("--port"), sims[1]->port()},
                    30000);
        // The open failure sets exit 3 for the whole run, even though the other two ports report
        // OK.
        QCOMPARE(run.code, 3);
        // The one stderr line is prefixed with the failing port's name.
        QCOMPARE(run.err_lines().size(), 1);
        QVERIFY(run.err.startsWith(missing + QStringLiteral(": Errore apertura ") + missing));
        QCOMPARE(table_row(run, sims[0]->port()).value(1), QStringLiteral("OK"));
        QCOMPARE(table_row(run, sims[1]->port()).value(1), QStringLiteral("OK"));
        // The unopenable port still gets its own row in the table, carrying the open error.
        QVERIFY(table_row(run, missing).value(1).startsWith(QStringLiteral("Errore apertura")));
        // The good ports' status output is prefixed with each port's name.
        QVERIFY(run.out.contains(sims[1]->port() + QStringLiteral(": Ingresso digitale: 0")));
    }
};

QTEST_GUILESS_MAIN(TestCliMultiPort)
#include "tst_cli_multi_port.moc"
