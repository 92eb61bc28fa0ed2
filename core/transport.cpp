#include "transport.h"

namespace zova {

Transport::Transport(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

Transport::~Transport() = default;

QByteArray Transport::read_until_substring(const QByteArray& needle, double timeout)
{
    const double start = clock_->now();
    QByteArray buffer;
    // The time is compared only before a pass: a call may overrun by one read and one sleep.
    while (clock_->now() - start < timeout) {
        const qsizetype n = in_waiting();
        const QByteArray chunk = read_some(n > 0 ? n : 1);
        if (!chunk.isEmpty()) {
            buffer += chunk;
            if (buffer.contains(needle))
                break;
        } else {
            clock_->sleep(0.01);
        }
    }
    return buffer;
}

} // namespace zova
