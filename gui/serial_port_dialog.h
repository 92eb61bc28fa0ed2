#pragma once

#include <QDialog>
#include <QString>

class QComboBox;

namespace zova {

// Chooses one of the fixed names COM1..COM32, whatever ports are present.
class SerialPortDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SerialPortDialog(const QString& current_port, QWidget* parent = nullptr);

    QString selected_port() const;

    QComboBox* combo = nullptr;
};

} // namespace zova
