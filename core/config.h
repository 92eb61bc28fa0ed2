#pragma once

#include <QString>
#include <QStringList>

// The device's configuration record and its text format. Knows nothing of files or the device.
namespace zova {

struct Config
{
    QString pod;
    QStringList cli;
    bool stato;
    bool case_; // "case" is a C++ keyword
    QString cmd_distacco;
    QString cmd_ripristino;
    QString cmd_stato;
    QString cmd_reset;
    QString rsp_distacco;
    QString rsp_ripristino;
    QString rsp_stato;
    QString rsp_reset;

    // Twelve "key = value" lines, each ended by CR LF; values verbatim.
    QString build_text() const;

    friend bool operator==(const Config&, const Config&) = default;
};

// Accepts any line ends, spacing and key case; last occurrence wins. Throws ConfigError with
// "Campo mancante o vuoto: {name}" or "Valore booleano non valido per {name}: {value}".
Config parse_config(const QString& text);

} // namespace zova
