#pragma once

#include <QString>

namespace zova {

inline QString version()
{
    return QStringLiteral("1.0.0");
}

} // namespace zova
