/*
 * Parses the command line and builds the "zova.gui" family of spdlog loggers, creating and
 * configuring them under one recursive mutex. get_logger registers a logger with no sinks, so it
 * writes nothing; a child of "zova.gui" also takes the parent's sinks and level when it is
 * created. In debug mode configure_logging gives "zova.gui" and every child already registered a
 * console sink and a log file; otherwise it leaves them silent. Children created afterwards copy
 * that set-up through get_logger.
 */
#include "startup.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace zova {

namespace {

const QString FLAG = QStringLiteral("--debug");

// Debian's spdlog ignores SPDLOG_LEVEL_NAMES, so the upper-case level comes from a flag of ours.
class UpperLevelFlag final : public spdlog::custom_flag_formatter
{
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override
    {
        // Levels outside the switch, such as off, keep this default and print as INFO.
        const char* name = "INFO";
        switch (msg.level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            name = "DEBUG";
            break;
        case spdlog::level::info:
            name = "INFO";
            break;
        case spdlog::level::warn:
            name = "WARNING";
            break;
        case spdlog::level::err:
            name = "ERROR";
            break;
        case spdlog::level::critical:
            name = "CRITICAL";
            break;
        default:
            break;
        }
        dest.append(name, name + std::char_traits<char>::length(name));
    }
    std::unique_ptr<custom_flag_formatter> clone() const override
    {
        return std::make_unique<UpperLevelFlag>();
    }
};

// It is recursive because configure_logging holds it while calling get_logger, and get_logger
// calls itself for the parent "zova.gui".
std::recursive_mutex& registry_mutex()
{
    static std::recursive_mutex m;
    return m;
}

std::shared_ptr<spdlog::logger> make_logger(const std::string& name)
{
    auto logger = std::make_shared<spdlog::logger>(name);
    // Unconfigured: nothing is written anywhere.
    logger->set_level(spdlog::level::critical);
    spdlog::register_logger(logger);
    return logger;
}

// "zova.gui.transport" matches, while "zova.gui" itself and "zova.guix" do not, because of the
// trailing dot.
bool is_child_of_gui(const std::string& name)
{
    const std::string prefix = std::string(LOGGER_GUI) + '.';
    return name.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Only the exact "--version" sets version. "--de" sets debug and "--debug=1" throws UsageError,
// while "-d" or "--debugx" pass through to qt_args unchanged.
Options _parse_args(const QStringList& argv)
{
    Options options;
    for (const QString& arg : argv) {
        if (arg == QLatin1String("--version")) {
            options.version = true;
            continue;
        }
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        // Any leading part of the flag that keeps both dashes stands for it: "--d" .. "--debug".
        const bool is_flag = name.size() >= 3 && FLAG.startsWith(name);
        if (!is_flag) {
            options.qt_args.append(arg);
            continue;
        }
        if (eq >= 0)
            throw UsageError("argument --debug: ignored explicit argument '" +
                             arg.mid(eq + 1).toStdString() + "'");
        options.debug = true;
    }
    return options;
}

std::shared_ptr<spdlog::logger> get_logger(const std::string& name)
{
    std::lock_guard lock(registry_mutex());
    // A logger already registered is returned as it is, so every caller of one name shares one
    // object and its set-up.
    if (auto existing = spdlog::get(name))
        return existing;
    auto logger = make_logger(name);
    if (is_child_of_gui(name)) {
        // A child writes through its parent's sinks at its parent's threshold.
        auto parent = get_logger(LOGGER_GUI);
        logger->sinks() = parent->sinks();
        logger->set_level(parent->level());
        // Each record is flushed at once, as the debug loggers are in configure_logging.
        logger->flush_on(spdlog::level::trace);
    }
    return logger;
}

std::shared_ptr<spdlog::logger> configure_logging(bool debug)
{
    std::lock_guard lock(registry_mutex());
    auto gui = get_logger(LOGGER_GUI);
    // A second call finds the sinks already in place and changes nothing, whatever debug it is
    // given.
    if (!gui->sinks().empty())
        return gui;
    if (!debug) {
        gui->set_level(spdlog::level::critical);
        return gui;
    }

    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The '*' flag prints the upper-case level word, such as "[WARNING]", after the time with
    // milliseconds and before the logger name.
    formatter->add_flag<UpperLevelFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e [%*] %n: %v");
    // Throws spdlog::spdlog_ex when the file cannot be opened; start-up stops then.
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>("zova_gui_debug.log", false);
    auto console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    // Each sink gets its own copy of the formatter and lets every level through, so only the
    // loggers' debug level filters.
    for (const auto& sink : std::initializer_list<spdlog::sink_ptr>{console, file}) {
        sink->set_formatter(formatter->clone());
        sink->set_level(spdlog::level::trace);
    }

    auto configure = [&](const std::shared_ptr<spdlog::logger>& logger) {
        logger->sinks() = {console, file};
        logger->set_level(spdlog::level::debug);
        logger->flush_on(spdlog::level::trace);
    };
    configure(gui);
    // Children registered before this call get the same sinks and level here.
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& logger) {
        if (is_child_of_gui(logger->name()))
            configure(logger);
    });
    return gui;
}

} // namespace zova
