/*
 * Converts Config to and from its "key = value" text. build_text writes the twelve fields in a
 * fixed order with CR LF line ends. parse_config normalises line ends, collects every line
 * containing "=" into a table with lower-cased keys, then reads each field in turn. It throws
 * ConfigError at the first missing, empty or malformed field. The numbers list is the only field
 * that may be absent.
 */
#include "config.h"

#include <QHash>

#include "errors.h"
#include "text.h"

namespace zova {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString Config::build_text() const
{
    // Keys are written in their display case. parse_config lowers keys, so "codice POD" reads back
    // under "codice pod".
    const std::pair<const char*, QString> lines[] = {
        {"codice POD", pod},
        {"numeri", cli.join(QLatin1Char(';'))},
        {"stato", flag(stato)},
        {"case", flag(case_)},
        {"comando distacco", cmd_distacco},
        {"comando ripristino", cmd_ripristino},
        {"comando stato", cmd_stato},
        {"comando reset", cmd_reset},
        {"risposta distacco", rsp_distacco},
        {"risposta ripristino", rsp_ripristino},
        {"risposta stato", rsp_stato},
        {"risposta reset", rsp_reset},
    };
    QString text;
    for (const auto& [key, value] : lines) {
        text += QLatin1String(key);
        text += QLatin1String(" = ");
        text += value;
        text += QLatin1String("\r\n");
    }
    return text;
}

Config parse_config(const QString& text)
{
    QString normalized = text;
    // CR LF is replaced first, then any lone CR, so "a\r\nb" gives one newline, not two.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QHash<QString, QString> values;
    for (const QString& raw : normalized.split(QLatin1Char('\n'))) {
        const QString line = strip_unicode(raw);
        // Lines that are empty after stripping, or exactly "OK", are skipped, as are lines with no
        // "=".
        if (line.isEmpty() || line == QLatin1String("OK"))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Splits at the first "=", so a value may itself contain "=". A repeated key replaces the
        // earlier value.
        values.insert(strip_unicode(line.left(eq)).toLower(), strip_unicode(line.mid(eq + 1)));
    }

    auto need = [&](const char* key) {
        const QString name = QLatin1String(key);
        QString value = values.value(name);
        if (value.isEmpty())
            throw ConfigError(QStringLiteral("Campo mancante o vuoto: %1").arg(name));
        return value;
    };
    // Matching is case-insensitive: "Yes", "ON" and "1" all mean true. Any other word, for example
    // "2", throws with the value as written.
    auto parse_bool = [&](const char* key) {
        const QString value = need(key);
        const QString word = value.toLower();
        for (const char* yes : {"1", "true", "yes", "on"})
            if (word == QLatin1String(yes))
                return true;
        for (const char* no : {"0", "false", "no", "off"})
            if (word == QLatin1String(no))
                return false;
        throw ConfigError(
            QStringLiteral("Valore booleano non valido per %1: %2").arg(QLatin1String(key), value));
    };

    // The order of these calls decides which error is reported when several fields are missing:
    // pod first, then stato and case.
    const QString pod = need("codice pod");
    const bool stato = parse_bool("stato");
    const bool case_sensitive = parse_bool("case");
    const QString cmd_distacco = need("comando distacco");
    const QString cmd_ripristino = need("comando ripristino");
    const QString cmd_stato = need("comando stato");
    const QString cmd_reset = need("comando reset");
    const QString rsp_distacco = need("risposta distacco");
    const QString rsp_ripristino = need("risposta ripristino");
    const QString rsp_stato = need("risposta stato");
    const QString rsp_reset = need("risposta reset");

    QStringList cli;
    // A missing "numeri" key gives an empty list, not an error. Empty pieces, such as the one in
    // "a;;b", are dropped.
    for (const QString& piece : values.value(QStringLiteral("numeri")).split(QLatin1Char(';'))) {
        const QString number = strip_unicode(piece);
        if (!number.isEmpty())
            cli.append(number);
    }

    return Config{pod,       cli,       stato,        case_sensitive, cmd_distacco, cmd_ripristino,
                  cmd_stato, cmd_reset, rsp_distacco, rsp_ripristino, rsp_stato,    rsp_reset};
}

} // namespace zova
