/*
 * Carries out the two-phase firmware upload over a Transport whose exchange lock is held
 * throughout. Phase 1 writes each file as name.tmp, lists the device's scripts and compares the
 * listed size with the sent length. Its first failure deletes the temps verified so far, plus the
 * failing one, and returns. Phase 2 runs only after every temp has passed: it deletes each final
 * file, writes it again from the kept data with its read-only flag, then deletes its temp. Upload
 * bundles the hooks and clean-up both phases share.
 */
#include "firmware_upload.h"

#include <cstdlib>
#include <limits>

#include <QRegularExpression>

#include "errors.h"
#include "file_store.h"
#include "modes.h"

namespace zova {

namespace {

// Waits and timeouts are in seconds, as the transport's clock and calls take them. LARGE_FILE is a
// byte count that selects the longer settle pause.
constexpr double WRITE_TIMEOUT = 60.0;
constexpr double VERIFY_LIST_TIMEOUT = 5.0;
constexpr double DISCARDED_LIST_TIMEOUT = 2.0;
constexpr double DELETE_TIMEOUT = 2.0;
constexpr qint64 LARGE_FILE = 5000;
constexpr double SETTLE_SMALL = 0.5;
constexpr double SETTLE_LARGE = 1.5;
constexpr double AFTER_VERIFY = 0.3;
constexpr double AFTER_COMMIT = 0.2;

// These are the reason strings of FirmwareResult. firmware_result_lines recognises phase 1
// failures by the first two, so they must stay in step with it.
const QString TEMP_WRITE_FAILED = QStringLiteral("temp_write_failed");
const QString SIZE_MISMATCH = QStringLiteral("size_mismatch:");
const QString FINAL_WRITE_FAILED = QStringLiteral("final_write_failed");

// A temp copy that passed phase 1. data points into the files argument, which stays valid for the
// whole call, so phase 2 rewrites the content without keeping a copy.
struct Verified
{
    QString name;
    QString temp;
    const QByteArray* data;
    bool read_only;
};

// The steps' shared reporting and clean-up.
struct Upload
{
    Transport& transport;
    const FirmwareHooks& hooks;

    void info(const QString& text) const { say(hooks.log_info, text); }
    void debug(const QString& text) const { say(hooks.log_debug, text); }
    void progress(int value) const
    {
        if (hooks.progress)
            hooks.progress(value);
    }
    // Its reply is not used, and nothing that happens to it may end the upload.
    void discarded_listing() const
    {
        try {
            list_scripts(transport, DISCARDED_LIST_TIMEOUT);
        } catch (...) {
        }
    }
    // Deletion results are not checked; the failure already being reported stays the result.
    void delete_temps(const QList<Verified>& verified) const
    {
        for (const Verified& v : verified)
            delete_script(transport, v.temp, DELETE_TIMEOUT);
    }

    // A prefix such as "[3/7] " for the third of seven files.
    static QString step(int i, int total)
    {
        return QStringLiteral("[%1/%2] ").arg(QString::number(i), QString::number(total));
    }
    static void say(const LogFn& fn, const QString& text)
    {
        if (fn)
            fn(QStringLiteral("[FW] ") + text);
    }
};

} // namespace

bool firmware_read_only(const QString& name)
{
    static const QStringList data_files{
        QStringLiteral("config"),       QStringLiteral("log"),
        QStringLiteral("stato"),        QStringLiteral("sms_log"),
        QStringLiteral("complete_log"), QStringLiteral("boot_errors_log"),
    };
    // Data file names are checked first, so they are never read-only whatever their ending. The
    // match is exact and case-sensitive.
    if (data_files.contains(name))
        return false;
    return name.endsWith(QStringLiteral(".pyo"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".pyc"), Qt::CaseInsensitive);
}

int firmware_progress(int step, int total)
{
    // The last step gives exactly 50, so phase 2 ends at 100. Step 3 of 7 gives 21.43, reported as
    // 21.
    return int(double(step) / total * 50);
}

std::optional<qint64> listed_size(const QString& listing, const QString& name)
{
    // The white space of device replies: TAB, LF, VT, FF, CR, 0x1C to 0x1F and space.
    const QRegularExpression line(QStringLiteral("#LSCRIPT:[\\t\\n\\x0B\\f\\r\\x1C-\\x1F ]*\"") +
                                  QRegularExpression::escape(name) + QStringLiteral("\",([0-9]+)"));
    // match() takes the first occurrence, so a name listed twice reports its first size. The
    // closing quote must follow the escaped name, so "a.tmp" does not match a listed "a.tmp2".
    const QRegularExpressionMatch m = line.match(listing);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 size = m.captured(1).toLongLong(&ok);
    // Digits alone fail to convert only on overflow. The maximum then differs from any sent
    // length, so verification fails.
    return ok ? size : std::numeric_limits<qint64>::max();
}

FirmwareResult upload_firmware(Transport& transport, const QList<FirmwareFile>& files,
                               const FirmwareHooks& hooks)
{
    // The lock is held for the whole upload so that the many writes, listings and deletes form one
    // uninterrupted exchange.
    ExchangeGuard guard(transport.exchange_lock());
    const Upload up{transport, hooks};
    Clock& clock = transport.clock();
    const int total = int(files.size());

    if (!ensure_script(transport, {}))
        throw TaskError(QStringLiteral("Impossibile entrare in modalità Script"));

    up.info(QStringLiteral("PHASE 1: Scrittura e verifica file..."));
    QList<Verified> verified;
    for (int i = 1; i <= total; ++i) {
        const FirmwareFile& file = files.at(i - 1);
        const QString temp = file.name + QStringLiteral(".tmp");
        const qint64 length = file.data.size();
        const bool read_only = firmware_read_only(file.name);
        const QString step = Upload::step(i, total);

        up.debug(step +
                 QStringLiteral("Writing temp: %1 (%2 bytes)").arg(temp, QString::number(length)));
        // Temps are always written with the read-only flag off; read_only applies only to the
        // final copy in phase 2.
        if (!send_file_bin(transport, temp, file.data, false, WRITE_TIMEOUT)) {
            up.info(QStringLiteral("ERRORE: Impossibile scrivere %1").arg(temp));
            up.debug(QStringLiteral("ROLLBACK: Cleaning up temp files..."));
            up.delete_temps(verified);
            return {false, {{file.name, TEMP_WRITE_FAILED}}};
        }
        up.discarded_listing();
        // Files over 5000 bytes get 1.5 s to settle before the verifying listing; smaller ones get
        // 0.5 s.
        clock.sleep(length > LARGE_FILE ? SETTLE_LARGE : SETTLE_SMALL);

        // Starts at the full length, so a temp missing from the listing counts as a mismatch of
        // its whole size: a 1200-byte file not listed fails with diff=1200.
        qint64 difference = length;
        // Unlike the discarded listings, this listing's errors propagate.
        if (const auto reported = listed_size(list_scripts(transport, VERIFY_LIST_TIMEOUT), temp)) {
            difference = std::abs(*reported - length);
            up.debug(step + QStringLiteral("Verify: sent=%1, reported=%2, diff=%3")
                                .arg(QString::number(length), QString::number(*reported),
                                     QString::number(difference)));
        } else {
            up.debug(step + QStringLiteral("Verify: File not found in LSCRIPT!"));
        }
        // Any difference, whether the listing is larger or smaller, aborts phase 1.
        if (difference > 0) {
            up.info(QStringLiteral("ERRORE: Verifica fallita per %1").arg(file.name));
            up.debug(QStringLiteral("ROLLBACK: Cleaning up temp files..."));
            up.delete_temps(verified);
            // The failing temp is not in verified yet, so it is deleted on its own.
            delete_script(transport, temp, DELETE_TIMEOUT);
            return {false,
                    {{file.name, SIZE_MISMATCH + QStringLiteral("diff=%1").arg(difference)}}};
        }
        verified.append({file.name, temp, &file.data, read_only});
        // Phase 1 fills the range 0 to 50.
        up.progress(firmware_progress(i, total));
        up.discarded_listing();
        clock.sleep(AFTER_VERIFY);
    }
    up.info(QStringLiteral("PHASE 1 completata"));

    up.info(QStringLiteral("PHASE 2: Applicazione modifiche..."));
    for (int i = 1; i <= int(verified.size()); ++i) {
        const Verified& v = verified.at(i - 1);
        up.debug(Upload::step(i, total) + QStringLiteral("Commit: %1 -> %2").arg(v.temp, v.name));
        // The final file may not exist yet.
        delete_script(transport, v.name, DELETE_TIMEOUT);
        // Returns at once: files committed earlier stay replaced, and the temps not yet committed
        // stay on the device.
        if (!send_file_bin(transport, v.name, *v.data, v.read_only, WRITE_TIMEOUT)) {
            up.info(QStringLiteral("ERRORE CRITICO: Impossibile scrivere %1!").arg(v.name));
            return {false, {{v.name, FINAL_WRITE_FAILED}}};
        }
        delete_script(transport, v.temp, DELETE_TIMEOUT);
        // Phase 2 adds the phase 1 formula to 50, so the last commit reports 100.
        up.progress(50 + firmware_progress(i, total));
        clock.sleep(AFTER_COMMIT);
    }
    up.info(QStringLiteral("Caricamento completato!"));
    return {true, {}};
}

QStringList firmware_result_lines(const FirmwareResult& result)
{
    if (result.ok) {
        return {QStringLiteral("Aggiornamento completato con successo!"),
                QStringLiteral("Tutti i file verificati e committati. Riavviare il dispositivo.")};
    }
    QStringList lines;
    bool phase_one = false;
    // Every failure gets its own line. The note that nothing changed is added only for phase 1
    // reasons, because a final_write_failed happens after files may already have been replaced.
    for (const auto& [name, reason] : result.failures) {
        lines.append(QStringLiteral("ERRORE: %1 - %2").arg(name, reason));
        phase_one = phase_one || reason == TEMP_WRITE_FAILED || reason.startsWith(SIZE_MISMATCH);
    }
    if (phase_one)
        lines.append(QStringLiteral("Upload annullato. Nessun file modificato."));
    return lines;
}

} // namespace zova
