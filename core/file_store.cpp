#include "file_store.h"

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "documents.h"
#include "errors.h"
#include "modes.h"
#include "text.h"

namespace zova {

namespace {

const QByteArray FILE_START = QByteArrayLiteral("<<<");

QByteArray name_command(const char* verb, const QString& name)
{
    return ascii_encode_strict(QStringLiteral("AT#%1=\"%2\"\r").arg(QLatin1String(verb), name));
}

QByteArray strip_line_ends(const QByteArray& bytes)
{
    auto line_end = [](char c) { return c == '\r' || c == '\n'; };
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && line_end(bytes.at(begin)))
        ++begin;
    while (end > begin && line_end(bytes.at(end - 1)))
        --end;
    return bytes.mid(begin, end - begin);
}

void report(const LogFn& log_fn, const QString& line)
{
    if (log_fn)
        log_fn(line);
}

} // namespace

const QStringList& firmware_module_names()
{
    static const QStringList names{
        QStringLiteral("zova_io.pyo"),  QStringLiteral("zova_sms.pyo"),
        QStringLiteral("zova_cfg.pyo"), QStringLiteral("zova_log.pyo"),
        QStringLiteral("zova_net.pyo"),
    };
    return names;
}

bool send_file_bin(Transport& transport, const QString& name, const QByteArray& data,
                   bool read_only, double timeout, qsizetype chunk_size, double chunk_delay)
{
    ExchangeGuard guard(transport.exchange_lock());
    const QByteArray header = ascii_encode_strict(
        QStringLiteral("AT#WSCRIPT=\"%1\",%2%3\r")
            .arg(name, QString::number(data.size()), read_only ? QStringLiteral(",1") : QString()));
    transport.write(header);
    // The content goes out whether or not the prompt came: the modem may just be slow to show it.
    const QByteArray prompt = transport.read_until_substring(MARK_PROMPT, 2.0);
    _chunked_write(transport, data, chunk_size, chunk_delay);
    if (data.isEmpty() && _acknowledged_with_prompt(prompt))
        return true;
    // Storing the file can take the modem several seconds, whatever the caller asked for.
    return transport.read_until_substring(RESP_OK, std::max(timeout, 10.0)).contains(RESP_OK);
}

QString list_scripts(Transport& transport, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    transport.write(CMD_LSCRIPT);
    return strip_ascii(ascii_decode(transport.read_until_substring(RESP_OK, timeout)));
}

QByteArray read_script(Transport& transport, const QString& name, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    const QByteArray cmd = name_command("RSCRIPT", name);
    transport.write(cmd);
    // Stopping at the first "OK" could leave its line end on the way and the "OK" in the content.
    QByteArray content = _collect_document(transport, timeout);
    const qsizetype start = content.indexOf(FILE_START);
    if (start >= 0)
        content.remove(0, start + FILE_START.size());
    const qsizetype end = _closing_ok_at(content, 0);
    if (end >= 0)
        content.truncate(end);
    return strip_line_ends(content);
}

bool delete_script(Transport& transport, const QString& name, double timeout)
{
    ExchangeGuard guard(transport.exchange_lock());
    return _send_and_wait_ok(transport, name_command("DSCRIPT", name), timeout).code == ERR_NESSUNO;
}

std::pair<bool, QString> send_file_safe(Transport& transport, const QString& name,
                                        const QByteArray& data, bool read_only, double timeout,
                                        bool verify, const LogFn& log_fn)
{
    ExchangeGuard guard(transport.exchange_lock());
    const QString tmp = name + QStringLiteral(".tmp");
    // Refuse a name the port cannot carry before anything is reported or written.
    ascii_encode_strict(tmp);
    const qsizetype sent = data.size();

    // One multi-argument arg(): a "%1" inside the name must not be filled in again.
    report(log_fn, QStringLiteral("[SAFE UPLOAD] Starting atomic upload for '%1' (%2 bytes)")
                       .arg(name, QString::number(sent)));
    report(log_fn, QStringLiteral("[STEP 1/4] Writing to temp file '%1'...").arg(tmp));
    if (!send_file_bin(transport, tmp, data, false, timeout)) {
        report(log_fn, QStringLiteral("[FAIL] Failed to write temp file"));
        return {false, QStringLiteral("temp_write_failed")};
    }
    report(log_fn, QStringLiteral("[STEP 1/4] Temp file written successfully"));

    if (verify) {
        report(log_fn, QStringLiteral("[STEP 2/4] Verifying temp file integrity..."));
        transport.clock().sleep(0.3);
        const qsizetype got = read_script(transport, tmp, 10.0).size();
        const qsizetype diff = std::abs(sent - got);
        report(log_fn,
               QStringLiteral("[VERIFY] Sent: %1 bytes, Received: %2 bytes").arg(sent).arg(got));
        // The read-back loses the content's own leading and trailing line ends and may keep the
        // closing "OK": a few bytes either way are the protocol's, not the file's.
        if (diff > 4) {
            report(log_fn, QStringLiteral("[FAIL] Size mismatch! Expected ~%1, got %2 (diff=%3)")
                               .arg(sent)
                               .arg(got)
                               .arg(diff));
            delete_script(transport, tmp, 2.0);
            return {false, QStringLiteral("size_mismatch:sent=%1,got=%2").arg(sent).arg(got)};
        }
        if (diff > 0)
            report(log_fn,
                   QStringLiteral("[STEP 2/4] Verification OK (protocol overhead: +%1 bytes)")
                       .arg(diff));
        else
            report(log_fn, QStringLiteral("[STEP 2/4] Verification passed! (exact match)"));
    } else {
        report(log_fn, QStringLiteral("[STEP 2/4] Skipping verification (verify=False)"));
    }

    // The store may refuse to overwrite a read-only file, so the original goes first; a missing
    // one is no obstacle.
    report(log_fn, QStringLiteral("[STEP 3/4] Removing original file '%1'...").arg(name));
    delete_script(transport, name, 2.0);
    report(log_fn, QStringLiteral("[STEP 3/4] Original file removed"));

    report(log_fn, QStringLiteral("[STEP 4/4] Writing final file '%1' (read_only=%2)...")
                       .arg(name, read_only ? QStringLiteral("True") : QStringLiteral("False")));
    if (send_file_bin(transport, name, data, read_only, timeout)) {
        report(log_fn, QStringLiteral("[STEP 4/4] Final file written successfully"));
    } else {
        report(log_fn, QStringLiteral("[FAIL] Failed to write final file - CRITICAL: device may be "
                                      "inconsistent!"));
        report(log_fn, QStringLiteral("[RECOVERY] Attempting to restore from temp file..."));
        // The store has no copy command and a read-back is not byte-exact, so the restore writes
        // the data the temp file was made from. The lost answer may have followed a write that
        // did land read-only, hence the delete first.
        delete_script(transport, name, 2.0);
        if (!send_file_bin(transport, name, data, read_only, timeout)) {
            report(log_fn,
                   QStringLiteral("[RECOVERY] Restore failed - temp file '%1' kept on device")
                       .arg(tmp));
            return {false, QStringLiteral("final_write_failed")};
        }
        report(log_fn, QStringLiteral("[RECOVERY] Final file '%1' restored").arg(name));
    }

    report(log_fn, QStringLiteral("[CLEANUP] Removing temp file '%1'...").arg(tmp));
    delete_script(transport, tmp, 2.0);
    report(log_fn, QStringLiteral("[SUCCESS] Atomic upload of '%1' completed!").arg(name));
    return {true, QStringLiteral("success")};
}

bool update_firmware_from_dir(Transport& transport, const QString& directory)
{
    ExchangeGuard guard(transport.exchange_lock());
    const QDir dir(directory);
    bool success = true;
    for (const QString& name : firmware_module_names()) {
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path)) {
            success = false;
            continue;
        }
        QFile file(path);
        QByteArray data;
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("Impossibile leggere il file %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
        if (!send_file_bin(transport, name, data, true)) {
            success = false;
            break;
        }
        // Give the modem time to settle the stored file before the next header.
        transport.clock().sleep(0.2);
    }
    enter_script(transport);
    return success;
}

} // namespace zova
