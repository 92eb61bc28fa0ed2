#pragma once

#include <QString>

namespace zova {

// The project's version, from CMake, so the package and the programs never disagree.
inline QString version()
{
    return QStringLiteral(ZOVA_VERSION);
}

} // namespace zova
