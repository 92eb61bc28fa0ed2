#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStyle>

#include "config.h"
#include "protocol.h"
#include "task_runner.h"

class QAction;
class QCloseEvent;
class QComboBox;
class QPaintEvent;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QThread;
class QToolBar;

namespace spdlog {
class logger;
}

namespace zova {

class SerialTransport;
class StatusMonitorWorker;
class Transport;

class ClassicMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // What the constructor leaves for later. at_once: nothing. after_first_paint (the program's
    // start-up): the port list and the window icon right after the window's first paint, the
    // actions' icons when a menu or the tool bar first shows.
    enum class StartUp { at_once, after_first_paint };

    explicit ClassicMainWindow(bool debug_enabled, QWidget* parent = nullptr,
                               StartUp start_up = StartUp::at_once);
    ~ClassicMainWindow() override;

    // Any thread.
    void log(const QString& text);
    void dbg(const QString& text);

    // Returns at once; task runs on a thread of its own, on_done on the GUI thread afterwards.
    // disable_target null: the main window itself.
    void run_async(Task task, Completion on_done = {}, QWidget* disable_target = nullptr,
                   bool suspend = true);

    std::unique_ptr<SerialTransport> get_transport();
    // The open link, or null; any thread. Each caller works on its own reference, so closing the
    // port never frees a link that another thread is still inside.
    std::shared_ptr<Transport> transport() const;
    void _update_title();
    // Replaces the file only once the whole text is written; throws Error otherwise, leaving the
    // old content as it was.
    void _write_config(const QString& path);

    // Device commands (device_commands.cpp). _require_transport and the commands: GUI thread.
    bool _require_transport();
    // Any thread; false without an open port.
    bool ensure_script();
    bool ensure_at();
    void command_read_config();
    void command_send_config(QWidget* disable_target = nullptr);
    void command_read_log();
    void command_reset_log();
    void command_info();
    void command_distacco(QWidget* disable_target = nullptr);
    void command_ripristino(QWidget* disable_target = nullptr);
    void open_status_dialog();
    void command_fw();

    // Takes a test-mode monitor whose window has closed; it is deleted once its loops have ended,
    // and the window's close and destruction wait for that.
    void keep_monitor(StatusMonitorWorker* worker);

    const bool debug_enabled;
    std::shared_ptr<spdlog::logger> logger;
    QString current_port;
    Config current_config;
    std::optional<QString> current_file;

    QComboBox* combo_ports = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_open = nullptr;
    QPushButton* btn_close = nullptr;
    QPlainTextEdit* output = nullptr;
    QStatusBar* status = nullptr;
    QToolBar* toolbar = nullptr;

    QAction* act_new = nullptr;
    QAction* act_open = nullptr;
    QAction* act_save = nullptr;
    QAction* act_save_as = nullptr;
    QAction* act_serial = nullptr;
    QAction* act_exit = nullptr;
    QAction* act_cfg = nullptr;
    QAction* act_read_cfg = nullptr;
    QAction* act_send_cfg = nullptr;
    QAction* act_mode_test = nullptr;
    QAction* act_read_log = nullptr;
    QAction* act_reset_log = nullptr;
    QAction* act_info = nullptr;
    QAction* act_fw = nullptr;
    QAction* act_guide = nullptr;
    QAction* act_about = nullptr;
    QAction* act_toolbar = nullptr;
    QAction* act_statusbar = nullptr;

    // Task threads and workers from the start of a task until its completion was handled.
    QSet<QThread*> _threads;
    QSet<Worker*> _workers;
    // Monitors whose windows are gone but whose loops have not ended yet.
    QSet<StatusMonitorWorker*> _monitors;

signals:
    void log_signal(const QString& text);
    // After a task's outcome was handled: the window it disabled (null if gone), and whether it
    // failed, in which case no completion ran.
    void task_ended(QWidget* disable_target, bool failed);

public slots:
    void refresh_ports();
    void open_transport();
    void close_transport();
    void new_config();
    void open_file();
    void save_file();
    void save_file_as();
    void edit_config();
    void select_serial();
    void show_about();
    void show_guide();

protected:
    // The device names of the serial ports present; refresh_ports adds those named in
    // ZOVA_EXTRA_PORTS (path-list separated).
    virtual QStringList platform_ports();
    // The file dialogs; tests answer them without a dialog. Empty: cancelled.
    virtual QString choose_open_path();
    virtual QString choose_save_path();

    // Running task threads must not be destroyed: the close waits until the last one has ended.
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void _append_log(const QString& text);
    void _worker_finished(const zova::TaskOutcome& outcome);

private:
    void _build_ui();
    void _create_actions();
    void _create_menus();
    void _create_toolbar();
    void _set_window_icon();
    void _show_write_error(const QString& message);
    // What a command's task thread may log: the main window's queued log path.
    LogFn _dbg_fn();
    LogFn _log_fn();
    void _relay_command(bool distacco, QWidget* disable_target);
    void _monitor_ended(StatusMonitorWorker* worker);
    bool _busy() const;
    void _finish_start_up();
    void _load_action_icons();

    // The actions' icons not loaded yet: looking them up in the icon theme took longer than
    // building the rest of the window.
    QList<std::pair<QAction*, QStyle::StandardPixmap>> _pending_icons;
    bool _start_up_done = true;

    mutable std::mutex _transport_mutex;
    std::shared_ptr<Transport> _transport;
    bool _close_pending = false;
    std::atomic<bool> _destroying{false};
};

} // namespace zova
