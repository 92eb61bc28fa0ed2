/*
 * Turns SIGTERM and SIGINT into a window close on Unix. The signal handler writes one byte into a
 * socket pair, and a notifier on the GUI thread reads it and calls close(). On other platforms
 * both functions do nothing.
 */
#include "quit_signals.h"

#include <QWidget>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#endif

namespace zova {

#ifdef Q_OS_UNIX

namespace {

// The handler may only write a byte; the GUI thread reads it through a notifier.
int quit_pipe[2] = {-1, -1};

void on_quit_signal(int)
{
    const char byte = 1;
    // write is async-signal-safe, so it may be called from the handler.
    [[maybe_unused]] const ssize_t written = ::write(quit_pipe[0], &byte, 1);
}

} // namespace

void catch_quit_signals()
{
    // A second call returns at once, as does a failed socketpair; the latter leaves the default
    // signal actions in place.
    if (quit_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, quit_pipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that the signal interrupts are restarted instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void connect_quit_signals(QWidget* window)
{
    if (quit_pipe[1] < 0)
        return;
    // The notifier is owned by window. A byte written before this point is still read once the
    // event loop runs.
    auto* notifier = new QSocketNotifier(quit_pipe[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte = 0;
        // One byte is consumed per activation, so each signal leads to one close().
        [[maybe_unused]] const ssize_t got = ::read(quit_pipe[1], &byte, 1);
        window->close();
    });
}

#else

void catch_quit_signals() {}
void connect_quit_signals(QWidget*) {}

#endif

} // namespace zova
