#pragma once

// What the logger families' device tests share about blocks and frames: a keyed block made by hand and the
// keyed entry a side holds, a date and time, and for the loggers with bit-reversed frames (types 1, 3 and 4:
// ReversedFrameLogger) a request's round trip through the frame, the start command a record queues, the
// start records refused for minute counts 24 bits cannot hold, and the set-clock block refreshing the block
// held under 0xA0.
#include "core/base/ByteBuffer.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "link/DeviceBase.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"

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

} // namespace kx::loggertest
