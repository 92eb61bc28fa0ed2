/*
 * Validates an edited Config before it is sent. Each text field is passed through strip_unicode.
 * The first empty required field stops the check with an Italian message, and only a record that
 * passes every check is stored in check.config.
 */
#include "config_check.h"

#include "text.h"

namespace zova {

ConfigCheck check_config(const Config& edited)
{
    ConfigCheck check;
    Config clean;
    clean.pod = strip_unicode(edited.pod);
    if (clean.pod.isEmpty()) {
        check.error = QStringLiteral("Inserire il codice POD.");
        return check;
    }
    for (const QString& number : edited.cli) {
        const QString stripped = strip_unicode(number);
        if (!stripped.isEmpty())
            clean.cli.append(stripped);
    }
    // An empty number list is not an error; it is only flagged in no_cli for the caller.
    check.no_cli = clean.cli.isEmpty();
    // stato is always set to true, whatever the edited value.
    clean.stato = true;
    clean.case_ = edited.case_;

    // The array order fixes which empty field is named first: each command before its response,
    // from distacco through reset.
    const struct
    {
        QString Config::*field;
        QString label;
    } messages[] = {
        {&Config::cmd_distacco, QStringLiteral("Comando Distacco")},
        {&Config::rsp_distacco, QStringLiteral("Risposta Distacco")},
        {&Config::cmd_ripristino, QStringLiteral("Comando Ripristino")},
        {&Config::rsp_ripristino, QStringLiteral("Risposta Ripristino")},
        {&Config::cmd_stato, QStringLiteral("Comando Stato")},
        {&Config::rsp_stato, QStringLiteral("Risposta Stato")},
        {&Config::cmd_reset, QStringLiteral("Comando Reset")},
        {&Config::rsp_reset, QStringLiteral("Risposta Reset")},
    };
    for (const auto& message : messages) {
        const QString value = strip_unicode(edited.*message.field);
        if (value.isEmpty()) {
            check.error = QStringLiteral("Inserire %1.").arg(message.label.toLower());
            return check;
        }
        clean.*message.field = value;
    }
    check.config = clean;
    return check;
}

} // namespace zova
