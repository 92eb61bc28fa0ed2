#pragma once

#include <memory>
#include <mutex>

#include "sim_device.h"
#include "transport.h"

namespace zova {

// The emulated device in-process, as a Transport on the transport's clock (a VirtualClock in
// tests, so pacing and latency cost no real time). Behaves like a serial link: raw I/O on a
// closed link throws NotOpenError, a dropped link throws SerialPortError from the next read or
// write. flush() waits, on the clock, until the written bytes have crossed the paced line.
class SimTransport : public Transport
{
public:
    explicit SimTransport(SimOptions options = {}, std::shared_ptr<Clock> clock = real_clock());

    void open() override;
    void close() override;
    void write(const QByteArray& data) override;
    QByteArray read_some(qsizetype max_bytes = 4096) override;
    qsizetype in_waiting() override;
    void flush() override;

    bool is_open() const;
    // For inspection and for changing faults between exchanges; lock() while another thread may
    // be using the link.
    SimDevice& device() { return device_; }
    std::mutex& mutex() { return mutex_; }

private:
    void check_link();

    mutable std::mutex mutex_;
    SimDevice device_;
    bool open_ = false;
};

} // namespace zova
