#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// The serial ports a technician can choose: those the platform lists, plus the virtual ones
// (the emulator's pseudo-terminal) named in ZOVA_EXTRA_PORTS, which no platform lists.
namespace zova {

struct SerialPortEntry
{
    // What opens the port: the device path on POSIX, the port name (COM3) on Windows.
    QString name;
    QString description;
    QString manufacturer;
    std::optional<quint16> vendor_id;
    std::optional<quint16> product_id;
    bool extra = false; // named in ZOVA_EXTRA_PORTS, not listed by the platform
    friend bool operator==(const SerialPortEntry&, const SerialPortEntry&) = default;
};

// The paths of a ZOVA_EXTRA_PORTS value (separated by QDir::listSeparator()), empty ones skipped.
QStringList extra_port_names(const QString& value);
// The extras of this process's ZOVA_EXTRA_PORTS not among ports, then ports. Extras come first:
// whoever names a virtual port (the emulator of scripts/run) wants it as the default choice.
QStringList with_extra_ports(const QStringList& ports);

// The platform's ports with what it knows of them.
QList<SerialPortEntry> platform_serial_ports();
// The extras not listed by the platform, then platform_serial_ports().
QList<SerialPortEntry> available_serial_ports();

} // namespace zova
