#pragma once

#include <QString>

#include "config.h"

namespace zova {

// Reads a configuration text file (UTF-8, one leading byte-order mark allowed). Throws Error with
// the reason, in the words the "Errore lettura file: " box continues with.
Config read_config_file(const QString& path);

// Replaces the file only once the whole text is written; throws Error otherwise, leaving the old
// content as it was.
void write_config_file(const QString& path, const Config& config);

} // namespace zova
