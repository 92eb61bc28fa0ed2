#pragma once

#include <QRegularExpression>
#include <QString>

#include "fuzz_check.h"
#include "status.h"
#include "text.h"

// What the status and information records promise whatever the device answered.
namespace zova::fuzz {

inline bool ascii_only(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

inline void check_status(const StatusRecord& r)
{
    // Input and output come from one split: both or neither.
    FUZZ_CHECK(r.ingresso.has_value() == r.uscita.has_value());
    for (const auto* field : {&r.ingresso, &r.uscita, &r.gestore, &r.livello}) {
        if (*field) {
            FUZZ_CHECK(ascii_only(**field));
            // Every status reply is cut before its first "OK".
            FUZZ_CHECK(!(*field)->contains(QStringLiteral("OK")));
        }
    }
    if (r.ingresso) {
        for (const QString& side : {*r.ingresso, *r.uscita}) {
            FUZZ_CHECK(strip_ascii(side) == side);
            FUZZ_CHECK(!side.contains(QLatin1Char('=')) && !side.contains(QLatin1Char('\n')));
        }
        FUZZ_CHECK(!r.ingresso->contains(QLatin1Char('-')));
    }
    if (r.livello) {
        static const QRegularExpression shape(QStringLiteral("^(-?\\d+) dBm - (-|O{1,5})$"));
        const QRegularExpressionMatch m = shape.match(*r.livello);
        FUZZ_CHECK(m.hasMatch());
        // -113 + 2n is always odd; a quality of 99 gives no level at all.
        const QString dbm = m.captured(1);
        FUZZ_CHECK(QStringLiteral("13579").contains(dbm.back()));
        FUZZ_CHECK(dbm != QStringLiteral("85"));
    }
}

inline void check_info(const InfoRecord& r)
{
    if (r.firmware) {
        FUZZ_CHECK(ascii_only(*r.firmware));
        FUZZ_CHECK(!r.firmware->contains(QLatin1Char('\n')));
        FUZZ_CHECK(r.firmware->isEmpty() || !is_ascii_space(r.firmware->front().unicode()));
    }
    if (r.numero_sim) {
        FUZZ_CHECK(ascii_only(*r.numero_sim));
        FUZZ_CHECK(!r.numero_sim->contains(QLatin1Char('"')) &&
                   !r.numero_sim->contains(QLatin1Char(',')));
    }
}

} // namespace zova::fuzz
