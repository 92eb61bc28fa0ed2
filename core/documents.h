#pragma once

#include "protocol.h"

// Stored text documents of the main script (configuration, three logs) and the configuration
// upload.
namespace zova {

// Where the closing "OK" (on a line of its own, its CR arrived) begins at or after from; -1 if
// none.
qsizetype _closing_ok_at(const QByteArray& reply, qsizetype from);
// Collects until that closing "OK" or the timeout, whichever comes first.
QByteArray _collect_document(Transport& transport, double timeout);
// Writes cmd, collects until "OK\r" on a line of its own, cuts after the first "<" and before that
// closing "OK".
Reply read_file_like(Transport& transport, const QByteArray& cmd, double timeout = 3.0);
Reply read_config(Transport& transport, double timeout = 3.0);
Reply read_log(Transport& transport, double timeout = 3.0);
Reply read_complete_log(Transport& transport, double timeout = 3.0);
Reply read_boot_errors(Transport& transport, double timeout = 3.0);
// Writes content as the device file "config"; the final wait is never shorter than 10 s. Returns
// the prompt bytes followed by the answer; "OK" is the caller's to look for.
Reply send_config(Transport& transport, const QByteArray& content, double timeout = 10.0);

} // namespace zova
