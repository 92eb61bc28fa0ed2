/*
 * Tests read_until_substring on a ScriptedTransport, whose simulated clock now() and timed
 * inject() calls let timeouts be checked without real waiting, then the canned replies of
 * MockTransport. The scripted cases pin the reading loop's rules: one read takes all that is
 * waiting, a missing needle costs the whole timeout, a needle split over chunks is still found,
 * and a non-positive timeout never touches the port. The mock cases map each written command to
 * the bytes read back, including chunked reads and queued replies.
 */
#include <QtTest>

#include "mock_transport.h"
#include "scripted_transport.h"

using namespace zova;
using zova::test::ScriptedTransport;

class TestTransport : public QObject
{
    Q_OBJECT
private slots:
    void silence_returns_empty_after_timeout()
    {
        ScriptedTransport t;
        const QByteArray got = t.read_until_substring("OK", 3.0);
        QVERIFY(got.isEmpty());
        QVERIFY(t.now() >= 3.0);
        // With nothing arriving the loop waits out 3.0 s and may overrun by one polling step of
        // 0.01 s, plus a little floating-point slack.
        QVERIFY(t.now() <= 3.0 + 0.0100001); // overrun of at most one pass
    }

    void split_needle_is_found()
    {
        ScriptedTransport t;
        // "O" arrives at 0.1 s and "K\r\n" at 0.2 s, so the needle is only found in the
        // accumulated buffer; returning before 0.25 s shows the loop ends soon after the second
        // chunk.
        t.inject("O", 0.1);
        t.inject("K\r\n", 0.2);
        QCOMPARE(t.read_until_substring("OK", 3.0), QByteArray("OK\r\n"));
        QVERIFY(t.now() < 0.25);
    }

    void one_read_takes_everything_waiting()
    {
        ScriptedTransport t;
        t.inject("OK\r\n--->start\r\n");
        QCOMPARE(t.read_until_substring("OK", 3.0), QByteArray("OK\r\n--->start\r\n"));
        // The first read already took "--->start", so this search finds nothing and returns empty
        // after its 1.0 s.
        QCOMPARE(t.read_until_substring("--->start", 1.0), QByteArray());
    }

    void reply_without_needle_returned_whole()
    {
        ScriptedTransport t;
        t.inject("ERROR\r\n", 0.5);
        // The reply is returned whole even without the needle, but only once the full 2.0 s has
        // passed.
        QCOMPARE(t.read_until_substring("OK", 2.0), QByteArray("ERROR\r\n"));
        QVERIFY(t.now() >= 2.0);
    }

    void zero_or_negative_timeout_reads_nothing()
    {
        // Both 0 and -1 must return before in_waiting() or read is ever called.
        for (double timeout : {0.0, -1.0}) {
            ScriptedTransport t;
            t.inject("OK\r\n");
            QCOMPARE(t.read_until_substring("OK", timeout), QByteArray());
            QCOMPARE(t.in_waiting_calls, 0);
            QCOMPARE(t.read_calls, 0);
        }
    }

    void lying_in_waiting_still_advances_byte_by_byte()
    {
        ScriptedTransport t;
        t.set_in_waiting_lies(true);
        t.inject("xyOK\r\n");
        // With in_waiting lying, each read yields one byte: x, y, O, K in four reads, stopping
        // right at the needle and leaving "\r\n" unread.
        QCOMPARE(t.read_until_substring("OK", 3.0), QByteArray("xyOK"));
        QCOMPARE(t.read_calls, 4);
        QCOMPARE(t.now(), 0.0); // no sleep between non-empty reads
    }

    void empty_needle_ends_after_first_read()
    {
        ScriptedTransport t;
        t.inject("abc", 0.05);
        t.inject("def", 0.5);
        // An empty needle matches once anything is read, so "abc" at 0.05 s ends the call and
        // "def" at 0.5 s is never taken.
        QCOMPARE(t.read_until_substring(QByteArray(), 3.0), QByteArray("abc"));
    }

    void mock_replies_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        // Unrecognised inputs, such as capitalised or lower-case commands, only high bytes, or two
        // commands in one write, all get a plain "OK\r\n".
        QTest::newRow("vivo padded") << QByteArray("  vivo\r\n") << QByteArray("OK\r\n");
        QTest::newRow("Config capital") << QByteArray("Config\r") << QByteArray("OK\r\n");
        QTest::newRow("high bytes only") << QByteArray("\x80\xff", 2) << QByteArray("OK\r\n");
        QTest::newRow("log") << QByteArray("log\r")
                             << QByteArray("<\r\nentry1\r\nentry2\r\nOK\r\n");
        QTest::newRow("cops") << QByteArray("cops\r")
                              << QByteArray("+COPS: 0,\"DemoOperator\",0\r\nOK\r\n");
        QTest::newRow("csq") << QByteArray("csq\r") << QByteArray("+CSQ:15,99\r\nOK\r\n");
        QTest::newRow("check") << QByteArray("check\r")
                               << QByteArray("Input=1 - Output=0\r\nOK\r\n");
        QTest::newRow("firmware") << QByteArray("firmware\r") << QByteArray("FW 1.0.0\r\nOK\r\n");
        QTest::newRow("numero") << QByteArray("numero\r")
                                << QByteArray("+CNUM: ,\"+391234567890\",\r\nOK\r\n");
        QTest::newRow("wscript") << QByteArray("AT#WSCRIPT=\"config\",5\r") << QByteArray(">>>");
        QTest::newRow("wscript lower")
            << QByteArray("at#wscript=\"x\",1\r") << QByteArray("OK\r\n");
        QTest::newRow("execscr") << QByteArray("AT#EXECSCR\r") << QByteArray("--->start\r\n");
        QTest::newRow("stop") << QByteArray("stop\r") << QByteArray("--->stop\r\n");
        QTest::newRow("two commands in one write")
            << QByteArray("vivo\rcheck\r") << QByteArray("OK\r\n");
    }
    void mock_replies()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        MockTransport t;
        t.write(command);
        QCOMPARE(t.read_some(), reply);
        // A second read is empty: each reply is given once.
        QCOMPARE(t.read_some(), QByteArray());
    }

    void mock_document_in_chunks_and_queueing()
    {
        MockTransport t;
        t.write("config\r");
        const QByteArray doc = MockTransport::config_document();
        QCOMPARE(doc.count("\r\n"), 14);
        QByteArray got;
        // Draining in 64-byte chunks checks that in_waiting() falls by exactly each chunk's size
        // and that the chunks rejoin into the whole document.
        while (t.in_waiting() > 0) {
            const qsizetype before = t.in_waiting();
            const QByteArray chunk = t.read_some(64);
            QVERIFY(chunk.size() <= 64);
            QCOMPARE(t.in_waiting(), before - chunk.size());
            got += chunk;
        }
        QCOMPARE(got, doc);
        QCOMPARE(t.read_some(64), QByteArray());

        t.write("stop\r");
        t.write("vivo\r");
        // Replies to consecutive writes queue up and come back in order from a single read.
        QCOMPARE(t.read_some(), QByteArray("--->stop\r\nOK\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestTransport)
#include "tst_transport.moc"
