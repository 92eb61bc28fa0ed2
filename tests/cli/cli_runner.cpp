/*
 * Runs zova-cli as a child process and collects its exit, output and timing into a CliRun.
 * CliProcess starts the process at construction and wait() blocks until exit or deadline. Both
 * streams are read only after the process ended. cli_environment strips the firmware and
 * extra-port settings and points the config directory elsewhere, so each test states every setting
 * it relies on.
 */
#include "cli_runner.h"

#include <QDateTime>
#include <QJsonDocument>

namespace zova::test {

QStringList CliRun::out_lines() const
{
    // Splits on '\n' only and drops empty lines.
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList CliRun::err_lines() const
{
    return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<QJsonObject> CliRun::json() const
{
    QList<QJsonObject> objects;
    // A line that is not a JSON object yields an empty object, so json() has one entry per
    // non-empty line.
    for (const QString& line : out_lines())
        objects.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return objects;
}

QProcessEnvironment CliProcess::cli_environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These are removed so only the variables a test inserts reach the CLI.
    env.remove(QStringLiteral("ZOVA_ZIP_PASSWORD"));
    env.remove(QStringLiteral("ZOVA_VALIDITY_FILE"));
    env.remove(QStringLiteral("ZOVA_EXTRA_PORTS"));
    // No zova.ini of the user's may supply settings a test means to leave out.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/nonexistent-zova-test"));
    return env;
}

CliProcess::CliProcess(const QStringList& args, const QProcessEnvironment& env)
    : process_(std::make_unique<QProcess>())
{
    process_->setProcessEnvironment(env);
    // The start time is taken before start(), so seconds includes process start-up.
    started_ms_ = QDateTime::currentMSecsSinceEpoch();
    process_->start(QStringLiteral(ZOVA_CLI_PATH), args);
}

CliRun CliProcess::wait(int timeout_ms)
{
    CliRun run;
    run.finished = process_->waitForFinished(timeout_ms);
    if (!run.finished) {
        // A process past the deadline is killed and given up to 5 s to be reaped.
        process_->kill();
        process_->waitForFinished(5000);
    }
    run.seconds = (QDateTime::currentMSecsSinceEpoch() - started_ms_) / 1000.0;
    // A crash or kill gives code -1, not the exit code.
    run.code = process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    // Both streams are read after exit, so they hold everything the process wrote.
    run.out = QString::fromUtf8(process_->readAllStandardOutput());
    run.err = QString::fromUtf8(process_->readAllStandardError());
    return run;
}

CliRun run_cli(const QStringList& args, int timeout_ms, const QProcessEnvironment& env)
{
    return CliProcess(args, env).wait(timeout_ms);
}

} // namespace zova::test
