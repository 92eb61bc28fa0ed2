#pragma once

#include <utility>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "protocol.h"

// The modem's file store: write, list, read back, delete, a verified upload through a temporary
// name and the upload of the firmware modules from a folder.
namespace zova {

// The compiled modules update_firmware_from_dir writes, in this order, all read-only.
const QStringList& firmware_module_names();

bool send_file_bin(Transport& transport, const QString& name, const QByteArray& data,
                   bool read_only = true, double timeout = 10.0, qsizetype chunk_size = CHUNK_SIZE,
                   double chunk_delay = CHUNK_DELAY);
QString list_scripts(Transport& transport, double timeout = 5.0);
QByteArray read_script(Transport& transport, const QString& name, double timeout = 5.0);
bool delete_script(Transport& transport, const QString& name, double timeout = 5.0);

// (success, result text): "success", "temp_write_failed", "size_mismatch:sent={n},got={m}",
// "final_write_failed".
std::pair<bool, QString> send_file_safe(Transport& transport, const QString& name,
                                        const QByteArray& data, bool read_only = true,
                                        double timeout = 30.0, bool verify = true,
                                        const LogFn& log_fn = {});
bool update_firmware_from_dir(Transport& transport, const QString& directory);

} // namespace zova
