/*
 * Lets the user pick a firmware ZIP, checks and extracts it on the GUI thread, then uploads the
 * extracted files as a main-window task that keeps this dialog disabled until it ends. Progress
 * from the worker thread reaches the bar through queued calls; info lines go to the main window's
 * log and debug lines to the root logger. The _uploading flag makes done(int) refuse to close the
 * dialog while the task runs. That flag is cleared either by the result completion or, when the
 * task fails, by the main window's task_ended signal.
 */
#include "firmware_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "firmware_package.h"
#include "firmware_settings.h"
#include "main_window.h"
#include "transport.h"

namespace zova {

namespace {

// A debug record of the root logger, which the console's logging set-up leaves below its level.
void root_debug(const QString& text)
{
    // Any exception from the logger, including a failed string conversion or sink error, is
    // swallowed here.
    try {
        spdlog::default_logger_raw()->debug(text.toStdString());
    } catch (...) {
        // The diagnostic log must never stop an upload.
    }
}

} // namespace

// The dialog is only offered with an open link; select_and_flash checks the link again before each
// attempt.
void ClassicMainWindow::command_fw()
{
    if (!_require_transport())
        return;
    FirmwareDialog dialog(this);
    dialog.exec();
}

FirmwareDialog::FirmwareDialog(ClassicMainWindow* main) : QDialog(main), main(main)
{
    setWindowTitle(QStringLiteral("Aggiornamento Firmware"));
    resize(500, 300);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("<b>Aggiornamento firmware dispositivo</b><br><br>Selezionare un file ZIP "
                       "contenente il firmware aggiornato.<br>Il file deve essere un pacchetto "
                       "firmware ufficiale."),
        this);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::RichText);
    layout->addWidget(intro);

    progress = new QProgressBar(this);
    progress->setRange(0, 100);
    progress->setValue(0);
    layout->addWidget(progress);

    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setPlaceholderText(QStringLiteral("Log operazioni..."));
    log->setMaximumHeight(150);
    layout->addWidget(log);

    auto* row = new QHBoxLayout;
    btn_select = new QPushButton(QStringLiteral("Seleziona file ZIP..."), this);
    btn_close = new QPushButton(QStringLiteral("Chiudi"), this);
    row->addWidget(btn_select);
    row->addStretch(1);
    row->addWidget(btn_close);
    layout->addLayout(row);

    connect(btn_select, &QPushButton::clicked, this, &FirmwareDialog::select_and_flash);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    // The slot filters on target and failure itself, so every task's end reaches it, not only this
    // dialog's uploads.
    connect(main, &ClassicMainWindow::task_ended, this, &FirmwareDialog::_on_task_ended);
}

void FirmwareDialog::append(const QString& text)
{
    log->appendPlainText(text);
}

void FirmwareDialog::select_and_flash()
{
    if (!main->transport()) {
        append(QStringLiteral("Errore: aprire prima la porta seriale."));
        return;
    }
    // The settings are checked before the file dialog, so a missing setting is reported without
    // asking for a file.
    const FirmwareSettings settings = read_firmware_settings();
    const QString missing = missing_firmware_settings_line(settings);
    if (!missing.isEmpty()) {
        append(missing);
        return;
    }
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Seleziona pacchetto firmware"),
                                     QString(), QStringLiteral("File ZIP (*.zip)"));
    if (path.isEmpty())
        return;

    append(QStringLiteral("File selezionato: %1").arg(QFileInfo(path).fileName()));
    progress->setValue(0);
    // Disabled while the package is read, so a second selection cannot start; re-enabled at once
    // when the package is refused.
    btn_select->setEnabled(false);
    const std::optional<QList<FirmwareFile>> files =
        _read_package(path, *settings.zip_password, *settings.validity_file);
    if (!files) {
        btn_select->setEnabled(true);
        return;
    }
    append(QStringLiteral("Avvio caricamento..."));
    _start_upload(*files);
}

std::optional<QList<FirmwareFile>>
FirmwareDialog::_read_package(const QString& path, const QString& password, const QString& marker)
{
    FirmwarePackage package;
    // Each step runs only if the previous one returned no fault, so the first fault is the only
    // one reported: open, then check the marker, then extract with the password.
    std::optional<PackageFault> fault = package.open(path);
    if (!fault)
        fault = package.check(marker);
    if (!fault) {
        // Printed after the marker check and before extraction, so an extraction fault can follow
        // this line.
        append(QStringLiteral("Pacchetto valido."));
        fault = package.extract(password);
    }
    if (fault) {
        append(package_fault_line(*fault));
        return std::nullopt;
    }
    return package.files();
}

void FirmwareDialog::_start_upload(const QList<FirmwareFile>& files)
{
    FirmwareHooks hooks;
    ClassicMainWindow* window = main;
    hooks.log_info = [window](const QString& text) { window->log(text); };
    hooks.log_debug = root_debug;
    // The dialog outlives the task: it stays disabled, and cannot close, until the task ends.
    QProgressBar* bar = progress;
    // The callback runs on the worker thread; invokeMethod with a queued connection makes setValue
    // run on the bar's own thread.
    hooks.progress = [bar](int value) {
        QMetaObject::invokeMethod(bar, "setValue", Qt::QueuedConnection, Q_ARG(int, value));
    };
    _uploading = true;
    // Passing this as the disable target keeps the whole dialog, Close button included, disabled
    // during the upload.
    main->run_async([link = main->transport(), files,
                     hooks] { return QVariant::fromValue(upload_firmware(*link, files, hooks)); },
                    [this](const QVariant& result) { done(result.value<FirmwareResult>()); }, this);
}

void FirmwareDialog::done(int result)
{
    // Both accept and reject end here, so the Close button and Escape do nothing while an upload
    // runs.
    if (!_uploading)
        QDialog::done(result);
}

void FirmwareDialog::done(const FirmwareResult& result)
{
    _uploading = false;
    btn_select->setEnabled(true);
    // A failed result resets the bar to 0 rather than leaving the last progress shown.
    progress->setValue(result.ok ? 100 : 0);
    for (const QString& line : firmware_result_lines(result))
        append(line);
}

void FirmwareDialog::_on_task_ended(QWidget* target, bool failed)
{
    // The runner reports a failed upload and calls no completion: another package may be tried.
    if (target == this && failed) {
        // No result reaches done(FirmwareResult) after a failed task, so the flag and the button
        // are restored here instead.
        _uploading = false;
        btn_select->setEnabled(true);
    }
}

} // namespace zova
