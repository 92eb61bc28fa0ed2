#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Firmware packages made on the spot with libzip, with traditional PKWARE encryption.
namespace zova::test {

struct PackageMember
{
    QString name; // a name ending in "/" makes a directory entry
    QByteArray data;
    bool encrypted = true;
};

// Writes a ZIP archive at path, members in the order given (deflated; directory entries never
// encrypted). Throws std::runtime_error with libzip's message when it cannot.
void write_package(const QString& path, const QList<PackageMember>& members,
                   const QString& password);

} // namespace zova::test
