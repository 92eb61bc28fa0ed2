/*
 * RealClock reads steady_clock and really sleeps. VirtualClock only moves its mutex-guarded
 * counter forward, so its sleep returns at once and the next now() reflects the elapsed time.
 */
#include "clock.h"

#include <chrono>
#include <thread>

namespace zova {

double RealClock::now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::sleep(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::shared_ptr<Clock> real_clock()
{
    static const auto clock = std::make_shared<RealClock>();
    return clock;
}

double VirtualClock::now()
{
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::sleep(double seconds)
{
    std::lock_guard lock(mutex_);
    if (seconds > 0)
        now_ += seconds;
}

} // namespace zova
