/*
 * Checks firmware package handling by building encrypted ZIP archives with write_package,
 * optionally corrupting their first member in place, and running them through the same open, check
 * and extract sequence the dialog uses. Each row compares the dialog lines that sequence yields
 * and the firmware files left after extraction, so failures at each of the three stages, and the
 * flattening of folder paths into bare names, are pinned. A second table feeds files that are not
 * usable archives and checks the single error line each produces.
 */
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include "firmware_package.h"
#include "package_builder.h"

using namespace zova;
using zova::test::PackageMember;
using zova::test::write_package;
using Members = QList<PackageMember>;
using Files = QList<FirmwareFile>;

Q_DECLARE_METATYPE(zova::test::PackageMember)
Q_DECLARE_METATYPE(zova::FirmwareFile)

namespace {

// Test values only; deployments carry their own.
const QString PASS = QStringLiteral("test-pass-phrase-00000001");
// Name of the member check() looks for; the rows show only an exact, root-level match counts.
const QString MARKER = QStringLiteral(".test_validity_marker01");
const QString VALID = QStringLiteral("Pacchetto valido.");
const QString INVALID = QStringLiteral("Firmware non valido.");

// A 13-byte line repeated 200 times: 2,600 bytes of content.
const QByteArray MODULE_A = QByteArray("import zova\r\n").repeated(200);
const QByteArray MODULE_B = QByteArrayLiteral("\x00\x01\x02 bytecode \xff\xfe");

// Members are encrypted unless told otherwise.
PackageMember m(const QString& name, const QByteArray& data = {}, bool encrypted = true)
{
    return {name, data, encrypted};
}

PackageMember m(const char* name, const QByteArray& data = {}, bool encrypted = true)
{
    return {QString::fromUtf8(name), data, encrypted};
}

FirmwareFile f(const QString& name, const QByteArray& data)
{
    return {name, data};
}

FirmwareFile f(const char* name, const QByteArray& data)
{
    return {QString::fromUtf8(name), data};
}

// How a table row damages the first member of its package after writing it.
enum Damage { Intact, FlipData, WrongCrc, UnsupportedMethod };

// Reads a little-endian unsigned value of 1 to 4 bytes at offset at, taking the highest byte
// first: bytes 50 4B 03 04 give 0x04034B50.
quint32 le(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// The first member's local header is at offset 0; its central entry is the first one, found
// through the end record (no archive comment).
void damage_first_member(QByteArray& zip, Damage damage)
{
    // With no archive comment the end record is the last 22 bytes, and its field 16 bytes in holds
    // the central directory's offset.
    const qsizetype central = le(zip, zip.size() - 22 + 16, 4);
    // Both signatures are checked first, so an archive laid out otherwise fails here instead of
    // being damaged at wrong offsets.
    QCOMPARE(le(zip, 0, 4), 0x04034b50u);
    QCOMPARE(le(zip, central, 4), 0x02014b50u);
    if (damage == FlipData) {
        // Member data starts after the 30-byte fixed local header, the name (length at offset 26)
        // and the extra field (length at 28).
        const qsizetype data = 30 + le(zip, 26, 2) + le(zip, 28, 2);
        // The compressed size from the central entry, encryption header included; the loop then
        // flips 4 bytes, e.g. with 100 compressed bytes it XORs data+56 to data+59 with 0x5a.
        const qsizetype compressed = le(zip, central + 20, 4);
        // Past the 12-byte encryption header, in the middle of the compressed data.
        for (qsizetype i = data + 12 + (compressed - 12) / 2; i < data + 16 + (compressed - 12) / 2;
             ++i)
            zip[i] = char(zip.at(i) ^ 0x5a);
    } else if (damage == WrongCrc) {
        // Data intact, recorded CRC-32 off: only reading to the very end can tell.
        zip[14] = char(zip.at(14) ^ 1);
        // The local header keeps the CRC-32 at 14 and the central entry at 16; flipping both keeps
        // the headers agreeing, so only the computed CRC differs.
        zip[central + 16] = char(zip.at(central + 16) ^ 1);
    } else if (damage == UnsupportedMethod) {
        // 6: "imploded", a method libzip does not read. Both headers, so they still agree.
        zip[8] = 6;
        zip[9] = 0;
        // The central entry's method field is at offset 10, the local header's at 8.
        zip[central + 10] = 6;
        zip[central + 11] = 0;
    }
}

// The dialog's lines for one attempt: the fault that ends it, with "Pacchetto valido." once the
// checks passed.
QStringList attempt(const QString& path, const QString& password, Files* files = nullptr)
{
    FirmwarePackage package;
    if (auto fault = package.open(path))
        return {package_fault_line(*fault)};
    // A failed check also gives a single line, never VALID.
    if (auto fault = package.check(MARKER))
        return {package_fault_line(*fault)};
    QStringList lines{VALID};
    // Extraction runs only after the checks passed, so its fault follows VALID.
    if (auto fault = package.extract(password))
        lines.append(package_fault_line(*fault));
    // Copied whether or not extraction faulted; rows whose extraction fails expect no files, so
    // nothing partial may be left behind.
    if (files)
        *files = package.files();
    return lines;
}

} // namespace

class TestFirmwarePackage : public QObject
{
    Q_OBJECT
private slots:
    void packages_data()
    {
        // Members are written in list order, so damage always hits the first one; lines and files
        // are what attempt must produce.
        QTest::addColumn<Members>("members");
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Files>("files");

        const PackageMember marker = m(MARKER, "x");
        const QString in_folder = QStringLiteral("sub/") + MARKER;
        const QStringList ok{VALID};
        const QStringList unreadable{VALID, INVALID};
        const QStringList refused{INVALID};
        const Files none;

        // Directory entries are skipped, the root marker is not shipped, paths with either slash
        // are cut to their last name, and an empty member is kept.
        QTest::newRow("valid, folders flattened, empty member")
            << Members{m("fw/"), m("fw/zova_io.pyo", MODULE_A), marker, m("zova_sms.pyo", MODULE_B),
                       m("win\\dir\\empty.cfg")}
            << int(Intact) << PASS << ok
            << Files{f("zova_io.pyo", MODULE_A), f("zova_sms.pyo", MODULE_B), f("empty.cfg", {})};
        // With no encrypted member the package is refused at the check stage with a single line.
        QTest::newRow("no encrypted member")
            << Members{m(MARKER, "x", false), m("a.pyo", MODULE_A, false)} << int(Intact) << PASS
            << QStringList{QStringLiteral("Firmware non compatibile.")} << none;
        // The checks pass on the encrypted marker, but extraction rejects the plain member.
        QTest::newRow("only the marker encrypted") << Members{marker, m("a.pyo", MODULE_A, false)}
                                                   << int(Intact) << PASS << unreadable << none;
        QTest::newRow("marker missing")
            << Members{m("d/"), m("a.pyo", MODULE_A)} << int(Intact) << PASS << refused << none;
        // A marker inside a folder, or in another letter case, does not count as the marker.
        QTest::newRow("marker only in a folder") << Members{m(in_folder, "x"), m("a.pyo", MODULE_A)}
                                                 << int(Intact) << PASS << refused << none;
        QTest::newRow("marker in other letter case")
            << Members{m(MARKER.toUpper(), "x"), m("a.pyo", MODULE_A)} << int(Intact) << PASS
            << refused << none;
        // Only the root copy is the marker; the folder copy flattens to the same name and is
        // shipped as a firmware file.
        QTest::newRow("marker in a folder and at the root: the folder copy is a firmware file")
            << Members{m(in_folder, MODULE_B), marker, m("a.pyo", MODULE_A)} << int(Intact) << PASS
            << ok << Files{f(MARKER, MODULE_B), f("a.pyo", MODULE_A)};
        QTest::newRow("folder copy of the marker not encrypted")
            << Members{m(in_folder, MODULE_B, false), marker, m("a.pyo", MODULE_A)} << int(Intact)
            << PASS << unreadable << none;
        // With nothing but the marker and directories, check itself reports that no firmware file
        // was found.
        QTest::newRow("only the marker and directories")
            << Members{m("d/"), m("d/e/"), marker} << int(Intact) << PASS
            << QStringList{QStringLiteral("Errore: nessun file firmware trovato nel pacchetto.")}
            << none;
        QTest::newRow("wrong pass phrase")
            << Members{m("a.pyo", MODULE_A), marker} << int(Intact)
            << QStringLiteral("test-pass-phrase-00000002") << unreadable << none;
        // Each damage row corrupts a.pyo, the first member, after a correct build; every one
        // passes the checks and fails at extraction.
        QTest::newRow("damaged member data")
            << Members{m("a.pyo", MODULE_A), marker} << int(FlipData) << PASS << unreadable << none;
        QTest::newRow("CRC mismatch")
            << Members{m("a.pyo", MODULE_A), marker} << int(WrongCrc) << PASS << unreadable << none;
        QTest::newRow("compression method not supported")
            << Members{m("a.pyo", MODULE_A), marker} << int(UnsupportedMethod) << PASS << unreadable
            << none;
        // Flattening can give duplicate names; both files are kept, in the order they were
        // written.
        QTest::newRow("same last name in two folders: both, in directory order")
            << Members{m("b/x.pyo", MODULE_B), m("a/x.pyo", MODULE_A), marker} << int(Intact)
            << PASS << ok << Files{f("x.pyo", MODULE_B), f("x.pyo", MODULE_A)};
    }
    void packages()
    {
        QFETCH(Members, members);
        QFETCH(int, damage);
        QFETCH(QString, password);
        QFETCH(QStringList, lines);
        QFETCH(Files, files);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.zip"));
        // Always built with PASS; the row's password is used only to extract.
        write_package(path, members, PASS);
        if (damage != Intact) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray zip = f.readAll();
            damage_first_member(zip, Damage(damage));
            // Damage keeps the size, so writing from the start overwrites the whole file.
            f.seek(0);
            f.write(zip);
        }

        Files got;
        // got stays empty when the attempt stops before extraction.
        QCOMPARE(attempt(path, password, &got), lines);
        QCOMPARE(got, files);
    }

    void files_that_are_no_package_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");

        // Four kinds give this fixed line; a folder or a missing path instead give a line starting
        // with open_failed.
        const QString not_zip = QStringLiteral("Errore: il file non è un archivio ZIP valido.");
        QTest::newRow("plain text named .zip") << QStringLiteral("text") << not_zip;
        QTest::newRow("empty file") << QStringLiteral("empty") << not_zip;
        QTest::newRow("archive cut short") << QStringLiteral("truncated") << not_zip;
        QTest::newRow("central directory damaged") << QStringLiteral("central") << not_zip;
        // libzip's own message follows; its wording is libzip's.
        const QString open_failed = QStringLiteral("Errore apertura ZIP: ");
        QTest::newRow("a folder") << QStringLiteral("folder") << open_failed;
        QTest::newRow("no such file") << QStringLiteral("missing") << open_failed;
    }
    void files_that_are_no_package()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.zip"));
        auto put = [&](const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        QByteArray zip;
        // Both start from a real two-member package read back into zip.
        if (kind == QLatin1String("truncated") || kind == QLatin1String("central")) {
            write_package(path, {m("a.pyo", MODULE_A), m(MARKER, "x")}, PASS);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            zip = f.readAll();
        }
        if (kind == QLatin1String("text")) {
            put("Questo non e' un pacchetto firmware.\r\n");
        } else if (kind == QLatin1String("empty")) {
            put({});
        } else if (kind == QLatin1String("truncated")) {
            // Dropping 30 bytes removes the whole 22-byte end record and the 8 bytes before it.
            put(zip.left(zip.size() - 30));
        } else if (kind == QLatin1String("central")) {
            // The first central entry now points its local header beyond the file.
            const qsizetype central = le(zip, zip.size() - 22 + 16, 4);
            // A central entry holds its local header's offset at 42; setting the top byte to 0x7f
            // makes it at least 0x7F000000, about 2 GiB.
            zip[central + 42 + 3] = char(0x7f);
            put(zip);
        } else if (kind == QLatin1String("folder")) {
            // A directory at the package path makes opening fail before any parsing.
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("fw.zip")));
        }

        const QStringList lines = attempt(path, PASS);
        QCOMPARE(lines.size(), 1);
        // Texts ending in ": " are prefixes; the libzip text after them only has to be non-empty.
        if (line.endsWith(QLatin1String(": "))) {
            QVERIFY2(lines[0].startsWith(line) && lines[0].size() > line.size(),
                     qPrintable(lines[0]));
        } else {
            QCOMPARE(lines[0], line);
        }
    }
};

QTEST_APPLESS_MAIN(TestFirmwarePackage)
#include "tst_firmware_package.moc"
