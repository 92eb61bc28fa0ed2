#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;

namespace zova {

// Chooses which of the device's logs "Azzera log" clears.
class ResetLogDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ResetLogDialog(QWidget* parent = nullptr);

    // "sms", "complete", "boot": the ticked ones, in the order they are cleared.
    QStringList get_selection() const;

    QCheckBox* chk_sms = nullptr;
    QCheckBox* chk_system = nullptr;
    QCheckBox* chk_boot = nullptr;
};

} // namespace zova
