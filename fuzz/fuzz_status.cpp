// The parse rules of the five status and information replies, on any bytes the device may send.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "status_properties.h"

using namespace zova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text =
        ascii_decode(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));

    StatusRecord status;
    parse_io_reply(text, status);
    parse_cops_reply(text, status);
    parse_csq_reply(text, status);
    fuzz::check_status(status);
    // Apart from the composed level, every field is a piece of what the device sent.
    for (const auto* field : {&status.ingresso, &status.uscita, &status.gestore})
        FUZZ_CHECK(!*field || text.contains(**field));

    const InfoRecord info{parse_firmware_reply(text), parse_cnum_reply(text)};
    fuzz::check_info(info);
    FUZZ_CHECK(info.firmware.has_value() == !text.isEmpty());
    FUZZ_CHECK(!info.firmware || text.contains(*info.firmware));
    FUZZ_CHECK(!info.numero_sim || text.contains(QStringLiteral("+CNUM:")));
    FUZZ_CHECK(!info.numero_sim || text.contains(*info.numero_sim));
    return 0;
}
