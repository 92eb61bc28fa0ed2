/*
 * Shows a given text in a read-only 800 by 600 plain-text view, closed by a button that accepts.
 */
#include "log_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zova {

LogDialog::LogDialog(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Log comandi"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    view = new QPlainTextEdit(this);
    view->setReadOnly(true);
    // Plain text, so any markup-like characters in the log are shown literally.
    view->setPlainText(text);
    layout->addWidget(view);
    auto* close = new QPushButton(QStringLiteral("Chiudi"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}

} // namespace zova
