// The line and the clock: bytes crossing at the line rate, commands framed by their line ends,
// timers, and inspection of the state.
#include "sim_device.h"

#include <algorithm>
#include <cmath>

#include "sim_device_p.h"
#include "text.h"

namespace zova {

using namespace sim;

namespace {

// A longer line is not cut and run: it is flagged and answered ERROR when its line end arrives.
constexpr qsizetype MAX_LINE = 2048;
// Bytes due "now" may be computed a hair late by floating point; a microsecond is far below
// one byte time at any line rate.
constexpr double EPS = 1e-9;

} // namespace

// seed | 1 keeps the xorshift state non-zero, since a zero state would stay zero for ever. A
// drop_after of 0 drops the link at once, and a negative one never drops it.
SimDevice::SimDevice(std::shared_ptr<Clock> clock, SimOptions options)
    : clock_(std::move(clock)), options_(std::move(options)), noise_state_(options_.seed | 1u),
      script_mode_(options_.script_mode),
      start_script_(options_.start_script_set ? MAIN_PY : QString()), input_(options_.input),
      relay_(options_.relay)
{
    clock_origin_ = clock_->now();
    boot_clock_ = clock_origin_;
    dropped_ = options_.drop_after == 0;

    seed_store();
}

// ---- the line ----

double SimDevice::byte_time() const
{
    // A rate of zero or less makes the line instantaneous.
    return options_.bytes_per_second > 0 ? 1.0 / options_.bytes_per_second : 0.0;
}

// Byte k of a chunk (counting from 0) has fully crossed at start + (k+1)·bt, and crossed counts
// such bytes; the 1e-6 byte slack absorbs rounding. Example: bt 0.001, start 1.0, now 1.0035 gives
// crossed 3, so with pos 1 two bytes are due.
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

// The moment the next byte of the oldest input chunk finishes crossing.
double SimDevice::next_input_at() const
{
    if (in_.empty())
        return never;
    const Chunk& c = in_.front();
    return c.start + double(c.pos + 1) * byte_time();
}

// At most one timer is live, chosen by state: the upload idle timeout or the end of a reboot.
double SimDevice::next_timer_at() const
{
    if (state_ == State::Upload)
        return upload_last_at_ + options_.upload_idle_timeout;
    if (state_ == State::Rebooting)
        return reboot_done_at_;
    return never;
}

// Updating first settles everything due before the new bytes. The new chunk starts only when the
// line is free, so back-to-back writes queue up: two 10-byte receives at the same instant with bt
// 0.001 start 0.01 s apart.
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

// Replays events in time order up to now; on a tie the timer goes first. Each byte is framed with
// its own arrival time, so replies are timed as if they were sent then and not at the current
// clock.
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

// Takes the due bytes in one step, but no more than the upload still needs or the drop limit
// allows. The minimum of 1 keeps the loop moving when update found the next byte due.
// upload_last_at_ restarts the idle timeout from the last byte's arrival.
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

// A drop discards queued input and output alike, so nothing more crosses in either direction.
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

// Only bytes whose time has come leave. The loop stops at a partly sent chunk because later chunks
// start after it ends. A negative max_bytes means no limit.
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

// Counts what take_output would return without consuming it.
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

// The earliest of the next input byte, the live timer and the next output byte, or never once the
// link is down.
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

// Output is serialised like input: a chunk starts no earlier than at and no earlier than the end
// of the previous chunk.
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

// Every reply waits latency seconds and carries the configured noise in front of it.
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

// ---- framing ----

void SimDevice::take_input_byte(char b, double t)
{
    // Bytes arriving during a reboot are lost, as on a device that is not listening.
    if (state_ == State::Rebooting)
        return;
    if (b == '\r' || b == '\n') {
        // CR ends a command; the LF of a CR LF then ends an empty one, which is ignored.
        if (!line_.isEmpty() || line_overflow_) {
            const QByteArray line = line_;
            const bool overflow = line_overflow_;
            line_.clear();
            line_overflow_ = false;
            if (command_log_)
                command_log_(line);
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
    // Bytes past the limit are dropped, but the flag makes the whole line answer ERROR.
    if (line_.size() < MAX_LINE)
        line_.append(b);
    else
        line_overflow_ = true;
}

// ---- inspection ----

bool SimDevice::script_mode()
{
    // Each inspection replays events first, so it reports the state as of the current clock.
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

// A change is logged with the current time; setting the same value again logs nothing.
void SimDevice::set_input(bool on)
{
    update();
    if (input_ != on)
        log_event(COMPLETE_LOG, QStringLiteral("ingresso %1").arg(int(on)), clock_->now());
    input_ = on;
}

} // namespace zova
