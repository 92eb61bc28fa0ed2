/*
 * Writes the line as UTF-8 plus a newline in one fwrite while holding spdlog's console mutex, then
 * flushes.
 */
#include "stdout_lines.h"

#include <cstdio>
#include <mutex>

#include <spdlog/details/console_globals.h>

namespace zova {

void print_stdout_line(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(spdlog::details::console_mutex::mutex());
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace zova
