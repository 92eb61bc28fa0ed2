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

// Firmware content made of short CR-ended lines: should the emulator refuse a write header, it
// takes the content as command lines, so the rollback's commands still arrive as lines of their
// own.
QByteArray lines_of(char c, int lines);

} // namespace zova::test
