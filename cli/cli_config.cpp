// config read / send / diff: the console's file format and editor rules, the device's document.
#include <QJsonObject>

#include "cli_commands.h"
#include "config_check.h"
#include "config_file.h"
#include "device_tasks.h"
#include "errors.h"
#include "multi_port.h"
#include "text.h"

namespace zova::cli {

namespace {

// The (key, value) lines of the text format, so the comparison follows the format's own fields.
QList<QPair<QString, QString>> text_fields(const Config& config)
{
    // Relies on build_text writing one "key = value" line per field, separated by "\r\n". Values
    // are compared as text, exactly as written, for example "1;2;3".
    QList<QPair<QString, QString>> fields;
    for (const QString& line :
         config.build_text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QStringLiteral(" = "));
        fields.append({line.left(eq), line.mid(eq + 3)});
    }
    return fields;
}

// The device's document as the console takes it; a document it would replace by the defaults
// fails here, as there is nothing to save or compare.
Config device_config(Transport& link)
{
    const QString text = task_read_config(link);
    try {
        return parse_config(text);
    } catch (const ConfigError& e) {
        // A document that does not parse is rethrown as a TaskError, so it counts as a failure on
        // this port rather than a usage error.
        throw TaskError(QStringLiteral("Config vuota o incompleta (%1)").arg(e.message()));
    }
}

Config file_config(const QString& path)
{
    try {
        return read_config_file(path);
    } catch (const Error& e) {
        // File errors become UsageErrors. run_config reads the file while building the operation,
        // so they are raised before any port is opened.
        throw UsageError(QStringLiteral("Errore lettura file: ") + e.message());
    }
}

int read(PortContext& c, const QString& output)
{
    const Config config = device_config(c.link);
    c.data.insert(QStringLiteral("text"), config.build_text());
    if (output.isEmpty()) {
        c.out.text(c.port, config.build_text());
        return EXIT_OK;
    }
    // The console's file format: its text, UTF-8.
    return save_output(c, output, config.build_text().toUtf8(),
                       QStringLiteral("Configurazione salvata in %1").arg(output));
}

int send(PortContext& c, const QByteArray& body)
{
    // Success is the device's acknowledgement; the device's message is reported either way.
    const SendConfigResult result = task_send_config(c.link, body, {});
    return report_result(c, result.acknowledged, result.message);
}

int diff(PortContext& c, const Config& file)
{
    const QList<ConfigDifference> differences = config_differences(device_config(c.link), file);
    QJsonObject fields;
    for (const ConfigDifference& d : differences) {
        c.out.line(
            c.port,
            QStringLiteral("%1: dispositivo \"%2\", file \"%3\"").arg(d.field, d.device, d.file));
        fields.insert(d.field, QJsonObject{{QStringLiteral("dispositivo"), d.device},
                                           {QStringLiteral("file"), d.file}});
    }
    if (differences.isEmpty())
        c.out.line(c.port, QStringLiteral("Nessuna differenza."));
    c.summary = differences.isEmpty() ? QStringLiteral("Nessuna differenza")
                                      : QStringLiteral("%1 campi diversi").arg(differences.size());
    c.data.insert(QStringLiteral("equal"), differences.isEmpty());
    c.data.insert(QStringLiteral("differences"), fields);
    return EXIT_OK;
}

} // namespace

// Compares by position: line i of the device text against line i of the file text, with the key
// taken from the device side. b must therefore have at least as many lines as a, in the same field
// order.
QList<ConfigDifference> config_differences(const Config& device, const Config& file)
{
    const QList<QPair<QString, QString>> a = text_fields(device);
    const QList<QPair<QString, QString>> b = text_fields(file);
    QList<ConfigDifference> differences;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).second != b.at(i).second)
            differences.append({a.at(i).first, a.at(i).second, b.at(i).second});
    return differences;
}

int run_config(const CliArgs& args, Output& out)
{
    const QString sub = args.positional.at(0);
    PortOperation op;
    if (sub == QLatin1String("read")) {
        op = [output = args.output](PortContext& c) { return read(c, output); };
    } else if (sub == QLatin1String("diff")) {
        // The file is parsed once, before any port is touched, and a copy of the Config is kept in
        // the closure for every port.
        op = [file = file_config(args.positional.at(1))](PortContext& c) { return diff(c, file); };
    } else {
        // The editor's checks run on the file before any port is used. A check without a config
        // fails with its error. no_cli is refused unless --yes was given.
        const ConfigCheck check = check_config(file_config(args.positional.at(1)));
        if (!check.config)
            throw UsageError(check.error);
        if (check.no_cli && !args.yes)
            throw UsageError(QStringLiteral(
                "Nessun chiamante abilitato. Per inviare comunque la configurazione usare --yes."));
        // The body is encoded once, and the same bytes are sent to every port.
        op = [body = ascii_encode_lenient(check.config->build_text())](PortContext& c) {
            return send(c, body);
        };
    }
    return finish_ports(run_on_ports(args.ports, out, op), out);
}

} // namespace zova::cli
