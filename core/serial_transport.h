#pragma once

#include <memory>

#include <QString>

#include "transport.h"

namespace zova {

class SerialIo;

// The link on a real serial port (Qt SerialPort): 8N1, RTS/CTS by default, reads that never wait.
// The QSerialPort lives on a private I/O thread; any thread may call these operations. A port
// that vanishes is recorded once and raised as SerialPortError by the next read or write; a line
// that stops taking bytes (flow control) fails the same way once write or flush gives up on it.
class SerialTransport : public Transport
{
public:
    explicit SerialTransport(const QString& port, int baudrate = 115200, double timeout = 0.0,
                             bool rtscts = true, std::shared_ptr<Clock> clock = real_clock());
    ~SerialTransport() override;

    void open() override;
    void close() override;
    void write(const QByteArray& data) override;
    QByteArray read_some(qsizetype max_bytes = 4096) override;
    qsizetype in_waiting() override;
    void flush() override;

    bool is_open() const;

    const QString port;
    const int baudrate;
    const double timeout;
    const bool rtscts;

private:
    // The port and its thread; the port itself is open only between open() and close().
    std::unique_ptr<SerialIo> _ser;
};

} // namespace zova
