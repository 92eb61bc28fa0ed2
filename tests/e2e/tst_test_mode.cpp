// Test mode against zova-sim on a real pseudo-terminal: the monitor's readings, the relay buttons
// while it polls, stopping and closing at awkward moments, a dropped link. The window is shown
// without its modal loop so the test can drive it; the modal opening has its own case.
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "console_rig.h"
#include "signal_history.h"
#include "status_dialog.h"
#include "status_monitor.h"

using namespace zova;
using test::ConsoleRig;

namespace {

constexpr int FAST_INTERVAL_MS = 300;

int count_of(const QStringList& commands, const QString& command)
{
    return int(commands.count(command));
}

// A reading is check, cops, csq in a row: true when no other command ever lands inside one.
bool readings_whole(const QStringList& commands)
{
    for (qsizetype i = 0; i < commands.size(); ++i) {
        if (commands.at(i) != QStringLiteral("b'check'"))
            continue;
        if (i + 2 >= commands.size())
            return true; // the last reading is still under way
        if (commands.at(i + 1) != QStringLiteral("b'cops'") ||
            commands.at(i + 2) != QStringLiteral("b'csq'"))
            return false;
    }
    return true;
}

} // namespace

class TestTestMode : public QObject
{
    Q_OBJECT

private slots:
    void readings_fill_the_window_and_the_relay_follows()
    {
        ConsoleRig rig({QStringLiteral("--input"), QStringLiteral("1"),
                        QStringLiteral("--operator"), QStringLiteral("Rete Prova")});
        StatusDialog dialog(rig.window.get(), FAST_INTERVAL_MS);
        dialog.show();
        QCOMPARE(dialog.lbl_ingresso->text(), QStringLiteral("--"));
        QCOMPARE(dialog.lbl_counter->text(), QStringLiteral("Cont = 0"));
        QVERIFY(!dialog.btn_stop->isEnabled());

        dialog.btn_avvio->click();
        QVERIFY(!dialog.btn_avvio->isEnabled());
        QVERIFY(dialog.btn_stop->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.lbl_counter->text(), QStringLiteral("Cont = 2"), 10000);
        QCOMPARE(dialog.lbl_ingresso->text(), QStringLiteral("1"));
        QCOMPARE(dialog.lbl_uscita->text(), QStringLiteral("0"));
        QCOMPARE(dialog.lbl_gestore->text(), QStringLiteral("Rete Prova"));
        QVERIFY(dialog.lbl_livello->text().contains(QStringLiteral("dBm")));
        QVERIFY(!dialog.signal_history->readings().isEmpty());

        // The relay while the monitor polls: the window, not the main window, waits for it.
        dialog.btn_distacco->click();
        QVERIFY(!dialog.isEnabled());
        QVERIFY(rig.window->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), 15000);
        QCOMPARE(rig.log_lines().constLast(), QStringLiteral("Distacco: OK"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.lbl_uscita->text(), QStringLiteral("1"), 10000);
        dialog.btn_ripristino->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.lbl_uscita->text(), QStringLiteral("0"), 10000);

        dialog.btn_stop->click();
        QVERIFY(dialog.btn_avvio->isEnabled());
        QVERIFY(!dialog.btn_stop->isEnabled());
        dialog.reject();
        QVERIFY(rig.log_lines().contains(
            QStringLiteral("Chiusura finestra Stato ZOVA - fermando monitor")));

        const QStringList commands = rig.sim.commands();
        QCOMPARE(count_of(commands, QStringLiteral("b'distacco'")), 1);
        QCOMPARE(count_of(commands, QStringLiteral("b'ripristino'")), 1);
        QVERIFY2(readings_whole(commands), qPrintable(commands.join(QLatin1Char(' '))));
    }

    void restart_counts_from_zero()
    {
        ConsoleRig rig({});
        StatusDialog dialog(rig.window.get(), FAST_INTERVAL_MS);
        dialog.show();
        dialog.btn_avvio->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.lbl_counter->text(), QStringLiteral("Cont = 2"), 10000);
        dialog.btn_stop->click();
        dialog.btn_avvio->click();
        QCOMPARE(dialog.lbl_counter->text(), QStringLiteral("Cont = 0"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.lbl_counter->text(), QStringLiteral("Cont = 1"), 10000);
        dialog.reject();
    }

    void stop_during_a_reading_still_shows_it()
    {
        // Each reply comes 0.4 s late: a reading (probe and three queries) takes about 1.6 s.
        ConsoleRig rig({QStringLiteral("--latency"), QStringLiteral("0.4")});
        StatusDialog dialog(rig.window.get(), FAST_INTERVAL_MS);
        dialog.show();
        dialog.btn_avvio->click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim.commands().count(QStringLiteral("b'check'")) == 1, 10000);
        dialog.btn_stop->click(); // waits for the reading under way
        QVERIFY(dialog.btn_avvio->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.lbl_counter->text(), QStringLiteral("Cont = 1"), 5000);
        QTest::qWait(800);
        QCOMPARE(rig.sim.commands().count(QStringLiteral("b'check'")), 1);
        QCOMPARE(dialog.lbl_counter->text(), QStringLiteral("Cont = 1"));
        dialog.reject();
    }

    void closing_while_polling_leaves_no_thread()
    {
        ConsoleRig rig({});
        rig.on_dialog = [](QWidget* widget) {
            if (auto* dialog = qobject_cast<StatusDialog*>(widget))
                dialog->btn_avvio->click();
        };
        // The modal opening: started at once, closed by the rig with its Close button.
        rig.window->act_mode_test->trigger();
        const auto* seen = rig.last(QStringLiteral("status"));
        QVERIFY(seen);
        QCOMPARE(seen->title, QStringLiteral("Stato ZOVA LTE"));
        QCOMPARE(seen->texts.at(0), QStringLiteral("--"));
        QVERIFY(rig.log_lines().contains(
            QStringLiteral("Chiusura finestra Stato ZOVA - fermando monitor")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->_monitors.isEmpty(), 5000);
        QVERIFY(rig.window->findChildren<StatusDialog*>().isEmpty());
    }

    void port_closed_under_a_long_reading()
    {
        // 2 s per reply: the stop's 3-second wait runs out inside the reading.
        ConsoleRig rig({QStringLiteral("--latency"), QStringLiteral("2")});
        {
            StatusDialog dialog(rig.window.get(), FAST_INTERVAL_MS);
            dialog.show();
            dialog.btn_avvio->click(); // the probe: one reply, 2 s
            QTRY_VERIFY_WITH_TIMEOUT(rig.sim.commands().contains(QStringLiteral("b'check'")),
                                     10000);
            QElapsedTimer stopping;
            stopping.start();
            dialog.reject();
            QVERIFY(stopping.elapsed() >= StatusMonitorWorker::STOP_WAIT_MS - 100);
        }
        QCOMPARE(rig.window->_monitors.size(), 1); // kept while its loop ends

        QElapsedTimer closing;
        closing.start();
        rig.window->close_transport();
        QVERIFY2(closing.elapsed() < 500, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(!rig.window->transport());

        // The main window's close waits for the loop, then goes ahead.
        rig.window->show();
        rig.window->close();
        QVERIFY(rig.window->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->_monitors.isEmpty(), 15000);
        QTRY_VERIFY(!rig.window->isVisible());
    }

    void dropped_link_is_reported_and_polling_goes_on()
    {
        ConsoleRig rig({QStringLiteral("--drop-after"), QStringLiteral("40")});
        StatusDialog dialog(rig.window.get(), FAST_INTERVAL_MS);
        dialog.show();
        dialog.btn_avvio->click();
        const auto errors = [&] {
            return rig.log_lines()
                .filter(QStringLiteral("Monitor errore: Errore seriale: "))
                .size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(errors() >= 2, 10000);
        QVERIFY(dialog.btn_stop->isEnabled());
        dialog.reject();
    }

    void start_without_port_or_script()
    {
        ConsoleRig closed({}, false);
        StatusDialog idle(closed.window.get());
        idle.btn_avvio->click();
        QCOMPARE(closed.log_lines().constLast(), QStringLiteral("Aprire prima il trasporto"));
        QVERIFY(idle.btn_avvio->isEnabled());

        ConsoleRig silent({QStringLiteral("--silent")});
        StatusDialog dialog(silent.window.get());
        dialog.btn_avvio->click(); // the probe and the three entry stages wait out their timeouts
        QCOMPARE(silent.log_lines().constLast(), QStringLiteral("Impossibile entrare in Script"));
        QVERIFY(dialog.btn_avvio->isEnabled());
        QVERIFY(!dialog.btn_stop->isEnabled());
    }
};

QTEST_MAIN(TestTestMode)
#include "tst_test_mode.moc"
