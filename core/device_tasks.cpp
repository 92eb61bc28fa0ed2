/*
 * Runs the console's device commands as plain functions that switch the device into Script or AT
 * mode, make one protocol call and turn its Reply into text, a flag or a TaskError. require_script
 * and document_text are the shared steps. The first throws when Script mode cannot be entered. The
 * second throws the given sentence unless the reply code is ERR_NESSUNO, and otherwise decodes the
 * bytes as ASCII.
 */
#include "device_tasks.h"

#include "documents.h"
#include "errors.h"
#include "modes.h"
#include "text.h"

namespace zova {

namespace {

// Seconds each Script-mode command here waits for its reply.
constexpr double COMMAND_TIMEOUT = 5.0;
// Seconds handed to send_config, which never waits less than 10 s for the final answer.
constexpr double SEND_CONFIG_TIMEOUT = 20.0;

void require_script(Transport& transport, const LogFn& dbg)
{
    if (!ensure_script(transport, dbg))
        throw TaskError(QStringLiteral("Impossibile entrare in Script"));
}

QString document_text(const Reply& reply, const QString& failure)
{
    if (reply.code != ERR_NESSUNO)
        throw TaskError(failure);
    return ascii_decode(reply.bytes);
}

} // namespace

LogKind log_kind_for(const QString& item)
{
    if (item.contains(QStringLiteral("complete")))
        return LogKind::Complete;
    if (item.contains(QStringLiteral("boot")))
        return LogKind::Boot;
    return LogKind::Sms;
}

QString task_read_config(Transport& transport, const LogFn& dbg)
{
    // Taken before the mode switch so that the switch and the command form one exchange; the
    // protocol calls below take the same lock again from this thread.
    ExchangeGuard guard(transport.exchange_lock());
    require_script(transport, dbg);
    return document_text(read_config(transport, COMMAND_TIMEOUT),
                         QStringLiteral("Errore lettura configurazione"));
}

SendConfigResult task_send_config(Transport& transport, const QByteArray& body, const LogFn& log,
                                  const LogFn& dbg)
{
    ExchangeGuard guard(transport.exchange_lock());
    // Uploading is the only task here that needs AT mode; every other one needs Script.
    if (!ensure_at(transport, dbg))
        throw TaskError(QStringLiteral("Impossibile entrare in AT"));
    const Reply reply = send_config(transport, body, SEND_CONFIG_TIMEOUT);
    // Logged before the code check, so the raw reply is seen even when the upload then throws.
    if (log) {
        log(QStringLiteral("[DEBUG] WSCRIPT response (%1 bytes): %2")
                .arg(reply.bytes.size())
                .arg(byte_literal(reply.bytes)));
    }
    if (reply.code != ERR_NESSUNO)
        throw TaskError(
            QStringLiteral("Invio configurazione fallito (code=%1)").arg(int(reply.code)));
    // Only a reply containing RESP_OK counts as acknowledged; any other reply becomes a non-fatal
    // result rather than a TaskError.
    if (reply.bytes.contains(RESP_OK))
        return {true,
                QStringLiteral("Configurazione inviata con successo (%1 byte)").arg(body.size())};
    return {false, QStringLiteral("Configurazione inviata, ma risposta inattesa: %1")
                       .arg(byte_literal(reply.bytes))};
}

QString task_read_log(Transport& transport, LogKind kind, const LogFn& dbg)
{
    ExchangeGuard guard(transport.exchange_lock());
    require_script(transport, dbg);
    Reply reply;
    switch (kind) {
    case LogKind::Complete:
        reply = read_complete_log(transport, COMMAND_TIMEOUT);
        break;
    case LogKind::Boot:
        reply = read_boot_errors(transport, COMMAND_TIMEOUT);
        break;
    case LogKind::Sms:
        reply = read_log(transport, COMMAND_TIMEOUT);
        break;
    }
    return document_text(reply, QStringLiteral("Errore lettura log"));
}

bool task_reset_log(Transport& transport, const QStringList& types, const LogFn& dbg)
{
    ExchangeGuard guard(transport.exchange_lock());
    require_script(transport, dbg);
    bool all = true;
    for (const QString& type : types)
        all = reset_log(transport, type, COMMAND_TIMEOUT) && all;
    return all;
}

InfoRecord task_info(Transport& transport, const LogFn& dbg)
{
    ExchangeGuard guard(transport.exchange_lock());
    require_script(transport, dbg);
    return read_info(transport, COMMAND_TIMEOUT);
}

QString task_relay(Transport& transport, bool distacco, const LogFn& dbg)
{
    ExchangeGuard guard(transport.exchange_lock());
    require_script(transport, dbg);
    const bool ok =
        distacco ? relay_on(transport, COMMAND_TIMEOUT) : relay_off(transport, COMMAND_TIMEOUT);
    const QString name = distacco ? QStringLiteral("Distacco") : QStringLiteral("Ripristino");
    return name + (ok ? QStringLiteral(": OK") : QStringLiteral(": ERRORE"));
}

} // namespace zova
