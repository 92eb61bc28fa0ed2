#include "serial_io.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "errors.h"

namespace zova {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

QString stall_message()
{
    return QStringLiteral(
        "Scrittura bloccata: la linea seriale non trasmette (controllo di flusso?)");
}

// Twice the line time of the bytes (10 bits each), above a floor that lets a device hold the line
// back for a moment without being taken for stalled.
std::chrono::milliseconds send_limit(qint64 bytes, int baudrate)
{
    const double line = double(bytes) * 10.0 / double(std::max(baudrate, 1));
    return std::chrono::milliseconds(qint64(std::ceil((3.0 + 2.0 * line) * 1000.0)));
}

// Bytes the system holds for sending; 0 where it cannot tell (a pseudo-terminal never can).
qint64 queued_in_system(qintptr handle)
{
#ifdef Q_OS_UNIX
    int n = 0;
    if (::ioctl(int(handle), TIOCOUTQ, &n) == 0)
        return n;
#endif
    Q_UNUSED(handle)
    return 0;
}

// The system's drain has no time limit and a line held by flow control never drains, so it runs
// on a helper thread that can be left behind: it ends by itself once the line moves, is flushed or
// hangs up. It works on a copy of the handle, so the port may be closed meanwhile.
bool drained_by(qintptr handle, Deadline deadline)
{
    struct Done
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
#ifdef Q_OS_WIN
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (!::DuplicateHandle(self, HANDLE(handle), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return true; // failures are ignored
#else
    const int copy = ::dup(int(handle));
    if (copy < 0)
        return true;
#endif
    auto done = std::make_shared<Done>();
    std::thread([done, copy] {
#ifdef Q_OS_WIN
        ::FlushFileBuffers(copy);
        ::CloseHandle(copy);
#else
        ::tcdrain(copy);
        ::close(copy);
#endif
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    }).detach();
    std::unique_lock lock(done->mutex);
    return done->changed.wait_until(lock, deadline, [&] { return done->done; });
}

} // namespace

// Lives on the I/O thread and is the only code that touches the QSerialPort.
class SerialIoWorker : public QObject
{
public:
    explicit SerialIoWorker(SerialIo& io) : io_(io)
    {
        write_limit_.setSingleShot(true);
        write_limit_.setTimerType(Qt::PreciseTimer);
        connect(&write_limit_, &QTimer::timeout, this, &SerialIoWorker::stalled);
    }
    ~SerialIoWorker() override { close_port(); }

    void take_request();

private:
    using Result = SerialIo::Result;
    using Outcome = SerialIo::Outcome;

    Result open_port(const SerialIo::Request& request);
    Result close_port();
    void start_write(const QByteArray& data);
    Result drain();
    void stalled();
    void fail(const QString& message);
    void finish(Result result);
    Result unusable() const;

    void on_ready_read();
    void on_bytes_written();
    void on_error(QSerialPort::SerialPortError error);
    void take_arrived();

    SerialIo& io_;
    std::unique_ptr<QSerialPort> port_;
    int baudrate_ = 0;
    bool write_pending_ = false;
    QTimer write_limit_;
    // A hung-up port keeps reporting errors, and closing it reports more: handle the first only.
    bool closing_ = false;
    std::optional<QString> vanished_;
};

class SerialIoThread : public QThread
{
public:
    explicit SerialIoThread(SerialIo& io) : io_(io) { setObjectName(QStringLiteral("SerialIo")); }

protected:
    void run() override
    {
        auto worker = std::make_unique<SerialIoWorker>(io_);
        {
            std::lock_guard lock(io_.mutex_);
            io_.worker_ = worker.get();
            io_.changed_.notify_all();
        }
        exec();
        {
            std::lock_guard lock(io_.mutex_);
            io_.worker_ = nullptr;
        }
        worker.reset();
        // Last touch of shared state: whoever waits for this may destroy the SerialIo.
        std::lock_guard lock(io_.mutex_);
        io_.thread_done_ = true;
        io_.changed_.notify_all();
    }

private:
    SerialIo& io_;
};

// ---- I/O thread ---------------------------------------------------------------------------

void SerialIoWorker::take_request()
{
    std::optional<SerialIo::Request> request;
    {
        std::lock_guard lock(io_.mutex_);
        request = std::exchange(io_.request_, std::nullopt);
    }
    if (!request)
        return;
    switch (request->op) {
    case SerialIo::Op::Open:
        finish(open_port(*request));
        break;
    case SerialIo::Op::Close:
        finish(close_port());
        break;
    case SerialIo::Op::Write:
        start_write(request->data);
        break;
    case SerialIo::Op::Flush:
        finish(drain());
        break;
    case SerialIo::Op::Stop:
        close_port();
        finish({});
        QThread::currentThread()->quit();
        break;
    }
}

SerialIo::Result SerialIoWorker::open_port(const SerialIo::Request& request)
{
    if (port_)
        close_port();
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(request.port);
    port->setBaudRate(request.baudrate);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(request.rtscts ? QSerialPort::HardwareControl
                                        : QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite))
        return {Outcome::Failed, port->errorString()};

    connect(port.get(), &QSerialPort::readyRead, this, &SerialIoWorker::on_ready_read);
    connect(port.get(), &QSerialPort::bytesWritten, this, &SerialIoWorker::on_bytes_written);
    connect(port.get(), &QSerialPort::errorOccurred, this, &SerialIoWorker::on_error);
    port_ = std::move(port);
    baudrate_ = request.baudrate;
    vanished_.reset();
    std::lock_guard lock(io_.mutex_);
    io_.rx_.clear();
    io_.failure_.reset();
    io_.open_ = true;
    return {};
}

SerialIo::Result SerialIoWorker::close_port()
{
    Result result;
    if (port_ && port_->isOpen()) {
        closing_ = true;
        port_->clearError();
        port_->close();
        closing_ = false;
        if (port_->error() != QSerialPort::NoError)
            result = {Outcome::Failed, port_->errorString()};
    }
    port_.reset();
    vanished_.reset();
    write_pending_ = false;
    write_limit_.stop();
    std::lock_guard lock(io_.mutex_);
    io_.open_ = false;
    io_.rx_.clear();
    io_.failure_.reset();
    io_.changed_.notify_all();
    return result;
}

SerialIo::Result SerialIoWorker::unusable() const
{
    if (vanished_)
        return {Outcome::Failed, *vanished_};
    return {Outcome::NotOpen, {}};
}

void SerialIoWorker::start_write(const QByteArray& data)
{
    if (!port_ || !port_->isOpen()) {
        finish(unusable());
        return;
    }
    // Qt queues the bytes and hands them to the system from the write notifier; the caller is
    // released once its queue is empty, and the loop keeps reading meanwhile.
    if (port_->write(data) != data.size()) {
        finish({Outcome::Failed, port_->errorString()});
        return;
    }
    if (port_->bytesToWrite() == 0) {
        finish({});
        return;
    }
    write_pending_ = true;
    write_limit_.start(send_limit(data.size(), baudrate_));
}

void SerialIoWorker::on_bytes_written()
{
    if (write_pending_ && port_->bytesToWrite() == 0) {
        write_pending_ = false;
        write_limit_.stop();
        finish({});
    }
}

SerialIo::Result SerialIoWorker::drain()
{
    // write() returned only once Qt's queue was empty: what is left is in the system.
    if (!port_ || !port_->isOpen())
        return {};
    const auto handle = qintptr(port_->handle());
    const auto limit = send_limit(queued_in_system(handle), baudrate_);
    if (drained_by(handle, std::chrono::steady_clock::now() + limit))
        return {};
    stalled();
    return {Outcome::Failed, stall_message()};
}

void SerialIoWorker::stalled()
{
    if (!port_ || !port_->isOpen())
        return;
    // Bytes left queued would hold the close too: the system waits for them on the last close.
    port_->clear(QSerialPort::Output);
    fail(stall_message());
}

void SerialIoWorker::on_ready_read()
{
    take_arrived();
}

void SerialIoWorker::take_arrived()
{
    const QByteArray data = port_->readAll();
    if (data.isEmpty())
        return;
    std::lock_guard lock(io_.mutex_);
    io_.rx_.append(data);
    io_.changed_.notify_all();
}

void SerialIoWorker::on_error(QSerialPort::SerialPortError error)
{
    if (closing_ || vanished_)
        return;
    // Qt 6.4 reports a hung-up port as ReadError or ResourceError depending on a stale errno,
    // and on every notifier wake-up: close it at the first so the thread does not spin.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
        error != QSerialPort::WriteError)
        return;
    fail(port_->errorString());
}

// The port is closed at once and stays failed until close(); reads hand out what had arrived.
void SerialIoWorker::fail(const QString& message)
{
    vanished_ = message;
    take_arrived();
    closing_ = true;
    port_->close();
    closing_ = false;
    {
        std::lock_guard lock(io_.mutex_);
        io_.failure_ = message;
        io_.changed_.notify_all();
    }
    if (write_pending_) {
        write_pending_ = false;
        write_limit_.stop();
        finish({Outcome::Failed, message});
    }
}

void SerialIoWorker::finish(Result result)
{
    std::lock_guard lock(io_.mutex_);
    io_.result_ = std::move(result);
    io_.changed_.notify_all();
}

// ---- caller threads -----------------------------------------------------------------------

SerialIo::SerialIo() = default;

SerialIo::~SerialIo()
{
    std::lock_guard call(call_mutex_);
    if (!thread_)
        return;
    submit({Op::Stop, {}, {}, 0, true});
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return thread_done_; });
    }
    thread_->wait();
}

void SerialIo::start_thread()
{
    // The port's notifiers need an event loop, and Qt runs none without an application object.
    if (!QCoreApplication::instance())
        throw Error(QStringLiteral("Porta seriale non utilizzabile senza applicazione Qt"));
    thread_ = std::make_unique<SerialIoThread>(*this);
    thread_->start();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return worker_ != nullptr || thread_done_; });
}

SerialIo::Result SerialIo::submit(Request request)
{
    std::unique_lock lock(mutex_);
    request_ = std::move(request);
    result_.reset();
    SerialIoWorker* worker = worker_;
    lock.unlock();
    QMetaObject::invokeMethod(worker, &SerialIoWorker::take_request, Qt::QueuedConnection);
    lock.lock();
    changed_.wait(lock, [this] { return result_.has_value(); });
    return *std::exchange(result_, std::nullopt);
}

void SerialIo::open(const QString& port, int baudrate, bool rtscts)
{
    std::lock_guard call(call_mutex_);
    if (!thread_)
        start_thread();
    const Result result = submit({Op::Open, {}, port, baudrate, rtscts});
    if (result.outcome != Outcome::Ok)
        throw SerialPortError(result.message);
}

void SerialIo::close()
{
    std::lock_guard call(call_mutex_);
    if (!is_open())
        return;
    const Result result = submit({Op::Close, {}, {}, 0, true});
    if (result.outcome == Outcome::Failed)
        throw SerialPortError(result.message);
}

bool SerialIo::is_open() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

void SerialIo::write(const QByteArray& data)
{
    std::lock_guard call(call_mutex_);
    {
        std::lock_guard lock(mutex_);
        if (!open_)
            throw NotOpenError();
        if (failure_)
            throw SerialPortError(*failure_);
    }
    if (data.isEmpty())
        return;
    const Result result = submit({Op::Write, data, {}, 0, true});
    if (result.outcome == Outcome::NotOpen)
        throw NotOpenError();
    if (result.outcome == Outcome::Failed)
        throw SerialPortError(result.message);
}

QByteArray SerialIo::read_some(qsizetype max_bytes, double timeout)
{
    std::unique_lock lock(mutex_);
    if (!open_)
        throw NotOpenError();
    if (timeout > 0 && max_bytes > 0) {
        changed_.wait_for(lock, std::chrono::duration<double>(timeout),
                          [&] { return rx_.size() >= max_bytes || failure_ || !open_; });
        if (!open_)
            throw NotOpenError();
    }
    // What arrived before the port vanished is still handed out; only then the failure.
    if (rx_.isEmpty() && failure_)
        throw SerialPortError(*failure_);
    const qsizetype n = std::clamp<qsizetype>(max_bytes, 0, rx_.size());
    if (n == 0)
        return {};
    QByteArray out = rx_.first(n);
    rx_.remove(0, n);
    return out;
}

qsizetype SerialIo::in_waiting() const
{
    std::lock_guard lock(mutex_);
    if (!open_)
        throw NotOpenError();
    return rx_.size();
}

void SerialIo::flush()
{
    std::lock_guard call(call_mutex_);
    {
        std::lock_guard lock(mutex_);
        if (!open_ || failure_)
            return;
    }
    const Result result = submit({Op::Flush, {}, {}, 0, true});
    if (result.outcome == Outcome::Failed)
        throw SerialPortError(result.message);
}

} // namespace zova
