/*
 * Polls the device from a new QThread at each start, whose loop fetches the current link, enters
 * script mode when needed, reads a status record and posts it. Each outcome becomes an event on a
 * deque under _events_mutex, and a queued call to _deliver drains it on the GUI thread as signals,
 * in the order they were posted. A loop goes on only while _running is set and its generation is
 * current. stop clears the flag and waits a bounded time, and _reap disposes of finished threads.
 */
#include "status_monitor.h"

#include <QDeadlineTimer>
#include <QThread>

#include "errors.h"
#include "modes.h"
#include "stdout_lines.h"
#include "task_runner.h"
#include "transport.h"

namespace zova {

namespace {

QString field(const std::optional<QString>& value)
{
    // An absent field prints as null and a present one in double quotes, so "I TIM" becomes "\"I
    // TIM\"".
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("null");
}

std::shared_ptr<Transport> current_link(const StatusMonitorWorker::LinkSource& main)
{
    std::shared_ptr<Transport> link = main();
    // A null link throws NotOpenError, which _pass reports as an error event.
    if (!link)
        throw NotOpenError();
    return link;
}

} // namespace

QString status_line(const StatusRecord& record)
{
    return QStringLiteral("{ingresso: %1, uscita: %2, gestore: %3, livello: %4}")
        .arg(field(record.ingresso), field(record.uscita), field(record.gestore),
             field(record.livello));
}

StatusMonitorWorker::StatusMonitorWorker(LinkSource main, int interval_ms,
                                         std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), main(std::move(main)), interval_ms(interval_ms), _clock(std::move(clock))
{
    qRegisterMetaType<zova::StatusRecord>();
}

// Unlike stop, this waits without a deadline for each thread not yet reaped and then deletes it;
// reaped threads have already left _alive.
StatusMonitorWorker::~StatusMonitorWorker()
{
    {
        std::lock_guard lock(_lock);
        _running = false;
    }
    for (QThread* thread : std::as_const(_alive)) {
        thread->wait();
        delete thread;
    }
}

void StatusMonitorWorker::start()
{
    quint64 generation = 0;
    {
        std::lock_guard lock(_lock);
        // A second start while running does nothing; otherwise the thread's function captures the
        // new generation.
        if (_running)
            return;
        _running = true;
        generation = ++_generation;
    }
    QThread* thread = QThread::create([this, generation] { _run(generation); });
    thread->setObjectName(QStringLiteral("StatusMonitorThread"));
    // The worker is the context object, so _reap runs on the worker's own thread, the GUI thread.
    connect(thread, &QThread::finished, this, [this, thread] { _reap(thread); });
    _alive.insert(thread);
    _thread = thread;
    thread->start();
}

void StatusMonitorWorker::stop()
{
    {
        std::lock_guard lock(_lock);
        if (!_running)
            return;
        _running = false;
    }
    if (_thread) {
        _thread->quit();
        // A thread that outlives the wait stays in _alive until it has ended.
        _thread->wait(QDeadlineTimer(STOP_WAIT_MS));
        // Forgetting the thread lets a later start go ahead even if this loop is still winding
        // down, and the newer generation then makes the old loop end.
        _thread = nullptr;
    }
}

void StatusMonitorWorker::_reap(QThread* thread)
{
    // A thread that is not in _alive is ignored.
    if (!_alive.remove(thread))
        return;
    if (_thread == thread)
        _thread = nullptr;
    thread->deleteLater();
    if (_alive.isEmpty())
        emit idle();
}

bool StatusMonitorWorker::_still_running(quint64 generation)
{
    std::lock_guard lock(_lock);
    return _running && _generation == generation;
}

void StatusMonitorWorker::_run(quint64 generation)
{
    while (_still_running(generation)) {
        // With no link, the loop only waits 0.5 s and asks again, posting nothing.
        if (!main()) {
            _clock->sleep(0.5);
            continue;
        }
        bool leave = false;
        bool skip_interval = false;
        _pass(generation, leave, skip_interval);
        if (leave)
            break;
        // skip_interval is set only after a failed entry into Script, which has already slept its
        // interval.
        if (skip_interval)
            continue;
        // Sliced so that a stop is seen within about 100 ms.
        for (int slice = 0; slice < interval_ms / 100; ++slice) {
            // An interval of 2500 ms gives 25 slices of 0.1 s, and an interval under 100 ms gives
            // no slices and no pause.
            if (!_still_running(generation))
                break;
            _clock->sleep(0.1);
        }
    }
    // Finished is posted once the loop ends, whichever way it left.
    _post({Event::Kind::Finished, {}, {}});
}

void StatusMonitorWorker::_pass(quint64 generation, bool& leave, bool& skip_interval)
{
    try {
        if (!_still_running(generation)) {
            leave = true;
            return;
        }
        {
            // This link is held only inside this block, and the read below asks the source for the
            // link again.
            const std::shared_ptr<Transport> link = current_link(main);
            if (!is_script_mode(*link) && !enter_script(*link)) {
                _post({Event::Kind::Error, {}, QStringLiteral("Impossibile entrare in Script")});
                // One whole interval, without looking at the flag.
                _clock->sleep(interval_ms / 1000.0);
                skip_interval = true;
                return;
            }
        }
        const std::shared_ptr<Transport> link = current_link(main);
        const StatusRecord record = read_status(*link, 3.0);
        print_stdout_line(QStringLiteral("[DEBUG] Status read: ") + status_line(record));
        _post({Event::Kind::Status, record, {}});
    } catch (const SerialPortError& e) {
        // Serial errors are caught first so they get their own prefix; anything else goes through
        // error_message.
        print_stdout_line(QStringLiteral("[DEBUG] Error: ") + e.message());
        _post({Event::Kind::Error, {}, QStringLiteral("Errore seriale: ") + e.message()});
    } catch (...) {
        const QString message = error_message(std::current_exception());
        print_stdout_line(QStringLiteral("[DEBUG] Error: ") + message);
        _post({Event::Kind::Error, {}, QStringLiteral("Errore: ") + message});
    }
}

void StatusMonitorWorker::_post(Event event)
{
    {
        std::lock_guard lock(_events_mutex);
        _events.push_back(std::move(event));
    }
    // One wake-up is queued per event, but _deliver empties the whole deque, so later wake-ups may
    // find it empty and return at once.
    QMetaObject::invokeMethod(this, "_deliver", Qt::QueuedConnection);
}

void StatusMonitorWorker::_deliver()
{
    for (;;) {
        Event event;
        {
            std::lock_guard lock(_events_mutex);
            if (_events.empty())
                return;
            event = std::move(_events.front());
            _events.pop_front();
        }
        switch (event.kind) {
        case Event::Kind::Status:
            emit status_update(event.record);
            break;
        case Event::Kind::Error:
            emit error(event.message);
            break;
        case Event::Kind::Finished:
            emit finished();
            break;
        }
    }
}

} // namespace zova
