#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/MemoryItems.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The memory of a simulated type-10 logger, built by the simulator's own code from the logger's item table
// (tools/loggers/type10/README-logger10.md): a serial memory of one to eight chips of 256 << n bytes (n the memory size
// code), the 768-byte configuration memory at address 0, the 2-byte reading slots from 768 (slot i at
// 768 + 2i, most significant byte first) and the 128-byte custom-probe block. Numbers are stored most
// significant byte first. The builder takes plain settings and gives bytes; it knows nothing of scenario files
// or of the line.
namespace kx::tools::logger10 {

constexpr uint32_t kConfigSize = 768;
constexpr uint32_t kProbeBlockSize = 128;
constexpr uint32_t kMostChips = 8;
constexpr uint8_t kMostSizeCode = 8;
constexpr uint8_t kCustomProbe = 240;
// The most segments a custom-probe block holds, and one segment's bytes (a key and 11 values).
constexpr size_t kMostSegments = 5;
constexpr size_t kSegmentBytes = 24;

struct Version {
    uint8_t major = 2;
    uint8_t minor = 0;
};
// Tag 33 carries the start's seven time bytes on version 1.0 (below 2 with minor 0), else a 32-bit count of
// minutes from the logger's present time.
bool StartAsTime(Version version);
// Items 6, 7, 38 and 39 (the battery counts and the last configuration) exist from major 2 on.
bool HasBatteryItems(Version version);

// Where an item lies: its address, its length in bytes and its mask (0xFF: whole bytes).
using ItemPlace = tools::ItemPlace;
// The place of item `item` of channel `channel` (0-2), or nothing: not an item, or not on this version.
std::optional<ItemPlace> PlaceOf(unsigned item, unsigned channel, Version version);

// The packed date and time: one 32-bit word, most significant byte first: bits 31-26 the year less 2000,
// 25-22 the month, 21-17 the day, 16-12 the hour, 11-6 the minute, 5-0 the second.
std::array<uint8_t, 4> PackedDate(const CalendarDate& date);
CalendarDate UnpackedDate(std::span<const uint8_t, 4> bytes);

// The time-zone byte at 131: valid (bit 7), daylight saving (bit 6), half hours as a six-bit two's complement
// (bits 0-5, bit 5 the sign).
uint8_t ZoneByte(int halfHours, bool daylight);

// One custom-probe segment: its key and its eleven values.
struct ProbeSegment {
    uint16_t key = 0;
    std::array<uint16_t, 11> values{};
};
// The custom-probe definition: 01, the length (6 + 24 x segments + 2), the calibration day, month and year
// (bytes as given: BCD), the segment count, the segments, the check pair of the bytes before it; the rest of
// the 128 bytes 0.
struct CustomProbe {
    std::array<uint8_t, 3> date{0x01, 0x01, 0x24};
    std::vector<ProbeSegment> segments;
    std::optional<uint32_t> address; // default: behind the slots, rounded up to 128
};
Bytes ProbeBlock(const CustomProbe& probe);

struct ChannelSettings {
    std::optional<bool> present;                     // item 41
    std::optional<bool> enabled;                     // item 42
    std::optional<uint8_t> probe;                    // item 12
    std::optional<Bytes> name;                       // item 43, 8 bytes, blank-padded
    std::optional<uint16_t> low, high;               // items 30, 52 (raw)
    std::optional<int16_t> limit34, limit35, span47; // items 34, 35, 47 (tenths)
    std::optional<uint8_t> alarmBits;                // item 2
    std::optional<uint16_t> firstCount, secondCount; // items 4, 3: stored less 1 (0 stays 0)
    std::optional<uint8_t> display;                  // item 18
};

// An item written at its place: a number stored under its mask (or in its bytes, high first), or its bytes.
struct ItemWrite {
    uint8_t item = 0;
    uint8_t channel = 0;
    std::optional<int64_t> number;
    Bytes bytes;
};

struct Logger10Settings {
    Version version;
    uint8_t sizeCode = 6;                         // item 10 and the chips' size
    uint16_t capacity = 2000;                     // item 32: reading slots
    std::optional<uint16_t> slots;                // item 33; default: the enabled count x (capacity / it)
    std::optional<uint16_t> writePosition;        // item 13; default: the slots the readings fill
    bool wrapped = false;                         // the readings fill a ring of item 33 slots up to the write position
    std::optional<std::array<uint8_t, 4>> serial; // item 44
    std::optional<Bytes> text;                    // item 16, 24 bytes, blank-padded
    std::optional<Bytes> password;                // item 37, 8 bytes, blank-padded
    std::optional<bool> passwordOn16, passwordOn17; // items 15, 40
    std::optional<uint8_t> options;                 // item 17
    std::optional<uint8_t> loggingOption;           // item 11
    std::optional<uint8_t> startFlags;              // item 26 (tag 34)
    uint8_t interval = 1;                           // item 24
    uint8_t intervalUnit = 2;                       // item 25: 2 minutes, else seconds
    std::optional<uint8_t> startDelay;              // item 45, minutes
    std::optional<CalendarDate> start;              // item 46
    std::optional<CalendarDate> latest;             // item 21; default: start + readings per channel x interval
    std::optional<CalendarDate> configured;         // item 38
    std::optional<int> zone;                        // item 51 (half hours), with items 49 (set) and 50
    bool daylight = false;
    std::optional<uint8_t> scale;                                       // item 48: 1 Celsius, 2 Fahrenheit
    std::optional<uint8_t> resolution;                                  // item 1
    std::optional<uint32_t> batteryRated, batteryUsed, batteryAtConfig; // items 6, 7, 39
    std::array<ChannelSettings, 3> channels;
    std::optional<CustomProbe> probe;
    std::vector<uint16_t> readings; // slot values in the order written
    std::vector<ItemWrite> items;
    std::optional<Bytes> configuration; // raw: area 3, from address 0
    std::optional<Bytes> readingsRaw;   // raw: area 1, from address 768
    std::optional<Bytes> probeRaw;      // raw: area 4, at the custom-probe address
};

// The interval in seconds (0 counts as 1).
uint32_t IntervalSeconds(uint8_t value, uint8_t unit);
// The channels the settings enable (channel 0 when none is), and the slots to use by default.
unsigned EnabledCount(const Logger10Settings& settings);
uint32_t DefaultSlots(const Logger10Settings& settings);
uint32_t ProbeAddressOf(const Logger10Settings& settings);
uint32_t ChipSize(uint8_t sizeCode);
// The memory's size: whole chips holding the configuration, the slots, the custom-probe block and raw area 1.
uint32_t MemorySizeOf(const Logger10Settings& settings);

// Why the settings cannot be laid out; empty when they can.
std::string CheckLogger10Settings(const Logger10Settings& settings);

class Logger10Memory {
public:
    // Builds the memory from settings that CheckLogger10Settings accepts (others are built as far as they go).
    explicit Logger10Memory(const Logger10Settings& settings);

    Version Ver() const { return version_; }
    uint8_t SizeCode() const { return sizeCode_; }
    uint32_t Chip() const { return ChipSize(sizeCode_); }
    uint32_t Chips() const { return static_cast<uint32_t>(bytes_.size()) / Chip(); }
    const Bytes& Image() const { return bytes_; }
    Bytes& Image() { return bytes_; }

    // An item as a number (most significant byte first, under its mask); nothing without a place.
    std::optional<uint64_t> ItemValue(unsigned item, unsigned channel) const;
    // Stores a number under the item's mask, or in its bytes; false without a place.
    bool StoreItem(unsigned item, unsigned channel, uint64_t value);
    bool StoreItemBytes(unsigned item, unsigned channel, std::span<const uint8_t> bytes);
    // A text item padded with blanks to its length.
    bool StoreText(unsigned item, unsigned channel, std::span<const uint8_t> text);
    // A reading slot (16 bits); slots past the memory are not stored.
    void StoreSlot(uint32_t slot, uint16_t value);
    uint16_t Slot(uint32_t slot) const;

private:
    void BuildReadings(const Logger10Settings& settings);
    void BuildItems(const Logger10Settings& settings);

    Version version_;
    uint8_t sizeCode_ = 6;
    Bytes bytes_;
};

} // namespace kx::tools::logger10
