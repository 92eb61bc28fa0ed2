/*
 * Probes which mode the device is in and switches between script mode and AT mode using the
 * exchange primitives. ensure_script and ensure_at take the transport's exchange lock, probe, and
 * only then call the switching functions. Those functions take the same lock again on the same
 * thread, so probe and switch form one exchange. Every probe judges a reply with answered(), which
 * ignores stray line ends left over from an earlier exchange.
 */
#include "modes.h"

#include <algorithm>

#include "protocol.h"

namespace zova {

namespace {

// The line end closing an earlier reply may arrive after the wait for it ended; on its own it
// answers nothing.
bool answered(const QByteArray& reply)
{
    // True when any byte is neither CR nor LF: "\r\n" alone is no answer, "\r\nOK" is, and an
    // empty reply is not.
    return std::any_of(reply.begin(), reply.end(), [](char c) { return c != '\r' && c != '\n'; });
}

} // namespace

bool is_script_mode(Transport& transport, double timeout)
{
    // Only the bytes decide; a reply without OK that arrived before the timeout still counts as
    // script mode.
    return answered(_send_and_wait_ok(transport, CMD_IS_ALIVE, timeout).bytes);
}

bool answers_at(Transport& transport, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    transport.write(CMD_RELE_AT);
    return answered(transport.read_until_substring(RESP_OK, timeout));
}

bool _enable_python(Transport& transport, double timeout)
{
    return _send_and_wait_ok(transport, CMD_SELINT_PY, timeout).code == ERR_NESSUNO;
}

namespace {

bool write_and_expect(Transport& transport, const QByteArray& cmd, const QByteArray& marker,
                      double timeout)
{
    transport.write(cmd);
    // contains() is checked because the read returns at the timeout whether or not the marker
    // came.
    return transport.read_until_substring(marker, timeout).contains(marker);
}

} // namespace

bool _exec(Transport& transport, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    return write_and_expect(transport, CMD_START, MARK_START, timeout);
}

bool enter_script(Transport& transport, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    if (_exec(transport, timeout))
        return true;

    // The two 2-second waits are fixed; whatever they read (even a late "--->start") is spent.
    _enable_python(transport, 2.0);
    // Sets main.py as the start script. The OK wait's result is dropped, and only the following
    // _exec decides.
    transport.write(CMD_SET_ESCRIPT);
    transport.read_until_substring(RESP_OK, 2.0);
    if (_exec(transport, timeout))
        return true;

    // The last resort sends the statement straight to the interpreter, then waits for the same
    // start marker.
    return write_and_expect(transport, CMD_EXEC_MAIN, MARK_START, timeout);
}

bool enter_at(Transport& transport, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    return write_and_expect(transport, CMD_STOP, MARK_STOP, timeout);
}

namespace {

void say(const LogFn& dbg, const QString& text)
{
    if (dbg)
        dbg(text);
}

} // namespace

bool ensure_script(Transport& transport, const LogFn& dbg)
{
    ExchangeGuard guard(transport.exchange_lock());
    say(dbg, QStringLiteral("Verifica modalità Script"));
    if (is_script_mode(transport)) {
        say(dbg, QStringLiteral("Già in Script"));
        return true;
    }
    say(dbg, QStringLiteral("Tentativo enter_script"));
    return enter_script(transport);
}

bool ensure_at(Transport& transport, const LogFn& dbg)
{
    ExchangeGuard guard(transport.exchange_lock());
    // A running script takes AT# commands itself, so no stop is sent and the script keeps running.
    if (is_script_mode(transport)) {
        say(dbg, QStringLiteral("Script attivo: uso AT#* direttamente senza stop"));
        return true;
    }
    say(dbg, QStringLiteral("Già in AT? Invio ping AT"));
    // A reply from the modem means AT mode is already active, so stop is written only when this
    // probe gets no answer.
    if (answers_at(transport))
        return true;
    say(dbg, QStringLiteral("Nessuna risposta AT: provo stop"));
    return enter_at(transport);
}

} // namespace zova
