/*
 * A dialog with three check boxes, SMS ticked at start. get_selection turns the ticked boxes into
 * the device's log names for "Azzera log".
 */
#include "reset_log_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace zova {

ResetLogDialog::ResetLogDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Azzeramento Log"));
    resize(300, 200);
    auto* layout = new QVBoxLayout(this);
    chk_sms = new QCheckBox(QStringLiteral("Log SMS (eventi)"), this);
    chk_sms->setChecked(true);
    chk_system = new QCheckBox(QStringLiteral("Log Sistema (completo)"), this);
    chk_boot = new QCheckBox(QStringLiteral("Log Errori Boot (critici)"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(chk_sms);
    layout->addWidget(chk_system);
    layout->addWidget(chk_boot);
    layout->addWidget(buttons);
}

QStringList ResetLogDialog::get_selection() const
{
    QStringList selection;
    // The order is fixed by these checks, not by the order of ticking, and nothing ticked gives an
    // empty list. For example, system and boot ticked give {"complete", "boot"}.
    if (chk_sms->isChecked())
        selection.append(QStringLiteral("sms"));
    if (chk_system->isChecked())
        selection.append(QStringLiteral("complete"));
    if (chk_boot->isChecked())
        selection.append(QStringLiteral("boot"));
    return selection;
}

} // namespace zova
