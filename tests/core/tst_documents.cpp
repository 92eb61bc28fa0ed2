/*
 * Tests the document layer over scripted and emulated links. read_file_like and its named wrappers
 * send one command and cut the reply into a document, and send_config uploads a configuration
 * through an AT#WSCRIPT header followed by 64-byte body writes. ScriptedTransport replays queued
 * chunks on a virtual clock, so the tests check both the bytes returned and the time spent.
 * answer_uploads swaps fixed replies for a responder that reacts to each write. The cut rules
 * follow from document_cuts_data: the document starts after the first "<" and ends at an OK plus
 * CR at the start of a line, or at the timeout.
 */
#include <QtTest>

#include "documents.h"
#include "mock_transport.h"
#include "scripted_transport.h"

using namespace zova;
using zova::test::ScriptedTransport;
using Chunks = QList<ScriptedTransport::Chunk>;

namespace {

// A modem taking an upload: the prompt after the header (unless told to keep quiet) and the
// answer once the announced number of body bytes has arrived.
void answer_uploads(ScriptedTransport& t, bool prompt, const QByteArray& answer)
{
    // A shared pointer keeps the counter alive in the copied lambda between calls. The header sets
    // it to the announced size; for example AT#WSCRIPT="config",130\r gives 130, the text after
    // the comma with the CR chopped off. Each body write then subtracts its length.
    auto remaining = std::make_shared<qsizetype>(0);
    t.set_responder([=](const QByteArray& w) -> Chunks {
        Chunks out;
        if (w.startsWith("AT#WSCRIPT=")) {
            *remaining = w.mid(w.indexOf(',') + 1).chopped(1).toLongLong();
            if (prompt)
                out.append({">>>", 0.05});
        } else {
            *remaining -= w.size();
        }
        // The answer goes out with the write that brings the count to zero. For an empty upload
        // that is the header write itself, right after the prompt.
        if (*remaining == 0 && !answer.isEmpty())
            out.append({answer, 0.1});
        return out;
    });
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT
private slots:
    void document_cuts_data()
    {
        // stale holds bytes already waiting before the command; first and later are reply chunks
        // delivered with delays of 0.2 and 0.6; whole_timeout says whether the 3 s limit ran out.
        QTest::addColumn<QByteArray>("stale");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("later");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("whole_timeout");

        const QByteArray none;
        // The document keeps the CR LF after "<" and drops the closing OK line.
        QTest::newRow("well formed")
            << none << QByteArray("<\r\nentry1\r\nentry2\r\nOK\r\n") << none << int(ERR_NESSUNO)
            << QByteArray("\r\nentry1\r\nentry2\r\n") << false;
        // An OK followed by a CR alone also ends the read.
        QTest::newRow("closing OK CR without LF")
            << none << QByteArray("<\r\nline\r\nOK\r") << none << int(ERR_NESSUNO)
            << QByteArray("\r\nline\r\n") << false;
        // OK CR ends the read only at the start of a line: "A OK\rB" stays in the content.
        QTest::newRow("OK CR before OK CR LF in one block")
            << none << QByteArray("<\r\nA OK\rB\r\nOK\r\n") << none << int(ERR_NESSUNO)
            << QByteArray("\r\nA OK\rB\r\n") << false;
        // A line that merely ends in OK does not close the document; the read continues into the
        // next block.
        QTest::newRow("line ending in OK, closing OK later")
            << none << QByteArray("<\r\n12:00 modem OK\r\n") << QByteArray("more\r\nOK\r\n")
            << int(ERR_NESSUNO) << QByteArray("\r\n12:00 modem OK\r\nmore\r\n") << false;
        // Without a later OK the read runs to the timeout and still returns what arrived, with no
        // error.
        QTest::newRow("line ending in OK, then silence")
            << none << QByteArray("<\r\nmodem OK\r\n") << none << int(ERR_NESSUNO)
            << QByteArray("\r\nmodem OK\r\n") << true;
        QTest::newRow("OK CR inside a line, closing OK later")
            << none << QByteArray("<\r\nAT OK\rnext\r\n") << QByteArray("OK\r\n")
            << int(ERR_NESSUNO) << QByteArray("\r\nAT OK\rnext\r\n") << false;
        QTest::newRow("empty document") << none << QByteArray("<\r\nOK\r\n") << none
                                        << int(ERR_NESSUNO) << QByteArray("\r\n") << false;
        QTest::newRow("empty document, closing OK later")
            << none << QByteArray("<\r\n") << QByteArray("OK\r\n") << int(ERR_NESSUNO)
            << QByteArray("\r\n") << false;
        QTest::newRow("LF and OK in different blocks")
            << none << QByteArray("<\r\nentry\r\n") << QByteArray("OK\r\n") << int(ERR_NESSUNO)
            << QByteArray("\r\nentry\r\n") << false;
        // An OK with no "<" gives an empty document and no error.
        QTest::newRow("bare OK without document")
            << none << QByteArray("OK\r\n") << none << int(ERR_NESSUNO) << QByteArray() << false;
        // An OK split across two blocks is still recognized.
        QTest::newRow("OK split across blocks")
            << none << QByteArray("<\r\nentry\r\nO") << QByteArray("K\r\n") << int(ERR_NESSUNO)
            << QByteArray("\r\nentry\r\n") << false;
        // An OK with no CR after it is not an end, so the read times out.
        QTest::newRow("OK without CR does not end it")
            << none << QByteArray("<\r\nall OK") << none << int(ERR_NESSUNO)
            << QByteArray("\r\nall OK") << true;
        // Only the first "<" cuts; later ones stay in the content.
        QTest::newRow("second < kept")
            << none << QByteArray("<\r\na<b\r\n<\r\nOK\r\n") << none << int(ERR_NESSUNO)
            << QByteArray("\r\na<b\r\n<\r\n") << false;
        // Without any "<" the whole front is kept, echo included.
        QTest::newRow("no < keeps the front")
            << none << QByteArray("echo\r\nline\r\nOK\r\n") << none << int(ERR_NESSUNO)
            << QByteArray("echo\r\nline\r\n") << false;
        QTest::newRow("partial at timeout")
            << none << QByteArray("<\r\nentry1\r\nent") << none << int(ERR_NESSUNO)
            << QByteArray("\r\nentry1\r\nent") << true;
        QTest::newRow("partial without <") << none << QByteArray("garbage") << none
                                           << int(ERR_NESSUNO) << QByteArray("garbage") << true;
        // Stale bytes are read first, and their own OK ends the read before the new reply is seen.
        QTest::newRow("stale bytes end the read first")
            << QByteArray("old\r\nOK\r\n") << QByteArray("<\r\nnew\r\nOK\r\n") << none
            << int(ERR_NESSUNO) << QByteArray("old\r\n") << false;
        // Stale text without an OK lies before the "<", so it is cut away with the front.
        QTest::newRow("stale bytes lead the document")
            << QByteArray("late line\r\n") << QByteArray("<\r\nnew\r\nOK\r\n") << none
            << int(ERR_NESSUNO) << QByteArray("\r\nnew\r\n") << false;
        // Only total silence gives ERR_TIMEOUT.
        QTest::newRow("silent") << none << none << none << int(ERR_TIMEOUT) << QByteArray() << true;
    }
    void document_cuts()
    {
        QFETCH(QByteArray, stale);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, later);
        QFETCH(int, code);
        QFETCH(QByteArray, document);
        QFETCH(bool, whole_timeout);

        ScriptedTransport t;
        if (!stale.isEmpty())
            t.inject(stale);
        Chunks reply;
        if (!first.isEmpty())
            reply.append({first, 0.2});
        if (!later.isEmpty())
            reply.append({later, 0.6});
        t.queue_reply(reply);

        const Reply r = read_file_like(t, "log\r", 3.0);
        QCOMPARE(int(r.code), code);
        QCOMPARE(r.bytes, document);
        QCOMPARE(t.written(), QList<QByteArray>{"log\r"});
        // A timed-out read ends at the 3 s limit, no more than about 10 ms late.
        if (whole_timeout) {
            QVERIFY(t.now() >= 3.0);
            QVERIFY(t.now() <= 3.0 + 0.0100001);
        } else {
            QVERIFY(t.now() < 3.0);
        }
    }

    void large_document_read_in_blocks()
    {
        // 100 lines of 51 bytes make 5100 bytes, so at 1024 bytes per read at least 4 reads are
        // expected.
        QByteArray body;
        for (int i = 0; i < 100; ++i)
            body += "2026-01-01 12:00:00 SMS DISTACCO da +391234567890\r\n";
        ScriptedTransport t;
        t.queue_reply("<\r\n" + body + "OK\r\n", 0.1);
        const Reply r = read_file_like(t, "completelog\r", 3.0);
        QCOMPARE(r, (Reply{ERR_NESSUNO, "\r\n" + body}));
        // Reads of at most 1024 bytes, without asking how many are waiting.
        QVERIFY(t.read_calls >= int(body.size() / 1024));
        QCOMPARE(t.in_waiting_calls, 0);
    }

    void named_reads_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("cmd");
        // Each wrapper sends its own CR-terminated command, and all of them cut the reply the same
        // way.
        QTest::newRow("config") << 0 << QByteArray("config\r");
        QTest::newRow("log") << 1 << QByteArray("log\r");
        QTest::newRow("completelog") << 2 << QByteArray("completelog\r");
        QTest::newRow("bootlog") << 3 << QByteArray("bootlog\r");
    }
    void named_reads()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, cmd);
        ScriptedTransport t;
        t.queue_reply("<\r\nx\r\nOK\r\n", 0.1);
        Reply r;
        switch (which) {
        case 0:
            r = read_config(t, 5.0);
            break;
        case 1:
            r = read_log(t, 5.0);
            break;
        case 2:
            r = read_complete_log(t, 5.0);
            break;
        case 3:
            r = read_boot_errors(t, 5.0);
            break;
        }
        QCOMPARE(r, (Reply{ERR_NESSUNO, "\r\nx\r\n"}));
        QCOMPARE(t.written(), QList<QByteArray>{cmd});
    }

    void simulated_device_documents()
    {
        MockTransport mock(std::make_shared<VirtualClock>());
        QCOMPARE(read_log(mock), (Reply{ERR_NESSUNO, "\r\nentry1\r\nentry2\r\n"}));
        const QByteArray doc = MockTransport::config_document();
        // The mock's configuration document starts with "<" and ends with OK CR LF, so the
        // expected document drops its first byte and its last four.
        QCOMPARE(read_config(mock), (Reply{ERR_NESSUNO, doc.mid(1).chopped(4)}));
        // Nothing is left waiting after the read.
        QCOMPARE(mock.in_waiting(), 0);
    }

    void upload_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("min_elapsed");
        QTest::addColumn<double>("max_elapsed");

        // 130 bytes: three chunks and two 1 ms pauses between header answer and the body's end.
        QTest::newRow("acknowledged")
            << 130 << 20.0 << true << QByteArray("\r\nOK\r\n") << int(ERR_NESSUNO)
            << QByteArray(">>>\r\nOK\r\n") << 0.1 << 0.2;
        // Empty content means no body writes; the answer follows the prompt directly.
        QTest::newRow("empty content") << 0 << 20.0 << true << QByteArray("OK\r\n")
                                       << int(ERR_NESSUNO) << QByteArray(">>>OK\r\n") << 0.1 << 0.2;
        // Without a prompt, the body is sent after a 2 s wait, so the answer arrives just past 2.1
        // s.
        QTest::newRow("no prompt, body after 2 s")
            << 130 << 20.0 << false << QByteArray("OK\r\n") << int(ERR_NESSUNO)
            << QByteArray("OK\r\n") << 2.1 << 2.2;
        // An ERROR answer does not end the call early: it waits out a 10 s floor even though the
        // timeout asked for is 5.
        QTest::newRow("error answer waits the floor")
            << 130 << 5.0 << true << QByteArray("ERROR\r\n") << int(ERR_NESSUNO)
            << QByteArray(">>>ERROR\r\n") << 10.05 << 10.1;
        // A timeout under 10 s is raised to 10. A silent upload therefore ends at 12 s: the 2 s
        // wait for the prompt plus the floored 10.
        QTest::newRow("silent, 5 s floored to 10")
            << 130 << 5.0 << false << QByteArray() << int(ERR_TIMEOUT) << QByteArray() << 12.0
            << 12.03;
        // 20 s is above the floor, so 2 + 20 = 22.
        QTest::newRow("silent, 20 s") << 130 << 20.0 << false << QByteArray() << int(ERR_TIMEOUT)
                                      << QByteArray() << 22.0 << 22.03;
    }
    void upload()
    {
        QFETCH(int, size);
        QFETCH(double, timeout);
        QFETCH(bool, prompt);
        QFETCH(QByteArray, answer);
        QFETCH(int, code);
        QFETCH(QByteArray, bytes);
        QFETCH(double, min_elapsed);
        QFETCH(double, max_elapsed);

        QByteArray content;
        // The content cycles through A to Z, so any chunk that is reordered or lost shows up in
        // the join below.
        for (int i = 0; i < size; ++i)
            content.append(char('A' + i % 26));
        ScriptedTransport t;
        answer_uploads(t, prompt, answer);

        const Reply r = send_config(t, content, timeout);
        QCOMPARE(int(r.code), code);
        QCOMPARE(r.bytes, bytes);

        const QList<QByteArray> written = t.written();
        QVERIFY(!written.isEmpty());
        // The header names the config file and the exact content size.
        QCOMPARE(written.first(), "AT#WSCRIPT=\"config\"," + QByteArray::number(size) + "\r");
        QCOMPARE(written.mid(1).join(), content);
        // One write per 64-byte chunk after the header: 130 bytes gives 1 + 3 writes, and 0 bytes
        // gives the header alone.
        QCOMPARE(written.size(), 1 + (size + 63) / 64);
        QVERIFY2(t.now() >= min_elapsed - 1e-6 && t.now() <= max_elapsed,
                 qPrintable(QString::number(t.now())));
    }

    void empty_upload_acknowledged_with_its_prompt()
    {
        // The modem may confirm an empty write in the same breath as its prompt.
        ScriptedTransport t;
        t.queue_reply(">>>OK\r\n", 0.1);
        const Reply r = send_config(t, QByteArray(), 20.0);
        QCOMPARE(r, (Reply{ERR_NESSUNO, ">>>OK\r\n"}));
        // The call returns on the acknowledgement that came with the prompt, without waiting
        // further.
        QVERIFY(t.now() < 0.2);
    }

    void upload_to_simulated_device()
    {
        MockTransport mock(std::make_shared<VirtualClock>());
        const QByteArray content(200, 'x');
        const Reply r = send_config(mock, content, 20.0);
        QCOMPARE(r.code, ERR_NESSUNO);
        // The prompt, then the first chunk's acknowledgement and whatever came with it.
        QVERIFY(r.bytes.startsWith(">>>OK\r\n"));
    }
};

// Runs without an application object, like the configuration tests.
QTEST_APPLESS_MAIN(TestDocuments)
#include "tst_documents.moc"
