// bench_startup: the console's start-up and memory against a bare Qt Widgets program
// (bench_bare_window: an empty QMainWindow of the console's size), side by side under X.
//
// Run (not part of the CTest suite; about 20 s with the defaults):
//   cmake --build <build dir> --target bench_startup
//   <build dir>/bench/bench_startup [--runs N] [--settle-ms MS]
// Each program is started N times (default 7), the two interleaved, each after one untimed warm
// run. Watched from outside through the X server, never by a switch inside the console: "mapped"
// is fork/exec to the window's MapNotify, "shown" to the first drawing in it (DAMAGE). Memory is
// read --settle-ms (default 1000) after "shown": VmRSS from /proc/PID/status and Pss from
// /proc/PID/smaps_rollup. Prints the medians and ratios with PASS or OVER against 1.15 (shown)
// and 1.2 (RSS). Exit status 0 either way; 1 when the benchmark could not run.
//
// Uses $DISPLAY when set, otherwise a private Xvfb. The console starts without a device (no
// ZOVA_EXTRA_PORTS), in a temporary folder, as scripts/run would start it apart from the emulator.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "x_observer.h"

namespace {

using zova::bench::Clock;

constexpr double TARGET_STARTUP = 1.15;
constexpr double TARGET_MEMORY = 1.2;
constexpr auto WINDOW_TIMEOUT = std::chrono::seconds(20);

int fail(const std::string& message)
{
    std::fprintf(stderr, "bench_startup: %s\n", message.c_str());
    return 1;
}

struct Sample
{
    double mapped_ms = 0;
    double shown_ms = 0;
    double rss_kib = 0;
    double pss_kib = 0;
};

// The first number on the line that starts with key, in kB; 0 when absent.
double proc_kib(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            std::istringstream fields(line.substr(key.size()));
            double value = 0;
            fields >> value;
            return value;
        }
    }
    return 0;
}

pid_t spawn(const std::string& program, const std::string& display, const std::string& folder,
            bool quiet)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("ZOVA_EXTRA_PORTS");
    if (::chdir(folder.c_str()) != 0)
        ::_exit(127);
    if (quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

// SIGTERM closes the console as "Esci" does; a program that does not end is killed.
void stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || done < 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::optional<Sample> run_once(zova::bench::XObserver& x, const std::string& program,
                               const std::string& display, const std::string& folder,
                               std::chrono::milliseconds settle, bool quiet)
{
    x.drain();
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(program, display, folder, quiet);
    if (pid < 0)
        return std::nullopt;
    const auto times = x.wait_for_window(pid, WINDOW_TIMEOUT);
    if (!times) {
        stop(pid);
        return std::nullopt;
    }
    std::this_thread::sleep_for(settle);
    const std::string proc = "/proc/" + std::to_string(pid);
    Sample s;
    s.mapped_ms = std::chrono::duration<double, std::milli>(times->mapped - start).count();
    s.shown_ms = std::chrono::duration<double, std::milli>(times->painted - start).count();
    s.rss_kib = proc_kib(proc + "/status", "VmRSS:");
    s.pss_kib = proc_kib(proc + "/smaps_rollup", "Pss:");
    stop(pid);
    return s;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

template <typename F> double median_of(const std::vector<Sample>& samples, F field)
{
    std::vector<double> values;
    values.reserve(samples.size());
    for (const Sample& s : samples)
        values.push_back(field(s));
    return median(values);
}

void usage()
{
    std::printf("usage: bench_startup [--runs N] [--settle-ms MS] [--console PATH] "
                "[--bare PATH] [--show-output]\n");
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 7;
    int settle_ms = 1000;
    std::string console = ZOVA_CONSOLE_PATH;
    std::string bare = ZOVA_BARE_PATH;
    bool quiet = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--runs" && has_value)
            runs = std::atoi(argv[++i]);
        else if (arg == "--settle-ms" && has_value)
            settle_ms = std::atoi(argv[++i]);
        else if (arg == "--console" && has_value)
            console = argv[++i];
        else if (arg == "--bare" && has_value)
            bare = argv[++i];
        else if (arg == "--show-output")
            quiet = false;
        else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 1;
        }
    }
    if (runs < 1 || settle_ms < 0)
        return fail("--runs must be at least 1 and --settle-ms not negative");
    // The programs start in a temporary folder.
    for (std::string* program : {&console, &bare}) {
        char* resolved = ::realpath(program->c_str(), nullptr);
        if (!resolved)
            return fail(*program + ": no such program");
        *program = resolved;
        std::free(resolved);
    }

    char folder_template[] = "/tmp/bench_startup.XXXXXX";
    const char* made = ::mkdtemp(folder_template);
    if (!made)
        return fail("cannot make a temporary folder");
    const std::string folder = made;

    pid_t xvfb = -1;
    int status = 0;
    try {
        const char* env_display = std::getenv("DISPLAY");
        const std::string display =
            env_display && *env_display ? std::string(env_display) : zova::bench::start_xvfb(xvfb);
        zova::bench::XObserver x(display);
        const std::chrono::milliseconds settle(settle_ms);

        std::vector<Sample> console_samples;
        std::vector<Sample> bare_samples;
        // Untimed warm runs: the first start of each reads its libraries from disk.
        for (int round = -1; round < runs; ++round) {
            // Alternate which goes first, so neither always follows the other.
            const bool console_first = round % 2 != 0;
            for (int k = 0; k < 2; ++k) {
                const bool is_console = (k == 0) == console_first;
                const std::string& program = is_console ? console : bare;
                const auto sample = run_once(x, program, display, folder, settle, quiet);
                if (!sample)
                    throw std::runtime_error(program + ": no window appeared (run with "
                                                       "--show-output to see its messages)");
                if (round >= 0)
                    (is_console ? console_samples : bare_samples).push_back(*sample);
            }
        }

        const auto mapped = [](const Sample& s) { return s.mapped_ms; };
        const auto shown = [](const Sample& s) { return s.shown_ms; };
        const auto rss = [](const Sample& s) { return s.rss_kib; };
        const auto pss = [](const Sample& s) { return s.pss_kib; };
        const double c_mapped = median_of(console_samples, mapped);
        const double b_mapped = median_of(bare_samples, mapped);
        const double c_shown = median_of(console_samples, shown);
        const double b_shown = median_of(bare_samples, shown);
        const double c_rss = median_of(console_samples, rss);
        const double b_rss = median_of(bare_samples, rss);
        const double c_pss = median_of(console_samples, pss);
        const double b_pss = median_of(bare_samples, pss);

        std::printf("display: %s, %d runs each (medians), memory %d ms after shown\n",
                    display.c_str(), runs, settle_ms);
        std::printf("%-8s %12s %12s %8s\n", "", "console", "bare", "ratio");
        std::printf("%-8s %9.1f ms %9.1f ms %8.3f\n", "mapped", c_mapped, b_mapped,
                    c_mapped / b_mapped);
        std::printf("%-8s %9.1f ms %9.1f ms %8.3f (target <= %.2f) %s\n", "shown", c_shown, b_shown,
                    c_shown / b_shown, TARGET_STARTUP,
                    c_shown / b_shown <= TARGET_STARTUP ? "PASS" : "OVER");
        std::printf("%-8s %8.0f KiB %8.0f KiB %8.3f (target <= %.2f) %s\n", "rss", c_rss, b_rss,
                    c_rss / b_rss, TARGET_MEMORY, c_rss / b_rss <= TARGET_MEMORY ? "PASS" : "OVER");
        std::printf("%-8s %8.0f KiB %8.0f KiB %8.3f\n", "pss", c_pss, b_pss, c_pss / b_pss);
    } catch (const std::exception& e) {
        status = fail(e.what());
    }
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    ::rmdir(folder.c_str());
    return status;
}
