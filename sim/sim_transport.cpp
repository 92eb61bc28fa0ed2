/*
 * Wraps a SimDevice as a Transport. Each raw call takes mutex_, checks that the link is open and
 * not dropped, then forwards to the device, so the device never runs on two threads at once.
 * flush() reads under the lock when the last written byte crosses the line, then sleeps on the
 * clock outside the lock.
 */
#include "sim_transport.h"

#include "errors.h"

namespace zova {

SimTransport::SimTransport(SimOptions options, std::shared_ptr<Clock> clock)
    : Transport(clock), device_(std::move(clock), std::move(options))
{
}

void SimTransport::open()
{
    std::lock_guard lock(mutex_);
    open_ = true;
}

void SimTransport::close()
{
    ExchangeGuard guard(exchange_lock());
    std::lock_guard lock(mutex_);
    open_ = false;
}

bool SimTransport::is_open() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

void SimTransport::check_link()
{
    if (!open_)
        throw NotOpenError();
    if (device_.link_dropped())
        throw SerialPortError(QStringLiteral("Input/output error"));
}

void SimTransport::write(const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    check_link();
    device_.receive(data);
}

QByteArray SimTransport::read_some(qsizetype max_bytes)
{
    std::lock_guard lock(mutex_);
    check_link();
    return device_.take_output(max_bytes);
}

qsizetype SimTransport::in_waiting()
{
    std::lock_guard lock(mutex_);
    if (!open_)
        throw NotOpenError();
    // A dropped link reads as nothing waiting here rather than throwing.
    return device_.link_dropped() ? 0 : device_.output_ready();
}

void SimTransport::flush()
{
    double until;
    {
        std::lock_guard lock(mutex_);
        check_link();
        until = device_.input_done_at();
    }
    const double wait = until - clock().now();
    if (wait > 0)
        clock().sleep(wait);
}

} // namespace zova
