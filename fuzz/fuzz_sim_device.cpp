// The emulated device on any bytes a host may put on the line, at any pace: it must neither
// crash nor hang nor grow without bound, whatever the options.
//
// Input: four bytes of options, then pieces, each a control byte (low 5 bits: length; high 3
// bits: how far the clock moves before the piece) followed by that many bytes. A piece is
// taken as put on the line at once; the line's own pacing spreads it out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_check.h"
#include "sim_device.h"

using namespace zova;

namespace {

// Chosen so that four spaces give a healthy device with the default options.
SimOptions options_from(const std::uint8_t* o)
{
    SimOptions opt;
    opt.script_mode = (o[0] & 0x01) == 0;
    opt.start_script_set = (o[0] & 0x02) == 0;
    opt.bytes_per_second = (o[0] & 0x04) != 0 ? 11520.0 : 0.0;
    opt.no_prompt = (o[0] & 0x08) != 0;
    opt.garbage = (o[0] & 0x10) != 0 ? 3 : 0;
    if ((o[0] & 0x60) == 0x40)
        opt.drop_after = qint64(o[3]) * 8;
    opt.silent = (o[0] & 0xE0) == 0xE0;
    if ((o[0] & 0xE0) == 0x80)
        opt.error_on = {QStringLiteral("AT#L"), QStringLiteral("csq")};
    opt.latency = (o[1] & 0x0F) * 0.05;
    if ((o[1] & 0x40) != 0)
        opt.prompt_delay = ((o[1] >> 4) & 0x03) * 0.5;
    if ((o[2] & 0x80) != 0)
        opt.capacity = 20000 + (o[2] & 0x7F) * 100;
    if ((o[2] & 0x40) != 0) {
        opt.misreport_size = (o[2] & 0x0F) - 8;
        opt.misread_size = ((o[2] >> 4) & 0x03) * 3 - 4;
    }
    opt.upload_idle_timeout = 10.0 - (o[3] & 0x0F) * 0.6;
    opt.reboot_time = 0.5 + ((o[3] >> 4) & 0x03) * 0.5;
    return opt;
}

bool is_log(const QString& name)
{
    return name.endsWith(QStringLiteral("_log"));
}

struct Store
{
    qint64 logs = 0;
    qint64 other = 0;
};

Store store_of(SimDevice& device)
{
    Store s;
    for (const QString& name : device.file_names()) {
        const auto data = device.file(name);
        FUZZ_CHECK(data.has_value());
        (is_log(name) ? s.logs : s.other) += data->size();
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Indexed by the control byte's top bits; printable controls move the clock 0, 1.5 or 0.05 s.
    static const double advances[] = {0.3, 0.0, 1.5, 0.05, 0.0005, 0.005, 4.0, 12.0};
    if (size < 4)
        return 0;
    auto clock = std::make_shared<VirtualClock>();
    const SimOptions options = options_from(data);
    SimDevice device(clock, options);
    const Store initial = store_of(device);

    qint64 bytes_in = 0;
    qint64 bytes_out = 0;
    qint64 largest_store = initial.logs + initial.other;
    std::size_t at = 4;
    bool dropped = device.link_dropped();
    while (at < size) {
        const std::uint8_t control = data[at++];
        const std::size_t length = std::min<std::size_t>(control & 0x1F, size - at);
        clock->advance(advances[control >> 5]);
        device.receive(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(length)));
        at += length;
        bytes_in += qint64(length);

        // Odd lengths take the output in two reads, exercising a partial take.
        const qsizetype ready = device.output_ready();
        QByteArray out = device.take_output((length & 1) != 0 ? ready / 2 : -1);
        out += device.take_output();
        FUZZ_CHECK(out.size() >= ready);
        FUZZ_CHECK(device.output_ready() == 0);
        FUZZ_CHECK(!dropped || out.isEmpty());
        dropped = device.link_dropped();
        bytes_out += out.size();
        // Nothing already due is left undone.
        FUZZ_CHECK(device.next_event_at() > clock->now());

        const Store s = store_of(device);
        // Uploads respect the store's capacity; the device's own small files may add a little.
        FUZZ_CHECK(s.other <= std::max(initial.other, options.capacity) + 2048);
        // Each command or timer adds at most one short line to each log.
        FUZZ_CHECK(s.logs <= initial.logs + 200 * (bytes_in + 1));
        largest_store = std::max(largest_store, s.logs + s.other);
        // Each reply is at most a stored file and a listing line per file, or a short line.
        FUZZ_CHECK(bytes_out <= (bytes_in + 1) * (largest_store + 4096));
    }

    // Left alone, the device settles: uploads are abandoned, reboots end, replies go out.
    clock->advance(100.0);
    device.take_output();
    FUZZ_CHECK(device.next_event_at() == SimDevice::never);
    return 0;
}
