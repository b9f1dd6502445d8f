#pragma once

#include "tools/loggers/type3/Logger3Memory.h"
#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The data groups a simulated type-11 collector keeps in its data area: each one is the download of a type-3
// logger, taken from that logger's status reply and its 2048-byte memory image, both built by kx-logger3's own
// code from a scenario in that simulator's format (tools/loggers/type3/README-logger3.md). The layout
// (tools/loggers/type11/README-collector11.md):
//   0        u8    record kind (1)
//   1        u24   the group's length, everything from byte 0 on (the checksum included), low byte first
//   4        12    the logger's status reply, the bytes after its command byte 0xA0
//   16       h     the logger's header (48 bytes on firmware of minor version 0, else 52)
//   16+h     r     its readings, oldest first (below)
//   len-2    2     with the checksum on: the type-6 CRC (CRC-16/KERMIT) of every byte before it, high byte first
// The readings: not wrapped (status byte bit 3 clear), the header's count (item 12) of them from the header's
// end, as far as the readings area goes; wrapped, the wrapped count (item 24) less one of them (none when that
// count is below 2), the newest last: the ring of the readings area read backwards from the byte before the
// write position (item 12), which is left out, as far as the ring holds them.
namespace kx::tools::collector11 {

constexpr uint8_t kGroupKind = 1;
// The status reply's bytes a group keeps (after the command byte), and the bytes before the header.
constexpr size_t kStatusBytes = 12;
constexpr size_t kGroupFixed = 4 + kStatusBytes;

// CRC-16/KERMIT (polynomial 0x1021 reflected, initial 0, no final XOR), the type-6 checksum: "abc" gives
// 0x58E9 (stored 58 E9), "123456789" 0x2189 (stored 21 89).
uint16_t Type6Crc(const uint8_t* bytes, size_t count);

// The parts of the logger a group keeps.
struct GroupContents {
    Bytes status;
    Bytes header;
    Bytes readings;
};

// What a group keeps of a type-3 logger's memory (tools/loggers/type3/Logger3Memory.h) and its status reply (the
// command byte and the bytes after it, of which 12 are kept: cut, or padded with zeros).
GroupContents ContentsOf(const logger3::Logger3Memory& memory, const Bytes& statusReply);

// The whole group: kind 1, its length, the parts, the checksum when asked for; nothing, with the reason, for a
// group longer than its length field holds.
std::optional<Bytes> LayGroup(const GroupContents& contents, bool checksum, std::string& error);

// Where the group comes from: a type-3 scenario, read and built by kx-logger3's own code.
struct GroupSource {
    std::string scenario; // the logger's scenario text (tools/loggers/type3/README-logger3.md)
    uint64_t nowMs = 0;   // the time its status reply is taken at (ms since 1970, UTC)
    // The logger's clock when its scenario gives none; nothing: the computer's UTC time.
    std::optional<CalendarDate> clock = std::nullopt;
    bool checksum = true;
};

// One whole group from a type-3 scenario; nothing, with the reason, when the scenario is refused.
std::optional<Bytes> BuildGroup(const GroupSource& source, std::string& error);

} // namespace kx::tools::collector11
