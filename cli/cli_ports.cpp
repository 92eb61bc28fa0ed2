// ports: the list, and with --probe which ports answer as a device, without switching any mode.
#include <thread>
#include <vector>

#include <QJsonObject>

#include "cli_commands.h"
#include "errors.h"
#include "modes.h"
#include "serial_ports.h"
#include "serial_transport.h"

namespace zova::cli {

namespace {

QString usb_id(const std::optional<quint16>& id)
{
    // Produces four lowercase hex digits, zero-padded, so 0x403 becomes "0403". An absent id gives
    // an empty string, both in the text line and in the JSON field.
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QString();
}

// Read-only probes: "vivo" gets an answer only from a running main script, and a plain "AT"
// changes nothing on the modem. Neither starts nor stops the script.
QString probe(const QString& port)
{
    // Any zova Error, whether from opening or from a probe, becomes "error". An empty answer means
    // the port opened but neither probe got a reply.
    try {
        SerialTransport link(port);
        link.open();
        QString answer;
        if (is_script_mode(link)) {
            answer = QStringLiteral("script");
        } else if (answers_at(link)) {
            answer = QStringLiteral("at");
        }
        link.close();
        return answer;
    } catch (const Error&) {
        return QStringLiteral("error");
    }
}

QString probe_text(const QString& answer)
{
    if (answer == QLatin1String("script"))
        return QStringLiteral("risponde (modalità Script)");
    if (answer == QLatin1String("at"))
        return QStringLiteral("risponde (modalità AT)");
    if (answer == QLatin1String("error"))
        return QStringLiteral("non apribile");
    return QStringLiteral("nessuna risposta");
}

} // namespace

int run_ports(const CliArgs& args, Output& out)
{
    QList<SerialPortEntry> entries = available_serial_ports();
    // With --port, only the named ports are listed, in the order given. A name not found among the
    // detected ports still gets an entry holding just its name, so it can still be probed.
    if (!args.ports.isEmpty()) {
        QList<SerialPortEntry> chosen;
        for (const QString& port : args.ports) {
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const SerialPortEntry& e) { return e.name == port; });
            chosen.append(it != entries.end() ? *it : SerialPortEntry{port, {}, {}, {}, {}, false});
        }
        entries = chosen;
    }
    // The vector is sized before the threads start, so each thread writes only its own slot. No
    // lock is needed and no reallocation happens while the threads run.
    std::vector<QString> answers(size_t(entries.size()));
    if (args.probe) {
        std::vector<std::thread> threads;
        // One thread per port keeps the timeouts of slow ports from adding up. All threads are
        // joined before printing, so the output keeps the list order.
        for (qsizetype i = 0; i < entries.size(); ++i)
            threads.emplace_back([&, i] { answers[size_t(i)] = probe(entries.at(i).name); });
        for (std::thread& thread : threads)
            thread.join();
    }
    if (entries.isEmpty())
        out.line(QString(), QStringLiteral("Nessuna porta seriale trovata."));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const SerialPortEntry& e = entries.at(i);
        QJsonObject object{{QStringLiteral("port"), e.name},
                           {QStringLiteral("description"), e.description},
                           {QStringLiteral("manufacturer"), e.manufacturer},
                           {QStringLiteral("vendor_id"), usb_id(e.vendor_id)},
                           {QStringLiteral("product_id"), usb_id(e.product_id)},
                           {QStringLiteral("extra"), e.extra}};
        QString line = e.name;
        if (!e.description.isEmpty())
            line += QStringLiteral(" - ") + e.description;
        if (!e.manufacturer.isEmpty())
            line += QStringLiteral(" (%1)").arg(e.manufacturer);
        if (e.vendor_id || e.product_id)
            line += QStringLiteral(" [USB %1:%2]").arg(usb_id(e.vendor_id), usb_id(e.product_id));
        if (args.probe) {
            const QString& answer = answers[size_t(i)];
            line += QStringLiteral(": ") + probe_text(answer);
            // JSON uses "none" where the human line says "nessuna risposta".
            object.insert(QStringLiteral("device"),
                          answer.isEmpty() ? QStringLiteral("none") : answer);
        }
        out.line(QString(), line);
        // In JSON mode out.line prints nothing, so each entry appears exactly once, as an object.
        if (out.json())
            out.json_object(object);
    }
    // Always EXIT_OK, even when no port exists or a probe fails, as the help page for ports
    // states.
    return EXIT_OK;
}

} // namespace zova::cli
