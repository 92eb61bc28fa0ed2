// The console's command line: any arguments either parse or give a usage error, and what Qt is
// handed is exactly the arguments that do not name the debug flag, in order.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QStringList>

#include "fuzz_check.h"
#include "startup.h"

using namespace zova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Arguments are separated by NUL bytes, as in argv.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList args;
    for (const QByteArray& part : bytes.split('\0'))
        args.append(QString::fromLocal8Bit(part));

    const QString flag = QStringLiteral("--debug");
    QStringList others;
    bool named = false;
    bool with_value = false;
    for (const QString& arg : std::as_const(args)) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        if (name.size() >= 3 && flag.startsWith(name)) {
            named = true;
            with_value = with_value || eq >= 0;
        } else {
            others.append(arg);
        }
    }

    try {
        const Options options = _parse_args(args);
        FUZZ_CHECK(!with_value);
        FUZZ_CHECK(options.debug == named);
        FUZZ_CHECK(options.qt_args == others);
    } catch (const UsageError& e) {
        FUZZ_CHECK(with_value);
        FUZZ_CHECK(e.what()[0] != '\0');
    }
    return 0;
}
