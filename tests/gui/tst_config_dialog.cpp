#include <QtTest>

#include <QApplication>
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

#include "config_dialog.h"
#include "default_config.h"
#include "modal_answerer.h"

using namespace zova;

enum class Answer { Ok, Yes, No, Escape, Close };
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(zova::Config)

namespace {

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
    test::ModalAnswerer modal{[this](QWidget* widget) { answer_open_box(widget); }};
};

const char* const MESSAGE_FIELDS[] = {"cmd_distacco",   "rsp_distacco", "cmd_ripristino",
                                      "rsp_ripristino", "cmd_stato",    "rsp_stato",
                                      "cmd_reset",      "rsp_reset"};

QLineEdit* message_field(ConfigDialog& dialog, const QString& name)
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
    qFatal("unknown message field");
}

QList<QLineEdit*> message_fields(ConfigDialog& dialog)
{
    QList<QLineEdit*> edits;
    for (const char* name : MESSAGE_FIELDS)
        edits.append(message_field(dialog, QLatin1String(name)));
    return edits;
}

Config filled_record()
{
    Config config = default_config();
    config.pod = QStringLiteral("IT001E12345678");
    config.cli = {QStringLiteral("3331234567")};
    return config;
}

QStringList numbers(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(QStringLiteral("33300000%1").arg(i, 2, 10, QLatin1Char('0')));
    return list;
}

// Ten field texts with the given ones placed at their indices.
QStringList number_fields(const QList<std::pair<int, QString>>& placed)
{
    QStringList fields(MAX_CLI);
    for (const auto& [index, text] : placed)
        fields[index] = text;
    return fields;
}

void press_ok(ConfigDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

QStringList texts_of(const QList<QLineEdit*>& edits)
{
    QStringList texts;
    for (const QLineEdit* edit : edits)
        texts.append(edit->text());
    return texts;
}

} // namespace

class TestConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void layout();
    void toggle_shows_and_hides_messages();
    void shows_and_returns_record_data();
    void shows_and_returns_record();
    void typed_entries_data();
    void typed_entries();
    void validation_order_data();
    void validation_order();
    void no_numbers_data();
    void no_numbers();
    void rejection_data();
    void rejection();
    void second_press_validates_again();
};

void TestConfigDialog::layout()
{
    ConfigDialog dialog(filled_record());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dati di configurazione"));
    QCOMPARE(dialog.size(), QSize(900, 700));

    auto* main_layout = qobject_cast<QVBoxLayout*>(dialog.layout());
    QVERIFY(main_layout);
    QCOMPARE(main_layout->count(), 5);
    auto* numbers_group = qobject_cast<QGroupBox*>(main_layout->itemAt(0)->widget());
    QVERIFY(numbers_group);
    QCOMPARE(numbers_group->title(),
             QStringLiteral("POD e Allowlist numeri abilitati (CLI chiamanti)"));
    QCOMPARE(main_layout->itemAt(1)->widget(), dialog.btn_advanced);
    QCOMPARE(main_layout->itemAt(2)->widget(), dialog.adv_widget);
    QVERIFY(main_layout->itemAt(3)->spacerItem());
    QCOMPARE(main_layout->stretch(3), 1);
    auto* buttons = qobject_cast<QDialogButtonBox*>(main_layout->itemAt(4)->widget());
    QVERIFY(buttons);
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    auto* grid = qobject_cast<QGridLayout*>(numbers_group->layout());
    QVERIFY(grid);
    const auto position = [grid](QWidget* widget) {
        int row = -1, column = -1, row_span = -1, column_span = -1;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &row_span, &column_span);
        return QList<int>{row, column, row_span, column_span};
    };
    const auto label_at = [grid](int row) {
        return qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
    };
    QCOMPARE(label_at(0)->text(), QStringLiteral("Codice POD"));
    QCOMPARE(position(dialog.edit_pod), (QList<int>{0, 1, 1, 2}));
    QCOMPARE(dialog.edit_pod->maxLength(), 15);

    QLabel* advice = label_at(1);
    QCOMPARE(position(advice), (QList<int>{1, 0, 1, 3}));
    QCOMPARE(advice->text(),
             QStringLiteral("Inserire i numeri senza anteporre \"+39\" o \"0039\""));
    QCOMPARE(advice->alignment(), Qt::AlignCenter);
    QCOMPARE(advice->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(advice->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(advice->styleSheet(), QStringLiteral("background-color: #4CAF50; color: white; "
                                                  "padding: 4px; font-weight: bold; "
                                                  "border-radius: 4px;"));

    QCOMPARE(dialog.cli_edits.size(), 10);
    for (int n = 1; n <= 10; ++n) {
        QCOMPARE(label_at(n + 1)->text(), QStringLiteral("Numero %1").arg(n));
        QCOMPARE(position(dialog.cli_edits.at(n - 1)), (QList<int>{n + 1, 1, 1, 2}));
        QCOMPARE(dialog.cli_edits.at(n - 1)->maxLength(), 15);
    }

    QCOMPARE(dialog.btn_advanced->text(),
             QStringLiteral("Mostra/Nascondi Impostazioni Messaggi ▼"));
    QVERIFY(dialog.btn_advanced->isCheckable());
    QVERIFY(!dialog.btn_advanced->isChecked());
    QVERIFY(dialog.adv_widget->isHidden());

    auto* adv_layout = qobject_cast<QVBoxLayout*>(dialog.adv_widget->layout());
    QVERIFY(adv_layout);
    QCOMPARE(adv_layout->contentsMargins(), QMargins(0, 10, 0, 0));
    QCOMPARE(adv_layout->count(), 3);
    auto* warning = qobject_cast<QLabel*>(adv_layout->itemAt(0)->widget());
    QVERIFY(warning);
    QCOMPARE(warning->text(), QStringLiteral("Questi messaggi sono già configurati, per l'utilizzo "
                                             "standard e funzionale modificare solo POD e numeri "
                                             "chiamanti"));
    QVERIFY(warning->wordWrap());
    QCOMPARE(warning->styleSheet(), QStringLiteral("background-color: #F44336; color: white; "
                                                   "padding: 6px; font-weight: bold; "
                                                   "border-radius: 4px;"));
    auto* messages = qobject_cast<QGridLayout*>(adv_layout->itemAt(1)->layout());
    QVERIFY(messages);
    const struct
    {
        int row, column;
        QString title;
        QLineEdit* command;
        QLineEdit* response;
    } groups[] = {
        {0, 0, QStringLiteral("Messaggio DISTACCO"), dialog.cmd_distacco, dialog.rsp_distacco},
        {0, 1, QStringLiteral("Messaggio RIPRISTINO"), dialog.cmd_ripristino,
         dialog.rsp_ripristino},
        {1, 0, QStringLiteral("Messaggio STATO I/O"), dialog.cmd_stato, dialog.rsp_stato},
        {1, 1, QStringLiteral("Messaggio RESET"), dialog.cmd_reset, dialog.rsp_reset},
    };
    for (const auto& expected : groups) {
        auto* group = qobject_cast<QGroupBox*>(
            messages->itemAtPosition(expected.row, expected.column)->widget());
        QVERIFY(group);
        QCOMPARE(group->title(), expected.title);
        auto* form = qobject_cast<QFormLayout*>(group->layout());
        QVERIFY(form);
        QCOMPARE(form->rowCount(), 2);
        QCOMPARE(form->itemAt(0, QFormLayout::FieldRole)->widget(), expected.command);
        QCOMPARE(form->itemAt(1, QFormLayout::FieldRole)->widget(), expected.response);
        QCOMPARE(qobject_cast<QLabel*>(form->labelForField(expected.command))->text(),
                 QStringLiteral("Comando"));
        QCOMPARE(qobject_cast<QLabel*>(form->labelForField(expected.response))->text(),
                 QStringLiteral("Risposta"));
        QCOMPARE(expected.command->maxLength(), QLineEdit().maxLength());
    }
    QCOMPARE(adv_layout->itemAt(2)->widget(), dialog.chk_case);
    QCOMPARE(dialog.chk_case->text(),
             QStringLiteral("Messaggi elaborati in modalità case sensitive"));
}

void TestConfigDialog::toggle_shows_and_hides_messages()
{
    ConfigDialog dialog(filled_record());
    dialog.show();
    const QString label = dialog.btn_advanced->text();
    QVERIFY(!dialog.adv_widget->isVisible());

    dialog.btn_advanced->click();
    QVERIFY(dialog.btn_advanced->isChecked());
    QVERIFY(dialog.adv_widget->isVisible());
    QCOMPARE(dialog.btn_advanced->text(), label);

    dialog.btn_advanced->click();
    QVERIFY(!dialog.btn_advanced->isChecked());
    QVERIFY(!dialog.adv_widget->isVisible());
    QCOMPARE(dialog.btn_advanced->text(), label);
}

void TestConfigDialog::shows_and_returns_record_data()
{
    QTest::addColumn<Config>("input");
    QTest::addColumn<QString>("pod_shown");
    QTest::addColumn<QStringList>("numbers_shown");
    QTest::addColumn<Config>("expected");

    const Config filled = filled_record();
    QStringList one_number = number_fields({{0, filled.cli.at(0)}});
    QTest::newRow("unchanged") << filled << filled.pod << one_number << filled;

    Config stato_off = filled;
    stato_off.stato = false;
    QTest::newRow("stato false comes back true") << stato_off << filled.pod << one_number << filled;

    Config case_off = filled;
    case_off.case_ = false;
    QTest::newRow("case off stays off") << case_off << filled.pod << one_number << case_off;

    Config twelve = filled;
    twelve.cli = numbers(12);
    Config ten = filled;
    ten.cli = numbers(10);
    QTest::newRow("twelve numbers keep ten") << twelve << filled.pod << numbers(10) << ten;

    Config long_pod = filled;
    long_pod.pod = QStringLiteral("IT001E123456789AB");
    Config cut_pod = filled;
    cut_pod.pod = QStringLiteral("IT001E123456789");
    QTest::newRow("17-character POD keeps 15") << long_pod << cut_pod.pod << one_number << cut_pod;

    Config long_number = filled;
    long_number.cli = {QStringLiteral("3331234567"), QStringLiteral("+39333123456789012")};
    Config cut_number = filled;
    cut_number.cli = {QStringLiteral("3331234567"), QStringLiteral("+39333123456789")};
    QTest::newRow("long number keeps 15")
        << long_number << filled.pod
        << number_fields({{0, cut_number.cli.at(0)}, {1, cut_number.cli.at(1)}}) << cut_number;

    Config custom = filled;
    custom.cmd_distacco = QStringLiteral("STACCA $POD");
    custom.rsp_reset = QStringLiteral("fatto ✓ Input=$IN");
    QTest::newRow("custom messages") << custom << filled.pod << one_number << custom;
}

void TestConfigDialog::shows_and_returns_record()
{
    QFETCH(Config, input);
    QFETCH(QString, pod_shown);
    QFETCH(QStringList, numbers_shown);
    QFETCH(Config, expected);

    ConfigDialog dialog(input);
    QCOMPARE(dialog.edit_pod->text(), pod_shown);
    QCOMPARE(texts_of(dialog.cli_edits), numbers_shown);
    QCOMPARE(texts_of(message_fields(dialog)),
             (QStringList{input.cmd_distacco, input.rsp_distacco, input.cmd_ripristino,
                          input.rsp_ripristino, input.cmd_stato, input.rsp_stato, input.cmd_reset,
                          input.rsp_reset}));
    QCOMPARE(dialog.chk_case->isChecked(), input.case_);
    QVERIFY(!dialog._result);

    BoxAnswerer boxes;
    press_ok(dialog);
    QCOMPARE(boxes.seen.size(), 0);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog._result);
    QCOMPARE(*dialog._result, expected);
    QCOMPARE(dialog.result_config(), expected);
}

void TestConfigDialog::typed_entries_data()
{
    QTest::addColumn<QString>("pod");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("case_ticked");
    QTest::addColumn<QString>("expected_pod");
    QTest::addColumn<QStringList>("expected_cli");
    QTest::addColumn<QString>("expected_message");

    QTest::newRow("fields 2 and 5 only")
        << QStringLiteral("IT001")
        << number_fields({{1, QStringLiteral("3331111111")}, {4, QStringLiteral("3332222222")}})
        << QStringLiteral("m") << true << QStringLiteral("IT001")
        << QStringList{QStringLiteral("3331111111"), QStringLiteral("3332222222")}
        << QStringLiteral("m");
    QTest::newRow("surrounding ASCII white space trimmed")
        << QStringLiteral(" \t\x1cIT001\x1f ")
        << number_fields({{0, QStringLiteral("  333 444\t")},
                          {9, QStringLiteral("\x1d"
                                             "555\x1e")}})
        << QStringLiteral("\x1f\t DISTACCO $POD \x1c") << false << QStringLiteral("IT001")
        << QStringList{QStringLiteral("333 444"), QStringLiteral("555")}
        << QStringLiteral("DISTACCO $POD");
    QTest::newRow("surrounding Unicode spaces trimmed")
        << QStringLiteral("\u3000IT001\u00A0")
        << number_fields({{3, QStringLiteral("\u2003+39 333\u2003")}})
        << QStringLiteral("\u00A0x y\u3000") << true << QStringLiteral("IT001")
        << QStringList{QStringLiteral("+39 333")} << QStringLiteral("x y");
    QTest::newRow("numbers pass as typed")
        << QStringLiteral("P")
        << number_fields({{0, QStringLiteral("+39-333/abc")}, {1, QStringLiteral("0039 1")}})
        << QStringLiteral("m") << true << QStringLiteral("P")
        << QStringList{QStringLiteral("+39-333/abc"), QStringLiteral("0039 1")}
        << QStringLiteral("m");
}

void TestConfigDialog::typed_entries()
{
    QFETCH(QString, pod);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(bool, case_ticked);
    QFETCH(QString, expected_pod);
    QFETCH(QStringList, expected_cli);
    QFETCH(QString, expected_message);

    ConfigDialog dialog(default_config());
    dialog.show();
    dialog.edit_pod->setText(pod);
    for (int i = 0; i < MAX_CLI; ++i)
        dialog.cli_edits.at(i)->setText(fields.at(i));
    for (QLineEdit* edit : message_fields(dialog))
        edit->setText(message);
    dialog.chk_case->setChecked(case_ticked);

    BoxAnswerer boxes;
    press_ok(dialog);
    QCOMPARE(boxes.seen.size(), 0);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());

    const Config result = dialog.result_config();
    QCOMPARE(result.pod, expected_pod);
    QCOMPARE(result.cli, expected_cli);
    QCOMPARE(result.stato, true);
    QCOMPARE(result.case_, case_ticked);
    for (const QString& text :
         {result.cmd_distacco, result.rsp_distacco, result.cmd_ripristino, result.rsp_ripristino,
          result.cmd_stato, result.rsp_stato, result.cmd_reset, result.rsp_reset})
        QCOMPARE(text, expected_message);
}

void TestConfigDialog::validation_order_data()
{
    QTest::addColumn<QString>("pod");
    QTest::addColumn<QStringList>("cleared");
    QTest::addColumn<QString>("blank");
    QTest::addColumn<QString>("expected");

    const QString pod_missing = QStringLiteral("Inserire il codice POD.");
    QTest::newRow("empty POD") << QString() << QStringList() << QString() << pod_missing;
    QTest::newRow("spaces-only POD")
        << QStringLiteral("   ") << QStringList() << QString() << pod_missing;
    QTest::newRow("POD of Unicode spaces and 0x1C..0x1F")
        << QStringLiteral("\u00A0\t\u3000\x1c\x1f") << QStringList() << QString() << pod_missing;
    QTest::newRow("POD before messages")
        << QString() << QStringList{QStringLiteral("cmd_distacco")} << QString() << pod_missing;

    const char* const warnings[] = {
        "Inserire comando distacco.",   "Inserire risposta distacco.",
        "Inserire comando ripristino.", "Inserire risposta ripristino.",
        "Inserire comando stato.",      "Inserire risposta stato.",
        "Inserire comando reset.",      "Inserire risposta reset.",
    };
    for (int i = 0; i < 8; ++i) {
        const QString field = QLatin1String(MESSAGE_FIELDS[i]);
        QTest::addRow("%s empty", MESSAGE_FIELDS[i])
            << QStringLiteral("IT001") << QStringList{field} << QString()
            << QString::fromUtf8(warnings[i]);
        QTest::addRow("%s blank", MESSAGE_FIELDS[i])
            << QStringLiteral("IT001") << QStringList{field} << QStringLiteral(" \t ")
            << QString::fromUtf8(warnings[i]);
    }
    QTest::newRow("two empty: first reported")
        << QStringLiteral("IT001")
        << QStringList{QStringLiteral("rsp_reset"), QStringLiteral("cmd_distacco")} << QString()
        << QStringLiteral("Inserire comando distacco.");
    QTest::newRow("two empty: order of the table, not of the grid")
        << QStringLiteral("IT001")
        << QStringList{QStringLiteral("cmd_ripristino"), QStringLiteral("rsp_distacco")}
        << QString() << QStringLiteral("Inserire risposta distacco.");
}

void TestConfigDialog::validation_order()
{
    QFETCH(QString, pod);
    QFETCH(QStringList, cleared);
    QFETCH(QString, blank);
    QFETCH(QString, expected);

    ConfigDialog dialog(filled_record());
    dialog.show();
    dialog.edit_pod->setText(pod);
    for (const QString& name : cleared)
        message_field(dialog, name)->setText(blank);

    BoxAnswerer boxes({Answer::Ok});
    press_ok(dialog);

    QCOMPARE(boxes.seen.size(), 1);
    const SeenBox& box = boxes.seen.first();
    QCOMPARE(box.title, QStringLiteral("Dati configurazione"));
    QCOMPARE(box.text, expected);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.parent, &dialog);

    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.result() != QDialog::Accepted);
    QVERIFY(!dialog._result);
    QCOMPARE(dialog.result_config(), default_config());
    QVERIFY(dialog.adv_widget->isHidden());
    QVERIFY(!dialog.btn_advanced->isChecked());
    QCOMPARE(dialog.edit_pod->text(), pod);
    for (const QString& name : cleared)
        QCOMPARE(message_field(dialog, name)->text(), blank);
}

void TestConfigDialog::no_numbers_data()
{
    QTest::addColumn<QString>("pod");
    QTest::addColumn<bool>("messages_filled");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QStringList>("expected_boxes");
    QTest::addColumn<bool>("accepted");

    const QString question =
        QStringLiteral("Nessun chiamante abilitato.\nVuoi proseguire comunque?");
    const QString pod = QStringLiteral("IT001");
    QTest::newRow("yes") << pod << true << QList<Answer>{Answer::Yes} << QStringList{question}
                         << true;
    QTest::newRow("no") << pod << true << QList<Answer>{Answer::No} << QStringList{question}
                        << false;
    QTest::newRow("escape") << pod << true << QList<Answer>{Answer::Escape} << QStringList{question}
                            << false;
    QTest::newRow("closed") << pod << true << QList<Answer>{Answer::Close} << QStringList{question}
                            << false;
    QTest::newRow("yes, then an empty message")
        << pod << false << QList<Answer>{Answer::Yes, Answer::Ok}
        << QStringList{question, QStringLiteral("Inserire comando distacco.")} << false;
    QTest::newRow("no stops before the messages")
        << pod << false << QList<Answer>{Answer::No} << QStringList{question} << false;
    QTest::newRow("POD checked before the numbers")
        << QString() << true << QList<Answer>{Answer::Ok}
        << QStringList{QStringLiteral("Inserire il codice POD.")} << false;
}

void TestConfigDialog::no_numbers()
{
    QFETCH(QString, pod);
    QFETCH(bool, messages_filled);
    QFETCH(QList<Answer>, answers);
    QFETCH(QStringList, expected_boxes);
    QFETCH(bool, accepted);

    Config record = default_config();
    record.pod = pod;
    if (!messages_filled)
        record.cmd_distacco.clear();
    ConfigDialog dialog(record);
    dialog.show();

    BoxAnswerer boxes(answers);
    press_ok(dialog);

    QStringList texts;
    for (const SeenBox& box : std::as_const(boxes.seen)) {
        texts.append(box.text);
        QCOMPARE(box.parent, &dialog);
    }
    QCOMPARE(texts, expected_boxes);
    if (boxes.seen.first().text.startsWith(QStringLiteral("Nessun"))) {
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Nessun CLI"));
        QCOMPARE(boxes.seen.first().icon, QMessageBox::Question);
        QCOMPARE(boxes.seen.first().buttons, QMessageBox::Yes | QMessageBox::No);
    }

    if (accepted) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result_config(), record);
        QVERIFY(dialog.result_config().cli.isEmpty());
    } else {
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        QVERIFY(!dialog._result);
        QCOMPARE(dialog.edit_pod->text(), pod);
        QCOMPARE(texts_of(dialog.cli_edits), QStringList(MAX_CLI));
    }
}

enum class Rejection { CancelButton, EscapeKey, CloseWindow };

void TestConfigDialog::rejection_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel button") << int(Rejection::CancelButton);
    QTest::newRow("Escape key") << int(Rejection::EscapeKey);
    QTest::newRow("window closed") << int(Rejection::CloseWindow);
}

void TestConfigDialog::rejection()
{
    QFETCH(int, how);

    Config record = filled_record();
    record.pod.clear();
    ConfigDialog dialog(record);
    dialog.show();
    {
        BoxAnswerer boxes({Answer::Ok});
        press_ok(dialog);
        QCOMPARE(boxes.seen.size(), 1);
    }
    QVERIFY(dialog.isVisible());

    switch (Rejection(how)) {
    case Rejection::CancelButton:
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        break;
    case Rejection::EscapeKey:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case Rejection::CloseWindow:
        dialog.close();
        break;
    }
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog._result);
    QCOMPARE(dialog.result_config(), default_config());
}

void TestConfigDialog::second_press_validates_again()
{
    Config record = filled_record();
    record.pod.clear();
    ConfigDialog dialog(record);
    dialog.show();

    BoxAnswerer boxes({Answer::Ok});
    press_ok(dialog);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(dialog.isVisible());

    dialog.edit_pod->setText(QStringLiteral("IT009"));
    press_ok(dialog);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.result_config().pod, QStringLiteral("IT009"));
}

QTEST_MAIN(TestConfigDialog)
#include "tst_config_dialog.moc"
