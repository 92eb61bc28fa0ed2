#pragma once

#include <memory>

#include "serial_transport.h"

namespace spdlog {
class logger;
}

namespace zova {

// A SerialTransport that traces open, close, every write and every read that returned bytes at
// debug level. Records for open, close and write come first, so a failure that follows is
// already traced.
class LoggingTransport : public SerialTransport
{
public:
    // Without a logger the records go to "zova.gui.transport".
    explicit LoggingTransport(const QString& port, int baudrate = 115200, double timeout = 0.0,
                              bool rtscts = true, std::shared_ptr<spdlog::logger> logger = nullptr,
                              std::shared_ptr<Clock> clock = real_clock());

    void open() override;
    void close() override;
    void write(const QByteArray& data) override;
    QByteArray read_some(qsizetype max_bytes = 4096) override;

private:
    std::shared_ptr<spdlog::logger> _logger;
};

} // namespace zova
