/*
 * Turns the argument list (program name removed) into a CliArgs in two stages. parse_cli_args
 * walks the tokens once: the first non-option is the sub-command, later non-options are
 * positionals, and option values and flags are collected. Only after that loop does it read the
 * --ports-from files, merge and de-duplicate the ports, and call check_command. check_command
 * checks each sub-command's argument count and the options it accepts. Because checking waits
 * until every option is known, options may come before or after the arguments, and every mistake
 * is thrown as a UsageError.
 */
#include "cli_args.h"

#include <QFile>

namespace zova::cli {

namespace {

// The sub-commands accepted as the first non-option token; any other word in that place is an
// unknown command.
const QStringList COMMANDS{
    QStringLiteral("ports"),    QStringLiteral("info"), QStringLiteral("status"),
    QStringLiteral("config"),   QStringLiteral("log"),  QStringLiteral("relay"),
    QStringLiteral("firmware"),
};
// The order here matters: parse_log_types returns the requested types in this order, so "boot,sms"
// becomes "sms,boot".
const QStringList LOG_TYPES{QStringLiteral("sms"), QStringLiteral("complete"),
                            QStringLiteral("boot")};

// Takes the value from "--name=value" or else from the next token. In the second case it advances
// the caller's loop index i, so that token is not read again as a positional. Example: with
// ["--port", "/dev/ttyUSB0"] and i at 0, it returns the path and leaves i at 1, and the loop's ++i
// moves on to 2. The next token is taken as it is, even if it starts with '-'.
QString option_value(const QStringList& args, qsizetype& i, const QString& inline_value,
                     bool has_inline, const QString& name)
{
    if (has_inline)
        return inline_value;
    // The option is the last token, so no value follows it.
    if (i + 1 >= args.size())
        throw UsageError(QStringLiteral("L'opzione %1 richiede un valore.").arg(name));
    return args.at(++i);
}

// Requires exactly count positionals. For config and log, positional[0] is the operation word and
// is counted. With too few, the message names what is missing; with too many, it names the first
// extra one, positional.at(count).
void require_count(const CliArgs& a, qsizetype count, const QString& what)
{
    if (a.positional.size() < count)
        throw UsageError(
            QStringLiteral("Manca %1 (vedi zova-cli %2 --help).").arg(what, a.command));
    if (a.positional.size() > count)
        throw UsageError(QStringLiteral("Argomento inatteso: %1").arg(a.positional.at(count)));
}

void refuse(bool present, const QString& option, const QString& command)
{
    if (present)
        throw UsageError(QStringLiteral("L'opzione %1 non vale per %2.").arg(option, command));
}

// The whole file is read as UTF-8. A file that cannot be opened is a usage error, raised before
// any port is touched.
QString read_ports_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("Errore lettura file: impossibile aprire %1 (%2)")
                             .arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// What each sub-command accepts; run after every option is known.
void check_command(CliArgs& a, bool has_output, bool has_interval)
{
    const QString& c = a.command;
    const QString sub = a.positional.value(0);
    // Option-scope checks come before argument counts, so a misplaced option is reported before a
    // wrong number of arguments.
    refuse(a.probe && c != QLatin1String("ports"), QStringLiteral("--probe"), c);
    refuse(a.watch && c != QLatin1String("status"), QStringLiteral("--watch"), c);
    // --interval needs --watch, and --watch is accepted only for status, so --interval is refused
    // for every other command as well.
    refuse(has_interval && !a.watch, QStringLiteral("--interval"), c);
    refuse(a.yes && !(c == QLatin1String("config") && sub == QLatin1String("send")),
           QStringLiteral("--yes"), c);
    const bool may_output = (c == QLatin1String("config") && sub == QLatin1String("read")) ||
                            (c == QLatin1String("log") && sub == QLatin1String("read"));
    refuse(has_output && !may_output, QStringLiteral("-o"), c);
    // -o names a single file, so it is refused once the de-duplicated port list holds more than
    // one port.
    if (has_output && a.ports.size() > 1)
        throw UsageError(QStringLiteral("Con più porte l'opzione -o non è ammessa."));

    if (c == QLatin1String("ports") || c == QLatin1String("info") || c == QLatin1String("status")) {
        // The empty text is never shown: with a count of 0 there can never be too few positionals,
        // only too many.
        require_count(a, 0, QString());
    } else if (c == QLatin1String("config")) {
        // A count of 1 can never be too few here, because positional[0] is the "read" just
        // matched, so no missing-argument text is needed.
        if (sub == QLatin1String("read"))
            require_count(a, 1, QString());
        else if (sub == QLatin1String("send") || sub == QLatin1String("diff"))
            require_count(a, 2, QStringLiteral("il file di configurazione"));
        else
            throw UsageError(sub.isEmpty()
                                 ? QStringLiteral("Indicare read, send o diff dopo config.")
                                 : QStringLiteral("Operazione config sconosciuta: %1").arg(sub));
    } else if (c == QLatin1String("log")) {
        if (sub == QLatin1String("read")) {
            require_count(a, 2, QStringLiteral("il tipo di log (sms, complete o boot)"));
            if (!LOG_TYPES.contains(a.positional.at(1)))
                throw UsageError(
                    QStringLiteral("Tipo di log sconosciuto: %1 (sms, complete o boot)")
                        .arg(a.positional.at(1)));
        } else if (sub == QLatin1String("clear")) {
            require_count(a, 2, QStringLiteral("l'elenco dei log (es. sms,complete,boot)"));
            // Normalises the list in place, so run_command's split on ',' sees only known types,
            // each once, in clearing order. Example: " boot , sms,sms" becomes "sms,boot".
            a.positional[1] = parse_log_types(a.positional.at(1)).join(QLatin1Char(','));
        } else {
            throw UsageError(sub.isEmpty()
                                 ? QStringLiteral("Indicare read o clear dopo log.")
                                 : QStringLiteral("Operazione log sconosciuta: %1").arg(sub));
        }
    } else if (c == QLatin1String("relay")) {
        require_count(a, 1, QStringLiteral("on oppure off"));
        // sub is positional[0], which require_count has just guaranteed exists.
        if (sub != QLatin1String("on") && sub != QLatin1String("off"))
            throw UsageError(QStringLiteral("Relè: indicare on oppure off, non %1").arg(sub));
    } else if (c == QLatin1String("firmware")) {
        require_count(a, 1, QStringLiteral("il pacchetto firmware (.zip)"));
    }
    // This runs even when --interval was not given, and the default 2.0 passes. A zero or negative
    // value given with --watch fails.
    if (a.watch && a.interval <= 0.0)
        throw UsageError(QStringLiteral("--interval vuole un numero di secondi maggiore di zero."));
    // The port check comes last, so argument mistakes are reported first; ports is the only
    // command that runs without a port.
    if (a.ports.isEmpty() && c != QLatin1String("ports"))
        throw UsageError(QStringLiteral("Indicare la porta seriale con --port PERCORSO."));
}

} // namespace

// Splits on '\n' only; trimmed() also removes a trailing '\r' and surrounding blanks. A '#'
// anywhere starts a comment, so "/dev/ttyUSB0  # bench" gives "/dev/ttyUSB0" and "# spare" gives
// nothing.
QStringList parse_ports_file(const QString& text)
{
    QStringList ports;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const qsizetype hash = raw.indexOf(QLatin1Char('#'));
        const QString line = (hash < 0 ? raw : raw.left(hash)).trimmed();
        if (!line.isEmpty())
            ports.append(line);
    }
    return ports;
}

// Empty items such as the gap in "sms,,boot" are skipped. An item made only of spaces trims to ""
// and is rejected as an unknown type. Duplicates collapse because the result is rebuilt by walking
// LOG_TYPES. Input of "" or "," yields no type and throws.
QStringList parse_log_types(const QString& list)
{
    QStringList asked;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString type = item.trimmed();
        if (!LOG_TYPES.contains(type))
            throw UsageError(
                QStringLiteral("Tipo di log sconosciuto: %1 (sms, complete o boot)").arg(type));
        asked.append(type);
    }
    QStringList ordered;
    for (const QString& type : LOG_TYPES)
        if (asked.contains(type))
            ordered.append(type);
    if (ordered.isEmpty())
        throw UsageError(QStringLiteral("Indicare almeno un log da azzerare."));
    return ordered;
}

CliArgs parse_cli_args(const QStringList& args)
{
    CliArgs a;
    bool has_output = false;
    bool has_interval = false;
    QStringList ports_files;
    bool options_end = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // A lone "-" counts as a positional. After "--", every token is a positional, even one
        // starting with '-'.
        if (options_end || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            // The first positional must be a known command, so a stray word before the command is
            // an error rather than an argument.
            if (!a.command.isEmpty())
                a.positional.append(arg);
            else if (COMMANDS.contains(arg))
                a.command = arg;
            else
                throw UsageError(
                    QStringLiteral("Comando sconosciuto: %1 (vedi zova-cli --help)").arg(arg));
            continue;
        }
        if (arg == QLatin1String("--")) {
            options_end = true;
            continue;
        }
        // The split is at the first '=', so "--output=a=b" gives the value "a=b". "--json=" has an
        // empty inline value and is refused by flag.
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        const QString inline_value = eq < 0 ? QString() : arg.mid(eq + 1);
        const bool has_inline = eq >= 0;
        // Both lambdas capture i by reference, so value() can move the loop past the token it
        // consumes.
        auto value = [&] { return option_value(args, i, inline_value, has_inline, name); };
        auto flag = [&](bool& target) {
            if (has_inline)
                throw UsageError(QStringLiteral("L'opzione %1 non vuole un valore.").arg(name));
            target = true;
        };
        if (name == QLatin1String("--port") || name == QLatin1String("-p")) {
            const QString port = value();
            if (port.isEmpty())
                throw UsageError(QStringLiteral("--port vuole il percorso di una porta."));
            // --port may be repeated to add ports; duplicates are removed after the loop.
            a.ports.append(port);
        } else if (name == QLatin1String("--ports-from")) {
            ports_files.append(value());
        } else if (name == QLatin1String("--output") || name == QLatin1String("-o")) {
            a.output = value();
            has_output = true;
            if (a.output.isEmpty())
                throw UsageError(QStringLiteral("-o vuole il nome di un file."));
        } else if (name == QLatin1String("--interval")) {
            bool ok = false;
            a.interval = value().toDouble(&ok);
            has_interval = true;
            if (!ok)
                throw UsageError(QStringLiteral("--interval vuole un numero di secondi."));
        } else if (name == QLatin1String("--json")) {
            flag(a.json);
        } else if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            flag(a.help);
        } else if (name == QLatin1String("--version")) {
            flag(a.version);
        } else if (name == QLatin1String("--yes") || name == QLatin1String("-y")) {
            flag(a.yes);
        } else if (name == QLatin1String("--probe")) {
            flag(a.probe);
        } else if (name == QLatin1String("--watch")) {
            flag(a.watch);
        } else {
            throw UsageError(QStringLiteral("Opzione sconosciuta: %1").arg(name));
        }
    }
    // With --help or --version, parsing stops here: no command is required, no ports file is read
    // and nothing is checked.
    if (a.help || a.version)
        return a;
    if (a.command.isEmpty())
        throw UsageError(QStringLiteral("Indicare un comando (vedi zova-cli --help)."));
    // Ports from files follow the --port ones; removeDuplicates keeps each first occurrence, so
    // that order survives.
    for (const QString& path : ports_files)
        a.ports += parse_ports_file(read_ports_file(path));
    a.ports.removeDuplicates();
    check_command(a, has_output, has_interval);
    return a;
}

} // namespace zova::cli
