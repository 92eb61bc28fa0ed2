/*
 * Names and reply lines that the SimDevice units share: the file names of the seeded store and its
 * logs, and the two status lines that end the device's replies.
 */
#pragma once

// Shared by the units of SimDevice only.

#include <QByteArray>
#include <QString>

namespace zova::sim {

inline const QString MAIN_PY = QStringLiteral("main.py");
inline const QString CONFIG = QStringLiteral("config");
inline const QString STATE = QStringLiteral("stato");
inline const QString SMS_LOG = QStringLiteral("sms_log");
inline const QString COMPLETE_LOG = QStringLiteral("complete_log");
inline const QString BOOT_LOG = QStringLiteral("boot_errors_log");

inline const QByteArray OK_LINE = QByteArrayLiteral("OK\r\n");
inline const QByteArray ERROR_LINE = QByteArrayLiteral("ERROR\r\n");

} // namespace zova::sim
