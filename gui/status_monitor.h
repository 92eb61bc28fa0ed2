#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>
#include <QSet>
#include <QString>

#include "clock.h"
#include "status.h"

class QThread;

namespace zova {

class Transport;

// One line for a status record in the diagnostic lines on standard output.
QString status_line(const StatusRecord& record);

// Test mode's periodic reading of the device, on a thread of its own ("StatusMonitorThread",
// a new one at every start). Lives on the GUI thread; its signals are delivered there, in order.
//
// What the loop reports crosses to the GUI thread through a queue under our own mutex, with
// Qt's queued call only as the wake-up: Qt's internal locks are invisible to ThreadSanitizer.
class StatusMonitorWorker : public QObject
{
    Q_OBJECT
public:
    // The link of the moment, or null while no port is open; called from the monitor thread.
    using LinkSource = std::function<std::shared_ptr<Transport>()>;

    explicit StatusMonitorWorker(LinkSource main, int interval_ms = 2500,
                                 std::shared_ptr<Clock> clock = real_clock(),
                                 QObject* parent = nullptr);
    // Stops the loop and waits for every loop thread still running (bounded by their exchanges).
    ~StatusMonitorWorker() override;

    // GUI thread. start returns at once; stop waits for the loop at most STOP_WAIT_MS and then
    // leaves it to end at its next look at the flag.
    void start();
    void stop();
    // A loop thread of this worker has not ended yet.
    bool loop_running() const { return !_alive.isEmpty(); }

    const LinkSource main;
    const int interval_ms;
    static constexpr int STOP_WAIT_MS = 3000;

signals:
    void status_update(const zova::StatusRecord& record);
    void error(const QString& message);
    void finished();
    // Every loop thread has ended; emitted on the GUI thread.
    void idle();

private slots:
    void _deliver();

private:
    struct Event
    {
        enum class Kind { Status, Error, Finished } kind;
        StatusRecord record;
        QString message;
    };

    void _run(quint64 generation);
    bool _still_running(quint64 generation);
    void _pass(quint64 generation, bool& leave, bool& skip_interval);
    void _post(Event event);
    void _reap(QThread* thread);

    std::shared_ptr<Clock> _clock;
    // Guards _running and the generation it belongs to, nothing else. A loop left running by a
    // stop that gave up waiting sees a newer generation and ends, so one loop polls at a time.
    std::mutex _lock;
    bool _running = false;
    quint64 _generation = 0;

    QThread* _thread = nullptr;
    QSet<QThread*> _alive; // GUI thread only

    std::mutex _events_mutex;
    std::deque<Event> _events;
};

} // namespace zova
