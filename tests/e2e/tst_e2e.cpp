// The console's protocol operations against zova-sim on a real pseudo-terminal, through the real
// SerialTransport. Everything runs in real time, so every scenario ends on a marker the device
// sends; the few deliberate waits for silence are given short timeouts.
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <time.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "config.h"
#include "documents.h"
#include "errors.h"
#include "file_store.h"
#include "modes.h"
#include "protocol.h"
#include "serial_transport.h"
#include "status.h"
#include "text.h"

using namespace zova;

namespace {

double process_cpu_seconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Binary content that reads back unambiguously: no 'O' (so never "OK", where a read stops) and no
// line end at either edge (a read-back strips those).
QByteArray probe_content(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data(size, '\0');
    for (char& c : data) {
        c = char(random.bounded(256));
        if (c == 'O')
            c = 'o';
    }
    if (size > 0) {
        data[0] = 'a';
        data[size - 1] = 'z';
    }
    return data;
}

// The size the listing gives for name, by the "#LSCRIPT:" line shape.
std::optional<qint64> listed_size(const QString& listing, const QString& name)
{
    const QRegularExpression line(
        QStringLiteral("#LSCRIPT:\\s*\"%1\",(\\d+)").arg(QRegularExpression::escape(name)));
    const auto m = line.match(listing);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong();
}

// Emulator options per test function, or per "function/row" where rows differ.
QStringList sim_args_for(const QByteArray& function, const QByteArray& row)
{
    static const QHash<QByteArray, QStringList> table{
        {"modes_from_at_mode/start script set", {QStringLiteral("--mode"), QStringLiteral("at")}},
        {"modes_from_at_mode/no start script",
         {QStringLiteral("--mode"), QStringLiteral("at"), QStringLiteral("--no-start-script")}},
        {"relay_and_status",
         {QStringLiteral("--input"), QStringLiteral("1"), QStringLiteral("--operator"),
          QStringLiteral("Rete E2E"), QStringLiteral("--csq"), QStringLiteral("18")}},
        {"info",
         {QStringLiteral("--firmware"), QStringLiteral("2.0.1"), QStringLiteral("--number"),
          QStringLiteral("+390000000042")}},
        {"safe_upload/read back 64 bytes longer",
         {QStringLiteral("--misreport-file"), QStringLiteral("safe.bin.tmp"),
          QStringLiteral("--misread-size=64")}},
        {"safe_upload/read back 64 bytes shorter",
         {QStringLiteral("--misreport-file"), QStringLiteral("safe.bin.tmp"),
          QStringLiteral("--misread-size=-64")}},
        // The header (about 30 bytes) and part of the content get through.
        {"link_dropped_mid_exchange", {QStringLiteral("--drop-after"), QStringLiteral("1500")}},
    };
    if (const auto it = table.find(function + '/' + row); it != table.end())
        return *it;
    return table.value(function);
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QProcess> sim_;
    std::unique_ptr<SerialTransport> link_;

    SerialTransport& link() { return *link_; }

private slots:
    void init()
    {
        sim_ = std::make_unique<QProcess>();
        // Its complaints (a refused option, a dropped link) belong in the test's output.
        sim_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim_->start(QStringLiteral(ZOVA_SIM_PATH),
                    sim_args_for(QTest::currentTestFunction(), QTest::currentDataTag()));
        QVERIFY2(sim_->waitForStarted(5000), qPrintable(sim_->errorString()));
        QElapsedTimer waited;
        waited.start();
        while (!sim_->canReadLine() && waited.elapsed() < 5000 &&
               sim_->state() == QProcess::Running)
            sim_->waitForReadyRead(100);
        QVERIFY2(sim_->canReadLine(), "zova-sim printed no port path");
        const QString port = QString::fromLocal8Bit(sim_->readLine()).trimmed();
        link_ = std::make_unique<SerialTransport>(port);
        link_->open();
    }

    void cleanup()
    {
        if (link_) {
            try {
                link_->close();
            } catch (const SerialPortError&) {
                // A dropped link may fail to close; the test has judged it already.
            }
            link_.reset();
        }
        const std::unique_ptr<QProcess> sim = std::move(sim_);
        if (!sim)
            return;
        if (sim->state() != QProcess::NotRunning)
            sim->terminate();
        const bool stopped = sim->waitForFinished(5000);
        if (!stopped)
            sim->kill();
        QVERIFY2(stopped, "zova-sim did not stop on SIGTERM");
        QCOMPARE(sim->exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim->exitCode(), 0);
    }

    void modes_from_at_mode_data()
    {
        QTest::addColumn<double>("enter_timeout");
        // Stage 1 answers at once.
        QTest::newRow("start script set") << 10.0;
        // Stage 1 gets "ERROR" and waits out its timeout; stage 2 sets main.py and starts it.
        QTest::newRow("no start script") << 1.0;
    }

    void modes_from_at_mode()
    {
        QFETCH(double, enter_timeout);
        // In AT mode "vivo" gets no answer: a short probe keeps the test short.
        QVERIFY(!is_script_mode(link(), 0.5));
        QVERIFY(enter_script(link(), enter_timeout));
        QVERIFY(is_script_mode(link(), 3.0));
        QVERIFY(enter_at(link(), 3.0));
        QVERIFY(!is_script_mode(link(), 0.5));
    }

    void config_round_trip()
    {
        Config config;
        config.pod = QStringLiteral("IT009E00004242");
        config.cli = {QStringLiteral("+393330000001"), QStringLiteral("+393330000002"),
                      QStringLiteral("+393330000003")};
        config.stato = false;
        config.case_ = true;
        config.cmd_distacco = QStringLiteral("STACCA $POD");
        config.cmd_ripristino = QStringLiteral("RIATTACCA $POD");
        config.cmd_stato = QStringLiteral("STATO $POD");
        config.cmd_reset = QStringLiteral("AZZERA $POD");
        config.rsp_distacco = QStringLiteral("Utenza $POD staccata");
        config.rsp_ripristino = QStringLiteral("Utenza $POD riattaccata");
        config.rsp_stato = QStringLiteral("Utenza $POD: ingresso Input, uscita Output");
        config.rsp_reset = QStringLiteral("Utenza $POD azzerata");
        const QByteArray sent = ascii_encode_lenient(config.build_text());

        const Reply upload = send_config(link(), sent, 20.0);
        QCOMPARE(upload.code, ERR_NESSUNO);
        QVERIFY2(upload.bytes.contains("OK"), upload.bytes.constData());

        const Reply read = read_config(link(), 5.0);
        QCOMPARE(read.code, ERR_NESSUNO);
        // The document starts on the line after "<".
        QCOMPARE(read.bytes, QByteArray("\r\n" + sent));
        QCOMPARE(parse_config(ascii_decode(read.bytes)), config);
        QCOMPARE(listed_size(list_scripts(link(), 5.0), QStringLiteral("config")),
                 std::optional<qint64>(sent.size()));
    }

    void relay_and_status()
    {
        QVERIFY(relay_on(link(), 5.0));
        StatusRecord on = read_status(link(), 3.0);
        QCOMPARE(on.uscita, std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(on.ingresso, std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(on.gestore, std::optional<QString>(QStringLiteral("Rete E2E")));
        QCOMPARE(on.livello, std::optional<QString>(QStringLiteral("-77 dBm - OOOO")));

        QVERIFY(relay_off(link(), 5.0));
        const StatusRecord off = read_status(link(), 3.0);
        on.uscita = QStringLiteral("0");
        QCOMPARE(off, on);
    }

    void info()
    {
        const InfoRecord info = read_info(link(), 5.0);
        // Cut at the LF only: the CR of the reply's line end stays.
        QCOMPARE(info.firmware, std::optional<QString>(QStringLiteral("FW 2.0.1\r")));
        QCOMPARE(info.numero_sim, std::optional<QString>(QStringLiteral("+390000000042")));
    }

    void file_store_round_trip()
    {
        const QString name = QStringLiteral("probe.bin");
        const QByteArray data = probe_content(3000, 7);
        QVERIFY(!listed_size(list_scripts(link(), 5.0), name));

        QVERIFY(send_file_bin(link(), name, data));
        QCOMPARE(listed_size(list_scripts(link(), 5.0), name), std::optional<qint64>(data.size()));

        // A read that stops right after "OK" keeps it, with the line end before it.
        const QByteArray back = read_script(link(), name, 5.0);
        QVERIFY2(back == data || back == data + "\r\nOK",
                 qPrintable(
                     QStringLiteral("read back %1 bytes of %2").arg(back.size()).arg(data.size())));

        QVERIFY(delete_script(link(), name, 5.0));
        QVERIFY(!listed_size(list_scripts(link(), 5.0), name));
    }

    void safe_upload_data()
    {
        QTest::addColumn<bool>("success");
        QTest::newRow("faithful device") << true;
        QTest::newRow("read back 64 bytes longer") << false;
        QTest::newRow("read back 64 bytes shorter") << false;
    }

    void safe_upload()
    {
        QFETCH(bool, success);
        const QString name = QStringLiteral("safe.bin");
        const QByteArray old_data = probe_content(500, 1);
        const QByteArray data = probe_content(2000, 2);
        // An existing original: its delete is then answered "OK" at once, and it must survive
        // a failed verification.
        QVERIFY(send_file_bin(link(), name, old_data));

        QStringList lines;
        const auto [ok, result] = send_file_safe(link(), name, data, true, 30.0, true,
                                                 [&lines](const QString& l) { lines << l; });
        QVERIFY2(ok == success, qPrintable(lines.join(QLatin1Char('\n'))));

        const QString listing = list_scripts(link(), 5.0);
        QVERIFY(!listed_size(listing, name + QStringLiteral(".tmp")));
        if (success) {
            QCOMPARE(result, QStringLiteral("success"));
            QCOMPARE(listed_size(listing, name), std::optional<qint64>(data.size()));
        } else {
            QVERIFY2(result.startsWith(QStringLiteral("size_mismatch:sent=2000,got=")),
                     qPrintable(result));
            QCOMPARE(listed_size(listing, name), std::optional<qint64>(old_data.size()));
        }
    }

    void link_dropped_mid_exchange()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY_THROWS_EXCEPTION(SerialPortError, send_file_bin(link(), QStringLiteral("drop.bin"),
                                                                probe_content(4000, 3)));
        // Raised by the exchange itself, long before its 10-second wait for "OK" could end.
        QCOMPARE_LT(elapsed.elapsed(), 3000);
        QCOMPARE(link().in_waiting(), qsizetype(0));
        QVERIFY_THROWS_EXCEPTION(SerialPortError, link().read_some());

        // A hung-up port must not keep the I/O thread spinning on its notifiers.
        const double cpu_before = process_cpu_seconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpu_used = process_cpu_seconds() - cpu_before;
        QVERIFY2(cpu_used < 0.05, qPrintable(QStringLiteral("%1 s of CPU").arg(cpu_used)));
    }

    void logs_data()
    {
        QTest::addColumn<QString>("log_type");
        QTest::addColumn<QStringList>("cleared");
        const QString sms = QStringLiteral("sms");
        const QString complete = QStringLiteral("complete");
        const QString boot = QStringLiteral("boot");
        QTest::newRow("sms") << sms << QStringList{sms};
        QTest::newRow("complete") << complete << QStringList{complete};
        QTest::newRow("boot") << boot << QStringList{boot};
        QTest::newRow("all") << QStringLiteral("all") << QStringList{sms, complete, boot};
    }

    void logs()
    {
        QFETCH(QString, log_type);
        QFETCH(QStringList, cleared);
        struct Log
        {
            QString type;
            Reply (*read)(Transport&, double);
            QByteArray entry; // an entry the log holds before it is cleared
        };
        const Log logs[] = {
            {QStringLiteral("sms"), read_log, "SMS da +393331234567"},
            {QStringLiteral("complete"), read_complete_log, "distacco da seriale"},
            {QStringLiteral("boot"), read_boot_errors, "rete LTE non disponibile"},
        };

        QVERIFY(!read_complete_log(link(), 5.0).bytes.contains("distacco da seriale"));
        QVERIFY(relay_on(link(), 5.0));
        for (const Log& log : logs) {
            const Reply r = log.read(link(), 5.0);
            QCOMPARE(r.code, ERR_NESSUNO);
            QVERIFY2(r.bytes.contains(log.entry), qPrintable(log.type));
        }

        QVERIFY(reset_log(link(), log_type, 5.0));
        for (const Log& log : logs) {
            const Reply r = log.read(link(), 5.0);
            QCOMPARE(r.code, ERR_NESSUNO);
            if (cleared.contains(log.type))
                QVERIFY2(strip_ascii(r.bytes).isEmpty(), r.bytes.constData());
            else
                QVERIFY2(r.bytes.contains(log.entry), qPrintable(log.type));
        }
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
