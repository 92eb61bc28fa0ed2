#pragma once

#include <optional>

#include <QMetaType>
#include <QString>

#include "transport.h"

// Live status and device information, parsed with forgiving rules: unexpected replies leave
// fields unset, never fail.
namespace zova {

struct StatusRecord
{
    std::optional<QString> ingresso;
    std::optional<QString> uscita;
    std::optional<QString> gestore;
    std::optional<QString> livello;
    friend bool operator==(const StatusRecord&, const StatusRecord&) = default;
};

struct InfoRecord
{
    std::optional<QString> firmware;
    std::optional<QString> numero_sim;
    friend bool operator==(const InfoRecord&, const InfoRecord&) = default;
};

// What precedes the first "OK", trimmed.
QString _strip_ok(const QString& text);
// Bars for a level in dBm: "-", "O" .. "OOOOO".
QString signal_bars(int dbm);

// The parse rules, one per query, usable without a link. Each takes the reply decoded as ASCII;
// the three status rules cut it with _strip_ok first, the information rules use it whole.
void parse_io_reply(const QString& text, StatusRecord& record);
void parse_cops_reply(const QString& text, StatusRecord& record);
void parse_csq_reply(const QString& text, StatusRecord& record);
std::optional<QString> parse_firmware_reply(const QString& text);
std::optional<QString> parse_cnum_reply(const QString& text);

StatusRecord read_status(Transport& transport, double timeout = 3.0);
InfoRecord read_info(Transport& transport, double timeout = 3.0);

} // namespace zova

Q_DECLARE_METATYPE(zova::StatusRecord)
Q_DECLARE_METATYPE(zova::InfoRecord)
