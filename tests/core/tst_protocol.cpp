/*
 * Unit tests for the protocol layer's free functions, run against two fake transports:
 * MockTransport, which answers like a cooperative device, and ScriptedTransport, whose clock is
 * virtual and whose replies are queued, injected at set times or produced by a responder callback
 * for each write. Each test drives one protocol call and then checks the returned Reply or bool,
 * the exact bytes written and the virtual time spent. This pins down the timeouts, drains and
 * pauses of the protocol without any real waiting. Data-driven cases pair a *_data table with a
 * slot that fetches its columns.
 */
#include <QtTest>

#include "errors.h"
#include "mock_transport.h"
#include "modes.h"
#include "protocol.h"
#include "scripted_transport.h"

using namespace zova;
using zova::test::ScriptedTransport;

class TestProtocol : public QObject
{
    Q_OBJECT
private slots:
    void send_and_wait_ok()
    {
        MockTransport mock;
        // MockTransport answers CMD_RELE_ON with OK, so the Reply carries ERR_NESSUNO and the raw
        // bytes including their line end.
        QCOMPARE(_send_and_wait_ok(mock, CMD_RELE_ON), (Reply{ERR_NESSUNO, "OK\r\n"}));

        ScriptedTransport silent;
        // Nothing is queued, so the wait runs out at the 3.0 s passed in and gives ERR_TIMEOUT
        // with empty bytes. The clock must stop within 20 ms of the timeout, which bounds how far
        // the wait may overshoot.
        QCOMPARE(_send_and_wait_ok(silent, "vivo\r", 3.0), (Reply{ERR_TIMEOUT, {}}));
        QVERIFY(silent.now() >= 3.0 && silent.now() < 3.02);
    }

    void reply_without_ok_counts_after_whole_timeout()
    {
        ScriptedTransport t;
        // BUSY arrives at 0.2 s but carries no OK, so relay_on waits out the whole 5 s and still
        // returns true. Exactly one command is written, with no retry.
        t.queue_reply("BUSY\r\n", 0.2);
        QVERIFY(relay_on(t, 5.0));
        QVERIFY(t.now() >= 5.0);
        QCOMPARE(t.written(), QList<QByteArray>{"distacco\r"});

        // An explicit refusal is no acknowledgement, for the commands whose effect matters.
        ScriptedTransport refusing;
        // Every write is answered with ERROR after 0.1 s, so each call below sees a prompt but
        // refusing reply.
        refusing.set_responder([](const QByteArray&) {
            return QList<ScriptedTransport::Chunk>{{"ERROR\r\n", 0.1}};
        });
        QVERIFY(!relay_on(refusing, 5.0));
        QVERIFY(!relay_off(refusing, 5.0));
        QVERIFY(!reset_log(refusing, QStringLiteral("sms"), 5.0));
        QVERIFY(watchdog(refusing, 5.0)); // any reply still counts here

        ScriptedTransport silent;
        // Silence, unlike a BUSY reply, makes relay_on fail.
        QVERIFY(!relay_on(silent, 5.0));
    }

    void acknowledged_commands_on_mock()
    {
        MockTransport t;
        QVERIFY(relay_on(t));
        QVERIFY(relay_off(t));
        QVERIFY(watchdog(t));
        QVERIFY(reset_log(t));
        QVERIFY(factory_reset(t));
        QVERIFY(reboot(t));
        QCOMPARE(uptime(t), QStringLiteral("OK"));
        // Every reply the mock produced was consumed by the call that caused it, leaving nothing
        // for a later exchange.
        QCOMPARE(t.in_waiting(), 0);
    }

    void commands_written_data()
    {
        // "which" selects the call in the switch below, and "written" is the single command that
        // call must put on the wire.
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("watchdog") << 0 << QByteArray("watchdog\r");
        QTest::newRow("reset_log default") << 1 << QByteArray("AT#RSCRIPT=\"azzeralog sms\"\r");
        QTest::newRow("reset_log boot") << 2 << QByteArray("AT#RSCRIPT=\"azzeralog boot\"\r");
        QTest::newRow("factory_reset") << 3 << QByteArray("azzeraconf\r");
        QTest::newRow("relay_off") << 4 << QByteArray("ripristino\r");
        QTest::newRow("reboot") << 5 << QByteArray("AT#REBOOT\r");
        QTest::newRow("uptime") << 6 << QByteArray("uptime\r");
    }
    void commands_written()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, written);
        ScriptedTransport t;
        // Every command is answered OK after 10 ms, so each call succeeds at once and only its
        // written bytes matter.
        t.set_responder([](const QByteArray&) {
            return QList<ScriptedTransport::Chunk>{{"OK\r\n", 0.01}};
        });
        switch (which) {
        case 0:
            QVERIFY(watchdog(t));
            break;
        case 1:
            QVERIFY(reset_log(t));
            break;
        case 2:
            QVERIFY(reset_log(t, QStringLiteral("boot")));
            break;
        case 3:
            QVERIFY(factory_reset(t));
            break;
        case 4:
            QVERIFY(relay_off(t));
            break;
        case 5:
            QVERIFY(reboot(t));
            break;
        case 6:
            QCOMPARE(uptime(t), QStringLiteral("OK"));
            break;
        }
        // Each call writes exactly one command, with nothing before or after it.
        QCOMPARE(t.written(), QList<QByteArray>{written});
    }

    void reset_log_non_ascii_writes_nothing()
    {
        ScriptedTransport t;
        // é is outside ASCII, so reset_log must throw EncodingError before any byte reaches the
        // transport.
        QVERIFY_THROWS_EXCEPTION(EncodingError, reset_log(t, QStringLiteral("s\u00e9")));
        QVERIFY(t.writes.isEmpty());
    }

    void uptime_silent_and_text()
    {
        ScriptedTransport silent;
        // A silent device gives a null QString rather than an error.
        QCOMPARE(uptime(silent), QString());
        ScriptedTransport t;
        t.queue_reply(" up 3d\x80 since 2026\r\nOK\r\n");
        // The expected text shows that the leading space is trimmed, the 0x80 byte is dropped and
        // the final line end is cut. Inner line ends and the OK line are kept.
        QCOMPARE(uptime(t), QStringLiteral("up 3d since 2026\r\nOK"));
    }

    void chunked_write_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("chunks");
        QTest::addColumn<double>("pauses");
        // 130 bytes go out as 64 + 64 + 2, with 0.002 s of virtual time spent pausing. A single
        // full chunk or empty data spends none, so pauses fall only between chunks.
        QTest::newRow("130") << 130 << QList<int>{64, 64, 2} << 0.002;
        QTest::newRow("64") << 64 << QList<int>{64} << 0.0;
        QTest::newRow("0") << 0 << QList<int>{} << 0.0;
    }
    void chunked_write()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, chunks);
        QFETCH(double, pauses);
        ScriptedTransport t;
        QByteArray data;
        for (int i = 0; i < size; ++i)
            data.append(char('a' + i % 26));
        _chunked_write(t, data);
        QList<int> sizes;
        QByteArray joined;
        for (const auto& w : t.writes) {
            sizes.append(int(w.data.size()));
            joined += w.data;
        }
        QCOMPARE(sizes, chunks);
        QCOMPARE(joined, data);
        // One flush follows each chunk, and the write never reads.
        QCOMPARE(t.flushes, int(chunks.size()));
        QCOMPARE(t.now(), pauses);
        QCOMPARE(t.read_calls, 0);
    }

    void flush_and_send_drops_stale_bytes()
    {
        ScriptedTransport t;
        // The stale bytes are already waiting before the call. The real reply is queued to arrive
        // 0.1 s after the command is written.
        t.inject("stale OK\r\n");
        t.queue_reply("Input=1 - Output=0\r\nOK\r\n", 0.1);
        const Reply r = _flush_and_send(t, CMD_STATO_IO);
        QCOMPARE(r, (Reply{ERR_NESSUNO, "Input=1 - Output=0\r\nOK\r\n"}));
        QCOMPARE(t.writes.size(), 1);
        // The write time of at least 0.05 s shows that the call pauses and drains before it sends.
        QVERIFY(t.writes.first().at >= 0.05); // the pause comes first
    }

    void flush_and_send_drain_is_bounded()
    {
        // A device that sends a line every 5 ms for ever: the drain gives up after the timeout
        // and the command still goes out.
        ScriptedTransport t;
        // 4000 lines at 5 ms spacing keep arriving for about 20 s, well past the 3 s drain limit.
        for (int i = 0; i < 4000; ++i)
            t.inject("chatter\r\n", 0.005 * i);
        const Reply r = _flush_and_send(t, CMD_STATO_IO, 3.0);
        QCOMPARE(t.written(), QList<QByteArray>{CMD_STATO_IO});
        // The latest allowed send time is the 0.05 s pause plus the 3.0 s drain plus 20 ms of
        // slack.
        QVERIFY(t.writes.first().at <= 0.05 + 3.0 + 0.02);
        QCOMPARE(r.code, ERR_NESSUNO);
    }

    void script_mode_probe()
    {
        MockTransport mock;
        QVERIFY(is_script_mode(mock));
        QVERIFY(enter_at(mock));

        ScriptedTransport chatty;
        // Any non-empty text such as "?" counts as script mode, but without OK the probe spends
        // its full 3 s.
        chatty.queue_reply("?\r\n", 0.1);
        QVERIFY(is_script_mode(chatty));
        QVERIFY(chatty.now() >= 3.0);

        ScriptedTransport silent;
        QVERIFY(!is_script_mode(silent));
        // _enable_python also fails when nothing answers.
        QVERIFY(!_enable_python(silent));
    }

    void probe_ignores_bare_line_ends_data()
    {
        QTest::addColumn<QByteArray>("stale");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("script");
        // "stale" is injected at 0.05 s regardless of writes, and "reply" is queued 0.2 s after
        // the probe's write. "whole_timeout" says whether the full 3 s probe window is used up.
        QTest::addColumn<bool>("whole_timeout");
        const QByteArray none;
        QTest::newRow("late CR LF, silent device") << QByteArray("\r\n") << none << false << true;
        QTest::newRow("late LF, silent device") << QByteArray("\n") << none << false << true;
        // A reply made only of line-end characters is treated like silence.
        QTest::newRow("blank line for a reply") << none << QByteArray("\r\n\r") << false << true;
        // OK ends the probe early, while other text counts as script mode but lets the probe run
        // to its timeout.
        QTest::newRow("late CR LF, then OK")
            << QByteArray("\r\n") << QByteArray("OK\r\n") << true << false;
        QTest::newRow("late CR LF, then other text")
            << QByteArray("\r\n") << QByteArray("?\r\n") << true << true;
    }
    void probe_ignores_bare_line_ends()
    {
        QFETCH(QByteArray, stale);
        QFETCH(QByteArray, reply);
        QFETCH(bool, script);
        QFETCH(bool, whole_timeout);
        ScriptedTransport t;
        if (!stale.isEmpty())
            t.inject(stale, 0.05);
        if (!reply.isEmpty())
            t.queue_reply(reply, 0.2);
        QCOMPARE(is_script_mode(t), script);
        QCOMPARE(t.now() >= 3.0, whole_timeout);
    }

    void ensure_at_ping_ignores_bare_line_ends_data()
    {
        QTest::addColumn<QByteArray>("probe_reply");
        QTest::addColumn<QByteArray>("ping_reply");
        QTest::addColumn<QList<QByteArray>>("written");
        const QByteArray none;
        // The responder answers CMD_IS_ALIVE only when probe_reply is set, and answers the
        // CMD_RELE_AT ping with ping_reply. A bare line end for the ping is not accepted, so
        // ensure_at goes on to send CMD_STOP.
        QTest::newRow("ping answered by a bare line end: stop")
            << none << QByteArray("\r\n") << QList<QByteArray>{CMD_IS_ALIVE, CMD_RELE_AT, CMD_STOP};
        QTest::newRow("ping answered OK")
            << none << QByteArray("OK\r\n") << QList<QByteArray>{CMD_IS_ALIVE, CMD_RELE_AT};
        QTest::newRow("probe answered by a bare line end: ping")
            << QByteArray("\r\n") << QByteArray("OK\r\n")
            << QList<QByteArray>{CMD_IS_ALIVE, CMD_RELE_AT};
    }
    void ensure_at_ping_ignores_bare_line_ends()
    {
        QFETCH(QByteArray, probe_reply);
        QFETCH(QByteArray, ping_reply);
        QFETCH(QList<QByteArray>, written);
        ScriptedTransport t;
        t.set_responder([&](const QByteArray& w) -> QList<ScriptedTransport::Chunk> {
            if (w == CMD_IS_ALIVE && !probe_reply.isEmpty())
                return {{probe_reply, 0.1}};
            if (w == CMD_RELE_AT)
                return {{ping_reply, 0.1}};
            if (w == CMD_STOP)
                return {{"--->stop\r\n", 0.1}};
            return {};
        });
        // ensure_at succeeds in all three rows; the rows differ only in which commands it needed.
        QVERIFY(ensure_at(t));
        QCOMPARE(t.written(), written);
    }

    void enter_script_first_stage_on_mock()
    {
        MockTransport mock;
        QVERIFY(enter_script(mock));
        QCOMPARE(mock.in_waiting(), 0);

        ScriptedTransport t;
        // Echo, OK and the start marker arrive together, so the first CMD_START is enough and
        // nothing else is written.
        t.queue_reply("AT#EXECSCR\r\r\nOK\r\n--->start\r\n", 0.3);
        QVERIFY(enter_script(t));
        QCOMPARE(t.written(), QList<QByteArray>{CMD_START});
    }

    void enter_script_silent_takes_34_seconds()
    {
        ScriptedTransport t;
        QVERIFY(!enter_script(t));
        // With no answers, all five steps are tried in this order, and their waits add up to 34 s.
        const QList<QByteArray> expected{"AT#EXECSCR\r", "AT#SELINT=2\r",
                                         "AT#ESCRIPT=\"main.py\"\r", "AT#EXECSCR\r",
                                         "exec(open('/usr/main.py').read())\r"};
        QCOMPARE(t.written(), expected);
        QVERIFY(t.now() >= 34.0);
        // Each of the five waits may overshoot by about 10 ms.
        QVERIFY(t.now() <= 34.0 + 5 * 0.0100001);
    }

    void enter_script_second_stage()
    {
        // Starts only once main.py is the start script.
        ScriptedTransport t;
        // escript lets CMD_START produce its marker only after CMD_SET_ESCRIPT has been answered.
        // The start marker comes 0.5 s after OK.
        bool escript = false;
        t.set_responder([&](const QByteArray& w) -> QList<ScriptedTransport::Chunk> {
            if (w == CMD_SET_ESCRIPT) {
                escript = true;
                return {{"OK\r\n", 0.1}};
            }
            if (w == CMD_SELINT_PY)
                return {{"OK\r\n", 0.1}};
            if (w == CMD_START && escript)
                return {{"OK\r\n", 0.1}, {"--->start\r\n", 0.5}};
            return {};
        });
        QVERIFY(enter_script(t));
        QCOMPARE(t.writes.size(), 4);
        // The four writes and their waits must take between 10 and 11 s.
        QVERIFY(t.now() >= 10.0 && t.now() < 11.0);
    }

    void start_marker_read_by_ok_wait_does_not_count()
    {
        // "--->start" arriving during the 2-second wait after AT#ESCRIPT is spent there.
        ScriptedTransport t;
        t.set_responder([&](const QByteArray& w) -> QList<ScriptedTransport::Chunk> {
            // The marker arrives together with the OK for CMD_SET_ESCRIPT, so the OK wait consumes
            // it. The later marker wait sees nothing, and all five commands go out.
            if (w == CMD_SET_ESCRIPT)
                return {{"--->start\r\nOK\r\n", 0.1}};
            return {};
        });
        QVERIFY(!enter_script(t));
        QCOMPARE(t.writes.size(), 5);
    }

    void enter_at_needs_stop_marker()
    {
        ScriptedTransport t;
        t.queue_reply("OK\r\n", 0.1);
        // OK alone is not enough: enter_at needs the stop marker and fails only after its 3 s
        // wait.
        QVERIFY(!enter_at(t));
        QVERIFY(t.now() >= 3.0);
    }
};

// The test runs without creating any application object.
QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
