#pragma once

#include <cstdio>
#include <utility>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>

#include "firmware_package.h"
#include "protocol.h"

// What the upload benchmarks share: the emulator, the line they time against, their content.
namespace zova::bench {

inline constexpr double LINE_BITS_PER_SECOND = 115200.0;
inline constexpr double BITS_PER_BYTE = 10.0; // 8N1: start, 8 data, stop

// Reports why the benchmark could not run; returns the exit status for that.
inline int fail(const char* program, const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(message));
    return 1;
}

// Starts zova-sim with its default pacing (11,520 bytes/s each way, as 115200 8N1 carries) and
// returns its port path, or an empty path with the reason in error.
inline QString start_sim(QProcess& sim, QString& error)
{
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(ZOVA_SIM_PATH), {});
    if (!sim.waitForStarted(5000)) {
        error = QStringLiteral("zova-sim: %1").arg(sim.errorString());
        return {};
    }
    QElapsedTimer waited;
    waited.start();
    while (!sim.canReadLine() && waited.elapsed() < 5000 && sim.state() == QProcess::Running)
        sim.waitForReadyRead(100);
    if (!sim.canReadLine()) {
        error = QStringLiteral("zova-sim printed no port path");
        return {};
    }
    return QString::fromLocal8Bit(sim.readLine()).trimmed();
}

inline void stop_sim(QProcess& sim)
{
    sim.terminate();
    sim.waitForFinished(5000);
}

// Incompressible-looking content; the device takes it raw, so its bytes do not matter.
inline QByteArray content(qsizetype size, quint32 seed = 2463534242u)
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

// A release's worth of firmware: the main script and five compiled modules, 153,600 bytes.
inline QList<FirmwareFile> firmware_package()
{
    const QList<std::pair<const char*, qsizetype>> sizes{
        {"main.py", 9000},       {"zova_io.pyo", 38000},  {"zova_sms.pyo", 34000},
        {"zova_cfg.pyo", 22000}, {"zova_log.pyo", 18600}, {"zova_net.pyo", 32000},
    };
    QList<FirmwareFile> files;
    quint32 seed = 2463534242u;
    for (const auto& [name, size] : sizes)
        files.append({QString::fromLatin1(name), content(size, seed++)});
    return files;
}

// The least a firmware upload of files can take at line rate.
struct FirmwareFloor
{
    qsizetype bytes = 0;
    double line = 0.0;   // every content byte twice (the .tmp copy and the final one)
    double waits = 0.0;  // the upload's own pauses
    double pauses = 0.0; // between chunks; a pseudo-terminal overlaps them with the line time
};

inline FirmwareFloor firmware_floor(const QList<FirmwareFile>& files)
{
    FirmwareFloor f;
    for (const FirmwareFile& file : files) {
        f.bytes += file.data.size();
        // Before the verifying listing, after each verified copy, after each commit.
        f.waits += (file.data.size() > 5000 ? 1.5 : 0.5) + 0.3 + 0.2;
        const qsizetype chunks = (file.data.size() + CHUNK_SIZE - 1) / CHUNK_SIZE;
        f.pauses += 2.0 * double(chunks - 1) * CHUNK_DELAY;
    }
    f.line = 2.0 * double(f.bytes) * BITS_PER_BYTE / LINE_BITS_PER_SECOND;
    return f;
}

} // namespace zova::bench
