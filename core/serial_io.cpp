#include "serial_io.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QCoreApplication>
#include <QSerialPort>
#include <QThread>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "errors.h"

namespace zova {

// Lives on the I/O thread and is the only code that touches the QSerialPort.
class SerialIoWorker : public QObject
{
public:
    explicit SerialIoWorker(SerialIo& io) : io_(io) {}
    ~SerialIoWorker() override { close_port(); }

    void take_request();

private:
    using Result = SerialIo::Result;
    using Outcome = SerialIo::Outcome;

    Result open_port(const SerialIo::Request& request);
    Result close_port();
    void start_write(const QByteArray& data);
    void drain();
    void finish(Result result);
    Result unusable() const;

    void on_ready_read();
    void on_bytes_written();
    void on_error(QSerialPort::SerialPortError error);
    void take_arrived();

    SerialIo& io_;
    std::unique_ptr<QSerialPort> port_;
    bool write_pending_ = false;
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
        drain();
        finish({});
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
    if (port_->bytesToWrite() == 0)
        finish({});
    else
        write_pending_ = true;
}

void SerialIoWorker::on_bytes_written()
{
    if (write_pending_ && port_->bytesToWrite() == 0) {
        write_pending_ = false;
        finish({});
    }
}

void SerialIoWorker::drain()
{
    // on_error may close the port inside waitForBytesWritten, but never deletes it.
    while (port_ && port_->isOpen() && port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(-1))
            return;
    }
    if (!port_ || !port_->isOpen())
        return;
#ifdef Q_OS_UNIX
    ::tcdrain(static_cast<int>(port_->handle()));
#elif defined(Q_OS_WIN)
    ::FlushFileBuffers(port_->handle());
#endif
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
    const QString message = port_->errorString();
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
    submit({Op::Flush, {}, {}, 0, true});
}

} // namespace zova
