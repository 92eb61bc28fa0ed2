/*
 * Builds a read-only form showing a fixed description of the device plus the firmware version and
 * SIM number taken from an InfoRecord, each in a sunken label the user can select.
 */
#include "info_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "text.h"

namespace zova {

namespace {

// The device's line end may stay on a value; shown, it would make the label two lines high.
QLabel* value_label(const std::optional<QString>& value, QWidget* parent)
{
    // An absent value and one left empty after stripping both show as "--".
    const QString text = value ? strip_ascii(*value) : QString();
    auto* label = new QLabel(text.isEmpty() ? QStringLiteral("--") : text, parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    // Selectable so the user can copy the version or the number.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

InfoDialog::InfoDialog(const InfoRecord& info, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Informazioni ZOVA LTE"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* description = new QLabel(
        QStringLiteral("Centralina ZOVA LTE per teledistacco e monitoraggio remoto: relè, ingresso "
                       "digitale e modem integrato. Configurazione salvata modificabile, log "
                       "consultabile da seriale/GUI. Aggiornabile da PC via porta seriale."),
        this);
    description->setWordWrap(true);
    lbl_fw = value_label(info.firmware, this);
    lbl_sim = value_label(info.numero_sim, this);
    form->addRow(QStringLiteral("Descrizione"), description);
    form->addRow(QStringLiteral("Versione firmware"), lbl_fw);
    form->addRow(QStringLiteral("Numero telefono SIM"), lbl_sim);
    layout->addLayout(form);
    auto* close = new QPushButton(QStringLiteral("Chiudi"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignHCenter);
}

} // namespace zova
