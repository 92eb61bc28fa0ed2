#pragma once

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "clock.h"

namespace zova {

// How the emulated device behaves: its initial state, the pacing of the line and the faults it
// shows. The defaults are a healthy device in script mode on an unpaced line.
struct SimOptions
{
    // Bytes per second each way; 0 delivers at once. 115200 baud 8N1 carries 11,520 bytes/s.
    double bytes_per_second = 0.0;
    // Seconds from the last byte of a command to the start of its reply.
    double latency = 0.0;

    // Faults.
    bool silent = false;       // takes every byte, answers nothing, changes nothing
    int garbage = 0;           // line-noise bytes sent before every reply
    quint32 seed = 1;          // of the noise
    QStringList error_on;      // commands starting with one of these get "ERROR"; "*": all
    double prompt_delay = 0.0; // extra seconds before the ">>>" upload prompt
    bool no_prompt = false;    // the upload prompt never comes (the content is still taken)
    qint64 drop_after = -1;    // the link drops once this many bytes arrived; -1: never
    QString misreport_file;    // the listing misreports this file's size; empty: every file
    qint64 misreport_size = 0; // bytes added to the reported size (may be negative)
    qint64 misread_size = 0;   // bytes added to the same files' read-back; negative cuts it
    // The pty server stops reading the port after stall_after bytes, so the peer's writes fill
    // the pseudo-terminal and block, as on a line held by flow control. The in-process
    // transport has no such buffer and ignores both.
    bool stall_reading = false;
    qint64 stall_after = 0;

    // The device's own limits.
    double upload_idle_timeout = 10.0;         // an upload that stalls this long is abandoned
    double reboot_time = 3.0;                  // deaf for this long after AT#REBOOT
    qint64 capacity = qint64(2) * 1024 * 1024; // bytes of the file store

    // Initial state.
    bool script_mode = true;
    bool start_script_set = true; // "main.py" is the configured start script
    bool input = false;
    bool relay = false;
    QString operator_name = QStringLiteral("I TIM");
    int csq = 18;
    QString firmware = QStringLiteral("1.4.2");
    QString number = QStringLiteral("+393331234567");
    std::optional<QByteArray> config; // the stored "config"; a valid demo text when unset
    // Wall time at construction, for the logs' time stamps.
    QDateTime boot_time = QDateTime(QDate(2024, 1, 15), QTime(8, 0, 0));
};

// The ZOVA LTE device as the console sees it on the serial line: bytes in, bytes out, on a
// clock. Pure: no threads, no I/O; time moves only through the clock, and every public call
// first brings the device up to the clock's now(). Not thread-safe.
class SimDevice
{
public:
    explicit SimDevice(std::shared_ptr<Clock> clock, SimOptions options = {});

    // Bytes the host puts on the line now. They reach the device at the line rate.
    void receive(const QByteArray& bytes);
    // Bytes that have reached the host by now, oldest first, at most max_bytes (-1: all).
    QByteArray take_output(qsizetype max_bytes = -1);
    qsizetype output_ready();
    // When the last byte received so far will have crossed the line.
    double input_done_at() const { return in_line_free_; }
    // Earliest time at which something happens without new input; infinity when idle.
    double next_event_at();
    // After drop_after bytes the line is gone for good.
    bool link_dropped();

    bool script_mode();
    bool relay();
    bool input();
    void set_input(bool on);
    std::optional<QByteArray> file(const QString& name);
    QStringList file_names();
    SimOptions& options() { return options_; }
    // Called with one line per command and per reply, for a verbose server.
    void set_trace(std::function<void(const QString&)> trace) { trace_ = std::move(trace); }
    // Called with every command line the device takes, in order, as soon as its line end is
    // seen and before it is answered: without the line end, unstripped, also when it goes
    // unanswered or is refused. An upload's content is not a command; bytes that arrive while
    // the device reboots or after the link dropped are not taken. A line past the device's
    // 2048-byte limit comes cut to that limit.
    void set_command_log(std::function<void(const QByteArray&)> log)
    {
        command_log_ = std::move(log);
    }

    // The device's factory configuration ("azzeraconf") and the valid text it ships with.
    static QByteArray factory_config_text();
    static QByteArray demo_config_text();

    static constexpr double never = std::numeric_limits<double>::infinity();

private:
    struct Chunk
    {
        QByteArray bytes;
        double start;      // byte i crosses the line at start + (i + 1) * byte_time
        qsizetype pos = 0; // bytes already delivered
    };
    struct StoredFile
    {
        QByteArray data;
        bool read_only = false;
    };
    enum class State { Line, Upload, Rebooting };

    double byte_time() const;
    qsizetype due(const Chunk& c, double now) const;
    double next_input_at() const;
    double next_timer_at() const;
    void update();
    void fire_timer(double t);
    void take_input_byte(char b, double t);
    void take_upload(Chunk& c, double now);
    void count_received(qsizetype n);

    void process_line(const QByteArray& line, double t);
    void script_word(const QByteArray& cmd, double t);
    void at_command(const QByteArray& cmd, double t);
    void start_upload(const QString& name, qint64 size, bool read_only, double t);
    void finish_upload(double t);
    void boot(double t);
    void seed_store();

    void reply(const QByteArray& bytes, double t);
    QByteArray noise();
    void send(const QByteArray& bytes, double at);
    QByteArray document(const QString& file_name);
    QByteArray listing();
    bool clear_logs(const QString& type);
    void log_event(const QString& file_name, const QString& text, double t);
    void store_state_file();
    bool answers_error(const QByteArray& cmd) const;
    void trace(const QString& line);

    std::shared_ptr<Clock> clock_;
    SimOptions options_;
    std::function<void(const QString&)> trace_;
    std::function<void(const QByteArray&)> command_log_;
    quint32 noise_state_;

    std::deque<Chunk> in_;
    std::deque<Chunk> out_;
    double in_line_free_ = -never;
    double out_line_free_ = -never;
    qint64 received_ = 0;
    bool dropped_ = false;

    State state_ = State::Line;
    QByteArray line_;
    bool line_overflow_ = false;
    double reboot_done_at_ = never;

    QString upload_name_;
    qint64 upload_size_ = 0;
    bool upload_read_only_ = false;
    QByteArray upload_data_;
    double upload_last_at_ = 0.0;

    bool script_mode_;
    QString start_script_;
    bool input_;
    bool relay_;
    double clock_origin_;
    double boot_clock_;
    std::map<QString, StoredFile> files_;
    QStringList order_; // listing order: creation order, like the modem's directory
};

} // namespace zova
