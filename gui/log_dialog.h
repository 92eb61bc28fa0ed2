#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace zova {

// Shows a log read from the device, as received.
class LogDialog : public QDialog
{
    Q_OBJECT
public:
    LogDialog(const QString& text, QWidget* parent = nullptr);

    QPlainTextEdit* view = nullptr;
};

} // namespace zova
