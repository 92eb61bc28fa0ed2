/*
 * Plays a device on a virtual clock. Each write is recorded with its time and schedules a reply as
 * arrivals at absolute times. The reply is the next queued one, or the responder's once the queue
 * is empty. read_some and in_waiting move the arrivals whose time has come into the receive
 * buffer.
 */
#include "scripted_transport.h"

#include <algorithm>

namespace zova::test {

ScriptedTransport::ScriptedTransport(std::shared_ptr<VirtualClock> clock)
    : Transport(clock), clock_(std::move(clock))
{
}

void ScriptedTransport::queue_reply(const QList<Chunk>& chunks)
{
    queue_.append(chunks);
}

void ScriptedTransport::inject(const QByteArray& bytes, double delay)
{
    schedule({{bytes, delay}});
}

void ScriptedTransport::schedule(const QList<Chunk>& chunks)
{
    const double now = clock_->now();
    for (const Chunk& c : chunks)
        pending_.append({now + c.delay, c.bytes});
    // A stable sort keeps chunks due at the same time in the order they were given.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
}

void ScriptedTransport::write(const QByteArray& data)
{
    writes.append({data, clock_->now()});
    if (!queue_.isEmpty())
        schedule(queue_.takeFirst());
    else if (responder_)
        schedule(responder_(data));
}

QByteArray ScriptedTransport::arrived()
{
    const double now = clock_->now();
    // The small tolerance keeps an arrival due exactly now from being missed through rounding of
    // now + delay.
    while (!pending_.isEmpty() && pending_.first().at <= now + 1e-9)
        rx_ += pending_.takeFirst().bytes;
    return rx_;
}

QByteArray ScriptedTransport::read_some(qsizetype max_bytes)
{
    ++read_calls;
    arrived();
    QByteArray out = rx_.left(max_bytes);
    rx_.remove(0, out.size());
    return out;
}

qsizetype ScriptedTransport::in_waiting()
{
    ++in_waiting_calls;
    const qsizetype n = arrived().size();
    // A lying link still collects arrivals into the buffer, so read_some returns them, but it
    // reports zero waiting.
    return in_waiting_lies_ ? 0 : n;
}

QList<QByteArray> ScriptedTransport::written() const
{
    QList<QByteArray> out;
    for (const Write& w : writes)
        out.append(w.data);
    return out;
}

} // namespace zova::test
