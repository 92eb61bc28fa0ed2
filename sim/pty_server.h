#pragma once

#include <csignal>

#include <QByteArray>
#include <QString>

#include "clock.h"
#include "sim_device.h"

namespace zova {

// Serves a SimDevice on a POSIX pseudo-terminal. The peer (the console, a terminal program)
// opens the slave side like a serial port; it may close and reopen it at any time and the device
// keeps its state. While nobody has the slave open, what the device sends is lost, as on a
// cable that is not plugged in.
class PtyServer
{
public:
    PtyServer(SimDevice& device, Clock& clock);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the master in raw mode; throws std::runtime_error with the system's message.
    void open();
    QString slave_path() const { return slave_path_; }
    // A symbolic link to the slave, removed again by the destructor. An existing symbolic link
    // (left by an earlier run) is replaced; any other existing file is an error.
    void place_link(const QString& path);

    enum class End { Stopped, LinkDropped };
    // Serves until *stop becomes non-zero or the device drops the link. poll_mask is the signal
    // mask while waiting (ppoll), so signals blocked elsewhere wake the loop without a race.
    End run(const volatile std::sig_atomic_t* stop, const sigset_t* poll_mask);

private:
    void deliver_output();
    // Bytes the stall fault still lets through; max() while it is off.
    qint64 read_allowance() const;
    void close_master();

    SimDevice& device_;
    Clock& clock_;
    int master_ = -1;
    QString slave_path_;
    QString link_path_;
    QByteArray pending_; // device output the pty has not taken yet
    bool peer_present_ = false;
    qint64 read_total_ = 0; // bytes taken from the peer, for the stall fault
};

} // namespace zova
