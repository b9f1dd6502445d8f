/*
 * Drives one Type13Model directly, without a device, and compares the bytes it queues and the
 * state it keeps with fixed expectations. The builder tests fill a BlockListSet, whose request,
 * reply and expected blocks go together, and check each block's place, flags and timing. The reply
 * tests hand blocks to OnReply, TakeIdentity and CompleteIdentity and read the model's fields
 * back. The send tests put fake clocks in place, so PrepareRequest's wait is measured and the time
 * it writes is fixed. Errors show in the connection record that the model shares with its fixture.
 */
#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type13/Type13State.h"
#include "link/DeviceBase.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type13/Type13ModelTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The type-13/14 model's requests as bytes with their block headers, the operation and read lists, the
// replies it takes (identity and clock), the minute wait and the clock and control bits filled in as requests
// go out, and the identity checks.
namespace kx::type13test {
namespace {

// 2024-05-06 10:20:58 UTC, and the same minute's start.
constexpr int64_t kAt58 = 1714990858;
// As a whole minute, this lets a case name its second by addition: kMinuteStart + 57 is 10:20:57.
constexpr int64_t kMinuteStart = kAt58 - 58;

// Gives each test a connection record, a model that reports into it and an empty block list. The
// helpers below read and reset the error fields of that same record.
class Type13RequestsTest : public ::testing::Test {
protected:
    // Compares all three error fields, so with the defaults a test also demands a zero extended
    // code and an empty context.
    void ExpectError(uint32_t code, uint32_t extended = 0, const char* context = "") {
        EXPECT_EQ(record->errorCode, code);
        EXPECT_EQ(record->extendedError, extended);
        EXPECT_STREQ(record->errorContext, context);
    }
    // Puts in a code that none of these tests expects from the model. A later 0x12345 shows that
    // the call left the error alone, while kErrorNone shows that it wrote success.
    void ClearError() {
        record->errorCode = 0x12345;
        record->extendedError = 0;
        std::memset(record->errorContext, 0, sizeof record->errorContext);
    }

    // Must stay declared before the model, which is built from record.get(): members are
    // constructed in declaration order.
    ScopedConnection record;
    Type13Model model{record.get()};
    BlockListSet lists;
};

// Reads are expected to wait by item 2 and writes by item 1. The item count is asserted before the
// first wait item is read; a failed ASSERT leaves this helper only, and the calling test goes on.
void ExpectTimedBy12(const ByteBuffer& block, int16_t waitItem) {
    EXPECT_EQ(block.exchangeSelector, 12);
    EXPECT_EQ(block.replyChecksumType, 2);
    ASSERT_EQ(block.itemCount, 1);
    EXPECT_EQ(block.waitItems[0], waitItem);
}

// Each exchange of the set as (region, address, length) of its request.
struct Place {
    // Filled from a block's areaKind, so it holds the region number that AddReadRequest and
    // AddWriteRequest take.
    uint32_t region;
    uint32_t address;
    uint32_t length;
    friend bool operator==(const Place&, const Place&) = default;
    // Lets a failed comparison of two lists print its places: eight bytes at 1000 of region 1 show
    // as 1/1000+8.
    friend std::ostream& operator<<(std::ostream& out, const Place& p) {
        return out << p.region << "/" << p.address << "+" << p.length;
    }
};

// Keeps the order of the requests, so comparing two lists checks the sequence of the exchanges as
// well as their places. Reads and writes look alike here; the tests check the bytes where that
// matters.
std::vector<Place> Places(BlockListSet& set) {
    std::vector<Place> places;
    for (const ByteBuffer& block : set.Requests()) {
        places.push_back({block.areaKind, block.address, block.regionLength});
    }
    return places;
}

// The readings reads of a range as the read list makes them: to the 8-byte page, then whole pages.
void AddRange(std::vector<Place>& places, uint32_t from, uint32_t to) {
    // An empty range (from equal to to) adds nothing. From 180 to 1003 it adds 4 bytes at 180,
    // whole pages from 184 to 999, then 3 bytes at 1000.
    for (uint32_t at = from; at < to;) {
        // The smallest of a full page, what is left of the range and what is left of the page.
        // Inside the loop each of them is at least 1, so the address moves on every time.
        const uint32_t n = std::min({8u, to - at, 8u - at % 8u});
        places.push_back({1, at, n});
        at += n;
    }
}

// The exchanges that come before any readings: identity, clock, then the first 64 bytes of region
// 4 in eight reads, ten in all. With a status record a control write and a second identity read
// come in between, which makes twelve.
std::vector<Place> Head(bool status) {
    std::vector<Place> places = {{3, 160, 8}, {3, 144, 8}};
    if (status) {
        places.push_back({3, 164, 1});
        places.push_back({3, 160, 8});
    }
    // These reads must follow the control write, which has the logger take up its configuration
    // first.
    for (uint32_t a = 0; a < 64; a += 8) {
        places.push_back({4, a, 8});
    }
    return places;
}

// A read goes out as 0x86, the address with its low byte first, and the count. Region 3 sets the
// top bit of the high address byte, so address 160 becomes A0 80; regions 1 and 4 leave it clear.
TEST_F(Type13RequestsTest, ReadRequestsAndTheirBlocks) {
    const struct {
        uint32_t region;
        uint32_t address;
        uint32_t length;
        uint32_t queued;
        const char* request;
    } cases[] = {
        {3, 160, 8, 8, "86 A0 80 08"},    {3, 144, 8, 8, "86 90 80 08"},  {4, 0, 8, 8, "86 00 00 08"},
        {4, 56, 8, 8, "86 38 00 08"},     {1, 2044, 8, 4, "86 FC 07 04"}, {1, 181, 8, 3, "86 B5 00 03"},
        {1, 180, 8, 4, "86 B4 00 04"},    {1, 2047, 8, 1, "86 FF 07 01"}, {4, 5, 2, 2, "86 05 00 02"},
        {1, 1000, 200, 8, "86 E8 03 08"}, // never more than 8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        BlockListSet set;
        // The return value is what was really queued, which a caller must use to move on. At 181
        // three bytes are left in the page, so a request for 8 gives 3.
        ASSERT_EQ(model.AddReadRequest(set, c.region, c.address, c.length), c.queued);
        ASSERT_EQ(set.Requests().Size(), 1u);
        ASSERT_EQ(set.Replies().Size(), 1u);
        ASSERT_EQ(set.Expected().Size(), 1u);
        const ByteBuffer& request = set.Requests()[0];
        const ByteBuffer& reply = set.Replies()[0];
        const ByteBuffer& expected = set.Expected()[0];
        EXPECT_EQ(Data(request), Hex(c.request));
        // For 8 data bytes this is 0x1B and for 4 it is 0x17: the count plus the header byte and
        // two checksum bytes, with 0x10 added.
        EXPECT_EQ(Data(expected), Bytes{static_cast<uint8_t>(0x10 + c.queued + 3)}) << "the reply's length code";
        EXPECT_EQ(Data(reply), Bytes(c.queued + 1, 0)) << "the header byte and the data";
        EXPECT_EQ(reply.Capacity(), c.queued + 3) << "room for the checksum";
        // The three blocks of an exchange carry the same place and flags, so each can be matched
        // to the memory it concerns without the other two.
        for (const ByteBuffer* block : {&request, &reply, &expected}) {
            EXPECT_EQ(block->areaKind, c.region);
            EXPECT_EQ(block->address, c.address);
            EXPECT_EQ(block->regionLength, c.queued);
            EXPECT_EQ(block->PayloadOffset(), 1u) << "one header byte";
            EXPECT_EQ(block->flags & Type13Model::kBlockRead, Type13Model::kBlockRead);
            ExpectTimedBy12(*block, 2);
        }
    }
    // Nothing lies at or past the end of the address space.
    ClearError();
    // Address 2048 is the first one past the readings memory. The result is 0 with no block
    // queued, so a caller that loops on the returned count has to stop at 0.
    EXPECT_EQ(model.AddReadRequest(lists, 1, 2048, 8), 0u);
    EXPECT_EQ(model.AddReadRequest(lists, 4, 0, 0), 0u);
    EXPECT_EQ(lists.Requests().Size(), 0u);
    EXPECT_EQ(record->errorCode, 0x12345u) << "nothing to read is no failure";
    // The caller's flags join the read's own.
    ASSERT_EQ(model.AddReadRequest(lists, 3, 144, 8, Type13Model::kBlockClock), 8u);
    EXPECT_EQ(lists.Requests()[0].flags, Type13Model::kBlockClock | Type13Model::kBlockRead);
    EXPECT_EQ(lists.Replies()[0].flags, Type13Model::kBlockClock | Type13Model::kBlockRead);
}

// A write goes out as a length code of 6 plus the count, the address as in a read, the count and
// the data. Seven bytes at 9 therefore begin with 0x0D.
TEST_F(Type13RequestsTest, WriteRequestsAndTheirBlocks) {
    const uint8_t data[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                              0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    const struct {
        uint32_t region;
        uint32_t address;
        uint32_t length;
        uint32_t queued;
        const char* request;
    } cases[] = {
        {4, 9, 16, 7, "0D 09 00 07 A0 A1 A2 A3 A4 A5 A6"},
        {4, 4, 16, 8, "0E 04 00 08 A0 A1 A2 A3 A4 A5 A6 A7"},
        {4, 0, 16, 8, "0E 00 00 08 A0 A1 A2 A3 A4 A5 A6 A7"},
        {4, 12, 8, 4, "0A 0C 00 04 A0 A1 A2 A3"},
        {4, 27, 1, 1, "07 1B 00 01 A0"},
        {4, 64, 3, 3, "09 40 00 03 A0 A1 A2"},
        {3, 164, 1, 1, "07 A4 80 01 A0"},
        {3, 144, 5, 5, "0B 90 80 05 A0 A1 A2 A3 A4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        BlockListSet set;
        // Writes are cut at 16-byte pages, not at the 8-byte pages of reads: 8 bytes at 4 cross
        // address 8 and go out whole, while 16 bytes at 9 are cut to the 7 left before 16.
        ASSERT_EQ(model.AddWriteRequest(set, c.region, c.address, data, c.length), c.queued);
        const ByteBuffer& request = set.Requests()[0];
        EXPECT_EQ(Data(request), Hex(c.request));
        EXPECT_EQ(request.areaKind, c.region);
        EXPECT_EQ(request.address, c.address);
        EXPECT_EQ(request.regionLength, c.queued);
        EXPECT_EQ(request.PayloadOffset(), 4u) << "the written bytes are the request's data";
        EXPECT_EQ(request.flags, 0);
        EXPECT_EQ(request.extraWait, 0);
        ExpectTimedBy12(request, 1);
        EXPECT_EQ(Data(set.Expected()[0]), Hex("13")) << "the acknowledgement";
        const ByteBuffer& reply = set.Replies()[0];
        // An acknowledgement is a single byte, and the capacity of 3 leaves two more for the
        // checksum.
        EXPECT_EQ(reply.Length(), 1u);
        EXPECT_EQ(reply.Capacity(), 3u);
        EXPECT_EQ(reply.address, c.address);
        ExpectTimedBy12(reply, 1);
    }
    ClearError();
    // Missing data is an error, unlike a read of nothing, though both return 0. The two can be
    // told apart by the error code alone.
    EXPECT_EQ(model.AddWriteRequest(lists, 4, 0, nullptr, 4), 0u);
    ExpectError(kErrorBadArgument);
    EXPECT_EQ(lists.Requests().Size(), 0u);
    // Flags and the reply time are the caller's.
    ASSERT_EQ(model.AddWriteRequest(lists, 3, 164, data, 1, 0x21, 1000), 1u);
    EXPECT_EQ(lists.Requests()[0].flags, 0x21);
    EXPECT_EQ(lists.Requests()[0].extraWait, 1000);
    EXPECT_EQ(lists.Replies()[0].extraWait, 1000);
}

// In each 16-byte page the addresses 0 to 8 allow the full 8 bytes; after that the length is what
// is left of the page, 7 at offset 9 down to 1 at offset 15. The loop covers three pages to show
// that the pattern repeats.
TEST(Type13WriteLength, AllowedAtEachAddressOfAPage) {
    const uint32_t expected[16] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 7, 6, 5, 4, 3, 2, 1};
    for (uint32_t a = 0; a < 48; ++a) {
        EXPECT_EQ(Type13Model::WriteBlockLength(a), expected[a % 16]) << a;
    }
}

// An operation number stands for one fixed 8-byte read, built into buffers the caller owns.
// Operation 40 reads the identity block that TakeIdentity accepts, and operation 37 the block at
// 48 that CompleteIdentity needs.
TEST_F(Type13RequestsTest, OperationLists) {
    const struct {
        uint32_t operation;
        uint32_t region;
        uint32_t address;
        const char* request;
    } cases[] = {{37, 4, 48, "86 30 00 08"}, {40, 3, 160, "86 A0 80 08"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        ByteBuffer reply;
        ByteBuffer request;
        ByteBuffer expected;
        // Set before the build, so that the check further down can tell flags that were added from
        // flags that were overwritten.
        reply.flags = 0x0002;
        DeviceRequest transfer;
        transfer.Init(&reply, &request, &expected);
        ASSERT_TRUE(model.BuildOperationList(transfer, c.operation, 0));
        EXPECT_EQ(Data(request), Hex(c.request));
        // Compares the low five bits only; they hold the same 0x1B that AddReadRequest expects for
        // 8 data bytes.
        EXPECT_EQ((expected.Data()[0] & 0x1F), 0x1B);
        EXPECT_EQ(expected.Length(), 1u);
        EXPECT_EQ(reply.Length(), 9u);
        EXPECT_EQ(reply.Capacity(), 11u);
        EXPECT_EQ(Data(reply), Bytes(9, 0));
        EXPECT_EQ(reply.areaKind, c.region);
        EXPECT_EQ(reply.address, c.address);
        EXPECT_EQ(reply.regionLength, 8u);
        EXPECT_EQ(reply.flags & 0x0002, 0x0002) << "the buffer's own flag stays";
        ExpectTimedBy12(reply, 2);
    }
    // Through the base's transfer, as the device runs it.
    ASSERT_TRUE(model.AddTransfer(lists, 40, 0, false, false));
    EXPECT_EQ(Data(lists.Requests()[0]), Hex("86 A0 80 08"));

    ByteBuffer a;
    ByteBuffer b;
    DeviceRequest other;
    other.Init(&a, &b, nullptr);
    // An unknown operation is refused even though its buffers are present.
    EXPECT_FALSE(model.BuildOperationList(other, 12, 0)) << "no such operation";
    EXPECT_FALSE(model.BuildOperationList(other, 0, 0));
    ClearError();
    DeviceRequest missing;
    missing.Init(&a, nullptr, nullptr);
    // First the request buffer is missing, then the reply buffer. Both builds are refused, and the
    // first is checked to report a missing object.
    EXPECT_FALSE(model.BuildOperationList(missing, 40, 0));
    ExpectError(kErrorObjectMissing);
    missing.Init(nullptr, &b, nullptr);
    EXPECT_FALSE(model.BuildOperationList(missing, 37, 0));
}

// Adds the information request that BuildReadList works from. Its pointers choose what is read: a
// record in `information` brings in the control write and second identity read, and one in
// `status`, with a channel mask, brings in the readings.
class Type13ReadListTest : public Type13RequestsTest {
protected:
    // The request keeps a pointer to the fixture's own state, so a test can change endBits between
    // builds without setting the pointer again.
    Type13ReadListTest() { info.state = &state; }

    uint8_t statusRecord[264] = {};
    uint8_t readingsRecord[48] = {};
    InformationRequest info;
    Type13State state{record.get()};
};

// With no record asked for, the list is the ten head reads. The clock read alone carries
// kBlockClock, and a null information request is refused.
TEST_F(Type13ReadListTest, IdentityClockAndConfiguration) {
    ASSERT_TRUE(model.BuildReadList(lists, &info));
    EXPECT_EQ(Places(lists), Head(false));
    EXPECT_EQ(Data(lists.Requests()[0]), Hex("86 A0 80 08"));
    EXPECT_EQ(Data(lists.Requests()[1]), Hex("86 90 80 08"));
    EXPECT_EQ(lists.Requests()[1].flags, Type13Model::kBlockClock | Type13Model::kBlockRead);
    for (size_t i = 0; i < lists.Requests().Size(); ++i) {
        if (i != 1) {
            EXPECT_EQ(lists.Requests()[i].flags, Type13Model::kBlockRead) << i;
        }
    }
    EXPECT_FALSE(model.BuildReadList(lists, nullptr));
}

TEST_F(Type13ReadListTest, AStatusRecordTellsTheLoggerToTakeUpItsConfigurationFirst) {
    info.information = statusRecord;
    ASSERT_TRUE(model.BuildReadList(lists, &info));
    EXPECT_EQ(Places(lists), Head(true));
    // Places 2 and 3 follow the first identity and clock reads. The order counts: the identity is
    // read again after the control write, so that the status it brings is the one after the write.
    const ByteBuffer& control = lists.Requests()[2];
    EXPECT_EQ(Data(control), Hex("07 A4 80 01 6F"));
    // The written 0x6F is not yet what goes out: PrepareRequest joins it with the logger's control
    // bits at sending.
    EXPECT_EQ(control.flags, 0x0021);
    EXPECT_EQ(control.extraWait, 1000);
    EXPECT_EQ(Data(lists.Expected()[2]), Hex("13"));
    const ByteBuffer& again = lists.Requests()[3];
    EXPECT_EQ(Data(again), Hex("86 A0 80 08"));
    EXPECT_EQ(again.flags, 0x0022 | Type13Model::kBlockRead);
    EXPECT_EQ(again.extraWait, 0);
    for (size_t i = 4; i < lists.Requests().Size(); ++i) {
        // The mask covers the bits of 0x0021 and 0x0022 and also 0x0004. The configuration reads
        // must carry none of them, as those mark the control write and the read after it.
        EXPECT_EQ(lists.Requests()[i].flags & 0x0027, 0) << i;
    }
}

// Bit 6 of the status byte (0x40) says the memory has wrapped. Then the oldest readings lie from
// the end address up to 2047 and the newest from 180 up to the end, so two ranges are read in that
// order.
TEST_F(Type13ReadListTest, TheReadingsOldestFirst) {
    info.status = readingsRecord;
    info.channelMask = 1;
    const struct {
        const char* name;
        uint8_t status;
        uint32_t end;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    } cases[] = {
        {"not wrapped", 0x0A, 1000, {{180, 1000}}},
        {"not wrapped, end inside a page", 0x0A, 1003, {{180, 1003}}},
        {"wrapped at 1000", 0x4A, 1000, {{1000, 2048}, {180, 1000}}},
        {"wrapped inside a page", 0x40, 1003, {{1000, 2048}, {180, 1003}}},
        {"full, not wrapped", 0x00, 2048, {{180, 2048}}},
        {"wrapped at the end", 0x40, 2048, {{180, 2048}}},
        {"wrapped at the start", 0x40, 180, {{180, 2048}}},
        {"nothing logged", 0x00, 180, {}},
        {"blank end", 0x00, 0, {}},
        {"blank end, wrapped", 0x40, 0, {{180, 2048}}}, // held at 180: never the conversion table
        {"end in the table, wrapped", 0x40, 100, {{180, 2048}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.SetStatusByte(c.status);
        // The state keeps the end address in bits: 1000 bytes are stored as 8000.
        state.endBits = c.end * 8;
        BlockListSet set;
        ClearError();
        ASSERT_TRUE(model.BuildReadList(set, &info));
        std::vector<Place> expected = Head(false);
        // When wrapped at 1003 the first range starts at 1000, the foot of its page, and the
        // second runs up to 1003. Bytes 1000 to 1002 are thus read twice, and the first read is a
        // whole page.
        for (const auto& [from, to] : c.ranges) {
            AddRange(expected, from, to);
        }
        EXPECT_EQ(Places(set), expected);
        // Odd ends such as 0 or 100 are accepted silently; the error code stays untouched in every
        // one of these cases.
        EXPECT_EQ(record->errorCode, 0x12345u);
    }
    // The worked example: 1000-2047 in whole pages, then 180-183 and on to 999.
    model.SetStatusByte(0x40);
    state.endBits = 1000 * 8;
    ASSERT_TRUE(model.BuildReadList(lists, &info));
    // There are 10 head reads, so the first readings read has index 10. The 1048 bytes from 1000
    // to 2047 take 131 pages, which puts the read at 180 at index 141.
    const size_t first = Head(false).size();
    EXPECT_EQ(Data(lists.Requests()[first]), Hex("86 E8 03 08"));
    const size_t wrapped = first + (2048 - 1000) / 8;
    EXPECT_EQ(Data(lists.Requests()[wrapped - 1]), Hex("86 F8 07 08"));
    EXPECT_EQ(Data(lists.Requests()[wrapped]), Hex("86 B4 00 04"));
    EXPECT_EQ(Data(lists.Requests()[lists.Requests().Size() - 1]), Hex("86 E0 03 08"));
}

// The build returns false, yet the list already holds the reads from 180 to 2047. A caller must go
// by the result and not by whether the list is empty.
TEST_F(Type13ReadListTest, AnEndPastTheMemoryReadsToItsEndAndFails) {
    info.status = readingsRecord;
    info.channelMask = 1;
    for (const uint8_t status : {uint8_t{0x00}, uint8_t{0x40}}) {
        SCOPED_TRACE(int{status});
        model.SetStatusByte(status);
        state.endBits = 2100 * 8;
        BlockListSet set;
        ClearError();
        EXPECT_FALSE(model.BuildReadList(set, &info));
        ExpectError(kErrorFamilyConsistency, 52);
        std::vector<Place> expected = Head(false);
        AddRange(expected, 180, 2048);
        EXPECT_EQ(Places(set), expected) << "nothing past 2048";
    }
    // An information read without readings never looks at the end.
    info.status = nullptr;
    // The state still holds the end of 2100 from the loop, so success here shows that the end is
    // checked only when readings are asked for.
    ClearError();
    EXPECT_TRUE(model.BuildReadList(lists, &info));
    EXPECT_EQ(record->errorCode, 0x12345u);
}

// A null state is accepted: the list is the ten head reads and the build succeeds.
TEST_F(Type13ReadListTest, WithoutTheDeviceStateNoReadingsAreRead) {
    info.status = readingsRecord;
    info.state = nullptr;
    state.endBits = 1000 * 8;
    ASSERT_TRUE(model.BuildReadList(lists, &info));
    EXPECT_EQ(Places(lists), Head(false));
}

// ---- Replies ----

ByteBuffer Reply(uint32_t address, const char* bytes) {
    // The string includes the header byte, so a full reply has nine bytes. A shorter string gives
    // a cut-off block, which the tests of incomplete replies use.
    const Bytes data = Hex(bytes);
    ByteBuffer block = RegionBlock(Type13Model::kRegionRegisters, address, 8, 0, 1);
    block.SetLength(static_cast<uint32_t>(data.size()));
    std::memcpy(block.Data(), data.data(), data.size());
    return block;
}

// Gets its value through SetFromUtcClock under a fake wall clock that lasts for this call, so it
// compares equal to what the model itself takes from the clock.
DateTimeValue Utc(int64_t seconds) {
    platform::FakeWallClock wall(seconds);
    platform::ScopedWallClock scoped(wall);
    DateTimeValue value{};
    value.SetFromUtcClock();
    return value;
}

// The reply holds the seconds at its first data byte (0x1E is 30) and the minutes in three bytes
// from the third, low byte first. The offset is the logger's time less the exchange time: 10:20:30
// less 10:20:00 gives 30.
TEST_F(Type13RequestsTest, TheClockReplyAgainstTheExchangeTime) {
    // 2024-05-06 10:20 is 12805100 minutes (0xC363EC) after 2000; the logger shows 10:20:30.
    ByteBuffer clock = Reply(144, "9B 1E 00 EC 63 C3 00 00 00");
    model.SetTimeMode(Type13Model::kTimeGiven);
    const DateTimeValue at = Utc(kMinuteStart);
    ASSERT_TRUE(model.OnReply(clock, &at));
    EXPECT_EQ(model.ReferenceTime(), at);
    EXPECT_EQ(model.TimeMode(), Type13Model::kTimeOffset);
    EXPECT_EQ(model.ClockOffset(), 30);

    // Without a time (from a file or the cache) the reference stays; the offset follows the clock.
    const DateTimeValue later = Utc(kMinuteStart + 3600);
    ASSERT_TRUE(model.OnReply(clock, nullptr));
    EXPECT_EQ(model.ReferenceTime(), at);
    EXPECT_EQ(model.ClockOffset(), 30);
    ASSERT_TRUE(model.OnReply(clock, &later));
    // The same reply received an hour later, at 11:20:00, puts the logger 3570 seconds behind.
    EXPECT_EQ(model.ClockOffset(), 30 - 3600);

    // A model that holds no reference takes now.
    Type13Model fresh(record.get());
    {
        platform::FakeWallClock wall(kMinuteStart + 10);
        platform::ScopedWallClock scoped(wall);
        ASSERT_TRUE(fresh.OnReply(clock, nullptr));
    }
    EXPECT_EQ(fresh.ReferenceTime(), Utc(kMinuteStart + 10));
    // The logger's 10:20:30 less the 10:20:10 that the fake clock showed.
    EXPECT_EQ(fresh.ClockOffset(), 20);

    // Only a whole clock reply counts: another header byte, another address or region, a short block.
    const std::pair<ByteBuffer, const char*> others[] = {
        {Reply(144, "9A 1E 00 EC 63 C3 00 00 00"), "another header"},
        {Reply(144, "1B 1E 00 EC 63 C3 00 00 00"), "no data bit"},
        {Reply(144, "9B 1E 00 EC"), "short"},
        {Reply(152, "9B 1E 00 EC 63 C3 00 00 00"), "another address"},
        {RegionBlock(Type13Model::kRegionConfig, 144, 8, 0x9B, 1), "another region"},
        {RegionBlock(Type13Model::kRegionRegisters, 144, 8, 0x9B, 0), "no header byte"},
    };
    for (const auto& [block, name] : others) {
        Type13Model other(record.get());
        other.SetTimeMode(Type13Model::kTimeUtc);
        ByteBuffer copy = block;
        // OnReply returns true for blocks it does not use, so its result says nothing about them.
        // The unchanged time mode and empty reference time show that the block was passed over.
        ASSERT_TRUE(other.OnReply(copy, &later)) << name;
        EXPECT_EQ(other.TimeMode(), Type13Model::kTimeUtc) << name;
        EXPECT_EQ(other.ReferenceTime(), DateTimeValue{}) << name;
    }
}

// Counting data bytes from 0 after the header, byte 1 is the status, byte 2 the control bits and
// byte 6 the version, one digit in each half: 0x12 is 1.2.
TEST_F(Type13RequestsTest, TheIdentityReply) {
    ByteBuffer identity = Reply(160, "9B 00 8A 2B 00 00 00 12 00");
    // A value other than zero, so that the 0 read back below shows the reply cleared it.
    model.SetIdWord(5);
    ASSERT_TRUE(model.OnReply(identity, nullptr));
    EXPECT_EQ(model.VersionMajor(), 1);
    EXPECT_EQ(model.VersionMinor(), 2);
    EXPECT_EQ(model.IdWord(), 0);
    EXPECT_EQ(model.StatusByte(), 0x8A);
    EXPECT_EQ(model.ControlBits(), 0x2B);
    // A block too short for byte 6, or the request itself, changes nothing.
    ByteBuffer request;
    ASSERT_EQ(model.AddReadRequest(lists, 3, 160, 8), 8u);
    ASSERT_TRUE(model.OnReply(lists.Requests()[0], nullptr));
    // Five data bytes: the status and control bytes are there, but the version is not. Nothing is
    // taken from such a block, not even the bytes it has.
    ByteBuffer shortBlock = Reply(160, "9B 00 FF FF 00 00");
    ASSERT_TRUE(model.OnReply(shortBlock, nullptr));
    EXPECT_EQ(model.StatusByte(), 0x8A);
    EXPECT_EQ(model.VersionMinor(), 2);
    // The identity block as a file keeps it (no header byte).
    ByteBuffer stored = RegionBlock(Type13Model::kRegionRegisters, 160, 8);
    PutBytes(stored, 160, Hex("00 02 03 00 00 00 21 00"));
    // The bytes keep their places counted from address 160, so the model must allow for the
    // missing header: 0x21 at 166 is version 2.1.
    ASSERT_TRUE(model.OnReply(stored, nullptr));
    EXPECT_EQ(model.VersionMajor(), 2);
    EXPECT_EQ(model.StatusByte(), 0x02);
    EXPECT_EQ(model.ControlBits(), 0x03);
}

// ---- As requests go out ----

class Type13PrepareTest : public Type13RequestsTest {
protected:
    // Meets two conditions of the minute wait, a live connection and a known logger clock. Without
    // either of them PrepareRequest does not sleep.
    void SetUp() override {
        record->parameters.kind = kConnectionKindSerial;
        // The logger's clock as read a moment ago.
        DateTimeValue read{};
        // The fake wall clock is already in place, as members are built before SetUp runs, so the
        // reference is 10:20:58 exactly.
        read.SetFromUtcClock();
        model.SetReferenceTime(read);
    }

    // Each fake is declared before the scope that installs it, so the scope is destroyed first.
    // Sleeps are added up in SleptMilliseconds rather than waited out.
    platform::FakeClock clock;
    platform::ScopedClock scopedClock{clock};
    platform::FakeWallClock wall{kAt58};
    platform::ScopedWallClock scopedWall{wall};
};

// The wait needs status bits 0x02 and 0x08 both set and the logger's second at 57 or later; it
// then lasts until the minute turns. At :57 that is 3000 ms, at :56 nothing.
TEST_F(Type13PrepareTest, ARequestWaitsForTheLoggersMinuteToTurnWhileItLogs) {
    ASSERT_EQ(model.AddReadRequest(lists, 4, 0, 8), 8u);
    ByteBuffer& request = lists.Requests()[0];
    const struct {
        const char* name;
        uint8_t status;
        int64_t second; // of the computer's clock, in the minute
        int32_t offset;
        uint64_t slept;
    } cases[] = {
        {"running and logging at :58", 0x0A, 58, 0, 2000},
        {"at :57", 0x0A, 57, 0, 3000},
        {"at :59", 0xCA, 59, 0, 1000},
        {"at :56", 0x0A, 56, 0, 0},
        {"at :00", 0x0A, 0, 0, 0},
        {"the logger's clock at :58", 0x0A, 50, 8, 2000},
        {"the logger's clock at :56", 0x0A, 58, -2, 0},
        {"running, not logging", 0x02, 58, 0, 0},
        {"logging, not running", 0x08, 58, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wall.Set(kMinuteStart + c.second);
        model.SetStatusByte(c.status);
        model.SetClockOffset(c.offset);
        // The fake clock's total grows from case to case, so each case measures the difference.
        const uint64_t before = clock.SleptMilliseconds();
        ASSERT_TRUE(model.PrepareRequest(request));
        EXPECT_EQ(clock.SleptMilliseconds() - before, c.slept);
    }
    EXPECT_EQ(Data(request), Hex("86 00 00 08")) << "a read goes out as it was";

    // Before the logger's clock is known its second cannot be told: no wait.
    wall.Set(kMinuteStart + 58);
    model.SetStatusByte(0x0A);
    model.SetClockOffset(0);
    // An empty reference time means that the logger's clock has not been read. The status byte and
    // second would otherwise give a wait of 2000 ms.
    model.SetReferenceTime(DateTimeValue{});
    uint64_t unknown = clock.SleptMilliseconds();
    ASSERT_TRUE(model.PrepareRequest(request));
    EXPECT_EQ(clock.SleptMilliseconds(), unknown);
    model.SetTimeMode(Type13Model::kTimeUtc);
    ASSERT_TRUE(model.PrepareRequest(request));
    EXPECT_EQ(clock.SleptMilliseconds(), unknown + 2000) << "a clock set at configuration is known";
    model.SetTimeMode(Type13Model::kTimeOffset);
    DateTimeValue read{};
    read.SetFromUtcClock();
    model.SetReferenceTime(read);

    // A read clock says whole seconds. Here the reply came at .900 of the computer's second: the logger's time is
    // the whole second it read plus the computer's time since the reply, to the millisecond, which is never
    // ahead of the logger. Whole seconds on both sides would be up to 0.9 s ahead, and end a wait early.
    const struct {
        const char* name;
        int64_t second;
        int32_t nanoseconds;
        uint64_t slept;
    } sinceReply[] = {
        {"at :58.100, 57.2 on the logger", 58, 100'000'000, 2800},
        {"at :00.100, 59.2 on the logger", 0, 100'000'000, 800},
        {"at :57.500, 56.6 on the logger", 57, 500'000'000, 0},
    };
    DateTimeValue replyAt{};
    platform::FakeWallClock replyWall(kMinuteStart, 900'000'000);
    {
        platform::ScopedWallClock scoped{replyWall};
        replyAt.SetFromUtcClock();
    }
    // Makes sure the milliseconds survive the conversion, since the waits below depend on them.
    ASSERT_EQ(replyAt.milliseconds, 900);
    model.SetReferenceTime(replyAt);
    for (const auto& c : sinceReply) {
        SCOPED_TRACE(c.name);
        // At :58.100 the reply is 57.2 s old, so the logger stands at 57.2 and the wait is 2800
        // ms. The second case lies 0.8 s before the reply, which gives 59.2 of the minute before
        // and a wait of 800 ms.
        wall.Set(kMinuteStart + c.second, c.nanoseconds);
        model.SetStatusByte(0x0A);
        model.SetClockOffset(0);
        const uint64_t slept = clock.SleptMilliseconds();
        ASSERT_TRUE(model.PrepareRequest(request));
        EXPECT_EQ(clock.SleptMilliseconds() - slept, c.slept);
    }
    model.SetReferenceTime(read);

    // A device loaded from a data file sends nothing: it never waits, nor does an expected reply.
    wall.Set(kMinuteStart + 58);
    model.SetStatusByte(0x0A);
    model.SetClockOffset(0);
    const uint64_t before = clock.SleptMilliseconds();
    ASSERT_TRUE(model.PrepareExpected(request));
    // The connection kind is all that now prevents a wait: status, second and reference are those
    // that gave 2000 ms above.
    record->parameters.kind = 0;
    ASSERT_TRUE(model.PrepareRequest(request));
    EXPECT_EQ(clock.SleptMilliseconds(), before);
}

// Five zero bytes queued for address 144 of region 3 are a placeholder that PrepareRequest fills
// with the time at sending. With an offset of 62, 10:20:58 becomes 10:22:00: seconds 0, and
// minutes two higher, EC to EE. A time before 2000 goes out as zeros.
TEST_F(Type13PrepareTest, TheClockIsFilledInAsItIsSent) {
    const uint8_t zeros[5] = {};
    const struct {
        const char* name;
        uint16_t mode;
        int64_t now;
        int32_t offset;
        const char* data;
    } cases[] = {
        {"UTC", Type13Model::kTimeUtc, kAt58, 0, "3A 00 EC 63 C3"},
        {"with the offset", Type13Model::kTimeGiven, kAt58, 62, "00 00 EE 63 C3"},
        {"local", Type13Model::kTimeLocal, kAt58, -3600, "3A 00 B0 63 C3"},
        {"before 2000", Type13Model::kTimeUtc, 946684740, 0, "00 00 00 00 00"},
        {"as last read: left alone", Type13Model::kTimeOffset, kAt58, 0, "00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockListSet set;
        ASSERT_EQ(model.AddWriteRequest(set, 3, 144, zeros, 5), 5u);
        wall.Set(c.now);
        model.SetTimeMode(c.mode);
        model.SetClockOffset(c.offset);
        ByteBuffer& request = set.Requests()[0];
        ASSERT_TRUE(model.PrepareRequest(request));
        EXPECT_EQ(Data(request), Hex(std::string("0B 90 80 05 ") + c.data));
    }
    // A write of other bytes there, or of the same bytes elsewhere, is not the clock.
    model.SetTimeMode(Type13Model::kTimeUtc);
    model.SetClockOffset(0);
    wall.Set(kAt58);
    BlockListSet set;
    ASSERT_EQ(model.AddWriteRequest(set, 3, 144, zeros, 4), 4u);
    ASSERT_EQ(model.AddWriteRequest(set, 4, 144, zeros, 5), 5u);
    ASSERT_EQ(model.AddWriteRequest(set, 3, 145, zeros, 5), 5u);
    // Four bytes, region 4 and address 145 each miss one condition of a clock write, so their
    // zeros must go out as data.
    for (ByteBuffer& block : set.Requests()) {
        ASSERT_TRUE(model.PrepareRequest(block));
        EXPECT_EQ(Bytes(block.Data() + 4, block.Data() + block.Length()), Bytes(block.regionLength, 0));
    }
}

TEST_F(Type13PrepareTest, TheControlBitsJoinAControlWrite) {
    const struct {
        uint8_t bits;
        uint8_t written;
        uint8_t sent;
    } cases[] = {
        {0x2B, 0x6F, 0x2B}, // bit 4 clear: the logger's own bits, bits 4 and 7 cleared
        {0xFF, 0x6F, 0x6F}, {0x00, 0x6F, 0x00}, {0x2B, 0x10, 0x3B}, // bit 4 set: the byte with the logger's bits added
        {0x81, 0x14, 0x95},
    };
    // With 0x6F written, the byte sent depends on the logger's bits alone: 0xFF goes out as 0x6F
    // and 0x00 stays 0x00. With 0x14 written, bit 4 is set and the two are joined: 0x81 and 0x14
    // give 0x95.
    for (const auto& c : cases) {
        BlockListSet set;
        ASSERT_EQ(model.AddWriteRequest(set, 3, 164, &c.written, 1), 1u);
        // Set after the write was queued: the bits are joined as the request goes out, so the
        // latest ones known are used.
        model.SetControlBits(c.bits);
        ASSERT_TRUE(model.PrepareRequest(set.Requests()[0]));
        EXPECT_EQ(Data(set.Requests()[0]), (Bytes{0x07, 0xA4, 0x80, 0x01, c.sent}))
            << int{c.bits} << "/" << int{c.written};
    }
    // One byte at 164 of region 4 is configuration, not the control register.
    BlockListSet set;
    const uint8_t byte = 0x6F;
    ASSERT_EQ(model.AddWriteRequest(set, 4, 164, &byte, 1), 1u);
    ASSERT_TRUE(model.PrepareRequest(set.Requests()[0]));
    EXPECT_EQ(Data(set.Requests()[0]), Hex("07 A4 00 01 6F"));
}

// ---- Identity ----

TEST_F(Type13RequestsTest, IdentityBlockThenLayoutVersion) {
    // The identity is taken in two steps: TakeIdentity keeps the version, then CompleteIdentity
    // reads the layout version from the low half of item 37 and decides. Layout 1 passes with
    // version 1.0, while version 2.0 is refused even with layout 0. The error context names the
    // layout version, not the firmware's.
    const struct {
        const char* name;
        uint8_t version;
        uint8_t item37;
        bool accepted;
        uint32_t code;
        const char* context;
    } cases[] = {
        {"1.1, layout 0", 0x11, 0x60, true, kErrorNone, ""},
        {"1.0, layout 1", 0x10, 0x21, true, kErrorNone, ""},
        {"1.3, layout 2", 0x13, 0x02, false, kErrorInitialisedVersion, "2"},
        {"2.0, layout 0", 0x20, 0x00, false, kErrorInitialisedVersion, "0"},
        {"1.0, layout 15", 0x10, 0xEF, false, kErrorInitialisedVersion, "15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer identity = Reply(160, "9B 00 00 00 00 00 00 00 00");
        // Byte 6 of the data, after the one header byte.
        identity.Data()[7] = c.version;
        ClearError();
        EXPECT_TRUE(model.TakeIdentity(identity)) << "the version alone is not checked";
        ExpectError(kErrorNone);
        // The model is shared by the cases, so from the second one on this also shows that
        // TakeIdentity withdraws an earlier check.
        EXPECT_FALSE(model.IdentityChecked());
        EXPECT_EQ(model.VersionMajor(), c.version >> 4);
        EXPECT_EQ(model.VersionMinor(), c.version & 0x0F);

        ByteBuffer layout = RegionBlock(Type13Model::kRegionConfig, 48, 8, 0, 1);
        // Item 37 is at address 49, the second byte of the block; its upper half is not part of
        // the layout version.
        At(layout, 49) = c.item37;
        ClearError();
        EXPECT_EQ(model.CompleteIdentity(layout), c.accepted);
        ExpectError(c.code, 0, c.context);
        // Checked means decided, not accepted: it is true after a refusal too, so callers need
        // CompleteIdentity's result.
        EXPECT_TRUE(model.IdentityChecked());
        EXPECT_EQ(model.LayoutVersion(), c.item37 & 0x0F);
        EXPECT_EQ(model.Part().VersionMinor(), 0);
        EXPECT_EQ(model.Part().IdWord(), 0);
    }
    // Blocks that are not the identity or do not hold item 37.
    const std::pair<ByteBuffer, const char*> notIdentity[] = {
        {Reply(160, "9B 00 00 00 00 00 00 11"), "seven data bytes"},
        {Reply(144, "9B 00 00 00 00 00 00 11 00"), "the clock"},
        {RegionBlock(Type13Model::kRegionConfig, 160, 8, 0x11, 1), "region 4"},
    };
    // The first block does hold the version byte but lacks the eighth data byte, and TakeIdentity
    // wants all eight. Unlike OnReply, it answers an unsuitable block with false and an error.
    for (const auto& [block, name] : notIdentity) {
        ByteBuffer copy = block;
        ClearError();
        EXPECT_FALSE(model.TakeIdentity(copy)) << name;
        ExpectError(kErrorObjectMissing);
    }
    // Covers addresses 40 to 47 and so ends just before item 37 at 49.
    ByteBuffer noLayout = RegionBlock(Type13Model::kRegionConfig, 40, 8, 0, 1);
    ClearError();
    EXPECT_FALSE(model.CompleteIdentity(noLayout));
    ExpectError(kErrorObjectMissing);
}

} // namespace
} // namespace kx::type13test
