/*
 * Checks that LoggingTransport writes one debug record for each open, close, write and non-empty
 * read, to the logger it is given or by default to the process-wide transport logger. CaptureSink
 * stores the text of each record and marks any record of another level, and Capture wires a fresh
 * sink into a private logger set to debug. The tests drive the transport through a PtyPair whose
 * other side plays the device. wait_until polls for data that crosses the pty on its own schedule,
 * and rx_payload joins the RX records so a read split into chunks can still be compared.
 */
#include <QtTest>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "logging_transport.h"
#include "pty_pair.h"
#include "startup.h"

using namespace zova;
using namespace std::chrono_literals;
using zova::test::PtyPair;

namespace {

// Keeps the text of each debug record; records of any other level are marked so a wrong level
// shows up in the comparison.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    // Built afresh under the lock: a shared Qt list would be detached on the logging thread.
    QStringList records()
    {
        // mutex_ is base_sink's own lock, which spdlog also holds while calling sink_it_, so the
        // copy cannot interleave with a new record.
        std::lock_guard lock(mutex_);
        QStringList out;
        for (const std::string& r : records_)
            out.append(QString::fromStdString(r));
        return out;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // The payload is a view the message does not own, so its bytes are copied into a string
        // before being kept.
        std::string text(msg.payload.data(), msg.payload.size());
        if (msg.level != spdlog::level::debug)
            text.insert(0, "[not debug] ");
        records_.push_back(std::move(text));
    }
    // Records live only in memory, so there is nothing to flush.
    void flush_() override {}

private:
    std::vector<std::string> records_;
};

struct Capture
{
    // Shared between the logger and Capture, so records() can still be read after logging.
    std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
    std::shared_ptr<spdlog::logger> logger;
    Capture()
    {
        logger = std::make_shared<spdlog::logger>("tst_logging_transport", sink);
        // Without this the logger could drop the debug-level records the transport emits.
        logger->set_level(spdlog::level::debug);
    }
    QStringList records() const { return sink->records(); }
};

// Polls every millisecond for up to five seconds; false means the condition never held, and the
// callers turn that into a failed check.
bool wait_until(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The payloads of the "RX b'...'" records after the first, joined; any other record breaks it.
QString rx_payload(const QStringList& records)
{
    QString joined;
    // records.mid(1) skips the open record. "RX b'" is five characters and the closing quote one
    // more, so "RX b'vi'", eight characters long, gives mid(5, 2) = "vi".
    for (const QString& r : records.mid(1)) {
        // A record that is not RX comes back in angle brackets, which never equals an expected
        // payload, so a waiting loop times out and shows it.
        if (!r.startsWith(QStringLiteral("RX b'")) || !r.endsWith(u'\''))
            return QStringLiteral("<%1>").arg(r);
        joined += r.mid(5, r.size() - 6);
    }
    return joined;
}

QString open_record(const QString& port)
{
    // Every test passes 115200 or relies on the default constructor, which the default-logger test
    // shows also opens at 115200.
    return QStringLiteral("open port=%1 baud=115200").arg(port);
}

} // namespace

class TestLoggingTransport : public QObject
{
    Q_OBJECT
private slots:
    void traces_open_write_read_and_close()
    {
        PtyPair pty;
        Capture capture;
        LoggingTransport t(pty.slave_path(), 115200, 0.0, true, capture.logger);
        t.open();
        t.write("vivo\r");
        QCOMPARE(pty.read(5), QByteArray("vivo\r"));
        QVERIFY(pty.write("OK\r\n"));
        // The reply crosses the pty on its own schedule; waiting until all four bytes are buffered
        // makes read_some return them in one piece and one record.
        QVERIFY(wait_until([&] { return t.in_waiting() == 4; }));
        QCOMPARE(t.read_some(), QByteArray("OK\r\n"));
        t.flush();
        t.close();
        // Bytes are logged escaped, \r and \n written out inside b'...'; flush adds no record.
        QCOMPARE(capture.records(),
                 (QStringList{open_record(pty.slave_path()), QStringLiteral("TX b'vivo\\r'"),
                              QStringLiteral("RX b'OK\\r\\n'"), QStringLiteral("close")}));
    }

    void close_is_traced_each_time()
    {
        PtyPair pty;
        Capture capture;
        LoggingTransport t(pty.slave_path(), 115200, 0.0, true, capture.logger);
        t.open();
        t.close();
        // Each close is logged, including the second one.
        t.close();
        QCOMPARE(capture.records(),
                 (QStringList{open_record(pty.slave_path()), QStringLiteral("close"),
                              QStringLiteral("close")}));
    }

    void write_on_closed_is_traced_then_fails()
    {
        Capture capture;
        LoggingTransport t(QStringLiteral("/dev/zova-no-such-port"), 115200, 0.0, true,
                           capture.logger);
        // The TX record is written before the transport rejects the write, so a failed write still
        // leaves its trace.
        try {
            t.write("check\r");
            QFAIL("write succeeded");
        } catch (const NotOpenError& e) {
            QCOMPARE(e.message(), QStringLiteral("Transport non aperto"));
        }
        QCOMPARE(capture.records(), QStringList{QStringLiteral("TX b'check\\r'")});
    }

    void open_of_missing_port_is_traced_then_fails()
    {
        Capture capture;
        const QString port = QStringLiteral("/dev/zova-no-such-port");
        LoggingTransport t(port, 115200, 0.0, true, capture.logger);
        // The open record also comes before the attempt, and a failed open leaves the transport
        // closed.
        QVERIFY_THROWS_EXCEPTION(SerialPortError, t.open());
        QCOMPARE(capture.records(), QStringList{open_record(port)});
        QVERIFY(!t.is_open());
    }

    void each_chunk_read_is_one_record()
    {
        PtyPair pty;
        Capture capture;
        LoggingTransport t(pty.slave_path(), 115200, 0.0, true, capture.logger);
        t.open();
        // Nothing has arrived yet, so read_some returns an empty array.
        QCOMPARE(t.read_some(), QByteArray());
        QCOMPARE(capture.records().size(), 1); // only "open": an empty read leaves no trace

        // read_until_substring runs on another thread so this one can feed the pty.
        auto reply =
            std::async(std::launch::async, [&] { return t.read_until_substring("OK", 10.0); });
        // Each piece goes out only once the previous one has been read, so no record can span
        // two pieces; a loaded machine may still hand a piece over in more than one read.
        const QByteArrayList pieces{"vi", "vo ", "OK\r\n"};
        // Each piece as its record shows it, so "\r\n" appears as the four characters \r\n.
        const QStringList logged{QStringLiteral("vi"), QStringLiteral("vo "),
                                 QStringLiteral("OK\\r\\n")};
        QString sent;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QVERIFY(pty.write(pieces[i]));
            sent += logged[i];
            // Waits until the joined RX payloads equal everything sent so far; on timeout the
            // message lists all records separated by " | ".
            QVERIFY2(wait_until([&] { return rx_payload(capture.records()) == sent; }),
                     qPrintable(capture.records().join(QStringLiteral(" | "))));
        }
        QVERIFY(reply.wait_for(5s) == std::future_status::ready);
        QCOMPARE(reply.get(), QByteArray("vivo OK\r\n"));
        QCOMPARE(capture.records().first(), open_record(pty.slave_path()));
        // At least one RX record per piece, more when a piece was read in parts.
        QVERIFY(capture.records().size() >= 1 + pieces.size());
        t.close();
    }

    void default_logger_is_the_transport_logger()
    {
        // The process-wide transport logger; its level and sink list are restored below so the
        // rest of the process sees them unchanged.
        auto logger = get_logger(LOGGER_TRANSPORT);
        QVERIFY(logger);
        QCOMPARE(logger->name(), std::string("zova.gui.transport"));
        auto sink = std::make_shared<CaptureSink>();
        const auto level = logger->level();
        logger->sinks().push_back(sink);
        logger->set_level(spdlog::level::debug);

        const QString port = QStringLiteral("/dev/zova-no-such-port");
        {
            // Built with only a port, the transport must log to this logger; the comparison below
            // also shows that destroying a transport that never opened logs nothing.
            LoggingTransport t(port);
            QVERIFY_THROWS_EXCEPTION(SerialPortError, t.open());
        }
        logger->sinks().pop_back();
        logger->set_level(level);
        QCOMPARE(sink->records(), QStringList{open_record(port)});
    }
};

QTEST_GUILESS_MAIN(TestLoggingTransport)
#include "tst_logging_transport.moc"
