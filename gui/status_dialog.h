#pragma once

#include <QDialog>

#include "status.h"

class QLabel;
class QPushButton;

namespace zova {

class ClassicMainWindow;
class SignalHistory;
class StatusMonitorWorker;

// Test mode: the device's input, relay output, operator and signal level, read live by the
// monitor, and the two relay buttons.
class StatusDialog : public QDialog
{
    Q_OBJECT
public:
    explicit StatusDialog(ClassicMainWindow* main, int interval_ms = 2500);
    // Hands the monitor to the main window, which keeps it until its loop has ended.
    ~StatusDialog() override;

    void start_monitor();
    void stop_monitor();

    ClassicMainWindow* const main;
    int counter = 0;
    StatusMonitorWorker* _monitor_worker = nullptr;

    QLabel* lbl_ingresso = nullptr;
    QLabel* lbl_uscita = nullptr;
    QLabel* lbl_gestore = nullptr;
    QLabel* lbl_livello = nullptr;
    QLabel* lbl_counter = nullptr;
    SignalHistory* signal_history = nullptr;
    QPushButton* btn_distacco = nullptr;
    QPushButton* btn_ripristino = nullptr;
    QPushButton* btn_avvio = nullptr;
    QPushButton* btn_stop = nullptr;

public slots:
    // Every way of closing (title bar, Close button, Escape) ends here.
    void done(int result) override;

private slots:
    void _on_status_update(const zova::StatusRecord& record);
    void _on_error(const QString& message);
    void _on_worker_finished();

private:
    void _build_ui();
};

} // namespace zova
