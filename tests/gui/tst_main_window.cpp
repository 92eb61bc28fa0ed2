// The window itself: its state at start, menus and bars, the port list, icons, the help boxes.
#include "main_window_fixture.h"

using namespace zova::test;

// The first argument of ClassicMainWindow is the debug switch, as dbg_only_in_debug_mode shows.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // init runs before every test function and row, so a port list set by one test cannot leak
    // into the next.
    void init() { qunsetenv("ZOVA_EXTRA_PORTS"); }

    void start_up_state()
    {
        ClassicMainWindow window(false);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Senza nome — ZOVA LTE config"));
        QCOMPARE(window.output->toPlainText(), DEFAULT_LINE);
        QCOMPARE(window.status->currentMessage(), DEFAULT_LINE);
        // The tool bar starts hidden with its action unchecked and the status bar visible with its
        // action checked, so each toggle starts from a state that matches its bar.
        QVERIFY(!window.toolbar->isVisible());
        QVERIFY(!window.act_toolbar->isChecked());
        QVERIFY(window.status->isVisible());
        QVERIFY(window.act_statusbar->isChecked());
        QVERIFY(window.btn_open->isEnabled());
        QVERIFY(!window.btn_close->isEnabled());
        // No transport is open and no file is loaded, and current_port starts as COM3 whatever the
        // combo lists.
        QVERIFY(!window.transport());
        QVERIFY(!window.current_file);
        QCOMPARE(window.current_port, QStringLiteral("COM3"));
        QCOMPARE(window.current_config, default_config());
        QCOMPARE(window.combo_ports->currentIndex(), 0);
        QVERIFY(!window.toolbar->isMovable());
        QCOMPARE(window.toolbar->windowTitle(), QStringLiteral("Strumenti"));
        QCOMPARE(window.toolBarArea(window.toolbar), Qt::TopToolBarArea);
        QCOMPARE(window.toolbar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // The development tree's own logo.
        QVERIFY(!window.windowIcon().isNull());
    }

    // The program's own start-up: the port list and the icons come after the first paint, and a
    // window never painted still gets its ports.
    void start_up_after_first_paint_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("painted") << true;
        QTest::newRow("never painted") << false;
    }
    void start_up_after_first_paint()
    {
        QFETCH(bool, shown);
        const QString extra = QStringLiteral("/dev/zova-test-port");
        qputenv("ZOVA_EXTRA_PORTS", extra.toUtf8());
        // after_first_paint puts off filling the port list and loading the icons, so right after
        // construction the combo is empty and the actions have no icon.
        ClassicMainWindow window(false, nullptr, ClassicMainWindow::StartUp::after_first_paint);
        QCOMPARE(window.combo_ports->count(), 0);
        QVERIFY(window.act_new->icon().isNull());
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // Both rows must reach the extra port within three seconds, so the deferred start-up also
        // runs for a window that is never exposed.
        QTRY_VERIFY_WITH_TIMEOUT(combo_items(window.combo_ports).contains(extra), 3000);

        // The first menu-bar menu is File; emitting its aboutToShow as if it had opened must give
        // act_new an icon.
        QMenu* file = window.menuBar()->actions().constFirst()->menu();
        QVERIFY(file);
        emit file->aboutToShow();
        QVERIFY(!window.act_new->icon().isNull());
    }

    void status_line_lasts_three_seconds()
    {
        ClassicMainWindow window(false);
        // Each log call appends to the output pane and replaces the status bar message; the
        // message then clears after about three seconds, checked with a four-second limit.
        window.log(QStringLiteral("prima"));
        window.log(QStringLiteral("seconda"));
        QCOMPARE(window.status->currentMessage(), QStringLiteral("seconda"));
        QCOMPARE(log_lines(window),
                 (QStringList{DEFAULT_LINE, QStringLiteral("prima"), QStringLiteral("seconda")}));
        QTRY_VERIFY_WITH_TIMEOUT(window.status->currentMessage().isEmpty(), 4000);
    }

    void view_actions_show_and_hide_bars()
    {
        ClassicMainWindow window(false);
        window.show();
        // Each trigger flips one bar, so the second round returns both bars to their starting
        // state.
        window.act_toolbar->trigger();
        QVERIFY(window.toolbar->isVisible());
        window.act_statusbar->trigger();
        QVERIFY(!window.status->isVisible());
        window.act_toolbar->trigger();
        window.act_statusbar->trigger();
        QVERIFY(!window.toolbar->isVisible());
        QVERIFY(window.status->isVisible());
    }

    void menus_and_tool_bar()
    {
        ClassicMainWindow window(false);
        QStringList titles;
        QList<QStringList> menus;
        for (QAction* action : window.menuBar()->actions()) {
            titles.append(action->text());
            // action_texts gives each menu as a list of texts, with separators shown as "-", as
            // the expected lists below show.
            menus.append(action_texts(action->menu()->actions()));
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Parametri"),
                                      QStringLiteral("&Comunicazione"),
                                      QStringLiteral("&Visualizza"), QStringLiteral("&?")}));
        // Splits a '|'-joined literal into the list of expected texts.
        const auto list = [](const char* joined) {
            return QString::fromUtf8(joined).split(QLatin1Char('|'));
        };
        QCOMPARE(menus.at(0), list("Nuovo|Apri…|Salva|Salva con nome…|-|Impostazione porta "
                                   "seriale…|-|Esci"));
        QCOMPARE(menus.at(1), list("Dati configurazione…"));
        QCOMPARE(menus.at(2), list("Lettura dati configurazione…|Lettura log…|Lettura "
                                   "informazioni ZOVA LTE…|-|Modalità di test…|-|Invio dati "
                                   "configurazione|-|Azzera log|Gestione firmware…"));
        QCOMPARE(menus.at(3), list("Barra degli strumenti|Barra di stato"));
        QCOMPARE(menus.at(4), list("Guida|Informazioni su ZOVA LTE…"));
        // The tool bar reuses the menu actions in its own order and ends with a separator.
        QCOMPARE(action_texts(window.toolbar->actions()),
                 list("Lettura dati configurazione…|Invio dati configurazione|Modalità di "
                      "test…|Lettura log…|Lettura informazioni ZOVA LTE…|-|Azzera "
                      "log|Gestione firmware…|-"));

        // Only these four actions lack an icon; every other direct-child action that is neither a
        // separator nor a submenu must have one, none may have a shortcut, and the action text is
        // the failure message.
        const QList<QAction*> without_icon{window.act_save_as, window.act_guide, window.act_toolbar,
                                           window.act_statusbar};
        for (QAction* action : window.findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
            if (action->isSeparator() || action->menu())
                continue;
            QVERIFY2(action->icon().isNull() == without_icon.contains(action),
                     qPrintable(action->text()));
            QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));
        }
    }

    void real_port_list()
    {
        qputenv("ZOVA_EXTRA_PORTS", "/tmp/zova-sim-pty");
        QStringList expected{QStringLiteral("/tmp/zova-sim-pty")};
        // The expected list comes from the same platform query, with the extra port ahead of it,
        // so the test holds on any machine.
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            expected.append(info.systemLocation());
        ClassicMainWindow window(false);
        QCOMPARE(combo_items(window.combo_ports), expected);
    }

    void port_list_data()
    {
        QTest::addColumn<QStringList>("platform");
        QTest::addColumn<QString>("extra"); // null: unset
        QTest::addColumn<QStringList>("expected");
        const QStringList usb{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0")};
        // With no ports and no extra port the list falls back to com_ports(), and an empty
        // variable is treated the same as an unset one.
        QTest::newRow("no ports") << QStringList() << QString() << com_ports();
        QTest::newRow("no ports, empty variable")
            << QStringList() << QStringLiteral("") << com_ports();
        QTest::newRow("platform ports in order") << usb << QString() << usb;
        QTest::newRow("extra port only") << QStringList() << QStringLiteral("/tmp/zova-sim-pty")
                                         << QStringList{QStringLiteral("/tmp/zova-sim-pty")};
        // The variable is split on ':': the empty piece from "::" and the repeated /tmp/a are
        // dropped, and /dev/ttyS0 is kept only at its platform place, giving /tmp/a, /tmp/b, then
        // the platform ports.
        QTest::newRow("extras first, empty piece and duplicates skipped")
            << usb << QStringLiteral("/tmp/a::/dev/ttyS0:/tmp/b:/tmp/a")
            << QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")} + usb;
    }

    void port_list()
    {
        QFETCH(QStringList, platform);
        QFETCH(QString, extra);
        QFETCH(QStringList, expected);
        // A null extra leaves the variable unset, because init cleared it.
        if (!extra.isNull())
            qputenv("ZOVA_EXTRA_PORTS", extra.toUtf8());

        // PortsWindow is given the row's platform list as the ports found.
        PortsWindow window(platform);
        QCOMPARE(combo_items(window.combo_ports), expected);
        QCOMPARE(window.combo_ports->currentIndex(), 0);

        // "Ricerca" lists again and selects the first entry; nothing is logged.
        window.combo_ports->setCurrentIndex(window.combo_ports->count() - 1);
        window.btn_refresh->click();
        QCOMPARE(combo_items(window.combo_ports), expected);
        QCOMPARE(window.combo_ports->currentIndex(), 0);
        QCOMPARE(log_lines(window), QStringList{DEFAULT_LINE});
        // Listing again leaves the port in use untouched.
        QCOMPARE(window.current_port, QStringLiteral("COM3"));
    }

    void icon_lookup_data()
    {
        QTest::addColumn<QString>("files"); // '|'-separated, relative to the program folder
        QTest::addColumn<QString>("expected");
        // Each row gives the files to create under the program folder and the one find_icon_file
        // must return, empty for none.
        const auto row = [](const char* name, const char* files, const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(files) << QString::fromUtf8(expected);
        };
        row("logo first", "zova/app_logo.png|zova/favicon.ico", "zova/app_logo.png");
        row("favicon second", "zova/favicon.ico", "zova/favicon.ico");
        row("_internal when zova is missing", "_internal/zova/app_logo.png",
            "_internal/zova/app_logo.png");
        // A zova folder without an icon ends the search: _internal is not tried once zova exists.
        row("zova present hides _internal", "zova/readme|_internal/zova/app_logo.png", "");
        row("development tree: the folder itself", "app_logo.png", "app_logo.png");
        // The search also reaches two levels above the program folder, and a row below shows that
        // zova/app_logo.png wins over that file.
        row("Zova.ico two levels up", "../../Zova/res/Zova.ico", "../../Zova/res/Zova.ico");
        row("logo before Zova.ico", "../../Zova/res/Zova.ico|zova/app_logo.png",
            "zova/app_logo.png");
        row("none", "", "");
    }

    void icon_lookup()
    {
        QFETCH(QString, files);
        QFETCH(QString, expected);
        QTemporaryDir root;
        // The program folder sits three levels deep so paths starting with ../../ stay inside the
        // temporary root.
        QDir program(root.filePath(QStringLiteral("a/b/prog")));
        QVERIFY(program.mkpath(QStringLiteral(".")));
        for (const QString& file : files.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            // cleanPath resolves the ".." parts so mkpath creates the real parent folder.
            const QString path = QDir::cleanPath(program.filePath(file));
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            write_all(path, "x");
        }
        const QString found = find_icon_file(program.path());
        if (expected.isEmpty())
            QCOMPARE(found, QString());
        else
            QCOMPARE(QFileInfo(found).canonicalFilePath(),
                     QFileInfo(program.filePath(expected)).canonicalFilePath());
    }

    void dbg_only_in_debug_mode()
    {
        ClassicMainWindow quiet(false);
        // dbg output is dropped without debug mode and prefixed with [DEBUG] with it.
        quiet.dbg(QStringLiteral("nascosto"));
        QCOMPARE(log_lines(quiet), QStringList{DEFAULT_LINE});

        ClassicMainWindow loud(true);
        loud.dbg(QStringLiteral("visibile"));
        QCOMPARE(log_lines(loud).constLast(), QStringLiteral("[DEBUG] visibile"));
    }

    void about_box()
    {
        ClassicMainWindow window(false);
        BoxAnswerer boxes;
        window.act_about->trigger();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.at(0).title, QStringLiteral("Informazioni su ZOVA LTE"));
        QCOMPARE(boxes.seen.at(0).buttons, 1);
        const QString text = boxes.seen.at(0).text;
        // Only the start and the end of the about text are checked.
        QVERIFY2(text.startsWith(QStringLiteral("<b>ZOVA LTE config</b> v1.0.0<br>Console di "
                                                "configurazione e diagnostica per dispositivo "
                                                "ZOVA LTE, sviluppata da Calvestra s.r.l.<br>")),
                 qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("controllo relè DB6, ingresso digitale, log e file "
                                             "/usr, comandi via SMS/AT Telit.")));
    }

    void guide_box()
    {
        ClassicMainWindow window(false);
        BoxAnswerer boxes;
        window.act_guide->trigger();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.at(0).title, QStringLiteral("Guida Utente ZOVA LTE"));
        QCOMPARE(boxes.seen.at(0).icon, QMessageBox::Information);
        QCOMPARE(boxes.seen.at(0).buttons, 1);
        const QString text = boxes.seen.at(0).text;
        // The guide is checked at both ends, at one passage inside, and by its total length, so
        // any change to its wording fails the size check.
        QVERIFY(text.startsWith(QStringLiteral(
            "<b>Guida completa all'utilizzo del configuratore ZOVA LTE</b><br><br><b>CONNESSIONE "
            "AL DISPOSITIVO</b><br>")));
        QVERIFY(text.contains(QStringLiteral("Il menu <i>File → Modifica parametri</i> consente "
                                             "di impostare:<br>• Codice POD")));
        QVERIFY(text.endsWith(QStringLiteral("utile per la diagnosi di eventuali problemi di "
                                             "comunicazione.")));
        QCOMPARE(text.size(), 1909);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
