#pragma once

#include <cstddef>
#include <cstdint>

// The 1876-byte per-channel record of an information request: the device families fill one per channel
// (the channel's types, decimals, bit count, and one 108-byte entry per channel type with the requested
// scale, the limits, the class width and the allowed range), ClampChannelLimits corrects its limits, and
// the readings downloads and exports read it. It holds no pointers and keeps its exact layout; its
// doubles lie unaligned, so it is packed and read member by member.
namespace kx {

class Channel;
struct ConnectionRecord;

#pragma pack(push, 1)

struct ChannelRecordEntry {
    uint16_t word;
    uint16_t scale; // requested scale: 1, 2 or 8
    double values[2];
    double lowLimit;
    double highLimit;
    double classWidth;
    double allowedLow;
    double allowedHigh;
    double rangeLow;
    double rangeHigh;
    double secondLowLimit;
    double secondHighLimit;
    double spare[2];
};

struct ChannelRecord {
    static constexpr uint32_t kSize = 1876;
    static constexpr int kEntryCount = 16;

    uint32_t size;
    uint16_t types;       // the channel types the channel can read as
    uint16_t currentType; // non-zero: the channel is present; its lowest set bit picks the entry
    uint16_t flags;       // bit 0: logged
    uint16_t recordWord;
    uint16_t words[2];
    int16_t decimals;
    uint16_t bitCount;
    uint16_t firstValidIndex;
    uint16_t reserved1[10];
    uint32_t channelValues[2];
    uint32_t reserved2;
    uint32_t counterWord;
    uint32_t reserved3[2];
    ChannelRecordEntry entries[kEntryCount];
    uint32_t reserved4;
    uint16_t textLengths[3];
    char name[40];
    char unit[8];
    char secondUnit[24];
};

#pragma pack(pop)

static_assert(sizeof(ChannelRecordEntry) == 108);
static_assert(offsetof(ChannelRecordEntry, scale) == 2);
static_assert(offsetof(ChannelRecordEntry, values) == 4);
static_assert(offsetof(ChannelRecordEntry, lowLimit) == 20);
static_assert(offsetof(ChannelRecordEntry, highLimit) == 28);
static_assert(offsetof(ChannelRecordEntry, classWidth) == 36);
static_assert(offsetof(ChannelRecordEntry, allowedLow) == 44);
static_assert(offsetof(ChannelRecordEntry, allowedHigh) == 52);
static_assert(offsetof(ChannelRecordEntry, rangeLow) == 60);
static_assert(offsetof(ChannelRecordEntry, rangeHigh) == 68);
static_assert(offsetof(ChannelRecordEntry, secondLowLimit) == 76);
static_assert(offsetof(ChannelRecordEntry, secondHighLimit) == 84);

static_assert(sizeof(ChannelRecord) == ChannelRecord::kSize);
static_assert(offsetof(ChannelRecord, types) == 4);
static_assert(offsetof(ChannelRecord, currentType) == 6);
static_assert(offsetof(ChannelRecord, flags) == 8);
static_assert(offsetof(ChannelRecord, recordWord) == 10);
static_assert(offsetof(ChannelRecord, words) == 12);
static_assert(offsetof(ChannelRecord, decimals) == 16);
static_assert(offsetof(ChannelRecord, bitCount) == 18);
static_assert(offsetof(ChannelRecord, firstValidIndex) == 20);
static_assert(offsetof(ChannelRecord, channelValues) == 42);
static_assert(offsetof(ChannelRecord, counterWord) == 54);
static_assert(offsetof(ChannelRecord, entries) == 66);
static_assert(offsetof(ChannelRecord, entries) + offsetof(ChannelRecordEntry, lowLimit) == 86);
static_assert(offsetof(ChannelRecord, entries) + offsetof(ChannelRecordEntry, highLimit) == 94);
static_assert(offsetof(ChannelRecord, entries) + offsetof(ChannelRecordEntry, classWidth) == 102);
static_assert(offsetof(ChannelRecord, entries) + offsetof(ChannelRecordEntry, allowedLow) == 110);
static_assert(offsetof(ChannelRecord, entries) + offsetof(ChannelRecordEntry, allowedHigh) == 118);
static_assert(offsetof(ChannelRecord, textLengths) == 1798);
static_assert(offsetof(ChannelRecord, name) == 1804);
static_assert(offsetof(ChannelRecord, unit) == 1844);
static_assert(offsetof(ChannelRecord, secondUnit) == 1852);

// Corrects the limits of entry typeIndex of a filled record against the allowed range the entry holds:
// 1. a low limit outside the allowed range is replaced by the channel's value of raw value 0 (types 1,
//    8 and 16; type 4 with the record's bit count and counter word as companion), or by 0.0 (type 2);
// 2. a high limit outside it likewise, by the value of raw value GetBitMask(bit count, table) (100.0 for
//    type 2), and is then lowered to the allowed high when above it;
// 3. limits the wrong way round are both replaced so, low first, and the high one lowered again;
// 4. the class width is rounded to the decimals, and one unit of the last decimal when that leaves 0 or
//    less.
// Replacement values are taken to the entry's scale when it is a temperature scale. A limit that is not
// a number counts as outside. A replacement needed for a channel of another type records 0x2000001A and
// answers false; a type index above 15 records 0x20000013. Errors go to the given connection.
bool ClampChannelLimits(ConnectionRecord* connection, ChannelRecord& record, uint16_t typeIndex, Channel& channel);

} // namespace kx
