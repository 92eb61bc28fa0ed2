#pragma once

#include <functional>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "cli_output.h"
#include "transport.h"

// One operation run on many ports at once: each port gets its own SerialTransport on its own
// std::thread, so a port that fails (or hangs until its timeouts) never holds up the others.
namespace zova::cli {

struct PortContext
{
    QString port;
    Transport& link;
    Output& out;
    QJsonObject data;                       // merged into the port's JSON object
    QString summary = QStringLiteral("OK"); // the table's result column on success
};

// Reports a one-line outcome: on stdout when ok, else on stderr; also the table's result and the
// JSON "result". EXIT_OK or EXIT_FAILED.
int report_result(PortContext& c, bool ok, const QString& result);

// Writes bytes to path whole or not at all (-o FILE), then reports saved_line. A file that cannot
// be written is the caller's mistake: "Errore scrittura file: …" and EXIT_USAGE.
int save_output(PortContext& c, const QString& path, const QByteArray& bytes,
                const QString& saved_line);

// Returns EXIT_OK, EXIT_FAILED or EXIT_USAGE. A thrown zova::Error (TaskError, SerialPortError...)
// counts as EXIT_FAILED with its message.
using PortOperation = std::function<int(PortContext&)>;

// Opens each port (EXIT_PORT when it cannot be), runs op, closes. Prints each failure on stderr
// and one JSON object per port in JSON mode.
QList<PortReport> run_on_ports(const QStringList& ports, Output& out, const PortOperation& op);

// The table when there are many ports in human mode; the combined exit code.
int finish_ports(const QList<PortReport>& reports, Output& out);

// The highest code of all ports: a port that would not open outweighs a failed operation.
int combined_exit(const QList<PortReport>& reports);

} // namespace zova::cli
