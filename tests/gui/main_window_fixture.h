#pragma once

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include "default_config.h"
#include "logging_transport.h"
#include "main_window.h"
#include "modal_answerer.h"
#include "program_files.h"
#include "serial_transport.h"

using namespace zova;

namespace zova::test {

// A modal message box as it was when it opened, before it was answered.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString log; // the log console at that moment
};

// Answers every message box that opens while it lives from a zero-time timer: records it, then
// clicks its first button (click first, check after, so a failing check never hangs the test).
class BoxAnswerer
{
public:
    explicit BoxAnswerer(const QPlainTextEdit* output = nullptr) : output(output) {}

    QList<SeenBox> seen;

private:
    void answer(QWidget* widget)
    {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box)
            return;
        seen.append({box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()),
                     output ? output->toPlainText() : QString()});
        box->buttons().constFirst()->click();
    }

    const QPlainTextEdit* output;
    test::ModalAnswerer modal{[this](QWidget* widget) { answer(widget); }};
};

// The file dialogs answered by the test.
class TestWindow : public ClassicMainWindow
{
public:
    using ClassicMainWindow::ClassicMainWindow;
    QString open_path;
    QString save_path;

protected:
    QString choose_open_path() override { return open_path; }
    QString choose_save_path() override { return save_path; }
};

// Stands in for the platform's list of serial ports, which this machine decides.
class PortsWindow : public ClassicMainWindow
{
public:
    explicit PortsWindow(QStringList ports) : ClassicMainWindow(false), ports(std::move(ports))
    {
        refresh_ports();
    }
    QStringList ports;

protected:
    QStringList platform_ports() override { return ports; }
};

inline QStringList log_lines(const ClassicMainWindow& window)
{
    return window.output->toPlainText().split(QLatin1Char('\n'));
}

inline QStringList combo_items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

inline QStringList com_ports()
{
    QStringList ports;
    for (int n = 1; n <= 32; ++n)
        ports.append(QStringLiteral("COM%1").arg(n));
    return ports;
}

inline QByteArray read_all(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline Config sample_config()
{
    Config config = default_config();
    config.pod = QStringLiteral("IT001E12345678");
    config.cli = {QStringLiteral("3331234567"), QStringLiteral("3209876543")};
    config.cmd_distacco = QStringLiteral("STACCA àèì $POD");
    return config;
}

// Lines of text in menu order, "-" for a separator.
inline QStringList action_texts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

inline const QString DEFAULT_LINE = QStringLiteral(
    "Configurazione di default caricata (modifica o apri un file per personalizzare)");

} // namespace zova::test
