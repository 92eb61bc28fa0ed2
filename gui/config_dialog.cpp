/*
 * A dialog for editing a Config: the POD code, one field per caller number, and the four command
 * and response pairs with the case flag in a panel hidden behind a toggle button. The constructor
 * fills every field from the given record. Pressing OK runs validate, which rebuilds a record from
 * the fields and passes it to check_config. It first asks for confirmation when no caller is
 * enabled, then either shows the check's error and keeps the dialog open, or stores the checked
 * record and accepts. Callers read the outcome through result_config after the dialog closes.
 */
#include "config_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "config_check.h"
#include "default_config.h"

namespace zova {

namespace {

// Limit of the POD code and of each caller number.
constexpr int FIELD_MAX_LENGTH = 15;

// The parent owns the edit, so it is deleted together with the dialog.
QLineEdit* limited_edit(const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    // Set after the text on purpose: a longer value shows, and is kept as, its first 15.
    edit->setMaxLength(FIELD_MAX_LENGTH);
    return edit;
}

// The form layout puts both edits inside the group box, so the labels "Comando" and "Risposta"
// stay beside their fields.
QGroupBox* message_group(const QString& title, QLineEdit* command, QLineEdit* response,
                         QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Comando"), command);
    form->addRow(QStringLiteral("Risposta"), response);
    return group;
}

} // namespace

ConfigDialog::ConfigDialog(const Config& config, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dati di configurazione"));
    resize(900, 700);

    auto* layout = new QVBoxLayout(this);

    auto* numbers_group =
        new QGroupBox(QStringLiteral("POD e Allowlist numeri abilitati (CLI chiamanti)"), this);
    // Row 0 holds the POD code, row 1 the advice, and rows from 2 the numbers. Each field spans
    // columns 1 and 2, and the advice spans all three columns.
    auto* grid = new QGridLayout(numbers_group);
    edit_pod = limited_edit(config.pod, numbers_group);
    grid->addWidget(new QLabel(QStringLiteral("Codice POD"), numbers_group), 0, 0);
    grid->addWidget(edit_pod, 0, 1, 1, 2);

    auto* advice = new QLabel(
        QStringLiteral("Inserire i numeri senza anteporre \"+39\" o \"0039\""), numbers_group);
    advice->setAlignment(Qt::AlignCenter);
    advice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    advice->setStyleSheet(QStringLiteral("background-color: #4CAF50; color: white; padding: 4px; "
                                         "font-weight: bold; border-radius: 4px;"));
    grid->addWidget(advice, 1, 0, 1, 3);

    // Numbers past the tenth are neither shown nor carried into the result.
    for (int i = 0; i < MAX_CLI; ++i) {
        // A record with fewer numbers leaves the remaining fields empty. For example, three
        // numbers fill "Numero 1" to "Numero 3", and the rest start blank.
        const QString number = i < config.cli.size() ? config.cli.at(i) : QString();
        auto* edit = limited_edit(number, numbers_group);
        grid->addWidget(new QLabel(QStringLiteral("Numero %1").arg(i + 1), numbers_group), i + 2,
                        0);
        grid->addWidget(edit, i + 2, 1, 1, 2);
        cli_edits.append(edit);
    }
    layout->addWidget(numbers_group);

    btn_advanced = new QPushButton(QStringLiteral("Mostra/Nascondi Impostazioni Messaggi ▼"), this);
    // Checkable, so that each press flips a state which the toggled signal carries to the panel.
    btn_advanced->setCheckable(true);
    layout->addWidget(btn_advanced);

    adv_widget = new QWidget(this);
    auto* adv_layout = new QVBoxLayout(adv_widget);
    adv_layout->setContentsMargins(0, 10, 0, 0);

    auto* warning = new QLabel(QStringLiteral("Questi messaggi sono già configurati, per "
                                              "l'utilizzo standard e funzionale modificare solo "
                                              "POD e numeri chiamanti"),
                               adv_widget);
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("background-color: #F44336; color: white; padding: 6px; "
                                          "font-weight: bold; border-radius: 4px;"));
    adv_layout->addWidget(warning);

    cmd_distacco = new QLineEdit(config.cmd_distacco, adv_widget);
    rsp_distacco = new QLineEdit(config.rsp_distacco, adv_widget);
    cmd_ripristino = new QLineEdit(config.cmd_ripristino, adv_widget);
    rsp_ripristino = new QLineEdit(config.rsp_ripristino, adv_widget);
    cmd_stato = new QLineEdit(config.cmd_stato, adv_widget);
    rsp_stato = new QLineEdit(config.rsp_stato, adv_widget);
    cmd_reset = new QLineEdit(config.cmd_reset, adv_widget);
    rsp_reset = new QLineEdit(config.rsp_reset, adv_widget);

    auto* messages = new QGridLayout;
    messages->addWidget(
        message_group(QStringLiteral("Messaggio DISTACCO"), cmd_distacco, rsp_distacco, adv_widget),
        0, 0);
    messages->addWidget(message_group(QStringLiteral("Messaggio RIPRISTINO"), cmd_ripristino,
                                      rsp_ripristino, adv_widget),
                        0, 1);
    messages->addWidget(
        message_group(QStringLiteral("Messaggio STATO I/O"), cmd_stato, rsp_stato, adv_widget), 1,
        0);
    messages->addWidget(
        message_group(QStringLiteral("Messaggio RESET"), cmd_reset, rsp_reset, adv_widget), 1, 1);
    adv_layout->addLayout(messages);

    chk_case =
        new QCheckBox(QStringLiteral("Messaggi elaborati in modalità case sensitive"), adv_widget);
    chk_case->setChecked(config.case_);
    adv_layout->addWidget(chk_case);

    // The message panel starts hidden and the button starts unchecked, so checked always means
    // shown.
    adv_widget->hide();
    layout->addWidget(adv_widget);
    connect(btn_advanced, &QPushButton::toggled, adv_widget, &QWidget::setVisible);

    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to validate rather than straight to accept, so refused input keeps the dialog open
    // with what was typed.
    connect(buttons, &QDialogButtonBox::accepted, this, &ConfigDialog::validate);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConfigDialog::reject);
    layout->addWidget(buttons);
}

Config ConfigDialog::result_config() const
{
    // If the dialog was cancelled or never accepted, the result is default_config(), not the
    // record the dialog was opened with.
    return _result ? *_result : default_config();
}

void ConfigDialog::validate()
{
    Config edited;
    edited.pod = edit_pod->text();
    // Every number field is appended, including empty ones, in display order; check_config judges
    // the list as it stands.
    for (const QLineEdit* edit : std::as_const(cli_edits))
        edited.cli.append(edit->text());
    edited.case_ = chk_case->isChecked();
    edited.cmd_distacco = cmd_distacco->text();
    edited.rsp_distacco = rsp_distacco->text();
    edited.cmd_ripristino = cmd_ripristino->text();
    edited.rsp_ripristino = rsp_ripristino->text();
    edited.cmd_stato = cmd_stato->text();
    edited.rsp_stato = rsp_stato->text();
    edited.cmd_reset = cmd_reset->text();
    edited.rsp_reset = rsp_reset->text();

    const ConfigCheck check = check_config(edited);
    // The question comes before the error check, so a user who answers Yes may still get a warning
    // afterwards. Answering No, or closing the question, returns with the dialog still open.
    if (check.no_cli) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Nessun CLI"),
            QStringLiteral("Nessun chiamante abilitato.\nVuoi proseguire comunque?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    if (!check.config) {
        QMessageBox::warning(this, QStringLiteral("Dati configurazione"), check.error);
        return;
    }
    // The record stored is the one check_config returned, not the raw edited one.
    _result = *check.config;
    accept();
}

} // namespace zova
