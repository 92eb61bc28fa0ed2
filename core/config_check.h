#pragma once

#include <optional>

#include <QString>

#include "config.h"

// The configuration editor's rules, shared by the console's editor and the command line.
namespace zova {

struct ConfigCheck
{
    // The cleaned configuration when every required field is set.
    std::optional<Config> config;
    // Otherwise the editor's message, e.g. "Inserire il codice POD.".
    QString error;
    // No caller number left: the editor asks before going on, the command line wants consent.
    // Judged only once the POD code is there, as the editor asks only then.
    bool no_cli = false;
};

// Trims every field (strip_unicode), drops empty caller numbers and forces the status flag on.
// Requires the POD code, then the eight messages in the editor's order.
ConfigCheck check_config(const Config& edited);

} // namespace zova
