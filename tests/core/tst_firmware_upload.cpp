/*
 * Drives upload_firmware against an emulated device on a virtual clock and checks its two-phase
 * flow: each file is first written as a ".tmp" copy and verified against the size a listing
 * reports, then each copy is committed under its final name. Device wraps the emulator to
 * timestamp every write and to make chosen listings fail on the link, Recorder collects the log
 * and progress hooks, and store_state summarises which version of each file the device holds
 * afterwards. The tables cover refused writes, size mismatches, link errors, the waits between
 * commands and the parsing of listing lines.
 */
#include <QtTest>

#include <future>

#include "errors.h"
#include "file_store.h"
#include "firmware_upload.h"
#include "scripted_transport.h"
#include "sim_transport.h"

using namespace zova;
using zova::test::ScriptedTransport;
using Failures = QList<std::pair<QString, QString>>;

namespace {

// The emulated device, with every write recorded at its virtual time, and listings that can be
// made to fail on the link (counted from 1 over the whole run).
class Device : public SimTransport
{
public:
    // Each device gets its own virtual clock and is opened at once, ready for commands.
    explicit Device(SimOptions options = {})
        : SimTransport(std::move(options), std::make_shared<VirtualClock>())
    {
        open();
    }

    void write(const QByteArray& data) override
    {
        // Only listing commands advance the counter, and it advances before the check, so a
        // failing listing still takes its number; it is neither recorded nor passed to the
        // emulator.
        if (data == CMD_LSCRIPT && failing_listings.contains(++listings))
            throw SerialPortError(QStringLiteral("Input/output error"));
        writes.append({data, clock().now()});
        SimTransport::write(data);
    }

    // The WSCRIPT header lines in send order, content chunks excluded.
    QList<QByteArray> headers() const
    {
        QList<QByteArray> out;
        for (const auto& [data, at] : writes) {
            if (data.startsWith("AT#WSCRIPT="))
                out.append(data);
        }
        return out;
    }

    // Each write with the virtual time it was issued at.
    QList<std::pair<QByteArray, double>> writes;
    QSet<int> failing_listings;
    // Listing commands seen so far over the whole run.
    int listings = 0;
};

struct Recorder
{
    QStringList lines; // "I " + log_info text, "D " + log_debug text
    QList<int> progress;
    // Hooks in the order FirmwareHooks takes them: info log, debug log, progress.
    FirmwareHooks hooks()
    {
        return {[this](const QString& text) { lines.append(QStringLiteral("I ") + text); },
                [this](const QString& text) { lines.append(QStringLiteral("D ") + text); },
                [this](int v) { progress.append(v); }};
    }
    // Info lines only, with their prefix removed.
    QStringList info() const
    {
        QStringList out;
        for (const QString& l : lines) {
            if (l.startsWith(QLatin1String("I ")))
                out.append(l.mid(2));
        }
        return out;
    }
};

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList sl(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out.append(s(t));
    return out;
}

Failures failure(const char* name, const char* reason)
{
    return {{s(name), s(reason)}};
}

// Lines ending in CR: a refused write's content reaches the modem's command line, and the CR
// keeps the command after it whole.
QByteArray module(const QString& tag, int size)
{
    // Exactly size bytes ending in CR LF: with tag "ab" and size 10, "ab\r\n" repeated 10 times is
    // cut to 8 bytes and CR LF appended.
    return (tag.toUtf8() + "\r\n").repeated(size).left(size - 2) + "\r\n";
}

QList<FirmwareFile> three(const QString& version)
{
    QList<FirmwareFile> files;
    // size grows before each use, so the files are 310, 320 and 330 bytes.
    int size = 300;
    for (const char* name : {"a.pyo", "b.pyo", "c.pyo"})
        files.append({s(name), module(s(name) + version, size += 10)});
    return files;
}

// "name:old", "name:new" for each final and temporary name present on the device.
QStringList store_state(Device& device, const QList<FirmwareFile>& old_files,
                        const QList<FirmwareFile>& new_files)
{
    // Pairs each new file with the old one at the same index, so both lists must match in order
    // and length; data matching neither shows as ":other", and absent names are left out.
    QStringList out;
    for (int i = 0; i < new_files.size(); ++i) {
        const QString name = new_files[i].name;
        for (const QString& n : {name, name + QStringLiteral(".tmp")}) {
            if (const auto data = device.device().file(n))
                out.append(n + (*data == old_files[i].data   ? QStringLiteral(":old")
                                : *data == new_files[i].data ? QStringLiteral(":new")
                                                             : QStringLiteral(":other")));
        }
    }
    return out;
}

} // namespace

class TestFirmwareUpload : public QObject
{
    Q_OBJECT
private slots:
    void success_replaces_every_file()
    {
        Device device;
        // A mixed-case ".pyo" name and one without extension, to show which finals become
        // read-only.
        const QList<FirmwareFile> files{{s("zova_io.pyo"), module(s("io v2"), 420)},
                                        {s("ZOVA_SMS.PYO"), module(s("sms v2"), 440)},
                                        {s("config"), module(s("config v2"), 560)}};
        Recorder rec;
        bool lock_free_meanwhile = false;
        FirmwareHooks hooks = rec.hooks();
        // Each progress call asks another thread to take the device's exchange lock and blocks for
        // the answer; if the lock were ever free during the upload, the flag would be set.
        hooks.progress = [&](int v) {
            rec.progress.append(v);
            lock_free_meanwhile |= std::async(std::launch::async, [&] {
                                       const bool got = device.exchange_lock().try_lock();
                                       if (got)
                                           device.exchange_lock().unlock();
                                       return got;
                                   }).get();
        };

        const FirmwareResult result = upload_firmware(device, files, hooks);

        QCOMPARE(result, (FirmwareResult{true, {}}));
        QCOMPARE(firmware_result_lines(result),
                 sl({"Aggiornamento completato con successo!",
                     "Tutti i file verificati e committati. Riavviare il dispositivo."}));
        for (const FirmwareFile& f : files)
            QCOMPARE(device.device().file(f.name), std::optional<QByteArray>(f.data));
        for (const QString& n : device.device().file_names())
            QVERIFY2(!n.endsWith(QLatin1String(".tmp")), qPrintable(n));
        // Copies always writable; finals read-only for ".pyo" in any case, never for "config".
        QCOMPARE(device.headers(), (QList<QByteArray>{
                                       "AT#WSCRIPT=\"zova_io.pyo.tmp\",420\r",
                                       "AT#WSCRIPT=\"ZOVA_SMS.PYO.tmp\",440\r",
                                       "AT#WSCRIPT=\"config.tmp\",560\r",
                                       "AT#WSCRIPT=\"zova_io.pyo\",420,1\r",
                                       "AT#WSCRIPT=\"ZOVA_SMS.PYO\",440,1\r",
                                       "AT#WSCRIPT=\"config\",560\r",
                                   }));
        // Six steps, three writes and three commits: 100 × k / 6 truncated gives 16, 33, 50, 66,
        // 83, 100.
        QCOMPARE(rec.progress, (QList<int>{16, 33, 50, 66, 83, 100}));
        QVERIFY(!lock_free_meanwhile);
        // Phase 1 writes and verifies every copy before phase 2 commits any.
        QCOMPARE(rec.lines, sl({
                                "I [FW] PHASE 1: Scrittura e verifica file...",
                                "D [FW] [1/3] Writing temp: zova_io.pyo.tmp (420 bytes)",
                                "D [FW] [1/3] Verify: sent=420, reported=420, diff=0",
                                "D [FW] [2/3] Writing temp: ZOVA_SMS.PYO.tmp (440 bytes)",
                                "D [FW] [2/3] Verify: sent=440, reported=440, diff=0",
                                "D [FW] [3/3] Writing temp: config.tmp (560 bytes)",
                                "D [FW] [3/3] Verify: sent=560, reported=560, diff=0",
                                "I [FW] PHASE 1 completata",
                                "I [FW] PHASE 2: Applicazione modifiche...",
                                "D [FW] [1/3] Commit: zova_io.pyo.tmp -> zova_io.pyo",
                                "D [FW] [2/3] Commit: ZOVA_SMS.PYO.tmp -> ZOVA_SMS.PYO",
                                "D [FW] [3/3] Commit: config.tmp -> config",
                                "I [FW] Caricamento completato!",
                            }));
    }

    void failures_data()
    {
        // error_on lists command prefixes the emulator refuses; misreport_file names a file whose
        // listed size is off by misreport_size.
        QTest::addColumn<QStringList>("error_on");
        QTest::addColumn<QString>("misreport_file");
        QTest::addColumn<Failures>("failures");
        QTest::addColumn<QStringList>("dialog");
        QTest::addColumn<QString>("last_info");
        QTest::addColumn<QStringList>("store");

        const char* cancelled = "Upload annullato. Nessun file modificato.";
        const QStringList untouched = sl({"a.pyo:old", "b.pyo:old", "c.pyo:old"});
        QTest::newRow("temporary write of file 3 refused")
            << sl({"AT#WSCRIPT=\"c.pyo.tmp\""}) << QString()
            << failure("c.pyo", "temp_write_failed")
            << sl({"ERRORE: c.pyo - temp_write_failed", cancelled})
            << s("[FW] ERRORE: Impossibile scrivere c.pyo.tmp") << untouched;
        // The listing reports b.pyo.tmp as 322 bytes against 320 sent, so diff=2; nothing has been
        // committed, hence the cancel line.
        QTest::newRow("listing shows copy 2 two bytes larger")
            << QStringList() << s("b.pyo.tmp") << failure("b.pyo", "size_mismatch:diff=2")
            << sl({"ERRORE: b.pyo - size_mismatch:diff=2", cancelled})
            << s("[FW] ERRORE: Verifica fallita per b.pyo") << untouched;
        // The refused final write comes in phase 2, after a.pyo was committed: b.pyo is gone, its
        // copy stays, c.pyo keeps old data beside its new copy, and no cancel line follows since
        // files already changed.
        QTest::newRow("final write of file 2 refused")
            << sl({"AT#WSCRIPT=\"b.pyo\","}) << QString() << failure("b.pyo", "final_write_failed")
            << sl({"ERRORE: b.pyo - final_write_failed"})
            << s("[FW] ERRORE CRITICO: Impossibile scrivere b.pyo!")
            << sl({"a.pyo:new", "b.pyo.tmp:new", "c.pyo:old", "c.pyo.tmp:new"});
    }
    void failures()
    {
        QFETCH(QStringList, error_on);
        QFETCH(QString, misreport_file);
        QFETCH(Failures, failures);
        QFETCH(QStringList, dialog);
        QFETCH(QString, last_info);
        QFETCH(QStringList, store);

        Device device;
        const QList<FirmwareFile> old_files = three(s(" v1"));
        const QList<FirmwareFile> new_files = three(s(" v2"));
        // The old versions go in first, so store_state can tell what each failure left behind.
        for (const FirmwareFile& f : old_files)
            QVERIFY(send_file_bin(device, f.name, f.data));
        device.device().options().error_on = error_on;
        device.device().options().misreport_file = misreport_file;
        device.device().options().misreport_size = misreport_file.isEmpty() ? 0 : 2;

        Recorder rec;
        const FirmwareResult result = upload_firmware(device, new_files, rec.hooks());

        QCOMPARE(result, (FirmwareResult{false, failures}));
        QCOMPARE(firmware_result_lines(result), dialog);
        QCOMPARE(rec.info().last(), last_info);
        QCOMPARE(store_state(device, old_files, new_files), store);
    }

    void script_mode_unreachable()
    {
        SimOptions silent;
        silent.silent = true;
        Device device(silent);
        Recorder rec;
        try {
            // With no answers, entering script mode fails with a TaskError before any header is
            // sent or any line logged.
            upload_firmware(device, three(s(" v2")), rec.hooks());
            QFAIL("no error");
        } catch (const TaskError& e) {
            QCOMPARE(e.message(), s("Impossibile entrare in modalità Script"));
        }
        QCOMPARE(device.headers(), QList<QByteArray>());
        QCOMPARE(rec.lines, QStringList());
    }

    void link_failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("failing_listings");
        QTest::addColumn<QString>("error"); // empty: the upload succeeds
        QTest::addColumn<QStringList>("store");

        // For one file, listings 1 and 3 come before and after the verifying listing 2; failures
        // on them are ignored.
        QTest::newRow("discarded listings fail: ignored")
            << s("a.pyo") << QList<int>{1, 3} << QString() << sl({"a.pyo:new"});
        // A link error on the verifying listing escapes upload_firmware; the copy was written and
        // the final left untouched.
        QTest::newRow("verifying listing fails: propagates, the copy stays")
            << s("a.pyo") << QList<int>{2} << s("SerialPortError")
            << sl({"a.pyo:old", "a.pyo.tmp:new"});
        QTest::newRow("name outside ASCII: propagates before anything is written")
            << s("caffè.pyo") << QList<int>() << s("EncodingError") << QStringList();
    }
    void link_failures()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, failing_listings);
        QFETCH(QString, error);
        QFETCH(QStringList, store);

        Device device;
        const QList<FirmwareFile> old_files{{name, module(name + s(" v1"), 300)}};
        const QList<FirmwareFile> new_files{{name, module(name + s(" v2"), 300)}};
        // The old file is not written for the non-ASCII row, since send_file_bin would refuse that
        // name too.
        if (error != QLatin1String("EncodingError"))
            QVERIFY(send_file_bin(device, name, old_files[0].data));
        device.failing_listings = QSet<int>(failing_listings.cbegin(), failing_listings.cend());

        QString raised;
        try {
            QVERIFY(upload_firmware(device, new_files).ok);
        } catch (const SerialPortError&) {
            raised = s("SerialPortError");
        } catch (const EncodingError&) {
            raised = s("EncodingError");
        }
        QCOMPARE(raised, error);
        QCOMPARE(store_state(device, old_files, new_files), store);
    }

    void waits_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("settle");
        // The wait between the first, discarded listing and the verifying one: 0.5 s up to 5000
        // bytes, 1.5 s from 5001.
        QTest::newRow("5000 bytes") << 5000 << 0.5;
        QTest::newRow("5001 bytes") << 5001 << 1.5;
    }
    void waits()
    {
        QFETCH(int, size);
        QFETCH(double, settle);
        Device device;
        QVERIFY(upload_firmware(device, {{s("big.bin"), QByteArray(size, 'x')}}).ok);

        // The device answers at once, so the gaps between commands are the upload's own waits:
        // listings discarded, verifying, discarded; then delete, write, delete.
        QList<std::pair<QByteArray, double>> commands;
        for (const auto& [data, at] : device.writes) {
            if (data.startsWith("AT#LSCRIPT") || data.startsWith("AT#DSCRIPT"))
                commands.append({data.left(10), at});
        }
        // Three listings and two deletes.
        QCOMPARE(commands.size(), 5);
        const double end = device.clock().now();
        // The gap between the two deletes, which spans the final write, is not checked.
        const QList<double> gaps{commands[1].second - commands[0].second,
                                 commands[2].second - commands[1].second,
                                 commands[3].second - commands[2].second, end - commands[4].second};
        // Settling, none between the verifying and the next listing, 0.3 s before the first
        // delete, 0.2 s after the last.
        const QList<double> expected{settle, 0.0, 0.3, 0.2};
        for (int i = 0; i < gaps.size(); ++i)
            QVERIFY2(qAbs(gaps[i] - expected[i]) < 1e-9,
                     qPrintable(QStringLiteral("gap %1: %2").arg(i).arg(gaps[i])));
    }

    // A device that acknowledges everything and lists nothing.
    void file_missing_from_listing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Failures>("failures");
        QTest::newRow("empty file passes") << QByteArray() << Failures();
        // A file missing from the listing counts as size 0: an empty file passes, 3 bytes give
        // diff=3.
        QTest::newRow("3 bytes differ by 3")
            << QByteArray("abc") << failure("e.cfg", "size_mismatch:diff=3");
    }
    void file_missing_from_listing()
    {
        QFETCH(QByteArray, data);
        QFETCH(Failures, failures);
        ScriptedTransport t;
        // An empty write's header ends ",0\r" and gets the prompt and OK at once; other headers
        // get only the prompt, and every other command, content or listing, gets "OK", so no
        // listing names a file.
        t.set_responder([](const QByteArray& w) -> QList<ScriptedTransport::Chunk> {
            if (w.startsWith("AT#WSCRIPT="))
                return {{w.endsWith(",0\r") ? ">>>OK\r\n" : ">>>", 0.01}};
            return {{"OK\r\n", 0.01}};
        });
        Recorder rec;
        const FirmwareResult result = upload_firmware(t, {{s("e.cfg"), data}}, rec.hooks());
        QCOMPARE(result, (FirmwareResult{failures.isEmpty(), failures}));
        // Both rows log the missing-file line; only the size decides failure.
        QVERIFY(rec.lines.contains(s("D [FW] [1/1] Verify: File not found in LSCRIPT!")));
    }

    // size is what listed_size must find for "a.pyo.tmp", or -1 when it must find nothing.
    void listing_match_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<qint64>("size"); // -1: not shown
        const QString tail = s("\r\n#LSCRIPT: free bytes: 90000\r\nOK");
        QTest::newRow("listed") << s("#LSCRIPT: \"main.py\",403\r\n#LSCRIPT: \"a.pyo.tmp\",120") +
                                       tail
                                << qint64(120);
        // Optional white space after the colon and leading zeros are accepted; 007 reads as 7.
        QTest::newRow("no blank, leading zero") << s("#LSCRIPT:\"a.pyo.tmp\",007") << qint64(7);
        QTest::newRow("any white space") << s("#LSCRIPT:\t \r\n\x1c\"a.pyo.tmp\",5") << qint64(5);
        // Only the first matching line counts.
        QTest::newRow("first line wins")
            << s("#LSCRIPT: \"a.pyo.tmp\",5\r\n#LSCRIPT: \"a.pyo.tmp\",6") << qint64(5);
        // The name must match exactly: letter case, a blank, a longer name and another character
        // in the dot's place all fail.
        QTest::newRow("other letter case") << s("#LSCRIPT: \"A.PYO.TMP\",120") + tail << qint64(-1);
        QTest::newRow("blank inside the quotes")
            << s("#LSCRIPT: \" a.pyo.tmp\",120") + tail << qint64(-1);
        QTest::newRow("longer name ending alike")
            << s("#LSCRIPT: \"xa.pyo.tmp\",120") + tail << qint64(-1);
        QTest::newRow("dot taken literally")
            << s("#LSCRIPT: \"a.pyoXtmp\",120") + tail << qint64(-1);
        // A size must be present after the comma.
        QTest::newRow("no size") << s("#LSCRIPT: \"a.pyo.tmp\",") + tail << qint64(-1);
        // Lines without the "#LSCRIPT:" prefix are ignored.
        QTest::newRow("not a listing line") << s("\"a.pyo.tmp\",120") << qint64(-1);
    }
    void listing_match()
    {
        QFETCH(QString, listing);
        QFETCH(qint64, size);
        QCOMPARE(listed_size(listing, s("a.pyo.tmp")).value_or(-1), size);
    }

    void progress_truncates()
    {
        // 29 / 50 * 50 falls just below 29 in double precision.
        QCOMPARE(firmware_progress(29, 50), 28);
        QCOMPARE(50 + firmware_progress(29, 50), 78);
        // A complete count gives the full 50.
        QCOMPARE(firmware_progress(50, 50), 50);
    }
};

QTEST_APPLESS_MAIN(TestFirmwareUpload)
#include "tst_firmware_upload.moc"
