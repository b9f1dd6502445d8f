#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The memory of a simulated type-13/14 logger, built by the simulator's own code from the logger's item table
// (tools/loggers/type13/README-logger13.md). Two address spaces: the main one of 2048 bytes (the 64-byte configuration
// at 0, the 116-byte conversion table at 64 and the 1868 one-byte readings at 180; the wire's regions 4 and 1) and the
// 256-byte region-3 space (the clock block at 144, the identity block at 160 with the control register at 164). Numbers
// are stored least significant byte first. The builder takes plain settings and gives bytes; it knows nothing of
// scenario files or of the line.
namespace kx::tools::logger13 {

constexpr uint32_t kMainSize = 2048;
constexpr uint32_t kConfigSize = 64;
constexpr uint32_t kTableAddress = 64;
constexpr uint32_t kTableSize = 116;
constexpr uint32_t kReadingsStart = 180;
constexpr uint32_t kReadingsCapacity = kMainSize - kReadingsStart; // 1868
constexpr uint32_t kRegion3Size = 256;
constexpr uint32_t kClockAddress = 144;
constexpr uint32_t kClockSize = 8;
constexpr uint32_t kIdentityAddress = 160;
constexpr uint32_t kIdentitySize = 8;
constexpr uint32_t kControlAddress = 164;
constexpr uint32_t kStatusAddress = 27;
// Item 24 is a signed 16-bit count: it holds at its top.
constexpr int32_t kMostCount = 0x7FFF;

// Where an item lies: region 3, or the main space (regions 4 and 1), its address, its length and its mask
// (0xFF: whole bytes, least significant first).
struct ItemPlace {
    bool region3 = false;
    uint32_t address = 0;
    uint32_t length = 1;
    uint8_t mask = 0xFF;
};
// Items 0-40; nothing for any other.
std::optional<ItemPlace> PlaceOf(unsigned item);

// Minutes since 2000-01-01 00:00 (the clock block's and item 29's count; seconds dropped), and back.
int64_t MinutesSince2000(int64_t calendarSeconds);
int64_t CalendarSecondsOfMinutes(int64_t minutes);
// The latest time a 24-bit count of minutes since 2000 holds.
CalendarDate LastMinuteDate();

// Item 26: up to four decimal digits in packed BCD, the unused nibbles 0xF ("123": 12 3F, "": FF FF).
std::array<uint8_t, 2> PasswordBytes(std::string_view digits);
// Byte 51 (items 34-36): bit 7 the zone recorded, bit 6 daylight saving, bits 0-5 the zone's bias (UTC minus
// local time) in half hours as a six-bit two's complement (-10: 0x36).
uint8_t ZoneByte(int halfHours, bool daylight);
// Item 30 from a span in tenths of a degree: the tenths for a span not negative, else 1; 255 at most.
uint8_t SpanByte(int64_t tenths);

struct ItemWrite {
    uint8_t item = 0;
    std::optional<int64_t> number; // under the item's mask, or in its bytes, least significant first
    Bytes bytes;                   // else its bytes as given
};

struct Logger13Settings {
    uint8_t variant = 0;                               // item 11 (low nibble of byte 19)
    uint8_t firmware = 0x10;                           // identity byte 6: major << 4 | minor
    uint8_t layout = 0;                                // item 37 low nibble
    bool switch0 = false;                              // item 37 bit 5
    bool switch1 = false;                              // item 37 bit 6
    uint8_t status = 0x8C;                             // item 22 (byte 27); bit 6 follows the readings' wrap
    std::optional<bool> celsius;                       // status bit 7
    uint8_t controlBits = 0;                           // identity byte 2
    std::optional<std::array<uint8_t, 4>> serial;      // item 27, b0..b3 at 52..55
    std::optional<Bytes> description;                  // item 14, NUL-padded to 16 bytes
    std::optional<std::string> password;               // item 26, decimal digits
    bool useLimit = false;                             // item 19
    uint8_t usesLeft = 0;                              // item 18 (0-127)
    std::optional<int16_t> useCount;                   // item 13
    uint8_t interval = 1;                              // item 21, minutes
    std::optional<CalendarDate> start;                 // item 29
    uint8_t startDelay = 0;                            // item 28, minutes
    int16_t limit = kReadingsCapacity;                 // item 25
    std::optional<int> zone;                           // item 36 half hours, with item 34 set
    bool daylight = false;                             // item 35
    std::optional<uint8_t> first, second;              // items 7, 8: thresholds as raw counts
    std::optional<uint8_t> span;                       // item 30's byte
    std::optional<uint8_t> sensorFlags;                // item 0
    std::optional<std::array<uint8_t, 6>> sensorItems; // items 1-6 (nibbles)
    Bytes table;                                       // item 17, at most 116 bytes (the rest 0)
    std::vector<uint8_t> readings;                     // raw counts in the order logged
    uint16_t mark = kReadingsStart;                    // item 15: where the readings start
    std::optional<uint16_t> wrapEnd;                   // wrapped: item 12, the oldest kept there, the newest before it
    std::vector<ItemWrite> items;
    std::optional<Bytes> area4; // raw: main space from 0 (configuration and table)
    std::optional<Bytes> area1; // raw: main space from 180 (readings)
    std::optional<Bytes> area3; // raw: region 3 from 0
};

// Why the settings cannot be laid out; empty when they can.
std::string CheckLogger13Settings(const Logger13Settings& settings);

class Logger13Memory {
public:
    // Builds the memory from settings that CheckLogger13Settings accepts (others are built as far as they go).
    explicit Logger13Memory(const Logger13Settings& settings);

    const Bytes& Main() const { return main_; }
    Bytes& Main() { return main_; }
    const Bytes& Region3() const { return region3_; }
    Bytes& Region3() { return region3_; }

    // An item as a number (least significant byte first, or under its mask); nothing without a place or for an
    // item longer than 8 bytes.
    std::optional<uint64_t> ItemValue(unsigned item) const;
    // An i16 item (12, 13, 15, 24, 25) as signed.
    int32_t Signed16(unsigned item) const;
    // Stores a number under the item's mask, or in its bytes; false without a place.
    bool StoreItem(unsigned item, uint64_t value);
    bool StoreItemBytes(unsigned item, std::span<const uint8_t> bytes);

private:
    Bytes& Space(const ItemPlace& place) { return place.region3 ? region3_ : main_; }
    const Bytes& Space(const ItemPlace& place) const { return place.region3 ? region3_ : main_; }
    void BuildReadings(const Logger13Settings& settings);
    void BuildItems(const Logger13Settings& settings);

    Bytes main_;
    Bytes region3_;
};

} // namespace kx::tools::logger13
