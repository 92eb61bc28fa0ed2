// The device commands of the main window: on the GUI thread they ask and show; what they do on
// the device runs as a task (device_tasks.h) on the link they were started with.
#include <QInputDialog>
#include <QMessageBox>

#include "config_dialog.h"
#include "default_config.h"
#include "device_tasks.h"
#include "errors.h"
#include "info_dialog.h"
#include "log_dialog.h"
#include "main_window.h"
#include "modes.h"
#include "reset_log_dialog.h"
#include "status_dialog.h"
#include "text.h"
#include "transport.h"

namespace zova {

namespace {

constexpr qsizetype SHOWN_CONFIG_BYTES = 200;

} // namespace

LogFn ClassicMainWindow::_dbg_fn()
{
    return [this](const QString& text) { dbg(text); };
}

LogFn ClassicMainWindow::_log_fn()
{
    return [this](const QString& text) { log(text); };
}

bool ClassicMainWindow::_require_transport()
{
    if (transport())
        return true;
    log(QStringLiteral("Porta non aperta: apri una connessione prima di inviare comandi."));
    QMessageBox::warning(this, QStringLiteral("Porta seriale non aperta"),
                         QStringLiteral("Apri una connessione (scegli porta e premi \"Apri\") "
                                        "prima di inviare comandi al dispositivo."));
    return false;
}

bool ClassicMainWindow::ensure_script()
{
    const std::shared_ptr<Transport> link = transport();
    return link && zova::ensure_script(*link, _dbg_fn());
}

bool ClassicMainWindow::ensure_at()
{
    const std::shared_ptr<Transport> link = transport();
    return link && zova::ensure_at(*link, _dbg_fn());
}

void ClassicMainWindow::command_read_config()
{
    if (!_require_transport())
        return;
    run_async(
        [link = transport(), dbg = _dbg_fn()] { return QVariant(task_read_config(*link, dbg)); },
        [this](const QVariant& result) {
            log(QStringLiteral("Configurazione letta dal dispositivo"));
            try {
                current_config = parse_config(result.toString());
                log(QStringLiteral("Configurazione applicata"));
            } catch (const Error& e) {
                log(QStringLiteral("Config vuota o incompleta (%1), uso valori di default")
                        .arg(e.message()));
                current_config = default_config();
            }
            log(QStringLiteral("Apertura editor configurazione..."));
            ConfigDialog dialog(current_config, this);
            if (dialog.exec() == QDialog::Accepted) {
                current_config = dialog.result_config();
                log(QStringLiteral("Configurazione modificata"));
            }
        });
}

void ClassicMainWindow::command_send_config(QWidget* disable_target)
{
    if (!_require_transport())
        return;
    const QString text = current_config.build_text();
    const QByteArray body = ascii_encode_lenient(text);
    dbg(QStringLiteral("Config text to send (%1 chars):\n%2").arg(text.toUcs4().size()).arg(text));
    dbg(QStringLiteral("Config encoded: %1 bytes").arg(body.size()));
    if (body.size() > SHOWN_CONFIG_BYTES)
        dbg(QStringLiteral("Config bytes (first 200): %1...")
                .arg(byte_literal(body.left(SHOWN_CONFIG_BYTES))));
    else
        dbg(QStringLiteral("Config bytes: %1").arg(byte_literal(body)));
    log(QStringLiteral("Invio configurazione (%1 byte)…").arg(body.size()));
    run_async(
        [link = transport(), body, log = _log_fn(), dbg = _dbg_fn()] {
            return QVariant(task_send_config(*link, body, log, dbg).message);
        },
        [this](const QVariant& result) {
            log(result.toString());
            QMessageBox::information(this, QStringLiteral("Configurazione"), result.toString());
        },
        disable_target);
}

void ClassicMainWindow::command_read_log()
{
    if (!_require_transport())
        return;
    const QStringList items{QStringLiteral("log (eventi SMS)"),
                            QStringLiteral("complete_log (sistema)"),
                            QStringLiteral("boot_errors (errori critici)")};
    bool ok = false;
    const QString item =
        QInputDialog::getItem(this, QStringLiteral("Scegli log"),
                              QStringLiteral("Quale log vuoi leggere?"), items, 0, false, &ok);
    if (!ok)
        return;
    run_async([link = transport(), kind = log_kind_for(item),
               dbg = _dbg_fn()] { return QVariant(task_read_log(*link, kind, dbg)); },
              [this](const QVariant& result) {
                  LogDialog dialog(result.toString(), this);
                  dialog.exec();
              });
}

void ClassicMainWindow::command_reset_log()
{
    if (!_require_transport())
        return;
    ResetLogDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList selection = dialog.get_selection();
    if (selection.isEmpty())
        return;
    run_async([link = transport(), selection,
               dbg = _dbg_fn()] { return QVariant(task_reset_log(*link, selection, dbg)); },
              [this](const QVariant& result) {
                  if (result.toBool()) {
                      const QString text = QStringLiteral("Log azzerati correttamente");
                      log(text);
                      QMessageBox::information(this, QStringLiteral("Log"), text);
                  } else {
                      const QString text = QStringLiteral("Errore durante l'azzeramento dei log");
                      log(text);
                      QMessageBox::warning(this, QStringLiteral("Errore"), text);
                  }
              });
}

void ClassicMainWindow::command_info()
{
    if (!_require_transport())
        return;
    run_async([link = transport(),
               dbg = _dbg_fn()] { return QVariant::fromValue(task_info(*link, dbg)); },
              [this](const QVariant& result) {
                  InfoDialog dialog(result.value<InfoRecord>(), this);
                  dialog.exec();
              });
}

void ClassicMainWindow::command_distacco(QWidget* disable_target)
{
    _relay_command(true, disable_target);
}

void ClassicMainWindow::command_ripristino(QWidget* disable_target)
{
    _relay_command(false, disable_target);
}

void ClassicMainWindow::_relay_command(bool distacco, QWidget* disable_target)
{
    if (!_require_transport())
        return;
    run_async([link = transport(), distacco,
               dbg = _dbg_fn()] { return QVariant(task_relay(*link, distacco, dbg)); },
              [this](const QVariant& result) { log(result.toString()); }, disable_target);
}

void ClassicMainWindow::open_status_dialog()
{
    StatusDialog dialog(this);
    dialog.exec();
}

} // namespace zova
