#pragma once

#include <memory>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zova::test {

// zova-sim on a pseudo-terminal for one test, with its command log in a temporary folder.
class SimProcess
{
public:
    // Starts the emulator with args; empty port() when it did not come up (error() says why).
    SimProcess(const QString& program, const QStringList& args);
    // SIGTERM, then waits for the exit.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    QString port() const { return port_; }
    QString error() const { return error_; }
    // The commands the device received so far, one per entry, as b'...' renderings.
    QStringList commands() const;
    // Ends it with SIGTERM; true when it exited cleanly with status 0.
    bool stop();

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QString port_;
    QString error_;
};

} // namespace zova::test
