#pragma once

#include <QDialog>

#include "firmware_upload.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zova {

class ClassicMainWindow;

// "Aggiornamento Firmware": picks a package, checks and extracts it on the GUI thread, then runs
// the two-phase upload as a task with this dialog disabled.
class FirmwareDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirmwareDialog(ClassicMainWindow* main);

    void append(const QString& text);
    void select_and_flash();
    // The upload's completion, on the GUI thread, when the task returned a result.
    void done(const zova::FirmwareResult& result);
    // Refused while an upload runs: the task reports into this dialog until it ends.
    void done(int result) override;

    ClassicMainWindow* const main;
    QProgressBar* progress = nullptr;
    QPlainTextEdit* log = nullptr;
    QPushButton* btn_select = nullptr;
    QPushButton* btn_close = nullptr;

private slots:
    void _on_task_ended(QWidget* target, bool failed);

private:
    // The checks and the extraction; empty when the package was refused (the line is appended).
    std::optional<QList<FirmwareFile>> _read_package(const QString& path, const QString& password,
                                                     const QString& marker);
    void _start_upload(const QList<FirmwareFile>& files);

    bool _uploading = false;
};

} // namespace zova
