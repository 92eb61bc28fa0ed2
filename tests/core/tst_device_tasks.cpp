// What each console command does on its task thread, on the virtual clock: the scripted link for
// exact replies, the in-process emulator for a device with state.
#include <QtTest>

#include "device_tasks.h"
#include "errors.h"
#include "modes.h"
#include "scripted_transport.h"
#include "sim_transport.h"

using namespace zova;
using test::ScriptedTransport;

namespace {

// The emulator and its virtual clock together. The link is opened in the constructor, so every
// test starts with a connected device.
struct SimRig
{
    // Declared before link, so it is built first and can be handed to the link's constructor;
    // tests read it afterwards to see how much virtual time a task spent.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    SimTransport link;
    explicit SimRig(SimOptions options = {}) : link(std::move(options), clock) { link.open(); }
};

// Runs a task and returns its TaskError message, or an empty string when the task completes. Other
// exception types propagate.
QString task_error(const std::function<void()>& run)
{
    try {
        run();
    } catch (const TaskError& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestDeviceTasks : public QObject
{
    Q_OBJECT

private slots:
    void ensure_script_steps_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("debug");
        // The first probe is answered with OK, so the device is already in Script mode and nothing
        // else is sent.
        QTest::newRow("already running") << QList<QByteArray>{"OK\r\n"} << true
                                         << QStringList{QStringLiteral("Verifica modalità Script"),
                                                        QStringLiteral("Già in Script")};
        // The first probe gets no answer; the second reply, OK followed by a start line, lets the
        // attempt to enter script mode succeed.
        QTest::newRow("started") << QList<QByteArray>{{}, "OK\r\n--->start\r\n"} << true
                                 << QStringList{QStringLiteral("Verifica modalità Script"),
                                                QStringLiteral("Tentativo enter_script")};
    }
    void ensure_script_steps()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(bool, ok);
        QFETCH(QStringList, debug);
        ScriptedTransport link;
        // An empty entry becomes an empty chunk list, a reply slot that delivers nothing.
        for (const QByteArray& reply : replies)
            link.queue_reply(reply.isEmpty() ? QList<ScriptedTransport::Chunk>{}
                                             : QList<ScriptedTransport::Chunk>{{reply, 0.1}});
        QStringList lines;
        QCOMPARE(ensure_script(link, [&](const QString& l) { lines.append(l); }), ok);
        QCOMPARE(lines, debug);
    }

    // Each row: which of the three probes answers; the commands sent and the time spent follow.
    void ensure_at_chain_data()
    {
        QTest::addColumn<SimOptions>("options");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("last_debug");
        // Default options answer as a running script. Turning script_mode off leaves only the AT
        // probe answering, and silent answers nothing.
        SimOptions script;
        SimOptions at;
        at.script_mode = false;
        SimOptions silent;
        silent.silent = true;
        QTest::newRow("script runs")
            << script << true << QStringLiteral("Script attivo: uso AT#* direttamente senza stop");
        QTest::newRow("modem answers AT")
            << at << true << QStringLiteral("Già in AT? Invio ping AT");
        QTest::newRow("nothing answers")
            << silent << false << QStringLiteral("Nessuna risposta AT: provo stop");
    }
    void ensure_at_chain()
    {
        QFETCH(SimOptions, options);
        QFETCH(bool, ok);
        QFETCH(QString, last_debug);
        SimRig rig(options);
        QStringList lines;
        QCOMPARE(ensure_at(rig.link, [&](const QString& l) { lines.append(l); }), ok);
        QCOMPARE(lines.constLast(), last_debug);
        if (!ok)
            QVERIFY(rig.clock->now() >= 9.0); // three whole 3-second waits
    }

    void send_config_outcomes_data()
    {
        QTest::addColumn<QByteArray>("answer"); // after the prompt
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<QString>("logged");
        // The message counts the 4 content bytes. The log shows the whole reply, prompt included,
        // with escaped CR LF: 3 + 4 = 7 bytes.
        QTest::newRow("acknowledged")
            << QByteArray("OK\r\n")
            << QStringLiteral("Configurazione inviata con successo (4 byte)") << true
            << QStringLiteral("[DEBUG] WSCRIPT response (7 bytes): b'>>>OK\\r\\n'");
        // With BOH the reply is 3 + 5 = 8 bytes; it is not an acknowledgement, so the message
        // quotes it and acknowledged is false.
        QTest::newRow("unexpected")
            << QByteArray("BOH\r\n")
            << QStringLiteral("Configurazione inviata, ma risposta inattesa: b'>>>BOH\\r\\n'")
            << false << QStringLiteral("[DEBUG] WSCRIPT response (8 bytes): b'>>>BOH\\r\\n'");
    }
    void send_config_outcomes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        QFETCH(bool, acknowledged);
        QFETCH(QString, logged);
        ScriptedTransport link;
        link.queue_reply("OK\r\n", 0.1); // vivo: the script runs
        link.queue_reply(">>>", 0.1);    // the upload header
        link.queue_reply(answer, 0.1);   // the body
        QStringList log;
        const SendConfigResult sent =
            task_send_config(link, "abcd", [&](const QString& l) { log.append(l); });
        QCOMPARE(sent.message, result);
        QCOMPARE(sent.acknowledged, acknowledged);
        QCOMPARE(log, QStringList{logged});
    }

    void send_config_failures()
    {
        // The response line is written even when the upload then fails, with 0 bytes.
        ScriptedTransport silent_after_prompt;
        // Only the probe is answered. The upload gets neither prompt nor answer, so it fails with
        // code 1, yet the log still records the empty response.
        silent_after_prompt.queue_reply("OK\r\n", 0.1);
        QStringList log;
        const QString error = task_error([&] {
            task_send_config(silent_after_prompt, "abcd", [&](const QString& l) { log.append(l); });
        });
        QCOMPARE(error, QStringLiteral("Invio configurazione fallito (code=1)"));
        QCOMPARE(log, QStringList{QStringLiteral("[DEBUG] WSCRIPT response (0 bytes): b''")});

        SimOptions silent;
        silent.silent = true;
        SimRig rig(silent);
        // With a silent emulator the task fails earlier, when it tries to enter AT mode.
        QCOMPARE(task_error([&] { task_send_config(rig.link, "abcd", {}); }),
                 QStringLiteral("Impossibile entrare in AT"));
    }

    void documents_and_their_failures()
    {
        SimRig rig;
        // The emulator serves a configuration containing its own pod.
        QVERIFY(task_read_config(rig.link).contains(QStringLiteral("IT001E12345678")));
        relay_on(rig.link, 5.0); // an event for the system log
        QVERIFY(task_read_log(rig.link, LogKind::Complete).contains(QStringLiteral("\r\n")));
        // log_kind_for maps each menu label to its log kind.
        QCOMPARE(log_kind_for(QStringLiteral("complete_log (sistema)")), LogKind::Complete);
        QCOMPARE(log_kind_for(QStringLiteral("boot_errors (errori critici)")), LogKind::Boot);
        QCOMPARE(log_kind_for(QStringLiteral("log (eventi SMS)")), LogKind::Sms);

        // Script mode answers the probe, then the document never comes.
        ScriptedTransport link;
        link.queue_reply("OK\r\n", 0.1);
        QCOMPARE(task_error([&] { task_read_config(link); }),
                 QStringLiteral("Errore lettura configurazione"));
        ScriptedTransport log_link;
        log_link.queue_reply("OK\r\n", 0.1);
        QCOMPARE(task_error([&] { task_read_log(log_link, LogKind::Boot); }),
                 QStringLiteral("Errore lettura log"));
        // The boot log is requested with the bootlog command, which is the last thing written
        // before the read gives up.
        QCOMPARE(log_link.written().constLast(), QByteArray("bootlog\r"));

        SimOptions silent;
        silent.silent = true;
        SimRig dead(silent);
        // task_info needs Script mode and fails when no probe is answered.
        QCOMPARE(task_error([&] { task_info(dead.link); }),
                 QStringLiteral("Impossibile entrare in Script"));
    }

    void reset_log_clears_every_type_in_order()
    {
        ScriptedTransport link;
        link.queue_reply("OK\r\n", 0.1);    // vivo
        link.queue_reply("ERROR\r\n", 0.1); // sms: refused
        link.queue_reply("OK\r\n", 0.1);
        link.queue_reply("OK\r\n", 0.1);
        // The refused sms type makes the result false but does not stop the rest: all three clear
        // commands are still sent, in the order given.
        QVERIFY(!task_reset_log(
            link, {QStringLiteral("sms"), QStringLiteral("complete"), QStringLiteral("boot")}));
        // mid(1) skips the first write, the probe answered by the first OK.
        QCOMPARE(link.written().mid(1), (QList<QByteArray>{"AT#RSCRIPT=\"azzeralog sms\"\r",
                                                           "AT#RSCRIPT=\"azzeralog complete\"\r",
                                                           "AT#RSCRIPT=\"azzeralog boot\"\r"}));

        SimRig rig;
        // The emulator accepts both types, so the result is true.
        QVERIFY(task_reset_log(rig.link, {QStringLiteral("sms"), QStringLiteral("boot")}));
    }

    void relay_outcome_data()
    {
        QTest::addColumn<bool>("distacco");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome");
        // Distacco needs OK, so ERROR and silence both count as a failure.
        QTest::newRow("on, OK") << true << QByteArray("OK\r\n") << QStringLiteral("Distacco: OK");
        QTest::newRow("on, refused")
            << true << QByteArray("ERROR\r\n") << QStringLiteral("Distacco: ERRORE");
        QTest::newRow("on, silent") << true << QByteArray() << QStringLiteral("Distacco: ERRORE");
        QTest::newRow("off, other reply")
            << false << QByteArray("??\r\n") << QStringLiteral("Ripristino: OK");
        QTest::newRow("off, refused")
            << false << QByteArray("ERROR\r\n") << QStringLiteral("Ripristino: ERRORE");
    }
    void relay_outcome()
    {
        QFETCH(bool, distacco);
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);
        ScriptedTransport link;
        link.queue_reply("OK\r\n", 0.1);
        link.queue_reply(reply.isEmpty() ? QList<ScriptedTransport::Chunk>{}
                                         : QList<ScriptedTransport::Chunk>{{reply, 0.1}});
        QCOMPARE(task_relay(link, distacco), outcome);
        // The relay command is sent as distacco or ripristino followed by CR.
        QCOMPARE(link.written().constLast(),
                 distacco ? QByteArray("distacco\r") : QByteArray("ripristino\r"));
    }

    void relay_switches_the_emulated_relay()
    {
        SimRig rig;
        QCOMPARE(task_relay(rig.link, true), QStringLiteral("Distacco: OK"));
        // After a successful distacco the emulated relay is on.
        QVERIFY(rig.link.device().relay());
        rig.link.device().options().error_on = {QStringLiteral("ripristino")};
        QCOMPARE(task_relay(rig.link, false), QStringLiteral("Ripristino: ERRORE"));
        // Making ripristino fail leaves the relay on.
        QVERIFY(rig.link.device().relay());
    }
};

// Unlike the appless mains, this creates a QCoreApplication before running the tests.
QTEST_GUILESS_MAIN(TestDeviceTasks)
#include "tst_device_tasks.moc"
