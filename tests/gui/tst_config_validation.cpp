/*
 * Checks the configuration dialog's OK button: a fixture record fills the dialog, some fields are
 * edited, OK is pressed, and a BoxAnswerer records every message box raised and answers it from
 * the list it is given. Each data function fills a table, and the test of the same name fetches
 * one row and compares the boxes seen with the expected texts, titles, icons and parent. A failed
 * check must leave the dialog open, not accepted and with the default result config. A later press
 * must run every check again.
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

// Each slot with a _data twin runs once per row that the twin adds; second_press_validates_again
// has no table and runs once.
class TestConfigValidation : public QObject
{
    Q_OBJECT

private slots:
    void validation_order_data();
    void validation_order();
    void no_numbers_data();
    void no_numbers();
    void rejection_data();
    void rejection();
    void second_press_validates_again();
};

void TestConfigValidation::validation_order_data()
{
    // pod is put in the POD field, each name in cleared has its message field overwritten with
    // blank, and expected is the one warning that must appear.
    QTest::addColumn<QString>("pod");
    QTest::addColumn<QStringList>("cleared");
    QTest::addColumn<QString>("blank");
    QTest::addColumn<QString>("expected");

    const QString pod_missing = QStringLiteral("Inserire il codice POD.");
    QTest::newRow("empty POD") << QString() << QStringList() << QString() << pod_missing;
    QTest::newRow("spaces-only POD")
        << QStringLiteral("   ") << QStringList() << QString() << pod_missing;
    // Non-breaking, tab and ideographic spaces and the 0x1C..0x1F control characters all count as
    // blank, so this POD is still reported missing.
    QTest::newRow("POD of Unicode spaces and 0x1C..0x1F")
        << QStringLiteral("\u00A0\t\u3000\x1c\x1f") << QStringList() << QString() << pod_missing;
    // A cleared message field is not reported while the POD is empty, so the POD check comes
    // first.
    QTest::newRow("POD before messages")
        << QString() << QStringList{QStringLiteral("cmd_distacco")} << QString() << pod_missing;

    // warnings[i] is the warning for MESSAGE_FIELDS[i]; the loop bound of 8 matches the eight
    // entries here, so MESSAGE_FIELDS is read at indexes 0..7.
    const char* const warnings[] = {
        "Inserire comando distacco.",   "Inserire risposta distacco.",
        "Inserire comando ripristino.", "Inserire risposta ripristino.",
        "Inserire comando stato.",      "Inserire risposta stato.",
        "Inserire comando reset.",      "Inserire risposta reset.",
    };
    for (int i = 0; i < 8; ++i) {
        const QString field = QLatin1String(MESSAGE_FIELDS[i]);
        // Two rows per field, one emptied and one holding only spaces and a tab, and both must
        // give the same warning; addRow formats the field name into the row tag.
        QTest::addRow("%s empty", MESSAGE_FIELDS[i])
            << QStringLiteral("IT001") << QStringList{field} << QString()
            << QString::fromUtf8(warnings[i]);
        QTest::addRow("%s blank", MESSAGE_FIELDS[i])
            << QStringLiteral("IT001") << QStringList{field} << QStringLiteral(" \t ")
            << QString::fromUtf8(warnings[i]);
    }
    // rsp_reset is listed first, yet cmd_distacco is reported, so the order of names in cleared
    // has no effect.
    QTest::newRow("two empty: first reported")
        << QStringLiteral("IT001")
        << QStringList{QStringLiteral("rsp_reset"), QStringLiteral("cmd_distacco")} << QString()
        << QStringLiteral("Inserire comando distacco.");
    // rsp_distacco comes before cmd_ripristino in the warnings order, so its warning is the one
    // shown.
    QTest::newRow("two empty: order of the table, not of the grid")
        << QStringLiteral("IT001")
        << QStringList{QStringLiteral("cmd_ripristino"), QStringLiteral("rsp_distacco")}
        << QString() << QStringLiteral("Inserire risposta distacco.");
}

void TestConfigValidation::validation_order()
{
    QFETCH(QString, pod);
    QFETCH(QStringList, cleared);
    QFETCH(QString, blank);
    QFETCH(QString, expected);

    // filled_record with a POD passes every check, as second_press_validates_again shows, so only
    // the edits below can trigger a warning.
    ConfigDialog dialog(filled_record());
    dialog.show();
    dialog.edit_pod->setText(pod);
    for (const QString& name : cleared)
        message_field(dialog, name)->setText(blank);

    // One Ok answer: exactly one warning box is expected.
    BoxAnswerer boxes({Answer::Ok});
    press_ok(dialog);

    QCOMPARE(boxes.seen.size(), 1);
    const SeenBox& box = boxes.seen.first();
    QCOMPARE(box.title, QStringLiteral("Dati configurazione"));
    QCOMPARE(box.text, expected);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.parent, &dialog);

    // The failed check leaves no partial result: the dialog stays open, _result stays unset,
    // result_config is still the default, and every edited text is kept as typed.
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.result() != QDialog::Accepted);
    QVERIFY(!dialog._result);
    QCOMPARE(dialog.result_config(), default_config());
    // The advanced pane stays closed and its toggle unchecked after the warning.
    QVERIFY(dialog.adv_widget->isHidden());
    QVERIFY(!dialog.btn_advanced->isChecked());
    QCOMPARE(dialog.edit_pod->text(), pod);
    for (const QString& name : cleared)
        QCOMPARE(message_field(dialog, name)->text(), blank);
}

void TestConfigValidation::no_numbers_data()
{
    QTest::addColumn<QString>("pod");
    QTest::addColumn<bool>("messages_filled");
    // answers holds one answer per expected box, expected_boxes lists the box texts in order, and
    // accepted says whether OK ends the dialog.
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QStringList>("expected_boxes");
    QTest::addColumn<bool>("accepted");

    // The default config enables no caller, so every row whose other fields pass reaches this
    // question.
    const QString question =
        QStringLiteral("Nessun chiamante abilitato.\nVuoi proseguire comunque?");
    const QString pod = QStringLiteral("IT001");
    QTest::newRow("yes") << pod << true << QList<Answer>{Answer::Yes} << QStringList{question}
                         << true;
    QTest::newRow("no") << pod << true << QList<Answer>{Answer::No} << QStringList{question}
                        << false;
    // Escape and closing the box are treated like No.
    QTest::newRow("escape") << pod << true << QList<Answer>{Answer::Escape} << QStringList{question}
                            << false;
    QTest::newRow("closed") << pod << true << QList<Answer>{Answer::Close} << QStringList{question}
                            << false;
    // With cmd_distacco cleared, Yes lets validation go on to the messages, so the question comes
    // before the message checks.
    QTest::newRow("yes, then an empty message")
        << pod << false << QList<Answer>{Answer::Yes, Answer::Ok}
        << QStringList{question, QStringLiteral("Inserire comando distacco.")} << false;
    // No stops validation at once, so the empty message is never reported.
    QTest::newRow("no stops before the messages")
        << pod << false << QList<Answer>{Answer::No} << QStringList{question} << false;
    // With an empty POD only the POD warning appears and the question is never raised.
    QTest::newRow("POD checked before the numbers")
        << QString() << true << QList<Answer>{Answer::Ok}
        << QStringList{QStringLiteral("Inserire il codice POD.")} << false;
}

void TestConfigValidation::no_numbers()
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
    // Only the question box has its title, icon and Yes/No buttons checked; the POD row skips
    // this.
    if (boxes.seen.first().text.startsWith(QStringLiteral("Nessun"))) {
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Nessun CLI"));
        QCOMPARE(boxes.seen.first().icon, QMessageBox::Question);
        QCOMPARE(boxes.seen.first().buttons, QMessageBox::Yes | QMessageBox::No);
    }

    if (accepted) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // On Yes the result equals the record passed in, with its caller list still empty.
        QCOMPARE(dialog.result_config(), record);
        QVERIFY(dialog.result_config().cli.isEmpty());
    } else {
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        QVERIFY(!dialog._result);
        QCOMPARE(dialog.edit_pod->text(), pod);
        // QStringList(MAX_CLI) is MAX_CLI empty strings, so no caller edit was filled in.
        QCOMPARE(texts_of(dialog.cli_edits), QStringList(MAX_CLI));
    }
}

// The three ways to dismiss the dialog, stored in the table as int and cast back in rejection().
enum class Rejection { CancelButton, EscapeKey, CloseWindow };

void TestConfigValidation::rejection_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel button") << int(Rejection::CancelButton);
    QTest::newRow("Escape key") << int(Rejection::EscapeKey);
    QTest::newRow("window closed") << int(Rejection::CloseWindow);
}

void TestConfigValidation::rejection()
{
    QFETCH(int, how);

    // An empty POD makes the first OK press fail, so the dialog is still open when it is
    // dismissed.
    Config record = filled_record();
    record.pod.clear();
    ConfigDialog dialog(record);
    dialog.show();
    {
        // The BoxAnswerer is scoped to the OK press alone.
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
    // Each route must hide the dialog with Rejected and leave the result unset and at its default,
    // even after the failed OK.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog._result);
    QCOMPARE(dialog.result_config(), default_config());
}

void TestConfigValidation::second_press_validates_again()
{
    Config record = filled_record();
    record.pod.clear();
    ConfigDialog dialog(record);
    dialog.show();

    // One answer only: the second press must raise no box, which the unchanged size of seen
    // confirms.
    BoxAnswerer boxes({Answer::Ok});
    press_ok(dialog);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(dialog.isVisible());

    // With the POD filled, the second press runs the checks again and accepts the dialog.
    dialog.edit_pod->setText(QStringLiteral("IT009"));
    press_ok(dialog);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.result_config().pod, QStringLiteral("IT009"));
}

QTEST_MAIN(TestConfigValidation)
#include "tst_config_validation.moc"
