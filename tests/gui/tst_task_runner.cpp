/*
 * Exercises the main window's run_async task runner. Each slot starts a task, often holding it on
 * a semaphore, and checks the window, its log console, its thread and worker lists and any message
 * box while the task runs and after it ends. BoxAnswerer records and dismisses the warning boxes a
 * failing task opens, so their contents can be checked without the test hanging. A ring-buffer
 * spdlog sink captures the diagnostic records. Slots ending in _data supply rows that QtTest feeds
 * to the slot of the same name.
 */
#include <QtTest>

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "errors.h"
#include "main_window.h"
#include "modal_answerer.h"

using namespace zova;

namespace {

// A modal message box as it was when it opened, before it was answered.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString log; // the log console at that moment
    // Whether the main window was enabled as the box opened, which shows whether the runner
    // re-enabled it before reporting.
    bool window_enabled = false;
    // Compared with the window to prove the box is parented to it rather than free-floating.
    QWidget* parent = nullptr;
};

// Answers every message box that opens while it lives from a zero-time timer: records it, then
// clicks its first button (click first, check after, so a failing check never hangs the test).
class BoxAnswerer
{
public:
    // Only a reference is kept, so the window must outlive the answerer.
    explicit BoxAnswerer(const ClassicMainWindow& window) : window(window) {}

    // Boxes in the order they opened; tests wait on its size to know a box has come and gone.
    QList<SeenBox> seen;

private:
    void answer(QWidget* widget)
    {
        // Widgets that are not message boxes are left alone.
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box)
            return;
        // The snapshot is taken before the click, while the box and the window still show their
        // state at opening.
        seen.append({box->windowTitle(), box->text(), box->icon(), window.output->toPlainText(),
                     window.isEnabled(), box->parentWidget()});
        // Clicking the first button closes the box, so the code that opened it can carry on.
        box->buttons().constFirst()->click();
    }

    const ClassicMainWindow& window;
    // Declared after window, so it is built after the reference is bound and destroyed before it;
    // the lambda routes each widget handed over to answer.
    test::ModalAnswerer modal{[this](QWidget* widget) { answer(widget); }};
};

QString last_line(const ClassicMainWindow& window)
{
    // An empty console yields one empty string, so the result is "" rather than an error.
    return window.output->toPlainText().split(QLatin1Char('\n')).constLast();
}

struct Reading
{
    QString firmware;
    int level = 0;
};

// Chooses what the task throws; Unknown throws an int, which is not an exception class at all.
enum class Failure { Task, SerialPort, Standard, Empty, Unknown };

} // namespace

// Lets Failure be used as a QTest data column.
Q_DECLARE_METATYPE(Failure)

class TestTaskRunner : public QObject
{
    Q_OBJECT

private slots:
    void failing_task_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");
        // message is the text the box must show; kind is the type name expected ahead of it in the
        // error record.
        QTest::newRow("task error")
            << Failure::Task << QStringLiteral("Impossibile entrare in Script")
            << QStringLiteral("zova::TaskError");
        QTest::newRow("serial port")
            << Failure::SerialPort << QStringLiteral("Dispositivo scollegato: è sparito")
            << QStringLiteral("zova::SerialPortError");
        QTest::newRow("any std::exception, UTF-8")
            << Failure::Standard << QStringLiteral("perché no")
            << QStringLiteral("std::runtime_error");
        // Even with an empty message a box still appears, and its text is empty.
        QTest::newRow("empty message")
            << Failure::Empty << QString() << QStringLiteral("zova::TaskError");
        // With nothing typed to report, the fallback text stands alone in the record, with no type
        // prefix.
        QTest::newRow("not an exception")
            << Failure::Unknown << QStringLiteral("Errore sconosciuto") << QString();
    }

    void failing_task()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, message);
        QFETCH(QString, kind);
        ClassicMainWindow window(true);
        // The diagnostic records, to see the error record come before the box.
        auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        // "%v" keeps only the message text, so records compare without timestamps or levels.
        records->set_pattern("%v");
        window.logger->sinks().push_back(records);
        // The old level is saved and restored after the box, so debug output does not leak past
        // this test.
        const auto level = window.logger->level();
        window.logger->set_level(spdlog::level::debug);

        bool done_called = false;
        BoxAnswerer boxes(window);
        window.run_async(
            [failure, message]() -> QVariant {
                switch (failure) {
                case Failure::Task:
                    throw TaskError(message);
                case Failure::SerialPort:
                    throw SerialPortError(message);
                case Failure::Standard:
                    throw std::runtime_error(message.toStdString());
                case Failure::Empty:
                    throw TaskError(QString());
                case Failure::Unknown:
                    throw 42;
                }
                // Reached only if failure held a value outside the enum; it keeps every path
                // returning a QVariant.
                return {};
            },
            [&](const QVariant&) { done_called = true; });
        // Disabling happens inside run_async before it returns, with no event loop needed.
        QVERIFY(!window.isEnabled());

        // QTRY spins the event loop until the task fails and its box has been opened and answered.
        QTRY_COMPARE(boxes.seen.size(), 1);
        const SeenBox box = boxes.seen.at(0);
        std::vector<std::string> at_box = records->last_formatted();
        // Removes the sink pushed above, leaving the logger as it was.
        window.logger->sinks().pop_back();
        window.logger->set_level(level);

        QCOMPARE(box.title, QStringLiteral("Operazione"));
        QCOMPARE(box.text, message);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.parent, &window);
        QVERIFY(box.window_enabled);
        // The console's "Errore: " line is written only after the box closes, not before.
        QVERIFY(!box.log.contains(QStringLiteral("Errore: ")));
        QCOMPARE(last_line(window), QStringLiteral("Errore: ") + message);
        QVERIFY(!done_called);
        QVERIFY(window._threads.isEmpty());
        QVERIFY(window._workers.isEmpty());

        // For the first row this is "Operazione fallita\nzova::TaskError: Impossibile entrare in
        // Script"; for the last, "Operazione fallita\nErrore sconosciuto".
        const QString expected_record =
            QStringLiteral("Operazione fallita\n") +
            (kind.isEmpty() ? message : kind + QStringLiteral(": ") + message);
        bool found = false;
        for (const std::string& record : at_box)
            found = found || QString::fromStdString(record).trimmed() == expected_record.trimmed();
        QVERIFY2(found, qPrintable(expected_record));
    }

    void returned_value_reaches_completion_after_enabling_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << QVariant(QStringLiteral("codice pod = IT001"));
        QTest::newRow("boolean") << QVariant(false);
        // A null QVariant must also reach completion as it is.
        QTest::newRow("null") << QVariant();
    }

    void returned_value_reaches_completion_after_enabling()
    {
        QFETCH(QVariant, value);
        ClassicMainWindow window(false);
        std::optional<QVariant> received;
        bool enabled_in_completion = false;
        bool threads_forgotten = false;
        window.run_async([value] { return value; },
                         [&](const QVariant& result) {
                             received = result;
                             enabled_in_completion = window.isEnabled();
                             // Sampled inside completion, so it shows the thread was forgotten
                             // before completion ran.
                             threads_forgotten = window._threads.isEmpty();
                         });
        QTRY_VERIFY(received.has_value());
        QCOMPARE(*received, value);
        QVERIFY(enabled_in_completion);
        QVERIFY(threads_forgotten);
        QVERIFY(window._workers.isEmpty());
    }

    void result_of_any_type()
    {
        ClassicMainWindow window(false);
        std::optional<Reading> received;
        window.run_async(
            [] {
                return QVariant::fromValue(Reading{QStringLiteral("2.1"), 17});
            },
            [&](const QVariant& result) { received = result.value<Reading>(); });
        QTRY_VERIFY(received.has_value());
        QCOMPARE(received->firmware, QStringLiteral("2.1"));
        QCOMPARE(received->level, 17);
    }

    void task_lines_come_before_completion_and_window_is_disabled_meanwhile()
    {
        ClassicMainWindow window(true);
        QSemaphore go;
        QString log_at_completion;
        bool task_thread_differs = false;
        window.run_async(
            [&] {
                go.acquire();
                // Proves the task body ran off the GUI thread.
                task_thread_differs = QThread::currentThread() != window.thread();
                window.log(QStringLiteral("riga 1 dal task"));
                window.dbg(QStringLiteral("riga 2 dal task"));
                return QVariant(true);
            },
            [&](const QVariant&) { log_at_completion = window.output->toPlainText(); });
        // run_async logs its debug line synchronously, before the task is released.
        QCOMPARE(last_line(window), QStringLiteral("[DEBUG] Thread async avviato per task"));
        QVERIFY(!window.isEnabled());
        // Children report disabled too, since disabling the window disables everything inside it.
        QVERIFY(!window.menuBar()->isEnabled());
        QVERIFY(!window.btn_open->isEnabled());
        QVERIFY(!window.output->isEnabled());
        QCOMPARE(window._threads.size(), 1);
        QCOMPARE(window._workers.size(), 1);
        // Only now may the task log its lines and finish.
        go.release();

        QTRY_VERIFY(!log_at_completion.isEmpty());
        QVERIFY(task_thread_differs);
        // Lines logged from the worker thread reach the console before completion reads it; dbg
        // adds the "[DEBUG] " prefix.
        QVERIFY(
            log_at_completion.endsWith(QStringLiteral("riga 1 dal task\n[DEBUG] riga 2 dal task")));
        QVERIFY(window.isEnabled());
    }

    void dialog_target_leaves_main_window_alone()
    {
        ClassicMainWindow window(false);
        QDialog dialog(&window);
        QSemaphore go;
        bool window_enabled_meanwhile = false;
        // Starts true so the check fails if the sample is never taken.
        bool dialog_enabled_meanwhile = true;
        bool done = false;
        window.run_async(
            [&] {
                go.acquire();
                return QVariant();
            },
            [&](const QVariant&) { done = true; }, &dialog);
        // Sampled while the task is still held on the semaphore.
        window_enabled_meanwhile = window.isEnabled();
        dialog_enabled_meanwhile = dialog.isEnabled();
        go.release();
        QTRY_VERIFY(done);
        QVERIFY(window_enabled_meanwhile);
        QVERIFY(!dialog_enabled_meanwhile);
        QVERIFY(dialog.isEnabled());
        QVERIFY(window.isEnabled());
    }

    void destroyed_target_is_skipped()
    {
        ClassicMainWindow window(false);
        auto* dialog = new QDialog(&window);
        QSemaphore go;
        bool done = false;
        window.run_async(
            [&] {
                go.acquire();
                return QVariant();
            },
            [&](const QVariant&) { done = true; }, dialog);
        // The target dies mid-task; the runner must still finish and call completion without
        // touching it.
        delete dialog;
        go.release();
        QTRY_VERIFY(done);
        QVERIFY(window.isEnabled());
        QVERIFY(window._threads.isEmpty());
    }

    void no_suspend_disables_nothing()
    {
        ClassicMainWindow window(false);
        QSemaphore go;
        bool done = false;
        window.run_async(
            [&] {
                go.acquire();
                return QVariant();
            },
            [&](const QVariant&) { done = true; }, nullptr, false);
        QVERIFY(window.isEnabled());
        window.setEnabled(false); // not the runner's to undo
        go.release();
        QTRY_VERIFY(done);
        QVERIFY(!window.isEnabled());
    }

    void threads_and_workers_are_released()
    {
        ClassicMainWindow window(false);
        int done = 0;
        // Each QPointer turns null when its object is destroyed, so the list can watch deletion.
        QList<QPointer<QObject>> objects;
        for (int i = 0; i < 3; ++i) {
            window.run_async([i] { return QVariant(i); }, [&](const QVariant&) { ++done; }, nullptr,
                             false);
        }
        for (QThread* thread : std::as_const(window._threads))
            objects.append(thread);
        for (Worker* worker : std::as_const(window._workers))
            objects.append(worker);
        // Three threads plus three workers, taken right after the calls before the event loop has
        // run.
        QCOMPARE(objects.size(), 6);
        QTRY_COMPARE(done, 3);
        QVERIFY(window._threads.isEmpty());
        QVERIFY(window._workers.isEmpty());
        for (const QPointer<QObject>& object : std::as_const(objects))
            QTRY_VERIFY(object.isNull());
    }

    void closing_waits_for_running_tasks()
    {
        ClassicMainWindow window(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSemaphore go;
        QSemaphore started;
        bool done_called = false;
        window.run_async(
            [&] {
                started.release();
                go.acquire();
                window.log(QStringLiteral("fine del task"));
                return QVariant(true);
            },
            [&](const QVariant&) { done_called = true; });
        // Waits until the task is running, so the close below is attempted mid-task.
        started.acquire();
        // Kept as a QPointer to see the thread object deleted later.
        QPointer<QThread> thread = *window._threads.cbegin();

        // close is refused while a task runs; the window stays visible and says why in the
        // console.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(last_line(window),
                 QStringLiteral("Chiusura in attesa del termine delle operazioni in corso…"));
        window.act_exit->trigger(); // asked twice: said once
        QCOMPARE(last_line(window),
                 QStringLiteral("Chiusura in attesa del termine delle operazioni in corso…"));
        QVERIFY(thread && thread->isRunning());

        go.release();
        // Once the task ends the window completes the deferred close by itself.
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(last_line(window), QStringLiteral("fine del task"));
        QVERIFY(!done_called); // no dialog opens on a window being closed
        QVERIFY(window._threads.isEmpty());
        QTRY_VERIFY(thread.isNull());
    }

    void destroying_the_window_waits_for_running_tasks()
    {
        // Heap-allocated so it can be deleted while the task is still running.
        auto* window = new ClassicMainWindow(false);
        QSemaphore started;
        // Atomic because the task thread writes it and the test thread reads it.
        std::atomic<bool> finished{false};
        window->run_async([&] {
            started.release();
            QThread::msleep(100); // a short exchange still under way
            window->log(QStringLiteral("dopo la chiusura"));
            finished = true;
            return QVariant();
        });
        started.acquire();
        // The destructor blocks until the task ends, including its log call into the window, so
        // finished is already true.
        delete window;
        QVERIFY(finished);
    }
};

QTEST_MAIN(TestTaskRunner)
#include "tst_task_runner.moc"
