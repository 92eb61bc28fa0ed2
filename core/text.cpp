/*
 * ASCII conversion and whitespace helpers. Decoding drops bytes at or above 0x80. Encoding either
 * rejects or drops non-ASCII characters. The strip functions trim by an ASCII or a Unicode
 * whitespace set. byte_literal renders bytes as a quoted b'...' literal with escapes.
 */
#include "text.h"

#include "errors.h"

namespace zova {

QString ascii_decode(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Bytes 41 C3 A8 decode to "A": the two high bytes are dropped, not replaced.
        if (static_cast<unsigned char>(c) < 0x80)
            out.append(QLatin1Char(c));
    }
    return out;
}

QByteArray ascii_encode_strict(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Throws at the first character at or above 0x80; the message quotes the whole text.
        if (c.unicode() >= 0x80)
            throw EncodingError(
                QStringLiteral("Carattere non ASCII nel comando: \"%1\"").arg(text));
        out.append(static_cast<char>(c.unicode()));
    }
    return out;
}

QByteArray ascii_encode_lenient(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            out.append(static_cast<char>(c.unicode()));
    }
    return out;
}

bool is_ascii_space(char32_t c)
{
    // Tab, LF, VT, FF and CR (0x09 to 0x0D), the separators 0x1C to 0x1F, and space.
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x20;
}

bool is_unicode_space(char32_t c)
{
    if (is_ascii_space(c))
        return true;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // The Unicode set adds the spaces from 0x2000 to 0x200A to the listed code points.
        return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

template <typename Pred> QString strip_by(const QString& text, Pred is_space)
{
    // Every character of both sets lies in the BMP, so code units suffice.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_space(text.at(begin).unicode()))
        ++begin;
    while (end > begin && is_space(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString strip_ascii(const QString& text)
{
    return strip_by(text, is_ascii_space);
}

QByteArray strip_ascii(const QByteArray& bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    // The cast to unsigned char keeps bytes from 0x80 up as 128 to 255 instead of letting them go
    // negative.
    auto space = [&](qsizetype i) { return is_ascii_space(static_cast<unsigned char>(bytes[i])); };
    while (begin < end && space(begin))
        ++begin;
    while (end > begin && space(end - 1))
        --end;
    return bytes.mid(begin, end - begin);
}

QString strip_unicode(const QString& text)
{
    return strip_by(text, is_unicode_space);
}

QString byte_literal(const QByteArray& bytes)
{
    // Single quotes by default; double quotes only when the bytes hold a single quote and no
    // double quote, so "it's" renders as b"it's" without escaping.
    const char quote = (bytes.contains('\'') && !bytes.contains('"')) ? '"' : '\'';
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(bytes.size() + 3);
    out.append(QLatin1Char('b'));
    out.append(QLatin1Char(quote));
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // A backslash is doubled so that it cannot be read as the start of an escape.
        if (c == '\\') {
            out.append(QLatin1String("\\\\"));
        } else if (c == static_cast<unsigned char>(quote)) {
            out.append(QLatin1Char('\\'));
            out.append(QLatin1Char(quote));
        } else if (c == '\t') {
            out.append(QLatin1String("\\t"));
        } else if (c == '\n') {
            out.append(QLatin1String("\\n"));
        } else if (c == '\r') {
            out.append(QLatin1String("\\r"));
        } else if (c < 0x20 || c >= 0x7F) {
            out.append(QLatin1String("\\x"));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 0xF]));
        } else {
            out.append(QLatin1Char(static_cast<char>(c)));
        }
    }
    out.append(QLatin1Char(quote));
    return out;
}

} // namespace zova
