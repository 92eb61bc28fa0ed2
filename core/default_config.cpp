/*
 * Builds the factory configuration as one Config aggregate, filled positionally in the order of
 * Config's members.
 */
#include "default_config.h"

namespace zova {

Config default_config()
{
    // The four texts with only $POD come before the four that also carry $IN and $OUT, so
    // reordering Config's members would silently swap them.
    return Config{
        QString(),
        QStringList(),
        true,
        true,
        QStringLiteral("DISTACCO utenza $POD"),
        QStringLiteral("RIPRISTINO utenza $POD"),
        QStringLiteral("utenza $POD stato Input - Output"),
        QStringLiteral("RESET utenza $POD"),
        QStringLiteral("utenza $POD distaccata - Input=$IN - Output=$OUT"),
        QStringLiteral("utenza $POD ripristinata - Input=$IN - Output=$OUT"),
        QStringLiteral("utenza $POD stato - Input=$IN - Output=$OUT"),
        QStringLiteral("utenza $POD RESET $ESITO - Input=$IN - Output=$OUT"),
    };
}

} // namespace zova
