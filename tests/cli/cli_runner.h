#pragma once

#include <memory>

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// zova-cli run as a separate process, as a technician's shell would.
namespace zova::test {

struct CliRun
{
    bool finished = false; // false: still running at the deadline (then killed)
    int code = -1;
    QString out;
    QString err;
    double seconds = 0.0;

    QStringList out_lines() const;
    QStringList err_lines() const;
    // Every stdout line parsed as a JSON object.
    QList<QJsonObject> json() const;
};

class CliProcess
{
public:
    CliProcess(const QStringList& args, const QProcessEnvironment& env = cli_environment());
    // Waits for the exit; kills the process at the deadline.
    CliRun wait(int timeout_ms = 60000);
    QProcess& process() { return *process_; }

    // This process's environment without the firmware settings (tests add them explicitly).
    static QProcessEnvironment cli_environment();

private:
    std::unique_ptr<QProcess> process_;
    qint64 started_ms_ = 0;
};

CliRun run_cli(const QStringList& args, int timeout_ms = 60000,
               const QProcessEnvironment& env = CliProcess::cli_environment());

} // namespace zova::test
