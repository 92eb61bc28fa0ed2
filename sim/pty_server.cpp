#include "pty_server.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zova {

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The kernel's pty buffer stands in for the UART: the device takes input at the line rate, and
// the server reads only while the device's backlog is short, so a fast writer is held back by
// the full pty as by flow control.
constexpr double MAX_BACKLOG = 0.02;
// While nobody has the slave open the master reports a hang-up at once on every poll.
constexpr double ABSENT_POLL = 0.05;
constexpr double MAX_WAIT = 0.2;
constexpr double MIN_WAIT = 0.001;

} // namespace

PtyServer::PtyServer(SimDevice& device, Clock& clock) : device_(device), clock_(clock) {}

PtyServer::~PtyServer()
{
    close_master();
    if (!link_path_.isEmpty()) {
        // Only our own link: another run may have replaced it meanwhile.
        char target[4096];
        const QByteArray link = link_path_.toLocal8Bit();
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n >= 0 && QByteArray(target, n) == slave_path_.toLocal8Bit())
            ::unlink(link.constData());
    }
}

void PtyServer::open()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        fail("grantpt/unlockpt");
    char name[256];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        fail("ptsname");
    slave_path_ = QString::fromLocal8Bit(name);

    termios tio{};
    if (::tcgetattr(master_, &tio) != 0)
        fail("tcgetattr");
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(master_, TCSANOW, &tio) != 0)
        fail("tcsetattr");
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
        fail("fcntl");
}

void PtyServer::place_link(const QString& path)
{
    const QByteArray link = path.toLocal8Bit();
    struct stat st
    {
    };
    if (::lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            fail(link.constData());
        }
        ::unlink(link.constData());
    }
    if (::symlink(slave_path_.toLocal8Bit().constData(), link.constData()) != 0)
        fail(link.constData());
    link_path_ = path;
}

void PtyServer::close_master()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

void PtyServer::deliver_output()
{
    pending_ += device_.take_output();
    if (!peer_present_) {
        pending_.clear();
        return;
    }
    while (!pending_.isEmpty()) {
        const ssize_t n = ::write(master_, pending_.constData(), size_t(pending_.size()));
        if (n > 0) {
            pending_.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno == EIO) { // the peer went away under us
                peer_present_ = false;
                pending_.clear();
            }
            return;
        }
    }
}

qint64 PtyServer::read_allowance() const
{
    const SimOptions& o = device_.options();
    if (!o.stall_reading)
        return std::numeric_limits<qint64>::max();
    return std::max<qint64>(0, o.stall_after - read_total_);
}

PtyServer::End PtyServer::run(const volatile std::sig_atomic_t* stop, const sigset_t* poll_mask)
{
    while (!*stop) {
        deliver_output();
        if (device_.link_dropped()) {
            close_master();
            return End::LinkDropped;
        }

        const double now = clock_.now();
        double wait = std::clamp(device_.next_event_at() - now, 0.0, MAX_WAIT);
        // Bytes fall due every 87 us at 115200 baud; waking for each one would burn a core for
        // nothing, so they are moved in small batches, as a UART's FIFO does.
        if (wait > 0)
            wait = std::max(wait, MIN_WAIT);
        const qint64 allowance = read_allowance();
        const bool want_input = allowance > 0 && device_.input_done_at() - now < MAX_BACKLOG;
        if (!want_input && allowance > 0)
            wait = std::min(wait, MAX_BACKLOG / 2);

        pollfd pfd{master_, short((want_input ? POLLIN : 0) | (pending_.isEmpty() ? 0 : POLLOUT)),
                   0};
        if (!peer_present_) {
            // Sleep first: a master without a peer is always "ready" with POLLHUP.
            const timespec nap{0, long(ABSENT_POLL * 1e9)};
            if (::ppoll(nullptr, 0, &nap, poll_mask) < 0 && errno != EINTR)
                fail("ppoll");
            if (*stop)
                break;
            wait = 0;
            pfd.events |= POLLIN;
        }
        const timespec ts{time_t(wait), long(std::fmod(wait, 1.0) * 1e9)};
        const int r = ::ppoll(&pfd, 1, &ts, poll_mask);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fail("ppoll");
        }
        if (r == 0) {
            if (!peer_present_ && !(pfd.revents & POLLHUP))
                peer_present_ = true; // opened while we slept, nothing written yet
            continue;
        }
        // A stalled server leaves the input in the pty, where it holds the peer's writes back;
        // POLLIN then only tells that a peer is there.
        if ((pfd.revents & POLLIN) && allowance > 0) {
            char buf[4096];
            const ssize_t n =
                ::read(master_, buf, size_t(std::min<qint64>(qint64(sizeof buf), allowance)));
            if (n > 0) {
                peer_present_ = true;
                read_total_ += n;
                device_.receive(QByteArray(buf, n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
                fail("read");
        }
        peer_present_ = !(pfd.revents & (POLLHUP | POLLERR));
    }
    return End::Stopped;
}

} // namespace zova
