// Configuration text files and the device's "config" document: parse_config on any text, and
// the write-then-read round trip wherever the format promises it.
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "config.h"
#include "errors.h"
#include "fuzz_check.h"
#include "text.h"

using namespace zova;

namespace {

// Non-empty, no white space at either end, no line break: a text that survives a line of its own.
bool clean(const QString& text)
{
    return !text.isEmpty() && strip_unicode(text) == text && !text.contains(QLatin1Char('\r')) &&
           !text.contains(QLatin1Char('\n'));
}

// The conditions under which reading back what build_text wrote gives an equal record.
bool reads_back(const Config& c)
{
    for (const QString* t : {&c.pod, &c.cmd_distacco, &c.cmd_ripristino, &c.cmd_stato, &c.cmd_reset,
                             &c.rsp_distacco, &c.rsp_ripristino, &c.rsp_stato, &c.rsp_reset}) {
        if (!clean(*t))
            return false;
    }
    for (const QString& number : c.cli) {
        if (!clean(number) || number.contains(QLatin1Char(';')))
            return false;
    }
    return true;
}

void check_error(const ConfigError& e)
{
    static const QStringList required{
        QStringLiteral("codice pod"),
        QStringLiteral("stato"),
        QStringLiteral("case"),
        QStringLiteral("comando distacco"),
        QStringLiteral("comando ripristino"),
        QStringLiteral("comando stato"),
        QStringLiteral("comando reset"),
        QStringLiteral("risposta distacco"),
        QStringLiteral("risposta ripristino"),
        QStringLiteral("risposta stato"),
        QStringLiteral("risposta reset"),
    };
    const QString message = e.message();
    const QString missing = QStringLiteral("Campo mancante o vuoto: ");
    if (message.startsWith(missing)) {
        FUZZ_CHECK(required.contains(message.mid(missing.size())));
        return;
    }
    FUZZ_CHECK(message.startsWith(QStringLiteral("Valore booleano non valido per stato: ")) ||
               message.startsWith(QStringLiteral("Valore booleano non valido per case: ")));
}

void round_trip(const Config& record)
{
    try {
        FUZZ_CHECK(parse_config(record.build_text()) == record);
    } catch (const ConfigError&) {
        FUZZ_CHECK(!"a record that reads back was refused");
    }
}

// The same input as the fields of a record, so writing is fuzzed too, not only reading:
// "|" separates the texts, "," the caller numbers.
Config record_from(const QString& text, std::uint8_t flags)
{
    QStringList f = text.split(QLatin1Char('|'));
    while (f.size() < 10)
        f.append(QString());
    QStringList cli = f.at(1).split(QLatin1Char(','));
    if (f.at(1).isEmpty())
        cli.clear();
    return Config{f.at(0), cli,     (flags & 1) != 0, (flags & 2) != 0, f.at(2), f.at(3),
                  f.at(4), f.at(5), f.at(6),          f.at(7),          f.at(8), f.at(9)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const Config record = parse_config(text);
        // What the reader keeps is trimmed, non-empty and one line: exactly what reads back.
        FUZZ_CHECK(reads_back(record));
        round_trip(record);
    } catch (const ConfigError& e) {
        check_error(e);
    }

    const Config built = record_from(text, size > 0 ? data[0] : 0);
    if (reads_back(built)) {
        round_trip(built);
    } else {
        try {
            parse_config(built.build_text());
        } catch (const ConfigError& e) {
            check_error(e);
        }
    }
    return 0;
}
