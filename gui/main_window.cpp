#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "config_dialog.h"
#include "default_config.h"
#include "errors.h"
#include "logging_transport.h"
#include "serial_port_dialog.h"
#include "serial_transport.h"
#include "startup.h"
#include "version.h"

namespace zova {

namespace {

const QString FILE_FILTERS = QStringLiteral("File TXT (*.txt);;Tutti (*.*)");
constexpr int STATUS_MESSAGE_MS = 3000;

constexpr char16_t GUIDE_TEXT[] =
    u"<b>Guida completa all'utilizzo del configuratore ZOVA LTE</b><br>"
    u"<br>"
    u"<b>CONNESSIONE AL DISPOSITIVO</b><br>"
    u"Prima di eseguire qualsiasi operazione, collegare il dispositivo ZOVA LTE al computer "
    u"tramite cavo RS232 (tramite convertitore USB o connessione diretta) e premere <i>Apri</i> "
    u"per stabilire la connessione. Al termine delle operazioni, premere <i>Chiudi</i> per "
    u"disconnettersi in modo sicuro.<br>"
    u"<br>"
    u"<b>CONFIGURAZIONE DEI PARAMETRI</b><br>"
    u"Il menu <i>File → Modifica parametri</i> consente di impostare:<br>"
    u"• Codice POD (identificativo utenza)<br>"
    u"• Numeri di telefono autorizzati all'invio di comandi SMS<br>"
    u"• Messaggi di comando e risposta personalizzati (SOLO SE NECESSARIO)<br>"
    u"• I messaggi di comando preimpostati sono già conformi alle specifiche CEI-016<br>"
    u"<b>COMUNICAZIONE CON IL DISPOSITIVO</b><br>"
    u"<i>Leggi configurazione</i>: scarica la configurazione attualmente memorizzata sul "
    u"dispositivo.<br>"
    u"<i>Invia configurazione</i>: trasferisce la configurazione corrente al dispositivo.<br>"
    u"<i>Modalità di test</i>: visualizza in tempo reale lo stato degli ingressi, delle uscite, "
    u"del segnale di rete e consente di eseguire comandi di distacco/ripristino manuali.<br>"
    u"<br>"
    u"<b>GESTIONE DEI LOG</b><br>"
    u"<i>Lettura log</i>: scarica e visualizza lo storico degli eventi:<br>"
    u"• Log SMS: tutti i messaggi ricevuti e le risposte inviate<br>"
    u"• Log Sistema: operazioni eseguite, riavvii e modifiche di configurazione<br>"
    u"• Log Errori: eventuali anomalie durante l'avvio del dispositivo<br>"
    u"<i>Azzera log</i>: cancella selettivamente uno o più registri.<br>"
    u"<br>"
    u"<b>GESTIONE FIRMWARE</b><br>"
    u"Consente di aggiornare il firmware del dispositivo.<br>"
    u"• Solo i pacchetti firmware ufficiali Calvestra s.r.l. possono essere utilizzati.<br>"
    u"<br>"
    u"<b>CONSOLE DI DIAGNOSTICA</b><br>"
    u"L'area nera nella parte inferiore della finestra mostra i dettagli tecnici di ogni "
    u"operazione, utile per la diagnosi di eventuali problemi di comunicazione.";

// Files are UTF-8; one leading byte-order mark is an editor's artefact, not part of the text.
QString decode_config_file(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw Error(QStringLiteral("il file non contiene testo UTF-8 valido"));
    return text;
}

void log_quietly(spdlog::logger* logger, spdlog::level::level_enum level, const QString& text)
{
    if (!logger)
        return;
    try {
        logger->log(level, text.toStdString());
    } catch (...) {
        // The diagnostic log must never stop the console.
    }
}

} // namespace

QString program_folder()
{
    const QDir app_dir(QCoreApplication::applicationDirPath());
    const QString installed =
        QDir::cleanPath(app_dir.filePath(QStringLiteral(ZOVA_INSTALL_DATA_REL)));
    if (QFileInfo(installed).isDir())
        return installed;
    // A bundle keeps its data beside the executable.
    if (QFileInfo(app_dir.filePath(QStringLiteral("zova"))).isDir() ||
        QFileInfo(app_dir.filePath(QStringLiteral("_internal/zova"))).isDir())
        return app_dir.absolutePath();
    return QStringLiteral(ZOVA_SOURCE_DIR);
}

QString find_icon_file(const QString& program_folder)
{
    const QDir program(program_folder);
    QString resources = program_folder;
    if (QFileInfo(program.filePath(QStringLiteral("zova"))).isDir())
        resources = program.filePath(QStringLiteral("zova"));
    else if (QFileInfo(program.filePath(QStringLiteral("_internal/zova"))).isDir())
        resources = program.filePath(QStringLiteral("_internal/zova"));

    QString resolved = QFileInfo(program_folder).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = QDir(program_folder).absolutePath();
    const QStringList candidates{
        QDir(resources).filePath(QStringLiteral("app_logo.png")),
        QDir(resources).filePath(QStringLiteral("favicon.ico")),
        QDir::cleanPath(resolved + QStringLiteral("/../../Zova/res/Zova.ico")),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

ClassicMainWindow::ClassicMainWindow(bool debug_enabled, QWidget* parent)
    : QMainWindow(parent), debug_enabled(debug_enabled), logger(get_logger(LOGGER_GUI)),
      current_port(QStringLiteral("COM3")), current_config(default_config())
{
    setWindowTitle(QStringLiteral("ZOVA LTE config"));
    resize(900, 650);

    _build_ui();
    status = statusBar();
    _create_actions();
    _create_menus();
    _create_toolbar();
    _set_window_icon();
    connect(this, &ClassicMainWindow::log_signal, this, &ClassicMainWindow::_append_log);
    refresh_ports();
    new_config();
}

ClassicMainWindow::~ClassicMainWindow()
{
    _destroying = true;
    // Destroying a running QThread aborts the process; tasks end by their own timeouts.
    for (QThread* thread : std::as_const(_threads)) {
        thread->quit();
        thread->wait();
    }
    qDeleteAll(_workers);
    _workers.clear();
}

void ClassicMainWindow::_build_ui()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* group = new QGroupBox(QStringLiteral("Connessione seriale"), central);
    auto* grid = new QGridLayout(group);
    combo_ports = new QComboBox(group);
    combo_ports->setEditable(false);
    btn_refresh = new QPushButton(QStringLiteral("Ricerca"), group);
    btn_open = new QPushButton(QStringLiteral("Apri"), group);
    btn_close = new QPushButton(QStringLiteral("Chiudi"), group);
    btn_close->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("Porta"), group), 0, 0);
    grid->addWidget(combo_ports, 0, 1, 1, 2);
    grid->addWidget(btn_refresh, 0, 3);
    grid->addWidget(btn_open, 1, 2);
    grid->addWidget(btn_close, 1, 3);
    connect(btn_refresh, &QPushButton::clicked, this, &ClassicMainWindow::refresh_ports);
    connect(btn_open, &QPushButton::clicked, this, &ClassicMainWindow::open_transport);
    connect(btn_close, &QPushButton::clicked, this, &ClassicMainWindow::close_transport);
    layout->addWidget(group);

    output = new QPlainTextEdit(central);
    output->setReadOnly(true);
    output->setPlaceholderText(
        QStringLiteral("Log delle operazioni e delle risposte del dispositivo…"));
    output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(output, 1);

    setCentralWidget(central);
}

void ClassicMainWindow::_create_actions()
{
    const auto make = [this](const QString& text, std::optional<QStyle::StandardPixmap> icon) {
        auto* action = new QAction(text, this);
        if (icon)
            action->setIcon(style()->standardIcon(*icon));
        return action;
    };
    act_new = make(QStringLiteral("Nuovo"), QStyle::SP_FileIcon);
    act_open = make(QStringLiteral("Apri…"), QStyle::SP_DialogOpenButton);
    act_save = make(QStringLiteral("Salva"), QStyle::SP_DialogSaveButton);
    act_save_as = make(QStringLiteral("Salva con nome…"), std::nullopt);
    act_serial = make(QStringLiteral("Impostazione porta seriale…"), QStyle::SP_ComputerIcon);
    act_exit = make(QStringLiteral("Esci"), QStyle::SP_DialogCloseButton);
    act_cfg = make(QStringLiteral("Dati configurazione…"), QStyle::SP_FileDialogDetailedView);
    act_read_cfg = make(QStringLiteral("Lettura dati configurazione…"), QStyle::SP_DirOpenIcon);
    act_send_cfg = make(QStringLiteral("Invio dati configurazione"), QStyle::SP_ArrowForward);
    act_mode_test = make(QStringLiteral("Modalità di test…"), QStyle::SP_ComputerIcon);
    act_read_log = make(QStringLiteral("Lettura log…"), QStyle::SP_FileIcon);
    act_reset_log = make(QStringLiteral("Azzera log"), QStyle::SP_TrashIcon);
    act_info =
        make(QStringLiteral("Lettura informazioni ZOVA LTE…"), QStyle::SP_MessageBoxInformation);
    act_fw = make(QStringLiteral("Gestione firmware…"), QStyle::SP_BrowserReload);
    act_guide = make(QStringLiteral("Guida"), std::nullopt);
    act_about = make(QStringLiteral("Informazioni su ZOVA LTE…"), QStyle::SP_MessageBoxQuestion);
    act_toolbar = make(QStringLiteral("Barra degli strumenti"), std::nullopt);
    act_toolbar->setCheckable(true);
    act_toolbar->setChecked(false);
    act_statusbar = make(QStringLiteral("Barra di stato"), std::nullopt);
    act_statusbar->setCheckable(true);
    act_statusbar->setChecked(true);

    connect(act_new, &QAction::triggered, this, &ClassicMainWindow::new_config);
    connect(act_open, &QAction::triggered, this, &ClassicMainWindow::open_file);
    connect(act_save, &QAction::triggered, this, &ClassicMainWindow::save_file);
    connect(act_save_as, &QAction::triggered, this, &ClassicMainWindow::save_file_as);
    connect(act_serial, &QAction::triggered, this, &ClassicMainWindow::select_serial);
    connect(act_exit, &QAction::triggered, this, &QWidget::close);
    connect(act_cfg, &QAction::triggered, this, &ClassicMainWindow::edit_config);
    // act_read_cfg, act_send_cfg, act_mode_test, act_read_log, act_reset_log and act_fw get their
    // handlers with the device commands.
    connect(act_guide, &QAction::triggered, this, &ClassicMainWindow::show_guide);
    connect(act_about, &QAction::triggered, this, &ClassicMainWindow::show_about);
}

void ClassicMainWindow::_create_menus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(act_new);
    file->addAction(act_open);
    file->addAction(act_save);
    file->addAction(act_save_as);
    file->addSeparator();
    file->addAction(act_serial);
    file->addSeparator();
    file->addAction(act_exit);

    QMenu* params = menuBar()->addMenu(QStringLiteral("&Parametri"));
    params->addAction(act_cfg);

    QMenu* comm = menuBar()->addMenu(QStringLiteral("&Comunicazione"));
    comm->addAction(act_read_cfg);
    comm->addAction(act_read_log);
    comm->addAction(act_info);
    comm->addSeparator();
    comm->addAction(act_mode_test);
    comm->addSeparator();
    comm->addAction(act_send_cfg);
    comm->addSeparator();
    comm->addAction(act_reset_log);
    comm->addAction(act_fw);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&Visualizza"));
    view->addAction(act_toolbar);
    view->addAction(act_statusbar);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    help->addAction(act_guide);
    help->addAction(act_about);
}

void ClassicMainWindow::_create_toolbar()
{
    toolbar = new QToolBar(QStringLiteral("Strumenti"), this);
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addAction(act_read_cfg);
    toolbar->addAction(act_send_cfg);
    toolbar->addAction(act_mode_test);
    toolbar->addAction(act_read_log);
    toolbar->addAction(act_info);
    toolbar->addSeparator();
    toolbar->addAction(act_reset_log);
    toolbar->addAction(act_fw);
    toolbar->addSeparator();
    addToolBar(Qt::TopToolBarArea, toolbar);
    toolbar->hide();
    // Bars change only through the two view actions; the window's own bar menu would put them out
    // of step with the check marks.
    setContextMenuPolicy(Qt::NoContextMenu);

    connect(act_toolbar, &QAction::toggled, toolbar, &QWidget::setVisible);
    connect(act_statusbar, &QAction::toggled, status, &QWidget::setVisible);
}

void ClassicMainWindow::_set_window_icon()
{
    const QString icon = find_icon_file(program_folder());
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));
}

void ClassicMainWindow::log(const QString& text)
{
    if (_destroying) {
        log_quietly(logger.get(), spdlog::level::info, text);
        return;
    }
    if (QThread::currentThread() == thread())
        _append_log(text);
    else
        emit log_signal(text);
}

void ClassicMainWindow::dbg(const QString& text)
{
    if (!debug_enabled)
        return;
    log(QStringLiteral("[DEBUG] ") + text);
    log_quietly(logger.get(), spdlog::level::debug, text);
}

void ClassicMainWindow::_append_log(const QString& text)
{
    output->appendPlainText(text);
    log_quietly(logger.get(), spdlog::level::info, text);
    if (status)
        status->showMessage(text, STATUS_MESSAGE_MS);
}

QStringList ClassicMainWindow::platform_ports()
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        ports.append(info.portName());
#else
        ports.append(info.systemLocation());
#endif
    }
    return ports;
}

void ClassicMainWindow::refresh_ports()
{
    combo_ports->clear();
    QStringList ports = platform_ports();
    // Virtual ports (the emulator's pseudo-terminal) are not listed by the platform.
    const QString extra = qEnvironmentVariable("ZOVA_EXTRA_PORTS");
    for (const QString& port : extra.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (!ports.contains(port))
            ports.append(port);
    }
    if (ports.isEmpty()) {
        for (int n = 1; n <= 32; ++n)
            ports.append(QStringLiteral("COM%1").arg(n));
    }
    combo_ports->addItems(ports);
    combo_ports->setCurrentIndex(0);
}

std::unique_ptr<SerialTransport> ClassicMainWindow::get_transport()
{
    const QString port =
        combo_ports->currentText().isEmpty() ? current_port : combo_ports->currentText();
    dbg(QStringLiteral("Richiesta transport per porta %1").arg(port));
    if (debug_enabled)
        return std::make_unique<LoggingTransport>(port, 115200, 0.0, true,
                                                  get_logger(LOGGER_TRANSPORT));
    return std::make_unique<SerialTransport>(port, 115200);
}

void ClassicMainWindow::open_transport()
{
    if (transport) {
        log(QStringLiteral("Porta seriale già aperta"));
        return;
    }
    std::unique_ptr<SerialTransport> link;
    try {
        link = get_transport();
        link->open();
    } catch (...) {
        log(QStringLiteral("Errore apertura: ") + error_message(std::current_exception()));
        return;
    }
    const QString port = link->port;
    transport = std::move(link);
    btn_open->setEnabled(false);
    btn_close->setEnabled(true);
    log(QStringLiteral("Porta seriale aperta"));
    dbg(QStringLiteral("Porta attuale: %1").arg(port));
}

void ClassicMainWindow::close_transport()
{
    if (transport) {
        try {
            transport->close();
        } catch (...) {
            // The link counts as closed whatever the port says.
        }
    }
    transport.reset();
    btn_open->setEnabled(true);
    btn_close->setEnabled(false);
    log(QStringLiteral("Porta seriale chiusa"));
}

void ClassicMainWindow::new_config()
{
    current_config = default_config();
    current_file.reset();
    log(QStringLiteral(
        "Configurazione di default caricata (modifica o apri un file per personalizzare)"));
    _update_title();
}

void ClassicMainWindow::_update_title()
{
    const QString name =
        current_file ? QFileInfo(*current_file).fileName() : QStringLiteral("Senza nome");
    setWindowTitle(name + QStringLiteral(" — ZOVA LTE config"));
}

QString ClassicMainWindow::choose_open_path()
{
    return QFileDialog::getOpenFileName(this, QStringLiteral("Apri"), QString(), FILE_FILTERS);
}

QString ClassicMainWindow::choose_save_path()
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("Salva con nome"), QString(),
                                        FILE_FILTERS);
}

void ClassicMainWindow::open_file()
{
    const QString path = choose_open_path();
    if (path.isEmpty())
        return;
    Config config;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("impossibile aprire %1 (%2)").arg(path, file.errorString()));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Error(
                QStringLiteral("impossibile leggere %1 (%2)").arg(path, file.errorString()));
        config = parse_config(decode_config_file(bytes));
    } catch (...) {
        QMessageBox::warning(this, QStringLiteral("File"),
                             QStringLiteral("Errore lettura file: ") +
                                 error_message(std::current_exception()));
        return;
    }
    current_config = config;
    current_file = path;
    log(QStringLiteral("Configurazione caricata da %1").arg(path));
    _update_title();
}

void ClassicMainWindow::save_file()
{
    if (!current_file) {
        save_file_as();
        return;
    }
    try {
        _write_config(*current_file);
    } catch (...) {
        _show_write_error(error_message(std::current_exception()));
    }
}

void ClassicMainWindow::save_file_as()
{
    const QString path = choose_save_path();
    if (path.isEmpty())
        return;
    try {
        _write_config(path);
    } catch (...) {
        // The file that was current stays current: it still holds what it held.
        _show_write_error(error_message(std::current_exception()));
        return;
    }
    current_file = path;
    _update_title();
}

void ClassicMainWindow::_write_config(const QString& path)
{
    const QByteArray bytes = current_config.build_text().toUtf8();
    // Written beside the target and renamed over it at commit, so a failed write never leaves a
    // truncated file behind. Unbuffered: Qt 6.4's commit() ignores a failure of its final flush
    // and would rename a truncated file over the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("impossibile scrivere %1 (%2)").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("impossibile scrivere %1 (%2)").arg(path, file.errorString()));
    log(QStringLiteral("Configurazione salvata in %1").arg(path));
}

void ClassicMainWindow::_show_write_error(const QString& message)
{
    QMessageBox::warning(this, QStringLiteral("File"),
                         QStringLiteral("Errore scrittura file: ") + message);
}

void ClassicMainWindow::edit_config()
{
    ConfigDialog dialog(current_config, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    current_config = dialog.result_config();
    log(QStringLiteral("Configurazione aggiornata"));
}

void ClassicMainWindow::select_serial()
{
    const QString current =
        combo_ports->currentText().isEmpty() ? current_port : combo_ports->currentText();
    SerialPortDialog dialog(current, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString port = dialog.selected_port();
    const int index = combo_ports->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo_ports->setCurrentIndex(index);
    current_port = port;
    log(QStringLiteral("Porta selezionata: %1").arg(port));
}

void ClassicMainWindow::show_about()
{
    QMessageBox::about(
        this, QStringLiteral("Informazioni su ZOVA LTE"),
        QStringLiteral("<b>ZOVA LTE config</b> v%1<br>Console di configurazione e diagnostica per "
                       "dispositivo ZOVA LTE, sviluppata da Calvestra s.r.l.<br>Dispositivo di "
                       "teledistacco LTE/SMS conforme CEI-016: controllo relè DB6, ingresso "
                       "digitale, log e file /usr, comandi via SMS/AT Telit.")
            .arg(version()));
}

void ClassicMainWindow::show_guide()
{
    QMessageBox::information(this, QStringLiteral("Guida Utente ZOVA LTE"),
                             QString::fromUtf16(GUIDE_TEXT));
}

void ClassicMainWindow::run_async(Task task, Completion on_done, QWidget* disable_target,
                                  bool suspend)
{
    QWidget* target = disable_target ? disable_target : this;
    if (suspend)
        target->setEnabled(false);

    auto* thread = new QThread(this);
    auto* worker = new Worker(std::move(task));
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &Worker::run);
    dbg(QStringLiteral("Thread async avviato per task"));
    worker->_ctx = TaskContext{thread, suspend, target, std::move(on_done)};
    connect(worker, &Worker::finished, this, &ClassicMainWindow::_worker_finished,
            Qt::QueuedConnection);
    _threads.insert(thread);
    _workers.insert(worker);
    thread->start();
}

void ClassicMainWindow::_worker_finished(const TaskOutcome& outcome)
{
    auto* worker = qobject_cast<Worker*>(sender());
    if (!worker || !_workers.contains(worker))
        return;
    const TaskContext ctx = worker->_ctx;

    if (ctx.suspend && ctx.target)
        ctx.target->setEnabled(true);
    ctx.thread->quit();
    ctx.thread->wait();
    worker->deleteLater();
    ctx.thread->deleteLater();
    _threads.remove(ctx.thread);
    _workers.remove(worker);

    if (outcome.failed()) {
        if (debug_enabled) {
            log_quietly(logger.get(), spdlog::level::err,
                        QStringLiteral("Operazione fallita\n") + outcome.description);
        }
        // The user is leaving: no box to answer, the line stays in the log.
        if (!_close_pending)
            QMessageBox::warning(this, QStringLiteral("Operazione"), outcome.message);
        log(QStringLiteral("Errore: ") + outcome.message);
    } else if (ctx.on_done && !_close_pending) {
        ctx.on_done(outcome.result);
    }

    if (_close_pending && _threads.isEmpty())
        close();
}

void ClassicMainWindow::closeEvent(QCloseEvent* event)
{
    if (_threads.isEmpty()) {
        _close_pending = false;
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (!_close_pending) {
        _close_pending = true;
        log(QStringLiteral("Chiusura in attesa del termine delle operazioni in corso…"));
    }
}

} // namespace zova
