#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/MemoryItems.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The memory of a simulated type-4 logger, built by the simulator's own code from the logger's layout table
// (tools/loggers/type4/README-logger4.md): one flat memory of at most 8 KB, the configuration region at address 0 (48,
// 58, 60 or 96 bytes by version) and the readings region behind it, one byte a reading. Numbers are stored most
// significant byte first. The builder takes plain settings and gives bytes: it knows nothing of scenario
// files or of the line, so that other simulators (a logger that keeps type-4 images in its data groups) build
// their images with it too.
namespace kx::tools::logger4 {

struct Version {
    uint8_t major = 2;
    uint8_t minor = 1;
};

// The six layouts of the table. A version outside them is laid out as the nearest one: major 0 as major 1 of
// the same minor, major 1 with minor 4 and above as 1.3, major 2 with minor 2 and above and every major above
// 2 as 2.1.
enum class Layout : uint8_t { V10, V11, V12, V13, V20, V21 };
Layout LayoutOf(Version version);
bool IsKnownVersion(Version version);

// Where an item lies: its address, its length in bytes and its mask (0xFF: whole bytes). Item 22 (the
// readings region) is given its length on 1.x; on 2.x it is the readings capacity (ReadingsRegion).
using ItemPlace = tools::ItemPlace;
std::optional<ItemPlace> PlaceOf(Layout layout, unsigned item, unsigned channel);

// The configuration region's length (item 10): 48, 58, 60 or 96.
uint32_t ConfigSize(Layout layout);
// The readings capacity the logger reports: by minor on major 1 (2000, 2000, 1990, 1988), else the memory
// size word when it is 2000, 4000 or 8000; 0 for any other word.
uint32_t ReadingsCapacity(Version version, uint16_t memoryWord);
// The memory's size: 2048 on majors 0 and 1; else the configuration region and the capacity behind it rounded
// up to 1024 bytes (2000: 3072, 4000: 4096, 8000: 8192; the library counts 2048 for a capacity of 2000, which
// leaves no room for its last 48 bytes). A word that names no capacity (0, 3000) still gets a memory, of the
// word's bytes behind the configuration region rounded up to 1024, from 2048 to 8192 bytes, so that what the
// library makes of it can be tested.
uint32_t MemorySize(Version version, uint16_t memoryWord);
// The bytes the readings region holds in that memory: the capacity, or for a word that names none, the
// memory behind the configuration region.
uint32_t ReadingsRegion(Version version, uint16_t memoryWord);
// Writes: the write page (16 bytes on majors 0 and 1, 32 above) and the most one write carries (9, 16).
uint32_t WritePage(Version version);
uint32_t WriteMost(Version version);
// Addresses on the wire: majors 0 and 1 send A0 | (address / 256) << 1 and address % 256, the others the
// address high byte first.
bool SmallAddresses(Version version);
// The configured-version word (item 41) the version's loggers hold: 0 on 1.0 and on major 2 and above, 1 on
// major 1 with another minor (and on major 0 with a minor other than 0).
uint16_t ConfiguredWordOf(Version version);
// Text items 16 and 18 are stored in reverse byte order: item 16 on major 2 and above or with a configured
// word other than 0, item 18 on major 2 and above.
bool ReversedText(Version version, uint16_t configuredWord, unsigned item);

// A 24-bit minute count from 1 January of 1990 + yearOffset; nothing outside 0..2^24-1.
std::optional<uint32_t> MinuteCount(const CalendarDate& date, uint16_t yearOffset);
int64_t EpochSeconds(uint16_t yearOffset);

// The password item's two bytes for a text of 0-4 digits (two a byte, high nibble first, F after the end).
std::array<uint8_t, 2> PackedPassword(std::span<const uint8_t> digits);
// The time-zone byte of items 38-40: present (bit 7), daylight saving (bit 6), the zone's bias in half hours
// west of UTC as a signed 6-bit number (bits 0-5: UTC+5 is -10).
uint8_t ZoneByte(bool present, bool daylight, int halfHours);

// One channel's settings, each written where the layout has its item.
struct ChannelSettings {
    std::optional<uint8_t> sensor;                 // item 12 (0-15)
    std::optional<int16_t> low, high;              // items 27, 28: tenths of a degree Fahrenheit
    std::optional<uint8_t> hysteresis;             // item 36: tenths of a degree Fahrenheit
    std::optional<uint8_t> alarmMode;              // items 5, 7, 9, 0 from bits 1, 2, 3, 4
    std::optional<uint8_t> firstSetting;           // item 2 (stored minus 1) and item 3; 0: not in use
    std::optional<uint8_t> secondSetting;          // item 1 (stored minus 1) and item 4; 0: not in use
    std::optional<uint8_t> threshold1, threshold2; // items 6, 8: raw channel values
};

// An item written at its place: a number stored under its mask (or in its bytes, high first), or its bytes.
struct ItemWrite {
    uint8_t item = 0;
    uint8_t channel = 0;
    std::optional<int64_t> number;
    Bytes bytes;
};

// Everything the memory holds, as settings. Unset settings take the defaults README-logger4.md names.
struct Logger4Settings {
    Version version;
    std::optional<uint16_t> memoryWord; // item 26 (2.x); default 2000
    std::optional<uint8_t> variant;     // item 11
    std::optional<uint16_t> yearOffset; // item 42; default: see YearOffsetFor
    std::optional<CalendarDate> start;  // item 34
    std::optional<CalendarDate> latest; // item 19; default: start + readings x interval
    std::optional<uint8_t> delay;       // item 35, minutes
    uint8_t interval = 1;               // item 23, minutes
    std::optional<uint8_t> optionByte;  // item 24; bit 3 (option 7) is set for a wrapped memory
    std::optional<uint16_t> keep;       // item 25; default: the readings capacity
    std::array<ChannelSettings, 2> channels;
    std::optional<Bytes> password;                // item 31, 0-4 digits
    std::optional<uint8_t> passwordFlags;         // items 32 (bit 0: state bit 17) and 15 (bit 1: state bit 16)
    std::optional<std::array<uint8_t, 4>> serial; // item 33
    std::optional<Bytes> text16, text18;          // items 16, 18
    std::optional<bool> recordText;               // item 17
    std::optional<uint16_t> configuredWord;       // item 41; default ConfiguredWordOf
    std::optional<uint16_t> counterWord;          // item 14
    std::optional<uint8_t> counter;               // item 20, with item 21 set
    std::optional<uint8_t> zoneByte;              // items 38-40, the whole byte
    std::vector<uint8_t> readings;                // oldest first
    std::optional<uint16_t> wrapPosition;         // option 7, item 13 the write position
    std::vector<ItemWrite> items;
    std::optional<Bytes> configuration; // raw: the configuration region from address 0
    std::optional<Bytes> readingsRaw;   // raw: the memory behind the configuration region
};

// The year offset the settings give, or by default 0, or, when a minute count of the clock (the date given)
// or of the start or latest time would not fit from 1990, the earliest year of them less 1990.
uint16_t YearOffsetFor(const Logger4Settings& settings, const std::optional<CalendarDate>& clock);

// Why the settings cannot be laid out (an item without a place on the version, a time outside the minute
// counts, raw bytes longer than their region); empty when they can.
std::string CheckLogger4Settings(const Logger4Settings& settings, const std::optional<CalendarDate>& clock);

// The memory of one logger: built from settings, then read and changed by item or byte.
class Logger4Memory {
public:
    // Builds the memory from settings that CheckLogger4Settings accepts (others are built as far as they go).
    Logger4Memory(const Logger4Settings& settings, const std::optional<CalendarDate>& clock);

    Version Ver() const { return version_; }
    Layout Lay() const { return layout_; }
    uint32_t Config() const { return ConfigSize(layout_); }
    uint32_t Capacity() const { return ReadingsCapacity(version_, word_); }
    uint32_t Region() const { return ReadingsRegion(version_, word_); }
    const Bytes& Image() const { return bytes_; }
    Bytes& Image() { return bytes_; }

    // A bit field or whole-byte item as a number (most significant byte first); nothing without a place.
    std::optional<uint64_t> ItemValue(unsigned item, unsigned channel) const;
    // Stores a number under the item's mask, or in its bytes; false without a place.
    bool StoreItem(unsigned item, unsigned channel, uint64_t value);
    bool StoreItemBytes(unsigned item, unsigned channel, std::span<const uint8_t> bytes);
    // A text item (16, 18): padded with zeros to its length, reversed where the version stores it so.
    bool StoreText(unsigned item, std::span<const uint8_t> text);

private:
    void BuildReadings(const Logger4Settings& settings);
    void BuildItems(const Logger4Settings& settings, uint16_t yearOffset);

    Version version_;
    Layout layout_;
    uint16_t word_ = 2000;
    uint16_t configuredWord_ = 0;
    Bytes bytes_;
};

} // namespace kx::tools::logger4
