/*
 * Exercises the script-store commands over a scripted link whose clock is virtual, so every
 * timeout is checked by elapsed virtual seconds rather than by wall time. Writes go through
 * send_file_bin, listings through list_scripts, reads through read_script and removals through
 * delete_script. Most cases queue fixed reply chunks, while the write table and the listing test
 * attach a FakeStore to the transport. The tables pin both the exact bytes sent (an AT# command
 * line, then the content in chunks) and the return value, so a change to framing, chunking or
 * waiting shows up as a mismatch in one of them.
 */
#include <QtTest>

#include <QRegularExpression>

#include "errors.h"
#include "fake_store.h"
#include "file_store.h"
#include "scripted_transport.h"

using namespace zova;
using zova::test::Chunks;
using zova::test::FakeStore;
using zova::test::sample;
using zova::test::ScriptedTransport;

namespace {

// A name with one character outside ASCII; the last test expects every entry point to refuse it
// before touching the link.
const QString NON_ASCII = QStringLiteral("caff\u00e8.py");

} // namespace

class TestFileStore : public QObject
{
    Q_OBJECT
private slots:
    void empty_write_acknowledged_with_its_prompt()
    {
        ScriptedTransport t;
        // The reply is due at 0.1 s; finishing before 0.2 s shows an empty write returns as soon
        // as "OK" follows the prompt, instead of waiting out a timeout.
        t.queue_reply(">>>OK\r\n", 0.1);
        QVERIFY(send_file_bin(t, QStringLiteral("empty.txt"), QByteArray()));
        QVERIFY(t.now() < 0.2);
        // An "OK" before the prompt is stale and does not count.
        ScriptedTransport stale;
        stale.queue_reply("OK\r\n>>>", 0.1);
        QVERIFY(!send_file_bin(stale, QStringLiteral("empty.txt"), QByteArray()));
    }

    // header is the exact first command line, with ",1" appended only when read_only is set;
    // chunks is how many later writes carry the content; min_elapsed and max_elapsed bound the
    // virtual time; prompt, refuse and silent configure the FakeStore.
    void write_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("read_only");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<int>("chunk_size");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("chunks");
        QTest::addColumn<bool>("result");
        QTest::addColumn<double>("min_elapsed");
        QTest::addColumn<double>("max_elapsed");

        // 130 bytes in 64-byte chunks go out as 64 + 64 + 2, hence 3 chunk writes after the
        // header.
        QTest::newRow("read-only")
            << QStringLiteral("zova_io.pyo") << 130 << true << 10.0 << 64 << true << false << false
            << QByteArray("AT#WSCRIPT=\"zova_io.pyo\",130,1\r") << 3 << true << 0.0 << 0.2;
        QTest::newRow("writable") << QStringLiteral("a.tmp") << 10 << false << 10.0 << 64 << true
                                  << false << false << QByteArray("AT#WSCRIPT=\"a.tmp\",10\r") << 1
                                  << true << 0.0 << 0.2;
        // Zero bytes mean no chunk write at all, only the header.
        QTest::newRow("empty content")
            << QStringLiteral("e") << 0 << true << 10.0 << 64 << true << false << false
            << QByteArray("AT#WSCRIPT=\"e\",0,1\r") << 0 << true << 0.0 << 0.2;
        // With a chunk size of 16, 40 bytes become 16 + 16 + 8, again three writes.
        QTest::newRow("own chunk size")
            << QStringLiteral("c") << 40 << true << 10.0 << 16 << true << false << false
            << QByteArray("AT#WSCRIPT=\"c\",40,1\r") << 3 << true << 0.0 << 0.2;
        // Without a prompt the write still goes ahead and succeeds, but only after about 2 s spent
        // waiting for one.
        QTest::newRow("no prompt")
            << QStringLiteral("p") << 10 << true << 10.0 << 64 << false << false << false
            << QByteArray("AT#WSCRIPT=\"p\",10,1\r") << 1 << true << 2.0 << 2.2;
        // The requested 5 s is raised to a 10 s floor, so an answer lacking "OK" ends in failure
        // at 10 s.
        QTest::newRow("answer without OK")
            << QStringLiteral("r") << 10 << true << 5.0 << 64 << true << true << false
            << QByteArray("AT#WSCRIPT=\"r\",10,1\r") << 1 << false << 10.0 << 10.1;
        QTest::newRow("silent, floor of 10 s")
            << QStringLiteral("s") << 10 << true << 5.0 << 64 << true << false << true
            << QByteArray("AT#WSCRIPT=\"s\",10,1\r") << 1 << false << 10.0 << 10.1;
        // The missing prompt costs 2 s and the silent answer then costs the full 60 s, so the run
        // ends near 62 s.
        QTest::newRow("silent, 60 s")
            << QStringLiteral("s") << 10 << false << 60.0 << 64 << false << false << true
            << QByteArray("AT#WSCRIPT=\"s\",10\r") << 1 << false << 62.0 << 62.03;
    }
    void write()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(bool, read_only);
        QFETCH(double, timeout);
        QFETCH(int, chunk_size);
        QFETCH(bool, prompt);
        QFETCH(bool, refuse);
        QFETCH(bool, silent);
        QFETCH(QByteArray, header);
        QFETCH(int, chunks);
        QFETCH(bool, result);
        QFETCH(double, min_elapsed);
        QFETCH(double, max_elapsed);

        ScriptedTransport t;
        FakeStore store(t);
        store.prompt = prompt;
        store.silent_answer = silent;
        if (refuse)
            store.refuse_writes[name] = 1;
        const QByteArray data = sample(size);

        QCOMPARE(send_file_bin(t, name, data, read_only, timeout, chunk_size), result);
        const QList<QByteArray> written = t.written();
        QCOMPARE(written.first(), header);
        QCOMPARE(written.size(), 1 + chunks);
        // Every row, failing ones included, expects the whole content to have been written after
        // the header.
        QCOMPARE(written.mid(1).join(), data);
        if (result)
            QCOMPARE(store.files.value(name), data);
        // The 1e-6 slack absorbs rounding in summed virtual times.
        QVERIFY2(t.now() >= min_elapsed - 1e-6 && t.now() <= max_elapsed,
                 qPrintable(QString::number(t.now())));
    }

    void listing()
    {
        ScriptedTransport t;
        FakeStore store(t);
        store.files[QStringLiteral("main.py")] = sample(1200);
        store.files[QStringLiteral("config")] = sample(493);
        // The returned listing keeps each #LSCRIPT line and the closing OK, with no trailing line
        // end.
        QCOMPARE(list_scripts(t),
                 QStringLiteral("#LSCRIPT: \"config\",493\r\n#LSCRIPT: \"main.py\",1200\r\n"
                                "#LSCRIPT: free bytes: 900000\r\nOK"));
        QCOMPARE(t.written(), QList<QByteArray>{"AT#LSCRIPT\r"});
    }

    void listing_cut_by_timeout()
    {
        ScriptedTransport t;
        // The second chunk is due at 3.0 s, past the 2.0 s timeout, so only the first counts, and
        // its leading and trailing CR LF are trimmed from the result.
        t.queue_reply({{"\r\n#LSCRIPT: \"a\",1\r\n", 0.5}, {"#LSCRIPT: \"b\",2\r\nOK\r\n", 3.0}});
        QCOMPARE(list_scripts(t, 2.0), QStringLiteral("#LSCRIPT: \"a\",1"));

        ScriptedTransport silent;
        // A link that never answers yields an empty string, and only after the whole 5 s.
        QCOMPARE(list_scripts(silent, 5.0), QString());
        QVERIFY(silent.now() >= 5.0);
    }

    // Each row gives a first chunk at 0.1 s, an optional later one at 0.5 s, and the content
    // read_script should return: the text between the "<<<" line and the closing "OK" line, with
    // only outer line ends trimmed.
    void read_back_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("later");
        QTest::addColumn<QByteArray>("content");

        const QByteArray none;
        QTest::newRow("whole reply")
            << QByteArray("<<<\r\nhello\r\nOK\r\n") << none << QByteArray("hello");
        // The closing line end arriving later leaves the content unchanged.
        QTest::newRow("line end of the closing OK late")
            << QByteArray("<<<\r\nhello\r\nOK") << QByteArray("\r\n") << QByteArray("hello");
        QTest::newRow("OK CR only")
            << QByteArray("<<<\r\nhello\r\nOK\r") << none << QByteArray("hello");
        // The first chunk ends in "OK", yet that is part of a content line, so reading must go on
        // to the later chunk.
        QTest::newRow("content holding OK, paced")
            << QByteArray("<<<\r\nline OK") << QByteArray("\r\nmore\r\nOK\r\n")
            << QByteArray("line OK\r\nmore");
        // "OK" at the end of a content line, even followed by CR LF, is not taken as the closing
        // line.
        QTest::newRow("content holding OK CR LF")
            << QByteArray("<<<\r\nABOK\r\nrest\r\nOK\r\n") << none << QByteArray("ABOK\r\nrest");
        QTest::newRow("only line ends trimmed")
            << QByteArray("<<<\r\n\r\n  a\tb \r\n\r\nOK\r\n") << none << QByteArray("  a\tb ");
        // Text before the first "<<<" is dropped; a later "<<<" inside the content stays.
        QTest::newRow("echo before marker")
            << QByteArray("AT#RSCRIPT\r\n<<<\r\nx<<<y\r\nOK\r\n") << none << QByteArray("x<<<y");
        // Without a marker the whole reply before the closing OK is returned.
        QTest::newRow("no marker") << QByteArray("hello\r\nOK\r\n") << none << QByteArray("hello");
        // An ERROR reply comes back as content, not as a failure.
        QTest::newRow("error reply") << QByteArray("ERROR\r\n") << none << QByteArray("ERROR");
        QTest::newRow("silent") << none << none << QByteArray();
    }
    void read_back()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, later);
        QFETCH(QByteArray, content);
        ScriptedTransport t;
        Chunks reply;
        if (!first.isEmpty())
            reply.append({first, 0.1});
        if (!later.isEmpty())
            reply.append({later, 0.5});
        t.queue_reply(reply);
        QCOMPARE(read_script(t, QStringLiteral("main.py")), content);
        QCOMPARE(t.written(), QList<QByteArray>{"AT#RSCRIPT=\"main.py\"\r"});
    }

    void remove_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<double>("elapsed");
        QTest::newRow("OK") << QByteArray("OK\r\n") << true << 0.1;
        // Any reply counts as done, but without "OK" the call waits the full 5 s.
        QTest::newRow("error text") << QByteArray("ERROR\r\n") << true << 5.0;
        // No reply at all is the only failing case.
        QTest::newRow("silent") << QByteArray() << false << 5.0;
    }
    void remove()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, result);
        QFETCH(double, elapsed);
        ScriptedTransport t;
        if (!reply.isEmpty())
            t.queue_reply(reply, 0.1);
        QCOMPARE(delete_script(t, QStringLiteral("old.pyo")), result);
        QCOMPARE(t.written(), QList<QByteArray>{"AT#DSCRIPT=\"old.pyo\"\r"});
        // Up to 0.011 s of slack above the expected time.
        QVERIFY(t.now() >= elapsed - 1e-6 && t.now() <= elapsed + 0.011);
    }

    // One row per entry point, each given the name outside ASCII.
    void non_ascii_name_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("write") << 0;
        QTest::newRow("read") << 1;
        QTest::newRow("delete") << 2;
        QTest::newRow("safe upload") << 3;
    }
    void non_ascii_name()
    {
        QFETCH(int, which);
        ScriptedTransport t;
        QStringList lines;
        const LogFn log = [&](const QString& line) { lines.append(line); };
        switch (which) {
        case 0:
            QVERIFY_THROWS_EXCEPTION(EncodingError, send_file_bin(t, NON_ASCII, "x"));
            break;
        case 1:
            QVERIFY_THROWS_EXCEPTION(EncodingError, read_script(t, NON_ASCII));
            break;
        case 2:
            QVERIFY_THROWS_EXCEPTION(EncodingError, delete_script(t, NON_ASCII));
            break;
        case 3:
            QVERIFY_THROWS_EXCEPTION(EncodingError,
                                     send_file_safe(t, NON_ASCII, "x", true, 30.0, true, log));
            break;
        }
        // The EncodingError must come before any write and before any log line.
        QVERIFY(t.writes.isEmpty());
        QVERIFY(lines.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestFileStore)
#include "tst_file_store.moc"
