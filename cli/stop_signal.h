#pragma once

// Ctrl-C and SIGTERM as a request to stop, for the commands that run until told (status --watch):
// the handler only raises a flag, which the loop reads between readings.
namespace zova::cli {

void catch_stop_signals();
bool stop_requested();

} // namespace zova::cli
