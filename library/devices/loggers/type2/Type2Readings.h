#pragma once

#include "core/base/DateTimeValue.h"
#include "core/models/ReadingDecoder.h"

#include <cstdint>
#include <span>
#include <vector>

// The readings of one type-2 channel, decoded from the logger's readings memory after an information read
// has filled the clock record and the channel records. Bytes and channel objects in, entries out: no link.
//
// The memory holds one row per reading: the samples of the logged channels, in channel order, each as
// wide as its channel record says (bytes 18-19). Below version 3 every sample takes whole bytes (high
// byte first); from version 3 samples are packed bit to bit, and rows are whole bytes only when every
// width is. The caller hands the rows as one run of bytes that starts with the oldest reading at bit
// `startBit` (the older part of a wrapped ring, then its newer part, see TransferBuffer).
//
// Per reading (index i of the channel):
//   - an index below the channel record's first valid index (bytes 20-21) is value 0, status 0x4000;
//   - a raw sample that cannot be read is value 0, status 0x8000;
//   - otherwise the raw sample, masked to the channel's bits, is converted by the channel's kind:
//       raw counts (1), temperatures (8, 16): the channel's conversion, then into the output scale when the
//         channel reads temperatures (Type2TemperatureScaleOf: raw counts whose unit text names a scale do);
//         a temperature compared with the dew point of the logger's humidity channel (the humidity partner and
//         the temperature channel before it) gets 0x0080 when it lies below it;
//       humidity (2): with the temperature of the channel before it (one that reads temperatures), else no
//         value;
//       counter (4): with the logging interval and the channel record's sample width;
//       any other kind: value 0, status 0x8000;
//   - a value is rounded to the channel record's decimals (bytes 16-17, signed; negative: to tens,
//     hundreds...), halves away from zero;
//   - record kinds 1 and 2 add the limit flags of the kind slot of the channel's current kind: 0x0002
//     above the high limit, 0x0008 below the low limit, 0x0001 at or above the second high limit, 0x0004
//     at or below the second low limit (readings without a value get none);
//   - the time of reading i is the time of the first reading (clock record bytes 20-35) plus i intervals.
namespace kx {

class Channel;

// Offsets of the caller's readings record (KxReadingsRecord) and of the records the download reads.
namespace type2_readings {
constexpr uint32_t kRecordMinimum = 48;
constexpr uint32_t kCount = 4;
constexpr uint32_t kTimedScale = 8;
constexpr uint32_t kScale = 12;
constexpr uint32_t kValues = 32;
constexpr uint32_t kTimedEntries = 40;
// Entry sizes by record kind.
constexpr uint32_t kEntrySize[3] = {8, 10, 26};
// Status bits.
constexpr uint16_t kBeforeFirst = 0x4000;
constexpr uint16_t kNoValue = 0x8000;
constexpr uint16_t kBelowDewPoint = 0x0080;
constexpr uint16_t kAboveHigh = 0x0002;
constexpr uint16_t kBelowLow = 0x0008;
constexpr uint16_t kAtOrAboveSecondHigh = 0x0001;
constexpr uint16_t kAtOrBelowSecondLow = 0x0004;
} // namespace type2_readings

// Where every channel's sample lies in a row, from the channel records.
struct Type2RowLayout {
    std::vector<ReadingChannelLayout> channels;
    uint16_t rowBits = 0;
    bool byteAligned = true;
};

// A channel record that is present (its current kind is not 0), logged (bit 0 of byte 8) and has a
// width (bytes 18-19) takes the next place of the row: below version 3 (`wholeBytes`) its width rounded
// up to whole bytes, else its width, which clears the byte alignment when it is no multiple of 8. Every
// other channel keeps the place the row has reached and adds nothing. A null record counts as absent.
Type2RowLayout BuildRowLayout(std::span<const uint8_t* const> records, bool wholeBytes);

// The temperature scale (1 Celsius, 2 Fahrenheit, 8 Kelvin) a unit text names in any report language; 0 for
// none of them.
uint16_t Type2TemperatureScaleOfText(const char* unit);

// The temperature scale a channel's values are in: a temperature kind's own unit; for raw counts, the scale
// the channel's unit text names (a plain sensor reads its range in it); 0 for a channel that reads no
// temperature.
uint16_t Type2TemperatureScaleOf(const Channel& channel);

// The humidity channel whose dew point a temperature channel is compared with: among the channels of
// humidity kind from number 1 on (each takes the temperature of the channel before it), not the one paired
// with the requested channel itself (number + 1), the last one below the requested channel, else the first
// one above it; -1 for none.
int32_t FindHumidityPartner(std::span<Channel* const> channels, uint32_t requested);

// Rounds to `decimals` decimals (negative: to 10^-decimals), halves away from zero; values too large for
// that keep their whole-number rounding.
double RoundToDecimals(double value, int16_t decimals);

// The output scale of a channel of the kind: for raw counts and temperatures the caller's scale when it is 1,
// 2 or 8, else the channel's own unit; humidity 4; any other kind 0x8000. (Raw counts are converted into it
// only when their unit text names a temperature scale, see above.)
uint16_t OutputScale(uint16_t kind, uint16_t wanted, uint16_t channelUnit);

// The readings first to last (inclusive) a caller asked for, among the `held` readings there are (indexes
// 0 to held - 1): a last index of 0xFFFFFFFF, or one past the readings, is the last reading; a first index
// of 0xFFFFFFFF takes the `recent` readings that end at the last one (all of them for 0xFFFFFFFF); a last
// index below the first becomes the first. False when no reading is left: none held, a first index past
// them, or 0 recent readings.
bool SettleReadingsRange(uint32_t held, uint32_t& first, uint32_t& last, uint32_t recent);

// What a read of the readings memory was made against, from the information read before it: enough to tell
// at a later read which bytes the logger has written since.
struct Type2ReadingsMark {
    uint32_t memoryBits = 0; // the memory count (tag 8): where the newest reading ends, in bits
    bool wrapped = false;    // the ring has wrapped (the model's status word)
    uint32_t rowBits = 0;    // one reading of every logged channel
    uint32_t interval = 0;   // the logging interval in seconds
    uint32_t perChannel = 0; // readings per channel (clock record bytes 12-15)
    DateTimeValue first{};   // the time of the first reading (clock record bytes 20-35); zero when not known
    DateTimeValue start{};   // the start of logging (clock record bytes 36-51)
};

// The bits of the readings memory (a ring of `ringBits` bits) that the logger wrote between the two marks:
// `bits` bits from `fromBit`, wrapping at the ring's end, none when it wrote nothing. Unwrapped, the logger
// only adds readings behind the memory count; once wrapped, each reading overwrites the oldest at the same
// place, and how many it took follows from the time of its last reading (first + (perChannel - 1)
// intervals). `all` when the two cannot be put together: another row, interval or start of logging, a
// memory that unwrapped or shrank, a time not known, counts that disagree, or a whole ring or more written.
struct Type2WrittenReadings {
    bool all = false;
    uint32_t fromBit = 0;
    uint32_t bits = 0;
};
Type2WrittenReadings WrittenReadings(const Type2ReadingsMark& before, const Type2ReadingsMark& now, uint32_t ringBits);

struct Type2ReadingsJob {
    std::span<Channel* const> channels;      // by channel number; null for an empty place
    std::span<const uint8_t* const> records; // the channel records, by channel number
    const uint8_t* clockRecord = nullptr;    // 56 bytes
    std::span<const uint8_t> rows;           // the readings memory, oldest reading first
    uint32_t startBit = 0;                   // where the oldest reading begins in `rows`
    bool wholeBytes = false;                 // below version 3
    uint32_t channel = 0;
    uint32_t recordKind = 0; // 0, 1 or 2
    uint16_t outputScale = 0;
    // The channels name a companion channel in setting 5, a signed offset from their own number (0: none):
    // a temperature reading then takes the companion's calibration-range bits (0x60) for its value, and a
    // humidity reading is taken at the companion's temperature rather than the channel's before it.
    bool companionOffsets = false;
};

class Type2ReadingsDecoder {
public:
    explicit Type2ReadingsDecoder(const Type2ReadingsJob& job);

    // The readings the rows hold whole: rows from the start bit, none when the channel has no place.
    uint32_t RowsHeld() const;

    // Reading `index` of the channel: value and status (before the limit flags and the rounding).
    void Decode(uint32_t index, double& value, uint16_t& status) const;

    // Writes readings first to last (inclusive) into `out` as entries of the record kind: value rounded,
    // limit flags for kinds 1 and 2, the time for kind 2.
    void Write(uint8_t* out, uint32_t first, uint32_t last) const;
    // The end of a readings call: readings first to last settled among the `held` ones (SettleReadingsRange;
    // the caller counts them, no more than RowsHeld), written into the caller's array when there is one, and
    // the record's count (type2_readings::kCount) set to the entries of the range: with no array, the entries
    // the same call with an array would write. Nothing is written when no reading is left.
    void WriteAsked(uint32_t held, uint32_t first, uint32_t last, uint32_t recent, void* array, uint8_t* record) const;

private:
    // The raw sample of a channel at a reading index, masked to its bits; false when it cannot be read.
    bool Raw(uint32_t channel, uint32_t index, uint32_t& raw) const;
    // The value of a temperature or raw-count channel's sample, in the channel's own unit.
    bool Plain(uint32_t channel, uint32_t index, double& value, uint16_t& status) const;
    // The companion channel's calibration-range bits for a temperature of channel c at a reading index.
    uint16_t CompanionBits(uint32_t c, uint32_t index, double temperature, uint16_t scale) const;
    uint16_t LimitFlags(double value) const;

    Type2ReadingsJob job_;
    Type2RowLayout layout_;
    ReadingDescriptor descriptor_;
    int32_t partner_ = -1;
    uint32_t interval_ = 0;
};

} // namespace kx
