#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The data groups a simulated type-5 or type-9 logger keeps in its log memory, built by the simulator's own
// code: each carries the memory of a smaller logger, made by that logger's own simulator builder (type 1 in a
// type-5 group, type 4 in a type-9 group) from the same scenario text that simulator reads
// (tools/loggers/type1/README-logger1.md, tools/loggers/type4/README-logger4.md). The layout
// (tools/loggers/type5/README-logger5.md):
//   0        u8    record kind (1)
//   1        u24   the group's length, header and checksum included, low byte first
//   4        12    the embedded logger's identity reply, the bytes after its command byte
//   16       n     the embedded logger's configuration region
//   16+n     r     its readings, oldest first
//   16+n+r   32    type 5 only: the embedded logger's data area, when it has one
//   len-2    2     CRC-16/KERMIT of every byte before it, high byte first
namespace kx::tools::logger5 {

// CRC-16/KERMIT (polynomial 0x1021 reflected, initial 0, no final XOR): "123456789" gives 0x2189.
uint16_t Crc16Kermit(const uint8_t* bytes, size_t count);

struct GroupSource {
    uint32_t embeddedType = 1; // 1 (in a type-5 logger) or 4 (in a type-9 logger)
    std::string scenario;      // the embedded logger's scenario text
    uint64_t nowMs = 0;        // the time the embedded logger's identity reply is taken at (ms since 1970, UTC)
    // The embedded logger's clock when its scenario gives none; nothing: the computer's UTC time.
    std::optional<CalendarDate> clock = std::nullopt;
};

// One whole group (kind 1, its length, the CRC); nullopt with `error` set when the scenario is refused.
std::optional<Bytes> BuildGroup(const GroupSource& source, std::string& error);

} // namespace kx::tools::logger5
