#pragma once

#include <memory>
#include <mutex>

namespace zova {

// Every wait of the library goes through a Clock so tests can run the protocol's long timeouts
// in virtual time. Durations are seconds.
class Clock
{
public:
    virtual ~Clock() = default;
    // Monotonic seconds from an arbitrary origin.
    virtual double now() = 0;
    virtual void sleep(double seconds) = 0;
};

class RealClock final : public Clock
{
public:
    double now() override;
    void sleep(double seconds) override;
};

// Shared process-wide real clock.
std::shared_ptr<Clock> real_clock();

// Time advances only when someone sleeps; thread-safe. A scripted link compares now() with the
// arrival times of its replies.
class VirtualClock final : public Clock
{
public:
    double now() override;
    void sleep(double seconds) override;
    void advance(double seconds) { sleep(seconds); }

private:
    std::mutex mutex_;
    double now_ = 0.0;
};

} // namespace zova
