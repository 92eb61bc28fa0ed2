// Firmware packages from any bytes: the reader refuses or accepts each step without crashing,
// and what it extracts obeys the package rules. The first byte chooses the pass phrase: the right
// one, so extraction is reached, or a wrong one.
#include <cstddef>
#include <cstdint>

#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "firmware_package.h"
#include "fuzz_check.h"

using namespace zova;

namespace {

const QString PASSWORD = QStringLiteral("fuzz-pass-phrase-00000001");
const QString MARKER = QStringLiteral(".fuzz_validity_marker_1");

// One file per fuzzing process, in memory where the system has a tmpfs.
QString scratch_path()
{
    static const QString path = QStringLiteral("/dev/shm/zova_fuzz_package_%1.zip").arg(::getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool right_password = (data[0] & 1) == 0;
    {
        QFile file(scratch_path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }

    FirmwarePackage package;
    if (const auto fault = package.open(scratch_path())) {
        FUZZ_CHECK(fault->kind == PackageFault::NotZip || fault->kind == PackageFault::OpenFailed);
        FUZZ_CHECK(!package_fault_line(*fault).isEmpty());
        return 0;
    }
    if (const auto fault = package.check(MARKER)) {
        FUZZ_CHECK(fault->kind == PackageFault::NotEncrypted ||
                   fault->kind == PackageFault::MarkerMissing ||
                   fault->kind == PackageFault::NoFirmwareFiles);
        return 0;
    }
    const QStringList names = package.upload_list();
    FUZZ_CHECK(!names.isEmpty());
    for (const QString& name : names)
        FUZZ_CHECK(name != MARKER && !name.endsWith(QLatin1Char('/')));

    const auto fault = package.extract(right_password ? PASSWORD : PASSWORD + QLatin1Char('x'));
    if (fault) {
        FUZZ_CHECK(fault->kind == PackageFault::Unreadable);
        FUZZ_CHECK(!package_fault_line(*fault).contains(PASSWORD));
        return 0;
    }
    FUZZ_CHECK(package.files().size() == names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = package.files().at(i).name;
        FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
        FUZZ_CHECK(names.at(i).endsWith(name));
    }
    return 0;
}
