#pragma once

#include "core/channels/ChannelRecord.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Statistics of the readings of a device's channels, one row per channel record, for the reports of the
// exports: count, average, highest and lowest of all readings and of six groups, and the readings
// outside the limits counted in classes of the channel's class width.
//
// The limits come from the channel record's entry of its current channel type (the lowest bit of the
// record's current type picks the entry):
//   band group      readings strictly between the second limit pair (the sensor range)
//   within group    readings between the low and high limit inclusive
//   above group     readings above the high limit; each also counts in the class n = trunc((v - high) / w)
//                   above it, bounded by high + n w and high + (n + 1) w
//   below group     readings below the low limit; each also counts in the class n = trunc((low - v) / w)
//                   below it, bounded by low - (n + 1) w and low - n w
//   flagged group   readings whose flags have 0x20
//   other flagged   readings whose flags have 0x40 but not 0x20
// A reading that is not a finite number (a sensor fault, a gap in the data) is left out of every count,
// extreme and average. A class width that is not a positive finite number makes no classes; the groups
// are counted all the same. Classes are kept sorted by lower bound and found by their exact lower bound.
// A channel without readings has count 0 and average, highest and lowest 0; so has every empty group.
namespace kx {

struct ConnectionRecord;

// The reading entries a channel's readings buffer holds, by reading type: plain values (an 8-byte
// double each), flagged values (10 bytes: double, u16 flags), timed values (26 bytes: double at 0, u16
// flags at 8, the time stamp after them; the entries a 42-byte readings record points to). The doubles
// and flags are little-endian.
enum : uint32_t {
    kReadingsPlain = 0,
    kReadingsFlagged = 1,
    kReadingsTimed = 2,
};

constexpr uint16_t kReadingFlagged = 0x20;
constexpr uint16_t kReadingOtherFlagged = 0x40;

// Bit 0 of a channel record's flags: the channel is logged, and has a row of statistics.
constexpr uint16_t kChannelRecordEnabled = 0x0001;

// The size of one reading entry of a reading type, 0 for a type that does not exist.
constexpr uint32_t ReadingEntrySize(uint32_t readingType) {
    return readingType == kReadingsPlain     ? 8
           : readingType == kReadingsFlagged ? 10
           : readingType == kReadingsTimed   ? 26
                                             : 0;
}

struct ReadingGroup {
    uint32_t count = 0;
    double average = 0.0;
    double highest = 0.0;
    double lowest = 0.0;
};

struct ReadingClass {
    uint32_t count = 0;
    double lowerBound = 0.0;
    double upperBound = 0.0;
};

// One channel's row, in its natural 64-bit layout; the class array belongs to the table.
struct ReadingStatisticsRow {
    ReadingGroup all;
    ReadingGroup band;
    ReadingGroup within;
    ReadingGroup above;
    ReadingGroup below;
    ReadingGroup flagged;
    ReadingGroup otherFlagged;
    uint32_t classCount = 0;
    const ReadingClass* classes = nullptr; // sorted by lower bound; null without classes
};

static_assert(sizeof(ReadingGroup) == 32);
static_assert(sizeof(ReadingClass) == 24);
static_assert(offsetof(ReadingStatisticsRow, band) == 32);
static_assert(offsetof(ReadingStatisticsRow, otherFlagged) == 192);
static_assert(offsetof(ReadingStatisticsRow, classCount) == 224);
static_assert(offsetof(ReadingStatisticsRow, classes) == 232);
static_assert(sizeof(ReadingStatisticsRow) == 240);

class ReadingTable {
public:
    // Errors go to the connection (the thread's last error without one).
    explicit ReadingTable(ConnectionRecord* connection = nullptr) : connection_(connection) {}
    ReadingTable(const ReadingTable&) = delete;
    ReadingTable& operator=(const ReadingTable&) = delete;
    ReadingTable(ReadingTable&&) noexcept = default;
    ReadingTable& operator=(ReadingTable&&) noexcept = default;
    ~ReadingTable() = default;

    // Builds one row per channel record from the readings 0 to rows - 1 of each channel: channels[i]
    // holds the reading entries of channel record i, laid out by the reading type. A channel whose
    // record is not enabled gets an empty row and may have no entries; an enabled one is counted from
    // the record's first valid reading index on. The table is cleared first.
    // 0x20000013 (with a text naming the fault) for a reading type above 2, as many channels as records
    // not given, or an enabled channel with fewer than rows entries; 0x20000041 with the array's size in
    // bytes when the rows or a class array cannot grow. A failed build leaves the table empty; 0, else 1.
    int32_t Build(uint32_t rows, uint32_t readingType, std::span<const std::span<const uint8_t>> channels,
                  std::span<const ChannelRecord> records);

    // Frees the class arrays and the rows.
    void Clear();

    std::span<const ReadingStatisticsRow> Rows() const { return rows_; }

private:
    bool BuildRow(size_t channel, uint32_t rows, uint32_t entrySize, std::span<const uint8_t> entries,
                  const ChannelRecord& record);
    bool CountInClass(size_t channel, double lowerBound, double width);

    ConnectionRecord* connection_;
    std::vector<ReadingStatisticsRow> rows_;
    std::vector<std::vector<ReadingClass>> classes_; // one array per row; each row points at its own
};

} // namespace kx
