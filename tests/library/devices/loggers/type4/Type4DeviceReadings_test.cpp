// The type-4 readings download on a memory image put into the read side by hand: the configuration region of
// a 2.1 logger (96 bytes: item 13, the write position, at 39-40 most significant byte first; item 24, the
// option byte, at 44, bit 3 set once the memory has wrapped) and its readings region of 2000 bytes from 96,
// with a channel object the channel factory makes (the one-byte temperature channel: a raw byte is
// (raw - 88) / 2 degrees Celsius), and a channel record and a clock record written here, so that every value,
// status and time below follows from the bytes alone.
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type4/Type4Device.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/library/devices/loggers/type4/Type4DeviceTesting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using type4test::ScopedType4Script;
using type4test::Type4Script;
using type4test::Type4TestDevice;

constexpr uint32_t kConfig = 96;
constexpr uint32_t kCapacity = 2000;

// A channel record: kind 8 (temperature), logged, 8 bits wide, the decimals.
Bytes ChannelRecord(int16_t decimals = 1) {
    Bytes record(kChannelRecordSize, 0);
    platform::StoreLE32(record.data(), kChannelRecordSize);
    platform::StoreLE16(record.data() + 6, 8);
    record[8] = 1;
    platform::StoreLE16(record.data() + 16, static_cast<uint16_t>(decimals));
    platform::StoreLE16(record.data() + 18, 8);
    return record;
}

// The limits of the temperature slot (kind 8: slot 3, 108 bytes each from byte 66): low at 20, high at 28,
// second low at 76, second high at 84 (set far out here).
void Limits(Bytes& record, double low, double high) {
    uint8_t* slot = record.data() + 66 + 108 * 3;
    platform::StoreLE64(slot + 20, std::bit_cast<uint64_t>(low));
    platform::StoreLE64(slot + 28, std::bit_cast<uint64_t>(high));
    platform::StoreLE64(slot + 76, std::bit_cast<uint64_t>(-1000.0));
    platform::StoreLE64(slot + 84, std::bit_cast<uint64_t>(1000.0));
}

// The clock record: the count at 12, the interval in seconds at 16, the first reading's time at 20.
Bytes Header(uint32_t count, uint32_t interval) {
    Bytes header(kDownloadRecordSize, 0);
    platform::StoreLE32(header.data(), kDownloadRecordSize);
    platform::StoreLE32(header.data() + 8, 1);
    platform::StoreLE32(header.data() + 12, count);
    platform::StoreLE32(header.data() + 16, interval);
    const uint16_t first[8] = {2024, 3, 1, 4, 10, 0, 0, 0}; // 2024-03-04 10:00:00
    for (int i = 0; i < 8; ++i) {
        platform::StoreLE16(header.data() + 20 + 2 * i, first[i]);
    }
    return header;
}

// Raw bytes of six readings: 0, 1, -4.5, 6, 16.5, -14.5 degrees Celsius.
constexpr uint8_t kSix[6] = {88, 90, 79, 100, 121, 59};

using Entry = loggertest::ReadingEntry;
using loggertest::Values;

class Type4Download : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.Ready());
        std::unique_ptr<Channel> celsius = ChannelFactory(device_.Connection(), 8, 12);
        ASSERT_TRUE(celsius);
        ASSERT_TRUE(celsius->SetSetting7(1));
        celsius->SetUnit(1);
        Channel* held = celsius.get();
        device_.State().SetOwned(0, held);
        celsius.release(); // the state owns it now
        ASSERT_EQ(device_.State().ChannelAt(0), held);
        record_ = ChannelRecord();
        header_ = Header(6, 900);
        Image(6, false, Bytes(kSix, kSix + 6));
    }

    // The configuration region with the write position and the wrap bit, and `readings` from the readings
    // region's offset `from` on.
    void Image(uint16_t position, bool wrapped, const Bytes& readings, uint32_t from = 0) {
        device_->ReadSide().DiscardArea(Type4Model::kAreaMemory);
        Bytes bytes(kConfig, 0);
        bytes[39] = static_cast<uint8_t>(position >> 8);
        bytes[40] = static_cast<uint8_t>(position);
        bytes[44] = wrapped ? 0x08 : 0x00;
        bytes[62] = 0x07; // item 26: 2000
        bytes[63] = 0xD0;
        Store(0, bytes);
        Store(kConfig + from, readings);
    }

    void Store(uint32_t address, const Bytes& bytes) {
        ASSERT_TRUE(device_->ReadSide().StoreBlock(loggertest::MemoryBlock(Type4Model::kAreaMemory, address, bytes)));
    }

    // A full region: the byte at offset k reads k mod 20 degrees.
    static Bytes Region() {
        Bytes region(kCapacity);
        for (uint32_t k = 0; k < kCapacity; ++k) {
            region[k] = static_cast<uint8_t>(88 + 2 * (k % 20));
        }
        return region;
    }

    std::vector<Entry> Download(uint32_t kind, uint32_t first, uint32_t last, uint32_t recent, uint16_t scale = 1,
                                uint32_t room = 8, int32_t* result = nullptr) {
        const uint32_t size = loggertest::ReadingEntrySize(kind);
        std::vector<uint8_t> entries(size_t{room} * size + 1, 0xEE);
        KxReadingsRecord record{};
        record.size = KX_READINGS_RECORD_SIZE;
        (kind == 2 ? record.timedScale : record.scale) = scale;
        (kind == 2 ? record.timedEntries : record.values) = entries.data();
        const int32_t done = device_->ReadingsFromImage(kind, reinterpret_cast<uint8_t*>(&record), first, last, recent,
                                                        header_.data(), record_.data());
        if (result != nullptr) {
            *result = done;
        }
        scaleOut_ = kind == 2 ? record.timedScale : record.scale;
        EXPECT_LE(record.count, room);
        // Nothing is written past the entries counted.
        EXPECT_EQ(entries[size_t{record.count} * size], 0xEE);
        return loggertest::ReadingEntries(entries.data(), kind, record.count);
    }

    Type4TestDevice device_{2, 1, 0, kCapacity};
    Bytes record_;
    Bytes header_;
    uint16_t scaleOut_ = 0;
};

TEST_F(Type4Download, TheReadingsBeforeTheWritePositionOldestFirst) {
    EXPECT_EQ(Values(Download(0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 1, -4.5, 6, 16.5, -14.5}));
    EXPECT_EQ(scaleOut_, 1);
    // A last index past the readings is the last reading; the most recent n are the last n.
    EXPECT_EQ(Values(Download(0, 4, 77, 0)), (std::vector<double>{16.5, -14.5}));
    EXPECT_EQ(Values(Download(0, 0xFFFFFFFF, 0xFFFFFFFF, 2)), (std::vector<double>{16.5, -14.5}));
    EXPECT_EQ(Values(Download(0, 0xFFFFFFFF, 0xFFFFFFFF, 1)), (std::vector<double>{-14.5}));
    EXPECT_EQ(Values(Download(0, 0xFFFFFFFF, 0xFFFFFFFF, 50)).size(), 6u);
    // The clock record's count holds even where the region holds more; so does the write position.
    header_ = Header(4, 900);
    EXPECT_EQ(Values(Download(0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 1, -4.5, 6}));
    header_ = Header(6, 900);
    Image(3, false, Bytes(kSix, kSix + 6));
    EXPECT_EQ(Values(Download(0, 0, 0xFFFFFFFF, 0)), (std::vector<double>{0, 1, -4.5}));
    // Asked in Fahrenheit: converted, rounded to the record's decimals.
    EXPECT_EQ(Values(Download(0, 0, 1, 0, 2)), (std::vector<double>{32, 33.8}));
    EXPECT_EQ(scaleOut_, 2);
}

TEST_F(Type4Download, StatusesAndTimesRunFromTheFirstReading) {
    Limits(record_, -4.5, 6);
    std::vector<Entry> entries = Download(2, 0, 0xFFFFFFFF, 0);
    ASSERT_EQ(entries.size(), 6u);
    const uint16_t statuses[6] = {0, 0, 0, 0, 0x0002, 0x0008};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[i].status, statuses[i]) << i;
        // 10:00 and every 15 minutes on.
        EXPECT_EQ(entries[i].hour * 60 + entries[i].minute, 600 + 15 * i) << i;
    }
    // The most recent two keep their own times.
    entries = Download(2, 0xFFFFFFFF, 0xFFFFFFFF, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].hour * 60 + entries[0].minute, 660);
    EXPECT_EQ(entries[1].hour * 60 + entries[1].minute, 675);
}

// Wrapped: the ring holds 1999 readings; the oldest lies one byte after the write position, the newest just
// before it, and the byte at the write position is none of them.
TEST_F(Type4Download, AWrappedRegionIsReadFromAfterTheWritePositionRoundToIt) {
    header_ = Header(kCapacity - 1, 60);
    Image(3, true, Region());
    // Oldest first: offsets 4, 5, 6.
    EXPECT_EQ(Values(Download(0, 0, 2, 0)), (std::vector<double>{4, 5, 6}));
    // The newest three: offsets 0, 1, 2 (offset 3 is skipped).
    EXPECT_EQ(Values(Download(0, 0xFFFFFFFF, 0xFFFFFFFF, 3)), (std::vector<double>{0, 1, 2}));
    // Reading 1995 is the region's last byte (offset 1999), 1996 its first.
    EXPECT_EQ(Values(Download(0, 1995, 1996, 0)), (std::vector<double>{19, 0}));

    // Only part of the older run loaded: the readings end at the gap.
    const Bytes region = Region();
    Image(3, true, Bytes(region.begin() + 4, region.begin() + 104), 4);
    EXPECT_EQ(Values(Download(0, 0xFFFFFFFF, 0xFFFFFFFF, 1)), (std::vector<double>{3}));

    // A wrapped write position at or past the region's end is memory corruption.
    Image(kCapacity, true, Region());
    int32_t result = 1;
    EXPECT_TRUE(Download(0, 0, 0xFFFFFFFF, 0, 1, 8, &result).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(device_.Error(), kErrorMemoryCorrupt);
}

TEST_F(Type4Download, WithoutAnArrayOnlyTheCountIsGiven) {
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    EXPECT_EQ(device_->ReadingsFromImage(0, reinterpret_cast<uint8_t*>(&record), 0xFFFFFFFF, 0xFFFFFFFF, 4,
                                         header_.data(), record_.data()),
              1);
    EXPECT_EQ(record.count, 4u);
}

// The whole download through the (scripted) information reads: two passes, the second asking the decode for
// the one channel's readings as the caller put them.
TEST_F(Type4Download, GetReadingsReadsTwiceAndDecodesTheImage) {
    Type4Script script;
    script.header = header_;
    script.channelRecord = record_;
    ScopedType4Script scoped(script);
    std::vector<uint8_t> entries(3 * 26, 0);
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    record.timedScale = 1;
    record.timedEntries = entries.data();
    ASSERT_EQ(device_->GetReadings(2, &record, 0, 0xFFFFFFFF, 0xFFFFFFFF, 2, 0), 1) << std::hex << device_.Error();
    EXPECT_EQ(script.decodes, 2u);
    ASSERT_EQ(script.readingsPasses, 1u);
    EXPECT_EQ(script.readingsPass.channelMask, 1u);
    EXPECT_EQ(script.readingsPass.statusLayout, 2u);
    EXPECT_EQ(script.readingsPass.recentCount, 2u);
    EXPECT_EQ(script.readingsPass.firstReading, 0xFFFFFFFFu);
    ASSERT_EQ(record.count, 2u);
    const std::vector<Entry> got = loggertest::ReadingEntries(entries.data(), 2, 2);
    EXPECT_EQ(got[0].value, 16.5);
    EXPECT_EQ(got[1].value, -14.5);
    EXPECT_EQ(got[1].hour * 60 + got[1].minute, 675);
}

TEST(Type4DownloadArguments, WhatIsRefusedBeforeAnythingIsRead) {
    Type4Script script;
    ScopedType4Script scoped(script);
    Type4TestDevice device;
    ASSERT_TRUE(device.Ready());
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    EXPECT_EQ(device->GetReadings(0, nullptr, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    EXPECT_EQ(device->GetReadings(3, &record, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    // Only the logger's one channel lies within the download's one channel record.
    EXPECT_EQ(device->GetReadings(0, &record, 1, 0, 1, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    KxReadingsRecord small = record;
    small.size = 40;
    EXPECT_EQ(device->GetReadings(0, &small, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    EXPECT_EQ(script.decodes, 0u);

    script.channels = 0;
    EXPECT_EQ(device->GetReadings(0, &record, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorSensors);
    EXPECT_EQ(script.decodes, 0u);

    // A configuration that leaves no channel: said, after the first read.
    script.channels.reset();
    EXPECT_EQ(device->GetReadings(0, &record, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorSensors);
    EXPECT_EQ(script.decodes, 1u);
}

} // namespace
} // namespace kx
