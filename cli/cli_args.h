#pragma once

#include <optional>
#include <stdexcept>

#include <QString>
#include <QStringList>

// The command line of zova-cli: "SUB-COMMAND [ARGUMENTS] --port PATH [--json]", options before or
// after the arguments. Parsing never touches a port; every mistake is a UsageError (exit 2).
namespace zova::cli {

enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_FAILED = 1, // a device operation failed on some port
    EXIT_USAGE = 2,  // bad arguments, a bad or missing file, a refused package, missing settings
    EXIT_PORT = 3,   // a port could not be opened
};

// One clear Italian sentence, printed on standard error.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

struct CliArgs
{
    QString command;        // empty with --help or --version alone
    QStringList positional; // what follows the sub-command, options removed
    QStringList ports;      // --port, in order, then those of --ports-from; no duplicates
    QString output;         // -o / --output
    bool json = false;
    bool help = false;
    bool version = false;
    bool yes = false;
    bool probe = false;
    bool watch = false;
    double interval = 2.0; // --interval, seconds between readings of status --watch
};

// args without the program name. Checks the sub-command's arguments and options, reads
// --ports-from, and requires a port where the sub-command talks to a device (not with --help).
CliArgs parse_cli_args(const QStringList& args);

// The lines of a --ports-from file: one path each, blank lines and "#" comments skipped.
QStringList parse_ports_file(const QString& text);

// The log types of "log clear", comma separated, in the order the console clears them
// (sms, complete, boot), each once.
QStringList parse_log_types(const QString& list);

// zova-cli --help, and the help of one sub-command.
QString general_help();
QString command_help(const QString& command);

} // namespace zova::cli
