// Configuration files opened and saved from the window, and the port opened and closed.
#include "main_window_fixture.h"

using namespace zova::test;

class TestMainWindowFiles : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function; clearing the variable keeps a port added by one test out of
    // the next window's port list.
    void init() { qunsetenv("ZOVA_EXTRA_PORTS"); }

    // Saves the sample through "Salva con nome", resets with "Nuovo", reopens the file, then saves
    // again with "Salva", checking file bytes, current file, title and last log line at each step.
    void save_as_then_open_round_trips()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("impianto.txt"));
        TestWindow window(false);
        window.current_config = sample_config();
        window.save_path = path;
        // BoxAnswerer collects every message box raised while it lives; the final check needs it
        // still empty.
        BoxAnswerer boxes;

        window.act_save_as->trigger();
        QCOMPARE(read_all(path), sample_config().build_text().toUtf8());
        QCOMPARE(window.current_file, std::optional<QString>(path));
        // The title is the file's base name followed by the program name; with no file it reads
        // "Senza nome".
        QCOMPARE(window.windowTitle(), QStringLiteral("impianto.txt — ZOVA LTE config"));
        QCOMPARE(log_lines(window).constLast(),
                 QStringLiteral("Configurazione salvata in ") + path);

        window.act_new->trigger();
        QCOMPARE(window.current_config, default_config());
        QCOMPARE(window.windowTitle(), QStringLiteral("Senza nome — ZOVA LTE config"));

        window.open_path = path;
        window.act_open->trigger();
        QCOMPARE(window.current_config, sample_config());
        QCOMPARE(window.current_file, std::optional<QString>(path));
        QCOMPARE(window.windowTitle(), QStringLiteral("impianto.txt — ZOVA LTE config"));
        QCOMPARE(log_lines(window).constLast(),
                 QStringLiteral("Configurazione caricata da ") + path);

        // "Salva" with a file writes to it without asking.
        window.current_config.pod = QStringLiteral("IT999");
        // save_path is cleared so that, were "Salva" to ask for a path, the dialog would give none
        // and nothing would be written; the byte comparison below therefore shows it wrote
        // straight to current_file.
        window.save_path.clear();
        window.act_save->trigger();
        QCOMPARE(read_all(path), window.current_config.build_text().toUtf8());
        QVERIFY(boxes.seen.isEmpty());
    }

    // With no current file, "Salva" asks for a path; an empty answer must leave the title, the log
    // (still only DEFAULT_LINE) and current_file untouched.
    void save_without_file_cancelled_writes_nothing()
    {
        TestWindow window(false);
        window.act_save->trigger(); // the save dialog answers "cancel"
        QCOMPARE(window.windowTitle(), QStringLiteral("Senza nome — ZOVA LTE config"));
        QCOMPARE(log_lines(window), QStringList{DEFAULT_LINE});
        QVERIFY(!window.current_file);
    }

    // Each row is raw file content plus the expected reason; all content comes from the sample's
    // build_text, so a passing row must load back exactly as sample_config().
    void open_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error"); // empty: opens as sample_config()
        const QByteArray text = sample_config().build_text().toUtf8();
        const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
        // The UTF-8 byte-order mark before the text is dropped by the loader.
        QTest::newRow("byte-order mark skipped") << QByteArray(bom + text) << QString();
        // Every CR LF in the text becomes CR CR LF; the extra carriage return must not end up in
        // any value.
        QTest::newRow("CR CR LF line ends")
            << QByteArray(text).replace("\r\n", "\r\r\n") << QString();
        // Only one leading mark is dropped; the second stays at the start of the first line, its
        // key no longer matches, and the loader reports "codice pod" as missing.
        QTest::newRow("only the first mark is skipped")
            << QByteArray(bom + bom + text) << QStringLiteral("Campo mancante o vuoto: codice pod");
        // Replacing the key name with "#" removes that key from the file, so the required field is
        // reported missing by its name.
        QTest::newRow("missing key") << QByteArray(text).replace("risposta stato", "#")
                                     << QStringLiteral("Campo mancante o vuoto: risposta stato");
        // The two-byte UTF-8 form of "à" is swapped for its single Latin-1 byte, which is not
        // valid UTF-8, so the whole file is refused.
        QTest::newRow("not UTF-8") << QByteArray(text).replace("\xC3\xA0", "\xE0")
                                   << QStringLiteral("il file non contiene testo UTF-8 valido");
        // A lone UTF-8 lead byte at the very end is refused too, not silently dropped.
        QTest::newRow("truncated UTF-8 at the end")
            << QByteArray(text + "\xC3")
            << QStringLiteral("il file non contiene testo UTF-8 valido");
    }

    // On failure the window must show exactly one warning box and keep everything as it was:
    // default configuration, no current file, untitled title and an unchanged log.
    void open_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("letto.txt"));
        write_all(path, bytes);
        TestWindow window(false);
        window.open_path = path;
        const QStringList lines_before = log_lines(window);
        BoxAnswerer boxes;

        window.act_open->trigger();
        if (error.isEmpty()) {
            QVERIFY(boxes.seen.isEmpty());
            QCOMPARE(window.current_config, sample_config());
            QCOMPARE(window.current_file, std::optional<QString>(path));
            return;
        }
        // The box text is the fixed prefix followed by the row's reason.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.at(0).title, QStringLiteral("File"));
        QCOMPARE(boxes.seen.at(0).text, QStringLiteral("Errore lettura file: ") + error);
        QCOMPARE(boxes.seen.at(0).icon, QMessageBox::Warning);
        QCOMPARE(window.current_config, default_config());
        QVERIFY(!window.current_file);
        QCOMPARE(window.windowTitle(), QStringLiteral("Senza nome — ZOVA LTE config"));
        QCOMPARE(log_lines(window), lines_before);
    }

    // The path lies in an empty temporary folder, so it cannot exist; the message must name it so
    // the user sees which file failed.
    void open_missing_file_reports_it()
    {
        QTemporaryDir dir;
        TestWindow window(false);
        window.open_path = dir.filePath(QStringLiteral("manca.txt"));
        BoxAnswerer boxes;
        window.act_open->trigger();
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.at(0).text.startsWith(QStringLiteral("Errore lettura file: ")) &&
                     boxes.seen.at(0).text.contains(window.open_path),
                 qPrintable(boxes.seen.at(0).text));
        QVERIFY(!window.current_file);
    }

    // Four ways of making the second save fail: a missing parent folder, a target that is a
    // folder, a folder without write permission, and a write cut short by the file size limit.
    void failed_save_keeps_file_and_title_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("save as into a missing folder") << QStringLiteral("missing folder");
        QTest::newRow("save as over a folder") << QStringLiteral("folder");
        QTest::newRow("save into a read-only folder") << QStringLiteral("read-only");
        QTest::newRow("save failing half-way") << QStringLiteral("file size limit");
    }

    // First saves the default configuration to cartella/vecchio.txt, giving the window a current
    // file and a known title, then makes a save of the sample fail and checks that nothing changed
    // but the in-memory configuration.
    void failed_save_keeps_file_and_title()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("cartella"));
        const QString old_path = dir.filePath(QStringLiteral("cartella/vecchio.txt"));
        TestWindow window(false);
        window.save_path = old_path;
        // Called directly, with no message-box answerer yet, since this save is expected to
        // succeed.
        window.save_file_as();
        const QByteArray old_bytes = read_all(old_path);
        QCOMPARE(old_bytes, default_config().build_text().toUtf8());
        const QStringList lines_before = log_lines(window);

        window.current_config = sample_config();
        BoxAnswerer boxes;
        QString target = old_path;
        if (how == QLatin1String("missing folder")) {
            target = dir.filePath(QStringLiteral("manca/nuovo.txt"));
            window.save_path = target;
            window.act_save_as->trigger();
        } else if (how == QLatin1String("folder")) {
            target = dir.filePath(QStringLiteral("cartella"));
            window.save_path = target;
            window.act_save_as->trigger();
        } else if (how == QLatin1String("read-only")) {
            // The superuser ignores directory permissions, so the save would succeed and the row
            // would prove nothing.
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders");
            // Owner read and search only; the existing file keeps its own permissions, yet the
            // save must still fail.
            QFile::setPermissions(dir.filePath(QStringLiteral("cartella")),
                                  QFile::ReadOwner | QFile::ExeOwner);
            window.act_save->trigger();
            // Write permission is given back so QTemporaryDir can delete the folder.
            QFile::setPermissions(dir.filePath(QStringLiteral("cartella")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            // The write itself fails after a few bytes (EFBIG), as on a full disk.
            rlimit saved{};
            // The current limit is kept to be restored after the save.
            getrlimit(RLIMIT_FSIZE, &saved);
            // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring
            // it turns the oversize write into an EFBIG error the save must report.
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            // A 40-byte cap on file size lets a few bytes through before the write fails.
            small.rlim_cur = 40;
            setrlimit(RLIMIT_FSIZE, &small);
            window.act_save->trigger();
            // Limit and handler are restored before the checks below, since a failing check
            // returns early and would otherwise leave the test process limited.
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, old_handler);
        }

        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.at(0).title, QStringLiteral("File"));
        QVERIFY2(boxes.seen.at(0).text.startsWith(QStringLiteral("Errore scrittura file: ")),
                 qPrintable(boxes.seen.at(0).text));
        QCOMPARE(boxes.seen.at(0).icon, QMessageBox::Warning);
        // The earlier file keeps its bytes, so a failed save neither truncates nor partly
        // overwrites it.
        QCOMPARE(read_all(old_path), old_bytes);
        QCOMPARE(window.current_file, std::optional<QString>(old_path));
        QCOMPARE(window.windowTitle(), QStringLiteral("vecchio.txt — ZOVA LTE config"));
        QCOMPARE(log_lines(window), lines_before);
        // The unsaved sample stays in memory, so the user's edits survive the failure.
        QCOMPARE(window.current_config, sample_config());
        // No temporary file is left behind.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("cartella"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("vecchio.txt")});
    }

    void open_missing_port_stays_closed_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("plain") << false;
        QTest::newRow("debug") << true;
    }

    // The environment variable adds a path inside an empty temporary folder to the port list;
    // opening it must fail with one "Errore apertura: " line carrying a reason and leave the
    // buttons in the closed state.
    void open_missing_port_stays_closed()
    {
        QFETCH(bool, debug);
        QTemporaryDir dir;
        const QString port = dir.filePath(QStringLiteral("ttyNESSUNA"));
        qputenv("ZOVA_EXTRA_PORTS", port.toUtf8());
        ClassicMainWindow window(debug);
        window.combo_ports->setCurrentText(port);
        // Confirms the path is selected before the click, so the failure concerns this port.
        QCOMPARE(window.combo_ports->currentText(), port);
        const int lines_before = int(log_lines(window).size());

        window.btn_open->click();
        QVERIFY(!window.transport());
        QVERIFY(window.btn_open->isEnabled());
        QVERIFY(!window.btn_close->isEnabled());
        const QStringList added = log_lines(window).mid(lines_before);
        QStringList errors;
        for (const QString& line : added) {
            if (line.startsWith(QStringLiteral("Errore apertura: ")))
                errors.append(line);
        }
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.at(0).size() > QStringLiteral("Errore apertura: ").size());
        // In debug mode the first new line is the transport request; in plain mode the error is
        // the only new line.
        if (debug)
            QCOMPARE(added.at(0), QStringLiteral("[DEBUG] Richiesta transport per porta ") + port);
        else
            QCOMPARE(added.size(), 1);
    }

    void open_and_close_a_pseudo_terminal_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("plain") << false;
        QTest::newRow("debug") << true;
    }

    // Opens a pseudo-terminal master so its slave path is a real device the window can open, then
    // walks through open, a repeated open and two closes.
    void open_and_close_a_pseudo_terminal()
    {
        QFETCH(bool, debug);
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // grantpt and unlockpt must succeed before the slave named by ptsname can be opened.
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString port = QString::fromLocal8Bit(ptsname(master));
        qputenv("ZOVA_EXTRA_PORTS", port.toUtf8());
        ClassicMainWindow window(debug);
        window.combo_ports->setCurrentText(port);

        // A debug window hands out a LoggingTransport, a plain one does not.
        QCOMPARE(dynamic_cast<LoggingTransport*>(window.get_transport().get()) != nullptr, debug);
        window.btn_open->click();
        QVERIFY(window.transport());
        QVERIFY(!window.btn_open->isEnabled());
        QVERIFY(window.btn_close->isEnabled());
        QVERIFY(log_lines(window).contains(QStringLiteral("Porta seriale aperta")));
        if (debug)
            QCOMPARE(log_lines(window).constLast(),
                     QStringLiteral("[DEBUG] Porta attuale: ") + port);

        // A click on a disabled button emits nothing, so open_transport is then called directly to
        // reach the already-open branch.
        window.btn_open->click(); // disabled: nothing happens
        window.open_transport();
        QCOMPARE(log_lines(window).constLast(), QStringLiteral("Porta seriale già aperta"));

        window.btn_close->click();
        QVERIFY(!window.transport());
        QVERIFY(window.btn_open->isEnabled());
        QVERIFY(!window.btn_close->isEnabled());
        QCOMPARE(log_lines(window).constLast(), QStringLiteral("Porta seriale chiusa"));

        // Closing without a link still says so.
        window.close_transport();
        QCOMPARE(log_lines(window).constLast(), QStringLiteral("Porta seriale chiusa"));
        ::close(master);
    }
};

QTEST_MAIN(TestMainWindowFiles)
#include "tst_main_window_files.moc"
