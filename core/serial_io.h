#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QString>

namespace zova {

class SerialIoThread;
class SerialIoWorker;

// The serial port on a thread of its own. The QSerialPort is created, used and destroyed on that
// thread; callers on any thread hand it requests and block until they are done, while incoming
// bytes collect in a buffer that reads take from without waiting.
//
// Everything the two sides share is guarded by mutex_ and signalled through done_; Qt's queued
// invocation only wakes the I/O thread up. Qt's own locks are invisible to ThreadSanitizer (Qt
// is not instrumented), so no data may travel through Qt from one thread to the other.
class SerialIo
{
public:
    SerialIo();
    // Closes the port, ignoring failures, and ends the I/O thread.
    ~SerialIo();
    SerialIo(const SerialIo&) = delete;
    SerialIo& operator=(const SerialIo&) = delete;

    // Throws SerialPortError with the system's message and stays closed when the port refuses.
    void open(const QString& port, int baudrate, bool rtscts);
    // Nothing when closed. Throws SerialPortError when the system failed while closing; the port
    // is closed all the same.
    void close();
    bool is_open() const;

    // Returns once the system has taken all of data. A line that does not take it within twice
    // its line time plus 3 s raises SerialPortError and the port fails as a vanished one does.
    void write(const QByteArray& data);
    // Bytes already received come first; once none is left a vanished port raises. With a
    // timeout above 0 waits up to that long for max_bytes to arrive.
    QByteArray read_some(qsizetype max_bytes, double timeout);
    qsizetype in_waiting() const;
    // Waits until written bytes have been sent, bounded as write is (a stall raises); other
    // failures are ignored.
    void flush();

private:
    friend class SerialIoWorker;
    friend class SerialIoThread;

    enum class Op { Open, Close, Write, Flush, Stop };
    enum class Outcome { Ok, NotOpen, Failed };
    struct Request
    {
        Op op = Op::Stop;
        QByteArray data;
        QString port;
        int baudrate = 0;
        bool rtscts = true;
    };
    struct Result
    {
        Outcome outcome = Outcome::Ok;
        QString message;
    };

    Result submit(Request request);
    void start_thread();

    // One request in flight at a time.
    std::mutex call_mutex_;

    // Shared with the I/O thread.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    SerialIoWorker* worker_ = nullptr; // set once the I/O thread's loop can take requests
    bool thread_done_ = false;
    std::optional<Request> request_; // waiting for the I/O thread to take it
    std::optional<Result> result_;
    bool open_ = false;              // open() succeeded and close() has not run
    QByteArray rx_;                  // received, not yet read
    std::optional<QString> failure_; // the port vanished while open

    std::unique_ptr<SerialIoThread> thread_;
};

} // namespace zova
