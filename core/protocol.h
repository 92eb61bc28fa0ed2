#pragma once

#include <functional>
#include <utility>

#include <QByteArray>
#include <QString>

#include "transport.h"

// The device's command set: constants, result codes, the exchange primitives and the simple
// acknowledged commands. Every operation is a stateless free function taking the transport first
// and a timeout (seconds) last; silence shows in the result, port failures propagate.
namespace zova {

// Receives one line of a running operation (progress, debug), on the operation's thread.
using LogFn = std::function<void(const QString&)>;

inline const QByteArray CMD_RELE_AT = QByteArrayLiteral("AT\r");
inline const QByteArray CMD_RELE_ON = QByteArrayLiteral("distacco\r");
inline const QByteArray CMD_RELE_OFF = QByteArrayLiteral("ripristino\r");
inline const QByteArray CMD_STATO_IO = QByteArrayLiteral("check\r");
inline const QByteArray CMD_INFO_CELLA = QByteArrayLiteral("cops\r");
inline const QByteArray CMD_INFO_CAMPO = QByteArrayLiteral("csq\r");
inline const QByteArray CMD_IS_ALIVE = QByteArrayLiteral("vivo\r");
inline const QByteArray CMD_STOP = QByteArrayLiteral("stop\r");
inline const QByteArray CMD_WATCHDOG = QByteArrayLiteral("watchdog\r");
inline const QByteArray CMD_START = QByteArrayLiteral("AT#EXECSCR\r");
inline const QString MAIN_SCRIPT_NAME = QStringLiteral("main.py");
inline const QByteArray CMD_SET_ESCRIPT =
    QByteArrayLiteral("AT#ESCRIPT=\"") + MAIN_SCRIPT_NAME.toLatin1() + QByteArrayLiteral("\"\r");
inline const QByteArray CMD_REBOOT = QByteArrayLiteral("AT#REBOOT\r");
inline const QByteArray CMD_GET_LOG = QByteArrayLiteral("log\r");
inline const QByteArray CMD_GET_COMPLETE_LOG = QByteArrayLiteral("completelog\r");
inline const QByteArray CMD_GET_BOOT_LOG = QByteArrayLiteral("bootlog\r");
inline const QByteArray CMD_RESET_LOG = QByteArrayLiteral("azzeralog\r");
inline const QByteArray CMD_GET_CONFIG = QByteArrayLiteral("config\r");
inline const QByteArray CMD_RESET_CONFIG = QByteArrayLiteral("azzeraconf\r");
inline const QByteArray CMD_GET_NUMERO = QByteArrayLiteral("numero\r");
inline const QByteArray CMD_GET_FIRMWARE = QByteArrayLiteral("firmware\r");
inline const QByteArray CMD_UPTIME = QByteArrayLiteral("uptime\r");
inline const QByteArray CMD_LSCRIPT = QByteArrayLiteral("AT#LSCRIPT\r");
inline const QByteArray CMD_SELINT_PY = QByteArrayLiteral("AT#SELINT=2\r");
inline const QByteArray RESP_OK = QByteArrayLiteral("OK");
inline constexpr qsizetype CHUNK_SIZE = 64;
inline constexpr double CHUNK_DELAY = 0.001;

// The statement that runs the main script directly in the device's script interpreter.
inline const QByteArray CMD_EXEC_MAIN = QByteArrayLiteral("exec(open('/usr/main.py').read())\r");
inline const QByteArray MARK_START = QByteArrayLiteral("--->start");
inline const QByteArray MARK_STOP = QByteArrayLiteral("--->stop");
inline const QByteArray MARK_PROMPT = QByteArrayLiteral(">>>");

// Fixed values: the number reaches the user in one message.
enum DLLErrorCodes : int {
    ERR_NESSUNO = 0, // some reply arrived (it may lack "OK")
    ERR_TIMEOUT = 1, // nothing arrived
    ERR_TX = 2,
    ERR_RX = 3,
};

struct Reply
{
    DLLErrorCodes code;
    QByteArray bytes;
    friend bool operator==(const Reply&, const Reply&) = default;
};

// Writes cmd, waits for "OK"; ERR_NESSUNO when anything at all arrived.
Reply _send_and_wait_ok(Transport& transport, const QByteArray& cmd, double timeout = 3.0);
// The same after a 50 ms pause and a drain of stale input. The drain is bounded by timeout: a
// device that never stops talking cannot hold the exchange for ever.
Reply _flush_and_send(Transport& transport, const QByteArray& cmd, double timeout = 3.0);
// Content in chunks, each written and flushed, with a pause between chunks (none after the last).
void _chunked_write(Transport& transport, const QByteArray& data, qsizetype chunk_size = CHUNK_SIZE,
                    double chunk_delay = CHUNK_DELAY);

// With no content to take, the modem may acknowledge a file write together with its prompt, so
// the prompt wait has already consumed the "OK": true when "OK" follows the first ">>>".
bool _acknowledged_with_prompt(const QByteArray& prompt_read);

// A reply that holds "ERROR" and no "OK": the device refused the command.
bool _refused(const QByteArray& reply);

bool watchdog(Transport& transport, double timeout = 3.0);
// log_type is put into the command unchanged; a non-ASCII character throws EncodingError first.
// reset_log, relay_on and relay_off: any reply counts as done except a refusal (_refused).
bool reset_log(Transport& transport, const QString& log_type = QStringLiteral("sms"),
               double timeout = 3.0);
bool factory_reset(Transport& transport, double timeout = 3.0);
// The reply as trimmed ASCII text, "OK" included; empty when nothing arrived.
QString uptime(Transport& transport, double timeout = 3.0);
bool relay_on(Transport& transport, double timeout = 3.0);
bool relay_off(Transport& transport, double timeout = 3.0);
bool reboot(Transport& transport, double timeout = 3.0);

} // namespace zova
