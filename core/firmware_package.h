#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct zip; // libzip's archive

namespace zova {

// One file to upload: the last component of its member name and its whole content.
struct FirmwareFile
{
    QString name;
    QByteArray data;
    friend bool operator==(const FirmwareFile&, const FirmwareFile&) = default;
};

// Why a package was refused. message is libzip's own text, for OpenFailed only.
struct PackageFault
{
    enum Kind { NotZip, OpenFailed, NotEncrypted, MarkerMissing, NoFirmwareFiles, Unreadable };
    Kind kind;
    QString message;
    friend bool operator==(const PackageFault&, const PackageFault&) = default;
};

// The line the user is shown for a fault. It never holds the pass phrase.
QString package_fault_line(const PackageFault& fault);

// A firmware package read in the steps the firmware dialog reports one by one: open(), check(),
// extract(). Each step returns the fault that ends the attempt, or nothing; a step is called only
// after the previous one passed. The archive stays open until close() or destruction.
class FirmwarePackage
{
public:
    FirmwarePackage() = default;
    ~FirmwarePackage();
    FirmwarePackage(const FirmwarePackage&) = delete;
    FirmwarePackage& operator=(const FirmwarePackage&) = delete;

    // NotZip for a file that is no ZIP archive or whose central directory is damaged;
    // OpenFailed for any other reason it cannot be opened.
    std::optional<PackageFault> open(const QString& path);
    // In this order: some member is encrypted (NotEncrypted), a member at the root is named
    // exactly marker_name (MarkerMissing), some member besides it is not a directory
    // (NoFirmwareFiles). Nothing is decrypted yet: a wrong pass phrase shows only in extract().
    std::optional<PackageFault> check(const QString& marker_name);
    // Reads every member of upload_list() in full with the pass phrase (UTF-8), checking its CRC.
    // Unreadable when one is not encrypted itself, uses a compression method libzip lacks, or
    // fails to decrypt, inflate or match its CRC.
    std::optional<PackageFault> extract(const QString& password);
    void close();

    // After check(): the full member names to upload, in central-directory order.
    QStringList upload_list() const;
    // After extract(): one entry per name of upload_list(), in the same order.
    const QList<FirmwareFile>& files() const { return files_; }

private:
    struct Member
    {
        quint64 index;
        QString name;
        quint64 size;
        bool encrypted;
    };

    zip* archive_ = nullptr;
    QList<Member> upload_;
    QList<FirmwareFile> files_;
};

// The name a member is uploaded under: what follows its last "/" or "\".
QString firmware_file_name(const QString& member_name);

} // namespace zova
