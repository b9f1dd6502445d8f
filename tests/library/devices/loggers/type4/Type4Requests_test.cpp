/*
 * Checks the type-4 model without a logger: each test sets a version and capacity, calls the model
 * and compares bytes, block fields and the error code left in the shared connection record. The
 * first tests go from single address bytes to whole requests, and from those to the read list
 * BuildReadList queues. Later ones feed hand-made replies back through OnReply, TakeIdentity and
 * CompleteIdentity, then cover clock, interval, channel and name. Model and state write errors to
 * the same record, so a test clears or presets the code before a step whose code matters.
 */
#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "link/DeviceBase.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type4/Type4ItemsTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The type-4 model's requests, read list, replies, clock and channel: exact request bytes built by hand from
// the logger's wire (command, length + 2, two address bytes, data) and the memory map.
namespace kx::type4test {
namespace {

// Copies the block's bytes into a vector, so that a failed EXPECT_EQ compares content and length
// together. Only the wire bytes are covered; fields such as address, flags and regionLength need
// checks of their own.
Bytes DataOf(const ByteBuffer& block) {
    return Bytes(block.Data(), block.Data() + block.Length());
}

// Seconds since 1970 of a UTC date and time (days from the civil calendar).
int64_t Epoch(int year, int month, int day, int hour, int minute, int second) {
    // The year is counted from March, so that a leap day falls at its end: January and February
    // belong to the year before. Traced for 2021-06-01: y 2021, era 5, yoe 21, doy (153 * 3 + 2) /
    // 5 = 92, doe 7665 + 5 - 0 + 92 = 7762, days 730485 + 7762 - 719468 = 18779.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 the days from 0000-03-01 to
    // 1970-01-01. The int64_t here also makes the multiplication by 86400 below 64-bit; in 32 bits
    // it would overflow for the 2040 dates.
    const int64_t days = int64_t{era} * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// Base of all tests here. Google Test builds a new fixture for each test, so versions, capacities
// and errors don't leak from one test to the next, though they do carry over between the rows of a
// table inside one test.
class Type4RequestsTest : public ::testing::Test {
protected:
    // Must stay the first member: model and state take its pointer in their initialisers, and
    // members are built in the order of declaration and destroyed in reverse.
    ScopedConnection record;
    Type4Model model{record.get()};
    Type4DeviceState state{record.get()};

    void SetUp() override { record->errorCode = 0; }
};

// PutAddress fills bytes 2 and 3 of a block that already has its four head bytes, hence
// SetLength(4) first; bytes 0 and 1 stay as they are. On major 1 address 0x0123 has page 1, so the
// bytes are A0 | 1 << 1 = A2 and 23; the highest page, 7, gives AE. Major 3 has no address form
// and is refused.
TEST_F(Type4RequestsTest, AddressBytesByMajorVersion) {
    ByteBuffer request;
    request.SetLength(4);
    SetVersion(model, V13);
    ASSERT_TRUE(model.PutAddress(request, 0x0123));
    EXPECT_EQ(DataOf(request), (Bytes{0, 0, 0xA2, 0x23})) << "major 1: A0 | page << 1";
    ASSERT_TRUE(model.PutAddress(request, 0x07FF));
    EXPECT_EQ(DataOf(request), (Bytes{0, 0, 0xAE, 0xFF}));
    EXPECT_FALSE(model.PutAddress(request, 0x0800)) << "past the 2048 bytes of major 1";
    SetVersion(model, V20);
    ASSERT_TRUE(model.PutAddress(request, 0x0123));
    EXPECT_EQ(DataOf(request), (Bytes{0, 0, 0x01, 0x23})) << "major 2: high, low";
    model.SetVersion(3, 0);
    EXPECT_FALSE(model.PutAddress(request, 0x0123));
}

// The limit is the smaller of the bytes left in the 16-byte page and a cap by version. Address 30
// leaves 32 - 30 = 2; address 32 has a whole page ahead, but major 1 stops at 9 where major 2
// allows 16. An unknown major gives 0, so nothing can be written.
TEST_F(Type4RequestsTest, WriteLimitEndsAtThePage) {
    const struct {
        Version version;
        uint32_t address;
        uint32_t limit;
    } cases[] = {
        {V10, 30, 2}, {V10, 32, 9},  {V12, 0, 9},  {V12, 15, 1},  {V12, 23, 9},
        {V20, 0, 16}, {V21, 20, 12}, {V21, 31, 1}, {V21, 64, 16}, {{3, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        model.SetVersion(c.version.major, c.version.minor);
        EXPECT_EQ(model.WriteLimit(c.address), c.limit)
            << c.version.major << "." << c.version.minor << " @" << c.address;
    }
}

// A read can be refused or shortened. More than 252 bytes, none at all, a start at the end of the
// readings or a span past 8192 is refused; a span past the end of a smaller memory is cut. With
// capacity 2000 the readings end at 96 + 2000 = 2096, so 100 bytes at 2000 become 96, and the
// length byte is 96 + 2 = 98.
TEST_F(Type4RequestsTest, ReadRequestBytesAndSizeRule) {
    const struct {
        const char* name;
        Version version;
        uint32_t capacity;
        uint32_t address;
        uint32_t length;
        Bytes bytes; // empty: refused with 0x20000029
        // Stays 0 in the refused rows, where it isn't looked at. In the others it is what
        // regionLength must hold after the call, since MakeReadRequest overwrites the length asked
        // for with the one it really requests.
        uint32_t cutLength = 0;
    } cases[] = {
        {"8 bytes at 0x0123 on major 2", V20, 8000, 0x0123, 8, {0xE9, 0x0A, 0x01, 0x23}, 8},
        {"8 bytes at 0x0123 on major 1", V11, 0, 0x0123, 8, {0xE9, 0x0A, 0xA2, 0x23}, 8},
        {"252 bytes at 7940 fit before 8 KB", V21, 8000, 7940, 252, {0xE9, 0xFE, 0x1F, 0x04}, 252},
        {"252 bytes at 7941 cross 8 KB", V21, 8000, 7941, 252, {}},
        {"253 bytes", V21, 8000, 0, 253, {}},
        {"no bytes", V21, 8000, 0, 0, {}},
        {"cut at the readings' end, 96 + 2000", V21, 2000, 2000, 100, {0xE9, 98, 0x07, 0xD0}, 96},
        {"at the readings' end", V21, 2000, 2096, 8, {}},
        {"cut to a 4096-byte memory", V20, 4000, 4090, 100, {0xE9, 8, 0x0F, 0xFA}, 6},
        {"cut on major 1", V13, 0, 2040, 20, {0xE9, 0x0A, 0xAE, 0xF8}, 8},
        {"an unknown major", {3, 0}, 8000, 0, 8, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetVersion(model, c.version, c.capacity);
        ByteBuffer block;
        block.areaKind = Type4Model::kAreaMemory;
        block.address = c.address;
        block.regionLength = c.length;
        // Cleared for every row, or the code left by a refused row would let the next refused row
        // pass without setting its own.
        record->errorCode = 0;
        if (c.bytes.empty()) {
            EXPECT_FALSE(model.MakeReadRequest(block));
            EXPECT_EQ(record->errorCode, kErrorObjectMissing);
            continue;
        }
        ASSERT_TRUE(model.MakeReadRequest(block));
        EXPECT_EQ(DataOf(block), c.bytes);
        EXPECT_EQ(block.regionLength, c.cutLength);
        EXPECT_EQ(block.address, c.address);
        // The four head bytes count as prefix, so the data of the reply starts at offset 4.
        EXPECT_EQ(block.prefixLengths, 4);
        EXPECT_EQ(block.flags & Type4Model::kBlockReversed, Type4Model::kBlockReversed) << "reads travel reversed";
        EXPECT_EQ(block.exchangeSelector, 4);
        EXPECT_EQ(block.replyChecksumType, 2);
        ASSERT_EQ(block.itemCount, 1);
        EXPECT_EQ(block.waitItems[0], 1);
    }
}

// A write longer than WriteLimit isn't refused but shortened, and regionLength tells how much was
// taken; a caller has to send the rest in further requests. At address 30 two of the five bytes
// fit, so the length byte is 2 + 2 = 4.
TEST_F(Type4RequestsTest, WriteRequestIsCutAtItsPage) {
    const uint8_t data[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    SetVersion(model, V11);
    ByteBuffer block;
    block.address = 30;
    ASSERT_TRUE(model.MakeWriteRequest(block, data, 5));
    EXPECT_EQ(DataOf(block), (Bytes{0xE7, 0x04, 0xA0, 0x1E, 1, 2})) << "2 bytes to the end of the 16-byte page";
    EXPECT_EQ(block.regionLength, 2u);
    EXPECT_EQ(block.areaKind, Type4Model::kAreaMemory);
    EXPECT_EQ(block.flags & Type4Model::kBlockReversed, 0) << "writes travel plain";
    // Writes wait on item 3, reads on item 1 and the keyed command on item 7, so each kind of
    // request picks its own wait.
    EXPECT_EQ(block.waitItems[0], 3);

    SetVersion(model, V21);
    // The block is used again with the old request still in it. MakeWriteRequest has to start the
    // bytes afresh, or the first request would stand in front of the expected 18-byte-length one.
    block.address = 0x40;
    ASSERT_TRUE(model.MakeWriteRequest(block, data, 20));
    Bytes expected{0xE7, 18, 0x00, 0x40};
    expected.insert(expected.end(), data, data + 16);
    EXPECT_EQ(DataOf(block), expected) << "at most 16 bytes on major 2";

    EXPECT_FALSE(model.MakeWriteRequest(block, nullptr, 4));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
}

// Both bad calls, a length of 0 and a null pointer, must fail before anything is queued, as the
// empty request list shows. A good call adds one block to each of the three lists: the full
// command to the requests, and just the command byte F0 to the replies and the expected bytes.
TEST_F(Type4RequestsTest, CloseCommandAndItsReplyTemplate) {
    SetVersion(model, V21);
    BlockListSet lists;
    const uint8_t data = 0xFF;
    EXPECT_FALSE(model.MakeCommand(lists, 8, &data, 0, 4500));
    EXPECT_FALSE(model.MakeCommand(lists, 8, nullptr, 1, 4500));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
    EXPECT_EQ(lists.Requests().Size(), 0u);

    ASSERT_TRUE(model.MakeCommand(lists, 8, &data, 1, Type4Model::kCloseWait));
    ASSERT_EQ(lists.Requests().Size(), 1u);
    const ByteBuffer& request = lists.Requests()[0];
    EXPECT_EQ(DataOf(request), (Bytes{0xF0, 0x08, 0x01, 0x00, 0xFF}));
    EXPECT_EQ(request.areaKind, Type4Model::kAreaKeyed);
    EXPECT_EQ(request.address, 8u);
    EXPECT_EQ(request.regionLength, 1u);
    EXPECT_EQ(request.extraWait, 4500);
    EXPECT_EQ(request.waitItems[0], 7);
    // Both templates carry the same area kind, extra wait and wait item as the request, so the
    // checks are run over the two lists alike.
    for (BlockList* list : {&lists.Replies(), &lists.Expected()}) {
        ASSERT_EQ(list->Size(), 1u);
        EXPECT_EQ(DataOf((*list)[0]), (Bytes{0xF0}));
        EXPECT_EQ((*list)[0].areaKind, Type4Model::kAreaKeyed);
        EXPECT_EQ((*list)[0].extraWait, 4500);
        EXPECT_EQ((*list)[0].waitItems[0], 7);
    }
}

// AddReadBlock takes finished requests of either kind, reads and writes, and derives the reply
// from them. A block that starts with A0 is neither, so it is refused and leaves the lists at two
// entries.
TEST_F(Type4RequestsTest, ReadAndWriteExchanges) {
    SetVersion(model, V20);
    BlockListSet lists;
    ByteBuffer read;
    read.areaKind = Type4Model::kAreaMemory;
    read.address = 0x0123;
    read.regionLength = 8;
    ASSERT_TRUE(model.MakeReadRequest(read));
    ASSERT_TRUE(model.AddReadBlock(lists, read));
    const uint8_t data[3] = {7, 8, 9};
    ByteBuffer write;
    write.address = 0x50;
    ASSERT_TRUE(model.MakeWriteRequest(write, data, 3));
    ASSERT_TRUE(model.AddReadBlock(lists, write));
    ByteBuffer other;
    other.PutByte(0xA0);
    EXPECT_FALSE(model.AddReadBlock(lists, other));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);

    ASSERT_EQ(lists.Replies().Size(), 2u);
    // The read's reply: the head echoed and 8 bytes behind it; only the head must match.
    const ByteBuffer& reply = lists.Replies()[0];
    EXPECT_EQ(DataOf(reply), (Bytes{0xE9, 0x0A, 0x01, 0x23, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reply.prefixLengths, 4);
    EXPECT_EQ(reply.address, 0x0123u);
    EXPECT_NE(reply.flags & Type4Model::kBlockReversed, 0);
    EXPECT_EQ(DataOf(lists.Expected()[0]), (Bytes{0xE9, 0x0A, 0x01, 0x23}));
    // The expected block holds nothing but the head, so it has no prefix to skip, unlike the reply
    // with its 4. It still carries the reversed flag, so that it is compared in the same byte
    // order as the reply.
    EXPECT_EQ(lists.Expected()[0].prefixLengths, 0);
    EXPECT_NE(lists.Expected()[0].flags & Type4Model::kBlockReversed, 0);
    // The write is echoed whole.
    EXPECT_EQ(DataOf(lists.Replies()[1]), (Bytes{0xE7, 0x05, 0x00, 0x50, 7, 8, 9}));
    EXPECT_EQ(DataOf(lists.Expected()[1]), (Bytes{0xE7, 0x05, 0x00, 0x50, 7, 8, 9}));
}

// Operation 30 asks for the identification; 10, 26, 0 and 42 ask for the configuration region,
// whose size depends on the version: 96 bytes on 2.1, 48 on 1.0, 58 on 1.2 and 60 on 1.3. The
// request's length byte is that size + 2 and the reply's length that size + 4, so 1.2 gives 60 and
// 62.
TEST_F(Type4RequestsTest, OperationsThroughAddTransfer) {
    const struct {
        Version version;
        uint32_t operation;
        Bytes request; // empty: nothing added
        uint32_t replyLength;
    } cases[] = {
        {V21, 30, {0xA0}, 13},
        {V21, 10, {0xE9, 98, 0x00, 0x00}, 100},
        {V21, 26, {0xE9, 98, 0x00, 0x00}, 100},
        {V10, 10, {0xE9, 50, 0xA0, 0x00}, 52},
        {V12, 0, {0xE9, 60, 0xA0, 0x00}, 62},
        {V13, 42, {0xE9, 62, 0xA0, 0x00}, 64},
        {V21, 3, {}, 0},
        {V21, 37, {}, 0},
        {V21, 40, {}, 0},
        {V21, 43, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        SetVersion(model, c.version, 4000);
        BlockListSet lists;
        // The return value must agree with what was queued: false means that the request list is
        // still empty.
        EXPECT_EQ(model.AddTransfer(lists, c.operation, 0, false, false), !c.request.empty());
        if (c.request.empty()) {
            EXPECT_EQ(lists.Requests().Size(), 0u);
            continue;
        }
        ASSERT_EQ(lists.Requests().Size(), 1u);
        EXPECT_EQ(DataOf(lists.Requests()[0]), c.request);
        EXPECT_EQ(lists.Replies()[0].Length(), c.replyLength);
        EXPECT_EQ(lists.Replies()[0].Data()[0], c.request[0]);
        if (c.operation == 30) {
            EXPECT_EQ(lists.Requests()[0].areaKind, Type4Model::kAreaKeyed);
            EXPECT_EQ(lists.Requests()[0].address, 0xA0u);
            EXPECT_NE(lists.Requests()[0].flags & Type4Model::kBlockCommand, 0);
            // No wait of its own before the reply: a line without a type-4 logger costs identification only
            // the time of the exchange's bytes.
            EXPECT_EQ(lists.Requests()[0].itemCount, 0);
            EXPECT_EQ(DataOf(lists.Expected()[0]), (Bytes{0xA0}));
        }
    }
}

// The read list: the identification (and with current values asked a fresh one before it), the configuration
// region, and the readings from the region's start to the read position, or round the ring when wrapped.
class Type4ReadListTest : public Type4RequestsTest {
protected:
    // Holds pointers to state and to summary, both members of this fixture, so it is valid as long
    // as the test runs.
    InformationRequest info;
    char summary[64] = {};

    // The base SetUp has to be called here, as this override replaces it and the error code would
    // otherwise not be cleared.
    void SetUp() override {
        Type4RequestsTest::SetUp();
        info.state = &state;
    }
    // The requests of the list, and their address and length.
    std::vector<Bytes> Requests(BlockListSet& lists) {
        std::vector<Bytes> out;
        for (const ByteBuffer& block : lists.Requests()) {
            out.push_back(DataOf(block));
        }
        return out;
    }
    // Sets the three things the readings depend on: a status buffer, a channel in the mask and a
    // read position. The position is kept in bits, so 300 bytes are stored as 2400. It counts from
    // the start of the readings, not from address 0. Call it before overriding one of the three,
    // since it writes them all.
    void AskReadings(uint32_t readBytes) {
        info.status = summary;
        info.channelMask = 1;
        state.SetReadPosition(readBytes * 8);
    }
};

// The basic list has two requests, A0 and the 96-byte configuration. Setting probe puts a second
// A0 in front, which only differs by its flags and wait; the ordinary identification stays in the
// list.
TEST_F(Type4ReadListTest, IdentificationAndConfiguration) {
    SetVersion(model, V21, 4000);
    BlockListSet lists;
    ASSERT_TRUE(model.BuildReadList(lists, &info));
    EXPECT_EQ(Requests(lists), (std::vector<Bytes>{{0xA0}, {0xE9, 98, 0x00, 0x00}}));

    // Current values asked: a fresh identification first, which the image never answers.
    info.probe = summary;
    BlockListSet withValues;
    ASSERT_TRUE(model.BuildReadList(withValues, &info));
    EXPECT_EQ(Requests(withValues), (std::vector<Bytes>{{0xA0}, {0xA0}, {0xE9, 98, 0x00, 0x00}}));
    EXPECT_EQ(withValues.Requests()[0].flags & (Type4Model::kBlockFresh | Type4Model::kBlockCommand),
              Type4Model::kBlockFresh | Type4Model::kBlockCommand);
    EXPECT_EQ(withValues.Replies()[0].Length(), 13u);
    // The logger measures the current values it answers with: that identification waits the profile's item.
    ASSERT_EQ(withValues.Requests()[0].itemCount, 1);
    EXPECT_EQ(withValues.Requests()[0].waitItems[0], Type4Model::kWaitIdentity);
    EXPECT_EQ(withValues.Requests()[1].itemCount, 0);

    // Readings asked, but no read position known, or no channel: nothing more.
    info.probe = nullptr;
    AskReadings(100);
    // Overrides the position just set by AskReadings, so that the missing position is the only
    // reason for no readings. The second case calls AskReadings again to restore it and then drops
    // the channel instead.
    state.SetReadPosition(Type4DeviceState::kNoReadPosition);
    BlockListSet none;
    ASSERT_TRUE(model.BuildReadList(none, &info));
    EXPECT_EQ(none.Requests().Size(), 2u);
    AskReadings(100);
    info.channelMask = 0;
    BlockListSet noChannel;
    ASSERT_TRUE(model.BuildReadList(noChannel, &info));
    EXPECT_EQ(noChannel.Requests().Size(), 2u);
}

// Readings are split into blocks of at most 252 bytes. The 300 bytes from 96 become 252 at 0x0060
// and 48 at 0x015C (348), with length bytes 254 and 50. On 1.0 the region starts at 48, so 260
// bytes become 252 at 48 and 8 at 300; 300 is 0x012C, page 1, hence A2 2C.
TEST_F(Type4ReadListTest, ReadingsNotWrappedUpToTheReadPosition) {
    SetVersion(model, V21, 2000);
    AskReadings(300); // readings 96 to 396
    BlockListSet lists;
    ASSERT_TRUE(model.BuildReadList(lists, &info));
    EXPECT_EQ(Requests(lists),
              (std::vector<Bytes>{{0xA0}, {0xE9, 98, 0x00, 0x00}, {0xE9, 254, 0x00, 0x60}, {0xE9, 50, 0x01, 0x5C}}));
    EXPECT_EQ(lists.Replies()[2].Length(), 256u);
    EXPECT_EQ(lists.Replies()[3].address, 348u);
    // The end position stays 0 when the memory hasn't wrapped; only the wrapped list sets it.
    EXPECT_EQ(state.EndPosition(), 0u);
    EXPECT_EQ(record->errorCode, 0u);

    // Major 1: the page in the first address byte.
    SetVersion(model, V10);
    AskReadings(260); // readings 48 to 308
    BlockListSet small;
    ASSERT_TRUE(model.BuildReadList(small, &info));
    EXPECT_EQ(Requests(small),
              (std::vector<Bytes>{{0xA0}, {0xE9, 50, 0xA0, 0x00}, {0xE9, 254, 0xA0, 0x30}, {0xE9, 10, 0xA2, 0x2C}}));
}

// With an unwrapped memory a position past the region is no reason to give up: the list is still
// built and returns true, but the error code is set and the extended error holds 2010 - 2000 = 10.
// The requests stop at the region's end, 96 + 2000.
TEST_F(Type4ReadListTest, ReadPositionPastTheRegionIsReportedAndCut) {
    SetVersion(model, V20, 2000);
    AskReadings(2010);
    BlockListSet lists;
    ASSERT_TRUE(model.BuildReadList(lists, &info));
    EXPECT_EQ(record->errorCode, kErrorFamilyConsistency);
    EXPECT_EQ(record->extendedError, 10u) << "the excess in bytes";
    uint32_t read = 0;
    uint32_t end = 0;
    // Starts at 2 to skip the identification and the configuration, which don't count as readings.
    for (size_t i = 2; i < lists.Requests().Size(); ++i) {
        read += lists.Requests()[i].regionLength;
        end = lists.Requests()[i].address + lists.Requests()[i].regionLength;
    }
    EXPECT_EQ(read, 2000u);
    EXPECT_EQ(end, 2096u) << "the region's end";
}

// In a wrapped ring the oldest bytes lie at the write position, so reading starts there and ends
// just before it. The first block is 4096 - 3996 = 100 bytes at 0x0F9C, the next starts again at
// 96; together they must give 100 + 3900 = 4000 bytes.
TEST_F(Type4ReadListTest, WrappedMemoryIsReadRoundTheRing) {
    SetVersion(model, V21, 4000);
    model.SetOptionByte(0x08); // option 7: the memory has wrapped
    AskReadings(3900);         // write position 96 + 3900 = 3996
    BlockListSet lists;
    ASSERT_TRUE(model.BuildReadList(lists, &info));
    ASSERT_GE(lists.Requests().Size(), 4u);
    // From the write position to the region's end (3996 to 4096), then from its start up to the position.
    EXPECT_EQ(DataOf(lists.Requests()[2]), (Bytes{0xE9, 102, 0x0F, 0x9C}));
    EXPECT_EQ(DataOf(lists.Requests()[3]), (Bytes{0xE9, 254, 0x00, 0x60}));
    uint32_t read = 0;
    for (size_t i = 2; i < lists.Requests().Size(); ++i) {
        read += lists.Requests()[i].regionLength;
    }
    EXPECT_EQ(read, 4000u) << "the whole ring, no byte twice";
    const ByteBuffer& last = lists.Requests()[lists.Requests().Size() - 1];
    EXPECT_EQ(last.address + last.regionLength, 3996u);
    // In bits, like the read position: 3900 * 8 + 8 = 31208, one 8-bit reading past the write
    // position.
    EXPECT_EQ(state.EndPosition(), 3900u * 8 + 8) << "one byte for channel 0 (option 4)";
    EXPECT_EQ(record->errorCode, 0u);
}

// Unlike the unwrapped case, a position outside the ring can't be cut to something useful, since
// it is also the place where reading starts. Valid positions are 0 to 3999, so 4000 is the first
// one refused. The two requests queued before the check stay in the list, so a caller has to heed
// the return value.
TEST_F(Type4ReadListTest, WrappedPositionAtOrPastTheEndIsCorruption) {
    for (uint32_t position : {4000u, 4001u, 60000u}) {
        SCOPED_TRACE(position);
        SetVersion(model, V21, 4000);
        model.SetOptionByte(0x08);
        AskReadings(position);
        BlockListSet lists;
        record->errorCode = 0;
        EXPECT_FALSE(model.BuildReadList(lists, &info));
        EXPECT_EQ(record->errorCode, kErrorMemoryCorrupt);
        EXPECT_EQ(lists.Requests().Size(), 2u) << "no readings block";
    }
}

// ---- replies ----

// An identification reply: A0, seconds, clock minutes, start minutes, option byte, version, id and flags, the
// current values (13 bytes; 12 without the second current value).
ByteBuffer IdentityBlock(uint8_t version, uint8_t id, uint32_t length = 13) {
    // Byte 9 holds the version, major in the high nibble and minor in the low one; the id is the
    // high nibble of byte 10. The length must not exceed 13, as that many bytes are read from this
    // vector; shorter lengths cut the reply at its end.
    const Bytes bytes{0xA0, 0x15, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x80, version, id, 0x40, 0x00};
    ByteBuffer block;
    block.areaKind = Type4Model::kAreaKeyed;
    block.address = 0xA0;
    block.Append(bytes.data(), length);
    return block;
}

// OnReply takes 0x21 as version 2.1 and 0x32 as id word 3. A new identification also puts time
// source and clock offset back to 0, because both belonged to the previous clock reading; they are
// set to 3 and 600 first to make that visible.
TEST_F(Type4RequestsTest, IdentificationReplySetsVersionAndClockReadTime) {
    SystemTime when{2025, 3, 0, 4, 10, 20, 30, 0};
    model.SetTimeSource(3);
    model.SetClockOffset(600);
    ByteBuffer reply = IdentityBlock(0x21, 0x32);
    ASSERT_TRUE(model.OnReply(reply, &when));
    EXPECT_EQ(model.VersionMajor(), 2);
    EXPECT_EQ(model.VersionMinor(), 1);
    EXPECT_EQ(model.IdWord(), 3);
    EXPECT_EQ(model.TimeSource(), 0);
    EXPECT_EQ(model.ClockOffset(), 0);
    EXPECT_EQ(model.ClockReadTime().year, 2025);
    EXPECT_EQ(model.ClockReadTime().minute, 20);

    // From the image (no time): the read time stays unless none was ever taken.
    ByteBuffer twelve = IdentityBlock(0x13, 0x00, 12);
    ASSERT_TRUE(model.OnReply(twelve, nullptr));
    EXPECT_EQ(model.VersionMajor(), 1);
    EXPECT_EQ(model.VersionMinor(), 3);
    EXPECT_EQ(model.ClockReadTime().year, 2025);
    // The fixed wall clock shows where a model that never had a read time takes it from. It is
    // declared before the guard that installs it, so the guard goes first at the end of the test.
    platform::FakeWallClock clock(Epoch(2030, 7, 1, 0, 0, 0));
    platform::ScopedWallClock installed(clock);
    Type4Model fresh(record.get());
    ASSERT_TRUE(fresh.OnReply(twelve, nullptr));
    EXPECT_EQ(fresh.ClockReadTime().year, 2030);

    // One byte below the shortest accepted reply. The length is checked before any field is
    // stored, so the minor version is still the 3 of the reply before.
    ByteBuffer shortReply = IdentityBlock(0x21, 0x00, 11);
    record->errorCode = 0;
    EXPECT_FALSE(model.OnReply(shortReply, &when));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    EXPECT_EQ(model.VersionMinor(), 3) << "nothing taken";
}

// The word at 62 is big-endian: 4000 is stored as 0F A0. On major 2 the values 4000 and 8000 are
// accepted here; 3000 and 0 count as corrupt memory and leave capacity 0, not the old value. Major
// 1 doesn't use the word: 1.2 has 2048 - 58 = 1990 bytes behind its configuration.
TEST_F(Type4RequestsTest, ConfigurationBlockSetsTheCapacity) {
    const struct {
        const char* name;
        Version version;
        uint32_t address;
        uint16_t word; // at 62, 63 when the block holds them
        bool ok;
        uint32_t capacity;
    } cases[] = {
        {"2.1 with 4000", V21, 0, 4000, true, 4000},
        {"2.0 with 8000", V20, 0, 8000, true, 8000},
        {"a word of 3000", V21, 0, 3000, false, 0},
        {"a word of 0", V20, 0, 0, false, 0},
        {"a readings block keeps the capacity", V21, 96, 0, true, 2000},
        {"major 1 by its minor", V12, 0, 0, true, 1990},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetVersion(model, c.version, 2000);
        // A known value to start from, so that a kept capacity (2000) can be told from one set to
        // 4000, 1990 or 0.
        model.SetCapacityValue(2000);
        ByteBuffer block = MemoryBlock(c.address, 96);
        if (c.address == 0) {
            PutBytes(block, 62, {static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word)});
        }
        record->errorCode = 0;
        EXPECT_EQ(model.OnReply(block, nullptr), c.ok);
        EXPECT_EQ(model.ReadingsCapacity(), c.capacity);
        EXPECT_EQ(record->errorCode, c.ok ? 0u : kErrorMemoryCorrupt);
    }
}

// Minor versions 0 to 3 of major 1 are covered as known, 4 is refused, while major 2 takes even
// minor 5. For a refused version the context is the version text plus a letter from the id word:
// id 0x10 gives word 1 and so b, as in 3.0b.
TEST_F(Type4RequestsTest, IdentifyFromTheReplyRefusesUnknownVersions) {
    const struct {
        uint8_t version;
        uint8_t id;
        uint32_t length;
        bool ok;
        uint32_t code;
        const char* context;
    } cases[] = {
        {0x10, 0x00, 13, true, 0, ""},
        {0x13, 0x10, 13, true, 0, ""},
        {0x20, 0x00, 13, true, 0, ""},
        {0x21, 0x00, 12, true, 0, ""},
        {0x25, 0x00, 13, true, 0, ""},
        {0x14, 0x00, 13, false, kErrorHardwareVersion, "1.4a"},
        {0x30, 0x10, 13, false, kErrorHardwareVersion, "3.0b"},
        {0x02, 0x00, 13, false, kErrorHardwareVersion, "0.2a"},
        {0x21, 0x00, 11, false, kErrorObjectMissing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.version} << " length " << c.length);
        model.SetCapacityValue(4000);
        model.SetConfiguredWord(1, true);
        ByteBuffer reply = IdentityBlock(c.version, c.id, c.length);
        // Code and context are preset to something wrong, so success has to write 0 and an empty
        // text itself instead of just leaving them alone.
        record->errorCode = 0xFFFF;
        std::strcpy(record->errorContext, "old");
        EXPECT_EQ(model.TakeIdentity(reply), c.ok);
        EXPECT_EQ(record->errorCode, c.code);
        // A reply that is too short is refused for its length, and its context isn't checked. With
        // any readable version, known or not, what was learnt from the earlier logger is dropped:
        // capacity, configured flag and configured word.
        if (c.code != kErrorObjectMissing) {
            EXPECT_STREQ(record->errorContext, c.context);
            EXPECT_EQ(model.ReadingsCapacity(), 0u);
            EXPECT_FALSE(model.CheckConfigured());
            EXPECT_EQ(model.ConfiguredWord(), 0);
        }
    }
}

// The nibble accepted depends on the version: 1.1 passes with 1 and fails with 0, while 2.1 passes
// with 0 (0xC0, the high nibble is ignored) and fails with 2. The context then holds the nibble as
// text. An unknown version such as 1.4 is reported as a hardware version error, whatever its byte
// says.
TEST_F(Type4RequestsTest, IdentifyFromTheConfigurationChecksItsWord) {
    // Item 41: the low nibble of byte 39 on 1.1, of byte 65 on 2.x.
    const struct {
        Version version;
        uint32_t address;
        uint8_t byte;
        bool ok;
        uint32_t code;
        const char* context;
    } cases[] = {
        {V11, 39, 0x01, true, 0, ""},
        {V11, 39, 0x00, false, kErrorInitialisedVersion, "0"},
        {V10, 23, 0xF0, true, 0, ""},
        {V21, 65, 0xC0, true, 0, ""},
        {V21, 65, 0x02, false, kErrorInitialisedVersion, "2"},
        {{1, 4}, 41, 0x00, false, kErrorHardwareVersion, "1.4a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version.major << "." << c.version.minor << " " << int{c.byte});
        SetVersion(model, c.version, 2000);
        model.SetIdWord(0);
        ByteBuffer block = ConfigurationBlock();
        At(block, c.address) = c.byte;
        record->errorCode = 0xFFFF;
        EXPECT_EQ(model.CompleteIdentity(block), c.ok);
        EXPECT_EQ(record->errorCode, c.code);
        EXPECT_STREQ(record->errorContext, c.context);
        // Holds for the rows with a wrong nibble too: the word was read and stored, only its value
        // was turned down.
        if (c.code != kErrorHardwareVersion) {
            EXPECT_TRUE(model.CheckConfigured());
        }
    }
    SetVersion(model, V21);
    // The block ends at byte 39, while 2.1 keeps the item in byte 65, so the length has to be
    // checked before the byte is read.
    ByteBuffer tooShort = MemoryBlock(0, 40);
    EXPECT_FALSE(model.CompleteIdentity(tooShort));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing) << "no item 41 in the block";
}

// ---- clock ----

// A set-clock command (keyed 0xE0, 12 bytes) as the encoder queues it: bytes 1-4 are filled as it is sent.
ByteBuffer ClockCommand() {
    // AA to DD are marks, not times: if PrepareRequest refuses, they must still be there, and if
    // it succeeds, all four must be gone.
    const Bytes bytes{0xE0, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0x80, 10, 0x07, 0xD0};
    ByteBuffer block;
    block.areaKind = Type4Model::kAreaKeyed;
    block.address = 0xE0;
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return block;
}

// PrepareRequest puts the seconds in byte 1 and the minutes since 1990 + year offset, as 24 bits
// with the high byte first, in bytes 2 to 4. The clock offset is subtracted: 13:01:07 less 3600 s
// is sent as 12:01:07. A count above 0xFFFFFF or a time before the base year is refused, since it
// can't be written in three bytes.
TEST_F(Type4RequestsTest, ClockIsFilledAsTheCommandIsSent) {
    const struct {
        const char* name;
        int64_t seconds;
        int32_t nanoseconds;
        uint16_t yearOffset;
        int32_t clockOffset;
        Bytes filled; // bytes 1 to 4; empty: refused
    } cases[] = {
        // 2021-06-01 12:01 is minute 16523281 (0xFC2011) from 1990; 59.6 s rounds up into that minute.
        {"2021, rounded into the next minute", Epoch(2021, 6, 1, 12, 0, 59), 600000000, 0, 0, {0, 0xFC, 0x20, 0x11}},
        {"2021, rounded down", Epoch(2021, 6, 1, 12, 1, 7), 400000000, 0, 0, {7, 0xFC, 0x20, 0x11}},
        {"2021, an hour's clock offset", Epoch(2021, 6, 1, 13, 1, 7), 0, 0, 3600, {7, 0xFC, 0x20, 0x11}},
        // The last minute a count from 1990 holds: 2021-11-24 20:15 is 0xFFFFFF.
        {"the last minute from 1990", Epoch(2021, 11, 24, 20, 15, 59), 0, 0, 0, {59, 0xFF, 0xFF, 0xFF}},
        {"one second later", Epoch(2021, 11, 24, 20, 16, 0), 0, 0, 0, {}},
        {"2040 from 1990", Epoch(2040, 3, 15, 8, 30, 20), 0, 0, 0, {}},
        // 2040-03-15 08:30 is minute 10626270 (0xA224DE) from 2020.
        {"2040 from 2020", Epoch(2040, 3, 15, 8, 30, 20), 0, 30, 0, {20, 0xA2, 0x24, 0xDE}},
        {"before the base year", Epoch(2019, 12, 31, 23, 59, 0), 0, 30, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeWallClock clock(c.seconds, c.nanoseconds);
        platform::ScopedWallClock installed(clock);
        model.SetYearOffset(c.yearOffset);
        model.SetClockOffset(c.clockOffset);
        ByteBuffer command = ClockCommand();
        record->errorCode = 0;
        if (c.filled.empty()) {
            EXPECT_FALSE(model.PrepareRequest(command));
            EXPECT_EQ(record->errorCode, kErrorInvalidItem);
            EXPECT_EQ(DataOf(command), DataOf(ClockCommand())) << "nothing written";
            continue;
        }
        ASSERT_TRUE(model.PrepareRequest(command));
        Bytes expected = DataOf(ClockCommand());
        // Only bytes 1 to 4 may change, so the expected command is the untouched one with the four
        // bytes laid over it.
        std::copy(c.filled.begin(), c.filled.end(), expected.begin() + 1);
        EXPECT_EQ(DataOf(command), expected);
    }
    // Other blocks pass untouched.
    ByteBuffer read = MemoryBlock(0, 8, 0xE0);
    EXPECT_TRUE(model.PrepareRequest(read));
    EXPECT_EQ(DataOf(read), Bytes(8, 0xE0));
}

// Source 0 runs the logger's own clock on: stored minutes and seconds plus the wall time since it
// was read, 00:00:10 + 90 s = 00:01:40. Source 2 is the wall clock, and source 3 the wall clock
// less the offset, so 23:59:30 - (-45 s) is 00:00:15 on 1 March, past the leap day. Source 4 is
// refused.
TEST_F(Type4RequestsTest, DeviceTimeBySource) {
    platform::FakeWallClock clock(Epoch(2024, 2, 29, 23, 59, 30));
    platform::ScopedWallClock installed(clock);
    // The logger's clock read 90 s ago at 2024-02-29 23:58:00 UTC, reading 2025-01-01 00:00:10 from 2020.
    DateTimeValue readAt{};
    readAt.year = 2024;
    readAt.month = 2;
    readAt.day = 29;
    readAt.hour = 23;
    readAt.minute = 58;
    model.SetClockReadTime(readAt);
    DateTimeValue logger{};
    logger.year = 2025;
    logger.month = 1;
    logger.day = 1;
    // Minutes are counted from 2020 here, so the first call below must pass year offset 30 (1990 +
    // 30) to get 2025 back.
    model.SetClockMinutes(static_cast<uint32_t>(logger.MinutesSince(2020)));
    model.SetClockSeconds(10);

    DateTimeValue time{};
    model.SetTimeSource(0);
    ASSERT_TRUE(model.GetDeviceTime(&time, 30));
    EXPECT_EQ(time.year, 2025);
    EXPECT_EQ(time.month, 1);
    EXPECT_EQ(time.day, 1);
    EXPECT_EQ(time.minute, 1);
    EXPECT_EQ(time.second, 40) << "10 s on the logger's clock and 90 s since it was read";

    model.SetTimeSource(2);
    ASSERT_TRUE(model.GetDeviceTime(&time, 0));
    EXPECT_EQ(time.day, 29);
    EXPECT_EQ(time.second, 30);
    model.SetTimeSource(3);
    model.SetClockOffset(-45);
    ASSERT_TRUE(model.GetDeviceTime(&time, 0));
    EXPECT_EQ(time.month, 3);
    EXPECT_EQ(time.day, 1);
    EXPECT_EQ(time.second, 15);
    model.SetTimeSource(4);
    record->errorCode = 0;
    EXPECT_FALSE(model.GetDeviceTime(&time, 0));
    EXPECT_EQ(record->errorCode, kErrorInvalidItem);
}

// Item 23 is a number of minutes in one byte, at 36 on 2.1 and at 4 on 1.0, so the version must be
// set before the block is read. The largest value gives 255 * 60 = 15300 s; 0 is raised to 1
// minute, so the interval is never 0.
TEST_F(Type4RequestsTest, IntervalFromItem23) {
    SetVersion(model, V21);
    ByteBuffer block = ConfigurationBlock();
    uint32_t seconds = 0;
    ASSERT_TRUE(model.GetIntervalSeconds(&seconds, block));
    EXPECT_EQ(seconds, 60u) << "0 counts as 1 minute";
    At(block, 36) = 255;
    ASSERT_TRUE(model.GetIntervalSeconds(&seconds, block));
    EXPECT_EQ(seconds, 15300u);
    SetVersion(model, V10);
    At(block, 4) = 10;
    ASSERT_TRUE(model.GetIntervalSeconds(&seconds, block));
    EXPECT_EQ(seconds, 600u);
}

// ---- channel and name ----

TEST_F(Type4RequestsTest, ChannelFromTheSensorCodeAndTheModelName) {
    // The channel is built from the low nibble of byte 48, and the name needs that channel, so
    // BuildChannels comes before GetModelName. In the name the variant code picks the start, QE
    // for 1 and HA for 2, and the capacity the end, 4 for 4000 and 8 for 8000.
    SetVersion(model, V21, 4000);
    BlockList blocks;
    ByteBuffer configuration = ConfigurationBlock();
    At(configuration, 48) = 0xF2; // sensor code 2 (channel 1's nibble is not read)
    blocks.AppendBlock(configuration);
    ASSERT_TRUE(model.BuildChannels(&state, blocks));
    ASSERT_NE(state.ChannelAt(0), nullptr);
    EXPECT_EQ(state.ChannelAt(1), nullptr);
    EXPECT_EQ(state.ChannelMask(), 1);
    EXPECT_EQ(state.ChannelAt(0)->GetChannelType(), kChannelTemperature);
    EXPECT_EQ(state.ChannelAt(0)->SensorCode(), 2);
    EXPECT_TRUE(state.ChannelAt(0)->HasKindValue(1));
    EXPECT_FALSE(state.ChannelAt(0)->HasKindValue(2));
    EXPECT_EQ(model.OptionByte() & 1, 1) << "option 4";

    char name[32];
    ASSERT_TRUE(model.GetModelName(name, sizeof name, &state));
    EXPECT_STREQ(name, "HA-RA-A-4");
    model.SetVariantCode(1);
    ASSERT_TRUE(model.GetModelName(name, sizeof name, &state));
    EXPECT_STREQ(name, "QE-RA-A-4");
    model.SetVariantCode(2);
    model.SetCapacityValue(8000);
    ASSERT_TRUE(model.GetModelName(name, sizeof name, &state));
    EXPECT_STREQ(name, "HA-RA-A-8");
    // The name has 9 characters and needs 10 bytes with its terminator, so a buffer of 9 has to be
    // refused rather than given a cut name.
    EXPECT_FALSE(model.GetModelName(name, 9, &state)) << "no room for the terminator";

    // A code no sensor has: no channel.
    At(blocks[0], 48) = 0x00;
    record->errorCode = 0;
    EXPECT_FALSE(model.BuildChannels(&state, blocks));
    EXPECT_EQ(record->errorCode, kErrorSensors);
    EXPECT_EQ(state.ChannelAt(0), nullptr);
    EXPECT_FALSE(model.GetModelName(name, sizeof name, &state));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);

    // No configuration region: no channel and no error; no state: 0x20000029.
    record->errorCode = 0;
    // An empty list isn't an error, unlike a configuration with a bad sensor code, so a caller
    // can't take true to mean that a channel exists.
    EXPECT_TRUE(model.BuildChannels(&state, BlockList()));
    EXPECT_EQ(record->errorCode, 0u);
    EXPECT_FALSE(model.BuildChannels(nullptr, blocks));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

} // namespace
} // namespace kx::type4test
