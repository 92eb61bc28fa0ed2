// bench_multi_firmware: bench_firmware's two-phase firmware upload on 1, 2 and 4 emulators at
// once, each a zova-sim process of its own, reached through its own SerialTransport from its own
// std::thread. The links are independent, so the wall time should not grow with their number.
//
// Run (not part of the CTest suite; about 2 min with the defaults):
//   cmake --build <build dir> --target bench_multi_firmware
//   <build dir>/bench/bench_multi_firmware [--counts 1,2,4] [--runs N] [--files N]
// --runs repeats every count and reports medians (default 1: one upload of the whole package
// takes about 40 s); --files uploads only the package's first N files (default all 6).
// Prints, for each count, the wall time from the common start to the last link's return, its
// ratio over the single link's time with PASS (<= 1.05) or OVER, and the fastest and slowest
// link. Exit status 0 either way; 1 when the benchmark could not run.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "bench_sim.h"

#include "errors.h"
#include "firmware_upload.h"
#include "serial_transport.h"

namespace {

constexpr double TARGET_RATIO = 1.05;

int fail(const QString& message)
{
    return zova::bench::fail("bench_multi_firmware", message);
}

struct LinkRun
{
    qint64 start_ns = 0; // on the shared timer
    qint64 end_ns = 0;
    QString error;
};

struct CountRun
{
    double wall = 0.0; // common start to the last return, seconds
    double fastest = 0.0;
    double slowest = 0.0;
};

// One upload of files on each port at once; throws std::runtime_error naming the first failure.
CountRun upload_on_all(const QStringList& ports, const QList<zova::FirmwareFile>& files)
{
    const auto count = ports.size();
    std::vector<LinkRun> runs(size_t(count), LinkRun{});
    std::latch ready(count);
    QElapsedTimer clock;
    clock.start();
    {
        std::vector<std::jthread> threads;
        for (qsizetype i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                LinkRun& run = runs[size_t(i)];
                std::unique_ptr<zova::SerialTransport> link;
                try {
                    link = std::make_unique<zova::SerialTransport>(ports.at(i));
                    link->open();
                } catch (const std::exception& e) {
                    run.error = QString::fromUtf8(e.what());
                }
                // Opening is not timed: every link starts its upload together.
                ready.arrive_and_wait();
                if (!run.error.isEmpty())
                    return;
                try {
                    run.start_ns = clock.nsecsElapsed();
                    const zova::FirmwareResult result = zova::upload_firmware(*link, files);
                    run.end_ns = clock.nsecsElapsed();
                    if (!result.ok)
                        run.error = zova::firmware_result_lines(result).join(QLatin1Char(' '));
                    link->close();
                } catch (const std::exception& e) {
                    run.error = QString::fromUtf8(e.what());
                }
            });
        }
    }
    CountRun out;
    qint64 first_start = runs.front().start_ns;
    qint64 last_end = 0;
    std::vector<double> each;
    each.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const LinkRun& run = runs[size_t(i)];
        if (!run.error.isEmpty())
            throw std::runtime_error(
                QStringLiteral("%1: %2").arg(ports.at(i), run.error).toStdString());
        first_start = std::min(first_start, run.start_ns);
        last_end = std::max(last_end, run.end_ns);
        each.push_back(double(run.end_ns - run.start_ns) / 1e9);
    }
    out.wall = double(last_end - first_start) / 1e9;
    out.fastest = *std::min_element(each.begin(), each.end());
    out.slowest = *std::max_element(each.begin(), each.end());
    return out;
}

// count emulators, each on a pseudo-terminal of its own; stopped again when run returns.
CountRun run_count(int count, const QList<zova::FirmwareFile>& files)
{
    std::vector<std::unique_ptr<QProcess>> sims;
    const auto stop_all = [&sims] {
        for (auto& sim : sims)
            zova::bench::stop_sim(*sim);
    };
    QStringList ports;
    for (int i = 0; i < count; ++i) {
        sims.push_back(std::make_unique<QProcess>());
        QString error;
        const QString port = zova::bench::start_sim(*sims.back(), error);
        if (port.isEmpty()) {
            stop_all();
            throw std::runtime_error(error.toStdString());
        }
        ports.append(port);
    }
    try {
        const CountRun run = upload_on_all(ports, files);
        stop_all();
        return run;
    } catch (...) {
        stop_all();
        throw;
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the firmware upload on several emulators at once against a single one."));
    parser.addHelpOption();
    const QCommandLineOption counts_option(
        QStringLiteral("counts"), QStringLiteral("Emulator counts, comma separated (1,2,4)."),
        QStringLiteral("list"), QStringLiteral("1,2,4"));
    const QCommandLineOption runs_option(QStringLiteral("runs"),
                                         QStringLiteral("Runs of each count (default 1)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption files_option(
        QStringLiteral("files"), QStringLiteral("Upload the package's first n files (default 6)."),
        QStringLiteral("n"), QStringLiteral("6"));
    parser.addOptions({counts_option, runs_option, files_option});
    parser.process(app);

    std::vector<int> counts;
    for (const QString& piece : parser.value(counts_option).split(QLatin1Char(','))) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (!ok || n < 1 || n > 64)
            return fail(QStringLiteral("--counts: expected numbers from 1 to 64"));
        counts.push_back(n);
    }
    // The ratio is over the single link's time, so one link is always measured.
    if (std::find(counts.begin(), counts.end(), 1) == counts.end())
        counts.insert(counts.begin(), 1);
    bool ok = false;
    const int runs = parser.value(runs_option).toInt(&ok);
    if (!ok || runs < 1)
        return fail(QStringLiteral("--runs: expected a positive number"));
    QList<zova::FirmwareFile> files = zova::bench::firmware_package();
    const int file_count = parser.value(files_option).toInt(&ok);
    if (!ok || file_count < 1 || file_count > files.size())
        return fail(QStringLiteral("--files: expected 1 to %1").arg(files.size()));
    files = files.mid(0, file_count);
    const zova::bench::FirmwareFloor lower = zova::bench::firmware_floor(files);

    std::vector<std::vector<CountRun>> results(counts.size());
    try {
        // Counts interleaved within each run, so drift in the machine's load touches all alike.
        for (int r = 0; r < runs; ++r) {
            for (size_t c = 0; c < counts.size(); ++c)
                results[c].push_back(run_count(counts[c], files));
        }
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }

    const auto medians = [&](size_t c, double CountRun::*field) {
        std::vector<double> values;
        values.reserve(results[c].size());
        for (const CountRun& run : results[c])
            values.push_back(run.*field);
        return median(values);
    };
    const size_t single = size_t(std::find(counts.begin(), counts.end(), 1) - counts.begin());
    const double single_wall = medians(single, &CountRun::wall);
    std::printf("files:  %lld, %lld bytes, each sent twice; %d run%s of each count%s\n",
                static_cast<long long>(files.size()), static_cast<long long>(lower.bytes), runs,
                runs == 1 ? "" : "s", runs == 1 ? "" : " (medians)");
    std::printf("line:   %.3f s (line + waits) per link; single link time/line %.3f\n",
                lower.line + lower.waits, single_wall / (lower.line + lower.waits));
    for (size_t c = 0; c < counts.size(); ++c) {
        const double wall = medians(c, &CountRun::wall);
        const double ratio = wall / single_wall;
        std::printf("ports %2d: wall %8.3f s  ratio %.3f (target <= %.2f) %s  links %.3f .. "
                    "%.3f s\n",
                    counts[c], wall, ratio, TARGET_RATIO, ratio <= TARGET_RATIO ? "PASS" : "OVER",
                    medians(c, &CountRun::fastest), medians(c, &CountRun::slowest));
    }
    return 0;
}
