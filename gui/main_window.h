#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>

#include "config.h"
#include "task_runner.h"

class QAction;
class QCloseEvent;
class QComboBox;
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
class Transport;

// The icon file for the window: app_logo.png, then favicon.ico in the resource folder of
// program_folder ("zova", else "_internal/zova", else the folder itself), then Zova/res/Zova.ico
// two levels above it. Empty when none exists.
QString find_icon_file(const QString& program_folder);

// The folder of the console's own data files: the installed data folder next to the executable,
// or the source folder when run from the build tree.
QString program_folder();

class ClassicMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit ClassicMainWindow(bool debug_enabled, QWidget* parent = nullptr);
    ~ClassicMainWindow() override;

    // Any thread.
    void log(const QString& text);
    void dbg(const QString& text);

    // Returns at once; task runs on a thread of its own, on_done on the GUI thread afterwards.
    // disable_target null: the main window itself.
    void run_async(Task task, Completion on_done = {}, QWidget* disable_target = nullptr,
                   bool suspend = true);

    std::unique_ptr<SerialTransport> get_transport();
    void _update_title();
    // Replaces the file only once the whole text is written; throws Error otherwise, leaving the
    // old content as it was.
    void _write_config(const QString& path);

    const bool debug_enabled;
    std::shared_ptr<spdlog::logger> logger;
    // Task threads read it while the window is disabled; changed on the GUI thread only.
    std::unique_ptr<Transport> transport;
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

signals:
    void log_signal(const QString& text);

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

    bool _close_pending = false;
    std::atomic<bool> _destroying{false};
};

} // namespace zova
