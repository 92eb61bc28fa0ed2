/*
 * Tests send_file_safe's four-step temp-file upload and update_firmware_from_dir against
 * FakeStore, a simulated script store attached to a ScriptedTransport. Each upload row sets the
 * verify and read_only arguments, a read-back size offset, and how many times the store refuses
 * writes to the temp and final names. The test then compares the reported progress lines, the
 * returned pair, the commands the store received, the files left with their contents, and a timing
 * gap in the transport's write log. The folder tests write module files into a temporary directory
 * and check which modules are sent, that the start command follows, and the pacing between writes.
 */
#include <QtTest>

#include <QRegularExpression>

#include "errors.h"
#include "fake_store.h"
#include "file_store.h"
#include "scripted_transport.h"

using namespace zova;
using zova::test::FakeStore;
using zova::test::sample;
using zova::test::ScriptedTransport;

class TestStoreUploads : public QObject
{
    Q_OBJECT
private slots:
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
        // Builds the step-2 lines for a read-back of got bytes against the 100 sent.
        auto verifying = [](int got) {
            return QStringList{
                QStringLiteral("[STEP 2/4] Verifying temp file integrity..."),
                QStringLiteral("[VERIFY] Sent: 100 bytes, Received: %1 bytes").arg(got)};
        };
        // The flag text is what the step-4 line prints for read_only, "True" or "False".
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
        // The trailing ",1" marks the read-only final write; the writable row expects the command
        // without it.
        const QByteArray w_app = "AT#WSCRIPT=\"app.py\",100,1\r";
        const QStringList app{QStringLiteral("app.py")};
        const QStringList tmp{QStringLiteral("app.py.tmp")};

        QTest::newRow("exact match")
            << true << true << 0 << 0 << 0 << true << QStringLiteral("success")
            << head + verifying(100) + QStringList{exact} + middle("True") + tail
            << QList<QByteArray>{w_tmp, r_tmp, d_app, w_app, d_tmp} << app;
        // A read-back within 4 bytes either way passes as protocol overhead, in both directions.
        QTest::newRow("4 more read back")
            << true << true << 4 << 0 << 0 << true << QStringLiteral("success")
            << head + verifying(104) + QStringList{overhead4} + middle("True") + tail
            << QList<QByteArray>{w_tmp, r_tmp, d_app, w_app, d_tmp} << app;
        QTest::newRow("4 fewer read back")
            << true << true << -4 << 0 << 0 << true << QStringLiteral("success")
            << head + verifying(96) + QStringList{overhead4} + middle("True") + tail
            << QList<QByteArray>{w_tmp, r_tmp, d_app, w_app, d_tmp} << app;
        // At 5 bytes off the upload stops with size_mismatch: only the temp file is deleted, and
        // the original app.py keeps its old content.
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
        // With verification off no read-back command is sent, so a delta of 9, which would
        // otherwise fail, has no effect.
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
        // One refusal of the temp write ends the upload at once, before any delete, so the
        // original is untouched.
        QTest::newRow("temp write failed")
            << true << true << 0 << 1 << 0 << false << QStringLiteral("temp_write_failed")
            << QStringList{start, step1, QStringLiteral("[FAIL] Failed to write temp file")}
            << QList<QByteArray>{w_tmp} << app;
        // Two refusals make both the final write and the restore attempt from the temp file fail.
        // app.py has already been deleted, so only app.py.tmp remains, holding the new data.
        QTest::newRow("final write failed")
            << true << true << 0 << 0 << 2 << false << QStringLiteral("final_write_failed")
            << head + verifying(100) + QStringList{exact} + middle("True") + final_fail +
                   QStringList{QStringLiteral(
                       "[RECOVERY] Restore failed - temp file 'app.py.tmp' kept on device")}
            << QList<QByteArray>{w_tmp, r_tmp, d_app, w_app, d_app, w_app} << tmp;
        // One refusal lets the restore attempt succeed; cleanup then runs, and the result is
        // success.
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
        // The device starts with an old read-only app.py, so each row shows whether the original
        // survives and which flag the new file ends with.
        store.files[name] = old;
        store.read_only.insert(name);
        store.readback_delta = delta;
        // refuse_writes holds, per file name, how many write attempts the store refuses before
        // accepting.
        store.refuse_writes[name + QStringLiteral(".tmp")] = temp_refusals;
        store.refuse_writes[name] = final_refusals;

        QStringList reported;
        const auto outcome = send_file_safe(t, name, data, read_only, 30.0, verify,
                                            [&](const QString& l) { reported.append(l); });
        QCOMPARE(reported, lines);
        QCOMPARE(outcome, std::make_pair(ok, result));
        QCOMPARE(store.commands, commands);
        QCOMPARE(QStringList(store.files.keys()), files);
        // A file named like the upload holds the old version only when the upload failed; every
        // other file left holds the new data.
        for (const QString& f : files)
            QCOMPARE(store.files.value(f), f == name && !ok ? old : data);
        // The final file's read-only flag must follow the argument only on success, since on
        // failure app.py keeps its old state.
        if (ok)
            QCOMPARE(store.read_only.contains(name), read_only);

        // The read-back waits 0.3 s after the temp file's answer (0.05 s after its last chunk).
        const qsizetype rs = commands.indexOf("AT#RSCRIPT=\"app.py.tmp\"\r");
        if (rs >= 0) {
            qsizetype i = 0;
            // Locates the read-back in the transport's write log; the write before it is the temp
            // file's last chunk, hence 0.05 + 0.3 = 0.35 s.
            while (t.writes[i].data != commands[rs])
                ++i;
            QVERIFY(t.writes[i].at - t.writes[i - 1].at >= 0.35);
        }
    }

    // With default arguments and no callback, the upload to an empty store still succeeds and
    // stores the data.
    void safe_upload_without_callback()
    {
        ScriptedTransport t;
        FakeStore store(t);
        QCOMPARE(send_file_safe(t, QStringLiteral("x.py"), sample(10)),
                 std::make_pair(true, QStringLiteral("success")));
        QCOMPARE(store.files.value(QStringLiteral("x.py")), sample(10));
    }

    // missing lists module indices left off disk, refused the index the store refuses once (-1 for
    // none), and written the indices whose write commands are expected.
    void folder_upload_data()
    {
        QTest::addColumn<QList<int>>("missing");
        QTest::addColumn<int>("refused");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<int>>("written");

        QTest::newRow("all present") << QList<int>{} << -1 << true << QList<int>{0, 1, 2, 3, 4};
        // A module missing on disk is skipped, and the result turns false, but the other modules
        // are still sent.
        QTest::newRow("one missing") << QList<int>{2} << -1 << false << QList<int>{0, 1, 3, 4};
        QTest::newRow("none present") << QList<int>{0, 1, 2, 3, 4} << -1 << false << QList<int>{};
        // A refused write stops the loop: modules after it are never sent, and the result is
        // false.
        QTest::newRow("failed write stops") << QList<int>{} << 1 << false << QList<int>{0, 1};
        // Module 0 is skipped, module 3 is refused and stops the loop, and module 4 is never sent.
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
        // The loop and every row's indices assume exactly five module names.
        QCOMPARE(names.size(), 5);
        for (int i = 0; i < names.size(); ++i) {
            if (missing.contains(i))
                continue;
            QFile f(QDir(dir).filePath(names[i]));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Module i gets 70 + i bytes, so the size in each write command tells which module it
            // is.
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
        // The start command ends the command list in every row, even when modules fail or none
        // exist, and the store counts exactly one start.
        expected.append(CMD_START);
        QCOMPARE(store.commands, expected);
        QCOMPARE(store.starts, 1);
        // The refused module's content is not compared because the store refused its write.
        for (int i : written) {
            if (i != refused)
                QCOMPARE(store.files.value(names[i]), sample(70 + i));
        }

        // 0.2 s after each confirmed write, which the store answers 0.05 s after its last chunk.
        const QString refused_name = refused >= 0 ? names[refused] : QString();
        QString module;
        // Walks the write log; module holds the file named by the previous write command. The gap
        // to the next AT command must lie within 0.25–0.27 s, except after the refused module.
        for (qsizetype i = 0; i < t.writes.size(); ++i) {
            const QByteArray& w = t.writes[i].data;
            if (!w.startsWith("AT#"))
                continue;
            if (!module.isEmpty() && module != refused_name) {
                const double gap = t.writes[i].at - t.writes[i - 1].at;
                QVERIFY2(gap >= 0.25 && gap < 0.27, qPrintable(QString::number(gap)));
            }
            const qsizetype quote = w.indexOf('"');
            // Extracts the quoted file name from a write command; any other AT command clears it,
            // so no gap check follows it.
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
        // Reading the directory as a file throws Error. The start command is never sent, and only
        // the two modules before it were stored.
        QVERIFY_THROWS_EXCEPTION(Error, update_firmware_from_dir(t, dir.path()));
        QCOMPARE(store.starts, 0);
        QCOMPARE(store.files.size(), 2);
    }
};

QTEST_APPLESS_MAIN(TestStoreUploads)
#include "tst_store_uploads.moc"
