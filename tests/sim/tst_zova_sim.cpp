/*
 * Runs the zova-sim executable as a child process and checks what it does on its pseudo-terminal.
 * It answers commands, keeps serving after its peer closes, drops the link after a byte count,
 * logs each command line, can stop reading, and refuses a bad option. Each test gets the port path
 * from start() and opens it raw with open_port. It reads replies with read_until against a
 * real-time deadline. Most tests end with SIGTERM and expect exit code 0.
 */
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "clock.h"

namespace {

// O_NOCTTY keeps the pty from becoming the test's controlling terminal. Raw mode passes CR and LF
// through untranslated and returns bytes as they come rather than by lines. A failed open returns
// its negative descriptor unchanged.
int open_port(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return fd;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Reads until needle arrives, the port fails or the (real) deadline passes.
QByteArray read_until(int fd, const QByteArray& needle, double seconds, bool* failed = nullptr)
{
    QByteArray got;
    const double end = zova::real_clock()->now() + seconds;
    while (!got.contains(needle)) {
        const double left = end - zova::real_clock()->now();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        // The wait is the time left rounded up by one millisecond, so 0.0004 s still waits 1 ms
        // instead of spinning with 0. A timeout or failed poll just loops back to the deadline
        // check.
        if (::poll(&p, 1, int(left * 1000) + 1) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // After poll reported input, a read of zero or less means the other end hung up or the
        // port failed. The flag lets callers tell that from a plain timeout.
        if (n <= 0) {
            if (failed)
                *failed = true;
            break;
        }
        // Whole reads are appended, so the result may run past the needle; an exact comparison
        // therefore also proves nothing extra came in that read.
        got.append(buf, n);
    }
    return got;
}

} // namespace

class TestZovaSim : public QObject
{
    Q_OBJECT
private:
    // The simulator prints its port path first. This returns that line trimmed, or empty when the
    // process does not start or prints nothing within five seconds.
    QString start(QProcess& sim, const QStringList& args)
    {
        sim.start(QStringLiteral(ZOVA_SIM_PATH), args);
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
            return {};
        return QString::fromLocal8Bit(sim.readLine()).trimmed();
    }

private slots:
    void serves_answers_survives_reopen_and_stops()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyZOVA"));
        QProcess sim;
        const QString path = start(sim, {QStringLiteral("--link"), link});
        QVERIFY(!path.isEmpty());
        // --link makes a symlink at the given name pointing to the pty path.
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);

        // Round 0 opens the pty itself and round 1 goes through the symlink, after the first
        // descriptor was closed.
        for (int round = 0; round < 2; ++round) {
            const int fd = open_port(round == 0 ? path : link);
            QVERIFY2(fd >= 0, strerror(errno));
            QCOMPARE(::write(fd, "vivo\r", 5), ssize_t(5));
            QCOMPARE(read_until(fd, "OK\r\n", 5.0), QByteArray("OK\r\n"));
            ::close(fd); // the peer goes away; the device must keep serving
        }

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        // exists() follows symlinks, so a dangling link would pass it alone; isSymLink() catches
        // that case.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    void drops_the_link_after_n_bytes()
    {
        QProcess sim;
        // With the threshold at 7 bytes, the first exchange goes through and the next one meets a
        // dropped link.
        const QString path = start(sim, {QStringLiteral("--drop-after"), QStringLiteral("7")});
        QVERIFY(!path.isEmpty());
        const int fd = open_port(path);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "vivo\r", 5), ssize_t(5));
        QCOMPARE(read_until(fd, "OK\r\n", 5.0), QByteArray("OK\r\n"));
        QCOMPARE(::write(fd, "check\r", 6), ssize_t(6));
        bool failed = false;
        // An empty result with failed still false would only mean the deadline passed, not a
        // hang-up.
        const QByteArray after = read_until(fd, "OK", 5.0, &failed);
        QVERIFY(after.isEmpty());
        QVERIFY(failed); // hang-up: the port vanished
        ::close(fd);
        // No terminate here: after dropping the link the simulator must end by itself with status
        // 0.
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 0);
    }

    void command_log_records_every_command_line()
    {
        QTemporaryDir dir;
        // The log is filled beforehand so the test can prove the simulator appends to it rather
        // than truncating it.
        const QString log_path = dir.filePath(QStringLiteral("commands.log"));
        QFile log(log_path);
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("earlier run\n");
        log.close();

        QProcess sim;
        // --error-on cops makes the device refuse that word with ERROR. --no-pacing is passed to
        // every run in this file that floods or chains commands quickly.
        const QString path =
            start(sim, {QStringLiteral("--no-pacing"), QStringLiteral("--error-on"),
                        QStringLiteral("cops"), QStringLiteral("--command-log"), log_path});
        QVERIFY(!path.isEmpty());
        const int fd = open_port(path);
        QVERIFY(fd >= 0);
        // Each reply is read in full before the next command, so a stray answer to the
        // unanswered word would show up in the following comparison.
        const struct
        {
            QByteArray sent;
            QByteArray reply;
        } steps[] = {
            {"vivo\r", "OK\r\n"},
            {"cops\r\n", "ERROR\r\n"}, // refused by the fault; the LF ends no command
            {"stop\r", "--->stop\r\n"},
            {"check\r", ""}, // AT mode: the script's word goes unanswered
            {"AT#WSCRIPT=\"n.txt\",4\ra\rb\n", ">>>OK\r\n"}, // content with line ends
            {"AT\r", "OK\r\n"},
        };
        for (const auto& step : steps) {
            QCOMPARE(::write(fd, step.sent.constData(), size_t(step.sent.size())),
                     ssize_t(step.sent.size()));
            if (!step.reply.isEmpty())
                QCOMPARE(read_until(fd, step.reply, 5.0), step.reply);
        }

        // Read while the device still runs: every line is already flushed.
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Each command line appears once as a b'...' rendering without its line end. The stray LF
        // after cops adds no entry, and the script content lines a and b are not logged.
        QCOMPARE(log.readAll(), QByteArray("earlier run\n"
                                           "b'vivo'\n"
                                           "b'cops'\n"
                                           "b'stop'\n"
                                           "b'check'\n"
                                           "b'AT#WSCRIPT=\"n.txt\",4'\n"
                                           "b'AT'\n"));
        ::close(fd);
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 0);
    }

    // Three cases. "healthy" keeps reading. "stalled" never reads. "stalled after a command" stops
    // reading after 5 bytes, which is exactly "vivo\r", so that command is still answered before
    // the stall.
    void stalled_line_blocks_the_writer_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("stalls");
        const QString unpaced = QStringLiteral("--no-pacing");
        QTest::newRow("healthy") << QStringList{unpaced} << QByteArray("vivo\r") << false;
        QTest::newRow("stalled") << QStringList{unpaced, QStringLiteral("--stall-reading")}
                                 << QByteArray() << true;
        QTest::newRow("stalled after a command")
            << QStringList{unpaced, QStringLiteral("--stall-after"), QStringLiteral("5")}
            << QByteArray("vivo\r") << true;
    }

    void stalled_line_blocks_the_writer()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, before);
        QFETCH(bool, stalls);
        QProcess sim;
        const QString path = start(sim, args);
        QVERIFY(!path.isEmpty());
        const int fd = open_port(path);
        QVERIFY(fd >= 0);
        // Non-blocking writes turn a stalled port into EAGAIN instead of hanging the test.
        QVERIFY(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0);
        if (!before.isEmpty()) {
            QCOMPARE(::write(fd, before.constData(), size_t(before.size())),
                     ssize_t(before.size()));
            QCOMPARE(read_until(fd, "OK\r\n", 5.0), QByteArray("OK\r\n"));
        }

        // Far more than a pty buffers. Once a write meets EAGAIN, a port that stays unwritable
        // for the whole bound is one a blocking write would hang on.
        constexpr qint64 flood = 1 << 20;
        const QByteArray chunk(4096, 'x');
        qint64 written = 0;
        bool blocked = false;
        while (written < flood && !blocked) {
            const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
            if (n > 0) {
                written += n;
            } else {
                // A zero-byte write, or any error other than EAGAIN, fails the test.
                QVERIFY2(n < 0 && errno == EAGAIN, strerror(errno));
                pollfd p{fd, POLLOUT, 0};
                // A reading device frees space within 300 ms and the flood goes on. Only a poll
                // that times out counts as blocked; a poll error leaves blocked false and the loop
                // retries.
                blocked = ::poll(&p, 1, 300) == 0;
            }
        }
        // A healthy run writes the whole 1 MiB with blocked false. A stalled run stops early with
        // blocked true.
        QCOMPARE(blocked, stalls);
        QCOMPARE(written < flood, stalls);

        ::close(fd);
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 0);
    }

    void bad_option_is_refused()
    {
        QProcess sim;
        // --csq gets a non-numeric value; the program must exit with usage status 2 and name the
        // option on stderr.
        sim.start(QStringLiteral(ZOVA_SIM_PATH), {QStringLiteral("--csq"), QStringLiteral("abc")});
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY(sim.readAllStandardError().contains("--csq"));
    }
};

// No widgets are used, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestZovaSim)
#include "tst_zova_sim.moc"
