/*
 * Integration tests for SerialTransport against a real pseudo-terminal pair, in real time: the
 * transport opens the slave path while the test plays the device through PtyPair's master. The
 * helpers poll with a wall-clock deadline, measure the process's CPU time and fill the line in
 * advance so that writes stall. Tests cover byte-exact round trips, non-blocking reads, flush,
 * open failures and not-open errors, and closing and reopening. They also cover a hang-up of the
 * peer, stalled writes failing within a time bound, and two threads exchanging commands without
 * mixing replies.
 */
#include <QtTest>

#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "errors.h"
#include "protocol.h"
#include "pty_pair.h"
#include "serial_transport.h"

using namespace zova;
using namespace std::chrono_literals;
using zova::test::PtyPair;

namespace {

// Real time: the other side is a real pseudo-terminal and the port's own thread.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms)
{
    // The condition is checked every 1 ms and always at least once, even with a zero limit. The
    // function returns false only after the deadline has passed with the condition still false.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// CLOCK_PROCESS_CPUTIME_ID counts every thread of the process, so a busy I/O thread inside the
// transport shows up here.
double process_cpu_seconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Reads until the port raises; the hang-up reaches the I/O thread a moment after it happens.
std::optional<QString> wait_for_port_error(SerialTransport& t)
{
    std::optional<QString> message;
    // Each poll calls read_some and keeps any bytes it returns out of the way. The function
    // returns nullopt if no SerialPortError comes within the default 5 s.
    wait_until([&] {
        try {
            t.read_some();
        } catch (const SerialPortError& e) {
            message = e.message();
        }
        return message.has_value();
    });
    return message;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A second writer on the port's side of the pseudo-terminal: the device side never reads its
// bytes, so they fill the line and the port under test finds it held from its first byte.
class LineFiller
{
public:
    explicit LineFiller(const QString& path)
        : fd_(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        // The kernel moves bytes on to the master's side a moment later, which makes room again.
        const QByteArray block(4096, 'f');
        // If open failed, the loop never runs and ok() reports false. Otherwise rounds go on while
        // a round took anything, so filling stops only when a full 20 ms wait made no room.
        bool took = fd_ >= 0;
        while (took) {
            took = false;
            while (::write(fd_, block.constData(), size_t(block.size())) > 0)
                took = true;
            std::this_thread::sleep_for(20ms);
        }
    }
    ~LineFiller()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LineFiller(const LineFiller&) = delete;
    LineFiller& operator=(const LineFiller&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Everything waiting on the master, so the line moves again.
void empty_master(PtyPair& pty)
{
    // Reads of up to 1 MiB, each waiting 100 ms, go on until one returns nothing.
    while (!pty.read(1 << 20, 100).isEmpty()) {
    }
}

QByteArray read_all_of(SerialTransport& t, qsizetype n)
{
    QByteArray got;
    // Whatever was gathered within 10 s is returned, so a shortfall shows up in the caller's
    // comparison rather than as a hang.
    wait_until(
        [&] {
            got += t.read_some();
            return got.size() >= n;
        },
        10000ms);
    return got;
}

} // namespace

class TestSerialTransport : public QObject
{
    Q_OBJECT
private slots:
    void round_trip_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("command") << QByteArray("vivo\r");
        QByteArray every_byte;
        // Every byte value checks that no byte is translated or dropped on the way.
        for (int b = 0; b < 256; ++b)
            every_byte.append(char(b));
        QTest::newRow("every byte value") << every_byte;
        QByteArray large(200000, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char((i * 7 + i / 251) & 0xFF);
        QTest::newRow("more than the pseudo-terminal buffers") << large;
    }

    void round_trip()
    {
        QFETCH(QByteArray, payload);
        PtyPair pty;
        SerialTransport t(pty.slave_path());
        t.open();
        QVERIFY(t.is_open());

        // write returns only once the system has taken everything, so the peer reads meanwhile.
        auto writer = std::async(std::launch::async, [&] { t.write(payload); });
        QCOMPARE(pty.read(payload.size(), 10000), payload);
        QVERIFY(writer.wait_for(5s) == std::future_status::ready);
        writer.get();

        // The reverse direction also needs a concurrent writer, for the same buffer limit.
        auto feeder = std::async(std::launch::async, [&] { return pty.write(payload, 10000); });
        QCOMPARE(read_all_of(t, payload.size()), payload);
        QVERIFY(feeder.get());
        // The payload was read exactly, with nothing extra left in the transport.
        QCOMPARE(t.in_waiting(), 0);
    }

    void read_some_never_waits_and_takes_at_most_max_bytes()
    {
        PtyPair pty;
        SerialTransport t(pty.slave_path());
        t.open();

        const auto start = std::chrono::steady_clock::now();
        // With nothing received, read_some returns empty at once instead of blocking.
        QCOMPARE(t.read_some(), QByteArray());
        QVERIFY(std::chrono::steady_clock::now() - start < 100ms);

        QVERIFY(pty.write("abcdef"));
        // Received bytes reach the transport's buffer asynchronously, so the test waits until all
        // six are counted before reading.
        QVERIFY(wait_until([&] { return t.in_waiting() == 6; }));
        QCOMPARE(t.read_some(4), QByteArray("abcd"));
        QCOMPARE(t.in_waiting(), 2);
        QCOMPARE(t.read_some(), QByteArray("ef"));
        QCOMPARE(t.in_waiting(), 0);
        QCOMPARE(t.read_some(), QByteArray());
    }

    void flush_leaves_nothing_behind()
    {
        PtyPair pty;
        SerialTransport t(pty.slave_path());
        // Flushing a transport that was never opened throws nothing.
        t.flush(); // closed: nothing happens
        t.open();
        const QByteArray data(3000, 'x');
        t.write(data);
        t.flush();
        // A pseudo-terminal hands the bytes to its master asynchronously, so they are waited for.
        QCOMPARE(pty.read(data.size()), data);
        // flush discards no input either
        QVERIFY(pty.write("OK\r\n"));
        QVERIFY(wait_until([&] { return t.in_waiting() == 4; }));
        // Bytes already received survive a flush and are still read afterwards.
        t.flush();
        QCOMPARE(t.read_some(), QByteArray("OK\r\n"));
    }

    void open_failure_raises_system_message_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("not a terminal") << QStringLiteral("regular file");
        QTest::newRow("busy") << QStringLiteral("busy");
    }

    void open_failure_raises_system_message()
    {
        QFETCH(QString, kind);
        PtyPair pty;
        QTemporaryFile file;
        std::unique_ptr<SerialTransport> holder;
        QString path = pty.slave_path();
        // The three failures are a path that does not exist, a regular file that is not a
        // terminal, and the same slave already held open by a second transport.
        if (kind == QStringLiteral("missing")) {
            path = QStringLiteral("/dev/zova-no-such-port");
        } else if (kind == QStringLiteral("regular file")) {
            QVERIFY(file.open());
            path = file.fileName();
        } else {
            holder = std::make_unique<SerialTransport>(path);
            holder->open();
        }

        SerialTransport t(path);
        try {
            t.open();
            QFAIL("open succeeded");
        } catch (const SerialPortError& e) {
            // Any of the three causes surfaces as a SerialPortError with a non-empty message.
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY(!t.is_open());
        // A failed open leaves the transport closed: queries raise NotOpenError, and close is
        // still allowed.
        QVERIFY_THROWS_EXCEPTION(NotOpenError, t.in_waiting());
        t.close();
    }

    void not_open_errors_data()
    {
        QTest::addColumn<bool>("opened_before");
        QTest::addColumn<QString>("operation");
        for (bool opened : {false, true}) {
            for (const char* op : {"write", "read_some", "in_waiting", "read_until_substring"}) {
                // The opened flag picks the label: false gives "never opened" and true gives
                // "closed".
                QTest::addRow("%s %s", opened ? "closed" : "never opened", op)
                    << opened << QString::fromLatin1(op);
            }
        }
    }

    void not_open_errors()
    {
        QFETCH(bool, opened_before);
        QFETCH(QString, operation);
        PtyPair pty;
        SerialTransport t(pty.slave_path());
        if (opened_before) {
            t.open();
            // Bytes that arrived before close must not let any call succeed afterwards.
            QVERIFY(pty.write("OK\r\n"));
            QVERIFY(wait_until([&] { return t.in_waiting() == 4; }));
            t.close();
        }
        try {
            if (operation == QStringLiteral("write"))
                t.write("vivo\r");
            else if (operation == QStringLiteral("read_some"))
                t.read_some();
            else if (operation == QStringLiteral("in_waiting"))
                t.in_waiting();
            else
                t.read_until_substring("OK", 1.0);
            QFAIL("no error");
        } catch (const SerialPortError&) {
            // The handler order matters: a NotOpenError that were also a SerialPortError would be
            // caught here and fail the test.
            QFAIL("a port failure instead of the not-open error");
        } catch (const NotOpenError& e) {
            QCOMPARE(e.message(), QStringLiteral("Transport non aperto"));
        }
        // With a zero timeout, read_until_substring on a closed transport returns empty instead of
        // raising, and flush and close stay harmless.
        QCOMPARE(t.read_until_substring("OK", 0.0), QByteArray());
        t.flush();
        t.close();
    }

    void close_twice_then_reopen()
    {
        PtyPair pty;
        SerialTransport t(pty.slave_path());
        t.open();
        t.close();
        // A second close is a no-op.
        t.close();
        QVERIFY(!t.is_open());

        // The same object opens again and works normally.
        t.open();
        QVERIFY(t.is_open());
        t.write("vivo\r");
        QCOMPARE(pty.read(5), QByteArray("vivo\r"));
        QVERIFY(pty.write("OK\r\n"));
        QCOMPARE(t.read_until_substring("OK", 5.0), QByteArray("OK\r\n"));
        t.close();
    }

    void vanished_peer_raises_and_costs_no_cpu()
    {
        PtyPair pty;
        SerialTransport t(pty.slave_path());
        t.open();
        pty.close_master();

        // The hang-up reaches the transport a moment later, so read_some is polled until it
        // raises.
        const auto message = wait_for_port_error(t);
        QVERIFY(message.has_value());
        QVERIFY(!message->isEmpty());
        // After the hang-up, in_waiting reports 0 instead of raising, while reads and writes keep
        // raising and flush stays quiet.
        QCOMPARE(t.in_waiting(), 0);
        QVERIFY_THROWS_EXCEPTION(SerialPortError, t.read_some());
        QVERIFY_THROWS_EXCEPTION(SerialPortError, t.write("vivo\r"));
        t.flush();

        // A hung-up port that is still being watched wakes its thread without end.
        const double cpu_before = process_cpu_seconds();
        std::this_thread::sleep_for(1s);
        const double cpu_used = process_cpu_seconds() - cpu_before;
        QVERIFY2(cpu_used < 0.1, qPrintable(QStringLiteral("%1 s of CPU").arg(cpu_used)));

        t.close();
        QVERIFY(!t.is_open());
        // Once closed, the failed transport behaves like any closed one and raises NotOpenError.
        QVERIFY_THROWS_EXCEPTION(NotOpenError, t.read_some());
    }

    void bytes_received_before_the_hangup_are_read_first()
    {
        PtyPair pty;
        SerialTransport t(pty.slave_path());
        t.open();
        QVERIFY(pty.write("OK\r\n"));
        QVERIFY(wait_until([&] { return t.in_waiting() == 4; }));
        pty.close_master();
        // write is used to detect the hang-up because a read_some probe would consume the four
        // buffered bytes this test needs.
        QVERIFY(wait_until([&] {
            try {
                t.write("x");
                return false;
            } catch (const SerialPortError&) {
                return true;
            }
        }));
        // Bytes buffered before the hang-up are still counted and returned. The error comes only
        // once they have been read.
        QCOMPARE(t.in_waiting(), 4);
        QCOMPARE(t.read_some(), QByteArray("OK\r\n"));
        QCOMPARE(t.in_waiting(), 0);
        QVERIFY_THROWS_EXCEPTION(SerialPortError, t.read_some());
    }

    void link_dropped_during_a_wait_raises_within_it()
    {
        PtyPair pty;
        SerialTransport t(pty.slave_path());
        t.open();
        // The 30 s wait sees only "O", which does not match, so only the hang-up can end it. It
        // must end within 5 s with SerialPortError.
        auto wait =
            std::async(std::launch::async, [&] { return t.read_until_substring("OK", 30.0); });
        QVERIFY(pty.write("O"));
        std::this_thread::sleep_for(100ms);
        pty.close_master();
        QVERIFY(wait.wait_for(5s) == std::future_status::ready);
        QVERIFY_THROWS_EXCEPTION(SerialPortError, wait.get());
    }

    void stalled_line_fails_within_bound_data()
    {
        QTest::addColumn<int>("baudrate");
        QTest::addColumn<bool>("held_from_start");
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("bound");
        QTest::newRow("command on a held line: the 3 s floor")
            << 115200 << true << 5 << 3.0 + 2 * 5 * 10 / 115200.0;
        // More than a pseudo-terminal holds; the fast rate keeps the line time short.
        QTest::newRow("96 KB at 2 Mbaud: twice the line time on top")
            << 2000000 << false << 98304 << 3.0 + 2 * 98304 * 10 / 2000000.0;
    }

    void stalled_line_fails_within_bound()
    {
        QFETCH(int, baudrate);
        QFETCH(bool, held_from_start);
        QFETCH(int, size);
        QFETCH(double, bound);
        PtyPair pty; // its master is not read: the line stops taking bytes once it is full
        std::unique_ptr<LineFiller> filler;
        if (held_from_start) {
            // The filler makes the line full before the transport opens, so even the first byte of
            // the write cannot go out.
            filler = std::make_unique<LineFiller>(pty.slave_path());
            QVERIFY(filler->ok());
        }
        auto t = std::make_unique<SerialTransport>(pty.slave_path(), baudrate);
        t->open();

        const QByteArray payload(size, 'x');
        const auto start = std::chrono::steady_clock::now();
        auto writer = std::async(std::launch::async, [&] { t->write(payload); });
        // If the write is still blocked 2 s past its bound, the loop below drains the master until
        // the write ends, and then the test fails.
        if (writer.wait_for(std::chrono::duration<double>(bound + 2.0)) !=
            std::future_status::ready) {
            // Unbounded: play the reader so the writer (and the test) can end.
            while (writer.wait_for(10ms) != std::future_status::ready)
                empty_master(pty);
            QFAIL("write still blocked past its bound");
        }
        const double elapsed = seconds_since(start);
        try {
            writer.get();
            QFAIL("the stalled write returned");
        } catch (const SerialPortError& e) {
            QCOMPARE(e.message(), QStringLiteral("Scrittura bloccata: la linea seriale non "
                                                 "trasmette (controllo di flusso?)"));
        }
        // The failure must come no earlier than 10 ms before the bound and less than 1 s after it.
        QVERIFY2(elapsed >= bound - 0.01 && elapsed < bound + 1.0,
                 qPrintable(QStringLiteral("%1 s, bound %2 s").arg(elapsed).arg(bound)));

        // The port has failed: nothing waits on it any more.
        const auto after = std::chrono::steady_clock::now();
        // After the stall, flush, a further write and close must all finish within 0.5 s, so none
        // of them waits on the held line.
        t->flush();
        QVERIFY_THROWS_EXCEPTION(SerialPortError, t->write("vivo\r"));
        t->close();
        QVERIFY(!t->is_open());
        QVERIFY2(seconds_since(after) < 0.5, qPrintable(QString::number(seconds_since(after))));

        // Closed cleanly: once the line moves, the same transport opens and talks again.
        filler.reset();
        empty_master(pty);
        t->open();
        t->write("vivo\r");
        t->flush();
        QCOMPARE(pty.read(5), QByteArray("vivo\r"));
        const auto destroyed = std::chrono::steady_clock::now();
        // Destroying the reopened transport must also finish within 0.5 s.
        t.reset();
        QVERIFY(seconds_since(destroyed) < 0.5);
    }

    void concurrent_exchanges_never_interleave()
    {
        PtyPair pty;
        SerialTransport t(pty.slave_path());
        t.open();

        // The device answers each command with its name and "OK", split in two pieces so a
        // reader that is not the command's own would often catch half of someone else's reply.
        std::atomic<bool> stop{false};
        QByteArray wire;
        // The device thread polls with a 20 ms limit so it notices stop. It records every byte in
        // wire and answers each CR-terminated name in two writes 1 ms apart, "name O" and then
        // "K\r\n".
        std::thread device([&] {
            QByteArray pending;
            while (!stop.load()) {
                pollfd p{pty.master_fd(), POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                char buffer[256];
                const ssize_t n = ::read(pty.master_fd(), buffer, sizeof buffer);
                if (n <= 0)
                    continue;
                wire.append(buffer, n);
                pending.append(buffer, n);
                qsizetype end;
                while ((end = pending.indexOf('\r')) >= 0) {
                    const QByteArray name = pending.left(end);
                    pending.remove(0, end + 1);
                    pty.write(name + " O");
                    std::this_thread::sleep_for(1ms);
                    pty.write("K\r\n");
                }
            }
        });

        constexpr int rounds = 30;
        // alfa uses _send_and_wait_ok and beta uses _flush_and_send, each for 30 rounds with a 5 s
        // timeout, from two threads at once.
        auto exchanges = [&](const QByteArray& name, bool drain_first) {
            std::vector<Reply> replies;
            replies.reserve(rounds);
            for (int i = 0; i < rounds; ++i) {
                replies.push_back(drain_first ? _flush_and_send(t, name + '\r', 5.0)
                                              : _send_and_wait_ok(t, name + '\r', 5.0));
            }
            return replies;
        };
        auto alfa = std::async(std::launch::async, exchanges, QByteArray("alfa"), false);
        auto beta = std::async(std::launch::async, exchanges, QByteArray("beta"), true);
        const std::vector<Reply> alfa_replies = alfa.get();
        const std::vector<Reply> beta_replies = beta.get();
        stop = true;
        device.join();

        for (const Reply& r : alfa_replies) {
            // Each reply must be whole and belong to its own command, never a half of the other
            // thread's.
            QCOMPARE(r.bytes, QByteArray("alfa OK\r\n"));
            QCOMPARE(r.code, ERR_NESSUNO);
        }
        for (const Reply& r : beta_replies) {
            QCOMPARE(r.bytes, QByteArray("beta OK\r\n"));
            QCOMPARE(r.code, ERR_NESSUNO);
        }
        // 60 CR-terminated commands split on CR give 61 pieces, the last one empty. Exactly 30 of
        // each name shows that no command was cut or merged on the wire.
        const QList<QByteArray> commands = wire.split('\r');
        QCOMPARE(commands.size(), 2 * rounds + 1);
        QCOMPARE(commands.count("alfa"), rounds);
        QCOMPARE(commands.count("beta"), rounds);
    }
};

QTEST_GUILESS_MAIN(TestSerialTransport)
#include "tst_serial_transport.moc"
