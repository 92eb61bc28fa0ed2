#pragma once

#include <exception>
#include <functional>

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QThread;
class QWidget;

namespace zova {

// A background task: runs on a thread of its own and returns a result of any type (wrap it with
// QVariant::fromValue), or throws. Callers bind their arguments into the callable.
using Task = std::function<QVariant()>;
// Runs on the GUI thread with the task's result, only when the task did not throw.
using Completion = std::function<void(const QVariant&)>;

// What a task left behind: its result, or the error it threw.
struct TaskOutcome
{
    QVariant result;
    std::exception_ptr error;
    QString message;     // the error's own text, shown to the user
    QString description; // kind and message, for the diagnostic log

    bool failed() const { return error != nullptr; }
};

// The user-facing text of any error: zova::Error's Italian message, any other std::exception's
// what() as UTF-8.
QString error_message(const std::exception_ptr& error);
// "<kind>: <message>", the kind being the error's class name.
QString error_description(const std::exception_ptr& error);

struct TaskContext
{
    QThread* thread = nullptr;
    bool suspend = true;
    QPointer<QWidget> target; // a dialog may be gone by the time the task ends
    Completion on_done;
};

// Runs one task on the thread it has been moved to. Created without a parent; the main window
// owns it until the task's completion has been handled.
class Worker : public QObject
{
    Q_OBJECT
public:
    explicit Worker(Task fn);

    Task fn;
    TaskContext _ctx;

public slots:
    void run();

signals:
    // Queued to the GUI thread behind any log lines the task sent before it.
    void finished(const zova::TaskOutcome& outcome);
};

} // namespace zova

Q_DECLARE_METATYPE(zova::TaskOutcome)
