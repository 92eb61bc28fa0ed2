#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <QStringList>

namespace spdlog {
class logger;
}

namespace zova {

inline constexpr const char* LOGGER_GUI = "zova.gui";
inline constexpr const char* LOGGER_TRANSPORT = "zova.gui.transport";

struct Options
{
    bool debug = false;
    bool version = false; // "--version": print the version and end
    QStringList qt_args;  // pass-through arguments, in order, without the program name
};

// "--debug=value": the command line cannot be used.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Arguments without the program name.
Options _parse_args(const QStringList& argv);

// Sets up "zova.gui" (and its child "zova.gui.transport", which shares its sinks and level) and
// returns it. Outside debug mode nothing is written anywhere. Idempotent.
std::shared_ptr<spdlog::logger> configure_logging(bool debug);

// The named logger of the console ("zova.gui" or a child "zova.gui.<x>"), created on first use
// with the sinks and level of "zova.gui".
std::shared_ptr<spdlog::logger> get_logger(const std::string& name);

} // namespace zova
