// The small dialogs of the device commands and the signal strip of test mode, without a device.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

#include "info_dialog.h"
#include "log_dialog.h"
#include "reset_log_dialog.h"
#include "signal_history.h"

using namespace zova;

// Exercises the reset-log, info and log dialogs and SignalHistory directly, building each without
// a parent.
class TestCommandDialogs : public QObject
{
    Q_OBJECT

private slots:
    void reset_selection_in_clearing_order()
    {
        ResetLogDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Azzeramento Log"));
        // With nothing touched, only the sms log is selected.
        QCOMPARE(dialog.get_selection(), QStringList{QStringLiteral("sms")});
        dialog.chk_boot->setChecked(true);
        dialog.chk_system->setChecked(true);
        // The selection follows a fixed order, not the order of ticking: boot was ticked before
        // system, yet complete, which the system box gives, comes before boot.
        QCOMPARE(dialog.get_selection(),
                 (QStringList{QStringLiteral("sms"), QStringLiteral("complete"),
                              QStringLiteral("boot")}));
        dialog.chk_sms->setChecked(false);
        dialog.chk_system->setChecked(false);
        dialog.chk_boot->setChecked(false);
        QVERIFY(dialog.get_selection().isEmpty());
    }

    // Rows pair what the InfoRecord holds with what the labels show: an unset optional and an
    // empty string both display as two dashes.
    void info_shows_dashes_for_missing_values_data()
    {
        QTest::addColumn<std::optional<QString>>("firmware");
        QTest::addColumn<std::optional<QString>>("sim");
        QTest::addColumn<QString>("fw_shown");
        QTest::addColumn<QString>("sim_shown");
        QTest::newRow("both set") << std::optional<QString>(QStringLiteral("FW 1.4.2"))
                                  << std::optional<QString>(QStringLiteral("+393331234567"))
                                  << QStringLiteral("FW 1.4.2") << QStringLiteral("+393331234567");
        QTest::newRow("unset and empty")
            << std::optional<QString>() << std::optional<QString>(QString()) << QStringLiteral("--")
            << QStringLiteral("--");
    }
    // Each row builds a fresh InfoDialog from an InfoRecord of the two optionals.
    void info_shows_dashes_for_missing_values()
    {
        QFETCH(std::optional<QString>, firmware);
        QFETCH(std::optional<QString>, sim);
        QFETCH(QString, fw_shown);
        QFETCH(QString, sim_shown);
        InfoDialog dialog(InfoRecord{firmware, sim});
        QCOMPARE(dialog.lbl_fw->text(), fw_shown);
        QCOMPARE(dialog.lbl_sim->text(), sim_shown);
        // The value labels are drawn as sunken panels.
        QCOMPARE(dialog.lbl_fw->frameShape(), QFrame::Panel);
        QCOMPARE(dialog.lbl_sim->frameShadow(), QFrame::Sunken);
    }

    void log_dialog_is_read_only()
    {
        LogDialog dialog(QStringLiteral("riga 1\nriga 2"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Log comandi"));
        QVERIFY(dialog.view->isReadOnly());
        QCOMPARE(dialog.view->toPlainText(), QStringLiteral("riga 1\nriga 2"));
    }

    // Expected bar counts per level text: four O marks give 4 and a dash gives 0, while an unset
    // level and unrecognised text both give an empty optional rather than 0.
    void signal_bars_of_a_level_data()
    {
        QTest::addColumn<std::optional<QString>>("livello");
        QTest::addColumn<std::optional<int>>("bars");
        QTest::newRow("four") << std::optional<QString>(QStringLiteral("-77 dBm - OOOO"))
                              << std::optional<int>(4);
        QTest::newRow("none") << std::optional<QString>(QStringLiteral("-113 dBm - -"))
                              << std::optional<int>(0);
        QTest::newRow("unset") << std::optional<QString>() << std::optional<int>();
        QTest::newRow("unknown text")
            << std::optional<QString>(QStringLiteral("sconosciuto")) << std::optional<int>();
    }
    void signal_bars_of_a_level()
    {
        QFETCH(std::optional<QString>, livello);
        QFETCH(std::optional<int>, bars);
        QCOMPARE(SignalHistory::bars_of(livello), bars);
    }

    void signal_history_keeps_the_latest_readings()
    {
        SignalHistory history;
        // Pushes CAPACITY + 5 readings cycling through 0 to 4, with a gap wherever i % 6 == 5, so
        // the oldest five must be dropped.
        for (int i = 0; i < SignalHistory::CAPACITY + 5; ++i)
            history.add(i % 6 == 5 ? std::nullopt : std::optional<int>(i % 6));
        QCOMPARE(history.readings().size(), SignalHistory::CAPACITY);
        // The newest reading is the last one added, i = CAPACITY + 4, taken modulo 6.
        QCOMPARE(history.readings().constLast(),
                 std::optional<int>((SignalHistory::CAPACITY + 4) % 6));
        history.resize(300, 40);
        history.grab(); // paints without a device, empty marks included
        history.clear();
        QVERIFY(history.readings().isEmpty());
    }
};

QTEST_MAIN(TestCommandDialogs)
#include "tst_command_dialogs.moc"
