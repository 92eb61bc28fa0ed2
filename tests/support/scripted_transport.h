#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>

#include "clock.h"
#include "transport.h"

namespace zova::test {

// A scripted device on a virtual clock: replies are queued per write, each chunk arriving a
// given number of virtual seconds after that write; every write and flush is recorded with the
// virtual time it happened at.
class ScriptedTransport : public Transport
{
public:
    struct Chunk
    {
        QByteArray bytes;
        double delay = 0.0; // seconds after the write that triggers it
    };
    struct Write
    {
        QByteArray data;
        double at;
    };
    using Responder = std::function<QList<Chunk>(const QByteArray& written)>;

    explicit ScriptedTransport(
        std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>());

    // The reply to the next write not yet answered by the queue (FIFO). An empty list: silence.
    void queue_reply(const QList<Chunk>& chunks);
    void queue_reply(const QByteArray& bytes, double delay = 0.0) { queue_reply({{bytes, delay}}); }
    // Answers writes once the queue is empty; without one those writes get no reply.
    void set_responder(Responder responder) { responder_ = std::move(responder); }
    // Bytes that arrive delay seconds from now whatever is written (stale input, chatter).
    void inject(const QByteArray& bytes, double delay = 0.0);
    // A link whose count of waiting bytes is always 0 although bytes arrive.
    void set_in_waiting_lies(bool lies) { in_waiting_lies_ = lies; }

    void open() override { open_ = true; }
    void close() override { open_ = false; }
    void write(const QByteArray& data) override;
    QByteArray read_some(qsizetype max_bytes = 4096) override;
    qsizetype in_waiting() override;
    void flush() override { ++flushes; }

    VirtualClock& vclock() const { return *clock_; }
    double now() const { return clock_->now(); }
    QList<QByteArray> written() const;

    QList<Write> writes;
    int flushes = 0;
    int in_waiting_calls = 0;
    int read_calls = 0;
    bool open_ = false;

private:
    struct Arrival
    {
        double at;
        QByteArray bytes;
    };
    void schedule(const QList<Chunk>& chunks);
    QByteArray arrived();

    std::shared_ptr<VirtualClock> clock_;
    QList<QList<Chunk>> queue_;
    Responder responder_;
    QList<Arrival> pending_;
    QByteArray rx_;
    bool in_waiting_lies_ = false;
};

} // namespace zova::test
