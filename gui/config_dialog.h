#pragma once

#include <QDialog>
#include <QList>

#include <optional>

#include "config.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zova {

// Number of caller-number fields in the editor; the Config record itself has no such limit.
inline constexpr int MAX_CLI = 10;

// Modal editor of one Config. Never changes the record it was built from; on OK it validates the
// entries and, if they pass, builds a new record (see result_config). Built anew for each use.
class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDialog(const Config& config, QWidget* parent = nullptr);

    // The record of the last successful validation, or the factory defaults if there was none.
    Config result_config() const;

    QLineEdit* edit_pod = nullptr;
    QList<QLineEdit*> cli_edits;
    QPushButton* btn_advanced = nullptr;
    QWidget* adv_widget = nullptr;
    QLineEdit* cmd_distacco = nullptr;
    QLineEdit* rsp_distacco = nullptr;
    QLineEdit* cmd_ripristino = nullptr;
    QLineEdit* rsp_ripristino = nullptr;
    QLineEdit* cmd_stato = nullptr;
    QLineEdit* rsp_stato = nullptr;
    QLineEdit* cmd_reset = nullptr;
    QLineEdit* rsp_reset = nullptr;
    QCheckBox* chk_case = nullptr;

    std::optional<Config> _result;

public slots:
    // Runs on OK: stops at the first failing check with a message box and leaves the entries
    // as they are; on success stores the new record in _result and accepts.
    void validate();
};

} // namespace zova
