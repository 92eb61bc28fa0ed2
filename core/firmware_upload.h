#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "firmware_package.h"
#include "protocol.h"

// The two-phase firmware upload: every file first goes to the device as "{name}.tmp" and is
// checked in the file listing; only when all passed are the final files replaced.
namespace zova {

// Each line handed to log_info and log_debug already begins with "[FW] ". Hooks run on the
// uploading thread, with the transport's exchange lock held; any may be empty.
struct FirmwareHooks
{
    LogFn log_info;                    // the user's log console
    LogFn log_debug;                   // a debug record
    std::function<void(int)> progress; // 0 to 100
};

// ok with no failures, or not ok with one (final file name, reason): "temp_write_failed",
// "size_mismatch:diff={n}" or "final_write_failed".
struct FirmwareResult
{
    bool ok = false;
    QList<std::pair<QString, QString>> failures;
    friend bool operator==(const FirmwareResult&, const FirmwareResult&) = default;
};

// Runs the whole upload with the transport's exchange lock held, so no other thread's exchange
// lands in between. Throws TaskError("Impossibile entrare in modalità Script") when script mode
// cannot be entered, before anything is written. Link failures (SerialPortError, an
// EncodingError for a non-ASCII name) propagate, with nothing rolled back; only those of the
// listings whose reply is thrown away are ignored. All waits go through the transport's clock.
FirmwareResult upload_firmware(Transport& transport, const QList<FirmwareFile>& files,
                               const FirmwareHooks& hooks = {});

// The lines the firmware dialog shows for a result.
QStringList firmware_result_lines(const FirmwareResult& result);

// Whether a file's final copy is written read-only: ".pyo" and ".pyc" in any letter case, never
// the device's data files.
bool firmware_read_only(const QString& name);
// Phase 1 progress after step i of total (phase 2 adds 50): truncated, so 29 of 50 gives 28.
int firmware_progress(int step, int total);
// The size the listing gives for name: the first "#LSCRIPT:", white space, name in double quotes
// exactly (letter case included), a comma and digits. Sizes beyond qint64 saturate.
std::optional<qint64> listed_size(const QString& listing, const QString& name);

} // namespace zova

Q_DECLARE_METATYPE(zova::FirmwareResult)
