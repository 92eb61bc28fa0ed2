/*
 * Queries the device's live status and its identity over a Transport, and turns the ASCII replies
 * into records. read_status and read_info each hold the transport's exchange lock across their
 * whole series of commands, so other exchanges taking that lock cannot interleave with them.
 * Status queries go through _flush_and_send and information queries through _send_and_wait_ok.
 * Each parse rule sets only the fields it recognises and leaves the rest of the record as it was.
 */
#include "status.h"

#include <limits>

#include "protocol.h"
#include "text.h"

namespace zova {

namespace {

const QString OK_TEXT = QStringLiteral("OK");

// Between the first and second double quote; everything after the first when there is no second;
// unset when there is none.
std::optional<QString> quoted(const QString& text)
{
    // 'a "X" b' gives "X", 'a "X' gives "X", and text with no quote gives nullopt.
    const qsizetype first = text.indexOf(QLatin1Char('"'));
    if (first < 0)
        return std::nullopt;
    const qsizetype second = text.indexOf(QLatin1Char('"'), first + 1);
    if (second < 0)
        return text.mid(first + 1);
    return text.mid(first + 1, second - first - 1);
}

// After the last "=", trimmed; the whole part trimmed when it holds none.
QString value_after_equals(const QString& part)
{
    // lastIndexOf gives -1 when there is no "=", so +1 starts at 0 and the whole part is kept; " =
    // 1 " gives "1".
    return strip_ascii(part.mid(part.lastIndexOf(QLatin1Char('=')) + 1));
}

// Optional sign and decimal digits, nothing else.
std::optional<qint64> parse_integer(const QString& word)
{
    qsizetype i = 0;
    if (i < word.size() && (word.at(i) == QLatin1Char('+') || word.at(i) == QLatin1Char('-')))
        ++i;
    // An empty word, or a sign with no digits after it, is not a number.
    if (i == word.size())
        return std::nullopt;
    for (qsizetype j = i; j < word.size(); ++j) {
        if (word.at(j) < QLatin1Char('0') || word.at(j) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = word.toLongLong(&ok);
    // Capping at a quarter of the qint64 range keeps -113 + 2 * n in parse_csq_reply from
    // overflowing.
    if (!ok || n > std::numeric_limits<qint64>::max() / 4 ||
        n < std::numeric_limits<qint64>::min() / 4)
        return std::nullopt;
    return n;
}

bool ends_first_line(QChar c)
{
    const char16_t u = c.unicode();
    // CR, LF, VT and FF end the first line, as do the separators 0x1C to 0x1E.
    return u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f' || (u >= 0x1C && u <= 0x1E);
}

QString first_word(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && !is_ascii_space(text.at(end).unicode()))
        ++end;
    return text.left(end);
}

} // namespace

QString _strip_ok(const QString& text)
{
    const qsizetype ok = text.indexOf(OK_TEXT);
    return strip_ascii(ok < 0 ? text : text.left(ok));
}

QString signal_bars(int dbm)
{
    if (dbm < -110)
        return QStringLiteral("-");
    if (dbm <= -104)
        return QStringLiteral("O");
    if (dbm <= -94)
        return QStringLiteral("OO");
    if (dbm <= -82)
        return QStringLiteral("OOO");
    if (dbm <= -74)
        return QStringLiteral("OOOO");
    return QStringLiteral("OOOOO");
}

void parse_io_reply(const QString& text, StatusRecord& record)
{
    const QString t = _strip_ok(text);
    const QString input = QStringLiteral("Input");
    if (!t.contains(input) || !t.contains(QStringLiteral("Output")))
        return;
    // Only the text after the first "Input" up to the next LF is used, split at its first '-'.
    // "Input = 1 - Output = 0" gives ingresso "1" and uscita "0". A value holding a '-' would be
    // cut there.
    QString line = t.mid(t.indexOf(input) + input.size());
    const qsizetype lf = line.indexOf(QLatin1Char('\n'));
    if (lf >= 0)
        line.truncate(lf);
    const qsizetype dash = line.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return;
    record.ingresso = value_after_equals(line.left(dash));
    record.uscita = value_after_equals(line.mid(dash + 1));
}

void parse_cops_reply(const QString& text, StatusRecord& record)
{
    const QString c = _strip_ok(text);
    if (c.contains(QStringLiteral("+COPS:"))) {
        // Takes the text after the first colon, quoted. '+COPS: 0,0,"X"' gives "X". With no quote,
        // gestore is set to nullopt, which clears any earlier value.
        record.gestore = quoted(c.mid(c.indexOf(QLatin1Char(':')) + 1));
        return;
    }
    // _strip_ok matches "OK" case-sensitively, so a lone "ok" survives it and is caught here.
    if (c.isEmpty() || c.compare(OK_TEXT, Qt::CaseInsensitive) == 0)
        return;
    qsizetype end = 0;
    while (end < c.size() && !ends_first_line(c.at(end)))
        ++end;
    // A reply without "+COPS:" is taken whole as the operator name, up to its first line end.
    record.gestore = c.left(end);
}

void parse_csq_reply(const QString& text, StatusRecord& record)
{
    const QString q = _strip_ok(text);
    std::optional<qint64> n;
    if (q.contains(QStringLiteral("+CSQ:"))) {
        QString field = q.mid(q.indexOf(QLatin1Char(':')) + 1);
        const qsizetype comma = field.indexOf(QLatin1Char(','));
        if (comma >= 0)
            field.truncate(comma);
        // "+CSQ: 20,99" yields field " 20", then 20, then -73 dBm, which is above -74, so "-73 dBm
        // - OOOOO".
        n = parse_integer(strip_ascii(field));
    } else if (!q.isEmpty()) {
        n = parse_integer(first_word(q));
        // A bare negative number is not a reading.
        if (n && *n < 0)
            n.reset();
    }
    // A reading of 99 leaves livello unset.
    if (!n || *n == 99)
        return;
    // n = 0 gives -113, shown as "-"; n = 31 gives -51, the top band.
    const qint64 dbm = -113 + 2 * *n;
    // Anything beyond int lies in the outermost band either way.
    const int clamped = int(
        std::clamp<qint64>(dbm, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    record.livello = QStringLiteral("%1 dBm - %2").arg(dbm).arg(signal_bars(clamped));
}

std::optional<QString> parse_firmware_reply(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The cut is at LF only, so with CR LF line ends the value keeps its CR.
    const QString f = strip_ascii(text);
    const qsizetype lf = f.indexOf(QLatin1Char('\n'));
    // Only the first line is kept.
    return lf < 0 ? f : f.left(lf);
}

std::optional<QString> parse_cnum_reply(const QString& text)
{
    if (text.isEmpty() || !text.contains(QStringLiteral("+CNUM:")))
        return std::nullopt;
    // The field between the first and second commas of the whole text is unquoted. '+CNUM:
    // "a","123",129' gives "123".
    const qsizetype first = text.indexOf(QLatin1Char(','));
    if (first < 0)
        return std::nullopt;
    const qsizetype second = text.indexOf(QLatin1Char(','), first + 1);
    const QString field =
        second < 0 ? text.mid(first + 1) : text.mid(first + 1, second - first - 1);
    return quoted(field);
}

StatusRecord read_status(Transport& transport, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    StatusRecord record;
    // The three queries run in this order, and each reply is parsed before the next command is
    // sent.
    parse_io_reply(ascii_decode(_flush_and_send(transport, CMD_STATO_IO, timeout).bytes), record);
    parse_cops_reply(ascii_decode(_flush_and_send(transport, CMD_INFO_CELLA, timeout).bytes),
                     record);
    parse_csq_reply(ascii_decode(_flush_and_send(transport, CMD_INFO_CAMPO, timeout).bytes),
                    record);
    return record;
}

InfoRecord read_info(Transport& transport, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    InfoRecord record;
    // Each information query waits for its OK through _send_and_wait_ok, and the parse rules get
    // the reply uncut.
    record.firmware = parse_firmware_reply(
        ascii_decode(_send_and_wait_ok(transport, CMD_GET_FIRMWARE, timeout).bytes));
    record.numero_sim =
        parse_cnum_reply(ascii_decode(_send_and_wait_ok(transport, CMD_GET_NUMERO, timeout).bytes));
    return record;
}

} // namespace zova
