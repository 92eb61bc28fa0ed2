/*
 * Builds the test-mode dialog and ties it to a StatusMonitorWorker whose link source asks the main
 * window for its current transport. The worker's status and error signals fill the labels, the
 * counter and the signal history. Reading starts only with an open transport in script mode, and
 * the relay buttons send their commands through the main window. Closing stops the worker, and
 * destruction detaches the dialog from it and passes it to the main window instead of deleting it.
 */
#include "status_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "main_window.h"
#include "signal_history.h"
#include "status_monitor.h"
#include "stdout_lines.h"

namespace zova {

namespace {

// Every value starts as "--" in a sunken panel until the first reading arrives.
QLabel* value_label(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("--"), parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}

// An absent or empty value shows as "--", the same as before any reading.
QString shown(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("--");
}

} // namespace

// The worker is created with no parent, so deleting the dialog does not delete it; the lambda runs
// on the monitor thread whenever the loop needs the link.
StatusDialog::StatusDialog(ClassicMainWindow* main, int interval_ms)
    : QDialog(main), main(main),
      _monitor_worker(new StatusMonitorWorker([main] { return main->transport(); }, interval_ms))
{
    setWindowTitle(QStringLiteral("Stato ZOVA LTE"));
    _build_ui();
    connect(_monitor_worker, &StatusMonitorWorker::status_update, this,
            &StatusDialog::_on_status_update);
    connect(_monitor_worker, &StatusMonitorWorker::error, this, &StatusDialog::_on_error);
    connect(_monitor_worker, &StatusMonitorWorker::finished, this,
            &StatusDialog::_on_worker_finished);
}

StatusDialog::~StatusDialog()
{
    // Every connection from the worker to this dialog is dropped first, so nothing the worker
    // emits later reaches a destroyed dialog while the main window keeps it.
    _monitor_worker->disconnect(this);
    main->keep_monitor(_monitor_worker);
}

void StatusDialog::_build_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* io = new QGroupBox(QStringLiteral("I/O"), this);
    auto* io_form = new QFormLayout(io);
    lbl_ingresso = value_label(io);
    lbl_uscita = value_label(io);
    io_form->addRow(QStringLiteral("Ingresso digitale"), lbl_ingresso);
    io_form->addRow(QStringLiteral("Comando relè uscita"), lbl_uscita);
    layout->addWidget(io);

    auto* net = new QGroupBox(QStringLiteral("Rete cellulare"), this);
    auto* net_form = new QFormLayout(net);
    lbl_gestore = value_label(net);
    lbl_livello = value_label(net);
    signal_history = new SignalHistory(net);
    net_form->addRow(QStringLiteral("Gestore"), lbl_gestore);
    net_form->addRow(QStringLiteral("Livello segnale"), lbl_livello);
    net_form->addRow(QString(), signal_history);
    layout->addWidget(net);

    auto* local = new QGroupBox(QStringLiteral("Comandi locali"), this);
    auto* local_layout = new QVBoxLayout(local);
    btn_distacco = new QPushButton(QStringLiteral("Attiva relè (Distacco)"), local);
    btn_ripristino = new QPushButton(QStringLiteral("Disattiva relè (Ripristino)"), local);
    local_layout->addWidget(btn_distacco);
    local_layout->addWidget(btn_ripristino);
    layout->addWidget(local);

    auto* row = new QHBoxLayout;
    lbl_counter = new QLabel(QStringLiteral("Cont = 0"), this);
    btn_avvio = new QPushButton(QStringLiteral("Avvio lettura"), this);
    btn_stop = new QPushButton(QStringLiteral("Stop lettura"), this);
    btn_stop->setEnabled(false);
    row->addWidget(lbl_counter);
    row->addStretch(1);
    row->addWidget(btn_avvio);
    row->addWidget(btn_stop);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(btn_avvio, &QPushButton::clicked, this, &StatusDialog::start_monitor);
    connect(btn_stop, &QPushButton::clicked, this, &StatusDialog::stop_monitor);
    connect(btn_distacco, &QPushButton::clicked, this, [this] { main->command_distacco(this); });
    connect(btn_ripristino, &QPushButton::clicked, this,
            [this] { main->command_ripristino(this); });
}

// If there is no transport, or the main window cannot bring the device into Script, only a log
// line is written and the buttons stay as they are.
void StatusDialog::start_monitor()
{
    if (!main->transport()) {
        main->log(QStringLiteral("Aprire prima il trasporto"));
        return;
    }
    if (!main->ensure_script()) {
        main->log(QStringLiteral("Impossibile entrare in Script"));
        return;
    }
    // A new run starts from zero: the counter, its label and the history are reset before the
    // worker's loop starts.
    counter = 0;
    lbl_counter->setText(QStringLiteral("Cont = 0"));
    signal_history->clear();
    btn_avvio->setEnabled(false);
    btn_stop->setEnabled(true);
    _monitor_worker->start();
}

// The stop call can block the GUI for up to STOP_WAIT_MS while the loop winds down.
void StatusDialog::stop_monitor()
{
    _monitor_worker->stop();
    btn_avvio->setEnabled(true);
    btn_stop->setEnabled(false);
}

// Stopping here covers every way the dialog closes, before QDialog hides it.
void StatusDialog::done(int result)
{
    main->log(QStringLiteral("Chiusura finestra Stato ZOVA - fermando monitor"));
    _monitor_worker->stop();
    QDialog::done(result);
}

void StatusDialog::_on_status_update(const StatusRecord& record)
{
    // The stdout line is printed even while the dialog is hidden; only the on-screen state waits
    // until the dialog is visible.
    print_stdout_line(QStringLiteral("[DEBUG] _on_status_update called with: ") +
                      status_line(record));
    if (!isVisible())
        return;
    ++counter;
    lbl_counter->setText(QStringLiteral("Cont = %1").arg(counter));
    lbl_ingresso->setText(shown(record.ingresso));
    lbl_uscita->setText(shown(record.uscita));
    lbl_gestore->setText(shown(record.gestore));
    lbl_livello->setText(shown(record.livello));
    // A level of "-77 dBm - OOOO" adds a 4-bar column, and a level without bars adds an empty
    // mark.
    signal_history->add(SignalHistory::bars_of(record.livello));
}

void StatusDialog::_on_error(const QString& message)
{
    print_stdout_line(QStringLiteral("[DEBUG] _on_error: ") + message);
    if (!isVisible())
        return;
    main->log(QStringLiteral("Monitor errore: ") + message);
    // A failed pass adds an empty mark, so the history keeps one column per attempt.
    signal_history->add(std::nullopt);
}

void StatusDialog::_on_worker_finished() {}

} // namespace zova
