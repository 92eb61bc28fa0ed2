/*
 * Simulates a device in script mode. write() decodes and trims a command, picks a canned reply by
 * exact match (or by prefix for AT#WSCRIPT=) and appends it to the receive buffer. read_some() and
 * in_waiting() then drain that buffer in order. Replies accumulate, so several writes before a
 * read come back concatenated.
 */
#include "mock_transport.h"

#include "text.h"

namespace zova {

MockTransport::MockTransport(std::shared_ptr<Clock> clock) : Transport(std::move(clock)) {}

QByteArray MockTransport::config_document()
{
    return QByteArrayLiteral("<\r\n"
                             "codice POD = IT123456789\r\n"
                             "numeri = +391234567890;+3987654321\r\n"
                             "stato = 1\r\n"
                             "case = 1\r\n"
                             "comando distacco = DISTACCO utenza $POD\r\n"
                             "comando ripristino = RIPRISTINO utenza $POD\r\n"
                             "comando stato = utenza $POD stato Input - Output\r\n"
                             "comando reset = RESET utenza $POD\r\n"
                             "risposta distacco = ...\r\n"
                             "risposta ripristino = ...\r\n"
                             "risposta stato = ...\r\n"
                             "risposta reset = ...\r\n"
                             "OK\r\n");
}

void MockTransport::write(const QByteArray& data)
{
    const QString cmd = strip_ascii(ascii_decode(data));
    QByteArray reply;
    if (cmd == QLatin1String("config"))
        reply = config_document();
    else if (cmd == QLatin1String("log"))
        reply = "<\r\nentry1\r\nentry2\r\nOK\r\n";
    else if (cmd == QLatin1String("cops"))
        reply = "+COPS: 0,\"DemoOperator\",0\r\nOK\r\n";
    else if (cmd == QLatin1String("csq"))
        reply = "+CSQ:15,99\r\nOK\r\n";
    else if (cmd == QLatin1String("check"))
        reply = "Input=1 - Output=0\r\nOK\r\n";
    else if (cmd == QLatin1String("firmware"))
        reply = "FW 1.0.0\r\nOK\r\n";
    else if (cmd == QLatin1String("numero"))
        reply = "+CNUM: ,\"+391234567890\",\r\nOK\r\n";
    else if (cmd.startsWith(QLatin1String("AT#WSCRIPT=")))
        reply = ">>>";
    else if (cmd == QLatin1String("AT#EXECSCR"))
        reply = "--->start\r\n";
    else if (cmd == QLatin1String("stop"))
        reply = "--->stop\r\n";
    else // "vivo" and anything not known above
        reply = "OK\r\n";
    // The reply is appended, not assigned, so unread replies stay ahead of this one.
    _rx += reply;
}

QByteArray MockTransport::read_some(qsizetype max_bytes)
{
    // Takes at most max_bytes from the front; an empty buffer gives an empty array.
    QByteArray out = _rx.left(max_bytes);
    _rx.remove(0, out.size());
    return out;
}

} // namespace zova
