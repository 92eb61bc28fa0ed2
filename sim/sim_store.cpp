// The device's file store and logs: what it ships with, uploads, listings and documents.
#include "sim_device.h"

#include <algorithm>

#include "config.h"
#include "sim_device_p.h"

namespace zova {

using namespace sim;

namespace {

// The shipped main script. Its text must not hold the two letters of the acknowledgement:
// a read-back stops at them.
QByteArray main_script()
{
    // seed_store adds this text first and read-only as main.py, so it heads every listing.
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
    // A 32-bit xorshift (shifts 13, 17 and 5) whose state starts from the scaled seed, so the same
    // seed and size give the same bytes on every run.
    QByteArray out(size, '\0');
    quint32 x = seed * 2654435761u + 1;
    char prev = 0;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        char c = char(x & 0xff);
        // Comparing with prev, which holds the byte as finally written, means a 'K' after an 'O'
        // becomes 'k' and the 'k' cannot start a new pair.
        if (prev == 'O' && c == 'K')
            c = 'k';
        out[i] = c;
        prev = c;
    }
    // The four header bytes overwrite the generated start after the loop; none of them is 'O' and
    // byte 4 follows '\n', so no pair forms across the edge. Files shorter than four bytes keep
    // only generated bytes.
    if (size >= 4)
        out.replace(0, 4, QByteArrayLiteral("\x03\xf3\r\n")); // a .pyo magic number
    return out;
}

// CRLF is folded first and then any lone CR, so "a\r\nb\rc\n" gives a, b, c. Only the single empty
// piece after a final line end is dropped; empty lines inside the text are kept. Bytes read as
// Latin-1 map one to one to characters.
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
    // Aggregate order: an empty string and an empty list, two flags set, then the stock command
    // and reply templates with their $POD, $IN, $OUT and $ESITO placeholders.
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
    // The POD goes in by text replacement on the built factory text, so the demo POD depends on
    // build_text writing that exact label for an empty POD. The text is then parsed again and
    // given two callers.
    Config demo = parse_config(QString::fromLatin1(factory_config_text())
                                   .replace(QStringLiteral("codice POD = "),
                                            QStringLiteral("codice POD = IT001E12345678")));
    demo.cli = QStringList{QStringLiteral("+393331234567"), QStringLiteral("+393407654321")};
    return demo.build_text().toLatin1();
}

void SimDevice::seed_store()
{
    // Each add appends to order_, and seed_store adds each name once, so the listing follows this
    // call order.
    auto add = [this](const QString& name, const QByteArray& data, bool read_only) {
        files_[name] = StoredFile{data, read_only};
        order_.append(name);
    };
    add(MAIN_PY, main_script(), true);
    // value_or takes its argument by value, so the demo text is built even when a config was
    // given; the given one is stored.
    add(CONFIG, options_.config.value_or(demo_config_text()), false);
    add(QStringLiteral("zova_io.pyo"), module_bytes(1, 1792), true);
    add(QStringLiteral("zova_sms.pyo"), module_bytes(2, 3584), true);
    add(QStringLiteral("zova_cfg.pyo"), module_bytes(3, 2560), true);
    add(QStringLiteral("zova_log.pyo"), module_bytes(4, 6144), true);
    add(QStringLiteral("zova_net.pyo"), module_bytes(5, 2304), true);
    // stato starts empty and store_state_file fills it at once from the relay state, e.g.
    // "uscita=1\r\n" with the relay on.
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
    // This entry follows the day-old history and is stamped from boot_clock_ through log_event's
    // clock-to-wall-time mapping.
    log_event(COMPLETE_LOG, QStringLiteral("avvio sistema"), boot_clock_);
}

void SimDevice::start_upload(const QString& name, qint64 size, bool read_only, double t)
{
    qint64 used = 0;
    // The target's current size is left out, so replacing a file frees its old bytes: capacity
    // 2,097,152 with 2,000,000 used, 100,000 of them the target, admits up to 197,152 bytes.
    for (const auto& [n, f] : files_)
        used += n == name ? 0 : f.data.size();
    if (size > options_.capacity - used) {
        // A refused header leaves state_ as it was and sends no prompt.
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
    // An empty upload completes at once, so the prompt, when sent, is queued before the OK.
    if (size == 0)
        finish_upload(t);
}

void SimDevice::finish_upload(double t)
{
    state_ = State::Line;
    // Only a new name joins order_; a replaced file keeps its place in the listing and takes the
    // upload's read-only flag.
    const bool is_new = !files_.count(upload_name_);
    files_[upload_name_] = StoredFile{upload_data_, upload_read_only_};
    if (is_new)
        order_.append(upload_name_);
    // Only an upload of config leaves a log entry, with the new size in bytes.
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
        // used takes the true size before any misreport, so the free-bytes line stays exact; a
        // 100-byte file with misreport_size -150 is listed as 0 after the clamp.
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
    // A read-back is "<", each stored line ending in CRLF, then OK. A missing file gives just "<"
    // and OK, and a file without a final line end gains one.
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
    // An unknown type returns false before anything is cleared; "all" clears the three logs.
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
        // operator[] creates a missing log, which is then listed; a cleared log stays in the
        // store, empty.
        files_[name].data.clear();
        if (!order_.contains(name))
            order_.append(name);
    }
    return true;
}

void SimDevice::log_event(const QString& file_name, const QString& text, double t)
{
    // Elapsed clock seconds since clock_origin_ are added to boot_time, truncated to milliseconds:
    // 90.5 s after the origin with boot at 08:00:00 stamps 08:01:30.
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
    // Overwrites stato with the relay as 0 or 1, keeping its read-only flag.
    files_[STATE].data = QStringLiteral("uscita=%1\r\n").arg(int(relay_)).toLatin1();
}

std::optional<QByteArray> SimDevice::file(const QString& name)
{
    // update() first brings the device to the clock's now, so the lookup sees the store as of this
    // moment.
    update();
    if (const auto it = files_.find(name); it != files_.end())
        return it->second.data;
    return std::nullopt;
}

QStringList SimDevice::file_names()
{
    update();
    // Returns a copy in listing order: creation order, with replaced files keeping their place.
    return order_;
}

} // namespace zova
