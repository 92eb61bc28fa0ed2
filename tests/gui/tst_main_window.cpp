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

namespace {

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

QStringList log_lines(const ClassicMainWindow& window)
{
    return window.output->toPlainText().split(QLatin1Char('\n'));
}

QStringList combo_items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

QStringList com_ports()
{
    QStringList ports;
    for (int n = 1; n <= 32; ++n)
        ports.append(QStringLiteral("COM%1").arg(n));
    return ports;
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

Config sample_config()
{
    Config config = default_config();
    config.pod = QStringLiteral("IT001E12345678");
    config.cli = {QStringLiteral("3331234567"), QStringLiteral("3209876543")};
    config.cmd_distacco = QStringLiteral("STACCA àèì $POD");
    return config;
}

// Lines of text in menu order, "-" for a separator.
QStringList action_texts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

const QString DEFAULT_LINE = QStringLiteral(
    "Configurazione di default caricata (modifica o apri un file per personalizzare)");

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { qunsetenv("ZOVA_EXTRA_PORTS"); }

    void start_up_state()
    {
        ClassicMainWindow window(false);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Senza nome — ZOVA LTE config"));
        QCOMPARE(window.output->toPlainText(), DEFAULT_LINE);
        QCOMPARE(window.status->currentMessage(), DEFAULT_LINE);
        QVERIFY(!window.toolbar->isVisible());
        QVERIFY(!window.act_toolbar->isChecked());
        QVERIFY(window.status->isVisible());
        QVERIFY(window.act_statusbar->isChecked());
        QVERIFY(window.btn_open->isEnabled());
        QVERIFY(!window.btn_close->isEnabled());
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

    void status_line_lasts_three_seconds()
    {
        ClassicMainWindow window(false);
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
            menus.append(action_texts(action->menu()->actions()));
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Parametri"),
                                      QStringLiteral("&Comunicazione"),
                                      QStringLiteral("&Visualizza"), QStringLiteral("&?")}));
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
        QCOMPARE(action_texts(window.toolbar->actions()),
                 list("Lettura dati configurazione…|Invio dati configurazione|Modalità di "
                      "test…|Lettura log…|Lettura informazioni ZOVA LTE…|-|Azzera "
                      "log|Gestione firmware…|-"));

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
        QStringList expected;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            expected.append(info.systemLocation());
        expected.append(QStringLiteral("/tmp/zova-sim-pty"));
        ClassicMainWindow window(false);
        QCOMPARE(combo_items(window.combo_ports), expected);
    }

    void port_list_data()
    {
        QTest::addColumn<QStringList>("platform");
        QTest::addColumn<QString>("extra"); // null: unset
        QTest::addColumn<QStringList>("expected");
        const QStringList usb{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0")};
        QTest::newRow("no ports") << QStringList() << QString() << com_ports();
        QTest::newRow("no ports, empty variable")
            << QStringList() << QStringLiteral("") << com_ports();
        QTest::newRow("platform ports in order") << usb << QString() << usb;
        QTest::newRow("extra port only") << QStringList() << QStringLiteral("/tmp/zova-sim-pty")
                                         << QStringList{QStringLiteral("/tmp/zova-sim-pty")};
        QTest::newRow("extra after platform, empty piece and duplicate skipped")
            << usb << QStringLiteral("/tmp/a::/dev/ttyS0:/tmp/b")
            << usb + QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")};
    }

    void port_list()
    {
        QFETCH(QStringList, platform);
        QFETCH(QString, extra);
        QFETCH(QStringList, expected);
        if (!extra.isNull())
            qputenv("ZOVA_EXTRA_PORTS", extra.toUtf8());

        PortsWindow window(platform);
        QCOMPARE(combo_items(window.combo_ports), expected);
        QCOMPARE(window.combo_ports->currentIndex(), 0);

        // "Ricerca" lists again and selects the first entry; nothing is logged.
        window.combo_ports->setCurrentIndex(window.combo_ports->count() - 1);
        window.btn_refresh->click();
        QCOMPARE(combo_items(window.combo_ports), expected);
        QCOMPARE(window.combo_ports->currentIndex(), 0);
        QCOMPARE(log_lines(window), QStringList{DEFAULT_LINE});
        QCOMPARE(window.current_port, QStringLiteral("COM3"));
    }

    void icon_lookup_data()
    {
        QTest::addColumn<QString>("files"); // '|'-separated, relative to the program folder
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* files, const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(files) << QString::fromUtf8(expected);
        };
        row("logo first", "zova/app_logo.png|zova/favicon.ico", "zova/app_logo.png");
        row("favicon second", "zova/favicon.ico", "zova/favicon.ico");
        row("_internal when zova is missing", "_internal/zova/app_logo.png",
            "_internal/zova/app_logo.png");
        row("zova present hides _internal", "zova/readme|_internal/zova/app_logo.png", "");
        row("development tree: the folder itself", "app_logo.png", "app_logo.png");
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
        QDir program(root.filePath(QStringLiteral("a/b/prog")));
        QVERIFY(program.mkpath(QStringLiteral(".")));
        for (const QString& file : files.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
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

    void save_as_then_open_round_trips()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("impianto.txt"));
        TestWindow window(false);
        window.current_config = sample_config();
        window.save_path = path;
        BoxAnswerer boxes;

        window.act_save_as->trigger();
        QCOMPARE(read_all(path), sample_config().build_text().toUtf8());
        QCOMPARE(window.current_file, std::optional<QString>(path));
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
        window.save_path.clear();
        window.act_save->trigger();
        QCOMPARE(read_all(path), window.current_config.build_text().toUtf8());
        QVERIFY(boxes.seen.isEmpty());
    }

    void save_without_file_cancelled_writes_nothing()
    {
        TestWindow window(false);
        window.act_save->trigger(); // the save dialog answers "cancel"
        QCOMPARE(window.windowTitle(), QStringLiteral("Senza nome — ZOVA LTE config"));
        QCOMPARE(log_lines(window), QStringList{DEFAULT_LINE});
        QVERIFY(!window.current_file);
    }

    void open_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error"); // empty: opens as sample_config()
        const QByteArray text = sample_config().build_text().toUtf8();
        const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
        QTest::newRow("byte-order mark skipped") << QByteArray(bom + text) << QString();
        QTest::newRow("CR CR LF line ends")
            << QByteArray(text).replace("\r\n", "\r\r\n") << QString();
        QTest::newRow("only the first mark is skipped")
            << QByteArray(bom + bom + text) << QStringLiteral("Campo mancante o vuoto: codice pod");
        QTest::newRow("missing key") << QByteArray(text).replace("risposta stato", "#")
                                     << QStringLiteral("Campo mancante o vuoto: risposta stato");
        QTest::newRow("not UTF-8") << QByteArray(text).replace("\xC3\xA0", "\xE0")
                                   << QStringLiteral("il file non contiene testo UTF-8 valido");
        QTest::newRow("truncated UTF-8 at the end")
            << QByteArray(text + "\xC3")
            << QStringLiteral("il file non contiene testo UTF-8 valido");
    }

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
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.at(0).title, QStringLiteral("File"));
        QCOMPARE(boxes.seen.at(0).text, QStringLiteral("Errore lettura file: ") + error);
        QCOMPARE(boxes.seen.at(0).icon, QMessageBox::Warning);
        QCOMPARE(window.current_config, default_config());
        QVERIFY(!window.current_file);
        QCOMPARE(window.windowTitle(), QStringLiteral("Senza nome — ZOVA LTE config"));
        QCOMPARE(log_lines(window), lines_before);
    }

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

    void failed_save_keeps_file_and_title_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("save as into a missing folder") << QStringLiteral("missing folder");
        QTest::newRow("save as over a folder") << QStringLiteral("folder");
        QTest::newRow("save into a read-only folder") << QStringLiteral("read-only");
        QTest::newRow("save failing half-way") << QStringLiteral("file size limit");
    }

    void failed_save_keeps_file_and_title()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("cartella"));
        const QString old_path = dir.filePath(QStringLiteral("cartella/vecchio.txt"));
        TestWindow window(false);
        window.save_path = old_path;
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
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QFile::setPermissions(dir.filePath(QStringLiteral("cartella")),
                                  QFile::ReadOwner | QFile::ExeOwner);
            window.act_save->trigger();
            QFile::setPermissions(dir.filePath(QStringLiteral("cartella")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            // The write itself fails after a few bytes (EFBIG), as on a full disk.
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 40;
            setrlimit(RLIMIT_FSIZE, &small);
            window.act_save->trigger();
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, old_handler);
        }

        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.at(0).title, QStringLiteral("File"));
        QVERIFY2(boxes.seen.at(0).text.startsWith(QStringLiteral("Errore scrittura file: ")),
                 qPrintable(boxes.seen.at(0).text));
        QCOMPARE(boxes.seen.at(0).icon, QMessageBox::Warning);
        QCOMPARE(read_all(old_path), old_bytes);
        QCOMPARE(window.current_file, std::optional<QString>(old_path));
        QCOMPARE(window.windowTitle(), QStringLiteral("vecchio.txt — ZOVA LTE config"));
        QCOMPARE(log_lines(window), lines_before);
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

    void open_missing_port_stays_closed()
    {
        QFETCH(bool, debug);
        QTemporaryDir dir;
        const QString port = dir.filePath(QStringLiteral("ttyNESSUNA"));
        qputenv("ZOVA_EXTRA_PORTS", port.toUtf8());
        ClassicMainWindow window(debug);
        window.combo_ports->setCurrentText(port);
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

    void open_and_close_a_pseudo_terminal()
    {
        QFETCH(bool, debug);
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString port = QString::fromLocal8Bit(ptsname(master));
        qputenv("ZOVA_EXTRA_PORTS", port.toUtf8());
        ClassicMainWindow window(debug);
        window.combo_ports->setCurrentText(port);

        QCOMPARE(dynamic_cast<LoggingTransport*>(window.get_transport().get()) != nullptr, debug);
        window.btn_open->click();
        QVERIFY(window.transport());
        QVERIFY(!window.btn_open->isEnabled());
        QVERIFY(window.btn_close->isEnabled());
        QVERIFY(log_lines(window).contains(QStringLiteral("Porta seriale aperta")));
        if (debug)
            QCOMPARE(log_lines(window).constLast(),
                     QStringLiteral("[DEBUG] Porta attuale: ") + port);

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

    void dbg_only_in_debug_mode()
    {
        ClassicMainWindow quiet(false);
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
