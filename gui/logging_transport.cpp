/*
 * Implements the tracing transport: each override writes a debug record and then defers to
 * SerialTransport, except read_some, which traces after reading.
 */
#include "logging_transport.h"

#include <spdlog/spdlog.h>

#include "startup.h"
#include "text.h"

namespace zova {

LoggingTransport::LoggingTransport(const QString& port, int baudrate, double timeout, bool rtscts,
                                   std::shared_ptr<spdlog::logger> logger,
                                   std::shared_ptr<Clock> clock)
    : SerialTransport(port, baudrate, timeout, rtscts, std::move(clock)),
      _logger(logger ? std::move(logger) : get_logger(LOGGER_TRANSPORT))
{
}

void LoggingTransport::open()
{
    _logger->debug("open port={} baud={}", port.toStdString(), baudrate);
    SerialTransport::open();
}

void LoggingTransport::close()
{
    _logger->debug("close");
    SerialTransport::close();
}

void LoggingTransport::write(const QByteArray& data)
{
    // Rendering a firmware chunk costs more than writing it; skip it when nobody listens.
    if (_logger->should_log(spdlog::level::debug))
        _logger->debug("TX {}", byte_literal(data).toStdString());
    SerialTransport::write(data);
}

QByteArray LoggingTransport::read_some(qsizetype max_bytes)
{
    QByteArray data = SerialTransport::read_some(max_bytes);
    // An empty read, such as a timeout with nothing received, leaves no record.
    if (!data.isEmpty() && _logger->should_log(spdlog::level::debug))
        _logger->debug("RX {}", byte_literal(data).toStdString());
    return data;
}

} // namespace zova
