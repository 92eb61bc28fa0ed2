/*
 * Checks ConfigDialog without a device: its widget tree and styling, the advanced-messages toggle,
 * and what result_config() returns after Ok, both for records passed in and for text typed into
 * the fields. Data-driven cases feed a Config or raw field texts through QTest columns. Each
 * acceptance runs under a BoxAnswerer, so a message box raised by Ok is recorded and escaped and
 * then caught by the seen.size() check instead of blocking the run.
 */
#include <QtTest>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "config_dialog_fixture.h"

using namespace zova;
using namespace zova::test;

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
};

// Walks the layout tree by index, so adding, removing or reordering a widget in the dialog breaks
// this test; the main column holds the numbers group, the toggle button, the advanced widget, a
// stretch spacer and the button box, in that order.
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
    // Returns the row, column, row span and column span of a widget in the numbers grid, each -1
    // until getItemPosition fills it.
    const auto position = [grid](QWidget* widget) {
        int row = -1, column = -1, row_span = -1, column_span = -1;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &row_span, &column_span);
        return QList<int>{row, column, row_span, column_span};
    };
    const auto label_at = [grid](int row) {
        return qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
    };
    QCOMPARE(label_at(0)->text(), QStringLiteral("Codice POD"));
    // Grid rows: row 0 holds the POD and row 1 the advice banner spanning all three columns, and
    // number n sits on row n + 1, so Numero 1 is row 2 and Numero 10 is row 11.
    QCOMPARE(position(dialog.edit_pod), (QList<int>{0, 1, 1, 2}));
    // This 15-character cap on the POD and number edits is what cuts the long inputs in the record
    // cases below.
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
    // isHidden rather than isVisible, because the dialog is never shown here and a widget inside
    // an unshown dialog is never visible.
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
    // The four message groups fill a two-by-two grid, each a form with a Comando row and a
    // Risposta row.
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
        // Message edits keep a fresh QLineEdit's default maxLength, so messages carry no
        // 15-character cap.
        QCOMPARE(expected.command->maxLength(), QLineEdit().maxLength());
    }
    QCOMPARE(adv_layout->itemAt(2)->widget(), dialog.chk_case);
    QCOMPARE(dialog.chk_case->text(),
             QStringLiteral("Messaggi elaborati in modalità case sensitive"));
}

// Needs show(), since isVisible reports true only when the dialog itself is on screen; the
// button's label must stay the same in both states.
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

// Each row passes a Config in and names what the POD and number fields must show and what
// result_config() must return after Ok.
void TestConfigDialog::shows_and_returns_record_data()
{
    QTest::addColumn<Config>("input");
    QTest::addColumn<QString>("pod_shown");
    QTest::addColumn<QStringList>("numbers_shown");
    QTest::addColumn<Config>("expected");

    const Config filled = filled_record();
    // one_number is the ten field texts for the filled record: its single number first, then nine
    // blanks.
    QStringList one_number = number_fields({{0, filled.cli.at(0)}});
    QTest::newRow("unchanged") << filled << filled.pod << one_number << filled;

    Config stato_off = filled;
    stato_off.stato = false;
    // Whatever stato comes in with, the record returned after Ok has stato true.
    QTest::newRow("stato false comes back true") << stato_off << filled.pod << one_number << filled;

    Config case_off = filled;
    case_off.case_ = false;
    QTest::newRow("case off stays off") << case_off << filled.pod << one_number << case_off;

    Config twelve = filled;
    twelve.cli = numbers(12);
    Config ten = filled;
    ten.cli = numbers(10);
    // Only the first ten numbers get a field; numbers eleven and twelve are neither shown nor
    // returned.
    QTest::newRow("twelve numbers keep ten") << twelve << filled.pod << numbers(10) << ten;

    Config long_pod = filled;
    long_pod.pod = QStringLiteral("IT001E123456789AB");
    Config cut_pod = filled;
    cut_pod.pod = QStringLiteral("IT001E123456789");
    // IT001E123456789AB has 17 characters, and the 15-character limit leaves IT001E123456789.
    QTest::newRow("17-character POD keeps 15") << long_pod << cut_pod.pod << one_number << cut_pod;

    Config long_number = filled;
    long_number.cli = {QStringLiteral("3331234567"), QStringLiteral("+39333123456789012")};
    Config cut_number = filled;
    cut_number.cli = {QStringLiteral("3331234567"), QStringLiteral("+39333123456789")};
    // +39333123456789012 has 18 characters and is cut to +39333123456789 (3 + 12 = 15); the first
    // number is short enough to pass whole.
    QTest::newRow("long number keeps 15")
        << long_number << filled.pod
        << number_fields({{0, cut_number.cli.at(0)}, {1, cut_number.cli.at(1)}}) << cut_number;

    Config custom = filled;
    custom.cmd_distacco = QStringLiteral("STACCA $POD");
    custom.rsp_reset = QStringLiteral("fatto ✓ Input=$IN");
    // Custom texts, a non-ASCII check mark included, come back exactly as given.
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
    // _result stays empty until the dialog is accepted.
    QVERIFY(!dialog._result);

    // Created before Ok is pressed so that any box Ok opens gets answered; zero seen boxes means
    // the record passed without a warning.
    BoxAnswerer boxes;
    press_ok(dialog);
    QCOMPARE(boxes.seen.size(), 0);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog._result);
    QCOMPARE(*dialog._result, expected);
    // result_config() returns the same record as _result.
    QCOMPARE(dialog.result_config(), expected);
}

// Rows give raw text for the POD, the ten number fields and all eight messages, plus the case box,
// along with what the record must hold after Ok.
void TestConfigDialog::typed_entries_data()
{
    QTest::addColumn<QString>("pod");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("case_ticked");
    QTest::addColumn<QString>("expected_pod");
    QTest::addColumn<QStringList>("expected_cli");
    QTest::addColumn<QString>("expected_message");

    // Numbers typed into fields 2 and 5 come back as a two-item list in field order, and empty
    // fields are dropped.
    QTest::newRow("fields 2 and 5 only")
        << QStringLiteral("IT001")
        << number_fields({{1, QStringLiteral("3331111111")}, {4, QStringLiteral("3332222222")}})
        << QStringLiteral("m") << true << QStringLiteral("IT001")
        << QStringList{QStringLiteral("3331111111"), QStringLiteral("3332222222")}
        << QStringLiteral("m");
    // Leading and trailing tabs, spaces and the controls 0x1C to 0x1F are removed while inner
    // spaces stay; "\x1d" "555\x1e" is split into two literals because a hex escape would
    // otherwise swallow the digits 555.
    QTest::newRow("surrounding ASCII white space trimmed")
        << QStringLiteral(" \t\x1cIT001\x1f ")
        << number_fields({{0, QStringLiteral("  333 444\t")},
                          {9, QStringLiteral("\x1d"
                                             "555\x1e")}})
        << QStringLiteral("\x1f\t DISTACCO $POD \x1c") << false << QStringLiteral("IT001")
        << QStringList{QStringLiteral("333 444"), QStringLiteral("555")}
        << QStringLiteral("DISTACCO $POD");
    // Ideographic, no-break and em spaces at either end are trimmed too, while the space inside
    // +39 333 stays.
    QTest::newRow("surrounding Unicode spaces trimmed")
        << QStringLiteral("\u3000IT001\u00A0")
        << number_fields({{3, QStringLiteral("\u2003+39 333\u2003")}})
        << QStringLiteral("\u00A0x y\u3000") << true << QStringLiteral("IT001")
        << QStringList{QStringLiteral("+39 333")} << QStringLiteral("x y");
    // Prefixes, punctuation and letters are neither checked nor stripped: numbers come back
    // exactly as typed.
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

    // Starts from default_config() and overwrites every field, so the row alone decides the
    // outcome.
    ConfigDialog dialog(default_config());
    dialog.show();
    dialog.edit_pod->setText(pod);
    // fields must hold MAX_CLI entries, which number_fields guarantees.
    for (int i = 0; i < MAX_CLI; ++i)
        dialog.cli_edits.at(i)->setText(fields.at(i));
    for (QLineEdit* edit : message_fields(dialog))
        edit->setText(message);
    dialog.chk_case->setChecked(case_ticked);

    BoxAnswerer boxes;
    press_ok(dialog);
    QCOMPARE(boxes.seen.size(), 0);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Accepting also hides the dialog.
    QVERIFY(!dialog.isVisible());

    const Config result = dialog.result_config();
    QCOMPARE(result.pod, expected_pod);
    QCOMPARE(result.cli, expected_cli);
    // stato is true even though nothing in the dialog set it.
    QCOMPARE(result.stato, true);
    QCOMPARE(result.case_, case_ticked);
    for (const QString& text :
         {result.cmd_distacco, result.rsp_distacco, result.cmd_ripristino, result.rsp_ripristino,
          result.cmd_stato, result.rsp_stato, result.cmd_reset, result.rsp_reset})
        QCOMPARE(text, expected_message);
}

QTEST_MAIN(TestConfigDialog)
#include "tst_config_dialog.moc"
