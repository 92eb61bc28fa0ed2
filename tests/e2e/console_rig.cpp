/*
 * Test rig around the classic main window: the constructor starts zova-sim, points the window's
 * port combo at its port and optionally opens it. answer() is handed to the ModalAnswerer member;
 * for each modal widget it records a SeenDialog and closes the dialog as the rig's fields say.
 * Tests trigger an action, call wait_idle until the window's threads end and it is enabled again,
 * then inspect seen through last() and the output through log_lines().
 */
#include "console_rig.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QtTest>

#include "config_dialog.h"
#include "info_dialog.h"
#include "log_dialog.h"
#include "reset_log_dialog.h"
#include "status_dialog.h"

namespace zova::test {

ConsoleRig::ConsoleRig(const QStringList& sim_args, bool open_port)
    : sim(QStringLiteral(ZOVA_SIM_PATH), sim_args)
{
    // Set before the window is constructed, so the emulator's port is available when the combo is
    // filled; if findText finds nothing it returns -1 and the combo is left with no selection.
    qputenv("ZOVA_EXTRA_PORTS", sim.port().toLocal8Bit());
    window = std::make_unique<ClassicMainWindow>(false);
    window->combo_ports->setCurrentIndex(window->combo_ports->findText(sim.port()));
    // An empty port means the emulator gave none, so no open is tried and tests can report
    // sim.error().
    if (open_port && !sim.port().isEmpty())
        window->open_transport();
}

ConsoleRig::~ConsoleRig()
{
    // The answerer is stopped before the window goes, so answer() cannot run on a dialog while the
    // window is being destroyed.
    modal.stop();
    window.reset();
}

bool ConsoleRig::wait_idle(int timeout_ms)
{
    // qWaitFor keeps processing events while it polls, so queued results and dialogs are handled;
    // it returns false if the window is still busy at timeout_ms.
    return QTest::qWaitFor([this] { return window->_threads.isEmpty() && window->isEnabled(); },
                           timeout_ms);
}

QString ConsoleRig::log_text() const
{
    return window->output->toPlainText();
}

QStringList ConsoleRig::log_lines() const
{
    return log_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const SeenDialog* ConsoleRig::last(const QString& kind) const
{
    // Searching backwards returns the most recent dialog of that kind; the pointer points into
    // seen and becomes invalid once seen is changed.
    for (qsizetype i = seen.size() - 1; i >= 0; --i) {
        if (seen.at(i).kind == kind)
            return &seen.at(i);
    }
    return nullptr;
}

void ConsoleRig::answer(QWidget* widget)
{
    // on_dialog runs first, so a test can inspect or alter the widget or the rig's fields before
    // the answer.
    if (on_dialog)
        on_dialog(widget);
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        seen.append({QStringLiteral("box"), box->windowTitle(), {box->text()}});
        box->buttons().constFirst()->click();
    } else if (auto* editor = qobject_cast<ConfigDialog*>(widget)) {
        seen.append({QStringLiteral("editor"), editor->windowTitle(), {editor->edit_pod->text()}});
        // accept_editor chooses between the editor's own validate() and a plain reject().
        if (accept_editor)
            editor->validate();
        else
            editor->reject();
    } else if (auto* choice = qobject_cast<QInputDialog*>(widget)) {
        seen.append({QStringLiteral("choice"),
                     choice->windowTitle(),
                     {choice->labelText(), choice->comboBoxItems().join(QLatin1Char('|'))}});
        // An empty log_choice cancels the choice.
        if (log_choice.isEmpty()) {
            choice->reject();
        } else {
            choice->setTextValue(log_choice);
            choice->accept();
        }
    } else if (auto* reset = qobject_cast<ResetLogDialog*>(widget)) {
        seen.append({QStringLiteral("reset"), reset->windowTitle(), {}});
        reset->chk_sms->setChecked(reset_types.contains(QStringLiteral("sms")));
        // The "complete" type drives the system checkbox.
        reset->chk_system->setChecked(reset_types.contains(QStringLiteral("complete")));
        reset->chk_boot->setChecked(reset_types.contains(QStringLiteral("boot")));
        reset->accept();
    } else if (auto* log = qobject_cast<LogDialog*>(widget)) {
        seen.append({QStringLiteral("log"), log->windowTitle(), {log->view->toPlainText()}});
        log->accept();
    } else if (auto* info = qobject_cast<InfoDialog*>(widget)) {
        seen.append({QStringLiteral("info"),
                     info->windowTitle(),
                     {info->lbl_fw->text(), info->lbl_sim->text()}});
        info->accept();
    } else if (auto* status = qobject_cast<StatusDialog*>(widget)) {
        seen.append({QStringLiteral("status"),
                     status->windowTitle(),
                     {status->lbl_ingresso->text(), status->lbl_counter->text()}});
        // Unlike the other result dialogs, the status dialog is rejected.
        status->reject();
    } else if (auto* files = qobject_cast<QFileDialog*>(widget)) {
        seen.append({QStringLiteral("file"), files->windowTitle(), files->nameFilters()});
        if (file_choice.isEmpty()) {
            files->reject();
        } else {
            files->selectFile(file_choice);
            // accept is invoked through the meta-object, synchronously because of
            // DirectConnection, after the file is selected.
            QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
        }
    } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        // Any other dialog is recorded as "other" and rejected; widgets that are not dialogs are
        // left alone.
        seen.append({QStringLiteral("other"), dialog->windowTitle(), {}});
        dialog->reject();
    }
}

} // namespace zova::test
