/*
 * Builds the main window's widgets, actions, menus and tool bar, and runs the deferred start-up.
 * Actions are created without icons: _create_actions queues each icon in _pending_icons.
 * _load_action_icons sets them all and empties the queue the first time a menu is about to show or
 * the tool bar is switched on. The window icon and the port list wait for paintEvent, which queues
 * _finish_start_up while _start_up_done is false. _create_toolbar uses the actions from
 * _create_actions and connects to status, so both must exist before it runs.
 */
#include "main_window.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "program_files.h"

// The main window's widgets, actions, menus and tool bar.
namespace zova {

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
    // Starts disabled, as no port is open yet when the window is built.
    btn_close->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("Porta"), group), 0, 0);
    // The combo spans columns 1 and 2 of row 0, so Apri and Chiudi in row 1 sit under its right
    // half and under Ricerca.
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
    // A fixed-width font keeps device replies lined up column by column.
    output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Stretch factor 1 gives the log all the extra height, while the connection group keeps its
    // own size.
    layout->addWidget(output, 1);

    setCentralWidget(central);
}

void ClassicMainWindow::_create_actions()
{
    // Each action is parented to the window, which owns and deletes it. Icons are only queued, and
    // a null one is skipped, so building the actions does no icon-theme lookup.
    const auto make = [this](const QString& text, std::optional<QStyle::StandardPixmap> icon) {
        auto* action = new QAction(text, this);
        if (icon)
            _pending_icons.append({action, *icon});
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
    // The check states must match the bars' starting visibility, because toggled fires only on a
    // change: the tool bar is hidden in _create_toolbar, so its action starts unchecked.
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
    // Goes through close(), so closeEvent can wait for running tasks just as it does for the
    // window's own close button.
    connect(act_exit, &QAction::triggered, this, &QWidget::close);
    connect(act_cfg, &QAction::triggered, this, &ClassicMainWindow::edit_config);
    connect(act_read_cfg, &QAction::triggered, this, &ClassicMainWindow::command_read_config);
    // A lambda, because triggered passes a bool that cannot go to command_send_config's QWidget*
    // parameter. The call keeps the default null, which means the main window itself is disabled
    // while the command runs.
    connect(act_send_cfg, &QAction::triggered, this, [this] { command_send_config(); });
    connect(act_mode_test, &QAction::triggered, this, &ClassicMainWindow::open_status_dialog);
    connect(act_read_log, &QAction::triggered, this, &ClassicMainWindow::command_read_log);
    connect(act_reset_log, &QAction::triggered, this, &ClassicMainWindow::command_reset_log);
    connect(act_info, &QAction::triggered, this, &ClassicMainWindow::command_info);
    connect(act_fw, &QAction::triggered, this, &ClassicMainWindow::command_fw);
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

    // Every menu triggers the icon load; after the first call _pending_icons is empty, so later
    // calls do nothing.
    for (QMenu* menu : {file, params, comm, view, help})
        connect(menu, &QMenu::aboutToShow, this, &ClassicMainWindow::_load_action_icons);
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
    // Hidden at start, in step with act_toolbar being unchecked.
    toolbar->hide();
    // Bars change only through the two view actions; the window's own bar menu would put them out
    // of step with the check marks.
    setContextMenuPolicy(Qt::NoContextMenu);

    // Before the bar shows, so that it never shows without its icons.
    connect(act_toolbar, &QAction::toggled, this, &ClassicMainWindow::_load_action_icons);
    connect(act_toolbar, &QAction::toggled, toolbar, &QWidget::setVisible);
    // status must already be set when this runs, or the status-bar action has no bar to show or
    // hide.
    connect(act_statusbar, &QAction::toggled, status, &QWidget::setVisible);
}

void ClassicMainWindow::_set_window_icon()
{
    const QString icon = find_icon_file(program_folder());
    // With no icon file found, the window keeps the platform's default icon.
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));
}

void ClassicMainWindow::_load_action_icons()
{
    // std::as_const avoids detaching the shared list. The queue is cleared afterwards, so each
    // icon is looked up in the style only once.
    for (const auto& [action, icon] : std::as_const(_pending_icons))
        action->setIcon(style()->standardIcon(icon));
    _pending_icons.clear();
}

void ClassicMainWindow::_finish_start_up()
{
    // Several paints can queue this before it first runs; the flag lets only the first call do the
    // work.
    if (_start_up_done)
        return;
    _start_up_done = true;
    _set_window_icon();
    refresh_ports();
}

void ClassicMainWindow::paintEvent(QPaintEvent* event)
{
    // The base paint runs first, so the window is drawn before the slower start-up work is queued.
    QMainWindow::paintEvent(event);
    // Queued: it runs once this paint has reached the screen, before any input that follows.
    if (!_start_up_done)
        QTimer::singleShot(0, this, &ClassicMainWindow::_finish_start_up);
}

} // namespace zova
