// zova-make-package: writes a demo firmware package for trying the update on the emulator.
//
//   ZOVA_ZIP_PASSWORD=... ZOVA_VALIDITY_FILE=... zova-make-package OUTPUT.zip
//
// Five small generated modules plus the validity marker, every member encrypted with the pass
// phrase. The package is read back as the console reads it before the program reports success.
// Exit status 0 on success, 1 on any failure, 2 on bad usage.
#include <cstdio>
#include <exception>

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QString>

#include "file_store.h"
#include "firmware_package.h"
#include "package_builder.h"

namespace {

int fail(const QString& message, int status = 1)
{
    std::fprintf(stderr, "zova-make-package: %s\n", qPrintable(message));
    return status;
}

// Looks like compiled bytecode: a header line naming the module, then varied bytes.
QByteArray module_content(const QString& name, int size, quint32 seed)
{
    QByteArray data = QStringLiteral("# demo module %1\n").arg(name).toLatin1();
    quint32 x = seed;
    while (data.size() < size) {
        x = x * 1664525u + 1013904223u;
        data.append(char(x >> 24));
    }
    return data;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
        return fail(QStringLiteral("usage: zova-make-package OUTPUT.zip"), 2);
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString password = qEnvironmentVariable("ZOVA_ZIP_PASSWORD");
    const QString marker = qEnvironmentVariable("ZOVA_VALIDITY_FILE");
    if (password.isEmpty() || marker.isEmpty())
        return fail(QStringLiteral("set ZOVA_ZIP_PASSWORD and ZOVA_VALIDITY_FILE first"), 2);

    QList<zova::test::PackageMember> members;
    // seed + 1 keeps the module sizes the demo package has always had: 2900, 3600, ... bytes.
    quint32 seed = 1;
    for (const QString& name : zova::firmware_module_names()) {
        members.append({name, module_content(name, 1500 + int(seed + 1) * 700, seed), true});
        ++seed;
    }
    members.append({marker, QByteArrayLiteral("ZOVA demo package\n"), true});
    try {
        zova::test::write_package(output, members, password);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }

    zova::FirmwarePackage package;
    std::optional<zova::PackageFault> fault = package.open(output);
    if (!fault)
        fault = package.check(marker);
    if (!fault)
        fault = package.extract(password);
    if (fault)
        return fail(QStringLiteral("the package does not read back: %1")
                        .arg(zova::package_fault_line(*fault)));
    std::printf("%s: %lld firmware files and the validity marker\n",
                qPrintable(QFileInfo(output).absoluteFilePath()),
                static_cast<long long>(package.files().size()));
    return 0;
}
