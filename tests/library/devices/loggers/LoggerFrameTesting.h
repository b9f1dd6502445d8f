#pragma once

// What the logger families' device tests share about blocks and frames: a keyed block made by hand and the
// keyed entry a side holds, a date and time, and for the loggers with bit-reversed frames (types 1, 3 and 4:
// ReversedFrameLogger) a request's round trip through the frame, the start command a record queues (with the
// cases of types 1 and 3), the start records refused for minute counts 24 bits cannot hold or without a model,
// and the set-clock block refreshing the block held under 0xA0.
#include "core/base/ByteBuffer.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "link/DeviceBase.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kx::loggertest {

// A keyed block of the area kind holding the bytes, keyed by its first byte, with the header flags given.
inline ByteBuffer KeyedBlock(uint32_t areaKind, const Bytes& bytes, uint16_t flags = 0) {
    ByteBuffer block;
    block.areaKind = areaKind;
    block.address = bytes.empty() ? 0 : bytes[0];
    block.flags = flags;
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    block.regionLength = block.Length();
    return block;
}

// The keyed entry a side of the device holds under the key; empty when none.
inline Bytes KeyedEntry(TransferBuffer& side, uint32_t areaKind, uint8_t key) {
    ByteBuffer lookup;
    lookup.areaKind = areaKind;
    lookup.address = key;
    lookup.Reserve(64);
    lookup.PutByte(key);
    return side.ReadBlock(lookup) ? Data(lookup) : Bytes();
}

inline DateTimeValue At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                        uint16_t second = 0) {
    DateTimeValue time{};
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

// A request and the frame it goes out in, worked out by hand.
struct FrameCase {
    const char* name;
    Bytes payload;
    uint16_t flags;
    Bytes framed;
};

// The request goes out as the case's frame and comes back to its payload when the frame comes off; the
// expected reply gets the frame without the sum (the lead byte, and reversed as the reply will come) and comes
// back the same way.
template <class TestDevice> void ExpectFrameRoundTrip(TestDevice& device, uint32_t areaKind, const FrameCase& c) {
    SCOPED_TRACE(c.name);
    ByteBuffer request = KeyedBlock(areaKind, c.payload, c.flags);
    ASSERT_EQ(device->AppendChecksum(request), 1);
    EXPECT_EQ(Data(request), c.framed);
    // The frame comes off again as it went on.
    ASSERT_EQ(device->TrimReply(request), 1);
    EXPECT_EQ(Data(request), c.payload);

    // The expected reply: the lead byte, and reversed as the reply will come.
    ByteBuffer expected = KeyedBlock(areaKind, c.payload, c.flags);
    ASSERT_EQ(device->AppendChecksumIf(expected, 0), 1);
    EXPECT_EQ(Data(expected), Bytes(c.framed.begin(), c.framed.end() - 1));
    ASSERT_EQ(device->TrimReplyIf(expected, 0), 1);
    EXPECT_EQ(Data(expected), c.payload);
}

// A start record and the 13 bytes of the start command it makes, worked out by hand.
struct StartCase {
    const char* name;
    DateTimeValue start;
    DateTimeValue stop;
    uint16_t baseYear;
    uint16_t options;
    Bytes block;
};

// The case's record queues its start command, held under 0xA0 on both sides.
template <class Record, class TestDevice>
void ExpectStartQueued(TestDevice& device, uint32_t areaKind, const StartCase& c) {
    Record record;
    record.start = c.start;
    record.stop = c.stop;
    record.baseYear = c.baseYear;
    record.options = c.options;
    ASSERT_EQ(device->QueueStartCommand(&record), 1) << std::hex << device.Error();
    EXPECT_EQ(KeyedEntry(device->WriteSide(), areaKind, 0xA0), c.block);
    EXPECT_EQ(KeyedEntry(device->ReadSide(), areaKind, 0xA0), c.block);
}

// The start commands of the loggers whose option byte (byte 8) takes option bits 7, 8, 2 or 6, 10, 9, 3, 5, 1 in
// its bits 0 to 7 and whose byte 10 takes model id 5 in its high nibble, option bit 0 in bit 1 and option bit 4
// in bit 0 (types 1 and 3), worked out by hand; byte 9 is the version byte given. Minute counts from 1 January
// of the base year: 2000-01-02 00:00 is 1440 = 00 05 A0, 2000-01-03 01:00 is 2 x 1440 + 60 = 2940 = 00 0B 7C;
// 2024-03-01 is day 60 of a leap year, 86400 = 01 51 80, and 12:34 that day 87154 = 01 54 72.
inline std::vector<StartCase> OptionByteStartCases(uint8_t version) {
    return {
        {"one minute in; a stop one minute before the base year is FF FF FF",
         At(1990, 1, 1, 0, 1, 30),
         At(1989, 12, 31, 23, 59),
         1990,
         0,
         {0xA0, 0x1E, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x00, version, 0x50, 0x00, 0x00}},
        {"options 2 and 6 share bit 2; options 11 to 15 are not sent",
         At(2000, 1, 2, 0, 0),
         At(2000, 1, 3, 1, 0),
         2000,
         0xF844,
         {0xA0, 0x00, 0x00, 0x05, 0xA0, 0x00, 0x0B, 0x7C, 0x04, version, 0x50, 0x00, 0x00}},
        {"every option bit",
         At(2024, 3, 1, 0, 0, 59),
         At(2024, 3, 1, 12, 34),
         2024,
         0x07FF,
         {0xA0, 0x3B, 0x01, 0x51, 0x80, 0x01, 0x54, 0x72, 0xFF, version, 0x53, 0x00, 0x00}},
        {"option bit 1 alone is bit 7",
         At(1990, 1, 1, 0, 1),
         At(1990, 1, 1, 0, 1),
         1990,
         0x0002,
         {0xA0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x80, version, 0x50, 0x00, 0x00}},
        {"option bit 7 alone is bit 0; option bit 4 goes to byte 10",
         At(1990, 1, 1, 0, 1),
         At(1990, 1, 1, 0, 1),
         1990,
         0x0090,
         {0xA0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x01, version, 0x51, 0x00, 0x00}},
        // 2021-11-24 is day 11650 from 1990-01-01: 11650 x 1440 + 20 x 60 + 15 = 2^24 - 1.
        {"the last minute 24 bits count from 1990",
         At(2021, 11, 24, 20, 15),
         At(2021, 11, 24, 20, 15),
         1990,
         0,
         {0xA0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, version, 0x50, 0x00, 0x00}},
    };
}

// No record, and a start or a stop (the traces name which) whose minute count from 1990 needs 25 bits, are
// refused and queue nothing.
template <class Record, class TestDevice>
void ExpectUnsendableStartsRefused(TestDevice& device, uint32_t areaKind, const char* startTrace,
                                   const char* stopTrace) {
    EXPECT_EQ(device->QueueStartCommand(nullptr), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);

    // From 2021-11-24 20:16 on, a count from 1990 needs 25 bits: it would go out as a time 31.9 years earlier.
    const DateTimeValue tooLate = At(2021, 11, 24, 20, 16);
    for (bool startTooLate : {true, false}) {
        SCOPED_TRACE(startTooLate ? startTrace : stopTrace);
        Record record;
        record.start = startTooLate ? tooLate : At(2021, 1, 1, 0, 0);
        record.stop = startTooLate ? At(2021, 1, 1, 0, 0) : tooLate;
        EXPECT_EQ(device->QueueStartCommand(&record), 0);
        EXPECT_EQ(device.Error(), kErrorInvalidItem);
        EXPECT_TRUE(KeyedEntry(device->WriteSide(), areaKind, 0xA0).empty());
    }
}

// A start and stop that a minute count from 1990 cannot hold fit one from 2020.
template <class Record, class TestDevice> void ExpectStartFitsFromALaterBaseYear(TestDevice& device, DateTimeValue at) {
    Record record;
    record.start = at;
    record.stop = at;
    record.baseYear = 2020;
    EXPECT_EQ(device->QueueStartCommand(&record), 1) << at.year;
}

// A device without a model refuses to queue the record, saying so.
template <class Device, class Record> void ExpectStartRefusedWithoutAModel(Record record) {
    test::ScopedConnection connection;
    Device bare(connection.get());
    EXPECT_EQ(bare.QueueStartCommand(&record), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
}

// The set-clock block `clock` (led by 0xE0) is kept alone while nothing is held under 0xA0. Once `hold` has put a
// block there (the read side holding `held`), bytes 1 to 8 of a set-clock block not sent (counted as written)
// replace those of the write side's copy, giving `refreshed`, and the read side keeps what it held; a set-clock
// block the logger got refreshes the read side's copy too.
template <class TestDevice, class Hold>
void ExpectSetClockRefreshesTheHeldBlock(TestDevice& device, uint32_t areaKind, const Bytes& clock, Hold hold,
                                         const Bytes& held, const Bytes& refreshed) {
    ByteBuffer first = KeyedBlock(areaKind, clock);
    EXPECT_EQ(device->AddBlockToBuffers(first, 0), 1);
    EXPECT_EQ(KeyedEntry(device->WriteSide(), areaKind, 0xE0), clock);
    EXPECT_TRUE(KeyedEntry(device->WriteSide(), areaKind, 0xA0).empty());

    ASSERT_NO_FATAL_FAILURE(hold());

    ByteBuffer second = KeyedBlock(areaKind, clock);
    EXPECT_EQ(device->AddBlockToBuffers(second, 0), 1);
    EXPECT_EQ(KeyedEntry(device->WriteSide(), areaKind, 0xA0), refreshed);
    EXPECT_EQ(KeyedEntry(device->ReadSide(), areaKind, 0xA0), held);

    ByteBuffer third = KeyedBlock(areaKind, clock);
    EXPECT_EQ(device->AddBlockToBuffers(third, 1), 1);
    EXPECT_EQ(KeyedEntry(device->ReadSide(), areaKind, 0xA0), refreshed);
}

// The same, the block held under 0xA0 the start command queued for a start one minute into 1990 and a stop one
// minute before it (`queued`).
template <class Record, class TestDevice>
void ExpectSetClockRefreshesTheQueuedStart(TestDevice& device, uint32_t areaKind, const Bytes& clock,
                                           const Bytes& queued, const Bytes& refreshed) {
    const auto queueStart = [&] {
        Record record;
        record.start = At(1990, 1, 1, 0, 1, 30);
        record.stop = At(1989, 12, 31, 23, 59);
        ASSERT_EQ(device->QueueStartCommand(&record), 1);
        ASSERT_EQ(KeyedEntry(device->WriteSide(), areaKind, 0xA0), queued);
    };
    ExpectSetClockRefreshesTheHeldBlock(device, areaKind, clock, queueStart, queued, refreshed);
}

} // namespace kx::loggertest
