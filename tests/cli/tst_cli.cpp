// zova-cli end to end: each sub-command run as a process against zova-sim on a pseudo-terminal,
// checked by its exit code, its output and the device's state afterwards (read back through the
// core on a SerialTransport once the CLI has exited, or the emulator's command log).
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

// Each slot starts its own emulators; the slots share only dir, the temporary directory for input
// and output files, removed with the object.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    // The general help must show each exit code 0 to 3 padded by two spaces each side, and each
    // sub-command's help must begin with its usage line.
    void help_names_every_exit_code_and_sub_command()
    {
        const CliRun general = run_cli({QStringLiteral("--help")});
        QCOMPARE(general.code, 0);
        for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  "})
            QVERIFY2(general.out.contains(QLatin1String(code)), code);
        for (const char* sub : {"ports", "info", "status", "config", "log", "relay", "firmware"}) {
            const CliRun help = run_cli({QLatin1String(sub), QStringLiteral("--help")});
            QCOMPARE(help.code, 0);
            QVERIFY2(help.out.startsWith(QStringLiteral("Uso: zova-cli ") + QLatin1String(sub)),
                     qPrintable(help.out));
        }
    }

    void ports_lists_extra_ports_and_probes_without_switching_mode()
    {
        // Three emulators: one in AT mode, one in the default script mode, one that answers
        // nothing.
        auto at_sim = start_sim({QStringLiteral("--mode"), QStringLiteral("at")});
        auto script_sim = start_sim();
        auto silent_sim = start_sim({QStringLiteral("--silent")});
        QProcessEnvironment env = CliProcess::cli_environment();
        // Only the first two are declared extra, joined with the platform's list separator.
        env.insert(QStringLiteral("ZOVA_EXTRA_PORTS"),
                   QStringList{at_sim->port(), script_sim->port()}.join(QDir::listSeparator()));

        const CliRun list =
            run_cli({QStringLiteral("ports"), QStringLiteral("--json")}, 30000, env);
        QCOMPARE(list.code, 0);
        QStringList extras;
        for (const QJsonObject& object : list.json())
            if (object.value(QStringLiteral("extra")).toBool())
                extras.append(object.value(QStringLiteral("port")).toString());
        // Only the declared ports carry the extra flag, in the order given.
        QCOMPARE(extras, (QStringList{at_sim->port(), script_sim->port()}));
        // Listing ports alone sends nothing to a device.
        QVERIFY(at_sim->commands().isEmpty());

        // The silent port is probed but not declared extra, so its line has no virtual-port label
        // and reports no answer.
        const CliRun probe =
            run_cli({QStringLiteral("ports"), QStringLiteral("--probe"), QStringLiteral("--port"),
                     at_sim->port(), QStringLiteral("--port"), script_sim->port(),
                     QStringLiteral("--port"), silent_sim->port()},
                    30000, env);
        QCOMPARE(probe.code, 0);
        QCOMPARE(probe.out_lines(),
                 (QStringList{at_sim->port() + QStringLiteral(" - porta virtuale "
                                                              "(ZOVA_EXTRA_PORTS): risponde "
                                                              "(modalità AT)"),
                              script_sim->port() + QStringLiteral(" - porta virtuale "
                                                                  "(ZOVA_EXTRA_PORTS): risponde "
                                                                  "(modalità Script)"),
                              silent_sim->port() + QStringLiteral(": nessuna risposta")}));
        // Only the read-only probes reached the devices, and the AT device is still in AT mode.
        QCOMPARE(at_sim->commands(),
                 (QStringList{QStringLiteral("b'vivo'"), QStringLiteral("b'AT'")}));
        QCOMPARE(script_sim->commands(), QStringList{QStringLiteral("b'vivo'")});
        Device device(at_sim->port());
        // Read back after the CLI has exited: the AT emulator is not in script mode.
        QVERIFY(!is_script_mode(device.link, 1.0));
    }

    void info_and_status_report_the_device()
    {
        // Every reported value is set away from the emulator's defaults, so the output can only
        // come from the device.
        auto sim =
            start_sim({QStringLiteral("--firmware"), QStringLiteral("9.8.7"),
                       QStringLiteral("--number"), QStringLiteral("+390000111222"),
                       QStringLiteral("--input"), QStringLiteral("1"), QStringLiteral("--relay"),
                       QStringLiteral("1"), QStringLiteral("--mode"), QStringLiteral("at")});
        const CliRun info = run_cli(args_with_port({QStringLiteral("info")}, sim->port()));
        QCOMPARE(info.code, 0);
        // The firmware line carries "FW " before the version the emulator was given.
        QCOMPARE(info.out_lines(),
                 (QStringList{QStringLiteral("Versione firmware: FW 9.8.7"),
                              QStringLiteral("Numero telefono SIM: +390000111222")}));

        const CliRun status = run_cli(
            args_with_port({QStringLiteral("status"), QStringLiteral("--json")}, sim->port()));
        QCOMPARE(status.code, 0);
        // Exactly one JSON line, whose status object holds the input, relay and operator fields.
        QCOMPARE(status.json().size(), 1);
        const QJsonObject record = status.json().at(0).value(QStringLiteral("status")).toObject();
        QCOMPARE(record.value(QStringLiteral("ingresso")).toString(), QStringLiteral("1"));
        QCOMPARE(record.value(QStringLiteral("uscita")).toString(), QStringLiteral("1"));
        QCOMPARE(record.value(QStringLiteral("gestore")).toString(), QStringLiteral("I TIM"));
        QCOMPARE(status.json().at(0).value(QStringLiteral("port")).toString(), sim->port());
    }

    void status_watch_reads_until_sigterm_and_never_touches_the_relay()
    {
        auto sim = start_sim();
        // A 0.2 s interval yields several lines quickly; each line must show the relay off, the
        // emulator's default.
        CliProcess watch(args_with_port({QStringLiteral("status"), QStringLiteral("--watch"),
                                         QStringLiteral("--interval"), QStringLiteral("0.2")},
                                        sim->port()));
        QElapsedTimer timer;
        timer.start();
        int lines = 0;
        // Waits in 200 ms steps until three lines or 20 s, whichever comes first.
        while (lines < 3 && timer.elapsed() < 20000) {
            watch.process().waitForReadyRead(200);
            while (watch.process().canReadLine()) {
                QVERIFY(watch.process().readLine().contains("Comando relè uscita: 0"));
                ++lines;
            }
        }
        QCOMPARE(lines, 3);
        // On Unix terminate() sends SIGTERM; the watch must then exit 0 with nothing on stderr.
        watch.process().terminate();
        const CliRun run = watch.wait(10000);
        QVERIFY(run.finished);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.err, QString());
        // Watching read the status only: no relay command reached the device.
        const QStringList commands = sim->commands();
        QVERIFY(!commands.contains(QStringLiteral("b'distacco'")));
        QVERIFY(!commands.contains(QStringLiteral("b'ripristino'")));
    }

    // Rows: switch on from off, switch off from on, and a switch-on the device refuses, which must
    // leave the relay at 0 and exit 1.
    void relay_switches_and_reports_refusal_data()
    {
        QTest::addColumn<QStringList>("sim_args");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("uscita"); // the relay output read back afterwards
        QTest::newRow("on") << QStringList{} << QStringLiteral("on") << 0
                            << QStringLiteral("Distacco: OK") << QStringLiteral("1");
        QTest::newRow("off") << QStringList{QStringLiteral("--relay"), QStringLiteral("1")}
                             << QStringLiteral("off") << 0 << QStringLiteral("Ripristino: OK")
                             << QStringLiteral("0");
        QTest::newRow("on refused")
            << QStringList{QStringLiteral("--error-on"), QStringLiteral("distacco")}
            << QStringLiteral("on") << 1 << QStringLiteral("Distacco: ERRORE")
            << QStringLiteral("0");
    }
    void relay_switches_and_reports_refusal()
    {
        QFETCH(QStringList, sim_args);
        QFETCH(QString, word);
        QFETCH(int, code);
        QFETCH(QString, line);
        QFETCH(QString, uscita);
        auto sim = start_sim(sim_args);
        const CliRun run = run_cli(args_with_port({QStringLiteral("relay"), word}, sim->port()));
        QCOMPARE(run.code, code);
        // Success is reported on stdout, refusal on stderr, each as one line.
        QCOMPARE(code == 0 ? run.out_lines() : run.err_lines(), QStringList{line});
        Device device(sim->port());
        // The relay is read back on the port after the CLI has exited.
        QCOMPARE(read_status(device.link).uscita, std::optional<QString>(uscita));
    }

    void config_read_then_send_leaves_the_device_unchanged()
    {
        const QString initial = path(QStringLiteral("initial.txt"));
        write_file(initial, sample_config().build_text().toUtf8());
        auto sim = start_sim({QStringLiteral("--config"), initial});
        // The device's own text is read through the core and the port closed before any CLI run.
        Device before(sim->port());
        const QString device_text = task_read_config(before.link);
        before.link.close();

        const QString saved = path(QStringLiteral("saved.txt"));
        const CliRun read = run_cli(args_with_port(
            {QStringLiteral("config"), QStringLiteral("read"), QStringLiteral("-o"), saved},
            sim->port()));
        QCOMPARE(read.code, 0);
        // The saved file holds exactly the text the emulator started with.
        QCOMPARE(read_file(saved), sample_config().build_text().toUtf8());
        const CliRun to_stdout = run_cli(
            args_with_port({QStringLiteral("config"), QStringLiteral("read")}, sim->port()));
        // Reading to stdout gives the same bytes as reading to a file.
        QCOMPARE(to_stdout.out.toUtf8(), read_file(saved));

        const CliRun send = run_cli(
            args_with_port({QStringLiteral("config"), QStringLiteral("send"), saved}, sim->port()));
        QCOMPARE(send.code, 0);
        QVERIFY(send.out.startsWith(QStringLiteral("Configurazione inviata con successo")));
        // Exactly one write of config reached the device, and reading it back gives the same text
        // as before.
        QCOMPARE(sim->commands().filter(QStringLiteral("AT#WSCRIPT=\"config\"")).size(), 1);
        Device after(sim->port());
        QCOMPARE(task_read_config(after.link), device_text);
    }

    void config_send_applies_the_editor_rules()
    {
        Config edited = sample_config();
        // Spaces around the POD and the status flag off both differ from sample_config; after
        // sending, the POD is trimmed and the whole configuration equals sample_config.
        edited.pod = QStringLiteral("  IT009E99999999 ");
        edited.stato = false;
        const QString file = path(QStringLiteral("edited.txt"));
        write_file(file, edited.build_text().toUtf8());
        auto sim = start_sim();
        const CliRun send = run_cli(
            args_with_port({QStringLiteral("config"), QStringLiteral("send"), file}, sim->port()));
        QCOMPARE(send.code, 0);
        Device device(sim->port());
        Config expected = sample_config();
        expected.pod = QStringLiteral("IT009E99999999");
        QCOMPARE(parse_config(task_read_config(device.link)), expected); // stato forced on
    }

    void config_send_without_callers_needs_consent()
    {
        Config lonely = sample_config();
        lonely.cli.clear();
        const QString file = path(QStringLiteral("lonely.txt"));
        write_file(file, lonely.build_text().toUtf8());
        auto sim = start_sim();
        const QStringList args = {QStringLiteral("config"), QStringLiteral("send"), file};

        // Without --yes an empty caller list is refused with exit 2 before any command reaches the
        // device.
        const CliRun refused = run_cli(args_with_port(args, sim->port()));
        QCOMPARE(refused.code, 2);
        QVERIFY(refused.err.startsWith(QStringLiteral("Nessun chiamante abilitato.")));
        QVERIFY(sim->commands().isEmpty());

        const CliRun agreed = run_cli(args_with_port(args, sim->port()) << QStringLiteral("--yes"));
        QCOMPARE(agreed.code, 0);
        Device device(sim->port());
        // With --yes the configuration is sent and the device keeps no callers.
        QCOMPARE(parse_config(task_read_config(device.link)).cli, QStringList());
    }

    void config_diff_lists_exactly_the_changed_fields()
    {
        const QString initial = path(QStringLiteral("diff-initial.txt"));
        write_file(initial, sample_config().build_text().toUtf8());
        auto sim = start_sim({QStringLiteral("--config"), initial});

        const CliRun same = run_cli(args_with_port(
            {QStringLiteral("config"), QStringLiteral("diff"), initial}, sim->port()));
        QCOMPARE(same.code, 0);
        QCOMPARE(same.out_lines(), QStringList{QStringLiteral("Nessuna differenza.")});

        Config changed = sample_config();
        // Three fields change: one caller added, the case flag turned on, the reset reply
        // replaced.
        changed.cli.append(QStringLiteral("+393330000003"));
        changed.case_ = true;
        changed.rsp_reset = QStringLiteral("altro");
        const QString file = path(QStringLiteral("diff-changed.txt"));
        write_file(file, changed.build_text().toUtf8());
        const QStringList args = {QStringLiteral("config"), QStringLiteral("diff"), file};
        const CliRun text = run_cli(args_with_port(args, sim->port()));
        QCOMPARE(text.code, 0);
        // The text lists the changed fields in this order, callers joined with ';' and flags as 0
        // or 1.
        QCOMPARE(text.out_lines(),
                 (QStringList{QStringLiteral("numeri: dispositivo \"+393330000001;+393330000002\", "
                                             "file \"+393330000001;+393330000002;+393330000003\""),
                              QStringLiteral("case: dispositivo \"0\", file \"1\""),
                              QStringLiteral("risposta reset: dispositivo \"$POD reset $ESITO\", "
                                             "file \"altro\"")}));
        const CliRun json = run_cli(args_with_port(args, sim->port()) << QStringLiteral("--json"));
        QCOMPARE(json.json().size(), 1);
        const QJsonObject differences =
            json.json().at(0).value(QStringLiteral("differences")).toObject();
        // QJsonObject keys come back sorted, hence this order, unlike the text output.
        QCOMPARE(differences.keys(), (QStringList{QStringLiteral("case"), QStringLiteral("numeri"),
                                                  QStringLiteral("risposta reset")}));
        QCOMPARE(differences.value(QStringLiteral("case")).toObject().value(QStringLiteral("file")),
                 QJsonValue(QStringLiteral("1")));
        // diff only reads: no script write reached the device.
        QVERIFY(sim->commands().filter(QStringLiteral("WSCRIPT")).isEmpty());
    }

    void logs_are_read_and_cleared_in_the_console_order()
    {
        // The prefix matches only the command that clears the complete log, so only that clear is
        // refused.
        auto sim = start_sim(
            {QStringLiteral("--error-on"), QStringLiteral("AT#RSCRIPT=\"azzeralog complete")});
        const QString saved = path(QStringLiteral("complete.log"));
        const CliRun read = run_cli(args_with_port(
            {QStringLiteral("log"), QStringLiteral("read"), QStringLiteral("complete")},
            sim->port()));
        QCOMPARE(read.code, 0);
        QVERIFY2(read.out.contains(QStringLiteral("avvio sistema")), qPrintable(read.out));
        const CliRun to_file =
            run_cli(args_with_port({QStringLiteral("log"), QStringLiteral("read"),
                                    QStringLiteral("complete"), QStringLiteral("-o"), saved},
                                   sim->port()));
        QCOMPARE(to_file.code, 0);
        QVERIFY(QString::fromUtf8(read_file(saved)).contains(QStringLiteral("avvio sistema")));
        // A file that cannot be written is the caller's mistake, in the console's words.
        const QString unwritable = path(QStringLiteral("manca/complete.log"));
        const CliRun refused =
            run_cli(args_with_port({QStringLiteral("log"), QStringLiteral("read"),
                                    QStringLiteral("complete"), QStringLiteral("-o"), unwritable},
                                   sim->port()));
        QCOMPARE(refused.code, 2);
        QCOMPARE(refused.err_lines().size(), 1);
        QVERIFY2(refused.err_lines().constFirst().startsWith(
                     QStringLiteral("Errore scrittura file: impossibile scrivere ") + unwritable),
                 qPrintable(refused.err));
        // The refused write creates no file.
        QVERIFY(!QFileInfo::exists(unwritable));

        // One type refused: the others are still cleared, and the run fails.
        const CliRun clear = run_cli(args_with_port(
            {QStringLiteral("log"), QStringLiteral("clear"), QStringLiteral("boot,sms,complete")},
            sim->port()));
        // Exit code 1 and a single error line, although two of the three clears succeeded.
        QCOMPARE(clear.code, 1);
        QCOMPARE(clear.err_lines(),
                 QStringList{QStringLiteral("Errore durante l'azzeramento dei log")});
        // The types are sent as sms, complete, boot whatever order the argument gives.
        QCOMPARE(sim->commands().filter(QStringLiteral("azzeralog")),
                 (QStringList{QStringLiteral("b'AT#RSCRIPT=\"azzeralog sms\"'"),
                              QStringLiteral("b'AT#RSCRIPT=\"azzeralog complete\"'"),
                              QStringLiteral("b'AT#RSCRIPT=\"azzeralog boot\"'")}));
        // Clearing a type the emulator does not refuse succeeds with exit 0.
        const CliRun cleared = run_cli(args_with_port(
            {QStringLiteral("log"), QStringLiteral("clear"), QStringLiteral("sms")}, sim->port()));
        QCOMPARE(cleared.code, 0);
        QCOMPARE(cleared.out_lines(), QStringList{QStringLiteral("Log azzerati correttamente")});
    }

    void firmware_on_one_port_prints_the_steps()
    {
        const QString package = path(QStringLiteral("one.zip"));
        // A package with one module under fw/, a config and the validity marker, sealed with
        // PASSWORD.
        test::write_package(package,
                            {{QStringLiteral("fw/zova_io.pyo"), QByteArray(300, 'i')},
                             {QStringLiteral("config"), QByteArray(120, 'c')},
                             {MARKER, QByteArray("ok")}},
                            PASSWORD);
        auto sim = start_sim();
        QProcessEnvironment env = CliProcess::cli_environment();
        // The pass phrase and the marker name reach the CLI only through its environment.
        env.insert(QStringLiteral("ZOVA_ZIP_PASSWORD"), PASSWORD);
        env.insert(QStringLiteral("ZOVA_VALIDITY_FILE"), MARKER);
        const CliRun run = run_cli(
            args_with_port({QStringLiteral("firmware"), package}, sim->port()), 120000, env);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out_lines(),
                 (QStringList{QStringLiteral("Aggiornamento completato con successo!"),
                              QStringLiteral("Tutti i file verificati e committati. Riavviare il "
                                             "dispositivo.")}));
        // Not a terminal: step lines, no progress bar, never the pass phrase.
        const QStringList err = run.err_lines();
        // Stderr starts with the selected package, its check and the start of the upload.
        QCOMPARE(err.mid(0, 3), (QStringList{QStringLiteral("File selezionato: one.zip"),
                                             QStringLiteral("Pacchetto valido."),
                                             QStringLiteral("Avvio caricamento...")}));
        QVERIFY(err.contains(QStringLiteral("[FW] Caricamento completato!")));
        // No carriage return on stderr: no progress bar is redrawn when stderr is not a terminal.
        QVERIFY(!run.err.contains(QLatin1Char('\r')));
        QVERIFY(!run.err.contains(PASSWORD) && !run.out.contains(PASSWORD));
        Device device(sim->port());
        // The module's 300 bytes read back from the device unchanged, under its name without the
        // fw/ folder.
        QCOMPARE(read_script(device.link, QStringLiteral("zova_io.pyo")), QByteArray(300, 'i'));
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
