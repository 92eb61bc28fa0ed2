// zova-cli: the console's device operations from the command line (no display needed).
#include <cstdio>

#include <QCoreApplication>

#include "cli_args.h"
#include "cli_commands.h"
#include "version.h"

namespace {

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char* argv[])
{
    // The serial port's I/O thread needs an application object; its event loop never runs here.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zova-cli"));
    QCoreApplication::setApplicationVersion(zova::version());

    using namespace zova::cli;
    try {
        const CliArgs args = parse_cli_args(QCoreApplication::arguments().mid(1));
        if (args.help) {
            print(stdout, args.command.isEmpty() ? general_help() : command_help(args.command));
            return EXIT_OK;
        }
        if (args.version) {
            print(stdout, QStringLiteral("zova-cli %1\n").arg(zova::version()));
            return EXIT_OK;
        }
        return run_command(args);
    } catch (const UsageError& e) {
        print(stderr, e.message() + QLatin1Char('\n'));
        return EXIT_USAGE;
    }
}
