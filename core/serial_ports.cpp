/*
 * Builds the list of serial ports offered for choice: the platform's enumeration through
 * QSerialPortInfo, preceded by the names in the ZOVA_EXTRA_PORTS environment variable that the
 * platform did not list. with_extra_ports works on names only. available_serial_ports turns the
 * extras at the front of that list into entries marked extra, then appends the platform entries
 * unchanged.
 */
#include "serial_ports.h"

#include <QDir>
#include <QSerialPortInfo>

namespace zova {

QStringList extra_port_names(const QString& value)
{
    return value.split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

QStringList with_extra_ports(const QStringList& ports)
{
    QStringList listed;
    // Repeats within the variable are dropped as well, keeping the first. With ports
    // {"/dev/ttyUSB0"} and a value "/dev/pts/3:/dev/ttyUSB0:/dev/pts/3" on POSIX, only
    // "/dev/pts/3" is added.
    for (const QString& port : extra_port_names(qEnvironmentVariable("ZOVA_EXTRA_PORTS"))) {
        if (!ports.contains(port) && !listed.contains(port))
            listed.append(port);
    }
    return listed + ports;
}

QList<SerialPortEntry> platform_serial_ports()
{
    QList<SerialPortEntry> entries;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry entry;
#ifdef Q_OS_WIN
        entry.name = info.portName();
#else
        entry.name = info.systemLocation();
#endif
        entry.description = info.description();
        entry.manufacturer = info.manufacturer();
        if (info.hasVendorIdentifier())
            entry.vendor_id = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            entry.product_id = info.productIdentifier();
        entries.append(entry);
    }
    return entries;
}

QList<SerialPortEntry> available_serial_ports()
{
    const QList<SerialPortEntry> platform = platform_serial_ports();
    QStringList names;
    for (const SerialPortEntry& entry : platform)
        names.append(entry.name);
    QList<SerialPortEntry> entries;
    const QStringList all = with_extra_ports(names);
    // with_extra_ports puts its extras before the names it was given, so the leading size
    // difference of all holds exactly the extras: with 2 platform names and 3 in all, 1 extra.
    for (const QString& port : all.first(all.size() - names.size())) {
        SerialPortEntry entry;
        entry.name = port;
        entry.description = QStringLiteral("porta virtuale (ZOVA_EXTRA_PORTS)");
        entry.extra = true;
        entries.append(entry);
    }
    return entries + platform;
}

} // namespace zova
