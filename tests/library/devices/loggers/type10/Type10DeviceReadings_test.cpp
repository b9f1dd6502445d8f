// The type-10 readings download on a reading memory put into the read side by hand (area kind 1 at its
// absolute addresses, slot i at 768 + 2i), with channel objects the channel factory makes (the one-byte
// temperature channel: a raw byte is (raw - 88) / 2 degrees Celsius; the humidity channel with one calibration
// point: count / 2 percent), and channel records and a clock record written here, so that every value, status
// and time below follows from the bytes alone. A row holds one 2-byte sample (high byte first) of every
// logged channel, in channel order; the top bit of a sample is the logger's marker.
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ProbeMathematics.h"
#include "devices/loggers/type10/Type10Device.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/type10/Type10DeviceTesting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using type10test::ScopedType10Script;
using type10test::Type10Script;
using type10test::Type10TestDevice;

constexpr uint32_t kReadingsBase = 768;
constexpr uint16_t kMarker = 0x8000;
constexpr uint16_t kMarked = 0x0100;
constexpr uint16_t kBeforeFirst = 0x4000;
constexpr uint16_t kBelowDewPoint = 0x0080;
constexpr uint32_t kAll = 0xFFFFFFFF;

// The limits of a kind's slot (108 bytes each from byte 66; kind 2 slot 1, kind 8 slot 3): low at 20, high at
// 28, second low at 76, second high at 84 (set far out here).
void Limits(Bytes& record, double low, double high, uint32_t slotIndex = 3) {
    uint8_t* slot = record.data() + 66 + 108 * slotIndex;
    platform::StoreLE64(slot + 20, std::bit_cast<uint64_t>(low));
    platform::StoreLE64(slot + 28, std::bit_cast<uint64_t>(high));
    platform::StoreLE64(slot + 76, std::bit_cast<uint64_t>(-1000.0));
    platform::StoreLE64(slot + 84, std::bit_cast<uint64_t>(1000.0));
}

// A channel record: the kind (6), logged (bit 0 of 8), 12 bits a sample (18), the decimals (16) and the first
// reading index (20); its kind's limits far out.
Bytes ChannelRecord(uint16_t kind, bool logged = true, uint16_t firstIndex = 0, int16_t decimals = 1) {
    Bytes record(kChannelRecordSize, 0);
    platform::StoreLE32(record.data(), kChannelRecordSize);
    platform::StoreLE16(record.data() + 6, kind);
    record[8] = logged ? 1 : 0;
    platform::StoreLE16(record.data() + 16, static_cast<uint16_t>(decimals));
    platform::StoreLE16(record.data() + 18, 12);
    platform::StoreLE16(record.data() + 20, firstIndex);
    Limits(record, -1000.0, 1000.0, kind == 2 ? 1 : 3);
    return record;
}

// The clock record: readings per channel at 12, the interval in seconds at 16, the first reading's time at 20
// (2024-03-04 10:00:00).
Bytes Clock(uint32_t count, uint32_t interval = 900) {
    Bytes clock(kDownloadRecordSize, 0);
    platform::StoreLE32(clock.data(), kDownloadRecordSize);
    platform::StoreLE32(clock.data() + 12, count);
    platform::StoreLE32(clock.data() + 16, interval);
    const uint16_t first[8] = {2024, 3, 1, 4, 10, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        platform::StoreLE16(clock.data() + 20 + 2 * i, first[i]);
    }
    return clock;
}

// The raw sample of a temperature in degrees Celsius on the one-byte channel, and the same sample marked.
uint16_t Celsius(double degrees) {
    return static_cast<uint16_t>(88 + 2 * degrees);
}

uint16_t Marked(double degrees) {
    return static_cast<uint16_t>(Celsius(degrees) | kMarker);
}

using Entry = loggertest::ReadingEntry;
using loggertest::Values;

std::vector<uint16_t> Statuses(const std::vector<Entry>& entries) {
    std::vector<uint16_t> statuses;
    for (const Entry& e : entries) {
        statuses.push_back(e.status);
    }
    return statuses;
}

class Type10Download : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device_.Ready()); }

    // Channel n of the state: a one-byte temperature channel in Celsius, with the companion channel at the
    // offset given (0: none), as the information read leaves them.
    void Temperature(uint32_t n, int16_t companion = 0) {
        std::unique_ptr<Channel> channel = ChannelFactory(device_.Connection(), 8, 12);
        ASSERT_TRUE(channel);
        ASSERT_TRUE(channel->SetSetting7(1));
        channel->SetUnit(1);
        ASSERT_TRUE(channel->PutSetting(5, &companion));
        device_.State().SetOwned(n, channel.release()); // the state owns it now
    }

    // Channel n of the state: a humidity channel whose one point reads count / 2 percent.
    void Humidity(uint32_t n) {
        std::unique_ptr<Channel> channel = ChannelFactory(device_.Connection(), 2, 10);
        ASSERT_TRUE(channel);
        CalibrationPoint point{};
        point.key = 20.0;
        point.pairCount = 2;
        point.pairs[0] = {0, 0.0};
        point.pairs[1] = {200, 100.0};
        ASSERT_TRUE(channel->StorePoint(point));
        device_.State().SetOwned(n, channel.release());
    }

    // The reading memory: `slots` 2-byte samples from slot `from` on; capacity and write position into the
    // model as the information read leaves them.
    void Memory(uint32_t capacity, int32_t position, bool wrapped, const std::vector<uint16_t>& slots,
                uint32_t from = 0) {
        device_->ReadSide().DiscardArea(Type10Model::kAreaReadings);
        device_.Model().SetCapacity(capacity);
        device_.Model().SetWritePosition(position);
        device_.Model().SetStatus(wrapped ? Type10Model::kStatusWrapped : 0);
        ByteBuffer block;
        block.areaKind = Type10Model::kAreaReadings;
        block.address = kReadingsBase + 2 * from;
        block.regionLength = static_cast<uint32_t>(2 * slots.size());
        for (uint16_t sample : slots) {
            block.PutByte(static_cast<uint8_t>(sample >> 8));
            block.PutByte(static_cast<uint8_t>(sample));
        }
        ASSERT_TRUE(device_->ReadSide().StoreBlock(block));
    }

    std::vector<Entry> Download(uint32_t kind, uint32_t channel, uint32_t first, uint32_t last, uint32_t recent,
                                uint16_t scale = 1, int32_t* result = nullptr, uint32_t room = 16) {
        const uint32_t size = loggertest::ReadingEntrySize(kind);
        std::vector<uint8_t> entries(size_t{room} * size + 1, 0xEE);
        KxReadingsRecord record{};
        record.size = KX_READINGS_RECORD_SIZE;
        (kind == 2 ? record.timedScale : record.scale) = scale;
        (kind == 2 ? record.timedEntries : record.values) = entries.data();
        std::vector<const uint8_t*> records;
        for (const Bytes& r : records_) {
            records.push_back(r.data());
        }
        const int32_t done =
            device_->ReadingsFromImage(kind, reinterpret_cast<uint8_t*>(&record), channel, first, last, recent,
                                       clock_.data(), records.data(), static_cast<uint32_t>(records.size()));
        if (result != nullptr) {
            *result = done;
        }
        scaleOut_ = kind == 2 ? record.timedScale : record.scale;
        EXPECT_LE(record.count, room);
        // Nothing is written past the entries counted.
        EXPECT_EQ(entries[size_t{record.count} * size], 0xEE);
        return loggertest::ReadingEntries(entries.data(), kind, record.count);
    }

    Type10Script script_;
    ScopedType10Script scoped_{script_};
    Type10TestDevice device_;
    std::vector<Bytes> records_;
    Bytes clock_ = Clock(0);
    uint16_t scaleOut_ = 0;
};

// One channel, not wrapped: the readings are the slots before the write position, oldest first.
TEST_F(Type10Download, OneChannelTheSlotsBeforeTheWritePosition) {
    Temperature(0);
    records_ = {ChannelRecord(8)};
    clock_ = Clock(6);
    Memory(100, 6, false,
           {Celsius(0), Celsius(1), Celsius(-4.5), Celsius(6), Celsius(16.5), Celsius(-14.5), Celsius(30)});
    EXPECT_EQ(Values(Download(0, 0, 0, kAll, 0)), (std::vector<double>{0, 1, -4.5, 6, 16.5, -14.5}));
    EXPECT_EQ(scaleOut_, 1);
    // A last index past the readings is the last reading; the most recent n are the last n.
    EXPECT_EQ(Values(Download(0, 0, 4, 77, 0)), (std::vector<double>{16.5, -14.5}));
    EXPECT_EQ(Values(Download(0, 0, kAll, kAll, 2)), (std::vector<double>{16.5, -14.5}));
    EXPECT_EQ(Values(Download(0, 0, kAll, kAll, 1)), (std::vector<double>{-14.5}));
    EXPECT_EQ(Values(Download(0, 0, kAll, kAll, 50)).size(), 6u);
    // A first index past the readings gives none.
    EXPECT_TRUE(Download(0, 0, 6, kAll, 0).empty());
    // The clock record's count holds where the memory holds more; so does the write position.
    clock_ = Clock(4);
    EXPECT_EQ(Values(Download(0, 0, 0, kAll, 0)), (std::vector<double>{0, 1, -4.5, 6}));
    clock_ = Clock(6);
    device_.Model().SetWritePosition(3);
    EXPECT_EQ(Values(Download(0, 0, 0, kAll, 0)), (std::vector<double>{0, 1, -4.5}));
    device_.Model().SetWritePosition(6);
    // Asked in Fahrenheit: converted, rounded to the record's decimals.
    EXPECT_EQ(Values(Download(0, 0, 0, 1, 0, 2)), (std::vector<double>{32, 33.8}));
    EXPECT_EQ(scaleOut_, 2);
    // Only the memory loaded counts: a gap ends the readings.
    Memory(100, 6, false, {Celsius(0), Celsius(1), Celsius(-4.5)});
    EXPECT_EQ(Values(Download(0, 0, 0, kAll, 0)), (std::vector<double>{0, 1, -4.5}));
}

// Element j of a download from index `first` is reading first + j: its time is the first reading's plus
// first + j intervals, whatever the first index asked.
TEST_F(Type10Download, StatusesAndTimesRunFromTheFirstReading) {
    Temperature(0);
    records_ = {ChannelRecord(8)};
    Limits(records_[0], -4.5, 6);
    clock_ = Clock(6);
    Memory(100, 6, false, {Celsius(0), Celsius(1), Celsius(-4.5), Celsius(6), Celsius(16.5), Celsius(-14.5)});
    std::vector<Entry> entries = Download(2, 0, 0, kAll, 0);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(Statuses(entries), (std::vector<uint16_t>{0, 0, 0, 0, 0x0002, 0x0008}));
    for (size_t i = 0; i < 6; ++i) {
        // 10:00 and every 15 minutes on.
        EXPECT_EQ(entries[i].hour * 60 + entries[i].minute, 600 + 15 * i) << i;
    }
    // From index 2, and the most recent two: each keeps its own time.
    entries = Download(2, 0, 2, 3, 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].hour * 60 + entries[0].minute, 630);
    EXPECT_EQ(entries[1].hour * 60 + entries[1].minute, 645);
    entries = Download(2, 0, kAll, kAll, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].hour * 60 + entries[0].minute, 660);
    EXPECT_EQ(entries[1].hour * 60 + entries[1].minute, 675);
    // A day's interval carries into the days.
    clock_ = Clock(6, 86400);
    entries = Download(2, 0, 5, 5, 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].day, 9);
    EXPECT_EQ(entries[0].hour, 10);
}

// Three logged channels: a row is three samples, and each channel reads its own column. A channel present
// but not logged takes no place in the row.
TEST_F(Type10Download, ThreeChannelsEachReadTheirOwnSample) {
    for (uint32_t n = 0; n < 3; ++n) {
        Temperature(n);
    }
    records_ = {ChannelRecord(8), ChannelRecord(8), ChannelRecord(8)};
    clock_ = Clock(3);
    Memory(120, 9, false,
           {Celsius(1), Celsius(11), Celsius(21), Celsius(2), Celsius(12), Celsius(22), Celsius(3), Celsius(13),
            Celsius(23)});
    EXPECT_EQ(Values(Download(0, 0, 0, kAll, 0)), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(Download(0, 1, 0, kAll, 0)), (std::vector<double>{11, 12, 13}));
    EXPECT_EQ(Values(Download(0, 2, 0, kAll, 0)), (std::vector<double>{21, 22, 23}));
    EXPECT_EQ(Values(Download(1, 2, kAll, kAll, 1)), (std::vector<double>{23}));

    // Channel 1 not logged: rows of two samples, channel 2 in the second place.
    records_[1] = ChannelRecord(8, false);
    clock_ = Clock(4);
    Memory(120, 8, false,
           {Celsius(1), Celsius(21), Celsius(2), Celsius(22), Celsius(3), Celsius(23), Celsius(4), Celsius(24)});
    EXPECT_EQ(Values(Download(0, 0, 0, kAll, 0)), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Values(Download(0, 2, 0, kAll, 0)), (std::vector<double>{21, 22, 23, 24}));
}

// Wrapped: the ring holds one row less than it has room for; the oldest row starts one row after the write
// position, and the rows run on across the memory's end.
TEST_F(Type10Download, AWrappedMemoryIsReadFromOneRowAfterTheWritePositionRoundToIt) {
    Temperature(0);
    Temperature(1);
    records_ = {ChannelRecord(8), ChannelRecord(8)};
    // 10 slots, 5 rows of two, 4 held. Write position 4: the newest row ends there, the row at slots 4-5 is
    // the next to be overwritten, the oldest lies at slots 6-7.
    clock_ = Clock(4);
    const uint16_t stale = Celsius(40);
    Memory(10, 4, true,
           {Celsius(3), Celsius(13), Celsius(4), Celsius(14), stale, stale, Celsius(1), Celsius(11), Celsius(2),
            Celsius(12)});
    EXPECT_EQ(Values(Download(0, 0, 0, kAll, 0)), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Values(Download(0, 1, 0, kAll, 0)), (std::vector<double>{11, 12, 13, 14}));
    EXPECT_EQ(Values(Download(0, 1, kAll, kAll, 2)), (std::vector<double>{13, 14}));

    // Three channels in 10 slots: the ring is the 3 whole rows of slots 0-8 (slot 9 is never written), 2
    // are held; from write position 5 the row at 5-7 is left out and the oldest row starts at slot 8 and runs
    // across the ring's end into slots 0 and 1.
    Temperature(2);
    records_.push_back(ChannelRecord(8));
    clock_ = Clock(2);
    Memory(10, 5, true,
           {Celsius(11), Celsius(21), Celsius(2), Celsius(12), Celsius(22), stale, stale, stale, Celsius(1), stale});
    EXPECT_EQ(Values(Download(0, 0, 0, kAll, 0)), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(Download(0, 1, 0, kAll, 0)), (std::vector<double>{11, 12}));
    EXPECT_EQ(Values(Download(0, 2, 0, kAll, 0)), (std::vector<double>{21, 22}));

    // Only part of the older run loaded: the readings end at the gap.
    records_.pop_back();
    clock_ = Clock(4);
    Memory(10, 4, true, {Celsius(1), Celsius(11)}, 6);
    EXPECT_EQ(Values(Download(0, 0, 0, kAll, 0)), (std::vector<double>{1}));

    // A wrapped write position at or past the ring's end is a damaged configuration.
    for (int32_t position : {10, 11, 400}) {
        SCOPED_TRACE(position);
        Memory(10, position, true, std::vector<uint16_t>(10, Celsius(1)));
        int32_t result = 1;
        EXPECT_TRUE(Download(0, 0, 0, kAll, 0, 1, &result).empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(device_.Error(), kErrorMemoryCorrupt);
    }
    // Three channels: the ring of 10 slots is 9, so 9 is past it too.
    Temperature(2);
    records_.push_back(ChannelRecord(8));
    Memory(10, 9, true, std::vector<uint16_t>(10, Celsius(1)));
    int32_t result = 1;
    EXPECT_TRUE(Download(0, 0, 0, kAll, 0, 1, &result).empty());
    EXPECT_EQ(result, 0);
}

// Readings before a channel's first one have no sample: value 0, status 0x4000, never marked. A sample with a
// bit of the model's marker mask (capability 19; the logger's is the top bit) marks the reading (0x0100): the
// channel's own, and channel 0's beside it; the value is that of the sample without it.
TEST_F(Type10Download, ReadingsBeforeTheFirstAndMarkedReadings) {
    Temperature(0);
    Temperature(1);
    records_ = {ChannelRecord(8), ChannelRecord(8, true, 2)};
    clock_ = Clock(5);
    Memory(100, 10, false,
           {Marked(1), Marked(11), Celsius(2), Celsius(12), Marked(3), Celsius(13), Celsius(4), Marked(14), Celsius(5),
            Celsius(15)});
    std::vector<Entry> second = Download(1, 1, 0, kAll, 0);
    EXPECT_EQ(Values(second), (std::vector<double>{0, 0, 13, 14, 15}));
    EXPECT_EQ(Statuses(second), (std::vector<uint16_t>{kBeforeFirst, kBeforeFirst, kMarked, kMarked, 0}));
    // Channel 0 is marked by its own samples only.
    std::vector<Entry> first = Download(2, 0, 0, kAll, 0);
    EXPECT_EQ(Values(first), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Statuses(first), (std::vector<uint16_t>{kMarked, 0, kMarked, 0, 0}));
    // Kind 0 carries values only.
    EXPECT_EQ(Values(Download(0, 1, 1, 3, 0)), (std::vector<double>{0, 13, 14}));
    // A model without a marker mask marks nothing.
    script_.markerMask = 0;
    EXPECT_EQ(Statuses(Download(1, 0, 0, kAll, 0)), (std::vector<uint16_t>{0, 0, 0, 0, 0}));
}

// Channel 0 measures a surface, channel 1 the air, channel 2 the air's humidity (at channel 1's temperature).
// The surface below the dew point of the air is flagged 0x0080; the air itself is compared with nothing (its
// own humidity channel is the next one), and the humidity reads in percent (scale 4).
TEST_F(Type10Download, TheSurfaceBelowTheDewPointOfTheAirIsFlagged) {
    Temperature(0);
    Temperature(1);
    Humidity(2);
    records_ = {ChannelRecord(8), ChannelRecord(8), ChannelRecord(2)};
    const double surfaces[4] = {15, 19, 10, 25};
    const double air = 20;
    const double humidity = 90; // count 180
    double dewPoint = 0;
    ASSERT_TRUE(ComputeDewPoint(dewPoint, humidity, air, 1));
    ASSERT_GT(dewPoint, 16.0);
    ASSERT_LT(dewPoint, 19.0);
    std::vector<uint16_t> slots;
    for (double surface : surfaces) {
        slots.insert(slots.end(), {Celsius(surface), Celsius(air), 180});
    }
    clock_ = Clock(4);
    Memory(300, 12, false, slots);

    std::vector<Entry> surface = Download(1, 0, 0, kAll, 0);
    EXPECT_EQ(Values(surface), (std::vector<double>{15, 19, 10, 25}));
    EXPECT_EQ(Statuses(surface), (std::vector<uint16_t>{kBelowDewPoint, 0, kBelowDewPoint, 0}));
    // The same in Fahrenheit: the dew point is compared in the scale of the values.
    surface = Download(1, 0, 0, kAll, 0, 2);
    EXPECT_EQ(Values(surface), (std::vector<double>{59, 66.2, 50, 77}));
    EXPECT_EQ(Statuses(surface), (std::vector<uint16_t>{kBelowDewPoint, 0, kBelowDewPoint, 0}));

    std::vector<Entry> airEntries = Download(1, 1, 0, kAll, 0);
    EXPECT_EQ(Values(airEntries), (std::vector<double>{20, 20, 20, 20}));
    EXPECT_EQ(Statuses(airEntries), (std::vector<uint16_t>{0, 0, 0, 0}));

    EXPECT_EQ(Values(Download(0, 2, 0, kAll, 0, 1)), (std::vector<double>{90, 90, 90, 90}));
    EXPECT_EQ(scaleOut_, 4);
}

// Channel 0 with the custom probe's humidity channel as its companion: a temperature beyond the keys the
// probe's calibration covers (points at 15 and 20 C) takes the companion's bit for the side it lies on, 0x0040
// when every key lies above it, 0x0020 when every key lies below, none between them; the humidity channel next
// to it is no dew-point partner of channel 0.
TEST_F(Type10Download, ATemperatureTakesItsCompanionsCalibrationRangeBits) {
    Temperature(0, 1);
    Humidity(1);
    CalibrationPoint point{};
    point.key = 15.0;
    point.pairCount = 2;
    point.pairs[0] = {0, 0.0};
    point.pairs[1] = {200, 100.0};
    ASSERT_TRUE(device_.State().ChannelAt(1)->StorePoint(point));
    records_ = {ChannelRecord(8), ChannelRecord(2)};
    clock_ = Clock(3);
    Memory(300, 6, false, {Celsius(10), 120, Celsius(30), 120, Celsius(17), 40});
    std::vector<Entry> temperature = Download(1, 0, 0, kAll, 0);
    EXPECT_EQ(Values(temperature), (std::vector<double>{10, 30, 17}));
    EXPECT_EQ(Statuses(temperature), (std::vector<uint16_t>{0x0040, 0x0020, 0}));
    // Without a companion the same readings carry no such bit.
    const int16_t none = 0;
    ASSERT_TRUE(device_.State().ChannelAt(0)->PutSetting(5, &none));
    EXPECT_EQ(Statuses(Download(1, 0, 0, kAll, 0)), (std::vector<uint16_t>{0, 0, 0}));
}

// The custom probe on channel 2 names channel 0 as its companion: its humidity is taken at channel 0's
// temperature (30 C: count / 4 percent), not at channel 1's beside it (20 C: count / 2 percent).
TEST_F(Type10Download, AHumidityIsTakenAtItsCompanionsTemperature) {
    Temperature(0);
    Temperature(1);
    Humidity(2);
    CalibrationPoint point{};
    point.key = 30.0;
    point.pairCount = 2;
    point.pairs[0] = {0, 0.0};
    point.pairs[1] = {200, 50.0};
    ASSERT_TRUE(device_.State().ChannelAt(2)->StorePoint(point));
    const int16_t back = -2;
    ASSERT_TRUE(device_.State().ChannelAt(2)->PutSetting(5, &back));
    records_ = {ChannelRecord(8), ChannelRecord(8), ChannelRecord(2)};
    clock_ = Clock(2);
    Memory(300, 6, false, {Celsius(30), Celsius(20), 160, Celsius(30), Celsius(20), 120});
    EXPECT_EQ(Values(Download(1, 2, 0, kAll, 0)), (std::vector<double>{40, 30}));
    // Without a companion, the channel before it.
    const int16_t none = 0;
    ASSERT_TRUE(device_.State().ChannelAt(2)->PutSetting(5, &none));
    EXPECT_EQ(Values(Download(1, 2, 0, kAll, 0)), (std::vector<double>{80, 60}));
}

// A record without the kind's array is a size query: the count of the entries the same call would write.
TEST_F(Type10Download, ASizeQueryGivesTheCountOnly) {
    Temperature(0);
    records_ = {ChannelRecord(8)};
    clock_ = Clock(6);
    Memory(100, 6, false, std::vector<uint16_t>(6, Celsius(1)));
    std::vector<const uint8_t*> records = {records_[0].data()};
    for (uint32_t kind = 0; kind <= 2; ++kind) {
        KxReadingsRecord record{};
        record.size = KX_READINGS_RECORD_SIZE;
        record.count = 77;
        ASSERT_EQ(device_->ReadingsFromImage(kind, reinterpret_cast<uint8_t*>(&record), 0, kAll, kAll, 4, clock_.data(),
                                             records.data(), 1),
                  1);
        EXPECT_EQ(record.count, 4u) << kind;
    }
}

// ---- The download's two information reads ----

class Type10ReadingsPasses : public Type10Download {
protected:
    void SetUp() override {
        Type10Download::SetUp();
        script_.channels = 3;
        script_.header = Clock(3);
        script_.channelRecords = {ChannelRecord(8), ChannelRecord(8)};
        script_.capacity = 100;
        script_.writePosition = 6;
        Memory(100, 6, false, {Celsius(1), Celsius(11), Celsius(2), Celsius(12), Celsius(3), Celsius(13)});
        Temperature(0);
        Temperature(1);
    }

    int32_t Get(uint32_t kind, KxReadingsRecord& record, uint32_t channel, uint32_t first, uint32_t last,
                uint32_t recent) {
        return device_->GetReadings(kind, &record, channel, first, last, recent, 0);
    }
};

TEST_F(Type10ReadingsPasses, TheReadingsPassAsksForTheOneChannel) {
    double values[4] = {};
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    record.scale = 1;
    record.values = values;
    ASSERT_EQ(Get(0, record, 1, 1, kAll, kAll), 1) << std::hex << device_.Error();
    EXPECT_EQ(script_.decodes, 2u);
    ASSERT_EQ(script_.readingsPasses, 1u);
    const InformationRequest& pass = script_.readingsPass;
    EXPECT_EQ(pass.channelCount, 1);
    EXPECT_EQ(pass.channelMask, 2u);
    EXPECT_EQ(pass.statusLayout, 0);
    EXPECT_EQ(pass.firstReading, 1u);
    EXPECT_EQ(pass.lastReading, kAll);
    EXPECT_EQ(pass.recentCount, kAll);
    EXPECT_EQ(pass.status, &record);
    EXPECT_NE(pass.download, nullptr);
    // The count is the readings written, not the summary the decode left.
    EXPECT_EQ(record.count, 2u);
    EXPECT_EQ(values[0], 12);
    EXPECT_EQ(values[1], 13);
    EXPECT_EQ(record.scale, 1);

    // Kind 2 in Fahrenheit, the most recent one.
    uint8_t timed[26] = {};
    KxReadingsRecord timedRecord{};
    timedRecord.size = KX_READINGS_RECORD_SIZE;
    timedRecord.timedScale = 2;
    timedRecord.timedEntries = timed;
    ASSERT_EQ(Get(2, timedRecord, 0, kAll, kAll, 1), 1);
    EXPECT_EQ(script_.readingsPass.statusLayout, 2);
    EXPECT_EQ(timedRecord.count, 1u);
    EXPECT_EQ(timedRecord.timedScale, 2);
    EXPECT_EQ(std::bit_cast<double>(platform::LoadLE64(timed)), 37.4);
    EXPECT_EQ(platform::LoadLE16(timed + 18), 10);
    EXPECT_EQ(platform::LoadLE16(timed + 20), 30);
}

TEST_F(Type10ReadingsPasses, WhatIsRefusedAndWhy) {
    double values[4] = {};
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    record.values = values;
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t size;
        uint32_t channel;
        uint32_t code;
    };
    const Case cases[] = {
        {"a kind above 2", 3, KX_READINGS_RECORD_SIZE, 0, kErrorBadArgument},
        {"a record too small", 0, KX_READINGS_RECORD_SIZE - 1, 0, kErrorBadArgument},
        {"a channel the logger does not have", 0, KX_READINGS_RECORD_SIZE, 3, kErrorBadArgument},
        {"a channel far out", 0, KX_READINGS_RECORD_SIZE, 40, kErrorBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.size = c.size;
        script_.decodes = 0;
        EXPECT_EQ(Get(c.kind, record, c.channel, 0, kAll, kAll), 0);
        EXPECT_EQ(device_.Error(), c.code);
        EXPECT_EQ(script_.decodes, 0u);
    }
    record.size = KX_READINGS_RECORD_SIZE;
    EXPECT_EQ(device_->GetReadings(0, nullptr, 0, 0, kAll, kAll, 0), 0);
    EXPECT_EQ(device_.Error(), kErrorBadArgument);

    // A logger without channels says so.
    script_.channels = 0;
    EXPECT_EQ(Get(0, record, 0, 0, kAll, kAll), 0);
    EXPECT_EQ(device_.Error(), kErrorSensors);
    script_.channels = 3;

    // No channel object for the channel asked after the read: nothing converts its samples.
    record.count = 9;
    EXPECT_EQ(Get(0, record, 2, 0, kAll, kAll), 0);
    EXPECT_EQ(device_.Error(), kErrorSensors);
    EXPECT_EQ(record.count, 0u);
    // None at all.
    device_.State().ClearFlags();
    EXPECT_EQ(Get(0, record, 0, 0, kAll, kAll), 0);
    EXPECT_EQ(device_.Error(), kErrorSensors);

    // A failed read gives its own code.
    Temperature(0);
    Temperature(1);
    script_.decodes = 0;
    script_.refuseDecodeAt = 2;
    EXPECT_EQ(Get(0, record, 0, 0, kAll, kAll), 0);
    EXPECT_EQ(device_.Error(), kErrorChecksum);
    EXPECT_EQ(record.count, 0u);
}

} // namespace
} // namespace kx
