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

constexpr double LINE_BITS_PER_SECOND = 115200.0;
constexpr double BITS_PER_BYTE = 10.0; // 8N1: start, 8 data, stop
constexpr double TARGET_RATIO = 1.03;

int fail(const QString& message)
{
    std::fprintf(stderr, "bench_firmware: %s\n", qPrintable(message));
    return 1;
}

// Incompressible-looking content; the device takes it raw, so its bytes do not matter.
QByteArray content(qsizetype size, quint32 seed)
{
    QByteArray data(size, '\0');
    quint32 x = seed;
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return data;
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

// A release's worth of files: the main script and five compiled modules.
QList<zova::FirmwareFile> package()
{
    const QList<std::pair<const char*, qsizetype>> sizes{
        {"main.py", 9000},       {"zova_io.pyo", 38000},  {"zova_sms.pyo", 34000},
        {"zova_cfg.pyo", 22000}, {"zova_log.pyo", 18600}, {"zova_net.pyo", 32000},
    };
    QList<zova::FirmwareFile> files;
    quint32 seed = 2463534242u;
    for (const auto& [name, size] : sizes)
        files.append({QString::fromLatin1(name), content(size, seed++)});
    return files;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    QProcess sim;
    QString error;
    const QString port = zova::bench::start_sim(sim, error);
    if (port.isEmpty())
        return fail(error);

    const QList<zova::FirmwareFile> files = package();
    qsizetype bytes = 0;
    double waits = 0.0;
    double pauses = 0.0;
    for (const zova::FirmwareFile& f : files) {
        bytes += f.data.size();
        // Before the verifying listing, after each verified copy, after each commit.
        waits += (f.data.size() > 5000 ? 1.5 : 0.5) + 0.3 + 0.2;
        // Two writes of the file, chunked with a pause between chunks.
        const qsizetype chunks = (f.data.size() + zova::CHUNK_SIZE - 1) / zova::CHUNK_SIZE;
        pauses += 2.0 * double(chunks - 1) * zova::CHUNK_DELAY;
    }
    const double line_time = 2.0 * double(bytes) * BITS_PER_BYTE / LINE_BITS_PER_SECOND;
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
        sim.terminate();
        sim.waitForFinished(5000);
        return fail(QString::fromUtf8(e.what()));
    }
    sim.terminate();
    sim.waitForFinished(5000);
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
