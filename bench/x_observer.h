#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

// Watches an X server from outside for a process's first top-level window: when the server maps
// it, and when the first drawing lands in it (DAMAGE). Event-driven, so the watcher takes no CPU
// from the program being timed.
namespace zova::bench {

using Clock = std::chrono::steady_clock;

struct WindowTimes
{
    Clock::time_point mapped;
    Clock::time_point painted;
};

class XObserver
{
public:
    // Throws std::runtime_error when the display cannot be opened or lacks DAMAGE.
    explicit XObserver(const std::string& display);
    ~XObserver();
    XObserver(const XObserver&) = delete;
    XObserver& operator=(const XObserver&) = delete;

    // Waits until a window whose _NET_WM_PID is pid has been mapped and drawn into; nullopt when
    // that has not happened within timeout or the process has ended.
    std::optional<WindowTimes> wait_for_window(pid_t pid, std::chrono::milliseconds timeout);
    // Reads and drops whatever the server has sent since.
    void drain();

private:
    std::optional<pid_t> window_pid(unsigned window);

    struct Impl;
    Impl* d;
};

// Starts a private Xvfb (-displayfd) and returns its display name (":N"); throws on failure.
std::string start_xvfb(pid_t& xvfb_pid);

} // namespace zova::bench
