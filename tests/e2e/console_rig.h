#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

#include "main_window.h"
#include "modal_answerer.h"
#include "sim_process.h"

namespace zova::test {

// A modal dialog as it was when it opened: its class, title and the texts a test looks at.
struct SeenDialog
{
    QString kind; // "box", "editor", "choice", "reset", "log", "info", "status", "file"
    QString title;
    QStringList texts;
};

// The console's main window, offscreen, with its port open on zova-sim. Every modal dialog that
// opens is recorded and answered: message boxes with their first button, the editor and the
// result dialogs accepted, the log choice with log_choice, the clearing dialog with reset_types.
class ConsoleRig
{
public:
    explicit ConsoleRig(const QStringList& sim_args, bool open_port = true);
    ~ConsoleRig();

    // Waits until no task runs and the window is enabled again.
    bool wait_idle(int timeout_ms = 30000);
    QStringList log_lines() const;
    QString log_text() const;
    const SeenDialog* last(const QString& kind) const;

    SimProcess sim;
    std::unique_ptr<ClassicMainWindow> window;
    QList<SeenDialog> seen;
    QString log_choice;
    // The file the open-file dialog answers with; empty: cancelled.
    QString file_choice;
    QStringList reset_types;
    bool accept_editor = true;
    // Called with each modal widget before the rig answers it.
    std::function<void(QWidget*)> on_dialog;

private:
    void answer(QWidget* widget);
    ModalAnswerer modal{[this](QWidget* widget) { answer(widget); }};
};

} // namespace zova::test
