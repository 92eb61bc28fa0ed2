/*
 * Main window of the console: owns the single serial link, the current configuration and its file,
 * the log console, and the runner that executes device work on worker threads. The link lives in a
 * mutex-guarded shared pointer, so each task takes its own reference; log lines from any thread
 * reach the console through a queued signal. run_async starts each task on its own QThread and
 * routes the outcome to _worker_finished, which re-enables the disabled widget, reports failure or
 * calls the completion. A close request while tasks or status monitors still run is deferred and
 * retried each time one of them ends.
 */
#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "config_dialog.h"
#include "config_file.h"
#include "default_config.h"
#include "errors.h"
#include "help_texts.h"
#include "logging_transport.h"
#include "program_files.h"
#include "serial_port_dialog.h"
#include "serial_ports.h"
#include "serial_transport.h"
#include "startup.h"
#include "status_monitor.h"

namespace zova {

namespace {

const QString FILE_FILTERS = QStringLiteral("File TXT (*.txt);;Tutti (*.*)");
constexpr int STATUS_MESSAGE_MS = 3000;

// A null logger writes nothing, and any exception from spdlog is swallowed.
void log_quietly(spdlog::logger* logger, spdlog::level::level_enum level, const QString& text)
{
    if (!logger)
        return;
    try {
        logger->log(level, text.toStdString());
    } catch (...) {
        // The diagnostic log must never stop the console.
    }
}

} // namespace

ClassicMainWindow::ClassicMainWindow(bool debug_enabled, QWidget* parent, StartUp start_up)
    : QMainWindow(parent), debug_enabled(debug_enabled), logger(get_logger(LOGGER_GUI)),
      current_port(QStringLiteral("COM3")), current_config(default_config()),
      _start_up_done(start_up == StartUp::at_once)
{
    setWindowTitle(QStringLiteral("ZOVA LTE config"));
    resize(900, 650);

    // _append_log writes to output, so nothing may log before the widgets are built; status is
    // still null here, which _append_log tolerates.
    _build_ui();
    status = statusBar();
    _create_actions();
    _create_menus();
    _create_toolbar();
    connect(this, &ClassicMainWindow::log_signal, this, &ClassicMainWindow::_append_log);
    if (_start_up_done) {
        _load_action_icons();
        _set_window_icon();
        refresh_ports();
    } else {
        // A window that is never painted (started minimised, say) still gets its port list.
        QTimer::singleShot(1000, this, &ClassicMainWindow::_finish_start_up);
    }
    // Sets the defaults a second time, also clearing the file and setting the title.
    new_config();
}

ClassicMainWindow::~ClassicMainWindow()
{
    // From here on log writes only to the logger, never to widgets being torn down.
    _destroying = true;
    // Destroying a running QThread aborts the process; tasks end by their own timeouts.
    for (QThread* thread : std::as_const(_threads)) {
        // quit ends each thread's event loop; wait blocks until the task running on it has
        // returned.
        thread->quit();
        thread->wait();
    }
    // Workers are deleted only after their threads have stopped.
    qDeleteAll(_workers);
    _workers.clear();
    // Each waits for its loops, which end at their next look at the cleared flag.
    qDeleteAll(_monitors);
    _monitors.clear();
}

void ClassicMainWindow::log(const QString& text)
{
    if (_destroying) {
        log_quietly(logger.get(), spdlog::level::info, text);
        return;
    }
    // On the GUI thread the line is appended at once; from a worker thread the signal is queued,
    // because the receiver lives on the GUI thread.
    if (QThread::currentThread() == thread())
        _append_log(text);
    else
        emit log_signal(text);
}

void ClassicMainWindow::dbg(const QString& text)
{
    if (!debug_enabled)
        return;
    // With debug on, the console shows the line with the [DEBUG] prefix, and the logger gets it
    // twice: prefixed at info level through _append_log and bare at debug level here.
    log(QStringLiteral("[DEBUG] ") + text);
    log_quietly(logger.get(), spdlog::level::debug, text);
}

void ClassicMainWindow::_append_log(const QString& text)
{
    output->appendPlainText(text);
    log_quietly(logger.get(), spdlog::level::info, text);
    if (status)
        status->showMessage(text, STATUS_MESSAGE_MS);
}

QStringList ClassicMainWindow::platform_ports()
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        // Windows lists names such as COM3; elsewhere the full device path is listed.
        ports.append(info.portName());
#else
        ports.append(info.systemLocation());
#endif
    }
    return ports;
}

void ClassicMainWindow::refresh_ports()
{
    combo_ports->clear();
    QStringList ports = with_extra_ports(platform_ports());
    if (ports.isEmpty()) {
        // With nothing found, COM1 to COM32 are offered on every platform.
        for (int n = 1; n <= 32; ++n)
            ports.append(QStringLiteral("COM%1").arg(n));
    }
    combo_ports->addItems(ports);
    // Selects the first entry; current_port is left as it was.
    combo_ports->setCurrentIndex(0);
}

std::unique_ptr<SerialTransport> ClassicMainWindow::get_transport()
{
    const QString port =
        combo_ports->currentText().isEmpty() ? current_port : combo_ports->currentText();
    dbg(QStringLiteral("Richiesta transport per porta %1").arg(port));
    if (debug_enabled)
        return std::make_unique<LoggingTransport>(port, 115200, 0.0, true,
                                                  get_logger(LOGGER_TRANSPORT));
    return std::make_unique<SerialTransport>(port, 115200);
}

std::shared_ptr<Transport> ClassicMainWindow::transport() const
{
    std::lock_guard lock(_transport_mutex);
    return _transport;
}

void ClassicMainWindow::open_transport()
{
    // A second open is refused while a link is held.
    if (transport()) {
        log(QStringLiteral("Porta seriale già aperta"));
        return;
    }
    std::unique_ptr<SerialTransport> link;
    try {
        // Both creation and opening are inside the try, so any failure is logged and the unopened
        // link is destroyed.
        link = get_transport();
        link->open();
    } catch (...) {
        log(QStringLiteral("Errore apertura: ") + error_message(std::current_exception()));
        return;
    }
    // Read before the move, which leaves link empty.
    const QString port = link->port;
    {
        std::lock_guard lock(_transport_mutex);
        // Published under the lock so worker threads calling transport() see either no link or an
        // opened one.
        _transport = std::move(link);
    }
    btn_open->setEnabled(false);
    btn_close->setEnabled(true);
    log(QStringLiteral("Porta seriale aperta"));
    dbg(QStringLiteral("Porta attuale: %1").arg(port));
}

void ClassicMainWindow::close_transport()
{
    std::shared_ptr<Transport> link;
    {
        std::lock_guard lock(_transport_mutex);
        // After this, transport() returns null, so new commands refuse, while tasks holding a copy
        // keep the object alive.
        link = std::exchange(_transport, nullptr);
    }
    if (link) {
        // A thread still inside an exchange (a monitor reading that outlived its window) keeps
        // its reference; the port then closes when that reference goes, and the window need not
        // wait for the rest of the reading.
        std::unique_lock idle(link->exchange_lock(), std::try_to_lock);
        if (idle.owns_lock()) {
            try {
                link->close();
            } catch (...) {
                // The link counts as closed whatever the port says.
            }
        }
    }
    // The buttons are reset and the line logged even when no link was open.
    btn_open->setEnabled(true);
    btn_close->setEnabled(false);
    log(QStringLiteral("Porta seriale chiusa"));
}

void ClassicMainWindow::new_config()
{
    current_config = default_config();
    current_file.reset();
    log(QStringLiteral(
        "Configurazione di default caricata (modifica o apri un file per personalizzare)"));
    _update_title();
}

void ClassicMainWindow::_update_title()
{
    const QString name =
        current_file ? QFileInfo(*current_file).fileName() : QStringLiteral("Senza nome");
    setWindowTitle(name + QStringLiteral(" — ZOVA LTE config"));
}

QString ClassicMainWindow::choose_open_path()
{
    return QFileDialog::getOpenFileName(this, QStringLiteral("Apri"), QString(), FILE_FILTERS);
}

QString ClassicMainWindow::choose_save_path()
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("Salva con nome"), QString(),
                                        FILE_FILTERS);
}

void ClassicMainWindow::open_file()
{
    const QString path = choose_open_path();
    if (path.isEmpty())
        return;
    // Read into a local first, so a failing file leaves the current record and file name
    // untouched.
    Config config;
    try {
        config = read_config_file(path);
    } catch (...) {
        QMessageBox::warning(this, QStringLiteral("File"),
                             QStringLiteral("Errore lettura file: ") +
                                 error_message(std::current_exception()));
        return;
    }
    current_config = config;
    current_file = path;
    log(QStringLiteral("Configurazione caricata da %1").arg(path));
    _update_title();
}

void ClassicMainWindow::save_file()
{
    if (!current_file) {
        save_file_as();
        return;
    }
    try {
        _write_config(*current_file);
    } catch (...) {
        _show_write_error(error_message(std::current_exception()));
    }
}

void ClassicMainWindow::save_file_as()
{
    const QString path = choose_save_path();
    if (path.isEmpty())
        return;
    try {
        _write_config(path);
    } catch (...) {
        // The file that was current stays current: it still holds what it held.
        _show_write_error(error_message(std::current_exception()));
        return;
    }
    // The file name and title change only after a successful write.
    current_file = path;
    _update_title();
}

void ClassicMainWindow::_write_config(const QString& path)
{
    // A throwing write skips the log line; callers report the error.
    write_config_file(path, current_config);
    log(QStringLiteral("Configurazione salvata in %1").arg(path));
}

void ClassicMainWindow::_show_write_error(const QString& message)
{
    QMessageBox::warning(this, QStringLiteral("File"),
                         QStringLiteral("Errore scrittura file: ") + message);
}

void ClassicMainWindow::edit_config()
{
    ConfigDialog dialog(current_config, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    current_config = dialog.result_config();
    log(QStringLiteral("Configurazione aggiornata"));
}

void ClassicMainWindow::select_serial()
{
    const QString current =
        combo_ports->currentText().isEmpty() ? current_port : combo_ports->currentText();
    SerialPortDialog dialog(current, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString port = dialog.selected_port();
    // Exact, case-sensitive match; a port not in the list leaves the combo as it is, and
    // current_port then matters only when the combo text is empty.
    const int index = combo_ports->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo_ports->setCurrentIndex(index);
    current_port = port;
    log(QStringLiteral("Porta selezionata: %1").arg(port));
}

void ClassicMainWindow::show_about()
{
    QMessageBox::about(this, QStringLiteral("Informazioni su ZOVA LTE"), about_text());
}

void ClassicMainWindow::show_guide()
{
    QMessageBox::information(this, QStringLiteral("Guida Utente ZOVA LTE"), guide_text());
}

void ClassicMainWindow::run_async(Task task, Completion on_done, QWidget* disable_target,
                                  bool suspend)
{
    // Without a target the whole window is disabled during the task.
    QWidget* target = disable_target ? disable_target : this;
    if (suspend)
        target->setEnabled(false);

    // The thread is parented to the window; the worker is not, since moveToThread requires an
    // object without a parent, and it is freed in _worker_finished or the destructor.
    auto* thread = new QThread(this);
    auto* worker = new Worker(std::move(task));
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &Worker::run);
    dbg(QStringLiteral("Thread async avviato per task"));
    // The context is set before start, so it is in place when _worker_finished reads it back.
    worker->_ctx = TaskContext{thread, suspend, target, std::move(on_done)};
    // Queued, so _worker_finished runs on the GUI thread after the worker emits finished.
    connect(worker, &Worker::finished, this, &ClassicMainWindow::_worker_finished,
            Qt::QueuedConnection);
    _threads.insert(thread);
    _workers.insert(worker);
    thread->start();
}

void ClassicMainWindow::_worker_finished(const TaskOutcome& outcome)
{
    auto* worker = qobject_cast<Worker*>(sender());
    // A sender that is not a tracked worker, or one already handled, is ignored.
    if (!worker || !_workers.contains(worker))
        return;
    // Copied because the worker is scheduled for deletion just below.
    const TaskContext ctx = worker->_ctx;

    if (ctx.suspend && ctx.target)
        ctx.target->setEnabled(true);
    ctx.thread->quit();
    // Waits until the worker thread has fully finished before scheduling both objects for
    // deletion.
    ctx.thread->wait();
    worker->deleteLater();
    ctx.thread->deleteLater();
    _threads.remove(ctx.thread);
    _workers.remove(worker);

    if (outcome.failed()) {
        if (debug_enabled) {
            log_quietly(logger.get(), spdlog::level::err,
                        QStringLiteral("Operazione fallita\n") + outcome.description);
        }
        // The user is leaving: no box to answer, the line stays in the log.
        if (!_close_pending)
            QMessageBox::warning(this, QStringLiteral("Operazione"), outcome.message);
        log(QStringLiteral("Errore: ") + outcome.message);
    } else if (ctx.on_done && !_close_pending) {
        ctx.on_done(outcome.result);
    }
    // Emitted after the completion on both paths; the firmware dialog uses it to recover from a
    // failed upload.
    emit task_ended(ctx.target, outcome.failed());

    // A deferred close is retried once the last task or monitor has ended.
    if (_close_pending && !_busy())
        close();
}

bool ClassicMainWindow::_busy() const
{
    return !_threads.isEmpty() || !_monitors.isEmpty();
}

void ClassicMainWindow::keep_monitor(StatusMonitorWorker* worker)
{
    // A monitor whose loop already stopped is deleted at once; otherwise it is detached from its
    // parent, so deleting that parent does not destroy it, and it is kept until it goes idle.
    if (!worker->loop_running()) {
        delete worker;
        return;
    }
    worker->setParent(nullptr);
    _monitors.insert(worker);
    connect(worker, &StatusMonitorWorker::idle, this, [this, worker] { _monitor_ended(worker); });
}

void ClassicMainWindow::_monitor_ended(StatusMonitorWorker* worker)
{
    // A worker not in the set, such as one whose idle arrives a second time, is ignored, so it is
    // never deleted twice.
    if (!_monitors.remove(worker))
        return;
    worker->deleteLater();
    if (_close_pending && !_busy())
        close();
}

void ClassicMainWindow::closeEvent(QCloseEvent* event)
{
    if (!_busy()) {
        _close_pending = false;
        // Not busy: the close goes ahead and any pending flag is cleared.
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // The waiting line is logged once per pending close, however many times the user tries to
    // close.
    if (!_close_pending) {
        _close_pending = true;
        log(QStringLiteral("Chiusura in attesa del termine delle operazioni in corso…"));
    }
}

} // namespace zova
