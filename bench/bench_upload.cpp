// bench_upload: a 100 KiB file upload (send_file_bin, default chunking) to zova-sim paced at
// 115200 baud 8N1, against the floor the line and the chunk pauses allow.
//
// Run (not part of the CTest suite; it takes about 9 s):
//   cmake --build <build dir> --target bench_upload
//   <build dir>/bench/bench_upload [--size BYTES]
// Prints the time, the floor, their ratio and PASS (ratio <= 1.05) or OVER. Exit status 0 either
// way; 1 when the benchmark could not run (no emulator, port refused, upload not confirmed).
#include <cstdio>
#include <exception>
#include <memory>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "bench_sim.h"

#include "errors.h"
#include "file_store.h"
#include "protocol.h"
#include "serial_transport.h"

namespace {

using zova::bench::BITS_PER_BYTE;
using zova::bench::LINE_BITS_PER_SECOND;

constexpr double TARGET_RATIO = 1.05;

int fail(const QString& message)
{
    return zova::bench::fail("bench_upload", message);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times a file upload to zova-sim at 115200 8N1 against the line floor."));
    parser.addHelpOption();
    const QCommandLineOption size_option(QStringLiteral("size"),
                                         QStringLiteral("Bytes to upload (default 102400)."),
                                         QStringLiteral("bytes"), QStringLiteral("102400"));
    parser.addOption(size_option);
    parser.process(app);
    bool size_ok = false;
    const qsizetype size = parser.value(size_option).toLongLong(&size_ok);
    if (!size_ok || size < 1)
        return fail(QStringLiteral("--size: expected a positive number of bytes"));

    QProcess sim;
    QString error;
    const QString port = zova::bench::start_sim(sim, error);
    if (port.isEmpty())
        return fail(error);

    const QByteArray data = zova::bench::content(size);
    const qsizetype chunks = (size + zova::CHUNK_SIZE - 1) / zova::CHUNK_SIZE;
    const double line_time = double(size) * BITS_PER_BYTE / LINE_BITS_PER_SECOND;
    // Each chunk is flushed before its pause, so on a UART the pauses add to the line time.
    const double floor = line_time + double(chunks - 1) * zova::CHUNK_DELAY;

    bool confirmed = false;
    double seconds = 0.0;
    try {
        zova::SerialTransport link(port);
        link.open();
        QElapsedTimer timer;
        // The header is the call's first write.
        timer.start();
        confirmed = zova::send_file_bin(link, QStringLiteral("bench.bin"), data);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        link.close();
    } catch (const std::exception& e) {
        zova::bench::stop_sim(sim);
        return fail(QString::fromUtf8(e.what()));
    }
    zova::bench::stop_sim(sim);
    if (!confirmed)
        return fail(QStringLiteral("the device did not confirm the upload with OK"));

    const double ratio = seconds / floor;
    std::printf("bytes:  %lld in %lld chunks of %lld\n", static_cast<long long>(size),
                static_cast<long long>(chunks), static_cast<long long>(zova::CHUNK_SIZE));
    std::printf("time:   %.3f s\n", seconds);
    std::printf("floor:  %.3f s\n", floor);
    std::printf("ratio:  %.3f (target <= %.2f) %s\n", ratio, TARGET_RATIO,
                ratio <= TARGET_RATIO ? "PASS" : "OVER");
    // A pseudo-terminal has no transmitter to drain, so the pauses can overlap the line time;
    // this is the closer bound there.
    std::printf("line:   %.3f s (time/line %.3f)\n", line_time, seconds / line_time);
    return 0;
}
