/*
 * Helpers that the zova-cli tests share. start_sim launches the emulator process and stops the
 * whole run if it has no port. Device opens a SerialTransport on that port for its lifetime, for
 * reading state back after the CLI has exited. File helpers and sample_config give the tests their
 * inputs.
 */
#pragma once

// What the zova-cli tests share: emulators, files, a sample configuration.
#include <QFile>
#include <QtTest>

#include <memory>

#include "config.h"
#include "serial_transport.h"
#include "sim_process.h"

namespace zova::test {

inline const QString PASSWORD = QStringLiteral("cli-test-pass-phrase-42");
inline const QString MARKER = QStringLiteral(".cli_validity_marker");

inline std::unique_ptr<SimProcess> start_sim(const QStringList& args = {})
{
    auto sim = std::make_unique<SimProcess>(QStringLiteral(ZOVA_SIM_PATH), args);
    // An empty port means the emulator did not start; qFatal ends the test binary instead of the
    // test.
    if (sim->port().isEmpty())
        qFatal("zova-sim did not start: %s", qPrintable(sim->error()));
    return sim;
}

// The device's state as the console would read it, after the CLI has let go of the port.
struct Device
{
    SerialTransport link;
    // The port is open from construction to destruction, so a Device must go out of scope or be
    // closed before the next CLI run on that port.
    explicit Device(const QString& port) : link(port) { link.open(); }
    ~Device() { link.close(); }
};

inline void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline Config sample_config()
{
    Config c;
    c.pod = QStringLiteral("IT001E00000042");
    c.cli = {QStringLiteral("+393330000001"), QStringLiteral("+393330000002")};
    c.stato = true;
    c.case_ = false;
    c.cmd_distacco = QStringLiteral("STACCA $POD");
    c.cmd_ripristino = QStringLiteral("RIATTACCA $POD");
    c.cmd_stato = QStringLiteral("STATO $POD");
    c.cmd_reset = QStringLiteral("RESET $POD");
    c.rsp_distacco = QStringLiteral("$POD staccata");
    c.rsp_ripristino = QStringLiteral("$POD riattaccata");
    c.rsp_stato = QStringLiteral("$POD in=$IN out=$OUT");
    c.rsp_reset = QStringLiteral("$POD reset $ESITO");
    return c;
}

inline QStringList args_with_port(QStringList args, const QString& port)
{
    // args is taken by value, so the caller's list is unchanged.
    return args << QStringLiteral("--port") << port;
}

} // namespace zova::test
