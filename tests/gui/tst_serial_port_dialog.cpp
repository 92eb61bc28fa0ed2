/*
 * Checks SerialPortDialog on its own (its fixed COM1 to COM32 list, its layout and the rule that
 * picks the preselected port) and then through the main window's serial-port action. In the second
 * part the dialog runs modally, so DialogAnswerer hooks the next modal widget through
 * ModalAnswerer, copies out title, items and preselected text, then runs the row's action to
 * accept or reject it. Only after the action returns does the test compare the copied values with
 * the window's port list, remembered port, transport port and log.
 */
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

#include "main_window.h"
#include "modal_answerer.h"
#include "serial_port_dialog.h"
#include "serial_transport.h"

using namespace zova;

namespace {

// Answers the next modal dialog from a zero-time timer with the given action, then remembers
// what it found (act first, check after: a failing check inside would hang the test).
class DialogAnswerer
{
public:
    explicit DialogAnswerer(std::function<void(SerialPortDialog*)> act) : act(std::move(act)) {}

    QStringList items;
    QString preselected;
    QString title;
    bool seen = false;

private:
    // Widgets that are not a SerialPortDialog are ignored and left open.
    void answer(QWidget* widget)
    {
        auto* dialog = qobject_cast<SerialPortDialog*>(widget);
        if (!dialog)
            return;
        modal.stop();
        // Everything is copied before act runs, because act accepts or rejects the dialog.
        seen = true;
        title = dialog->windowTitle();
        preselected = dialog->combo->currentText();
        for (int i = 0; i < dialog->combo->count(); ++i)
            items.append(dialog->combo->itemText(i));
        act(dialog);
    }

    std::function<void(SerialPortDialog*)> act;
    // Declared after act so it is constructed once act is set and destroyed before act, which its
    // callback reaches through this.
    test::ModalAnswerer modal{[this](QWidget* widget) { answer(widget); }};
};

// The expected dialog list: COM1 to COM32 in numeric order, 32 entries.
QStringList com_ports()
{
    QStringList ports;
    for (int n = 1; n <= 32; ++n)
        ports.append(QStringLiteral("COM%1").arg(n));
    return ports;
}

// Splits the window's log at newlines into one string per line.
QStringList log_lines(const ClassicMainWindow& window)
{
    return window.output->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

class TestSerialPortDialog : public QObject
{
    Q_OBJECT

private slots:
    void fixed_list_and_layout()
    {
        SerialPortDialog dialog(QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Selezione Porta Seriale"));
        QVERIFY(dialog.isModal());
        // Not editable, so the user can only pick from the list.
        QVERIFY(!dialog.combo->isEditable());
        QStringList items;
        for (int i = 0; i < dialog.combo->count(); ++i)
            items.append(dialog.combo->itemText(i));
        QCOMPARE(items, com_ports());

        auto* form = dialog.findChild<QFormLayout*>();
        QVERIFY(form);
        QCOMPARE(form->rowCount(), 1);
        auto* label = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Porta seriale"));
        QCOMPARE(form->itemAt(0, QFormLayout::FieldRole)->widget(), dialog.combo);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    }

    // The current port is preselected only on an exact, case-sensitive match with a whole item;
    // anything else falls back to the first item, COM1.
    void preselection_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("selected");
        QTest::newRow("listed") << QStringLiteral("COM5") << QStringLiteral("COM5");
        QTest::newRow("last") << QStringLiteral("COM32") << QStringLiteral("COM32");
        QTest::newRow("case counts") << QStringLiteral("com5") << QStringLiteral("COM1");
        QTest::newRow("not a prefix match") << QStringLiteral("COM") << QStringLiteral("COM1");
        QTest::newRow("other name") << QStringLiteral("/dev/ttyUSB0") << QStringLiteral("COM1");
        QTest::newRow("empty") << QString() << QStringLiteral("COM1");
    }

    void preselection()
    {
        QFETCH(QString, current);
        QFETCH(QString, selected);
        SerialPortDialog dialog(current);
        QCOMPARE(dialog.selected_port(), selected);
        // After construction, selected_port follows the combo's current item.
        dialog.combo->setCurrentText(QStringLiteral("COM17"));
        QCOMPARE(dialog.selected_port(), QStringLiteral("COM17"));
    }

    void choice_in_main_window_data()
    {
        QTest::addColumn<QStringList>("ports"); // the main window's port list
        QTest::addColumn<int>("current_index"); // -1: the list is empty
        QTest::addColumn<QString>("preselected");
        QTest::addColumn<QString>("choice"); // empty: cancel
        QTest::addColumn<QString>("list_text_after");

        // A list mixing a pseudo-terminal with two COM names, so rows cover both a listed and an
        // unlisted dialog choice.
        const QStringList pty{QStringLiteral("/dev/pts/7"), QStringLiteral("COM4"),
                              QStringLiteral("COM9")};
        // The window shows COM4, which the dialog preselects; choosing COM9, also in the window's
        // list, makes it the list's current text.
        QTest::newRow("listed choice becomes current")
            << pty << 1 << QStringLiteral("COM4") << QStringLiteral("COM9")
            << QStringLiteral("COM9");
        // The window shows /dev/pts/7, absent from the dialog, so COM1 is preselected; COM12 is
        // not in the window's list, so the list keeps /dev/pts/7 and only current_port changes.
        QTest::newRow("unlisted choice only remembered")
            << pty << 0 << QStringLiteral("COM1") << QStringLiteral("COM12")
            << QStringLiteral("/dev/pts/7");
        // With an empty window list the dialog preselects the remembered current_port, here COM3,
        // and the list text stays empty.
        QTest::newRow("empty list: current_port preselected")
            << QStringList() << -1 << QStringLiteral("COM3") << QStringLiteral("COM2") << QString();
        // Rejecting leaves current_port at COM3 and adds no log line.
        QTest::newRow("cancel changes nothing")
            << pty << 2 << QStringLiteral("COM9") << QString() << QStringLiteral("COM9");
    }

    void choice_in_main_window()
    {
        QFETCH(QStringList, ports);
        QFETCH(int, current_index);
        QFETCH(QString, preselected);
        QFETCH(QString, choice);
        QFETCH(QString, list_text_after);

        ClassicMainWindow window(false);
        window.combo_ports->clear();
        window.combo_ports->addItems(ports);
        window.combo_ports->setCurrentIndex(current_index);
        const QStringList lines_before = log_lines(window);

        DialogAnswerer answerer([choice](SerialPortDialog* dialog) {
            if (choice.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->combo->setCurrentText(choice);
            dialog->accept();
        });
        // The action opens the dialog modally; the answerer closes it from inside that loop, so
        // trigger returns.
        window.act_serial->trigger();

        QVERIFY(answerer.seen);
        QCOMPARE(answerer.title, QStringLiteral("Selezione Porta Seriale"));
        QCOMPARE(answerer.items, com_ports());
        QCOMPARE(answerer.preselected, preselected);
        QCOMPARE(window.combo_ports->currentText(), list_text_after);
        // "Apri" opens the list's port, or the remembered one when the list is empty.
        QCOMPARE(window.get_transport()->port,
                 list_text_after.isEmpty() ? window.current_port : list_text_after);
        if (choice.isEmpty()) {
            QCOMPARE(window.current_port, QStringLiteral("COM3"));
            QCOMPARE(log_lines(window), lines_before);
        } else {
            QCOMPARE(window.current_port, choice);
            QCOMPARE(log_lines(window),
                     lines_before + QStringList{QStringLiteral("Porta selezionata: ") + choice});
        }
    }
};

QTEST_MAIN(TestSerialPortDialog)
#include "tst_serial_port_dialog.moc"
