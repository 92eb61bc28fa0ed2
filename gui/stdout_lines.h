#pragma once

#include <QString>

namespace zova {

// One whole line on standard output, from any thread. It takes the lock of the diagnostic log's
// standard-output sink, so a line never breaks into a log record or the other way round.
void print_stdout_line(const QString& line);

} // namespace zova
