// The device's replies as they reach the protocol operations: the input is what the device
// sends, cut into arrivals spread over virtual time, so chunk boundaries and late bytes are
// fuzzed along with the content.
//
// Input: byte 0 holds the number of cuts (low 3 bits) and the spacing of the arrivals in tenths
// of a second (high 5 bits); that many bytes follow, each a cut point scaled to the reply; the
// rest is the reply.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "documents.h"
#include "file_store.h"
#include "fuzz_check.h"
#include "modes.h"
#include "scripted_transport.h"
#include "status_properties.h"

using namespace zova;
using zova::test::ScriptedTransport;

namespace {

// One pass of a polling loop may overrun its timeout by a read and a 10 ms sleep.
constexpr double OVERRUN = 0.02;

struct Arrivals
{
    QByteArray reply;
    QList<ScriptedTransport::Chunk> chunks;
    double last = 0.0; // when the last byte arrives
};

Arrivals split(const std::uint8_t* data, std::size_t size)
{
    Arrivals a;
    if (size == 0)
        return a;
    const std::size_t cuts = std::min<std::size_t>(data[0] % 8, size - 1);
    const double spacing = (data[0] >> 3) * 0.1;
    a.reply =
        QByteArray(reinterpret_cast<const char*>(data + 1 + cuts), qsizetype(size - 1 - cuts));
    std::vector<qsizetype> points;
    for (std::size_t i = 0; i < cuts; ++i)
        points.push_back(qsizetype(data[1 + i]) * a.reply.size() / 256);
    std::sort(points.begin(), points.end());
    points.push_back(a.reply.size());
    qsizetype from = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QByteArray piece = a.reply.mid(from, points[i] - from);
        from = points[i];
        if (piece.isEmpty())
            continue;
        a.chunks.append({piece, double(i) * spacing});
        a.last = double(i) * spacing;
    }
    return a;
}

// A link answering only the first command: one stream, so what comes back is a piece of it.
std::unique_ptr<ScriptedTransport> answering_once(const Arrivals& a)
{
    auto t = std::make_unique<ScriptedTransport>();
    t->queue_reply(a.chunks);
    return t;
}

// A link answering every command alike, so each query of a chained operation gets the reply.
std::unique_ptr<ScriptedTransport> answering_all(const Arrivals& a)
{
    auto t = std::make_unique<ScriptedTransport>();
    t->set_responder([chunks = a.chunks](const QByteArray&) { return chunks; });
    return t;
}

bool arrives_first(const Arrivals& a)
{
    return !a.chunks.isEmpty() && a.chunks.first().delay == 0.0;
}

void document_read(const Arrivals& a)
{
    const double timeout = 3.0;
    auto t = answering_once(a);
    const Reply r = read_file_like(*t, CMD_GET_LOG, timeout);
    FUZZ_CHECK(t->now() <= timeout + OVERRUN);
    FUZZ_CHECK(r.code == ERR_NESSUNO || r.code == ERR_TIMEOUT);
    FUZZ_CHECK(r.code == ERR_NESSUNO || r.bytes.isEmpty());
    FUZZ_CHECK(!arrives_first(a) || r.code == ERR_NESSUNO);
    // The document is cut out of what arrived, never pieced together or made up.
    FUZZ_CHECK(a.reply.contains(r.bytes));
    // Cut before the first closing "OK" line (one on a line of its own); an "OK" that ends a
    // text line stays in the document.
    FUZZ_CHECK(!r.bytes.contains(QByteArrayLiteral("\nOK\r\n")));
    // Without an end mark, everything that came in time is kept, across every chunk boundary.
    if (!a.reply.contains(QByteArrayLiteral("OK\r")) && a.last < timeout - 0.1) {
        const qsizetype open = a.reply.indexOf('<');
        FUZZ_CHECK(r.bytes == a.reply.mid(open + 1));
    }
}

void file_read(const Arrivals& a)
{
    const double timeout = 5.0;
    auto t = answering_once(a);
    const QByteArray content = read_script(*t, QStringLiteral("main.py"), timeout);
    FUZZ_CHECK(t->now() <= timeout + OVERRUN);
    FUZZ_CHECK(a.reply.contains(content));
    FUZZ_CHECK(!content.startsWith('\r') && !content.startsWith('\n'));
    FUZZ_CHECK(!content.endsWith('\r') && !content.endsWith('\n'));
}

void listing(const Arrivals& a)
{
    const double timeout = 5.0;
    auto t = answering_once(a);
    const QString text = list_scripts(*t, timeout);
    FUZZ_CHECK(t->now() <= timeout + OVERRUN);
    FUZZ_CHECK(ascii_decode(a.reply).contains(text));
    FUZZ_CHECK(strip_ascii(text) == text);
    if (arrives_first(a) && a.reply.contains(RESP_OK) && a.last < timeout - 0.1)
        FUZZ_CHECK(text.contains(QStringLiteral("OK")));
}

void status(const Arrivals& a)
{
    const double timeout = 3.0;
    auto t = answering_all(a);
    const StatusRecord r = read_status(*t, timeout);
    // Three exchanges, each a pause, a drain bounded by the timeout and the wait.
    FUZZ_CHECK(t->now() <= 3 * (0.05 + 2 * timeout + 2 * OVERRUN));
    FUZZ_CHECK(t->written() == (QList<QByteArray>{CMD_STATO_IO, CMD_INFO_CELLA, CMD_INFO_CAMPO}));
    fuzz::check_status(r);
}

void info(const Arrivals& a)
{
    const double timeout = 3.0;
    auto t = answering_all(a);
    const InfoRecord r = read_info(*t, timeout);
    FUZZ_CHECK(t->now() <= 2 * (timeout + OVERRUN));
    FUZZ_CHECK(t->written() == (QList<QByteArray>{CMD_GET_FIRMWARE, CMD_GET_NUMERO}));
    fuzz::check_info(r);
    // Any ASCII in the first answer makes a firmware text (bytes of 0x80 and up are dropped).
    if (arrives_first(a) && !ascii_decode(a.chunks.first().bytes).isEmpty())
        FUZZ_CHECK(r.firmware.has_value());
}

void script_start(const Arrivals& a)
{
    auto t = answering_once(a);
    const bool started = enter_script(*t);
    FUZZ_CHECK(t->now() <= 34.0 + 5 * OVERRUN);
    const QList<QByteArray> all{CMD_START, CMD_SELINT_PY, CMD_SET_ESCRIPT, CMD_START,
                                CMD_EXEC_MAIN};
    const QList<QByteArray> written = t->written();
    FUZZ_CHECK(!written.isEmpty() && written == all.mid(0, written.size()));
    FUZZ_CHECK(started || written.size() == all.size());
    FUZZ_CHECK(!started || a.reply.contains(MARK_START));
    // A marker that arrives within the first wait is taken at the first stage.
    if (a.reply.contains(MARK_START) && a.last < 10.0 - 0.1)
        FUZZ_CHECK(started && written.size() == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Arrivals a = split(data, size);
    document_read(a);
    file_read(a);
    listing(a);
    status(a);
    info(a);
    script_start(a);
    return 0;
}
