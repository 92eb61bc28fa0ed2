// The command set: the main script's words, the modem's AT commands, and booting.
#include "sim_device.h"

#include <algorithm>

#include <QRegularExpression>

#include "sim_device_p.h"
#include "text.h"

namespace zova {

using namespace sim;

namespace {

// Returns the text between double quotes that must open exactly at from and close at the very end
// of cmd. A lone quote, a missing quote or trailing text after the closing quote gives an empty
// array, which callers treat as a refused name. For example, AT#RSCRIPT="log.txt" with from 11
// yields log.txt, and "" yields empty.
QByteArray quoted_arg(const QByteArray& cmd, qsizetype from)
{
    const QByteArray rest = cmd.mid(from);
    if (rest.size() < 2 || !rest.startsWith('"') || !rest.endsWith('"'))
        return {};
    return rest.mid(1, rest.size() - 2);
}

} // namespace

// An entry of "*" fails every command that reaches this check. Other entries match as a plain,
// case-sensitive prefix of the stripped command, so an entry "AT#R" does not catch "at#rscript".
bool SimDevice::answers_error(const QByteArray& cmd) const
{
    for (const QString& prefix : options_.error_on) {
        if (prefix == QLatin1String("*") || cmd.startsWith(prefix.toLatin1()))
            return true;
    }
    return false;
}

// Runs once per ended line. Silent mode drops everything after the trace. Error injection comes
// only after the mode filter, so words nobody listens to stay unanswered even when error_on holds
// "*".
void SimDevice::process_line(const QByteArray& line, double t)
{
    const QByteArray cmd = strip_ascii(line);
    if (trace_)
        trace(QStringLiteral("<- ") + byte_literal(cmd));
    if (cmd.isEmpty() || options_.silent)
        return;
    // AT is recognised in any letter case, but the exec line must match byte for byte.
    const bool at = cmd.toUpper().startsWith("AT");
    const bool exec_main = cmd == "exec(open('/usr/main.py').read())";
    // Without the main script only the modem's interpreter listens: script words go unanswered.
    if (!script_mode_ && !at && !exec_main)
        return;
    // An injected error replaces the real effect, so the command changes no state.
    if (answers_error(cmd)) {
        reply(ERROR_LINE, t);
        return;
    }
    if (at) {
        at_command(cmd, t);
    } else if (!script_mode_) {
        // The exec line starts the script only if main.py is stored; otherwise it answers a
        // traceback and the mode stays as it was.
        if (files_.count(MAIN_PY)) {
            script_mode_ = true;
            log_event(COMPLETE_LOG, QStringLiteral("script avviato"), t);
            reply(QByteArrayLiteral("--->start\r\n"), t);
        } else {
            reply(QByteArrayLiteral("Traceback (most recent call last):\r\n"
                                    "IOError: [Errno 2] No such file: '/usr/main.py'\r\n"),
                  t);
        }
    } else {
        script_word(cmd, t);
    }
}

// Script words are exact, case-sensitive matches; anything unknown, including a word with trailing
// arguments that no branch expects, answers ERROR.
void SimDevice::script_word(const QByteArray& cmd, double t)
{
    auto doc = [&](const QString& file) { reply(document(file), t); };
    if (cmd == "vivo") {
        reply(OK_LINE, t);
    } else if (cmd == "check") {
        reply(QStringLiteral("Input=%1 - Output=%2\r\nOK\r\n")
                  .arg(int(input_))
                  .arg(int(relay_))
                  .toLatin1(),
              t);
    } else if (cmd == "cops") {
        reply(
            QStringLiteral("+COPS: 0,0,\"%1\",7\r\nOK\r\n").arg(options_.operator_name).toLatin1(),
            t);
    } else if (cmd == "csq") {
        reply(QStringLiteral("+CSQ: %1,99\r\nOK\r\n").arg(options_.csq).toLatin1(), t);
    } else if (cmd == "config") {
        doc(CONFIG);
    } else if (cmd == "log") {
        doc(SMS_LOG);
    } else if (cmd == "completelog") {
        doc(COMPLETE_LOG);
    } else if (cmd == "bootlog") {
        doc(BOOT_LOG);
    } else if (cmd == "distacco" || cmd == "ripristino") {
        // The new relay state is written to the state file before it is logged and acknowledged.
        relay_ = cmd == "distacco";
        store_state_file();
        log_event(COMPLETE_LOG,
                  relay_ ? QStringLiteral("distacco da seriale - uscita attivata")
                         : QStringLiteral("ripristino da seriale - uscita disattivata"),
                  t);
        reply(OK_LINE, t);
    } else if (cmd == "watchdog") {
        log_event(COMPLETE_LOG, QStringLiteral("watchdog azzerato"), t);
        reply(OK_LINE, t);
    } else if (cmd == "azzeraconf") {
        // Creates the config file if it was deleted; it is appended to order_ only when absent, so
        // the listing never shows it twice.
        files_[CONFIG].data = factory_config_text();
        if (!order_.contains(CONFIG))
            order_.append(CONFIG);
        log_event(COMPLETE_LOG, QStringLiteral("configurazione di fabbrica ripristinata"), t);
        reply(OK_LINE, t);
    } else if (cmd == "azzeralog" || cmd.startsWith("azzeralog ")) {
        // "azzeralog " is 10 bytes, so mid(10) is the type. The bare word means sms, and
        // clear_logs decides whether the type is valid.
        const QString type =
            cmd == "azzeralog" ? QStringLiteral("sms") : QString::fromLatin1(cmd.mid(10)).trimmed();
        reply(clear_logs(type) ? OK_LINE : ERROR_LINE, t);
    } else if (cmd == "uptime") {
        // Uptime counts whole seconds since the last boot, truncated. The start time is boot_time,
        // which is taken as the wall time at clock_origin_, plus the offset of the boot. Example:
        // boot_clock_ 30 s after the origin gives boot_time plus 30000 ms.
        const auto seconds = qint64(t - boot_clock_);
        const QDateTime started =
            options_.boot_time.addMSecs(qint64((boot_clock_ - clock_origin_) * 1000));
        reply(QStringLiteral("uptime: %1 s - avvio: %2\r\nOK\r\n")
                  .arg(seconds)
                  .arg(started.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")))
                  .toLatin1(),
              t);
    } else if (cmd == "firmware") {
        reply(QStringLiteral("FW %1\r\nOK\r\n").arg(options_.firmware).toLatin1(), t);
    } else if (cmd == "numero") {
        reply(QStringLiteral("+CNUM: \"\",\"%1\",145\r\nOK\r\n").arg(options_.number).toLatin1(),
              t);
    } else if (cmd == "stop") {
        // After stop, script words go unheard again until the exec line or AT#EXECSCR starts the
        // script.
        script_mode_ = false;
        log_event(COMPLETE_LOG, QStringLiteral("script fermato"), t);
        reply(QByteArrayLiteral("--->stop\r\n"), t);
    } else {
        reply(ERROR_LINE, t);
    }
}

void SimDevice::at_command(const QByteArray& cmd, double t)
{
    // upper is used only for matching. Arguments are read from cmd, so file names keep their case.
    const QByteArray upper = cmd.toUpper();
    auto arg_of = [&](const char* name) { return quoted_arg(cmd, qsizetype(qstrlen(name))); };

    if (upper == "AT" || upper == "ATE0" || upper == "ATE1") {
        reply(OK_LINE, t);
    } else if (upper.startsWith("AT#SELINT=")) {
        // "AT#SELINT=" is 10 bytes; only the values 0, 1 and 2 are accepted, and none of them
        // changes state.
        const QByteArray v = cmd.mid(10);
        reply(v == "0" || v == "1" || v == "2" ? OK_LINE : ERROR_LINE, t);
    } else if (upper == "AT#SELINT?") {
        reply(QByteArrayLiteral("#SELINT: 2\r\nOK\r\n"), t);
    } else if (upper.startsWith("AT#ESCRIPT=")) {
        const QByteArray name = arg_of("AT#ESCRIPT=");
        if (name.isEmpty()) {
            reply(ERROR_LINE, t);
        } else {
            // The start script is only recorded here; it is checked against the stored files when
            // AT#EXECSCR runs or at boot.
            start_script_ = QString::fromLatin1(name);
            reply(OK_LINE, t);
        }
    } else if (upper == "AT#ESCRIPT?") {
        reply(QStringLiteral("#ESCRIPT: \"%1\"\r\nOK\r\n").arg(start_script_).toLatin1(), t);
    } else if (upper == "AT#EXECSCR") {
        // Only the main script announces itself; the modem refuses while a script runs.
        if (script_mode_ || start_script_.isEmpty() || !files_.count(start_script_)) {
            reply(ERROR_LINE, t);
        } else if (start_script_ == MAIN_PY) {
            // OK and the start banner go out as one reply, so they share one latency and one noise
            // prefix.
            script_mode_ = true;
            log_event(COMPLETE_LOG, QStringLiteral("script avviato"), t);
            reply(QByteArrayLiteral("OK\r\n--->start\r\n"), t);
        } else {
            reply(OK_LINE, t);
        }
    } else if (upper.startsWith("AT#WSCRIPT=")) {
        // The header needs a quoted name without quotes inside, a size of 1 to 12 digits and an
        // optional 0/1 flag. Example: "main.py",120,1 gives name main.py, size 120 and flag true.
        // Any other form answers ERROR and no upload begins.
        static const QRegularExpression header(
            QStringLiteral("^\"([^\"]+)\",(\\d{1,12})(?:,([01]))?$"));
        const auto m = header.match(QString::fromLatin1(cmd.mid(11)));
        if (!m.hasMatch()) {
            reply(ERROR_LINE, t);
            return;
        }
        start_upload(m.captured(1), m.captured(2).toLongLong(), m.captured(3) == QLatin1String("1"),
                     t);
    } else if (upper == "AT#LSCRIPT" || upper == "AT#LSCRIPT?") {
        reply(listing(), t);
    } else if (upper.startsWith("AT#RSCRIPT=")) {
        const QString name = QString::fromLatin1(arg_of("AT#RSCRIPT="));
        // A name starting with "azzeralog " clears logs instead of reading a file.
        if (name.startsWith(QLatin1String("azzeralog "))) {
            reply(clear_logs(name.mid(10)) ? OK_LINE : ERROR_LINE, t);
        } else if (const auto it = files_.find(name); it != files_.end()) {
            QByteArray content = it->second.data;
            // The misread fault touches only the reply copy, never the stored file. With no
            // misreport_file it hits every file. A negative size chops at most the whole content,
            // so -5 on 3 bytes leaves nothing, and a positive size appends that many '#'.
            if (options_.misread_size != 0 &&
                (options_.misreport_file.isEmpty() || options_.misreport_file == name)) {
                // Padding of '#' spells no marker, so the read-back ends where it should.
                if (options_.misread_size < 0)
                    content.chop(std::min<qint64>(content.size(), -options_.misread_size));
                else
                    content.append(QByteArray(options_.misread_size, '#'));
            }
            reply(QByteArrayLiteral("<<<\r\n") + content + QByteArrayLiteral("\r\nOK\r\n"), t);
        } else {
            reply(ERROR_LINE, t);
        }
    } else if (upper.startsWith("AT#DSCRIPT=")) {
        const QString name = QString::fromLatin1(arg_of("AT#DSCRIPT="));
        // erase returns the number removed, so an unknown name answers ERROR; order_ is kept in
        // step with files_.
        if (files_.erase(name)) {
            order_.removeAll(name);
            reply(OK_LINE, t);
        } else {
            reply(ERROR_LINE, t);
        }
    } else if (upper == "AT#REBOOT") {
        // OK is queued before the state changes, so it still goes out. The partial line is
        // discarded, bytes arriving during the reboot are ignored by take_input_byte, and the
        // timer at reboot_done_at_ makes fire_timer call boot.
        reply(OK_LINE, t);
        state_ = State::Rebooting;
        line_.clear();
        reboot_done_at_ = t + options_.latency + options_.reboot_time;
        trace(QStringLiteral("rebooting"));
    } else if (upper == "AT+CSQ") {
        reply(QStringLiteral("+CSQ: %1,99\r\nOK\r\n").arg(options_.csq).toLatin1(), t);
    } else if (upper == "AT+COPS?") {
        reply(
            QStringLiteral("+COPS: 0,0,\"%1\",7\r\nOK\r\n").arg(options_.operator_name).toLatin1(),
            t);
    } else if (upper == "AT+CNUM") {
        reply(QStringLiteral("+CNUM: \"\",\"%1\",145\r\nOK\r\n").arg(options_.number).toLatin1(),
              t);
    } else {
        reply(ERROR_LINE, t);
    }
}

// Resets the framing and the boot clock. The script runs only if the start script is main.py and
// that file exists; otherwise the device comes up in AT mode. start_script_ and the files survive
// the reboot.
void SimDevice::boot(double t)
{
    state_ = State::Line;
    reboot_done_at_ = never;
    line_.clear();
    line_overflow_ = false;
    boot_clock_ = t;
    log_event(COMPLETE_LOG, QStringLiteral("avvio sistema"), t);
    script_mode_ = start_script_ == MAIN_PY && files_.count(MAIN_PY);
    if (script_mode_)
        log_event(COMPLETE_LOG, QStringLiteral("script avviato"), t);
    else
        log_event(BOOT_LOG, QStringLiteral("script principale non avviato"), t);
    trace(script_mode_ ? QStringLiteral("booted: script mode") : QStringLiteral("booted: AT mode"));
}

} // namespace zova
