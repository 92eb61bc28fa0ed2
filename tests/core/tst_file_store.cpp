#include <QtTest>

#include <QRegularExpression>

#include "errors.h"
#include "file_store.h"
#include "scripted_transport.h"

using namespace zova;
using zova::test::ScriptedTransport;
using Chunks = QList<ScriptedTransport::Chunk>;

namespace {

// The modem's file store as the console sees it: writes with prompt and answer, read-only files
// that refuse to be overwritten, read-back with a configurable size error, deletes, listing and
// the script start.
class FakeStore
{
public:
    explicit FakeStore(ScriptedTransport& t)
    {
        t.set_responder([this](const QByteArray& w) { return answer(w); });
    }

    QMap<QString, QByteArray> files;
    QSet<QString> read_only;
    QHash<QString, int> refuse_writes; // name -> how many writes to answer with an error
    int readback_delta = 0;
    bool prompt = true;
    bool silent_answer = false;
    int starts = 0;
    QList<QByteArray> commands; // everything written but file content

private:
    Chunks answer(const QByteArray& w)
    {
        if (remaining_ > 0) {
            body_ += w;
            remaining_ -= w.size();
            return remaining_ == 0 ? finish() : Chunks{};
        }
        commands.append(w);
        const QString cmd = QString::fromLatin1(w);
        static const QRegularExpression header(
            QStringLiteral("^AT#WSCRIPT=\"([^\"]*)\",(\\d+)(,1)?\\r$"));
        static const QRegularExpression named(QStringLiteral("^AT#([RD])SCRIPT=\"([^\"]*)\"\\r$"));
        if (const auto m = header.match(cmd); m.hasMatch()) {
            target_ = m.captured(1);
            remaining_ = m.captured(2).toLongLong();
            target_ro_ = m.hasCaptured(3);
            body_.clear();
            Chunks out;
            if (prompt)
                out.append({">>>", 0.02});
            if (remaining_ == 0)
                out.append(finish());
            return out;
        }
        if (const auto m = named.match(cmd); m.hasMatch()) {
            const QString name = m.captured(2);
            if (!files.contains(name))
                return {{"ERROR\r\n", 0.05}};
            if (m.captured(1) == QLatin1String("D")) {
                files.remove(name);
                read_only.remove(name);
                return {{"OK\r\n", 0.05}};
            }
            QByteArray content = files.value(name);
            if (readback_delta >= 0)
                content += QByteArray(readback_delta, 'z');
            else
                content.chop(-readback_delta);
            return {{"<<<\r\n" + content + "\r\nOK\r\n", 0.05}};
        }
        if (w == CMD_LSCRIPT) {
            QByteArray listing;
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                listing += "#LSCRIPT: \"" + it.key().toLatin1() + "\"," +
                           QByteArray::number(it.value().size()) + "\r\n";
            return {{listing + "#LSCRIPT: free bytes: 900000\r\nOK\r\n", 0.05}};
        }
        if (w == CMD_START) {
            ++starts;
            return {{"--->start\r\n", 0.1}};
        }
        return {{"ERROR\r\n", 0.05}};
    }

    Chunks finish()
    {
        if (silent_answer)
            return {};
        int& refusals = refuse_writes[target_];
        if (refusals > 0 || read_only.contains(target_)) {
            refusals = std::max(0, refusals - 1);
            return {{"ERROR\r\n", 0.05}};
        }
        files[target_] = body_;
        if (target_ro_)
            read_only.insert(target_);
        return {{"OK\r\n", 0.05}};
    }

    QString target_;
    bool target_ro_ = false;
    qsizetype remaining_ = 0;
    QByteArray body_;
};

QByteArray sample(int size)
{
    QByteArray data;
    for (int i = 0; i < size; ++i)
        data.append(char('a' + i % 26));
    return data;
}

const QString NON_ASCII = QStringLiteral("caff\u00e8.py");

} // namespace

class TestFileStore : public QObject
{
    Q_OBJECT
private slots:
    void empty_write_acknowledged_with_its_prompt()
    {
        ScriptedTransport t;
        t.queue_reply(">>>OK\r\n", 0.1);
        QVERIFY(send_file_bin(t, QStringLiteral("empty.txt"), QByteArray()));
        QVERIFY(t.now() < 0.2);
        // An "OK" before the prompt is stale and does not count.
        ScriptedTransport stale;
        stale.queue_reply("OK\r\n>>>", 0.1);
        QVERIFY(!send_file_bin(stale, QStringLiteral("empty.txt"), QByteArray()));
    }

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

        QTest::newRow("read-only")
            << QStringLiteral("zova_io.pyo") << 130 << true << 10.0 << 64 << true << false << false
            << QByteArray("AT#WSCRIPT=\"zova_io.pyo\",130,1\r") << 3 << true << 0.0 << 0.2;
        QTest::newRow("writable") << QStringLiteral("a.tmp") << 10 << false << 10.0 << 64 << true
                                  << false << false << QByteArray("AT#WSCRIPT=\"a.tmp\",10\r") << 1
                                  << true << 0.0 << 0.2;
        QTest::newRow("empty content")
            << QStringLiteral("e") << 0 << true << 10.0 << 64 << true << false << false
            << QByteArray("AT#WSCRIPT=\"e\",0,1\r") << 0 << true << 0.0 << 0.2;
        QTest::newRow("own chunk size")
            << QStringLiteral("c") << 40 << true << 10.0 << 16 << true << false << false
            << QByteArray("AT#WSCRIPT=\"c\",40,1\r") << 3 << true << 0.0 << 0.2;
        QTest::newRow("no prompt")
            << QStringLiteral("p") << 10 << true << 10.0 << 64 << false << false << false
            << QByteArray("AT#WSCRIPT=\"p\",10,1\r") << 1 << true << 2.0 << 2.2;
        QTest::newRow("answer without OK")
            << QStringLiteral("r") << 10 << true << 5.0 << 64 << true << true << false
            << QByteArray("AT#WSCRIPT=\"r\",10,1\r") << 1 << false << 10.0 << 10.1;
        QTest::newRow("silent, floor of 10 s")
            << QStringLiteral("s") << 10 << true << 5.0 << 64 << true << false << true
            << QByteArray("AT#WSCRIPT=\"s\",10,1\r") << 1 << false << 10.0 << 10.1;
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
        QCOMPARE(written.mid(1).join(), data);
        if (result)
            QCOMPARE(store.files.value(name), data);
        QVERIFY2(t.now() >= min_elapsed - 1e-6 && t.now() <= max_elapsed,
                 qPrintable(QString::number(t.now())));
    }

    void listing()
    {
        ScriptedTransport t;
        FakeStore store(t);
        store.files[QStringLiteral("main.py")] = sample(1200);
        store.files[QStringLiteral("config")] = sample(493);
        QCOMPARE(list_scripts(t),
                 QStringLiteral("#LSCRIPT: \"config\",493\r\n#LSCRIPT: \"main.py\",1200\r\n"
                                "#LSCRIPT: free bytes: 900000\r\nOK"));
        QCOMPARE(t.written(), QList<QByteArray>{"AT#LSCRIPT\r"});
    }

    void listing_cut_by_timeout()
    {
        ScriptedTransport t;
        t.queue_reply({{"\r\n#LSCRIPT: \"a\",1\r\n", 0.5}, {"#LSCRIPT: \"b\",2\r\nOK\r\n", 3.0}});
        QCOMPARE(list_scripts(t, 2.0), QStringLiteral("#LSCRIPT: \"a\",1"));

        ScriptedTransport silent;
        QCOMPARE(list_scripts(silent, 5.0), QString());
        QVERIFY(silent.now() >= 5.0);
    }

    void read_back_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("later");
        QTest::addColumn<QByteArray>("content");

        const QByteArray none;
        QTest::newRow("whole reply")
            << QByteArray("<<<\r\nhello\r\nOK\r\n") << none << QByteArray("hello");
        QTest::newRow("line end of the closing OK late")
            << QByteArray("<<<\r\nhello\r\nOK") << QByteArray("\r\n") << QByteArray("hello");
        QTest::newRow("OK CR only")
            << QByteArray("<<<\r\nhello\r\nOK\r") << none << QByteArray("hello");
        QTest::newRow("content holding OK, paced")
            << QByteArray("<<<\r\nline OK") << QByteArray("\r\nmore\r\nOK\r\n")
            << QByteArray("line OK\r\nmore");
        QTest::newRow("content holding OK CR LF")
            << QByteArray("<<<\r\nABOK\r\nrest\r\nOK\r\n") << none << QByteArray("ABOK\r\nrest");
        QTest::newRow("only line ends trimmed")
            << QByteArray("<<<\r\n\r\n  a\tb \r\n\r\nOK\r\n") << none << QByteArray("  a\tb ");
        QTest::newRow("echo before marker")
            << QByteArray("AT#RSCRIPT\r\n<<<\r\nx<<<y\r\nOK\r\n") << none << QByteArray("x<<<y");
        QTest::newRow("no marker") << QByteArray("hello\r\nOK\r\n") << none << QByteArray("hello");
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
        QTest::newRow("error text") << QByteArray("ERROR\r\n") << true << 5.0;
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
        QVERIFY(t.now() >= elapsed - 1e-6 && t.now() <= elapsed + 0.011);
    }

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
        QVERIFY(t.writes.isEmpty());
        QVERIFY(lines.isEmpty());
    }

    void safe_upload_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("read_only");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("temp_refusals");
        QTest::addColumn<int>("final_refusals");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<QStringList>("files");

        const QString start =
            QStringLiteral("[SAFE UPLOAD] Starting atomic upload for 'app.py' (100 bytes)");
        const QString step1 = QStringLiteral("[STEP 1/4] Writing to temp file 'app.py.tmp'...");
        const QStringList head{start, step1,
                               QStringLiteral("[STEP 1/4] Temp file written successfully")};
        auto verifying = [](int got) {
            return QStringList{
                QStringLiteral("[STEP 2/4] Verifying temp file integrity..."),
                QStringLiteral("[VERIFY] Sent: 100 bytes, Received: %1 bytes").arg(got)};
        };
        auto middle = [](const char* flag) {
            return QStringList{
                QStringLiteral("[STEP 3/4] Removing original file 'app.py'..."),
                QStringLiteral("[STEP 3/4] Original file removed"),
                QStringLiteral("[STEP 4/4] Writing final file 'app.py' (read_only=%1)...")
                    .arg(QLatin1String(flag))};
        };
        const QStringList cleanup{QStringLiteral("[CLEANUP] Removing temp file 'app.py.tmp'..."),
                                  QStringLiteral("[SUCCESS] Atomic upload of 'app.py' completed!")};
        const QStringList tail =
            QStringList{QStringLiteral("[STEP 4/4] Final file written successfully")} + cleanup;
        const QString exact = QStringLiteral("[STEP 2/4] Verification passed! (exact match)");
        const QString overhead4 =
            QStringLiteral("[STEP 2/4] Verification OK (protocol overhead: +4 bytes)");
        const QStringList final_fail{
            QStringLiteral("[FAIL] Failed to write final file - CRITICAL: device may be "
                           "inconsistent!"),
            QStringLiteral("[RECOVERY] Attempting to restore from temp file...")};

        const QByteArray w_tmp = "AT#WSCRIPT=\"app.py.tmp\",100\r";
        const QByteArray r_tmp = "AT#RSCRIPT=\"app.py.tmp\"\r";
        const QByteArray d_tmp = "AT#DSCRIPT=\"app.py.tmp\"\r";
        const QByteArray d_app = "AT#DSCRIPT=\"app.py\"\r";
        const QByteArray w_app = "AT#WSCRIPT=\"app.py\",100,1\r";
        const QStringList app{QStringLiteral("app.py")};
        const QStringList tmp{QStringLiteral("app.py.tmp")};

        QTest::newRow("exact match")
            << true << true << 0 << 0 << 0 << true << QStringLiteral("success")
            << head + verifying(100) + QStringList{exact} + middle("True") + tail
            << QList<QByteArray>{w_tmp, r_tmp, d_app, w_app, d_tmp} << app;
        QTest::newRow("4 more read back")
            << true << true << 4 << 0 << 0 << true << QStringLiteral("success")
            << head + verifying(104) + QStringList{overhead4} + middle("True") + tail
            << QList<QByteArray>{w_tmp, r_tmp, d_app, w_app, d_tmp} << app;
        QTest::newRow("4 fewer read back")
            << true << true << -4 << 0 << 0 << true << QStringLiteral("success")
            << head + verifying(96) + QStringList{overhead4} + middle("True") + tail
            << QList<QByteArray>{w_tmp, r_tmp, d_app, w_app, d_tmp} << app;
        QTest::newRow("5 more read back")
            << true << true << 5 << 0 << 0 << false
            << QStringLiteral("size_mismatch:sent=100,got=105")
            << head + verifying(105) +
                   QStringList{
                       QStringLiteral("[FAIL] Size mismatch! Expected ~100, got 105 (diff=5)")}
            << QList<QByteArray>{w_tmp, r_tmp, d_tmp} << app;
        QTest::newRow("5 fewer read back")
            << true << true << -5 << 0 << 0 << false
            << QStringLiteral("size_mismatch:sent=100,got=95")
            << head + verifying(95) +
                   QStringList{
                       QStringLiteral("[FAIL] Size mismatch! Expected ~100, got 95 (diff=5)")}
            << QList<QByteArray>{w_tmp, r_tmp, d_tmp} << app;
        QTest::newRow("no verification")
            << false << true << 9 << 0 << 0 << true << QStringLiteral("success")
            << head +
                   QStringList{QStringLiteral("[STEP 2/4] Skipping verification (verify=False)")} +
                   middle("True") + tail
            << QList<QByteArray>{w_tmp, d_app, w_app, d_tmp} << app;
        QTest::newRow("writable final file")
            << true << false << 0 << 0 << 0 << true << QStringLiteral("success")
            << head + verifying(100) + QStringList{exact} + middle("False") + tail
            << QList<QByteArray>{w_tmp, r_tmp, d_app, "AT#WSCRIPT=\"app.py\",100\r", d_tmp} << app;
        QTest::newRow("temp write failed")
            << true << true << 0 << 1 << 0 << false << QStringLiteral("temp_write_failed")
            << QStringList{start, step1, QStringLiteral("[FAIL] Failed to write temp file")}
            << QList<QByteArray>{w_tmp} << app;
        QTest::newRow("final write failed")
            << true << true << 0 << 0 << 2 << false << QStringLiteral("final_write_failed")
            << head + verifying(100) + QStringList{exact} + middle("True") + final_fail +
                   QStringList{QStringLiteral(
                       "[RECOVERY] Restore failed - temp file 'app.py.tmp' kept on device")}
            << QList<QByteArray>{w_tmp, r_tmp, d_app, w_app, d_app, w_app} << tmp;
        QTest::newRow("final write restored")
            << true << true << 0 << 0 << 1 << true << QStringLiteral("success")
            << head + verifying(100) + QStringList{exact} + middle("True") + final_fail +
                   QStringList{QStringLiteral("[RECOVERY] Final file 'app.py' restored")} + cleanup
            << QList<QByteArray>{w_tmp, r_tmp, d_app, w_app, d_app, w_app, d_tmp} << app;
    }
    void safe_upload()
    {
        QFETCH(bool, verify);
        QFETCH(bool, read_only);
        QFETCH(int, delta);
        QFETCH(int, temp_refusals);
        QFETCH(int, final_refusals);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        QFETCH(QStringList, lines);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(QStringList, files);

        const QString name = QStringLiteral("app.py");
        const QByteArray old = "old version";
        const QByteArray data = sample(100);
        ScriptedTransport t;
        FakeStore store(t);
        store.files[name] = old;
        store.read_only.insert(name);
        store.readback_delta = delta;
        store.refuse_writes[name + QStringLiteral(".tmp")] = temp_refusals;
        store.refuse_writes[name] = final_refusals;

        QStringList reported;
        const auto outcome = send_file_safe(t, name, data, read_only, 30.0, verify,
                                            [&](const QString& l) { reported.append(l); });
        QCOMPARE(reported, lines);
        QCOMPARE(outcome, std::make_pair(ok, result));
        QCOMPARE(store.commands, commands);
        QCOMPARE(QStringList(store.files.keys()), files);
        for (const QString& f : files)
            QCOMPARE(store.files.value(f), f == name && !ok ? old : data);
        if (ok)
            QCOMPARE(store.read_only.contains(name), read_only);

        // The read-back waits 0.3 s after the temp file's answer (0.05 s after its last chunk).
        const qsizetype rs = commands.indexOf("AT#RSCRIPT=\"app.py.tmp\"\r");
        if (rs >= 0) {
            qsizetype i = 0;
            while (t.writes[i].data != commands[rs])
                ++i;
            QVERIFY(t.writes[i].at - t.writes[i - 1].at >= 0.35);
        }
    }

    void safe_upload_without_callback()
    {
        ScriptedTransport t;
        FakeStore store(t);
        QCOMPARE(send_file_safe(t, QStringLiteral("x.py"), sample(10)),
                 std::make_pair(true, QStringLiteral("success")));
        QCOMPARE(store.files.value(QStringLiteral("x.py")), sample(10));
    }

    void folder_upload_data()
    {
        QTest::addColumn<QList<int>>("missing");
        QTest::addColumn<int>("refused");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<int>>("written");

        QTest::newRow("all present") << QList<int>{} << -1 << true << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("one missing") << QList<int>{2} << -1 << false << QList<int>{0, 1, 3, 4};
        QTest::newRow("none present") << QList<int>{0, 1, 2, 3, 4} << -1 << false << QList<int>{};
        QTest::newRow("failed write stops") << QList<int>{} << 1 << false << QList<int>{0, 1};
        QTest::newRow("missing then failed write")
            << QList<int>{0} << 3 << false << QList<int>{1, 2, 3};
    }
    void folder_upload()
    {
        QFETCH(QList<int>, missing);
        QFETCH(int, refused);
        QFETCH(bool, result);
        QFETCH(QList<int>, written);

        // A folder name outside ASCII is no obstacle: only module names go to the device.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString dir = root.filePath(QStringLiteral("modul\u00ec"));
        QVERIFY(QDir().mkpath(dir));
        const QStringList& names = firmware_module_names();
        QCOMPARE(names.size(), 5);
        for (int i = 0; i < names.size(); ++i) {
            if (missing.contains(i))
                continue;
            QFile f(QDir(dir).filePath(names[i]));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(sample(70 + i));
        }

        ScriptedTransport t;
        FakeStore store(t);
        if (refused >= 0)
            store.refuse_writes[names[refused]] = 1;
        QCOMPARE(update_firmware_from_dir(t, dir), result);

        QList<QByteArray> expected;
        for (int i : written)
            expected.append("AT#WSCRIPT=\"" + names[i].toLatin1() + "\"," +
                            QByteArray::number(70 + i) + ",1\r");
        expected.append(CMD_START);
        QCOMPARE(store.commands, expected);
        QCOMPARE(store.starts, 1);
        for (int i : written) {
            if (i != refused)
                QCOMPARE(store.files.value(names[i]), sample(70 + i));
        }

        // 0.2 s after each confirmed write, which the store answers 0.05 s after its last chunk.
        const QString refused_name = refused >= 0 ? names[refused] : QString();
        QString module;
        for (qsizetype i = 0; i < t.writes.size(); ++i) {
            const QByteArray& w = t.writes[i].data;
            if (!w.startsWith("AT#"))
                continue;
            if (!module.isEmpty() && module != refused_name) {
                const double gap = t.writes[i].at - t.writes[i - 1].at;
                QVERIFY2(gap >= 0.25 && gap < 0.27, qPrintable(QString::number(gap)));
            }
            const qsizetype quote = w.indexOf('"');
            module =
                w.startsWith("AT#WSCRIPT=")
                    ? QString::fromLatin1(w.mid(quote + 1, w.indexOf('"', quote + 1) - quote - 1))
                    : QString();
        }
    }

    void folder_upload_unreadable_module()
    {
        // A directory in place of the third module exists but cannot be read as a file.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList& names = firmware_module_names();
        for (int i = 0; i < names.size(); ++i) {
            if (i == 2) {
                QVERIFY(QDir(dir.path()).mkdir(names[i]));
                continue;
            }
            QFile f(dir.filePath(names[i]));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(sample(10));
        }
        ScriptedTransport t;
        FakeStore store(t);
        QVERIFY_THROWS_EXCEPTION(Error, update_firmware_from_dir(t, dir.path()));
        QCOMPARE(store.starts, 0);
        QCOMPARE(store.files.size(), 2);
    }
};

QTEST_APPLESS_MAIN(TestFileStore)
#include "tst_file_store.moc"
