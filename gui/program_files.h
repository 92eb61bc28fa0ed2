#pragma once

#include <QString>

namespace zova {

// The folder of the console's own data files: the installed data folder next to the executable,
// or the source folder when run from the build tree.
QString program_folder();

// The icon file for the window: app_logo.png, then favicon.ico in the resource folder of
// program_folder ("zova", else "_internal/zova", else the folder itself), then Zova/res/Zova.ico
// two levels above it. Empty when none exists.
QString find_icon_file(const QString& program_folder);

} // namespace zova
