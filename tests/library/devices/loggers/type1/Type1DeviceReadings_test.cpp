// The type-1 readings download on a readings area put into the read side by hand, with channel objects the
// channel factory makes (the one-byte temperature channel: a raw byte is (raw - 88) / 2 degrees Celsius in
// encoding 1, raw - 48 degrees Fahrenheit in encoding 2), channel records and a readings header written
// here, so that every value, status and time below follows from the bytes alone.
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/type1/Type1DeviceTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ScopedType1Script;
using test::Type1Script;
using test::Type1TestDevice;

// A channel record: kind 8 (temperature), logged, 8 bits wide, the decimals and the first valid index.
Bytes ChannelRecord(int16_t decimals = 1, uint16_t firstIndex = 0) {
    Bytes record(kChannelRecordSize, 0);
    platform::StoreLE32(record.data(), kChannelRecordSize);
    platform::StoreLE16(record.data() + 6, 8);
    record[8] = 1;
    platform::StoreLE16(record.data() + 16, static_cast<uint16_t>(decimals));
    platform::StoreLE16(record.data() + 18, 8);
    platform::StoreLE16(record.data() + 20, firstIndex);
    return record;
}

// The limits of the temperature slot (kind 8: slot 3, 108 bytes each from byte 66): low at 20, high at 28,
// second low at 76, second high at 84.
void Limits(Bytes& record, double low, double high, double secondLow, double secondHigh) {
    uint8_t* slot = record.data() + 66 + 108 * 3;
    platform::StoreLE64(slot + 20, std::bit_cast<uint64_t>(low));
    platform::StoreLE64(slot + 28, std::bit_cast<uint64_t>(high));
    platform::StoreLE64(slot + 76, std::bit_cast<uint64_t>(secondLow));
    platform::StoreLE64(slot + 84, std::bit_cast<uint64_t>(secondHigh));
}

// The readings header: the count at 12, the interval in seconds at 16, the first reading's time at 20.
Bytes Header(uint32_t count, uint32_t interval) {
    Bytes header(kDownloadRecordSize, 0);
    platform::StoreLE32(header.data(), kDownloadRecordSize);
    platform::StoreLE32(header.data() + 12, count);
    platform::StoreLE32(header.data() + 16, interval);
    const uint16_t first[8] = {2024, 3, 1, 4, 10, 0, 0, 0}; // 2024-03-04 10:00:00
    for (int i = 0; i < 8; ++i) {
        platform::StoreLE16(header.data() + 20 + 2 * i, first[i]);
    }
    return header;
}

using Entry = loggertest::ReadingEntry;
using loggertest::Values;

// The rows of the fixture in reading order: channel 0 raw bytes (values in Celsius), channel 1 raw bytes
// (Fahrenheit).
constexpr uint8_t kFirst[6] = {88, 90, 79, 100, 121, 59};      // 0, 1, -4.5, 6, 16.5, -14.5 Celsius
constexpr uint8_t kSecond[6] = {148, 149, 150, 151, 152, 153}; // 100 to 105 Fahrenheit

class Type1Download : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.Ready());
        Type1DeviceState& state = device_.State();
        std::unique_ptr<Channel> celsius = ChannelFactory(device_.Connection(), 8, 12);
        std::unique_ptr<Channel> fahrenheit = ChannelFactory(device_.Connection(), 8, 12);
        ASSERT_TRUE(celsius && fahrenheit);
        ASSERT_TRUE(celsius->SetSetting7(1));
        ASSERT_TRUE(fahrenheit->SetSetting7(2));
        celsius->SetUnit(1);
        fahrenheit->SetUnit(2);
        state.SetOwned(0, celsius.release());
        state.SetOwned(1, fahrenheit.release());
        state.SetChannelCount(2);
        state.SetChannelMask(3);
        records_ = {ChannelRecord(), ChannelRecord()};
        header_ = Header(6, 900);
        Ring(0);
    }

    // The readings area as the read plan loads it (area kind 1 at its memory addresses, from the end of the
    // configuration area: 96 bytes on generation 3): a ring of 12 bytes (the memory word) holding the six rows,
    // channel 0's byte then channel 1's, turned so that reading 0 lies at row `oldestRow` (a wrapped ring).
    void Ring(uint32_t oldestRow, uint32_t loaded = 12) {
        Bytes area(12, 0);
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t row = (oldestRow + i) % 6;
            area[2 * row] = kFirst[i];
            area[2 * row + 1] = kSecond[i];
        }
        device_->ReadSide().DiscardArea(Type1Model::kAreaReadings);
        ByteBuffer block;
        block.areaKind = Type1Model::kAreaReadings;
        block.address = 96;
        block.regionLength = loaded;
        block.Append(area.data(), loaded);
        ASSERT_TRUE(device_->ReadSide().StoreBlock(block));
        device_.Model().SetMemoryWord(12);
        device_.Model().Position().firstIndex = oldestRow == 0 ? 0 : 2 * oldestRow;
    }

    // Downloads channel `channel` as record kind `kind` with room for `room` entries.
    std::vector<Entry> Download(uint32_t kind, uint32_t channel, uint32_t first, uint32_t last, uint32_t recent,
                                uint16_t scale = 1, uint32_t room = 8, int32_t* result = nullptr) {
        const uint32_t size = loggertest::ReadingEntrySize(kind);
        std::vector<uint8_t> entries(size_t{room} * size + 1, 0xEE);
        KxReadingsRecord record{};
        record.size = KX_READINGS_RECORD_SIZE;
        (kind == 2 ? record.timedScale : record.scale) = scale;
        (kind == 2 ? record.timedEntries : record.values) = entries.data();
        const uint8_t* pointers[2] = {records_[0].data(), records_[1].data()};
        const int32_t done = device_->ReadingsFromImage(kind, reinterpret_cast<uint8_t*>(&record), channel, first, last,
                                                        recent, header_.data(), pointers, 2);
        if (result != nullptr) {
            *result = done;
        }
        scaleOut_ = kind == 2 ? record.timedScale : record.scale;
        EXPECT_LE(record.count, room);
        // Nothing is written past the entries counted.
        EXPECT_EQ(entries[size_t{record.count} * size], 0xEE);
        return loggertest::ReadingEntries(entries.data(), kind, record.count);
    }

    Type1TestDevice device_;
    std::array<Bytes, 2> records_;
    Bytes header_;
    uint16_t scaleOut_ = 0;
};

TEST_F(Type1Download, BareValuesOfEitherChannelInItsRow) {
    EXPECT_EQ(Values(Download(0, 0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 1, -4.5, 6, 16.5, -14.5}));
    EXPECT_EQ(scaleOut_, 1);
    // The second channel's byte follows the first's in each row; asked for in Fahrenheit, its own scale.
    EXPECT_EQ(Values(Download(0, 1, 0, 0xFFFFFFFF, 0, 2)), (std::vector<double>{100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(scaleOut_, 2);
    // A last index past the readings is the last reading.
    EXPECT_EQ(Values(Download(0, 0, 4, 77, 0)), (std::vector<double>{16.5, -14.5}));
    // The header's count holds even when the area holds more.
    header_ = Header(4, 900);
    EXPECT_EQ(Values(Download(0, 0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 1, -4.5, 6}));
}

TEST_F(Type1Download, RoundingToTheDecimalsGuardsNegativeValuesToo) {
    // No decimals: halves away from zero on both sides.
    records_[0] = ChannelRecord(0);
    EXPECT_EQ(Values(Download(0, 0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 1, -5, 6, 17, -15}));
    // Decimals -1: to tens.
    records_[0] = ChannelRecord(-1);
    EXPECT_EQ(Values(Download(0, 0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 0, -0, 10, 20, -10}));
}

TEST_F(Type1Download, LimitStatusesAndReadingsBeforeTheFirstValidOne) {
    // Above the high limit 0x0002, below the low one 0x0008, at or above the second high 0x0001, at or below
    // the second low 0x0004.
    Limits(records_[0], -4.5, 6, -14.5, 16.5);
    const std::vector<Entry> entries = Download(1, 0, 0, 0xFFFFFFFF, 0);
    ASSERT_EQ(entries.size(), 6u);
    const uint16_t statuses[6] = {0, 0, 0, 0, 0x0003, 0x000C};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[i].status, statuses[i]) << i;
    }
    // Readings before the channel's first valid index: value 0, 0x4000, no limit flags.
    records_[0] = ChannelRecord(1, 2);
    Limits(records_[0], 1, 2, 3, 4);
    const std::vector<Entry> early = Download(1, 0, 0, 2, 0);
    ASSERT_EQ(early.size(), 3u);
    EXPECT_EQ(early[0].status, 0x4000);
    EXPECT_EQ(early[0].value, 0.0);
    EXPECT_EQ(early[1].status, 0x4000);
    EXPECT_EQ(early[2].value, -4.5);
    EXPECT_EQ(early[2].status, 0x0008 | 0x0004);
}

TEST_F(Type1Download, TimesCountFromTheFirstReadingWhateverTheFirstIndexAsked) {
    // Reading i is 10:00 plus i quarter hours.
    const std::vector<Entry> entries = Download(2, 0, 2, 3, 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, -4.5);
    EXPECT_EQ(entries[0].hour, 10);
    EXPECT_EQ(entries[0].minute, 30);
    EXPECT_EQ(entries[1].hour, 10);
    EXPECT_EQ(entries[1].minute, 45);
}

TEST_F(Type1Download, RecentReadingsAreTheNewestAndNeverMoreThanAsked) {
    // First and last both "from the header": the n most recent, n entries.
    std::vector<Entry> entries = Download(2, 0, 0xFFFFFFFF, 0xFFFFFFFF, 2, 1, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, 16.5);
    EXPECT_EQ(entries[0].hour, 11);
    EXPECT_EQ(entries[0].minute, 0);
    EXPECT_EQ(entries[1].value, -14.5);
    // More asked than held: all of them, no more.
    EXPECT_EQ(Download(0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 10, 1, 10).size(), 6u);
    EXPECT_TRUE(Download(0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0).empty());
}

TEST_F(Type1Download, AWrappedRingStartsAtTheOldestReading) {
    for (uint32_t oldest : {1u, 3u, 5u}) {
        SCOPED_TRACE(oldest);
        Ring(oldest);
        EXPECT_EQ(Values(Download(0, 0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 1, -4.5, 6, 16.5, -14.5}));
        EXPECT_EQ(Values(Download(0, 1, 0xFFFFFFFF, 0xFFFFFFFF, 2, 2)), (std::vector<double>{104, 105}));
    }
    // A ring loaded only to byte 8: the oldest rows from row 3 on are there up to the gap (rows 3 and 4,
    // readings 0 and 1); the newer ones, from the ring's start, cannot follow them.
    Ring(3, 10);
    EXPECT_EQ(Values(Download(0, 0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 1}));
    // Unwrapped and loaded to byte 8: four readings.
    Ring(0, 8);
    EXPECT_EQ(Values(Download(0, 0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 1, -4.5, 6}));
}

TEST_F(Type1Download, ASizeQueryAndNoChannels) {
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    record.count = 99;
    const uint8_t* pointers[2] = {records_[0].data(), records_[1].data()};
    EXPECT_EQ(device_->ReadingsFromImage(0, reinterpret_cast<uint8_t*>(&record), 0, 0, 0xFFFFFFFF, 0, header_.data(),
                                         pointers, 2),
              1);
    // Without an array the count is what the call would store: the header's six readings, or the three most
    // recent ones.
    EXPECT_EQ(record.count, 6u);
    EXPECT_EQ(device_->ReadingsFromImage(0, reinterpret_cast<uint8_t*>(&record), 0, 0xFFFFFFFF, 0xFFFFFFFF, 3,
                                         header_.data(), pointers, 2),
              1);
    EXPECT_EQ(record.count, 3u);
    EXPECT_EQ(device_->ReadingsFromImage(0, reinterpret_cast<uint8_t*>(&record), 0, 0, 0xFFFFFFFF, 0, header_.data(),
                                         pointers, 0),
              0);
    EXPECT_EQ(device_.Error(), kErrorSensors);
    EXPECT_EQ(device_->ReadingsFromImage(0, reinterpret_cast<uint8_t*>(&record), 2, 0, 0xFFFFFFFF, 0, header_.data(),
                                         pointers, 2),
              0);
    EXPECT_EQ(device_.Error(), kErrorBadArgument);
}

// The whole download through the device's information reads: what it asks the decode in the readings pass
// and what comes back.
TEST_F(Type1Download, GetReadingsAsksForOneChannelAndDecodesItsReadings) {
    Type1Script script;
    script.channels = 2;
    script.header = header_;
    script.records = {records_[0], records_[1]};
    ScopedType1Script scoped(script);

    std::vector<uint8_t> entries(6 * 26, 0);
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    record.timedScale = 2;
    record.timedEntries = entries.data();
    ASSERT_EQ(device_->GetReadings(2, &record, 1, 0xFFFFFFFF, 0xFFFFFFFF, 3, 0), 1) << std::hex << device_.Error();
    EXPECT_EQ(script.readingsPass.channelMask, 2u);
    EXPECT_EQ(script.readingsPass.statusLayout, 2);
    EXPECT_EQ(script.readingsPass.recentCount, 3u);
    EXPECT_EQ(script.readingsPass.firstReading, 0xFFFFFFFFu);
    EXPECT_EQ(script.readingsPass.lastReading, 0xFFFFFFFFu);
    EXPECT_EQ(script.readingsPass.status, &record);
    ASSERT_EQ(record.count, 3u);
    EXPECT_EQ(record.timedScale, 2);
    EXPECT_EQ(std::bit_cast<double>(platform::LoadLE64(entries.data())), 103.0);
    EXPECT_EQ(std::bit_cast<double>(platform::LoadLE64(entries.data() + 2 * 26)), 105.0);

    // A model without channels says so.
    script.channels = 0;
    EXPECT_EQ(device_->GetReadings(2, &record, 0, 0, 0xFFFFFFFF, 0, 0), 0);
    EXPECT_EQ(device_.Error(), kErrorSensors);
    // A record too small or of no kind.
    script.channels = 2;
    record.size = 40;
    EXPECT_EQ(device_->GetReadings(2, &record, 0, 0, 0xFFFFFFFF, 0, 0), 0);
    EXPECT_EQ(device_.Error(), kErrorBadArgument);
}

} // namespace
} // namespace kx
