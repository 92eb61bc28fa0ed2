// One link, two threads, mixed multi-step operations against zova-sim on a real pseudo-terminal:
// the device's command log must show each operation's commands together. Any operation that
// lets another thread's exchange in between (a missing exchange guard) breaks a run of them.
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <thread>

#include "device_tasks.h"
#include "file_store.h"
#include "serial_transport.h"
#include "sim_process.h"
#include "status.h"

using namespace zova;

class TestExclusiveLink : public QObject
{
    Q_OBJECT

private slots:
    // Two threads share one SerialTransport with no locking in the test itself. The simulator's
    // command log then decides the result: each "b'check'" must be followed directly by "b'cops'"
    // and "b'csq'", each "b'vivo'" by a switch command, and each upload header by a command rather
    // than by a piece of another thread's exchange.
    void operations_never_interleave()
    {
        test::SimProcess sim(QStringLiteral(ZOVA_SIM_PATH), {});
        QVERIFY2(!sim.port().isEmpty(), qPrintable(sim.error()));
        SerialTransport link(sim.port());
        link.open();

        // The 3000 letters come from a fixed seed (11), so every run uploads the same bytes and
        // the final read-back can be compared exactly.
        QByteArray content(3000, '\0');
        QRandomGenerator random(11);
        for (char& c : content)
            c = char('a' + random.bounded(26));
        const QString name = QStringLiteral("probe.bin");

        std::atomic<int> failures{0};
        // Failures and exceptions are counted in the shared atomic instead of escaping the thread,
        // because an exception leaving a std::thread body would terminate the whole test process.
        std::thread uploads([&] {
            try {
                for (int i = 0; i < 4; ++i) {
                    if (!send_file_bin(link, name, content, false))
                        ++failures;
                    read_status(link, 3.0);
                }
            } catch (...) {
                ++failures;
            }
        });
        std::thread relay([&] {
            try {
                for (int i = 0; i < 8; ++i) {
                    // i % 2 == 0 alternates the argument: iterations 0, 2, 4 and 6 pass true; 1,
                    // 3, 5 and 7 pass false.
                    if (!task_relay(link, i % 2 == 0).endsWith(QStringLiteral(": OK")))
                        ++failures;
                    read_status(link, 3.0);
                }
            } catch (...) {
                ++failures;
            }
        });
        uploads.join();
        relay.join();
        QCOMPARE(failures.load(), 0);
        // Reading the file back after both joins shows that no upload was corrupted by the relay
        // thread's traffic.
        QCOMPARE(read_script(link, name, 5.0), content);

        const QStringList commands = sim.commands();
        const QString joined = commands.join(QLatin1Char(' '));
        int readings = 0;
        int switches = 0;
        for (qsizetype i = 0; i < commands.size(); ++i) {
            const QString& c = commands.at(i);
            const QString next = i + 1 < commands.size() ? commands.at(i + 1) : QString();
            if (c == QStringLiteral("b'check'")) {
                ++readings;
                // mid(i + 1, 2) returns fewer than two items near the end of the log, so a
                // "b'check'" in one of the last two places fails this check.
                QVERIFY2(commands.mid(i + 1, 2) ==
                             (QStringList{QStringLiteral("b'cops'"), QStringLiteral("b'csq'")}),
                         qPrintable(joined));
            } else if (c == QStringLiteral("b'vivo'")) {
                ++switches;
                QVERIFY2(next == QStringLiteral("b'distacco'") ||
                             next == QStringLiteral("b'ripristino'"),
                         qPrintable(joined));
            } else if (c.startsWith(QStringLiteral("b'AT#WSCRIPT="))) {
                // The content is raw bytes, not commands; the next command follows the upload.
                QVERIFY2(next.isEmpty() || next == QStringLiteral("b'check'") ||
                             next == QStringLiteral("b'vivo'") ||
                             next.startsWith(QStringLiteral("b'AT#")),
                         qPrintable(joined));
            }
        }
        // One reading is expected per read_status call in the two loops: 4 from the uploads plus 8
        // from the relay thread, 12 in all.
        QCOMPARE(readings, 4 + 8);
        // One switch is expected per task_relay call, 8 in all.
        QCOMPARE(switches, 8);
        link.close();
    }
};

QTEST_GUILESS_MAIN(TestExclusiveLink)
#include "tst_exclusive_link.moc"
