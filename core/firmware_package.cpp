/*
 * Opens a firmware ZIP archive with libzip, checks that it is a protected package and extracts the
 * members to upload. Callers go through open, then check with the marker member's name, then
 * extract with the pass phrase. check fills upload_ and extract fills files_ from it, and both
 * throw std::logic_error without an open archive. close, also run by open and the destructor,
 * discards the archive and empties both lists. Every failure comes back as a PackageFault, which
 * package_fault_line turns into the Italian line the user sees.
 */
#include "firmware_package.h"

#include <algorithm>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace zova {

namespace {

// Each zip_fread call asks for at most 64 KiB.
constexpr qsizetype READ_BLOCK = qsizetype(64) * 1024;
// A member's announced size only sizes the first allocation; the data decides the rest.
constexpr zip_uint64_t MAX_RESERVE = zip_uint64_t(16) * 1024 * 1024;

// A fault without a message; in this file only OpenFailed carries one.
PackageFault fault(PackageFault::Kind kind)
{
    return PackageFault{kind, QString()};
}

// Until zip_fread returns 0: libzip checks the CRC only once the end has been read.
bool read_member(zip_file_t* file, zip_uint64_t expected_size, QByteArray& data)
{
    // Capped at 16 MiB, so a huge announced size cannot force a huge allocation before any data
    // arrives.
    data.reserve(qsizetype(std::min(expected_size, MAX_RESERVE)));
    for (;;) {
        const qsizetype before = data.size();
        // Grows by a block, reads into the tail, then shrinks to what was read; a 100 KiB member
        // reads 64 KiB, then 36 KiB, then 0.
        data.resize(before + READ_BLOCK);
        const zip_int64_t n = zip_fread(file, data.data() + before, zip_uint64_t(READ_BLOCK));
        if (n < 0)
            return false;
        data.resize(before + qsizetype(n));
        // At the end of the data the length must equal the announced size; a member stored with
        // size 0 because ZIP_STAT_SIZE was missing fails whenever it has any data.
        if (n == 0)
            return zip_uint64_t(data.size()) == expected_size;
    }
}

} // namespace

QString package_fault_line(const PackageFault& fault)
{
    switch (fault.kind) {
    case PackageFault::NotZip:
        return QStringLiteral("Errore: il file non è un archivio ZIP valido.");
    case PackageFault::OpenFailed:
        return QStringLiteral("Errore apertura ZIP: %1").arg(fault.message);
    case PackageFault::NotEncrypted:
        return QStringLiteral("Firmware non compatibile.");
    case PackageFault::MarkerMissing:
    case PackageFault::Unreadable:
        return QStringLiteral("Firmware non valido.");
    case PackageFault::NoFirmwareFiles:
        return QStringLiteral("Errore: nessun file firmware trovato nel pacchetto.");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

QString firmware_file_name(const QString& member_name)
{
    // Cuts at the later of '/' and '\'; with neither, cut is -1 and mid(0) keeps the whole name,
    // so "fw/a\b.pyo" gives "b.pyo".
    const qsizetype cut = std::max(member_name.lastIndexOf(QLatin1Char('/')),
                                   member_name.lastIndexOf(QLatin1Char('\\')));
    return member_name.mid(cut + 1);
}

FirmwarePackage::~FirmwarePackage()
{
    close();
}

void FirmwarePackage::close()
{
    // zip_discard closes without writing anything back to the file.
    if (archive_)
        zip_discard(archive_);
    archive_ = nullptr;
    upload_.clear();
    files_.clear();
}

std::optional<PackageFault> FirmwarePackage::open(const QString& path)
{
    close();
    // libzip takes an empty file for an empty archive, but no ZIP archive is empty.
    const QFileInfo info(path);
    // Only an existing regular file of zero bytes is caught here; a missing path goes on to
    // zip_open and comes back with libzip's error.
    if (info.isFile() && info.size() == 0)
        return fault(PackageFault::NotZip);
    int code = ZIP_ER_OK;
    // ZIP_CHECKCONS makes libzip reject inconsistent archives, which are then reported as NotZip
    // together with ZIP_ER_NOZIP.
    archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive_)
        return std::nullopt;
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
        return fault(PackageFault::NotZip);
    // Right after zip_open: for system errors this picks up errno.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString message = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return PackageFault{PackageFault::OpenFailed, message};
}

std::optional<PackageFault> FirmwarePackage::check(const QString& marker_name)
{
    if (!archive_)
        throw std::logic_error("FirmwarePackage::check without an open archive");
    // Cleared first, so a failed check leaves nothing from an earlier run for extract to use.
    upload_.clear();
    files_.clear();
    QList<Member> members;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Entries libzip cannot stat, or that have no name, are skipped rather than treated as
        // faults.
        if (zip_stat_index(archive_, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        // libzip derives the method from bit 0 of the general-purpose flag (and the AES extra
        // field), so "not none" is exactly "bit 0 set".
        const bool encrypted =
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        members.append({zip_uint64_t(i), QString::fromUtf8(st.name),
                        (st.valid & ZIP_STAT_SIZE) ? st.size : 0, encrypted});
    }
    // The order of the checks decides the fault: an archive with no encrypted member is
    // NotEncrypted even when its marker is also missing.
    if (std::none_of(members.cbegin(), members.cend(), [](const Member& m) { return m.encrypted; }))
        return fault(PackageFault::NotEncrypted);
    if (std::none_of(members.cbegin(), members.cend(),
                     [&](const Member& m) { return m.name == marker_name; }))
        return fault(PackageFault::MarkerMissing);
    for (const Member& m : std::as_const(members)) {
        // Leaves the marker and directory entries (names ending in '/') out of the upload.
        if (m.name != marker_name && !m.name.endsWith(QLatin1Char('/')))
            upload_.append(m);
    }
    if (upload_.isEmpty())
        return fault(PackageFault::NoFirmwareFiles);
    return std::nullopt;
}

std::optional<PackageFault> FirmwarePackage::extract(const QString& password)
{
    if (!archive_)
        throw std::logic_error("FirmwarePackage::extract without an open archive");
    files_.clear();
    // A local copy, so the pass phrase bytes can be overwritten with zeros after the loop whether
    // or not extraction succeeded.
    QByteArray secret = password.toUtf8();
    bool ok = true;
    for (const Member& m : std::as_const(upload_)) {
        // libzip would read a plain member without asking for the pass phrase: a package that
        // encrypts only its marker would pass unproven.
        ok = m.encrypted;
        if (!ok)
            break;
        zip_file_t* file = zip_fopen_index_encrypted(archive_, m.index, 0, secret.constData());
        ok = file != nullptr;
        if (!ok)
            break;
        QByteArray data;
        ok = read_member(file, m.size, data);
        // The file is closed even when reading failed, and a failing zip_fclose also fails the
        // member.
        ok = zip_fclose(file) == 0 && ok;
        if (!ok)
            break;
        files_.append({firmware_file_name(m.name), data});
    }
    secret.fill('\0');
    if (ok)
        return std::nullopt;
    // All or nothing: files already read from earlier members are dropped when any later one
    // fails.
    files_.clear();
    return fault(PackageFault::Unreadable);
}

QStringList FirmwarePackage::upload_list() const
{
    QStringList names;
    for (const Member& m : upload_)
        names.append(m.name);
    return names;
}

} // namespace zova
