#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "protocol.h"
#include "status.h"

// What each device command of the console does on its task thread, without any widget: bring
// the device into the mode the command needs, run one protocol operation with its fixed timeout
// and turn the outcome into a result, or throw TaskError with the Italian sentence the user sees.
// Each holds the link's exchange lock for its whole run, so a command is never split by another
// thread's exchange (the test-mode monitor).
namespace zova {

enum class LogKind { Sms, Complete, Boot };

// The log a choice of the log dialog names: "complete" wins over "boot", anything else is the
// SMS event log.
LogKind log_kind_for(const QString& item);

// The configuration document as ASCII text.
QString task_read_config(Transport& transport, const LogFn& dbg = {});
struct SendConfigResult
{
    bool acknowledged = false; // the device answered "OK"
    QString message;           // the success or the unexpected-reply message
};

// Uploads body as the device's configuration. log receives the "[DEBUG] WSCRIPT response" line
// whatever the outcome.
SendConfigResult task_send_config(Transport& transport, const QByteArray& body, const LogFn& log,
                                  const LogFn& dbg = {});
QString task_read_log(Transport& transport, LogKind kind, const LogFn& dbg = {});
// Clears every type in order, even after a failure; true when all were cleared.
bool task_reset_log(Transport& transport, const QStringList& types, const LogFn& dbg = {});
InfoRecord task_info(Transport& transport, const LogFn& dbg = {});
// "Distacco: OK" / "Distacco: ERRORE", "Ripristino: OK" / "Ripristino: ERRORE".
QString task_relay(Transport& transport, bool distacco, const LogFn& dbg = {});

} // namespace zova
