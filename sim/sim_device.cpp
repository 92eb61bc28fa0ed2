#include "sim_device.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

#include "config.h"
#include "text.h"

namespace zova {

namespace {

constexpr qsizetype MAX_LINE = 2048;
// Bytes due "now" may be computed a hair late by floating point; a microsecond is far below
// one byte time at any line rate.
constexpr double EPS = 1e-9;

const QString MAIN_PY = QStringLiteral("main.py");
const QString CONFIG = QStringLiteral("config");
const QString STATE = QStringLiteral("stato");
const QString SMS_LOG = QStringLiteral("sms_log");
const QString COMPLETE_LOG = QStringLiteral("complete_log");
const QString BOOT_LOG = QStringLiteral("boot_errors_log");

const QByteArray OK_LINE = QByteArrayLiteral("OK\r\n");
const QByteArray ERROR_LINE = QByteArrayLiteral("ERROR\r\n");

// The shipped main script. Its text must not hold the two letters of the acknowledgement:
// a read-back stops at them.
QByteArray main_script()
{
    return QByteArrayLiteral("# ZOVA LTE - script principale\n"
                             "import MDM, SER, MOD, GPIO\n"
                             "import zova_io, zova_sms, zova_cfg, zova_log, zova_net\n"
                             "\n"
                             "def main():\n"
                             "    SER.set_speed('115200', '8N1')\n"
                             "    cfg = zova_cfg.load('config')\n"
                             "    zova_io.restore(zova_cfg.load('stato'))\n"
                             "    SER.send('--->start\\r\\n')\n"
                             "    while 1:\n"
                             "        zova_io.poll_serial(cfg)\n"
                             "        zova_sms.poll(cfg)\n"
                             "        zova_net.watch()\n"
                             "        MOD.watchdogReset()\n"
                             "\n"
                             "main()\n");
}

// Deterministic stand-in for a compiled module, free of the acknowledgement letters.
QByteArray module_bytes(quint32 seed, qsizetype size)
{
    QByteArray out(size, '\0');
    quint32 x = seed * 2654435761u + 1;
    char prev = 0;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        char c = char(x & 0xff);
        if (prev == 'O' && c == 'K')
            c = 'k';
        out[i] = c;
        prev = c;
    }
    if (size >= 4)
        out.replace(0, 4, QByteArrayLiteral("\x03\xf3\r\n")); // a .pyo magic number
    return out;
}

QByteArray quoted_arg(const QByteArray& cmd, qsizetype from)
{
    const QByteArray rest = cmd.mid(from);
    if (rest.size() < 2 || !rest.startsWith('"') || !rest.endsWith('"'))
        return {};
    return rest.mid(1, rest.size() - 2);
}

QStringList text_lines(const QByteArray& text)
{
    QByteArray normal = text;
    normal.replace("\r\n", "\n");
    normal.replace('\r', '\n');
    QStringList lines = QString::fromLatin1(normal).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QByteArray SimDevice::factory_config_text()
{
    const Config factory{
        QString(),
        QStringList(),
        true,
        true,
        QStringLiteral("DISTACCO utenza $POD"),
        QStringLiteral("RIPRISTINO utenza $POD"),
        QStringLiteral("utenza $POD stato Input - Output"),
        QStringLiteral("RESET utenza $POD"),
        QStringLiteral("utenza $POD distaccata - Input=$IN - Output=$OUT"),
        QStringLiteral("utenza $POD ripristinata - Input=$IN - Output=$OUT"),
        QStringLiteral("utenza $POD stato - Input=$IN - Output=$OUT"),
        QStringLiteral("utenza $POD RESET $ESITO - Input=$IN - Output=$OUT"),
    };
    return factory.build_text().toLatin1();
}

QByteArray SimDevice::demo_config_text()
{
    Config demo = parse_config(QString::fromLatin1(factory_config_text())
                                   .replace(QStringLiteral("codice POD = "),
                                            QStringLiteral("codice POD = IT001E12345678")));
    demo.cli = QStringList{QStringLiteral("+393331234567"), QStringLiteral("+393407654321")};
    return demo.build_text().toLatin1();
}

SimDevice::SimDevice(std::shared_ptr<Clock> clock, SimOptions options)
    : clock_(std::move(clock)), options_(std::move(options)), noise_state_(options_.seed | 1u),
      script_mode_(options_.script_mode),
      start_script_(options_.start_script_set ? MAIN_PY : QString()), input_(options_.input),
      relay_(options_.relay)
{
    clock_origin_ = clock_->now();
    boot_clock_ = clock_origin_;
    dropped_ = options_.drop_after == 0;

    auto add = [this](const QString& name, const QByteArray& data, bool read_only) {
        files_[name] = StoredFile{data, read_only};
        order_.append(name);
    };
    add(MAIN_PY, main_script(), true);
    add(CONFIG, options_.config.value_or(demo_config_text()), false);
    add(QStringLiteral("zova_io.pyo"), module_bytes(1, 1792), true);
    add(QStringLiteral("zova_sms.pyo"), module_bytes(2, 3584), true);
    add(QStringLiteral("zova_cfg.pyo"), module_bytes(3, 2560), true);
    add(QStringLiteral("zova_log.pyo"), module_bytes(4, 6144), true);
    add(QStringLiteral("zova_net.pyo"), module_bytes(5, 2304), true);
    add(STATE, {}, false);
    store_state_file();

    // A short history, so the logs are not empty on a fresh device.
    const QString day = options_.boot_time.addDays(-1).toString(QStringLiteral("dd/MM/yyyy"));
    add(SMS_LOG,
        (day +
         QStringLiteral(" 09:12:40 - SMS da +393331234567: \"utenza IT001E12345678 stato\"\r\n") +
         day + QStringLiteral(" 09:12:44 - SMS a +393331234567: stato inviato\r\n"))
            .toLatin1(),
        false);
    add(COMPLETE_LOG, (day + QStringLiteral(" 09:00:02 - avvio sistema\r\n")).toLatin1(), false);
    add(BOOT_LOG,
        (day + QStringLiteral(" 09:00:01 - rete LTE non disponibile, nuovo tentativo\r\n"))
            .toLatin1(),
        false);
    log_event(COMPLETE_LOG, QStringLiteral("avvio sistema"), boot_clock_);
}

// ---- the line ----

double SimDevice::byte_time() const
{
    return options_.bytes_per_second > 0 ? 1.0 / options_.bytes_per_second : 0.0;
}

qsizetype SimDevice::due(const Chunk& c, double now) const
{
    const qsizetype left = c.bytes.size() - c.pos;
    const double bt = byte_time();
    if (bt <= 0)
        return now + EPS >= c.start ? left : 0;
    const double crossed = std::floor((now - c.start) / bt + 1e-6);
    if (crossed <= double(c.pos))
        return 0;
    if (crossed >= double(c.bytes.size()))
        return left;
    return qsizetype(crossed) - c.pos;
}

double SimDevice::next_input_at() const
{
    if (in_.empty())
        return never;
    const Chunk& c = in_.front();
    return c.start + double(c.pos + 1) * byte_time();
}

double SimDevice::next_timer_at() const
{
    if (state_ == State::Upload)
        return upload_last_at_ + options_.upload_idle_timeout;
    if (state_ == State::Rebooting)
        return reboot_done_at_;
    return never;
}

void SimDevice::receive(const QByteArray& bytes)
{
    update();
    if (dropped_ || bytes.isEmpty())
        return;
    const double start = std::max(clock_->now(), in_line_free_);
    in_line_free_ = start + double(bytes.size()) * byte_time();
    in_.push_back(Chunk{bytes, start});
    update();
}

void SimDevice::update()
{
    const double now = clock_->now();
    while (!dropped_) {
        const double t_in = next_input_at();
        const double t_timer = next_timer_at();
        if (std::min(t_in, t_timer) > now + EPS)
            break;
        if (t_timer <= t_in) {
            fire_timer(t_timer);
            continue;
        }
        Chunk& c = in_.front();
        if (state_ == State::Upload) {
            take_upload(c, now);
        } else {
            const char b = c.bytes[c.pos++];
            if (c.pos >= c.bytes.size())
                in_.pop_front();
            take_input_byte(b, t_in);
            count_received(1);
        }
    }
}

void SimDevice::take_upload(Chunk& c, double now)
{
    qsizetype n = std::min<qsizetype>(due(c, now), upload_size_ - upload_data_.size());
    if (options_.drop_after >= 0)
        n = std::min<qsizetype>(n, options_.drop_after - received_);
    n = std::max<qsizetype>(n, 1);
    upload_data_ += c.bytes.mid(c.pos, n);
    c.pos += n;
    upload_last_at_ = c.start + double(c.pos) * byte_time();
    if (c.pos >= c.bytes.size())
        in_.pop_front();
    if (upload_data_.size() >= upload_size_)
        finish_upload(upload_last_at_);
    count_received(n);
}

void SimDevice::count_received(qsizetype n)
{
    received_ += n;
    if (options_.drop_after >= 0 && received_ >= options_.drop_after) {
        dropped_ = true;
        in_.clear();
        out_.clear();
        trace(QStringLiteral("link dropped after %1 bytes").arg(received_));
    }
}

void SimDevice::fire_timer(double t)
{
    if (state_ == State::Upload) {
        // Like the modem: a write whose content stops coming is given up, not kept open for ever
        // (it would swallow every later command as content).
        trace(QStringLiteral("upload of \"%1\" abandoned after %2 of %3 bytes")
                  .arg(upload_name_)
                  .arg(upload_data_.size())
                  .arg(upload_size_));
        state_ = State::Line;
        upload_data_.clear();
        reply(ERROR_LINE, t);
    } else if (state_ == State::Rebooting) {
        boot(t);
    }
}

QByteArray SimDevice::take_output(qsizetype max_bytes)
{
    update();
    QByteArray out;
    const double now = clock_->now();
    while (!out_.empty() && (max_bytes < 0 || out.size() < max_bytes)) {
        Chunk& c = out_.front();
        qsizetype n = due(c, now);
        if (max_bytes >= 0)
            n = std::min<qsizetype>(n, max_bytes - out.size());
        out += c.bytes.mid(c.pos, n);
        c.pos += n;
        if (c.pos < c.bytes.size())
            break;
        out_.pop_front();
    }
    return out;
}

qsizetype SimDevice::output_ready()
{
    update();
    const double now = clock_->now();
    qsizetype total = 0;
    for (const Chunk& c : out_) {
        const qsizetype n = due(c, now);
        total += n;
        if (c.pos + n < c.bytes.size())
            break;
    }
    return total;
}

double SimDevice::next_event_at()
{
    update();
    if (dropped_)
        return never;
    double t = std::min(next_input_at(), next_timer_at());
    if (!out_.empty()) {
        const Chunk& c = out_.front();
        t = std::min(t, c.start + double(c.pos + 1) * byte_time());
    }
    return t;
}

bool SimDevice::link_dropped()
{
    update();
    return dropped_;
}

void SimDevice::send(const QByteArray& bytes, double at)
{
    if (dropped_ || bytes.isEmpty())
        return;
    const double start = std::max(at, out_line_free_);
    out_line_free_ = start + double(bytes.size()) * byte_time();
    out_.push_back(Chunk{bytes, start});
    if (trace_)
        trace(QStringLiteral("-> ") + byte_literal(bytes));
}

void SimDevice::reply(const QByteArray& bytes, double t)
{
    send(noise() + bytes, t + options_.latency);
}

QByteArray SimDevice::noise()
{
    QByteArray noise;
    // Noise stays above 0x7F: it can never spell a marker by chance, and the console's ASCII
    // decoding drops it, as it would drop real line noise of that kind.
    for (int i = 0; i < options_.garbage; ++i) {
        noise_state_ ^= noise_state_ << 13;
        noise_state_ ^= noise_state_ >> 17;
        noise_state_ ^= noise_state_ << 5;
        noise.append(char(0x80 | (noise_state_ & 0x7f)));
    }
    return noise;
}

void SimDevice::trace(const QString& line)
{
    if (trace_)
        trace_(line);
}

// ---- commands ----

void SimDevice::take_input_byte(char b, double t)
{
    if (state_ == State::Rebooting)
        return;
    if (b == '\r' || b == '\n') {
        // CR ends a command; the LF of a CR LF then ends an empty one, which is ignored.
        if (!line_.isEmpty() || line_overflow_) {
            const QByteArray line = line_;
            const bool overflow = line_overflow_;
            line_.clear();
            line_overflow_ = false;
            if (overflow) {
                trace(QStringLiteral("<- (line too long)"));
                if (!options_.silent)
                    reply(ERROR_LINE, t);
            } else {
                process_line(line, t);
            }
        }
        return;
    }
    if (line_.size() < MAX_LINE)
        line_.append(b);
    else
        line_overflow_ = true;
}

bool SimDevice::answers_error(const QByteArray& cmd) const
{
    for (const QString& prefix : options_.error_on) {
        if (prefix == QLatin1String("*") || cmd.startsWith(prefix.toLatin1()))
            return true;
    }
    return false;
}

void SimDevice::process_line(const QByteArray& line, double t)
{
    const QByteArray cmd = strip_ascii(line);
    if (trace_)
        trace(QStringLiteral("<- ") + byte_literal(cmd));
    if (cmd.isEmpty() || options_.silent)
        return;
    const bool at = cmd.toUpper().startsWith("AT");
    const bool exec_main = cmd == "exec(open('/usr/main.py').read())";
    // Without the main script only the modem's interpreter listens: script words go unanswered.
    if (!script_mode_ && !at && !exec_main)
        return;
    if (answers_error(cmd)) {
        reply(ERROR_LINE, t);
        return;
    }
    if (at) {
        at_command(cmd, t);
    } else if (!script_mode_) {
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
        files_[CONFIG].data = factory_config_text();
        if (!order_.contains(CONFIG))
            order_.append(CONFIG);
        log_event(COMPLETE_LOG, QStringLiteral("configurazione di fabbrica ripristinata"), t);
        reply(OK_LINE, t);
    } else if (cmd == "azzeralog" || cmd.startsWith("azzeralog ")) {
        const QString type =
            cmd == "azzeralog" ? QStringLiteral("sms") : QString::fromLatin1(cmd.mid(10)).trimmed();
        reply(clear_logs(type) ? OK_LINE : ERROR_LINE, t);
    } else if (cmd == "uptime") {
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
        script_mode_ = false;
        log_event(COMPLETE_LOG, QStringLiteral("script fermato"), t);
        reply(QByteArrayLiteral("--->stop\r\n"), t);
    } else {
        reply(ERROR_LINE, t);
    }
}

void SimDevice::at_command(const QByteArray& cmd, double t)
{
    const QByteArray upper = cmd.toUpper();
    auto arg_of = [&](const char* name) { return quoted_arg(cmd, qsizetype(qstrlen(name))); };

    if (upper == "AT" || upper == "ATE0" || upper == "ATE1") {
        reply(OK_LINE, t);
    } else if (upper.startsWith("AT#SELINT=")) {
        const QByteArray v = cmd.mid(10);
        reply(v == "0" || v == "1" || v == "2" ? OK_LINE : ERROR_LINE, t);
    } else if (upper == "AT#SELINT?") {
        reply(QByteArrayLiteral("#SELINT: 2\r\nOK\r\n"), t);
    } else if (upper.startsWith("AT#ESCRIPT=")) {
        const QByteArray name = arg_of("AT#ESCRIPT=");
        if (name.isEmpty()) {
            reply(ERROR_LINE, t);
        } else {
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
            script_mode_ = true;
            log_event(COMPLETE_LOG, QStringLiteral("script avviato"), t);
            reply(QByteArrayLiteral("OK\r\n--->start\r\n"), t);
        } else {
            reply(OK_LINE, t);
        }
    } else if (upper.startsWith("AT#WSCRIPT=")) {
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
        if (name.startsWith(QLatin1String("azzeralog "))) {
            reply(clear_logs(name.mid(10)) ? OK_LINE : ERROR_LINE, t);
        } else if (const auto it = files_.find(name); it != files_.end()) {
            QByteArray content = it->second.data;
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
        if (files_.erase(name)) {
            order_.removeAll(name);
            reply(OK_LINE, t);
        } else {
            reply(ERROR_LINE, t);
        }
    } else if (upper == "AT#REBOOT") {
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

// ---- file store ----

void SimDevice::start_upload(const QString& name, qint64 size, bool read_only, double t)
{
    qint64 used = 0;
    for (const auto& [n, f] : files_)
        used += n == name ? 0 : f.data.size();
    if (size > options_.capacity - used) {
        reply(ERROR_LINE, t);
        return;
    }
    state_ = State::Upload;
    upload_name_ = name;
    upload_size_ = size;
    upload_read_only_ = read_only;
    upload_data_.clear();
    // The content is taken from the header on, prompt or not: a late or lost prompt delays only
    // what the host sees.
    upload_last_at_ = t + options_.latency + options_.prompt_delay;
    if (!options_.no_prompt)
        send(noise() + QByteArrayLiteral(">>>"), upload_last_at_);
    if (size == 0)
        finish_upload(t);
}

void SimDevice::finish_upload(double t)
{
    state_ = State::Line;
    const bool is_new = !files_.count(upload_name_);
    files_[upload_name_] = StoredFile{upload_data_, upload_read_only_};
    if (is_new)
        order_.append(upload_name_);
    if (upload_name_ == CONFIG) {
        log_event(COMPLETE_LOG,
                  QStringLiteral("configurazione aggiornata (%1 byte)").arg(upload_data_.size()),
                  t);
    }
    upload_data_.clear();
    reply(OK_LINE, t);
}

QByteArray SimDevice::listing()
{
    QByteArray out;
    qint64 used = 0;
    for (const QString& name : std::as_const(order_)) {
        qint64 size = files_[name].data.size();
        used += size;
        if (options_.misreport_size != 0 &&
            (options_.misreport_file.isEmpty() || options_.misreport_file == name))
            size = std::max<qint64>(0, size + options_.misreport_size);
        out += QStringLiteral("#LSCRIPT: \"%1\",%2\r\n").arg(name).arg(size).toLatin1();
    }
    out += QStringLiteral("#LSCRIPT: free bytes: %1\r\n")
               .arg(std::max<qint64>(0, options_.capacity - used))
               .toLatin1();
    out += OK_LINE;
    return out;
}

QByteArray SimDevice::document(const QString& file_name)
{
    QByteArray out = QByteArrayLiteral("<\r\n");
    if (const auto it = files_.find(file_name); it != files_.end()) {
        for (const QString& line : text_lines(it->second.data))
            out += line.toLatin1() + QByteArrayLiteral("\r\n");
    }
    out += OK_LINE;
    return out;
}

bool SimDevice::clear_logs(const QString& type)
{
    QStringList which;
    if (type == QLatin1String("sms"))
        which = {SMS_LOG};
    else if (type == QLatin1String("complete"))
        which = {COMPLETE_LOG};
    else if (type == QLatin1String("boot"))
        which = {BOOT_LOG};
    else if (type == QLatin1String("all"))
        which = {SMS_LOG, COMPLETE_LOG, BOOT_LOG};
    else
        return false;
    for (const QString& name : std::as_const(which)) {
        files_[name].data.clear();
        if (!order_.contains(name))
            order_.append(name);
    }
    return true;
}

void SimDevice::log_event(const QString& file_name, const QString& text, double t)
{
    const QDateTime when = options_.boot_time.addMSecs(qint64((t - clock_origin_) * 1000));
    StoredFile& f = files_[file_name];
    if (!order_.contains(file_name))
        order_.append(file_name);
    f.data +=
        (when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss - ")) + text + QStringLiteral("\r\n"))
            .toLatin1();
}

void SimDevice::store_state_file()
{
    files_[STATE].data = QStringLiteral("uscita=%1\r\n").arg(int(relay_)).toLatin1();
}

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

// ---- inspection ----

bool SimDevice::script_mode()
{
    update();
    return script_mode_;
}

bool SimDevice::relay()
{
    update();
    return relay_;
}

bool SimDevice::input()
{
    update();
    return input_;
}

void SimDevice::set_input(bool on)
{
    update();
    if (input_ != on)
        log_event(COMPLETE_LOG, QStringLiteral("ingresso %1").arg(int(on)), clock_->now());
    input_ = on;
}

std::optional<QByteArray> SimDevice::file(const QString& name)
{
    update();
    if (const auto it = files_.find(name); it != files_.end())
        return it->second.data;
    return std::nullopt;
}

QStringList SimDevice::file_names()
{
    update();
    return order_;
}

} // namespace zova
