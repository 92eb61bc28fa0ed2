/*
 * Implements the exchange primitives and the single-command operations. Each operation holds the
 * exchange lock across its write and read, so its reply cannot mix with another thread's.
 * _send_and_wait_ok is the base that most commands build on, and its code says only whether any
 * bytes arrived. acknowledged and carried_out then judge that reply: the first accepts any reply,
 * while the second also rejects a refusal.
 */
#include "protocol.h"

#include "text.h"

namespace zova {

Reply _send_and_wait_ok(Transport& transport, const QByteArray& cmd, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    transport.write(cmd);
    QByteArray reply = transport.read_until_substring(RESP_OK, timeout);
    // An empty read is the only timeout case, so a partial reply without OK is still ERR_NESSUNO.
    if (reply.isEmpty())
        return {ERR_TIMEOUT, {}};
    return {ERR_NESSUNO, reply};
}

Reply _flush_and_send(Transport& transport, const QByteArray& cmd, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    Clock& clock = transport.clock();
    // A short pause lets bytes in flight arrive before the drain looks at in_waiting().
    clock.sleep(0.05);
    // A device that never stops talking would otherwise keep the drain going for ever; past the
    // operation's own timeout the command goes out anyway.
    const double start = clock.now();
    // Each round reads up to 1024 bytes and pauses 10 ms. The drain ends when the input is empty
    // or when timeout has passed since it began.
    while (transport.in_waiting() > 0 && clock.now() - start < timeout) {
        transport.read_some(1024);
        clock.sleep(0.01);
    }
    return _send_and_wait_ok(transport, cmd, timeout);
}

void _chunked_write(Transport& transport, const QByteArray& data, qsizetype chunk_size,
                    double chunk_delay)
{
    ExchangeGuard guard(transport.exchange_lock());
    // A size below 1 would never advance offset, so it is raised to 1.
    if (chunk_size < 1)
        chunk_size = 1;
    qsizetype offset = 0;
    while (offset < data.size()) {
        const QByteArray chunk = data.mid(offset, chunk_size);
        transport.write(chunk);
        transport.flush();
        // Advances by the bytes actually taken: 130 bytes in chunks of 64 go out as 64, 64 and 2.
        offset += chunk.size();
        if (offset < data.size())
            transport.clock().sleep(chunk_delay);
    }
}

bool _acknowledged_with_prompt(const QByteArray& prompt_read)
{
    const qsizetype at = prompt_read.indexOf(MARK_PROMPT);
    // The OK must come after the prompt: "OK>>>" does not count, while ">>>\r\nOK" does.
    return at >= 0 && prompt_read.indexOf(RESP_OK, at + MARK_PROMPT.size()) >= 0;
}

bool _refused(const QByteArray& reply)
{
    // Both conditions must hold, so a reply holding ERROR and also OK is not a refusal.
    return reply.contains("ERROR") && !reply.contains(RESP_OK);
}

namespace {

bool acknowledged(Transport& transport, const QByteArray& cmd, double timeout)
{
    return _send_and_wait_ok(transport, cmd, timeout).code == ERR_NESSUNO;
}

// For the commands whose success the user relies on (relay, log clearing): an explicit refusal is
// not an acknowledgement, whereas any other reply still counts.
bool carried_out(Transport& transport, const QByteArray& cmd, double timeout)
{
    const Reply reply = _send_and_wait_ok(transport, cmd, timeout);
    return reply.code == ERR_NESSUNO && !_refused(reply.bytes);
}

} // namespace

bool watchdog(Transport& transport, double timeout)
{
    return acknowledged(transport, CMD_WATCHDOG, timeout);
}

bool reset_log(Transport& transport, const QString& log_type, double timeout)
{
    // log_type is quoted together with the keyword as one argument: "sms" gives
    // AT#RSCRIPT="azzeralog sms".
    const QByteArray cmd =
        ascii_encode_strict(QStringLiteral("AT#RSCRIPT=\"azzeralog %1\"\r").arg(log_type));
    return carried_out(transport, cmd, timeout);
}

bool factory_reset(Transport& transport, double timeout)
{
    return acknowledged(transport, CMD_RESET_CONFIG, timeout);
}

QString uptime(Transport& transport, double timeout)
{
    // Holds the lock itself because it writes and reads directly instead of going through
    // _send_and_wait_ok.
    ExchangeGuard guard(transport.exchange_lock());
    transport.write(CMD_UPTIME);
    return strip_ascii(ascii_decode(transport.read_until_substring(RESP_OK, timeout)));
}

bool relay_on(Transport& transport, double timeout)
{
    return carried_out(transport, CMD_RELE_ON, timeout);
}

bool relay_off(Transport& transport, double timeout)
{
    return carried_out(transport, CMD_RELE_OFF, timeout);
}

bool reboot(Transport& transport, double timeout)
{
    return acknowledged(transport, CMD_REBOOT, timeout);
}

} // namespace zova
