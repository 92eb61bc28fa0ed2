#include "documents.h"

#include <algorithm>

#include "text.h"

namespace zova {

namespace {

const QByteArray DOC_END = QByteArrayLiteral("OK\r");
const QByteArray DOC_END_LINE = QByteArrayLiteral("OK\r\n");

} // namespace

// The device closes a document with "OK" on a line of its own; a log line ending in "OK" is text.
qsizetype _closing_ok_at(const QByteArray& reply, qsizetype from)
{
    for (const QByteArray& mark : {DOC_END_LINE, DOC_END}) {
        for (qsizetype at = reply.indexOf(mark, from); at >= 0; at = reply.indexOf(mark, at + 1)) {
            if (at == 0 || reply.at(at - 1) == '\n')
                return at;
        }
    }
    return -1;
}

QByteArray _collect_document(Transport& transport, double timeout)
{
    Clock& clock = transport.clock();
    const double start = clock.now();
    QByteArray reply;
    while (clock.now() - start < timeout) {
        const QByteArray chunk = transport.read_some(1024);
        if (chunk.isEmpty()) {
            clock.sleep(0.01);
            continue;
        }
        // The mark may begin in the chunk before.
        const qsizetype from = std::max<qsizetype>(0, reply.size() - DOC_END.size());
        reply += chunk;
        if (_closing_ok_at(reply, from) >= 0)
            break;
    }
    return reply;
}

Reply read_file_like(Transport& transport, const QByteArray& cmd, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    // No drain: bytes already waiting become the start of the reply.
    transport.write(cmd);
    const QByteArray reply = _collect_document(transport, timeout);
    if (reply.isEmpty())
        return {ERR_TIMEOUT, {}};

    const qsizetype front = reply.indexOf('<') + 1; // 0 without one: the reply is kept whole
    const qsizetype end = _closing_ok_at(reply, front);
    return {ERR_NESSUNO, end < 0 ? reply.mid(front) : reply.mid(front, end - front)};
}

Reply read_config(Transport& transport, double timeout)
{
    return read_file_like(transport, CMD_GET_CONFIG, timeout);
}

Reply read_log(Transport& transport, double timeout)
{
    return read_file_like(transport, CMD_GET_LOG, timeout);
}

Reply read_complete_log(Transport& transport, double timeout)
{
    return read_file_like(transport, CMD_GET_COMPLETE_LOG, timeout);
}

Reply read_boot_errors(Transport& transport, double timeout)
{
    return read_file_like(transport, CMD_GET_BOOT_LOG, timeout);
}

Reply send_config(Transport& transport, const QByteArray& content, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    const QByteArray header =
        ascii_encode_strict(QStringLiteral("AT#WSCRIPT=\"config\",%1\r").arg(content.size()));
    transport.write(header);
    // The body goes out whether or not the prompt came: the modem may just be slow to show it.
    const QByteArray prompt = transport.read_until_substring(MARK_PROMPT, 2.0);
    _chunked_write(transport, content);
    if (content.isEmpty() && _acknowledged_with_prompt(prompt))
        return {ERR_NESSUNO, prompt};
    // Storing the file can take the modem several seconds, whatever the caller asked for.
    const QByteArray answer = transport.read_until_substring(RESP_OK, std::max(timeout, 10.0));
    if (answer.isEmpty())
        return {ERR_TIMEOUT, {}};
    return {ERR_NESSUNO, prompt + answer};
}

} // namespace zova
