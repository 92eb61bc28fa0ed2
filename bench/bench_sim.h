#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

namespace zova::bench {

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

} // namespace zova::bench
