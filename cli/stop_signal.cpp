/*
 * Turns SIGINT and SIGTERM into a lock-free atomic flag. catch_stop_signals installs the handler
 * and stop_requested polls the flag; the handler only stores true.
 */
#include "stop_signal.h"

#include <atomic>
#include <csignal>

namespace zova::cli {

namespace {

std::atomic<bool> stop_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void on_stop_signal(int)
{
    stop_flag.store(true);
}

} // namespace

void catch_stop_signals()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested()
{
    return stop_flag.load();
}

} // namespace zova::cli
