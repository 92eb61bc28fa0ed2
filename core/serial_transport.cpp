/*
 * Adapts SerialIo to the Transport interface, forwarding every operation to the owned SerialIo.
 * read_some always passes the timeout fixed at construction. Only open and close take the exchange
 * lock, so they wait for a running exchange; write, read_some, in_waiting and flush take no lock
 * here.
 */
#include "serial_transport.h"

#include "serial_io.h"

namespace zova {

SerialTransport::SerialTransport(const QString& port, int baudrate, double timeout, bool rtscts,
                                 std::shared_ptr<Clock> clock)
    : Transport(std::move(clock)), port(port), baudrate(baudrate), timeout(timeout), rtscts(rtscts),
      _ser(std::make_unique<SerialIo>())
{
}

SerialTransport::~SerialTransport() = default;

void SerialTransport::open()
{
    ExchangeGuard guard(exchange_lock());
    _ser->open(port, baudrate, rtscts);
}

void SerialTransport::close()
{
    // Waits for a running exchange: the port is never pulled from under it.
    ExchangeGuard guard(exchange_lock());
    _ser->close();
}

void SerialTransport::write(const QByteArray& data)
{
    _ser->write(data);
}

QByteArray SerialTransport::read_some(qsizetype max_bytes)
{
    return _ser->read_some(max_bytes, timeout);
}

qsizetype SerialTransport::in_waiting()
{
    return _ser->in_waiting();
}

void SerialTransport::flush()
{
    _ser->flush();
}

bool SerialTransport::is_open() const
{
    return _ser->is_open();
}

} // namespace zova
