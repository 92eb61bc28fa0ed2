/*
 * A modal dialog offering a fixed list, COM1 to COM32, whatever ports are actually present. It
 * preselects the current port when that port is in the list.
 */
#include "serial_port_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace zova {

SerialPortDialog::SerialPortDialog(const QString& current_port, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Selezione Porta Seriale"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    combo = new QComboBox(this);
    combo->setEditable(false);
    for (int n = 1; n <= 32; ++n)
        combo->addItem(QStringLiteral("COM%1").arg(n));
    // The match is exact and case-sensitive: "com3" or "/dev/ttyUSB0" is not found. The combo then
    // stays on its first item, so selected_port returns "COM1" unless the user picks another.
    const int index = combo->findText(current_port, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    form->addRow(QStringLiteral("Porta seriale"), combo);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString SerialPortDialog::selected_port() const
{
    return combo->currentText();
}

} // namespace zova
