#pragma once

#include <QByteArray>
#include <QString>

namespace zova {

// Replies become text this way: every byte of 0x80 or above is dropped.
QString ascii_decode(const QByteArray& bytes);

// Commands composed from text: a character outside ASCII throws EncodingError, so nothing
// reaches the port.
QByteArray ascii_encode_strict(const QString& text);

// Configuration text for the device: characters outside ASCII are dropped.
QByteArray ascii_encode_lenient(const QString& text);

// TAB, LF, VT, FF, CR, 0x1C..0x1F and space.
bool is_ascii_space(char32_t c);
// The ASCII set plus the other Unicode spaces of the configuration format. U+FEFF is not one.
bool is_unicode_space(char32_t c);

// Trims at both ends by the ASCII set (the device's replies).
QString strip_ascii(const QString& text);
QByteArray strip_ascii(const QByteArray& bytes);
// Trims at both ends by the Unicode set (configuration text).
QString strip_unicode(const QString& text);

// One-line printable form of a byte string: b'...' (or b"..." when only that avoids escaping),
// used in trace records and messages.
QString byte_literal(const QByteArray& bytes);

} // namespace zova
