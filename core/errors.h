#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace zova {

// Every error of the library derives from std::runtime_error; what() is UTF-8 so the console can
// show it as is (QString::fromUtf8(e.what())).
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The serial port itself failed (missing, busy, refused, vanished); the text is the system's own.
// Must stay distinguishable from every other error: the test-mode monitor words it differently.
class SerialPortError : public Error
{
public:
    using Error::Error;
};

// Raw I/O on a serial transport that is not open.
class NotOpenError : public Error
{
public:
    NotOpenError() : Error(QStringLiteral("Transport non aperto")) {}
};

// A command composed from text (file name, log type) holds a character outside ASCII.
class EncodingError : public Error
{
public:
    using Error::Error;
};

// A background task failed; the message is an Italian sentence for the user.
class TaskError : public Error
{
public:
    using Error::Error;
};

// parse_config rejected a configuration text.
class ConfigError : public Error
{
public:
    using Error::Error;
};

} // namespace zova
