#pragma once

#include <QDialog>

#include "status.h"

class QLabel;

namespace zova {

// The device's firmware version and SIM number.
class InfoDialog : public QDialog
{
    Q_OBJECT
public:
    InfoDialog(const InfoRecord& info, QWidget* parent = nullptr);

    QLabel* lbl_fw = nullptr;
    QLabel* lbl_sim = nullptr;
};

} // namespace zova
