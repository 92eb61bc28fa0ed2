/*
 * Drives the emulated device through the console's protocol functions on a virtual clock. Each
 * slot builds a Rig from SimOptions, which set faults such as silence, leading garbage, error
 * replies, late or missing prompts, misreported sizes, dropped links and line pacing. It then
 * calls the protocol helpers and checks both their returns and the device's own state: files,
 * relay and mode. Elapsed times are read from the virtual clock, so every wait and timeout shows
 * up as an exact number of seconds without slowing the test.
 */
#include <QRegularExpression>
#include <QtTest>

#include "config.h"
#include "documents.h"
#include "errors.h"
#include "file_store.h"
#include "modes.h"
#include "protocol.h"
#include "sim_transport.h"
#include "status.h"

using namespace zova;

namespace {

// The emulated device on a virtual clock: pacing, latency and the protocol's timeouts cost no
// real time.
struct Rig
{
    // Shared with the transport, which advances it as it waits instead of sleeping.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Declared after clock, so the clock already exists when the link is built from it.
    SimTransport link;
    // The link is opened at once, so each test starts connected.
    explicit Rig(SimOptions options = {}) : link(std::move(options), clock) { link.open(); }
    SimDevice& device() { return link.device(); }
    double now() const { return clock->now(); }
};

// The size the console's firmware check finds for a file in a listing, or -1.
qint64 listed_size(const QString& listing, const QString& name)
{
    // For a listing line `#LSCRIPT: "f64.pyo.tmp",64` and the name "f64.pyo.tmp" this returns 64;
    // escape keeps the dots in names literal.
    const QRegularExpression re(QStringLiteral("#LSCRIPT:\\s*\"") +
                                QRegularExpression::escape(name) + QStringLiteral("\",(\\d+)"));
    const auto m = re.match(listing);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Lines of a document as read_file_like returns it (it starts with the CR LF after "<").
int line_count(const QByteArray& document)
{
    // "\r\nA\r\nB\r\n" holds three CR LF pairs and counts as 2 lines; the leading pair opens the
    // document.
    return int(document.count("\r\n")) - 1;
}

// Fills with a..z repeating, so byte 26 is 'a' again; the 'x' fill is always overwritten.
QByteArray demo_payload(qsizetype size)
{
    QByteArray out(size, 'x');
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char('a' + i % 26);
    return out;
}

} // namespace

class TestSimDevice : public QObject
{
    Q_OBJECT
private slots:
    void modes_switch_and_probe()
    {
        Rig r;
        // A default device starts in script mode and answers the probe almost at once.
        QVERIFY(is_script_mode(r.link));
        QVERIFY(r.now() < 0.1);
        QVERIFY(enter_at(r.link));
        QVERIFY(!r.device().script_mode());

        // AT mode: the probe goes unanswered for its whole wait, the modem answers "AT".
        const double before = r.now();
        QVERIFY(!is_script_mode(r.link));
        QVERIFY(r.now() - before >= 3.0);
        // A command meant for AT mode still gets its "OK" there.
        QVERIFY(_send_and_wait_ok(r.link, CMD_RELE_AT).bytes.contains("OK"));

        QVERIFY(enter_script(r.link));
        QVERIFY(r.device().script_mode());
        QVERIFY(is_script_mode(r.link));
    }

    void script_words_unanswered_in_at_mode_data()
    {
        QTest::addColumn<QByteArray>("cmd");
        // Every script word is sent with a CR line end; none may be answered in AT mode.
        for (const char* w :
             {"vivo", "check", "cops", "csq", "config", "log", "completelog", "bootlog", "distacco",
              "ripristino", "watchdog", "azzeraconf", "uptime", "firmware", "numero", "stop"})
            QTest::newRow(w) << QByteArray(w) + '\r';
    }

    void script_words_unanswered_in_at_mode()
    {
        QFETCH(QByteArray, cmd);
        SimOptions o;
        o.script_mode = false;
        Rig r(o);
        const QByteArray config = *r.device().file(QStringLiteral("config"));
        // After the full 3 s wait, not a single byte came back.
        QCOMPARE(_send_and_wait_ok(r.link, cmd, 3.0), (Reply{ERR_TIMEOUT, {}}));
        // The word changed nothing: relay off, mode kept, config file byte for byte the same.
        QVERIFY(!r.device().relay());
        QVERIFY(!r.device().script_mode());
        QCOMPARE(*r.device().file(QStringLiteral("config")), config);
    }

    void enter_script_stages_data()
    {
        QTest::addColumn<bool>("start_script_set");
        QTest::addColumn<QString>("error_on");
        QTest::addColumn<bool>("delete_main");
        QTest::addColumn<bool>("entered");
        QTest::addColumn<double>("min_seconds");
        QTest::addColumn<double>("max_seconds");
        // Stage 1 at once; stage 2 after the first 10 s wait; stage 3 after the 2 s wait for a
        // refused AT#ESCRIPT and a second 10 s; never without main.py.
        QTest::newRow("stage 1") << true << QString() << false << true << 0.0 << 0.1;
        QTest::newRow("stage 2") << false << QString() << false << true << 10.0 << 10.2;
        QTest::newRow("stage 3") << false << QStringLiteral("AT#ESCRIPT") << false << true << 22.0
                                 << 22.2;
        // Without main.py every stage fails, and the call returns false after about 30 virtual
        // seconds.
        QTest::newRow("no main.py") << true << QString() << true << false << 30.0 << 30.2;
    }

    void enter_script_stages()
    {
        QFETCH(bool, start_script_set);
        QFETCH(QString, error_on);
        QFETCH(bool, delete_main);
        QFETCH(bool, entered);
        QFETCH(double, min_seconds);
        QFETCH(double, max_seconds);
        SimOptions o;
        o.script_mode = false;
        o.start_script_set = start_script_set;
        if (!error_on.isEmpty())
            o.error_on = {error_on};
        Rig r(o);
        if (delete_main)
            QVERIFY(delete_script(r.link, QStringLiteral("main.py")));
        const double start = r.now();
        QCOMPARE(enter_script(r.link), entered);
        // The message prints the elapsed seconds when the range check fails.
        QVERIFY2(r.now() - start >= min_seconds && r.now() - start <= max_seconds,
                 qPrintable(QString::number(r.now() - start)));
        QCOMPARE(r.device().script_mode(), entered);
    }

    void status_and_info()
    {
        SimOptions o;
        o.input = true;
        // With CSQ 18 the level reads -113 + 2 × 18 = -77 dBm.
        o.csq = 18;
        o.operator_name = QStringLiteral("vodafone IT");
        Rig r(o);
        const StatusRecord s = read_status(r.link);
        QCOMPARE(s.ingresso, QStringLiteral("1"));
        QCOMPARE(s.uscita, QStringLiteral("0"));
        QCOMPARE(s.gestore, QStringLiteral("vodafone IT"));
        QCOMPARE(s.livello, QStringLiteral("-77 dBm - OOOO"));
        const InfoRecord i = read_info(r.link);
        // The firmware keeps its trailing CR as received.
        QCOMPARE(i.firmware, QStringLiteral("FW 1.4.2\r"));
        QCOMPARE(i.numero_sim, QStringLiteral("+393331234567"));
    }

    void relay_follows_commands_and_is_logged()
    {
        Rig r;
        // Baseline line count, so the two relay entries can be counted on top.
        const int lines = line_count(read_complete_log(r.link).bytes);
        QVERIFY(relay_on(r.link, 5.0));
        QCOMPARE(read_status(r.link).uscita, QStringLiteral("1"));
        QVERIFY(relay_off(r.link, 5.0));
        QCOMPARE(read_status(r.link).uscita, QStringLiteral("0"));
        const QByteArray log = read_complete_log(r.link).bytes;
        QCOMPARE(line_count(log), lines + 2);
        QVERIFY(log.contains("distacco") && log.contains("ripristino"));
        QVERIFY(r.now() < 1.0); // every exchange ended on its "OK"

        // Changing the input on the device side shows up in the next status read.
        r.device().set_input(true);
        QCOMPARE(read_status(r.link).ingresso, QStringLiteral("1"));
    }

    void config_write_then_read_data()
    {
        QTest::addColumn<bool>("from_at_mode");
        QTest::newRow("script mode") << false;
        QTest::newRow("AT mode") << true;
    }

    void config_write_then_read()
    {
        QFETCH(bool, from_at_mode);
        Rig r;
        // The device's stored config is parsed as the starting point, then edited.
        Config c = parse_config(QString::fromLatin1(*r.device().file(QStringLiteral("config"))));
        QCOMPARE(c.pod, QStringLiteral("IT001E12345678"));
        c.pod = QStringLiteral("IT999E00000001");
        c.cli = QStringList{QStringLiteral("+391111111111")};
        c.case_ = false;
        const QByteArray text = c.build_text().toLatin1();

        if (from_at_mode)
            QVERIFY(enter_at(r.link));
        // send_config must also work from AT mode; script mode is restored afterwards for the
        // read.
        const Reply sent = send_config(r.link, text, 20.0);
        QCOMPARE(sent.code, ERR_NESSUNO);
        // The reply starts with the upload prompt and ends with the device's confirmation.
        QVERIFY(sent.bytes.startsWith(">>>"));
        QVERIFY(sent.bytes.contains("OK"));
        QCOMPARE(*r.device().file(QStringLiteral("config")), text);
        if (from_at_mode)
            QVERIFY(enter_script(r.link));

        const Reply doc = read_config(r.link, 5.0);
        QCOMPARE(doc.code, ERR_NESSUNO);
        // A document read back starts with the CR LF after "<", then the exact bytes written.
        QCOMPARE(doc.bytes, QByteArray("\r\n") + text);
        QCOMPARE(parse_config(QString::fromLatin1(doc.bytes)), c);
        // The device logs each config write with its size in bytes.
        QVERIFY(read_complete_log(r.link).bytes.contains(
            QStringLiteral("configurazione aggiornata (%1 byte)").arg(text.size()).toLatin1()));
    }

    void factory_reset_stores_factory_text()
    {
        Rig r;
        QVERIFY(factory_reset(r.link));
        QCOMPARE(r.device().file(QStringLiteral("config"))->size(), 493);
        // After a reset the POD code and numbers are empty.
        QVERIFY(read_config(r.link).bytes.startsWith("\r\ncodice POD = \r\nnumeri = \r\n"));
    }

    void listing_shows_real_sizes()
    {
        Rig r;
        // An empty file is confirmed at once, in the same breath as the prompt.
        QCOMPARE(_send_and_wait_ok(r.link, "AT#WSCRIPT=\"f0.pyo.tmp\",0\r").bytes,
                 QByteArray(">>>OK\r\n"));
        // Each size is uploaded as its own file, then checked against the listing.
        const QList<qsizetype> sizes{1, 64, 65, 5001};
        for (qsizetype n : sizes)
            QVERIFY(send_file_bin(r.link, QStringLiteral("f%1.pyo.tmp").arg(n), demo_payload(n),
                                  false, 60.0));
        const QString listing = list_scripts(r.link, 5.0);
        QVERIFY(listing.endsWith(QLatin1String("OK")));
        QVERIFY(listing.contains(QLatin1String("free bytes:")));
        for (qsizetype n : sizes)
            QCOMPARE(listed_size(listing, QStringLiteral("f%1.pyo.tmp").arg(n)), qint64(n));
        // A zero-length file is still listed, with size 0.
        QCOMPARE(listed_size(listing, QStringLiteral("f0.pyo.tmp")), 0);
        // Files the device already holds are listed at their stored size.
        QCOMPARE(listed_size(listing, QStringLiteral("config")),
                 qint64(r.device().file(QStringLiteral("config"))->size()));

        // After deletion the file is gone from both the listing and the store.
        QVERIFY(delete_script(r.link, QStringLiteral("f64.pyo.tmp"), 2.0));
        QCOMPARE(listed_size(list_scripts(r.link), QStringLiteral("f64.pyo.tmp")), -1);
        QVERIFY(!r.device().file(QStringLiteral("f64.pyo.tmp")));
    }

    void overwrite_replaces_and_store_fills_up()
    {
        SimOptions o;
        // A small store, so a 40000-byte upload cannot fit.
        o.capacity = 40000;
        Rig r(o);
        QVERIFY(send_file_bin(r.link, QStringLiteral("a.bin"), demo_payload(100)));
        // Rewriting a name replaces the content, even with something shorter.
        QVERIFY(send_file_bin(r.link, QStringLiteral("a.bin"), demo_payload(10)));
        QCOMPARE(r.device().file(QStringLiteral("a.bin"))->size(), 10);
        // The rewrite leaves a single entry, not a duplicate.
        QCOMPARE(r.device().file_names().count(QStringLiteral("a.bin")), 1);
        // Too big for the free space: refused before the prompt, the content then goes unheeded
        // as commands and no write is confirmed.
        QVERIFY(
            !send_file_bin(r.link, QStringLiteral("b.bin"), QByteArray(40000, '\n'), false, 10.0));
        QVERIFY(!r.device().file(QStringLiteral("b.bin")));
    }

    void read_back_data()
    {
        QTest::addColumn<double>("rate");
        // On a line slow enough to bring one byte per poll the closing "OK" arrives before its
        // line end: the read-back must still end where the file does.
        QTest::newRow("unpaced") << 0.0;
        QTest::newRow("one byte per poll") << 50.0;
    }

    void read_back()
    {
        QFETCH(double, rate);
        SimOptions o;
        o.bytes_per_second = rate;
        Rig r(o);
        const QByteArray data = demo_payload(300);
        QVERIFY(send_file_bin(r.link, QStringLiteral("x.tmp"), data, false));
        const QByteArray back = read_script(r.link, QStringLiteral("x.tmp"), 10.0);
        QCOMPARE(back, data);

        // The safe upload leaves the final file and no .tmp file behind.
        const auto [ok, result] = send_file_safe(r.link, QStringLiteral("y.pyo"), data);
        QVERIFY(ok);
        QCOMPARE(result, QStringLiteral("success"));
        QCOMPARE(*r.device().file(QStringLiteral("y.pyo")), data);
        QVERIFY(!r.device().file(QStringLiteral("y.pyo.tmp")));
    }

    void misreported_size_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("main_delta");
        // An empty file name misreports every file, main.py included, by 3 bytes fewer.
        QTest::newRow("one file larger") << QStringLiteral("t.tmp") << 2 << 0;
        QTest::newRow("every file smaller") << QString() << -3 << -3;
    }

    void misreported_size()
    {
        QFETCH(QString, file);
        QFETCH(int, delta);
        QFETCH(int, main_delta);
        SimOptions o;
        o.misreport_file = file;
        o.misreport_size = delta;
        Rig r(o);
        QVERIFY(send_file_bin(r.link, QStringLiteral("t.tmp"), demo_payload(500), false));
        const QString listing = list_scripts(r.link);
        QCOMPARE(listed_size(listing, QStringLiteral("t.tmp")), 500 + delta);
        QCOMPARE(listed_size(listing, QStringLiteral("main.py")),
                 r.device().file(QStringLiteral("main.py"))->size() + main_delta);
        // Only the listing is off; the stored content is unchanged.
        QCOMPARE(r.device().file(QStringLiteral("t.tmp"))->size(), 500); // stored intact
    }

    void clear_logs_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("sms");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("boot");
        QTest::newRow("sms") << QStringLiteral("sms") << true << false << false;
        QTest::newRow("complete") << QStringLiteral("complete") << false << true << false;
        QTest::newRow("boot") << QStringLiteral("boot") << false << false << true;
        QTest::newRow("all") << QStringLiteral("all") << true << true << true;
        // An unknown log type is refused with ERROR and clears nothing.
        QTest::newRow("unknown") << QStringLiteral("gps") << false << false << false;
    }

    void clear_logs()
    {
        QFETCH(QString, type);
        QFETCH(bool, sms);
        QFETCH(bool, complete);
        QFETCH(bool, boot);
        Rig r;
        const Reply reply = _send_and_wait_ok(
            r.link, QStringLiteral("AT#RSCRIPT=\"azzeralog %1\"\r").arg(type).toLatin1(), 5.0);
        QCOMPARE(reply.bytes,
                 sms || complete || boot ? QByteArray("OK\r\n") : QByteArray("ERROR\r\n"));
        // An empty log is the document "<" CR LF "OK" CR LF.
        const QByteArray empty("\r\n");
        QCOMPARE(read_log(r.link).bytes == empty, sms);
        QCOMPARE(read_complete_log(r.link).bytes == empty, complete);
        QCOMPARE(read_boot_errors(r.link).bytes == empty, boot);
    }

    void reboot_is_deaf_then_boots()
    {
        SimOptions o;
        // The device stays deaf for 3 virtual seconds after a reboot.
        o.reboot_time = 3.0;
        Rig r(o);
        QVERIFY(reboot(r.link));
        // The 2 s probe plus the 1.5 s advance takes the clock past the reboot time.
        QVERIFY(!is_script_mode(r.link, 2.0)); // swallowed while rebooting
        r.clock->advance(1.5);
        QVERIFY(is_script_mode(r.link));
        // A normal boot leaves exactly one line in the boot error log.
        QCOMPARE(line_count(read_boot_errors(r.link).bytes), 1);

        // Without a start script the device boots into AT mode and says so in the boot log.
        QVERIFY(enter_at(r.link));
        // Points the start script at other.py.
        QVERIFY(_send_and_wait_ok(r.link, "AT#ESCRIPT=\"other.py\"\r").bytes.contains("OK"));
        QVERIFY(reboot(r.link));
        r.clock->advance(3.5);
        QVERIFY(!r.device().script_mode());
        QVERIFY(r.device().file(QStringLiteral("boot_errors_log"))->contains("non avviato"));
    }

    void line_ends_data()
    {
        QTest::addColumn<QByteArray>("cmd");
        QTest::newRow("CR") << QByteArray("vivo\r");
        QTest::newRow("CR LF") << QByteArray("vivo\r\n");
        QTest::newRow("LF") << QByteArray("vivo\n");
        QTest::newRow("blanks") << QByteArray("  vivo \r\n");
    }

    void line_ends()
    {
        QFETCH(QByteArray, cmd);
        Rig r;
        r.link.write(cmd);
        // The clock is advanced by hand because write alone does not move time.
        r.clock->advance(1.0);
        // Each line ending, and blanks around the word, gets the same plain reply.
        QCOMPARE(r.link.read_some(), QByteArray("OK\r\n"));
    }

    void silent_device()
    {
        SimOptions o;
        o.silent = true;
        Rig r(o);
        QVERIFY(!is_script_mode(r.link));
        const double start = r.now();
        QVERIFY(!enter_script(r.link));
        // enter_script spends all its waits, a little over 34 virtual seconds, before giving up.
        QVERIFY(r.now() - start >= 34.0 && r.now() - start < 34.2);
        QVERIFY(!relay_on(r.link, 5.0));
        QVERIFY(!r.device().relay());
    }

    void garbage_before_replies()
    {
        SimOptions o;
        o.garbage = 7;
        Rig r(o);
        const Reply vivo = _send_and_wait_ok(r.link, CMD_IS_ALIVE);
        // Seven garbage bytes arrive before "OK\r\n".
        QCOMPARE(vivo.bytes.size(), 7 + 4);
        for (int i = 0; i < 7; ++i)
            QVERIFY(quint8(vivo.bytes[i]) >= 0x80);
        QVERIFY(vivo.bytes.endsWith("OK\r\n"));
        // Status parsing still finds its fields behind the garbage.
        QCOMPARE(read_status(r.link).livello, QStringLiteral("-77 dBm - OOOO"));
    }

    void error_replies()
    {
        SimOptions o;
        // "*" makes the device answer ERROR to every command.
        o.error_on = {QStringLiteral("*")};
        Rig r(o);
        const double start = r.now();
        QVERIFY(!relay_on(r.link, 5.0)); // a refusal is no acknowledgement, after the whole wait
        QVERIFY(r.now() - start >= 5.0);
        QVERIFY(!r.device().relay());
        QCOMPARE(_send_and_wait_ok(r.link, CMD_LSCRIPT, 1.0).bytes, QByteArray("ERROR\r\n"));
    }

    void upload_prompt_faults_data()
    {
        QTest::addColumn<double>("prompt_delay");
        QTest::addColumn<bool>("no_prompt");
        QTest::addColumn<double>("min_seconds");
        QTest::addColumn<double>("max_seconds");
        // The console sends the content after its 2 s wait either way; the device takes it.
        QTest::newRow("prompt 3 s late") << 3.0 << false << 3.0 << 3.1;
        QTest::newRow("no prompt") << 0.0 << true << 2.0 << 2.1;
        QTest::newRow("prompt 1 s late") << 1.0 << false << 1.0 << 1.1;
    }

    void upload_prompt_faults()
    {
        QFETCH(double, prompt_delay);
        QFETCH(bool, no_prompt);
        QFETCH(double, min_seconds);
        QFETCH(double, max_seconds);
        SimOptions o;
        o.prompt_delay = prompt_delay;
        o.no_prompt = no_prompt;
        Rig r(o);
        const double start = r.now();
        QVERIFY(send_file_bin(r.link, QStringLiteral("p.bin"), demo_payload(200), false));
        QVERIFY2(r.now() - start >= min_seconds && r.now() - start <= max_seconds,
                 qPrintable(QString::number(r.now() - start)));
        QCOMPARE(*r.device().file(QStringLiteral("p.bin")), demo_payload(200));
    }

    void stalled_upload_is_abandoned()
    {
        Rig r;
        // The header announces 100 bytes but only 40 follow, so the upload stalls.
        r.link.write("AT#WSCRIPT=\"s.bin\",100\r");
        r.link.write(demo_payload(40));
        // "OK" never arrives, so after 9 s the read returns only the prompt.
        QCOMPARE(r.link.read_until_substring("OK", 9.0), QByteArray(">>>"));
        // Within 2 more seconds the device abandons the write and answers ERROR, storing nothing.
        QCOMPARE(r.link.read_until_substring("ERROR", 2.0), QByteArray("ERROR\r\n"));
        QVERIFY(!r.device().file(QStringLiteral("s.bin")));
        QVERIFY(is_script_mode(r.link));
        QVERIFY(r.now() < 12.0);
    }

    void dropped_link()
    {
        SimOptions o;
        const QByteArray header = "AT#WSCRIPT=\"d.bin\",200\r";
        // The link drops after the header and 100 content bytes, midway through the upload.
        o.drop_after = header.size() + 100;
        Rig r(o);
        QVERIFY_THROWS_EXCEPTION(SerialPortError, send_file_bin(r.link, QStringLiteral("d.bin"),
                                                                demo_payload(200), false));
        QVERIFY(!r.device().file(QStringLiteral("d.bin")));
        // Once dropped, every read throws.
        QVERIFY_THROWS_EXCEPTION(SerialPortError, r.link.read_some());
        r.link.close();
        // After close, writes throw NotOpenError rather than SerialPortError.
        QVERIFY_THROWS_EXCEPTION(NotOpenError, r.link.write("vivo\r"));
    }

    void pacing_and_latency_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("latency");
        QTest::newRow("unpaced") << 0.0 << 0.0;
        // 115200 baud at 10 bits per 8N1 byte gives 11520 bytes per second.
        QTest::newRow("115200 8N1") << 11520.0 << 0.0;
        QTest::newRow("115200 8N1, 0.25 s latency") << 11520.0 << 0.25;
    }

    void pacing_and_latency()
    {
        QFETCH(double, rate);
        QFETCH(double, latency);
        SimOptions o;
        o.bytes_per_second = rate;
        o.latency = latency;
        Rig r(o);
        // Seconds each byte takes on the line, or 0 when unpaced.
        const double byte = rate > 0 ? 1.0 / rate : 0.0;

        // A document: command over the line, the latency, then the reply over the line.
        double start = r.now();
        const Reply doc = read_config(r.link);
        const qsizetype reply_size = doc.bytes.size() + 1 + 4; // "<" ... "OK\r\n"
        const double expected = (CMD_GET_CONFIG.size() + reply_size) * byte + latency;
        // Up to 2 ms early is allowed, and 30 ms late.
        QVERIFY2(r.now() - start >= expected - 0.002 && r.now() - start <= expected + 0.03,
                 qPrintable(QStringLiteral("%1 vs %2").arg(r.now() - start).arg(expected)));

        // An upload cannot beat the line: flush waits for each chunk to cross it.
        const QByteArray data = demo_payload(11520);
        start = r.now();
        QVERIFY(send_file_bin(r.link, QStringLiteral("big.pyo"), data, true, 60.0));
        // 11520 bytes at 11520 B/s take 1 s, plus latency each way: 1.5 s on the last row.
        const double floor = data.size() * byte + 2 * latency;
        QVERIFY2(r.now() - start >= floor && r.now() - start <= floor + 0.3,
                 qPrintable(QString::number(r.now() - start)));
        QCOMPARE(*r.device().file(QStringLiteral("big.pyo")), data);
    }
};

// No QApplication is needed, since no widgets are involved.
QTEST_GUILESS_MAIN(TestSimDevice)
#include "tst_sim_device.moc"
