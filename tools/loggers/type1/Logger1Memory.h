#pragma once

#include "tools/loggers/type1/Logger1Scenario.h"
#include "tools/skeleton/LinkFraming.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The serial memory of a simulated type-1 logger, built by the simulator's own code from the logger's item
// table (tools/loggers/type1/README-logger1.md): the configuration area at address 0 (48 bytes on generations 1 and 9,
// 96 on 2-4), the readings area after it (the memory word's bytes), and on loggers that have one the data area, 32
// bytes at the memory's end. Numbers are stored most significant byte first.
namespace kx::tools::logger1 {

struct Identity {
    uint8_t generation = 2;
    uint8_t revision = 1;
    uint8_t modelId = 0;
};

bool IsGeneration(unsigned generation);
uint32_t ConfigAreaSize(uint8_t generation);
// The memory size the memory word gives (0: none).
uint32_t MemorySizeOf(uint16_t word, uint8_t generation);
// Whether the logger keeps a data area, and where it starts (0: none) in a memory of that word.
bool HasDataArea(const Identity& identity);
uint32_t DataAreaStart(const Identity& identity, uint16_t word);
// The write page, and the most one write carries.
uint32_t PageSize(uint8_t generation);
uint32_t WriteMost(const Identity& identity);
// The items 2-9 exist, the start and newest times carry a leading seconds byte.
bool HasAlarmItems(const Identity& identity);
bool HasSecondsByte(const Identity& identity);
uint8_t ChannelCount(uint8_t generation);
constexpr uint32_t kDataAreaSize = 32;
constexpr uint16_t kSmallMemoryWord = 2000;

// Where an item lies for the generation: in the configuration area or the data area, at an offset from
// that area's start; a bit field under mask (255: whole bytes), stored inverted when said.
struct ItemPlace {
    bool dataArea = false;
    uint32_t offset = 0;
    uint32_t length = 1;
    uint8_t mask = 0xFF;
    bool inverted = false;
};
std::optional<ItemPlace> PlaceOf(const Identity& identity, unsigned item, unsigned channel);

// A 24-bit minute count from 1 January of 1990 + yearOffset; nothing outside 0..2^24-1.
std::optional<uint32_t> MinuteCount(const CalendarDate& date, uint8_t yearOffset);
int64_t EpochSeconds(uint8_t yearOffset);

class Logger1Memory {
public:
    // Builds the memory from the scenario (checked by its reader).
    explicit Logger1Memory(const Logger1Scenario& scenario);

    const Identity& Id() const { return identity_; }
    const Bytes& Image() const { return bytes_; }
    Bytes& Image() { return bytes_; }
    uint16_t Word() const { return word_; }
    uint32_t DataStart() const { return dataStart_; }
    // Bytes per row of readings: one for each logged channel, two for a counter.
    uint32_t RowBytes() const { return rowBytes_; }

    // The item's bytes; nothing without a place or outside the memory.
    std::optional<Bytes> ItemBytes(unsigned item, unsigned channel) const;
    // A bit field or whole-byte item as a number (most significant byte first).
    std::optional<uint64_t> ItemValue(unsigned item, unsigned channel) const;
    // Stores a number under the item's mask, or in its bytes; false without a place.
    bool StoreItem(unsigned item, unsigned channel, uint64_t value);
    bool StoreItemBytes(unsigned item, unsigned channel, std::span<const uint8_t> bytes);
    // A time item (48, 80) as a leading seconds byte (where the form has one) and the 24-bit minute count.
    bool StoreTime(unsigned item, uint8_t seconds, uint32_t minutes);
    // The 24-bit minute count of a time item.
    uint32_t TimeMinutes(unsigned item) const;

    // The sum of item 37's 32 bytes (item 38), and of the data-area record's first 18 bytes.
    std::optional<uint8_t> SettingsSum() const;
    std::optional<uint8_t> DataRecordSum() const;

private:
    std::optional<uint32_t> AddressOf(const ItemPlace& place) const;
    void BuildItems(const Logger1Scenario& scenario);
    void BuildReadings(const Logger1Scenario& scenario);

    Identity identity_;
    uint16_t word_ = 0;
    uint32_t dataStart_ = 0;
    uint32_t rowBytes_ = 1;
    Bytes bytes_;
};

// The password item's two bytes for a text of 0-4 digits (two a byte, F after the text's end).
Bytes PackedPassword(const Bytes& digits);
// The serial number's four bytes for a text "DDHH-HHH"; nothing for another form.
std::optional<Bytes> SerialBytes(const Bytes& text);
// Rows of the logged channels: the row width and which of them is a counter.
struct RowLayout {
    std::vector<bool> counters;
    uint32_t bytes = 1;
};
RowLayout RowLayoutOf(const Logger1Scenario& scenario);
uint8_t OptionByteOf(const Logger1Scenario& scenario);
uint8_t YearOffsetOf(const Logger1Scenario& scenario);
uint16_t MemoryWordOf(const Logger1Scenario& scenario);
// The interval in seconds: item 55 (0 counts as 1), in seconds when option 3 holds, else minutes.
uint32_t IntervalSecondsOf(const Logger1Scenario& scenario);

} // namespace kx::tools::logger1
