#include "documents.h"

#include <algorithm>

#include "text.h"

namespace zova {

namespace {

const QByteArray DOC_END = QByteArrayLiteral("OK\r");
const QByteArray DOC_END_LINE = QByteArrayLiteral("OK\r\n");

// Keeps what precedes the first "OK\r\n", else the first "OK\r", else everything.
QByteArray cut_before_ok(const QByteArray& bytes)
{
    qsizetype end = bytes.indexOf(DOC_END_LINE);
    if (end < 0)
        end = bytes.indexOf(DOC_END);
    return end < 0 ? bytes : bytes.left(end);
}

} // namespace

Reply read_file_like(Transport& transport, const QByteArray& cmd, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    Clock& clock = transport.clock();
    // No drain: bytes already waiting become the start of the reply.
    transport.write(cmd);

    // The end mark is "OK" with its CR, so an "OK" inside a document line does not end the read.
    const double start = clock.now();
    QByteArray reply;
    while (clock.now() - start < timeout) {
        const QByteArray chunk = transport.read_some(1024);
        if (chunk.isEmpty()) {
            clock.sleep(0.01);
            continue;
        }
        reply += chunk;
        if (reply.contains(DOC_END))
            break;
    }
    if (reply.isEmpty())
        return {ERR_TIMEOUT, {}};

    const qsizetype open = reply.indexOf('<');
    if (open >= 0)
        reply.remove(0, open + 1);
    return {ERR_NESSUNO, cut_before_ok(reply)};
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
