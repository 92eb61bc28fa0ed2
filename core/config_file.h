#pragma once

#include <QString>

#include "config.h"

namespace zova {

// Reads a configuration text file (UTF-8, one leading byte-order mark allowed). Throws Error with
// the reason, in the words the "Errore lettura file: " box continues with.
Config read_config_file(const QString& path);

// Replaces the file with bytes only once all of them are written; throws Error ("impossibile
// scrivere …") otherwise, leaving the old content as it was and no temporary file behind.
void write_text_file(const QString& path, const QByteArray& bytes);
// write_text_file of the configuration's text, UTF-8.
void write_config_file(const QString& path, const Config& config);

} // namespace zova
