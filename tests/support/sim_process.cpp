/*
 * Starts zova-sim with its command log in a temporary folder owned by this object. It waits up to
 * five seconds for the port path the program prints first, and records a reason in error_ when the
 * program does not come up. commands() reads the log back while or after it runs. stop() and the
 * destructor end the process with SIGTERM and kill it if it lingers.
 */
#include "sim_process.h"

#include <QDeadlineTimer>
#include <QFile>

namespace zova::test {

SimProcess::SimProcess(const QString& program, const QStringList& args)
    : process_(std::make_unique<QProcess>())
{
    // Its complaints (a refused option, a dropped link) belong in the test's output.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(program, args + QStringList{QStringLiteral("--command-log"),
                                                dir_.filePath(QStringLiteral("commands.log"))});
    if (!process_->waitForStarted(5000)) {
        error_ = process_->errorString();
        return;
    }
    const QDeadlineTimer deadline(5000);
    // Waiting in 100 ms steps lets a process that exits early end the wait rather than running out
    // the deadline. canReadLine needs a complete line.
    while (!process_->canReadLine() && !deadline.hasExpired() &&
           process_->state() == QProcess::Running)
        process_->waitForReadyRead(100);
    if (!process_->canReadLine()) {
        error_ = QStringLiteral("zova-sim printed no port path");
        return;
    }
    port_ = QString::fromLocal8Bit(process_->readLine()).trimmed();
}

SimProcess::~SimProcess()
{
    stop();
}

QStringList SimProcess::commands() const
{
    QFile file(dir_.filePath(QStringLiteral("commands.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Empty parts are skipped, so the log's final newline adds no blank entry.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool SimProcess::stop()
{
    // The process has already ended, by itself or through an earlier stop(); this reports how it
    // ended.
    if (process_->state() == QProcess::NotRunning)
        return process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0;
    process_->terminate();
    // A process still running after five seconds is killed, and that counts as an unclean end.
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
        return false;
    }
    return process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0;
}

} // namespace zova::test
