/*
 * Tests the configuration text format in both directions. parse_config turns CR/LF-delimited "key
 * = value" lines into a Config, and build_text turns a Config back into that text; check_config
 * applies the editor's rules, and write_text_file replaces a file whole or not at all. VALID and
 * valid_record() hold one configuration as text and as a record, so most parse rows are edits of
 * VALID made with with_line and compared against valid_record(). error_of turns a ConfigError into
 * its message, so data rows can name the expected failure as a plain string. The file test lowers
 * the process's file-size limit for one write and restores it before checking anything.
 */
#include <QtTest>

#include <sys/resource.h>

#include <csignal>

#include "config_check.h"
#include "config_file.h"
#include "default_config.h"
#include "errors.h"
#include "mock_transport.h"
#include "text.h"

using namespace zova;

namespace {

// Twelve CRLF-terminated lines, one per key. build_text_format requires
// valid_record().build_text() to reproduce this text byte for byte, so the CRLF after the last
// line is part of the expected format.
const char* const VALID = "codice POD = IT001\r\n"
                          "numeri = 333;444\r\n"
                          "stato = 1\r\n"
                          "case = 0\r\n"
                          "comando distacco = D $POD\r\n"
                          "comando ripristino = R $POD\r\n"
                          "comando stato = S $POD\r\n"
                          "comando reset = X $POD\r\n"
                          "risposta distacco = rd Input=$IN\r\n"
                          "risposta ripristino = rr\r\n"
                          "risposta stato = rs\r\n"
                          "risposta reset = rx\r\n";

// The record form of VALID. The two booleans correspond to the lines "stato = 1" and "case = 0",
// and the list holds the two numbers split from "333;444".
Config valid_record()
{
    return Config{QStringLiteral("IT001"),
                  {QStringLiteral("333"), QStringLiteral("444")},
                  true,
                  false,
                  QStringLiteral("D $POD"),
                  QStringLiteral("R $POD"),
                  QStringLiteral("S $POD"),
                  QStringLiteral("X $POD"),
                  QStringLiteral("rd Input=$IN"),
                  QStringLiteral("rr"),
                  QStringLiteral("rs"),
                  QStringLiteral("rx")};
}

// Matching is by the key plus one space, so with_line("stato", ...) leaves "comando stato = ..."
// alone. Every matching line is replaced, and an unmatched key returns the text unchanged.
// Splitting on CRLF leaves an empty last element, so the join restores the final CRLF, and an
// empty replacement line effectively removes the key.
QString with_line(const QString& key, const QString& line)
{
    // Replaces the line of key in the valid text.
    QStringList lines = QString::fromLatin1(VALID).split(QStringLiteral("\r\n"));
    for (QString& l : lines)
        if (l.startsWith(key + QLatin1Char(' ')))
            l = line;
    return lines.join(QStringLiteral("\r\n"));
}

// Returns the sentinel "<no error>" rather than an empty string when parsing succeeds, so
// comparing it with an expected message fails visibly. Exceptions other than ConfigError pass
// through.
QString error_of(const QString& text)
{
    try {
        parse_config(text);
    } catch (const ConfigError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// Each private slot is a test; a slot named X_data supplies rows that QtTest feeds one at a time
// to slot X through QFETCH.
class TestConfig : public QObject
{
    Q_OBJECT
private slots:
    void build_text_format()
    {
        // default_config() leaves pod and numeri empty, so the text opens with two keys that have
        // nothing after "= ". The 493 characters and exactly 12 CRLFs pin all twelve lines with no
        // extra blank line.
        const QString text = default_config().build_text();
        QCOMPARE(text.size(), 493);
        QVERIFY(text.startsWith(QStringLiteral("codice POD = \r\nnumeri = \r\nstato = 1\r\n")));
        QVERIFY(text.endsWith(QStringLiteral(
            "risposta reset = utenza $POD RESET $ESITO - Input=$IN - Output=$OUT\r\n")));
        QCOMPARE(text.count(QStringLiteral("\r\n")), 12);
        // The same check from the record side: building the record form of VALID must give exactly
        // the literal text.
        QCOMPARE(valid_record().build_text(), QString::fromLatin1(VALID));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // empty: parses to valid_record()
        const QString valid = QString::fromLatin1(VALID);
        // The same content with LF-only, CR-only and mixed endings. In the mixed copy, "case = 0"
        // ends in CR CR LF and the "rr" line ends in LF LF CR, so blank lines in several ending
        // styles must be ignored.
        QString lf = valid;
        lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QString cr = valid;
        cr.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
        QString mixed = valid;
        mixed.replace(QStringLiteral("0\r\n"), QStringLiteral("0\r\r\n"));
        mixed.replace(QStringLiteral("rr\r\n"), QStringLiteral("rr\n\n\r"));
        QTest::newRow("crlf") << valid << QString();
        QTest::newRow("lf") << lf << QString();
        QTest::newRow("cr") << cr << QString();
        QTest::newRow("mixed and blank lines") << mixed << QString();
        // Keys match regardless of letter case, leading tabs are skipped, no spaces are needed
        // around =, and the value is trimmed: "\tCODICE pod=IT001  " still yields pod IT001.
        QTest::newRow("key case and spacing")
            << with_line(QStringLiteral("codice POD"), QStringLiteral("\tCODICE pod=IT001  "))
            << QString();
        // Spacing inside a key is not normalized. Two blanks make an unknown key, so pod stays
        // missing, and the message names the key in lower case.
        QTest::newRow("two blanks inside key")
            << with_line(QStringLiteral("codice POD"), QStringLiteral("codice  POD = IT001"))
            << QStringLiteral("Campo mancante o vuoto: codice pod");
        // The later line of a repeated key overrides the earlier OTHER.
        QTest::newRow("repeated key last wins")
            << QStringLiteral("codice POD = OTHER\r\n") + valid << QString();
        // A later empty value also overrides an earlier valid one rather than being skipped, so
        // the field counts as missing.
        QTest::newRow("repeated key last empty")
            << valid + QStringLiteral("codice POD =   \r\n")
            << QStringLiteral("Campo mancante o vuoto: codice pod");
        // Builds a reordered document: a lone "<", an unknown key, a line without =, the last six
        // keys before the first six joined with LF, and a closing OK line. mid(0, 12) drops the
        // empty element after the final CRLF. All the extras are ignored, and the result still
        // equals valid_record().
        QTest::newRow("order, extras, OK and <")
            << QStringLiteral("<\r\nfoo = bar\r\nno equals here\r\n") +
                   valid.split(QStringLiteral("\r\n"))
                       .mid(0, 12)
                       .mid(6)
                       .join(QStringLiteral("\n")) +
                   QStringLiteral("\n") +
                   valid.split(QStringLiteral("\r\n")).mid(0, 6).join(QStringLiteral("\n")) +
                   QStringLiteral("\nOK\n")
            << QString();
        // Booleans also accept words in any letter case: YeS gives true and Off gives false,
        // matching valid_record's stato and case_.
        QTest::newRow("boolean words")
            << with_line(QStringLiteral("stato"), QStringLiteral("stato = YeS"))
                   .replace(QStringLiteral("case = 0"), QStringLiteral("case = Off"))
            << QString();
        // Any other value is rejected, and the message quotes it.
        QTest::newRow("bad boolean")
            << with_line(QStringLiteral("stato"), QStringLiteral("stato = 2"))
            << QStringLiteral("Valore booleano non valido per stato: 2");
        // The quoted value is trimmed but keeps its letter case: "Maybe " is reported as Maybe.
        QTest::newRow("bad boolean keeps case")
            << with_line(QStringLiteral("case"), QStringLiteral("case = Maybe "))
            << QStringLiteral("Valore booleano non valido per case: Maybe");
        // An empty boolean is reported as missing rather than invalid.
        QTest::newRow("empty boolean")
            << with_line(QStringLiteral("stato"), QStringLiteral("stato ="))
            << QStringLiteral("Campo mancante o vuoto: stato");
        // Both pod and stato are wrong here; pod's missing-field message is the one thrown, so pod
        // is checked first.
        QTest::newRow("pod reported before stato")
            << with_line(QStringLiteral("stato"), QStringLiteral("stato = 2"))
                   .replace(QStringLiteral("codice POD = IT001"), QString())
            << QStringLiteral("Campo mancante o vuoto: codice pod");
        // Two invalid booleans: stato is reported, not case.
        QTest::newRow("stato before case")
            << with_line(QStringLiteral("stato"), QStringLiteral("stato = x"))
                   .replace(QStringLiteral("case = 0"), QStringLiteral("case = y"))
            << QStringLiteral("Valore booleano non valido per stato: x");
        // The risposta reset line becomes "x", which has no =, and comando stato is removed; the
        // error names comando stato, the earlier of the two.
        QTest::newRow("messages in order")
            << with_line(QStringLiteral("risposta reset"), QStringLiteral("x"))
                   .replace(QStringLiteral("comando stato = S $POD"), QString())
            << QStringLiteral("Campo mancante o vuoto: comando stato");
        // A line holding only the key, with no =, leaves the last field missing.
        QTest::newRow("last message")
            << with_line(QStringLiteral("risposta reset"), QStringLiteral("risposta reset"))
            << QStringLiteral("Campo mancante o vuoto: risposta reset");
        // The line is wrapped in ideographic space, em space, no-break spaces and a paragraph
        // separator. The replace restores the plain space inside the key, so only the whitespace
        // around the key and the value is non-ASCII, and that whitespace must be dropped.
        QTest::newRow("unicode spaces")
            << with_line(QStringLiteral("codice POD"),
                         QStringLiteral("\u3000codice\u00a0POD\u2003=\u00a0IT001\u2029"))
                   .replace(QStringLiteral("codice\u00a0POD"), QStringLiteral("codice POD"))
            << QString();
        // A leading U+FEFF is not stripped as whitespace. It stays glued to the first key, so
        // codice POD is not recognized and is reported missing.
        QTest::newRow("byte-order mark is not space")
            << QStringLiteral("\ufeff") + valid
            << QStringLiteral("Campo mancante o vuoto: codice pod");
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        // An empty expected error means the text must parse. Checking pod first gives a clearer
        // failure than the whole-record comparison.
        if (error.isEmpty()) {
            Config c = parse_config(text);
            QCOMPARE(c.pod, QStringLiteral("IT001"));
            QCOMPARE(c, valid_record());
        } else {
            QCOMPARE(error_of(text), error);
        }
    }

    void values_keep_equals_and_ok_word()
    {
        // Values may contain = and may be the word OK. pod set to OK, and the default responses
        // containing "Input=$IN", come back unchanged, so only the first = separates the key from
        // the value.
        Config c = default_config();
        c.pod = QStringLiteral("OK");
        const Config back = parse_config(c.build_text());
        QCOMPARE(back, c);
        QCOMPARE(back.rsp_stato, QStringLiteral("utenza $POD stato - Input=$IN - Output=$OUT"));
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cli");
        // The numeri value is split on ";", each item is trimmed, and empty items are dropped. For
        // "absent", with_line replaces the numeri line with an empty line, so the key is gone and
        // the list is empty.
        QTest::newRow("absent") << QString() << QStringList();
        QTest::newRow("empty") << QStringLiteral("numeri =") << QStringList();
        QTest::newRow("separators only") << QStringLiteral("numeri = ; ;;  ;") << QStringList();
        QTest::newRow("gaps vanish")
            << QStringLiteral("numeri = 1;;2; ;3")
            << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        // Blanks inside an item survive: " 333 444 " becomes "333 444".
        QTest::newRow("inner blank kept")
            << QStringLiteral("numeri =  333 444 ; 5")
            << QStringList{QStringLiteral("333 444"), QStringLiteral("5")};
        QTest::newRow("duplicates kept") << QStringLiteral("numeri = 1;1")
                                         << QStringList{QStringLiteral("1"), QStringLiteral("1")};
    }
    void numbers()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cli);
        QCOMPARE(parse_config(with_line(QStringLiteral("numeri"), line)).cli, cli);
    }

    void device_document()
    {
        // As a document read returns it: after the first "<", so it starts with an empty line.
        QByteArray doc = MockTransport::config_document();
        // indexOf returns the position of the first "<", and +1 skips it. With no "<" it returns
        // -1, and the +1 keeps the whole document.
        doc = doc.mid(doc.indexOf('<') + 1);
        // left() drops the closing OK line and anything after it. The loop parses both forms to
        // show that the trailing OK line is ignored.
        const QByteArray without_ok = doc.left(doc.indexOf("OK\r\n"));
        for (const QByteArray& text : {without_ok, doc}) {
            const Config c = parse_config(ascii_decode(text));
            const Config d = default_config();
            // The emulated device's document carries its own pod and two numbers, both flags set,
            // the default commands, and "..." as every response.
            QCOMPARE(c.pod, QStringLiteral("IT123456789"));
            QCOMPARE(c.cli,
                     (QStringList{QStringLiteral("+391234567890"), QStringLiteral("+3987654321")}));
            QVERIFY(c.stato);
            QVERIFY(c.case_);
            QCOMPARE(c.cmd_distacco, d.cmd_distacco);
            QCOMPARE(c.cmd_ripristino, d.cmd_ripristino);
            QCOMPARE(c.cmd_stato, d.cmd_stato);
            QCOMPARE(c.cmd_reset, d.cmd_reset);
            for (const QString& r : {c.rsp_distacco, c.rsp_ripristino, c.rsp_stato, c.rsp_reset})
                QCOMPARE(r, QStringLiteral("..."));
        }
    }

    void factory_defaults_round_trip()
    {
        Config c = default_config();
        // The factory defaults alone do not parse, because pod is empty.
        QCOMPARE(error_of(c.build_text()), QStringLiteral("Campo mancante o vuoto: codice pod"));
        c.pod = QStringLiteral("IT001E12345678");
        // Once pod is set, the defaults round-trip exactly.
        QCOMPARE(parse_config(c.build_text()), c);
        // A number with inner spaces and stato false also survive the round trip.
        c.cli = {QStringLiteral("3331234567"), QStringLiteral("+39 02 1234")};
        c.stato = false;
        QCOMPARE(parse_config(c.build_text()), c);
    }

    void round_trip_losses()
    {
        // Not every field survives. The blanks around pod are trimmed, a number containing ";"
        // splits into two, and an empty number disappears; a non-ASCII character in a command
        // comes back intact.
        Config c = default_config();
        c.pod = QStringLiteral(" IT1 ");
        c.cli = {QStringLiteral("1;2"), QString()};
        c.cmd_stato = QStringLiteral("caff\u00e8");
        const Config back = parse_config(c.build_text());
        QCOMPARE(back.pod, QStringLiteral("IT1"));
        QCOMPARE(back.cli, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(back.cmd_stato, QStringLiteral("caff\u00e8"));
    }

    // The editor's rules as the command line applies them too: the first missing field in the
    // editor's order names the message; the caller-number question only once the POD is there.
    void check_data()
    {
        QTest::addColumn<Config>("edited");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("no_cli");

        // The pod has leading blanks and a trailing no-break space and is trimmed to IT001; the
        // blank numbers are dropped, leaving 333.
        Config spaced = valid_record();
        spaced.pod = QStringLiteral("  IT001\u00a0");
        spaced.cli = {QStringLiteral(" "), QStringLiteral(" 333 "), QString()};
        spaced.stato = false;
        QTest::newRow("trimmed, blanks dropped") << spaced << QString() << false;

        // An empty pod gets the editor's own message. no_cli stays false even though cli is empty,
        // because pod is reported first.
        Config no_pod = valid_record();
        no_pod.pod = QStringLiteral(" \t");
        no_pod.cli.clear();
        QTest::newRow("POD first") << no_pod << QStringLiteral("Inserire il codice POD.") << false;

        // A list holding only blanks counts as no callers: there is no error, no_cli is true, and
        // a config is still produced.
        Config no_cli = valid_record();
        no_cli.cli = {QStringLiteral("  ")};
        QTest::newRow("no caller") << no_cli << QString() << true;

        // The expected message names risposta distacco, although cmd_reset, also blank, comes
        // earlier in the text order.
        Config two_missing = valid_record();
        two_missing.rsp_distacco.clear();
        two_missing.cmd_reset = QStringLiteral(" ");
        QTest::newRow("editor order")
            << two_missing << QStringLiteral("Inserire risposta distacco.") << false;

        // A missing last field and no callers are reported together: the error and no_cli both.
        Config last_missing = valid_record();
        last_missing.rsp_reset.clear();
        last_missing.cli.clear();
        QTest::newRow("last message, no caller")
            << last_missing << QStringLiteral("Inserire risposta reset.") << true;
    }
    void check()
    {
        QFETCH(Config, edited);
        QFETCH(QString, error);
        QFETCH(bool, no_cli);
        const ConfigCheck check = check_config(edited);
        QCOMPARE(check.error, error);
        QCOMPARE(check.no_cli, no_cli);
        // A checked config is present exactly when the error is empty.
        QCOMPARE(check.config.has_value(), error.isEmpty());
        if (check.config) {
            QCOMPARE(check.config->pod, QStringLiteral("IT001"));
            QVERIFY(check.config->stato);
            if (!no_cli)
                QCOMPARE(check.config->cli.first(), QStringLiteral("333"));
        }
    }

    // A saved file (a configuration, a log from the command line) is replaced whole or not at
    // all: a write that fails part-way (EFBIG, as on a full disk) keeps the old file.
    void file_written_whole_or_not_at_all()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        const QByteArray old_bytes("vecchio contenuto\n");
        // Writes the old content while no limit is in place.
        write_text_file(path, old_bytes);

        const QByteArray long_bytes(4096, 'x');
        rlimit saved{};
        // The soft limit is lowered to 40 bytes, so writing 4096 bytes fails part-way. SIGXFSZ is
        // ignored so the process is not killed; the write instead fails with EFBIG.
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 40;
        setrlimit(RLIMIT_FSIZE, &small);
        QString error;
        try {
            write_text_file(path, long_bytes);
        } catch (const Error& e) {
            error = e.message();
        }
        // The limit and the handler are restored before any QVERIFY, because a failing check
        // returns from the slot and would leave them lowered for later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);

        QVERIFY2(error.startsWith(QStringLiteral("impossibile scrivere ") + path),
                 qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old_bytes);
        // Only log.txt remains in the directory, so the failed write left no partial file beside
        // it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("log.txt")});

        // With the limit restored, the same write succeeds and replaces the file.
        write_text_file(path, long_bytes);
        QCOMPARE(QFileInfo(path).size(), long_bytes.size());
    }
};

// Runs the tests without creating any application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_APPLESS_MAIN(TestConfig)
#include "tst_config.moc"
