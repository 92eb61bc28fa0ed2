// The console's device commands, started from its own actions, against zova-sim on a real
// pseudo-terminal through SerialTransport. Dialogs are answered by the rig.
#include <QAction>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QtTest>

#include "console_rig.h"
#include "default_config.h"
#include "documents.h"
#include "text.h"
#include "transport.h"

using namespace zova;
using test::ConsoleRig;

namespace {

// The output line logged when a command is tried with no open port; the last test expects one per
// command.
const QString NO_PORT_LINE =
    QStringLiteral("Porta non aperta: apri una connessione prima di inviare comandi.");

// The commands the emulator received, each written as a byte literal without its trailing CR, such
// as "b'config'".
QStringList device_commands(const ConsoleRig& rig)
{
    return rig.sim.commands();
}

} // namespace

class TestConsoleCommands : public QObject
{
    Q_OBJECT

private slots:
    void read_config_from_at_mode()
    {
        // The emulator starts in AT mode, so reading the configuration must first switch to the
        // script.
        ConsoleRig rig({QStringLiteral("--mode"), QStringLiteral("at")});
        // If the port failed to open, the emulator's error is printed.
        QVERIFY2(rig.window->transport(), qPrintable(rig.sim.error()));
        rig.window->act_read_cfg->trigger();
        QVERIFY(rig.wait_idle());

        const auto* editor = rig.last(QStringLiteral("editor"));
        QVERIFY(editor);
        QCOMPARE(editor->texts.at(0), QStringLiteral("IT001E12345678"));
        // The editor was accepted through validate(), so the read configuration became
        // current_config.
        QCOMPARE(rig.window->current_config.pod, QStringLiteral("IT001E12345678"));
        QCOMPARE(rig.window->current_config.cli.size(), 2);
        for (const QString& line : {QStringLiteral("Configurazione letta dal dispositivo"),
                                    QStringLiteral("Configurazione applicata"),
                                    QStringLiteral("Apertura editor configurazione..."),
                                    QStringLiteral("Configurazione modificata")})
            QVERIFY2(rig.log_lines().contains(line), qPrintable(line));
        // The probe found AT mode and the script was started before the document was asked for.
        const QStringList commands = device_commands(rig);
        // Checking that AT#EXECSCR is present first matters: a missing command would give -1 and
        // make the ordering check meaningless.
        QVERIFY(commands.indexOf(QStringLiteral("b'AT#EXECSCR'")) >= 0);
        QVERIFY(commands.indexOf(QStringLiteral("b'AT#EXECSCR'")) <
                commands.indexOf(QStringLiteral("b'config'")));
    }

    void unparsable_config_falls_back_to_defaults()
    {
        QTemporaryFile config;
        QVERIFY(config.open());
        // A document with numbers but no pod, so parsing fails and defaults are used.
        config.write("numeri = +391111111111\r\n");
        config.flush();
        ConsoleRig rig({QStringLiteral("--config"), config.fileName()});
        // The editor is rejected, so current_config must stay at the defaults and no modification
        // line appears.
        rig.accept_editor = false;
        rig.window->act_read_cfg->trigger();
        QVERIFY(rig.wait_idle());
        QVERIFY(rig.log_lines().contains(
            QStringLiteral("Config vuota o incompleta (Campo mancante o vuoto: codice pod), uso "
                           "valori di default")));
        QVERIFY(rig.last(QStringLiteral("editor")));
        QVERIFY(rig.window->current_config == default_config());
        QVERIFY(!rig.log_lines().contains(QStringLiteral("Configurazione modificata")));
    }

    void send_config_stores_the_ascii_body()
    {
        ConsoleRig rig({});
        Config config = default_config();
        config.pod = QStringLiteral("IT009E00004242");
        config.cli = {QStringLiteral("+393330000001")};
        config.rsp_stato = QStringLiteral("utenza $POD è attiva");
        rig.window->current_config = config;
        // The success message counts body.size(), so the window must send the lenient ASCII
        // encoding, in which "è" is dropped, not the raw text.
        const QByteArray body = ascii_encode_lenient(config.build_text());
        QVERIFY(!body.contains('\xC3'));

        rig.window->act_send_cfg->trigger();
        QVERIFY(rig.wait_idle());
        const auto* box = rig.last(QStringLiteral("box"));
        QVERIFY(box);
        QCOMPARE(box->title, QStringLiteral("Configurazione"));
        const QString success =
            QStringLiteral("Configurazione inviata con successo (%1 byte)").arg(body.size());
        QCOMPARE(box->texts.at(0), success);
        QVERIFY(rig.log_lines().contains(success));
        QVERIFY(rig.log_text().contains(QStringLiteral("[DEBUG] WSCRIPT response (")));
        // The document starts after the "<" line.
        QCOMPARE(read_config(*rig.window->transport(), 5.0).bytes, "\r\n" + body);
    }

    void send_config_failures_data()
    {
        QTest::addColumn<QStringList>("sim_args");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // An emulator answering ERROR to the upload makes the window report the unexpected reply;
        // a silent one stops before upload, when AT mode cannot be entered.
        QTest::newRow("refused upload")
            << QStringList{QStringLiteral("--error-on"), QStringLiteral("AT#WSCRIPT")}
            << QStringLiteral("Configurazione")
            << QStringLiteral("Configurazione inviata, ma risposta inattesa: b'ERROR\\r\\n");
        QTest::newRow("silent device")
            << QStringList{QStringLiteral("--silent")} << QStringLiteral("Operazione")
            << QStringLiteral("Impossibile entrare in AT");
    }
    void send_config_failures()
    {
        QFETCH(QStringList, sim_args);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ConsoleRig rig(sim_args);
        rig.window->act_send_cfg->trigger();
        // More than the default 30 s, leaving room for the silent row, where each exchange ends
        // only on its timeout.
        QVERIFY(rig.wait_idle(40000));
        const auto* box = rig.last(QStringLiteral("box"));
        QVERIFY(box);
        QCOMPARE(box->title, title);
        // startsWith is used because the refused message goes on with the rest of the reply.
        QVERIFY2(box->texts.at(0).startsWith(text), qPrintable(box->texts.at(0)));
    }

    void read_each_log_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("direct");
        // Each row gives the choice item, the command the emulator should record and the raw
        // command for reading the same log directly.
        QTest::newRow("sms") << QStringLiteral("log (eventi SMS)") << QStringLiteral("b'log'")
                             << QByteArray("log\r");
        QTest::newRow("system") << QStringLiteral("complete_log (sistema)")
                                << QStringLiteral("b'completelog'") << QByteArray("completelog\r");
        QTest::newRow("boot") << QStringLiteral("boot_errors (errori critici)")
                              << QStringLiteral("b'bootlog'") << QByteArray("bootlog\r");
    }
    void read_each_log()
    {
        QFETCH(QString, item);
        QFETCH(QString, command);
        QFETCH(QByteArray, direct);
        ConsoleRig rig({});
        rig.log_choice = item;
        rig.window->act_read_log->trigger();
        QVERIFY(rig.wait_idle());
        const auto* choice = rig.last(QStringLiteral("choice"));
        QVERIFY(choice);
        QCOMPARE(choice->title, QStringLiteral("Scegli log"));
        QCOMPARE(choice->texts.at(0), QStringLiteral("Quale log vuoi leggere?"));
        const auto* shown = rig.last(QStringLiteral("log"));
        QVERIFY(shown);
        QCOMPARE(shown->title, QStringLiteral("Log comandi"));
        // The last command the emulator got must be the chosen log's read.
        QCOMPARE(device_commands(rig).constLast(), command);
        // The dialog holds the document as the device gives it (the view keeps LF for CR LF).
        const QString again =
            ascii_decode(read_file_like(*rig.window->transport(), direct, 5.0).bytes);
        QVERIFY(again.size() > 20);
        QCOMPARE(shown->texts.at(0),
                 QString(again).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    // With no log_choice the choice is rejected, so no log dialog opens and no command reaches the
    // emulator.
    void cancelled_log_choice_starts_nothing()
    {
        ConsoleRig rig({});
        rig.window->act_read_log->trigger();
        QVERIFY(rig.wait_idle());
        QVERIFY(rig.last(QStringLiteral("choice")));
        QVERIFY(!rig.last(QStringLiteral("log")));
        QVERIFY(device_commands(rig).isEmpty());
    }

    void reset_all_logs()
    {
        ConsoleRig rig({});
        rig.reset_types = {QStringLiteral("sms"), QStringLiteral("complete"),
                           QStringLiteral("boot")};
        rig.window->act_reset_log->trigger();
        QVERIFY(rig.wait_idle());
        const auto* box = rig.last(QStringLiteral("box"));
        QVERIFY(box);
        QCOMPARE(box->title, QStringLiteral("Log"));
        QCOMPARE(box->texts.at(0), QStringLiteral("Log azzerati correttamente"));
        const QStringList clearing = device_commands(rig).filter(QStringLiteral("azzeralog"));
        // All three clearing commands are sent, in the order sms, complete, boot.
        QCOMPARE(clearing, (QStringList{QStringLiteral("b'AT#RSCRIPT=\"azzeralog sms\"'"),
                                        QStringLiteral("b'AT#RSCRIPT=\"azzeralog complete\"'"),
                                        QStringLiteral("b'AT#RSCRIPT=\"azzeralog boot\"'")}));
        Transport& link = *rig.window->transport();
        // Empty documents: nothing between the "<" line and the closing "OK".
        QCOMPARE(read_log(link, 5.0).bytes, QByteArray("\r\n"));
        QCOMPARE(read_complete_log(link, 5.0).bytes, QByteArray("\r\n"));
        QCOMPARE(read_boot_errors(link, 5.0).bytes, QByteArray("\r\n"));
    }

    void reset_nothing_chosen_does_nothing()
    {
        ConsoleRig rig({});
        // reset_types is empty, so every checkbox is unchecked when the dialog is accepted;
        // nothing is sent and no message box follows.
        rig.window->act_reset_log->trigger();
        QVERIFY(rig.wait_idle());
        QVERIFY(rig.last(QStringLiteral("reset")));
        QVERIFY(!rig.last(QStringLiteral("box")));
        QVERIFY(device_commands(rig).isEmpty());
    }

    void reset_refused_reports_once()
    {
        // The emulator answers ERROR to every AT#RSCRIPT, yet all three are still sent and the
        // error is logged only once.
        ConsoleRig rig({QStringLiteral("--error-on"), QStringLiteral("AT#RSCRIPT")});
        rig.reset_types = {QStringLiteral("sms"), QStringLiteral("complete"),
                           QStringLiteral("boot")};
        rig.window->act_reset_log->trigger();
        QVERIFY(rig.wait_idle());
        QCOMPARE(device_commands(rig).filter(QStringLiteral("azzeralog")).size(), 3);
        const auto* box = rig.last(QStringLiteral("box"));
        QVERIFY(box);
        QCOMPARE(box->title, QStringLiteral("Errore"));
        QCOMPARE(
            rig.log_lines().filter(QStringLiteral("Errore durante l'azzeramento dei log")).size(),
            1);
    }

    void info_data()
    {
        QTest::addColumn<QStringList>("sim_args");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("sim_number");
        QTest::newRow("set") << QStringList{QStringLiteral("--firmware"), QStringLiteral("2.0.1"),
                                            QStringLiteral("--number"),
                                            QStringLiteral("+390000000042")}
                             << QStringLiteral("FW 2.0.1") << QStringLiteral("+390000000042");
        // An empty --number makes the info dialog show "--", with the emulator's own firmware
        // text.
        QTest::newRow("no SIM number") << QStringList{QStringLiteral("--number"), QString()}
                                       << QStringLiteral("FW 1.4.2") << QStringLiteral("--");
    }
    void info()
    {
        QFETCH(QStringList, sim_args);
        QFETCH(QString, firmware);
        QFETCH(QString, sim_number);
        ConsoleRig rig(sim_args);
        rig.window->act_info->trigger();
        QVERIFY(rig.wait_idle());
        const auto* info = rig.last(QStringLiteral("info"));
        QVERIFY(info);
        QCOMPARE(info->title, QStringLiteral("Informazioni ZOVA LTE"));
        QCOMPARE(info->texts.at(0), firmware);
        QCOMPARE(info->texts.at(1), sim_number);
    }

    void every_command_needs_an_open_port()
    {
        // The port is left closed; each command must show just the warning box and log line, and
        // send nothing.
        ConsoleRig rig({}, false);
        const QList<std::function<void()>> commands{
            [&] { rig.window->act_read_cfg->trigger(); },
            [&] { rig.window->act_send_cfg->trigger(); },
            [&] { rig.window->act_read_log->trigger(); },
            [&] { rig.window->act_reset_log->trigger(); },
            [&] { rig.window->act_info->trigger(); },
            [&] { rig.window->command_distacco(); },
            [&] { rig.window->command_ripristino(); },
            [&] { rig.window->act_fw->trigger(); },
        };
        for (const auto& command : commands) {
            // Clearing seen makes the count of one apply to this command alone.
            rig.seen.clear();
            command();
            QVERIFY(rig.wait_idle());
            QCOMPARE(rig.seen.size(), 1);
            QCOMPARE(rig.seen.at(0).kind, QStringLiteral("box"));
            QCOMPARE(rig.seen.at(0).title, QStringLiteral("Porta seriale non aperta"));
            QCOMPARE(rig.seen.at(0).texts.at(0),
                     QStringLiteral("Apri una connessione (scegli porta e premi \"Apri\") prima di "
                                    "inviare comandi al dispositivo."));
            QCOMPARE(rig.log_lines().constLast(), NO_PORT_LINE);
        }
        // The total matches the number of commands, so no command logged the line twice.
        QCOMPARE(rig.log_lines().filter(NO_PORT_LINE).size(), commands.size());
        QVERIFY(device_commands(rig).isEmpty());
    }
};

// QTEST_MAIN creates a QApplication, which the widgets and dialogs need.
QTEST_MAIN(TestConsoleCommands)
#include "tst_console_commands.moc"
