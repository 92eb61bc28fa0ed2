// bench_firmware: a whole two-phase firmware upload (six files, 153,600 bytes) to zova-sim paced
// at 115200 baud 8N1, through SerialTransport on the emulator's pseudo-terminal, against the
// floor that the line and the upload's own waits allow.
//
// Run (not part of the CTest suite; it takes about 40 s):
//   cmake --build <build dir> --target bench_firmware
//   <build dir>/bench/bench_firmware
// Prints the time, the floor, their ratio with PASS (<= 1.03) or OVER, and the time over the
// line time plus waits, and over all the traffic plus waits. Exit status 0 either way; 1 when the
// benchmark could not run (no emulator, port refused, upload not completed).
#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "bench_sim.h"

#include "errors.h"
#include "firmware_upload.h"
#include "protocol.h"
#include "serial_transport.h"

namespace {

using zova::bench::BITS_PER_BYTE;
using zova::bench::LINE_BITS_PER_SECOND;

constexpr double TARGET_RATIO = 1.03;

int fail(const QString& message)
{
    return zova::bench::fail("bench_firmware", message);
}

// Counts what crosses the line each way, commands and replies included.
class CountingLink : public zova::SerialTransport
{
public:
    using SerialTransport::SerialTransport;
    void write(const QByteArray& data) override
    {
        sent += data.size();
        SerialTransport::write(data);
    }
    QByteArray read_some(qsizetype max_bytes) override
    {
        QByteArray data = SerialTransport::read_some(max_bytes);
        received += data.size();
        return data;
    }
    qint64 sent = 0;
    qint64 received = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    QProcess sim;
    QString error;
    const QString port = zova::bench::start_sim(sim, error);
    if (port.isEmpty())
        return fail(error);

    const QList<zova::FirmwareFile> files = zova::bench::firmware_package();
    const zova::bench::FirmwareFloor lower = zova::bench::firmware_floor(files);
    const qsizetype bytes = lower.bytes;
    const double line_time = lower.line;
    const double waits = lower.waits;
    const double pauses = lower.pauses;
    const double floor = line_time + waits + pauses;

    zova::FirmwareResult result;
    double seconds = 0.0;
    qint64 sent = 0;
    qint64 received = 0;
    try {
        CountingLink link(port);
        link.open();
        QElapsedTimer timer;
        timer.start();
        result = zova::upload_firmware(link, files);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        sent = link.sent;
        received = link.received;
        link.close();
    } catch (const std::exception& e) {
        zova::bench::stop_sim(sim);
        return fail(QString::fromUtf8(e.what()));
    }
    zova::bench::stop_sim(sim);
    if (!result.ok)
        return fail(zova::firmware_result_lines(result).join(QLatin1Char(' ')));

    const double ratio = seconds / floor;
    const double line_and_waits = line_time + waits;
    std::printf("files:   %lld, %lld bytes, each sent twice\n",
                static_cast<long long>(files.size()), static_cast<long long>(bytes));
    std::printf("time:    %.3f s\n", seconds);
    std::printf("floor:   %.3f s (line %.3f + waits %.3f + chunk pauses %.3f)\n", floor, line_time,
                waits, pauses);
    std::printf("ratio:   %.3f (target <= %.2f) %s\n", ratio, TARGET_RATIO,
                ratio <= TARGET_RATIO ? "PASS" : "OVER");
    // A pseudo-terminal has no transmitter to drain, so the chunk pauses overlap the line time;
    // line time plus the waits is the closer bound there.
    std::printf("line:    %.3f s (line + waits; time/line %.3f)\n", line_and_waits,
                seconds / line_and_waits);
    // Commands and replies (prompts, listings, acknowledgements) also take the line, one after
    // the other; what remains beyond them is polling and the link's own latency.
    const double all_traffic = double(sent + received) * BITS_PER_BYTE / LINE_BITS_PER_SECOND;
    std::printf("traffic: %lld bytes out, %lld in (%lld beyond the content); with the waits "
                "%.3f s (time/traffic %.3f)\n",
                static_cast<long long>(sent), static_cast<long long>(received),
                static_cast<long long>(sent + received - 2 * bytes), all_traffic + waits,
                seconds / (all_traffic + waits));
    return 0;
}
