/*
 * Unit tests for the text helpers: ASCII decoding that drops bytes above 0x7F, strict and lenient
 * ASCII encoding, the ASCII-only and Unicode whitespace sets with the stripping built on them, and
 * byte_literal's quoted b'...' rendering. Each slot calls the helpers directly, with no device or
 * event loop.
 */
#include <QtTest>

#include "errors.h"
#include "text.h"

using namespace zova;

class TestText : public QObject
{
    Q_OBJECT
private slots:
    void decode_drops_high_bytes()
    {
        // The literal is split after each high byte because C++ hex escapes are greedy, so "\x80b"
        // would be read as one escape; the explicit length 6 keeps every byte. 0x7F survives,
        // since only bytes above it are dropped.
        QCOMPARE(ascii_decode(QByteArray("a\x80"
                                         "b\xff"
                                         "c\x7f",
                                         6)),
                 QStringLiteral("abc\x7f"));
        QCOMPARE(ascii_decode(QByteArray("\x80\x81", 2)), QString());
    }

    void strict_encoding_fails_before_anything()
    {
        QCOMPARE(ascii_encode_strict(QStringLiteral("AT#DSCRIPT=\"x\"\r")),
                 QByteArray("AT#DSCRIPT=\"x\"\r"));
        // The accented letter must raise EncodingError for the whole call rather than return a
        // shortened result.
        QVERIFY_THROWS_EXCEPTION(EncodingError, ascii_encode_strict(QStringLiteral("caff\u00e8")));
    }

    void lenient_encoding_drops()
    {
        // Each non-ASCII character is dropped and the space between them kept: "caffè €1" becomes
        // "caff 1".
        QCOMPARE(ascii_encode_lenient(QStringLiteral("caff\u00e8 \u20ac1")), QByteArray("caff 1"));
    }

    void space_sets()
    {
        // Both sets count the separators 0x1C to 0x1F as space, besides tab through CR and the
        // blank.
        for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20}) {
            QVERIFY(is_ascii_space(c));
            QVERIFY(is_unicode_space(c));
        }
        for (char32_t c :
             {0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
            QVERIFY(!is_ascii_space(c));
            QVERIFY(is_unicode_space(c));
        }
        // Zero-width space, byte order mark, DEL and the controls next to the space range are not
        // whitespace in either set.
        for (char32_t c : {0x08, 0x0E, 0x1B, 0x21, 0x200B, 0xFEFF, 0x7F})
            QVERIFY2(!is_unicode_space(c), qPrintable(QString::number(c, 16)));
    }

    void strip()
    {
        QCOMPARE(strip_ascii(QStringLiteral("\x1c\t OK \r\n")), QStringLiteral("OK"));
        // strip_ascii leaves a no-break space in place, while strip_unicode removes it.
        QCOMPARE(strip_ascii(QStringLiteral("\u00a0x\u00a0")), QStringLiteral("\u00a0x\u00a0"));
        QCOMPARE(strip_unicode(QStringLiteral("\u3000\u00a0x y\u2028 ")), QStringLiteral("x y"));
        QCOMPARE(strip_unicode(QStringLiteral("\ufeffx")), QStringLiteral("\ufeffx"));
        QCOMPARE(strip_ascii(QByteArray(" \r\n")), QByteArray());
    }

    void byte_literal_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("rendered");
        QTest::newRow("command") << QByteArray("vivo\r") << QStringLiteral("b'vivo\\r'");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("b''");
        // The quote follows the content: only an apostrophe gives double quotes, both quotes give
        // single quotes with the apostrophe escaped, and only a double quote needs no escape.
        QTest::newRow("apostrophe only") << QByteArray("it's") << QStringLiteral("b\"it's\"");
        QTest::newRow("both quotes") << QByteArray("'\"") << QStringLiteral("b'\\'\"'");
        QTest::newRow("double quote only") << QByteArray("a\"b") << QStringLiteral("b'a\"b'");
        QTest::newRow("backslash") << QByteArray("a\\b") << QStringLiteral("b'a\\\\b'");
        QTest::newRow("controls") << QByteArray("\t\n\r\x01\x1f\x7f", 6)
                                  << QStringLiteral("b'\\t\\n\\r\\x01\\x1f\\x7f'");
        QTest::newRow("high and nul")
            << QByteArray("\x00\x80\xff", 3) << QStringLiteral("b'\\x00\\x80\\xff'");
        // Hex escapes are written in lower case.
        QTest::newRow("hex lower case") << QByteArray("\xab", 1) << QStringLiteral("b'\\xab'");
    }
    void byte_literal()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, rendered);
        QCOMPARE(zova::byte_literal(bytes), rendered);
    }
};

QTEST_APPLESS_MAIN(TestText)
#include "tst_text.moc"
