// zova-sim: the emulated ZOVA LTE device on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <exception>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include "pty_server.h"
#include "sim_device.h"
#include "text.h"

namespace {

// The handler sets this flag, and it is handed to the server's run loop as its stop request.
volatile std::sig_atomic_t stop_requested = 0;

// The handler only sets the flag; everything else happens outside it.
void on_signal(int)
{
    stop_requested = 1;
}

// Bad option values, a failed file open and any std::exception from the server end here with exit
// status 2.
void die(const QString& message)
{
    std::fprintf(stderr, "zova-sim: %s\n", qPrintable(message));
    std::exit(2);
}

// An absent option gives fallback; "1.5" gives 1.5, while "-1" or "soon" ends the program.
double seconds_option(const QCommandLineParser& p, const QString& name, double fallback)
{
    if (!p.isSet(name))
        return fallback;
    bool ok = false;
    const double v = p.value(name).toDouble(&ok);
    if (!ok || v < 0)
        die(QStringLiteral("--%1: expected a number of seconds >= 0, got \"%2\"")
                .arg(name, p.value(name)));
    return v;
}

// The bounds are inclusive: with min 0 and max 99, "--csq=99" passes, and "--csq=100" or any
// non-integer text ends the program.
qint64 int_option(const QCommandLineParser& p, const QString& name, qint64 fallback, qint64 min,
                  qint64 max)
{
    if (!p.isSet(name))
        return fallback;
    bool ok = false;
    const qint64 v = p.value(name).toLongLong(&ok);
    if (!ok || v < min || v > max)
        die(QStringLiteral("--%1: expected an integer from %2 to %3, got \"%4\"")
                .arg(name)
                .arg(min)
                .arg(max)
                .arg(p.value(name)));
    return v;
}

// Only the integers 0 and 1 are accepted, and the fallback goes in as 0 or 1.
bool bit_option(const QCommandLineParser& p, const QString& name, bool fallback)
{
    return int_option(p, name, fallback ? 1 : 0, 0, 1) == 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // The application is built first because the parser's process() reads the arguments from it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zova-sim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Emulated ZOVA LTE device served on a pseudo-terminal.\n"
        "Prints the port's path on the first line of standard output and serves until SIGINT or "
        "SIGTERM (exit status 0). Exit status 2: bad option or no pseudo-terminal.\n"
        "Pacing is on by default: 11520 bytes/s each way, as 115200 baud 8N1."));
    p.addHelpOption();
    // An empty value name makes the option a switch that takes no value.
    auto add = [&p](const QString& name, const QString& help, const QString& value = QString()) {
        p.addOption(QCommandLineOption(name, help, value));
    };
    add(QStringLiteral("link"),
        QStringLiteral("Also reach the port through a symbolic link at <path> "
                       "(replaces a stale link; removed at exit)."),
        QStringLiteral("path"));
    add(QStringLiteral("no-pacing"),
        QStringLiteral("Deliver bytes at once instead of at the line rate."));
    add(QStringLiteral("rate"),
        QStringLiteral("Line rate in bytes per second each way (default 11520)."),
        QStringLiteral("bytes"));
    add(QStringLiteral("latency"), QStringLiteral("Seconds before each reply starts (default 0)."),
        QStringLiteral("seconds"));
    add(QStringLiteral("mode"), QStringLiteral("Initial mode: script (default) or at."),
        QStringLiteral("mode"));
    add(QStringLiteral("no-start-script"),
        QStringLiteral(
            "No start script configured: AT#EXECSCR fails until AT#ESCRIPT=\"main.py\"."));
    add(QStringLiteral("input"), QStringLiteral("Initial digital input, 0 (default) or 1."),
        QStringLiteral("0|1"));
    add(QStringLiteral("relay"), QStringLiteral("Initial relay output, 0 (default) or 1."),
        QStringLiteral("0|1"));
    add(QStringLiteral("config"), QStringLiteral("Initial content of the device file \"config\"."),
        QStringLiteral("file"));
    add(QStringLiteral("operator"), QStringLiteral("Network operator name (default \"I TIM\")."),
        QStringLiteral("name"));
    add(QStringLiteral("csq"), QStringLiteral("Signal quality 0-31 or 99 (default 18)."),
        QStringLiteral("n"));
    add(QStringLiteral("firmware"), QStringLiteral("Firmware version (default 1.4.2)."),
        QStringLiteral("version"));
    add(QStringLiteral("number"), QStringLiteral("SIM phone number (default +393331234567)."),
        QStringLiteral("number"));
    add(QStringLiteral("reboot-time"),
        QStringLiteral("Seconds the device is deaf after AT#REBOOT (default 3)."),
        QStringLiteral("seconds"));
    add(QStringLiteral("silent"), QStringLiteral("Fault: answer nothing at all."));
    add(QStringLiteral("garbage"),
        QStringLiteral("Fault: <n> noise bytes (0x80-0xFF) before every reply."),
        QStringLiteral("n"));
    add(QStringLiteral("seed"), QStringLiteral("Seed of the noise (default 1)."),
        QStringLiteral("n"));
    add(QStringLiteral("error-on"),
        QStringLiteral("Fault: answer \"ERROR\" to commands starting with <prefix> (repeatable; "
                       "\"*\" for every command)."),
        QStringLiteral("prefix"));
    add(QStringLiteral("prompt-delay"),
        QStringLiteral("Fault: send the upload prompt \">>>\" this many seconds late."),
        QStringLiteral("seconds"));
    add(QStringLiteral("no-prompt"),
        QStringLiteral("Fault: never send the upload prompt (the content is still taken)."));
    add(QStringLiteral("drop-after"),
        QStringLiteral("Fault: after receiving <n> bytes, close the port for good and exit."),
        QStringLiteral("n"));
    add(QStringLiteral("misreport-size"),
        QStringLiteral("Fault: AT#LSCRIPT reports sizes off by <n> bytes (may be negative)."),
        QStringLiteral("n"));
    add(QStringLiteral("misreport-file"),
        QStringLiteral("Only misreport (and misread) this file (default: every file)."),
        QStringLiteral("name"));
    add(QStringLiteral("misread-size"),
        QStringLiteral("Fault: AT#RSCRIPT reads files back <n> bytes longer, padded with '#', or "
                       "shorter when negative (write --misread-size=-N)."),
        QStringLiteral("n"));
    add(QStringLiteral("stall-reading"),
        QStringLiteral("Fault: stop reading the port, so the peer's writes fill it and block, as "
                       "on a line held by flow control."));
    add(QStringLiteral("stall-after"),
        QStringLiteral("Fault: stop reading the port after receiving <n> bytes (implies "
                       "--stall-reading)."),
        QStringLiteral("n"));
    add(QStringLiteral("command-log"),
        QStringLiteral("Append every command line received to <file>, one b'...' line each, "
                       "flushed at once."),
        QStringLiteral("file"));
    add(QStringLiteral("verbose"), QStringLiteral("Trace commands, replies and events on stderr."));
    // process() answers --help by itself, and positional arguments are refused just below.
    p.process(app);
    if (!p.positionalArguments().isEmpty())
        die(QStringLiteral("unexpected argument \"%1\"").arg(p.positionalArguments().first()));

    zova::SimOptions o;
    // --no-pacing wins over --rate and gives 0, meaning delivery at once; otherwise the rate is 1
    // to 100000000 bytes per second.
    o.bytes_per_second = p.isSet(QStringLiteral("no-pacing"))
                             ? 0.0
                             : double(int_option(p, QStringLiteral("rate"), 11520, 1, 100000000));
    o.latency = seconds_option(p, QStringLiteral("latency"), 0.0);
    const QString mode = p.value(QStringLiteral("mode"));
    // Only an empty value, "script" or "at" gets past this check.
    if (!mode.isEmpty() && mode != QLatin1String("script") && mode != QLatin1String("at"))
        die(QStringLiteral("--mode: expected script or at, got \"%1\"").arg(mode));
    // An absent --mode therefore means script mode.
    o.script_mode = mode != QLatin1String("at");
    o.start_script_set = !p.isSet(QStringLiteral("no-start-script"));
    o.input = bit_option(p, QStringLiteral("input"), false);
    o.relay = bit_option(p, QStringLiteral("relay"), false);
    if (p.isSet(QStringLiteral("config"))) {
        QFile f(p.value(QStringLiteral("config")));
        if (!f.open(QIODevice::ReadOnly))
            die(QStringLiteral("--config: %1: %2").arg(f.fileName(), f.errorString()));
        // The whole file becomes the device's initial config; an unreadable file ends the program
        // with its name and the reason.
        o.config = f.readAll();
    }
    if (p.isSet(QStringLiteral("operator")))
        o.operator_name = p.value(QStringLiteral("operator"));
    // The default is 18, and any integer from 0 to 99 is accepted here.
    o.csq = int(int_option(p, QStringLiteral("csq"), 18, 0, 99));
    if (p.isSet(QStringLiteral("firmware")))
        o.firmware = p.value(QStringLiteral("firmware"));
    if (p.isSet(QStringLiteral("number")))
        o.number = p.value(QStringLiteral("number"));
    o.reboot_time = seconds_option(p, QStringLiteral("reboot-time"), 3.0);
    o.silent = p.isSet(QStringLiteral("silent"));
    // At most one million noise bytes come before each reply.
    o.garbage = int(int_option(p, QStringLiteral("garbage"), 0, 0, 1000000));
    // The bounds 0 to 0xffffffff keep the value inside quint32.
    o.seed = quint32(int_option(p, QStringLiteral("seed"), 1, 0, 0xffffffffLL));
    // Every --error-on given is kept, in order.
    o.error_on = p.values(QStringLiteral("error-on"));
    o.prompt_delay = seconds_option(p, QStringLiteral("prompt-delay"), 0.0);
    o.no_prompt = p.isSet(QStringLiteral("no-prompt"));
    // Without the option this stays -1, a value the option itself can never give because its
    // minimum is 0.
    o.drop_after = int_option(p, QStringLiteral("drop-after"), -1, 0, Q_INT64_C(1) << 50);
    o.misreport_size = int_option(p, QStringLiteral("misreport-size"), 0, -(Q_INT64_C(1) << 40),
                                  Q_INT64_C(1) << 40);
    o.misreport_file = p.value(QStringLiteral("misreport-file"));
    // This is limited to plus or minus 2^22 = 4194304 bytes, against 2^40 for --misreport-size.
    o.misread_size =
        int_option(p, QStringLiteral("misread-size"), 0, -(Q_INT64_C(1) << 22), Q_INT64_C(1) << 22);
    o.stall_after = int_option(p, QStringLiteral("stall-after"), 0, 0, Q_INT64_C(1) << 50);
    // --stall-after on its own also turns stall_reading on.
    o.stall_reading =
        p.isSet(QStringLiteral("stall-reading")) || p.isSet(QStringLiteral("stall-after"));
    // The boot time is taken once at start-up, before any server exists.
    o.boot_time = QDateTime::currentDateTime();

    QFile command_log;
    if (p.isSet(QStringLiteral("command-log"))) {
        command_log.setFileName(p.value(QStringLiteral("command-log")));
        // The log is opened for append, so an existing file keeps its lines.
        if (!command_log.open(QIODevice::Append))
            die(QStringLiteral("--command-log: %1: %2")
                    .arg(command_log.fileName(), command_log.errorString()));
    }

    // Signals are blocked except while the server waits in ppoll, so none is missed.
    sigset_t blocked, poll_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    // sigprocmask saves the previous mask into poll_mask; removing SIGINT and SIGTERM from it
    // gives the mask the server's ppoll uses to let them in while waiting.
    sigprocmask(SIG_BLOCK, &blocked, &poll_mask);
    sigdelset(&poll_mask, SIGINT);
    sigdelset(&poll_mask, SIGTERM);
    struct sigaction sa
    {
    };
    // sa is zero-initialised, so no flags are set and no other signal is blocked during the
    // handler.
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed peer fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    auto clock = zova::real_clock();
    zova::SimDevice device(clock, o);
    if (p.isSet(QStringLiteral("verbose"))) {
        // Each trace line is prefixed by the clock's now() with three decimals, as in "[12.345]
        // ...".
        device.set_trace([clock](const QString& line) {
            std::fprintf(stderr, "[%.3f] %s\n", clock->now(), qPrintable(line));
        });
    }
    if (command_log.isOpen()) {
        // Flushed line by line: a test reads the file while the device runs.
        device.set_command_log([&command_log](const QByteArray& cmd) {
            // Each command becomes one line in the form byte_literal gives, converted to Latin-1
            // and ended by a newline.
            command_log.write(zova::byte_literal(cmd).toLatin1() + '\n');
            command_log.flush();
        });
    }
    try {
        // Anything these calls throw as std::exception reaches die and exits with status 2.
        zova::PtyServer server(device, *clock);
        server.open();
        if (p.isSet(QStringLiteral("link")))
            server.place_link(p.value(QStringLiteral("link")));
        // The path is flushed at once, so a process reading this output gets it before serving
        // begins.
        std::printf("%s\n", qPrintable(server.slave_path()));
        std::fflush(stdout);
        // A dropped link is reported on stderr with the --drop-after count, but the exit status
        // stays 0.
        if (server.run(&stop_requested, &poll_mask) == zova::PtyServer::End::LinkDropped)
            std::fprintf(stderr, "zova-sim: link dropped after %lld bytes\n",
                         static_cast<long long>(o.drop_after));
    } catch (const std::exception& e) {
        die(QString::fromUtf8(e.what()));
    }
    // Reached after a stop signal or a dropped link.
    return 0;
}
