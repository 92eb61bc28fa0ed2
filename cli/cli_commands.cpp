/*
 * Maps a parsed command line to its work. ports, config and firmware go to their own runners; each
 * other command becomes a PortOperation closure. That closure is passed with the port list to
 * run_on_ports, and finish_ports turns the result into the exit code. Each operation writes text
 * lines through c.out and fills c.data with the same values for JSON. The closures capture what
 * they need from args by value.
 */
#include "cli_commands.h"

#include <QDateTime>
#include <QJsonValue>

#include "device_tasks.h"
#include "errors.h"
#include "modes.h"
#include "multi_port.h"
#include "status.h"
#include "stop_signal.h"
#include "text.h"

namespace zova::cli {

namespace {

// Some fields keep the reply's line end (the firmware version); a terminal would show it.
QJsonValue json_field(const std::optional<QString>& value)
{
    // A field absent from the reply becomes JSON null rather than an empty string.
    return value ? QJsonValue(strip_ascii(*value)) : QJsonValue(QJsonValue::Null);
}

QString shown(const std::optional<QString>& value)
{
    // Text output shows "--" both for a missing field and for one that is blank after stripping; a
    // value of "\r\n" shows as "--".
    return value && !strip_ascii(*value).isEmpty() ? strip_ascii(*value) : QStringLiteral("--");
}

QString status_text(const StatusRecord& r)
{
    return QStringLiteral("Ingresso digitale: %1 | Comando relè uscita: %2 | Gestore: %3 | "
                          "Livello segnale: %4")
        .arg(shown(r.ingresso), shown(r.uscita), shown(r.gestore), shown(r.livello));
}

QJsonObject status_json(const StatusRecord& r)
{
    return {{QStringLiteral("ingresso"), json_field(r.ingresso)},
            {QStringLiteral("uscita"), json_field(r.uscita)},
            {QStringLiteral("gestore"), json_field(r.gestore)},
            {QStringLiteral("livello"), json_field(r.livello)}};
}

void require_script(Transport& link)
{
    // Every status reading first makes sure the link is in Script; failing that is a TaskError,
    // like any other task failure.
    if (!ensure_script(link))
        throw TaskError(QStringLiteral("Impossibile entrare in Script"));
}

int info(PortContext& c)
{
    const InfoRecord record = task_info(c.link);
    c.out.line(c.port, QStringLiteral("Versione firmware: ") + shown(record.firmware));
    c.out.line(c.port, QStringLiteral("Numero telefono SIM: ") + shown(record.numero_sim));
    c.data.insert(QStringLiteral("firmware"), json_field(record.firmware));
    c.data.insert(QStringLiteral("numero_sim"), json_field(record.numero_sim));
    return EXIT_OK;
}

int status_once(PortContext& c)
{
    require_script(c.link);
    const StatusRecord record = read_status(c.link, 3.0);
    c.out.line(c.port, status_text(record));
    c.data.insert(QStringLiteral("status"), status_json(record));
    return EXIT_OK;
}

// Like the console's monitor: a reading that fails is reported and the next one tried; only a
// port that failed ends the watch. The relay is never touched.
int status_watch(PortContext& c, double interval)
{
    int readings = 0;
    while (!stop_requested()) {
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
        QJsonObject object{{QStringLiteral("port"), c.port}, {QStringLiteral("time"), time}};
        try {
            require_script(c.link);
            const StatusRecord record = read_status(c.link, 3.0);
            c.out.line(c.port, time + QLatin1Char(' ') + status_text(record));
            object.insert(QStringLiteral("status"), status_json(record));
        } catch (const SerialPortError&) {
            // A SerialPortError is rethrown and ends the watch on this port. Any other Error is
            // reported with the time, and the loop goes on to the next reading.
            throw;
        } catch (const Error& e) {
            c.out.error(c.port, time + QStringLiteral(" Errore: ") + e.message());
            object.insert(QStringLiteral("error"), e.message());
        }
        // Failed readings are counted too. The pause after each reading is int(interval * 10)
        // slices of 0.1 s: 2.0 gives 20, 0.15 gives 1, and anything under 0.1 gives none, so
        // readings then follow one another without a pause.
        ++readings;
        // In JSON mode, each reading, good or failed, is written as its own object straight away.
        if (c.out.json())
            c.out.json_object(object);
        // Slices, so a stop request is seen within a tenth of a second.
        for (int slice = 0; slice < int(interval * 10) && !stop_requested(); ++slice)
            c.link.clock().sleep(0.1);
    }
    // Reached only when a stop has been requested; the summary and data record how many readings
    // were made.
    c.summary = QStringLiteral("%1 letture").arg(readings);
    c.data.insert(QStringLiteral("readings"), readings);
    return EXIT_OK;
}

int relay(PortContext& c, bool distacco)
{
    const QString result = task_relay(c.link, distacco);
    // Success is judged only by the text task_relay returns: it must end in ": OK".
    return report_result(c, result.endsWith(QStringLiteral(": OK")), result);
}

int log_read(PortContext& c, const QString& type, const QString& output)
{
    const QString text = task_read_log(c.link, log_kind_for(type));
    c.data.insert(QStringLiteral("log"), type);
    c.data.insert(QStringLiteral("text"), text);
    // Without -o, the log goes to the port's text output with a final newline added when missing;
    // an empty log prints nothing.
    if (output.isEmpty()) {
        c.out.text(c.port, text.endsWith(QLatin1Char('\n')) || text.isEmpty()
                               ? text
                               : text + QLatin1Char('\n'));
        return EXIT_OK;
    }
    return save_output(c, output, text.toUtf8(), QStringLiteral("Log salvato in %1").arg(output));
}

int log_clear(PortContext& c, const QStringList& types)
{
    const bool ok = task_reset_log(c.link, types);
    c.data.insert(QStringLiteral("cleared"), QJsonValue::fromVariant(types));
    return report_result(c, ok,
                         ok ? QStringLiteral("Log azzerati correttamente")
                            : QStringLiteral("Errore durante l'azzeramento dei log"));
}

} // namespace

int run_command(const CliArgs& args)
{
    Output out(args.json, args.ports.size() > 1);
    const QString& command = args.command;
    if (command == QLatin1String("ports"))
        return run_ports(args, out);
    if (command == QLatin1String("config"))
        return run_config(args, out);
    if (command == QLatin1String("firmware"))
        return run_firmware(args, out);

    PortOperation op;
    if (command == QLatin1String("info")) {
        op = info;
    } else if (command == QLatin1String("status") && args.watch) {
        // Stop-signal handling is installed only for --watch, the one operation here whose loop
        // polls stop_requested.
        catch_stop_signals();
        op = [interval = args.interval](PortContext& c) { return status_watch(c, interval); };
    } else if (command == QLatin1String("status")) {
        op = status_once;
    } else if (command == QLatin1String("relay")) {
        // positional.at(0) exists because check_command requires exactly one argument for relay
        // and accepts only "on" or "off".
        op = [on = args.positional.at(0) == QLatin1String("on")](PortContext& c) {
            return relay(c, on);
        };
    } else if (command == QLatin1String("log") && args.positional.at(0) == QLatin1String("read")) {
        op = [type = args.positional.at(1), output = args.output](PortContext& c) {
            return log_read(c, type, output);
        };
    } else {
        // The remaining case is "log clear". check_command has already rewritten positional[1]
        // into known, unique types, so this split yields only valid types.
        op = [types = args.positional.at(1).split(QLatin1Char(','))](PortContext& c) {
            return log_clear(c, types);
        };
    }
    return finish_ports(run_on_ports(args.ports, out, op), out);
}

} // namespace zova::cli
