/*
 * Shared helpers for the configuration-dialog tests: a message-box answerer that records each box
 * and replies with a scripted Answer, lookups from message-field names to the dialog's line edits,
 * and builders for sample records and number-field texts. Tests create a BoxAnswerer before
 * pressing Ok so that any box raised during acceptance is recorded and closed rather than left
 * waiting.
 */
#pragma once

#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "config_dialog.h"
#include "default_config.h"
#include "modal_answerer.h"

using namespace zova;

// Scripted replies for BoxAnswerer: Ok, Yes and No click that standard button of the box, Escape
// sends the Escape key and Close calls close().
enum class Answer { Ok, Yes, No, Escape, Close };
// Registered so Answer and Config can be held in a QVariant, which QTest data columns such as
// addColumn<Config> rely on.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(zova::Config)

namespace zova::test {

// A modal message box as it was when it opened, before it was answered.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent;
};

// Answers every message box that opens while it lives, in order, from a zero-time timer, and
// records each one first. A box beyond the answers given is closed with Escape (and recorded), so
// an unexpected box fails the test instead of hanging it.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(QList<Answer> answers = {}) : answers(std::move(answers)) {}

    QList<SeenBox> seen;

private:
    void answer_open_box(QWidget* widget)
    {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box)
            return;
        seen.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                     box->parentWidget()});
        // Answers are consumed from the front, one per box, and once the list runs out every
        // further box gets Escape.
        const Answer answer = answers.isEmpty() ? Answer::Escape : answers.takeFirst();
        switch (answer) {
        case Answer::Ok:
            box->button(QMessageBox::Ok)->click();
            break;
        case Answer::Yes:
            box->button(QMessageBox::Yes)->click();
            break;
        case Answer::No:
            box->button(QMessageBox::No)->click();
            break;
        case Answer::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Answer::Close:
            box->close();
            break;
        }
    }

    QList<Answer> answers;
    // Declared after answers, so it is constructed after the list exists and destroyed before it;
    // the callback reaches answer_open_box through this.
    test::ModalAnswerer modal{[this](QWidget* widget) { answer_open_box(widget); }};
};

const char* const MESSAGE_FIELDS[] = {"cmd_distacco",   "rsp_distacco", "cmd_ripristino",
                                      "rsp_ripristino", "cmd_stato",    "rsp_stato",
                                      "cmd_reset",      "rsp_reset"};

inline QLineEdit* message_field(ConfigDialog& dialog, const QString& name)
{
    const std::pair<const char*, QLineEdit * ConfigDialog::*> fields[] = {
        {"cmd_distacco", &ConfigDialog::cmd_distacco},
        {"rsp_distacco", &ConfigDialog::rsp_distacco},
        {"cmd_ripristino", &ConfigDialog::cmd_ripristino},
        {"rsp_ripristino", &ConfigDialog::rsp_ripristino},
        {"cmd_stato", &ConfigDialog::cmd_stato},
        {"rsp_stato", &ConfigDialog::rsp_stato},
        {"cmd_reset", &ConfigDialog::cmd_reset},
        {"rsp_reset", &ConfigDialog::rsp_reset},
    };
    for (const auto& [field_name, member] : fields)
        if (name == QLatin1String(field_name))
            return dialog.*member;
    // An unknown name aborts the whole test run rather than failing one case, so MESSAGE_FIELDS
    // and this table must list the same names.
    qFatal("unknown message field");
}

// Edits come back in MESSAGE_FIELDS order, command before response for distacco, ripristino, stato
// and reset, the order tests build their expected text lists in.
inline QList<QLineEdit*> message_fields(ConfigDialog& dialog)
{
    QList<QLineEdit*> edits;
    for (const char* name : MESSAGE_FIELDS)
        edits.append(message_field(dialog, QLatin1String(name)));
    return edits;
}

inline Config filled_record()
{
    Config config = default_config();
    config.pod = QStringLiteral("IT001E12345678");
    config.cli = {QStringLiteral("3331234567")};
    return config;
}

// Builds count distinct numbers from a two-digit, zero-padded index: numbers(3) gives 3330000001,
// 3330000002, 3330000003 and numbers(12) ends at 3330000012.
inline QStringList numbers(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(QStringLiteral("33300000%1").arg(i, 2, 10, QLatin1Char('0')));
    return list;
}

// Ten field texts with the given ones placed at their indices.
inline QStringList number_fields(const QList<std::pair<int, QString>>& placed)
{
    // Unplaced fields stay as empty strings, so number_fields({{1, "x"}}) gives an empty first
    // field, x second and blanks after.
    QStringList fields(MAX_CLI);
    for (const auto& [index, text] : placed)
        fields[index] = text;
    return fields;
}

inline void press_ok(ConfigDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

inline QStringList texts_of(const QList<QLineEdit*>& edits)
{
    QStringList texts;
    for (const QLineEdit* edit : edits)
        texts.append(edit->text());
    return texts;
}

} // namespace zova::test
