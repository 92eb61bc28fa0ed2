#pragma once

#include <QByteArray>

#include "transport.h"

namespace zova {

// A device in script mode without hardware: each write is one command answered at once from a
// fixed table. Keeps no device state; never fails, open or not.
class MockTransport : public Transport
{
public:
    explicit MockTransport(std::shared_ptr<Clock> clock = real_clock());

    void open() override { _open = true; }
    void close() override { _open = false; }
    void write(const QByteArray& data) override;
    QByteArray read_some(qsizetype max_bytes = 4096) override;
    qsizetype in_waiting() override { return _rx.size(); }

    bool is_open() const { return _open; }

    // The canned configuration document answered to "config".
    static QByteArray config_document();

private:
    bool _open = false;
    QByteArray _rx;
};

} // namespace zova
