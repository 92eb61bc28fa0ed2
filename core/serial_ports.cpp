#include "serial_ports.h"

#include <QDir>
#include <QSerialPortInfo>

namespace zova {

QStringList extra_port_names(const QString& value)
{
    return value.split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

QStringList with_extra_ports(QStringList ports)
{
    for (const QString& port : extra_port_names(qEnvironmentVariable("ZOVA_EXTRA_PORTS"))) {
        if (!ports.contains(port))
            ports.append(port);
    }
    return ports;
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
    QList<SerialPortEntry> entries = platform_serial_ports();
    QStringList names;
    for (const SerialPortEntry& entry : std::as_const(entries))
        names.append(entry.name);
    for (const QString& port : with_extra_ports(names).mid(names.size())) {
        SerialPortEntry entry;
        entry.name = port;
        entry.description = QStringLiteral("porta virtuale (ZOVA_EXTRA_PORTS)");
        entry.extra = true;
        entries.append(entry);
    }
    return entries;
}

} // namespace zova
