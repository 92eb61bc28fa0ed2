/*
 * Entry point of the console: parses its own options, configures logging, then starts the Qt
 * application in Italian with the main window, whose start-up work waits for the first paint. Exit
 * codes are 2 on bad usage, 1 when the debug log cannot be opened, 0 after printing the version,
 * otherwise the event loop's result.
 */
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <vector>

#include "main_window.h"
#include "quit_signals.h"
#include "startup.h"
#include "version.h"

namespace {

// The whole console speaks Italian, Qt's own dialogs and standard buttons included.
void install_italian_translations(QApplication& app)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_it", "qtserialport_it"}) {
        auto* translator = new QTranslator(&app);
        // A failed load (no such translation file) deletes the translator, so only the catalogues
        // found are installed; the ones kept are owned by the application.
        if (translator->load(QLatin1String(name), dir))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Caught first, before any parsing or window exists; the window is attached to them later with
    // connect_quit_signals.
    zova::catch_quit_signals();

    QStringList args;
    // argv[0] is skipped: only the real arguments are parsed.
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    zova::Options options;
    try {
        options = zova::_parse_args(args);
    } catch (const zova::UsageError& e) {
        std::fprintf(stderr, "usage: zova-console [--debug]\nzova-console: error: %s\n", e.what());
        return 2;
    }
    if (options.version) {
        std::printf("zova-console %s\n", qPrintable(zova::version()));
        return 0;
    }

    std::shared_ptr<spdlog::logger> logger;
    try {
        logger = zova::configure_logging(options.debug);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zova-console: impossibile aprire il log di debug: %s\n", e.what());
        return 1;
    }
    if (options.debug)
        logger->debug("Avvio GUI in modalità DEBUG");

    // Qt sees the program name and the pass-through arguments only; the strings must outlive
    // the application object.
    std::vector<QByteArray> storage{QByteArray(argv[0])};
    for (const QString& a : options.qt_args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> qt_argv;
    // The extra slot holds the terminating null that argv conventions require.
    qt_argv.reserve(storage.size() + 1);
    for (QByteArray& s : storage)
        qt_argv.push_back(s.data());
    qt_argv.push_back(nullptr);
    // The count excludes that terminating null.
    int qt_argc = int(storage.size());

    QApplication app(qt_argc, qt_argv.data());
    QApplication::setApplicationName(QStringLiteral("zova-console"));
    // Sets the default locale for number and date formatting, independent of the system's.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    install_italian_translations(app);

    zova::ClassicMainWindow window(options.debug, nullptr,
                                   zova::ClassicMainWindow::StartUp::after_first_paint);
    zova::connect_quit_signals(&window);
    window.show();

    const int code = app.exec();
    // Flushes and drops all loggers before the process exits, so the last records reach the file.
    spdlog::shutdown();
    return code;
}
