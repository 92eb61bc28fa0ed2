#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include <QByteArray>
#include <QString>

namespace zova::test {

// A real pseudo-terminal: the code under test opens slave_path() as its serial port, the test
// plays the device on the raw master side. Closing the master hangs the slave up, as an
// unplugged adapter does.
class PtyPair
{
public:
    PtyPair()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("posix_openpt failed");
        termios tio{};
        ::tcgetattr(master_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        slave_path_ = QString::fromLocal8Bit(::ptsname(master_));
    }
    ~PtyPair() { close_master(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    QString slave_path() const { return slave_path_; }
    int master_fd() const { return master_; }

    void close_master()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    // Writes everything, waiting while the slave's input is full.
    bool write(const QByteArray& data, int timeout_ms = 5000)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(master_, data.constData() + done, size_t(data.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else {
                pollfd p{master_, POLLOUT, 0};
                if (::poll(&p, 1, timeout_ms) <= 0)
                    return false;
            }
        }
        return true;
    }

    // What the slave side wrote, up to n bytes, waiting at most timeout_ms for them all.
    QByteArray read(qsizetype n, int timeout_ms = 5000)
    {
        QByteArray got;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got.size() < n) {
            char buffer[4096];
            const ssize_t r =
                ::read(master_, buffer, std::min<size_t>(sizeof buffer, size_t(n - got.size())));
            if (r > 0) {
                got.append(buffer, r);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, int(left.count()));
        }
        return got;
    }

private:
    int master_ = -1;
    QString slave_path_;
};

} // namespace zova::test
