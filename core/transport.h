#pragma once

#include <memory>
#include <mutex>

#include <QByteArray>

#include "clock.h"

namespace zova {

// The byte link to the device. Implementations provide the raw operations; the one polling
// primitive read_until_substring is built here on in_waiting and read_some, so a tracing subclass
// sees every chunk it reads.
//
// One exchange at a time: every public protocol operation holds exchange_lock() for its whole
// run (use ExchangeGuard), so chained operations never interleave with another thread's, and
// close() implementations take it too so a link is never closed under a running exchange.
class Transport
{
public:
    explicit Transport(std::shared_ptr<Clock> clock = real_clock());
    virtual ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual void write(const QByteArray& data) = 0;
    // Never waits: what has arrived, oldest first, at most max_bytes.
    virtual QByteArray read_some(qsizetype max_bytes = 4096) = 0;
    virtual qsizetype in_waiting() = 0;
    // Waits until written bytes have left; discards nothing.
    virtual void flush() {}

    // Polls until needle occurs in what was read or timeout seconds have passed; returns all that
    // was read (possibly nothing). Silence is not an error. May overrun by one read and one
    // 10 ms sleep.
    QByteArray read_until_substring(const QByteArray& needle, double timeout);

    Clock& clock() const { return *clock_; }
    const std::shared_ptr<Clock>& clock_ptr() const { return clock_; }
    std::recursive_mutex& exchange_lock() { return exchange_lock_; }

private:
    std::shared_ptr<Clock> clock_;
    std::recursive_mutex exchange_lock_;
};

using ExchangeGuard = std::lock_guard<std::recursive_mutex>;

} // namespace zova
