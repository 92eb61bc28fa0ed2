/*
 * Locates the program's data folder and the window icon file on disk. program_folder tries the
 * installed data folder next to the executable, then a bundle layout, then the source folder.
 * find_icon_file takes that folder, picks its resource subfolder, and returns the first candidate
 * icon file that exists.
 */
#include "program_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace zova {

QString program_folder()
{
    const QDir app_dir(QCoreApplication::applicationDirPath());
    // cleanPath folds the ".." steps of the relative part, so the isDir check sees a plain path.
    QString installed = QDir::cleanPath(app_dir.filePath(QStringLiteral(ZOVA_INSTALL_DATA_REL)));
    if (QFileInfo(installed).isDir())
        return installed;
    // A bundle keeps its data beside the executable.
    if (QFileInfo(app_dir.filePath(QStringLiteral("zova"))).isDir() ||
        QFileInfo(app_dir.filePath(QStringLiteral("_internal/zova"))).isDir())
        return app_dir.absolutePath();
    // Returned without checking that the folder exists.
    return QStringLiteral(ZOVA_SOURCE_DIR);
}

QString find_icon_file(const QString& program_folder)
{
    const QDir program(program_folder);
    QString resources = program_folder;
    if (QFileInfo(program.filePath(QStringLiteral("zova"))).isDir())
        resources = program.filePath(QStringLiteral("zova"));
    else if (QFileInfo(program.filePath(QStringLiteral("_internal/zova"))).isDir())
        resources = program.filePath(QStringLiteral("_internal/zova"));

    // canonicalFilePath is empty for a path that does not exist, so the absolute path is used
    // instead. For example, "/opt/app/share" gives the candidate "/opt/Zova/res/Zova.ico".
    QString resolved = QFileInfo(program_folder).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = QDir(program_folder).absolutePath();
    const QStringList candidates{
        QDir(resources).filePath(QStringLiteral("app_logo.png")),
        QDir(resources).filePath(QStringLiteral("favicon.ico")),
        QDir::cleanPath(resolved + QStringLiteral("/../../Zova/res/Zova.ico")),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}
} // namespace zova
