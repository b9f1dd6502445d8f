/*
 * Checks a Type10Model by its bytes: tests have it build blocks into request, reply and expected
 * lists and compare them with hex literals, where one index in the three lists stands for one
 * exchange. Blocks whose address or clock is open at build time are copied out of the lists and
 * put through the Prepare calls, which resolve them from the model's present state. Replies travel
 * the other way: hand-made blocks go to OnReply, TakeIdentity or CompleteIdentity, and the tests
 * read back what the model kept. Later steps of a test often rely on what earlier ones left in the
 * model or the lists, so the order of statements matters.
 */
#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "link/DeviceBase.h"
#include "tests/library/devices/loggers/type10/Type10ModelTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// The type-10 model's frames as hex, its operation and read lists with the pieces of the reading memory, the
// custom-probe address and the clock filled in as requests go out, the replies it takes, and the identity
// checks.
namespace kx::type10test {
namespace {

// Googletest builds a new fixture for each test, so model state, error record and lists never
// carry over from one test to the next.
class Type10RequestsTest : public ::testing::Test {
protected:
    // Version 2.0 is the starting point the frames depend on: it adds tag 80 to the information
    // read and sends a start as a minute count. Tests about older versions set their own.
    Type10RequestsTest() { model.SetVersion(2, 0); }

    // Compares code and context together, so a failure that leaves text in the context fails the
    // check unless the caller names that text.
    void ExpectError(uint32_t code, const char* context = "") {
        EXPECT_EQ(record->errorCode, code);
        EXPECT_STREQ(record->errorContext, context);
    }
    // Plants a code that differs from a reported success as well as from a failure. A later
    // ExpectError(kErrorNone) then proves that the call wrote the record, and did not merely leave
    // it alone.
    void ClearError() {
        record->errorCode = 0x12345;
        std::memset(record->errorContext, 0, sizeof record->errorContext);
    }

    // Must stay declared before the model: members are initialised in declaration order, and the
    // model's initialiser takes the pointer from this record. Destruction runs in reverse, so the
    // record also outlives the model.
    ScopedConnection record;
    Type10Model model{record.get()};
    // Grows over a whole test, which is why some checks look at index 1 or expect a size of 2
    // after refused calls. Loops use a local set instead, to have their block at index 0.
    BlockListSet lists;
};

// The ASSERT on the item count protects the access to the first wait item. It leaves only this
// helper; the calling test goes on.
void ExpectTimedBy10(const ByteBuffer& block) {
    EXPECT_EQ(block.exchangeSelector, 10);
    EXPECT_EQ(block.replyChecksumType, 5);
    ASSERT_EQ(block.itemCount, 1);
    EXPECT_EQ(block.waitItems[0], 0);
}

// One read with its two frames in hex: the whole request, and the nine bytes by which the reply is
// recognised.
struct ReadCase {
    uint8_t sizeCode;
    uint32_t address;
    uint32_t length;
    const char* request;
    const char* expected;
};

// Worked select bytes: with code 6, 0x5000 >> 13 is 2, giving A2, and 0xFFC0 >> 13 is 7, masked to
// 6, giving A6. With code 0, 0x0800 >> 7 is 16, which the mask turns into 0. The count in bytes 1
// and 2 covers what follows the three-byte head: 6 in a request, 6 plus the data in a reply, so
// 192 bytes give C6 and 300 give 01 32.
TEST_F(Type10RequestsTest, MemoryReadFramesAndTheirSelectByte) {
    // S = A0 | ((A >> (n + 7)) & 0E): the chip index (chips of 256 << n bytes) times two.
    const ReadCase cases[] = {
        {6, 0x0000, 192, "E8 00 06 01 A0 00 00 00 C0", "E9 00 C6 01 A0 00 00 00 C0"},
        {6, 0x5000, 192, "E8 00 06 01 A2 50 00 00 C0", "E9 00 C6 01 A2 50 00 00 C0"},
        {6, 0xFFC0, 64, "E8 00 06 01 A6 FF C0 00 40", "E9 00 46 01 A6 FF C0 00 40"},
        {0, 0x0300, 192, "E8 00 06 01 A6 03 00 00 C0", "E9 00 C6 01 A6 03 00 00 C0"},
        {0, 0x0800, 2, "E8 00 06 01 A0 08 00 00 02", "E9 00 08 01 A0 08 00 00 02"}, // chip 8 is chip 0
        {3, 0x0800, 300, "E8 00 06 01 A2 08 00 01 2C", "E9 01 32 01 A2 08 00 01 2C"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.request);
        model.SetMemorySizeCode(c.sizeCode);
        BlockListSet set;
        ASSERT_TRUE(model.AddMemoryRead(set, Type10Model::kAreaReadings, c.address, c.length));
        ASSERT_EQ(set.Requests().Size(), 1u);
        const ByteBuffer& request = set.Requests()[0];
        const ByteBuffer& reply = set.Replies()[0];
        const ByteBuffer& expected = set.Expected()[0];
        EXPECT_EQ(Data(request), Hex(c.request));
        EXPECT_EQ(Data(expected), Hex(c.expected));
        Bytes wholeReply = Hex(c.expected);
        // The expected block stops after nine bytes because the data can't be known beforehand,
        // while the reply block must already have room for it, here as zeros.
        wholeReply.resize(9 + c.length, 0);
        EXPECT_EQ(Data(reply), wholeReply) << "the head and room for the bytes read";
        // All three blocks carry the same area, address and length, so whichever one is looked at
        // tells where the data belongs.
        for (const ByteBuffer* block : {&request, &reply, &expected}) {
            EXPECT_EQ(block->areaKind, Type10Model::kAreaReadings);
            EXPECT_EQ(block->address, c.address);
            EXPECT_EQ(block->regionLength, c.length);
            EXPECT_EQ(block->PayloadOffset(), 9u) << "the data lands behind the head";
            ExpectTimedBy10(*block);
        }
    }
    ClearError();
    // A read of no bytes is refused.
    EXPECT_FALSE(model.AddMemoryRead(lists, Type10Model::kAreaConfig, 0, 0));
    ExpectError(kErrorBadArgument);
    // The reply's count would be 6 + 0xFFFA = 0x10000, one more than its two bytes can hold.
    EXPECT_FALSE(model.AddMemoryRead(lists, Type10Model::kAreaConfig, 0, 0xFFFA));
    // A refused read must not leave a request behind in the list.
    EXPECT_EQ(lists.Requests().Size(), 0u);
}

// A write counts its data in the request, 6 + 3 = 9, while the answer repeats only the select
// byte, address and length and so keeps the count 6.
TEST_F(Type10RequestsTest, MemoryWriteFrame) {
    const uint8_t data[] = {0x11, 0x22, 0x33};
    ASSERT_TRUE(model.AddMemoryWrite(lists, 0x0010, data, sizeof data));
    const ByteBuffer& request = lists.Requests()[0];
    EXPECT_EQ(Data(request), Hex("E4 00 09 01 A0 00 10 00 03 11 22 33"));
    EXPECT_EQ(request.areaKind, Type10Model::kAreaConfig);
    EXPECT_EQ(request.address, 0x10u);
    EXPECT_EQ(request.regionLength, 3u);
    EXPECT_EQ(request.PayloadOffset(), 9u) << "the written bytes are what the image keeps";
    EXPECT_EQ(Data(lists.Replies()[0]), Hex("E5 00 06 01 A0 00 10 00 03"));
    EXPECT_EQ(Data(lists.Expected()[0]), Hex("E5 00 06 01 A0 00 10 00 03"));
    ExpectTimedBy10(request);

    // By the rule for reads, code 0 and address 0x0180 would give 0x0180 >> 7 = 3, masked to 2,
    // and thus A2. The write frame does not follow that rule.
    model.SetMemorySizeCode(0);
    ASSERT_TRUE(model.AddMemoryWrite(lists, 0x0180, data, 1));
    EXPECT_EQ(Data(lists.Requests()[1]), Hex("E4 00 07 01 A0 01 80 00 01 11")) << "always select byte A0";

    ClearError();
    // A null pointer with a length and a valid pointer with length 0 are both refused, and the two
    // requests added before stay the only ones.
    EXPECT_FALSE(model.AddMemoryWrite(lists, 0, nullptr, 3));
    ExpectError(kErrorBadArgument);
    EXPECT_FALSE(model.AddMemoryWrite(lists, 0, data, 0));
    EXPECT_EQ(lists.Requests().Size(), 2u);
}

// The reply size is the sum over the tags of a tag byte, a length byte and the value. The clock
// takes 2 + 7 = 9. Tag 33 takes 9 on version 1.0, where it holds a time, and 6 from 1.1 on, where
// it holds four bytes. Tag 7 is counted with its two leading bytes alone.
TEST_F(Type10RequestsTest, TagReadFramesAndReplySizesByVersion) {
    const struct {
        uint16_t major;
        uint16_t minor;
        Bytes tags;
        const char* request;
        uint32_t total; // the reply's bytes after its head
    } cases[] = {
        {2, 0, {32, 33, 80}, "D0 00 03 20 21 50", 9 + 6 + 6},
        {1, 0, {32, 33}, "D0 00 02 20 21", 9 + 9},
        {1, 1, {32, 33}, "D0 00 02 20 21", 9 + 6},
        {2, 0, {112, 128}, "D0 00 02 70 80", 6 + 4},
        {2, 0, {34, 35, 36, 129, 132, 136, 7}, "D0 00 07 22 23 24 81 84 88 07", 3 + 9 + 3 + 3 + 4 + 4 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // The version has to be set before the request is built, since the reply is sized at that
        // moment: the same two tags give 18 bytes on 1.0 and 15 on 1.1.
        model.SetVersion(c.major, c.minor);
        BlockListSet set;
        ASSERT_TRUE(model.AddTagReadRequest(set, c.tags.data(), static_cast<uint32_t>(c.tags.size()), false));
        EXPECT_EQ(Data(set.Requests()[0]), Hex(c.request));
        const ByteBuffer& reply = set.Replies()[0];
        EXPECT_EQ(reply.Length(), 3 + c.total);
        EXPECT_EQ(reply.areaKind, kAreaKeyed);
        EXPECT_EQ(reply.address, 0xD1u) << "kept as the keyed block 0xD1";
        const Bytes head = {0xD1, static_cast<uint8_t>(c.total >> 8), static_cast<uint8_t>(c.total)};
        // The comparison covers the command and the count. A reply of another total length
        // therefore doesn't match, whatever values it holds.
        EXPECT_EQ(Data(set.Expected()[0]), head);
        EXPECT_EQ(set.Requests()[0].flags & Type10Model::kBlockTagFlag, 0);
    }
    // The last argument alone decides the flag; the loop above passes false and expects it clear.
    ASSERT_TRUE(model.AddTagReadRequest(lists, Hex("70").data(), 1, true));
    EXPECT_EQ(lists.Requests()[0].flags & Type10Model::kBlockTagFlag, Type10Model::kBlockTagFlag) << "the flag";
    ClearError();
    EXPECT_FALSE(model.AddTagReadRequest(lists, nullptr, 1, false));
    ExpectError(kErrorBadArgument);
}

// Starts from a value-initialised struct, so that whole times can be compared with == without
// leftover bytes in members not set here.
DateTimeValue Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
                   uint16_t milliseconds = 0) {
    DateTimeValue time{};
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.milliseconds = milliseconds;
    return time;
}

// The seven time bytes run from the smallest unit up: a byte from the milliseconds (750 gives 3),
// then second, minute, hour, day, month and the year less 2000. So 2024-02-29 23:59:58 ends in 3A
// 3B 17 1D 02 18. Numbers go high byte first, in one byte for tags 34 and 36 and in four for tag
// 80.
TEST_F(Type10RequestsTest, TagWriteFrames) {
    Type10TagValue flags;
    flags.tag = 34;
    Type10TagValue clear;
    clear.tag = 36;
    Type10TagValue battery;
    battery.tag = 80;
    battery.number = 0x01020304;
    Type10TagValue clock;
    clock.tag = 32;
    clock.time = Time(2024, 2, 29, 23, 59, 58, 750);
    // Marks the clock as chosen by the caller. Without it the time is left open until the frame is
    // sent.
    clock.timeGiven = true;
    Type10TagValue start;
    start.tag = 33;
    start.time = Time(2025, 1, 2, 3, 4, 5);
    const struct {
        // Where the count is 1 the second value is a filler and must not show up in the frame.
        Type10TagValue first;
        Type10TagValue second;
        int count;
        uint16_t minor; // on version 1.x
        const char* request;
    } cases[] = {
        {flags, clear, 2, 0, "D8 00 06 22 01 00 24 01 00"},
        {battery, flags, 1, 0, "D8 00 06 50 04 01 02 03 04"},
        {clock, flags, 1, 0, "D8 00 09 20 07 03 3A 3B 17 1D 02 18"},
        {start, flags, 1, 0, "D8 00 09 21 07 00 05 04 03 02 01 19"}, // 1.0: the seven time bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        model.SetVersion(1, c.minor);
        BlockListSet set;
        const Type10TagValue tags[] = {c.first, c.second};
        ASSERT_TRUE(model.AddTagWriteRequest(set, tags, static_cast<uint32_t>(c.count)));
        EXPECT_EQ(Data(set.Requests()[0]), Hex(c.request));
        // None of these frames has anything left to fill in: a clock, where there is one, came
        // with its time.
        EXPECT_EQ(set.Requests()[0].flags & Type10Model::kBlockClockAtSend, 0);
        EXPECT_EQ(Data(set.Replies()[0]), Hex("D9 00 00"));
        EXPECT_EQ(Data(set.Expected()[0]), Hex("D9 00 00"));
        EXPECT_EQ(set.Requests()[0].areaKind, kAreaKeyed);
        ExpectTimedBy10(set.Requests()[0]);
    }

    // A clock without a time goes as seven zero bytes, to be filled when it is sent.
    Type10TagValue later;
    later.tag = 32;
    ASSERT_TRUE(model.AddTagWriteRequest(lists, &later, 1));
    EXPECT_EQ(Data(lists.Requests()[0]), Hex("D8 00 09 20 07 00 00 00 00 00 00 00"));
    EXPECT_NE(lists.Requests()[0].flags & Type10Model::kBlockClockAtSend, 0);

    Type10TagValue unknown;
    // Tag 35 can be asked for in a tag read, but a write refuses it and leaves the list as it was.
    unknown.tag = 35;
    ClearError();
    EXPECT_FALSE(model.AddTagWriteRequest(lists, &unknown, 1));
    ExpectError(kErrorBadArgument);
    EXPECT_EQ(lists.Requests().Size(), 1u);
}

// Examples: 600 seconds ahead is 10 minutes, and 30 hours is 1800, sent as 00 00 07 08. A start at
// or before the present time is raised to 1, so the count never goes out as 0 or negative.
TEST_F(Type10RequestsTest, StartAsAMinuteCountFromTheInstrumentsTime) {
    // From version 1.1 on the start goes as minutes from the instrument's present time (UTC here).
    model.SetClockMode(Type10Model::kClockUtc);
    DateTimeValue now{};
    // Taken before the model works out its own present time, so the counts hold only while the two
    // moments lie close together.
    ASSERT_TRUE(now.SetFromUtcClock());
    const struct {
        uint16_t major;
        uint16_t minor;
        int32_t seconds; // from now to the start
        uint32_t minutes;
    } cases[] = {{2, 0, 600, 10}, {1, 1, 3600 * 30, 1800}, {2, 0, -600, 1}, {2, 0, 0, 1}};
    for (const auto& c : cases) {
        model.SetVersion(c.major, c.minor);
        Type10TagValue start;
        start.tag = 33;
        start.time = now;
        start.time.AddSeconds(c.seconds);
        BlockListSet set;
        ASSERT_TRUE(model.AddTagWriteRequest(set, &start, 1));
        Bytes expected = Hex("D8 00 06 21 04");
        expected.push_back(static_cast<uint8_t>(c.minutes >> 24));
        expected.push_back(static_cast<uint8_t>(c.minutes >> 16));
        expected.push_back(static_cast<uint8_t>(c.minutes >> 8));
        expected.push_back(static_cast<uint8_t>(c.minutes));
        EXPECT_EQ(Data(set.Requests()[0]), expected) << c.seconds;
    }
    // With this mode the model has no present time to count from, so a relative start cannot be
    // formed and the request fails with kErrorInvalidItem, not with the bad-argument code.
    model.SetClockMode(7);
    Type10TagValue start;
    start.tag = 33;
    ClearError();
    EXPECT_FALSE(model.AddTagWriteRequest(lists, &start, 1)) << "no instrument time";
    ExpectError(kErrorInvalidItem);
}

// A restart has no data in either direction, hence the count 0 in both frames. The additional wait
// is set on the reply block, where the exchange looks while it waits for the answer.
TEST_F(Type10RequestsTest, RestartFrame) {
    ASSERT_TRUE(model.AddRestartRequest(lists));
    EXPECT_EQ(Data(lists.Requests()[0]), Hex("EE 00 00"));
    EXPECT_EQ(Data(lists.Replies()[0]), Hex("EF 00 00"));
    EXPECT_EQ(lists.Replies()[0].extraWait, 500);
    EXPECT_EQ(Data(lists.Expected()[0]), Hex("EF 00 00"));
}

TEST_F(Type10RequestsTest, OperationLists) {
    // Init takes the reply first, then the request, then the expected block. The buffers belong to
    // the caller and have to outlive the transfer that points to them.
    const auto build = [&](uint32_t operation, DeviceRequest& transfer, ByteBuffer& reply, ByteBuffer& request,
                           ByteBuffer& expected) {
        transfer.Init(&reply, &request, &expected);
        return model.BuildOperationList(transfer, operation, 0);
    };
    // Operations without a list return false and leave the request empty, so a caller can't send a
    // half-built frame.
    for (const uint32_t none : {6u, 7u, 10u, 19u, 38u, 39u, 54u, 1000u}) {
        DeviceRequest transfer;
        ByteBuffer reply, request, expected;
        EXPECT_FALSE(build(none, transfer, reply, request, expected)) << none;
        EXPECT_EQ(request.Length(), 0u) << none;
    }
    {
        DeviceRequest transfer;
        ByteBuffer reply, request, expected;
        ASSERT_TRUE(build(36, transfer, reply, request, expected));
        EXPECT_EQ(Data(request), Hex("A0 00 00"));
        EXPECT_EQ(Data(reply), Hex("A1 00 05 00 00 00 00 00")) << "all eight bytes of the identification";
        EXPECT_EQ(reply.areaKind, kAreaKeyed);
        EXPECT_EQ(reply.address, 0xA1u);
        EXPECT_EQ(reply.regionLength, 8u);
        // Three bytes are enough to recognise the answer, while the reply buffer above holds all
        // eight.
        EXPECT_EQ(Data(expected), Hex("A1 00 05"));
    }
    {
        DeviceRequest transfer;
        ByteBuffer reply, request, expected;
        ASSERT_TRUE(build(27, transfer, reply, request, expected));
        EXPECT_EQ(request.areaKind, Type10Model::kAreaCustomProbe);
        // Operation 27 can be built before the probe's address is known; PrepareRequest puts in
        // the real address later. The length is fixed, so the reply can be sized now: 9 head bytes
        // and 128 of data.
        EXPECT_EQ(request.address, Type10Model::kUnresolvedAddress);
        EXPECT_EQ(request.regionLength, 128u);
        EXPECT_EQ(reply.Length(), 9u + 128u);
    }
    // These operations read the 256 bytes in one frame (length 01 00), unlike the read list, which
    // goes through the configuration in pieces of 192.
    for (const uint32_t operation : {0u, 5u, 11u, 53u}) {
        DeviceRequest transfer;
        ByteBuffer reply, request, expected;
        ASSERT_TRUE(build(operation, transfer, reply, request, expected)) << operation;
        EXPECT_EQ(Data(request), Hex("E8 00 06 01 A0 00 00 01 00")) << operation << ": the first 256 bytes";
        EXPECT_EQ(request.areaKind, Type10Model::kAreaConfig);
    }
    DeviceRequest transfer;
    ByteBuffer reply;
    // A reply buffer alone is not enough: with no request and expected block to fill, the build
    // fails before producing anything.
    transfer.Init(&reply, nullptr, nullptr);
    ClearError();
    EXPECT_FALSE(model.BuildOperationList(transfer, 5, 0));
    ExpectError(kErrorObjectMissing);
}

// One read of the list: command, area kind, address and length.
struct Read {
    // The tests fill this struct by position, so the order of the fields matters; the defaulted
    // comparison lets whole lists be checked at once.
    uint8_t command;
    uint32_t areaKind;
    uint32_t address;
    uint32_t length;
    friend bool operator==(const Read&, const Read&) = default;
};

// Takes the command from the frame and the rest from the block's own fields. For keyed requests
// the length is that of the whole reply: 8 for the identification, although its request has three
// bytes. A block without data would break the access to its first byte.
std::vector<Read> Reads(const BlockListSet& lists) {
    std::vector<Read> reads;
    const BlockList* requests = lists.List(BlockListSet::kRequests);
    for (const ByteBuffer& block : *requests) {
        reads.push_back({block.Data()[0], block.areaKind, block.address, block.regionLength});
    }
    return reads;
}

// The reading pieces of a read list.
std::vector<Read> Pieces(const BlockListSet& lists) {
    std::vector<Read> pieces;
    for (const Read& read : Reads(lists)) {
        if (read.areaKind == Type10Model::kAreaReadings) {
            pieces.push_back(read);
        }
    }
    return pieces;
}

// The configuration's 768 bytes go in four pieces of 192, ahead of the custom probe's read. That
// order is needed: the reply to the piece at address 0 tells the model the probe's address, which
// the later request takes up when it is prepared.
TEST_F(Type10RequestsTest, ReadListOfAnInformationRequest) {
    InformationRequest info;
    ASSERT_TRUE(model.BuildReadList(lists, &info));
    const std::vector<Read> expected = {
        {0xA0, kAreaKeyed, 0xA0, 8},
        {0xE8, 3, 0, 192},
        {0xE8, 3, 192, 192},
        {0xE8, 3, 384, 192},
        {0xE8, 3, 576, 192},
        {0xE8, 4, Type10Model::kUnresolvedAddress, 128},
        {0xD0, kAreaKeyed, 0xD0, 3 + 9 + 6 + 6},
    };
    EXPECT_EQ(Reads(lists), expected);
    EXPECT_EQ(Data(lists.Requests()[6]), Hex("D0 00 03 20 21 50")) << "tag 80 from version 2 on";
    EXPECT_EQ(lists.Requests()[6].flags & Type10Model::kBlockTagFlag, 0);
    // Asking for no readings, the read takes the logger's write position afresh (the configuration's first
    // piece says so); a readings pass keeps the one its first pass found.
    EXPECT_NE(lists.Replies()[1].flags & Type10Model::kBlockFreshPosition, 0);
    EXPECT_EQ(lists.Replies()[2].flags & Type10Model::kBlockFreshPosition, 0);
    uint8_t summary[64] = {};
    InformationRequest readings;
    // A status buffer is what turns the request into a readings pass.
    readings.status = summary;
    BlockListSet pass;
    ASSERT_TRUE(model.BuildReadList(pass, &readings));
    EXPECT_EQ(pass.Replies()[1].flags & Type10Model::kBlockFreshPosition, 0);

    model.SetVersion(1, 1);
    BlockListSet older;
    ASSERT_TRUE(model.BuildReadList(older, &info));
    EXPECT_EQ(Data(older.Requests()[6]), Hex("D0 00 02 20 21"));

    // The current values: tags 112 and 128, read fresh.
    uint8_t probe[24] = {};
    // With a probe buffer the last request asks for the two current-value tags in place of the
    // clock, start and battery tags, here still on version 1.1.
    info.probe = probe;
    BlockListSet current;
    ASSERT_TRUE(model.BuildReadList(current, &info));
    EXPECT_EQ(Data(current.Requests()[6]), Hex("D0 00 02 70 80"));
    EXPECT_NE(current.Requests()[6].flags & Type10Model::kBlockTagFlag, 0);
    EXPECT_FALSE(model.BuildReadList(lists, nullptr));
}

// Adds a way to get the reading pieces for a given memory layout, on top of the shared fixture.
class Type10ReadingsListTest : public Type10RequestsTest {
protected:
    // Sets size code, capacity, position and wrap status on every call, so calls in one test don't
    // influence each other. The check is an EXPECT because googletest's ASSERT macros can't be
    // used in a function that returns a value.
    std::vector<Read> ReadingPieces(uint8_t sizeCode, uint32_t capacity, int32_t position, bool wrapped) {
        model.SetMemorySizeCode(sizeCode);
        model.SetCapacity(capacity);
        model.SetWritePosition(position);
        model.SetStatus(wrapped ? Type10Model::kStatusWrapped : 0);
        uint8_t summary[40] = {};
        InformationRequest info;
        info.status = summary;
        info.channelMask = 1;
        BlockListSet set;
        EXPECT_TRUE(model.BuildReadList(set, &info));
        return Pieces(set);
    }
};

// A slot takes two bytes, so position 300 means 600 bytes, from 768 to 1368. With 256-byte chips
// the second piece stops at 1024 after 64 bytes, and the last runs from 1280 to 1368, which is 88.
// In the wrapped case 200 slots end at 1168 and position 150 lies at 1068: first 100 bytes to the
// end, then 300 from the start, as 192 and 108.
TEST_F(Type10ReadingsListTest, PiecesEndAtTheChipBoundariesOfTheirAddress) {
    // Chips of 256 bytes: the readings start at 768, a chip boundary; pieces of 192 end at 1024, 1280, ...
    EXPECT_EQ(ReadingPieces(0, 1000, 300, false), (std::vector<Read>{
                                                      {0xE8, 1, 768, 192},
                                                      {0xE8, 1, 960, 64},
                                                      {0xE8, 1, 1024, 192},
                                                      {0xE8, 1, 1216, 64},
                                                      {0xE8, 1, 1280, 88},
                                                  }));
    // Chips of 1024 bytes: the first chip ends 256 bytes into the readings.
    EXPECT_EQ(ReadingPieces(2, 1000, 300, false), (std::vector<Read>{
                                                      {0xE8, 1, 768, 192},
                                                      {0xE8, 1, 960, 64},
                                                      {0xE8, 1, 1024, 192},
                                                      {0xE8, 1, 1216, 152},
                                                  }));
    // Wrapped: from the write position to the end, then from the start up to the position.
    EXPECT_EQ(ReadingPieces(6, 200, 150, true), (std::vector<Read>{
                                                    {0xE8, 1, 768 + 300, 100},
                                                    {0xE8, 1, 768, 192},
                                                    {0xE8, 1, 960, 108},
                                                }));
    EXPECT_EQ(ReadingPieces(6, 200, 0, true),
              (std::vector<Read>{{0xE8, 1, 768, 192}, {0xE8, 1, 960, 192}, {0xE8, 1, 1152, 16}}))
        << "a wrapped memory with its position at 0 is read once";
}

// Tries chips from 256 bytes to 64 KB against small and large memories. The largest, 32000 slots,
// ends at 768 + 64000 = 64768, still within a two-byte address.
TEST_F(Type10ReadingsListTest, NoPieceCrossesAChipAndTogetherTheyCoverTheSlots) {
    for (uint8_t code = 0; code <= 8; ++code) {
        for (const uint32_t capacity : {1u, 97u, 128u, 5000u, 32000u}) {
            for (const bool wrapped : {false, true}) {
                // Two thirds of the capacity puts the position inside the memory. For capacity 1
                // it becomes 0, which also covers an unwrapped memory with nothing to read.
                const auto position = static_cast<int32_t>(capacity * 2 / 3);
                const std::vector<Read> pieces = ReadingPieces(code, capacity, position, wrapped);
                const uint32_t chip = 256u << code;
                uint32_t total = 0;
                uint32_t expectedAddress = 768 + (wrapped ? 2 * static_cast<uint32_t>(position) : 0);
                for (const Read& piece : pieces) {
                    SCOPED_TRACE(testing::Message()
                                 << "code " << int{code} << " capacity " << capacity << " at " << piece.address);
                    ASSERT_GT(piece.length, 0u);
                    ASSERT_LE(piece.length, 192u);
                    // Compares the chips of the first and the last byte; without the -1 a piece
                    // ending exactly on a boundary would count as crossing it.
                    EXPECT_EQ(piece.address / chip, (piece.address + piece.length - 1) / chip) << "inside one chip";
                    EXPECT_EQ(piece.address, expectedAddress) << "one after the other";
                    expectedAddress = piece.address + piece.length;
                    // After the last slot a wrapped read goes on at the start of the readings.
                    if (wrapped && expectedAddress == 768 + 2 * capacity) {
                        expectedAddress = 768;
                    }
                    total += piece.length;
                }
                // The loop can't notice pieces missing at the end, or an empty list; the total
                // can.
                EXPECT_EQ(total, 2 * (wrapped ? capacity : static_cast<uint32_t>(position)))
                    << "code " << int{code} << " capacity " << capacity;
            }
        }
    }
}

TEST_F(Type10ReadingsListTest, NoReadingsWithoutSlotsOrAPosition) {
    EXPECT_TRUE(ReadingPieces(6, 0, 10, false).empty()) << "capacity 0";
    EXPECT_TRUE(ReadingPieces(6, 100, -1, false).empty()) << "the position not yet known";
    // Position 0 means an empty memory only while it hasn't wrapped; once wrapped, the same
    // position stands for a full one.
    EXPECT_TRUE(ReadingPieces(6, 100, 0, false).empty()) << "nothing logged";
    // A write position beyond the capacity reads no further than the memory goes.
    const std::vector<Read> pieces = ReadingPieces(6, 100, 5000, false);
    uint32_t total = 0;
    for (const Read& piece : pieces) {
        total += piece.length;
    }
    EXPECT_EQ(total, 200u);
    // With the wrap status set, the same excessive position must still give 200 bytes in total,
    // none of them beyond the last slot.
    const std::vector<Read> wrapped = ReadingPieces(6, 100, 5000, true);
    total = 0;
    for (const Read& piece : wrapped) {
        total += piece.length;
        EXPECT_LE(piece.address + piece.length, 768u + 200u);
    }
    EXPECT_EQ(total, 200u);
}

// The select byte depends on the address, so it can't be right until the address is known: with
// code 2, 0x0C40 >> 9 is 6, giving A6. Request, expected and reply are resolved by separate calls,
// and all three need theirs, or the answer would be compared with and stored under the placeholder
// address.
TEST_F(Type10RequestsTest, CustomProbeAddressIsFilledInBeforeSending) {
    model.SetMemorySizeCode(2); // chips of 1 KB
    ASSERT_TRUE(model.AddMemoryRead(lists, Type10Model::kAreaCustomProbe, Type10Model::kUnresolvedAddress, 128));
    ByteBuffer request = lists.Requests()[0];
    ByteBuffer reply = lists.Replies()[0];
    ByteBuffer expected = lists.Expected()[0];

    // No custom probe: nothing to read.
    ByteBuffer none = request;
    ASSERT_TRUE(model.PrepareRequest(none));
    EXPECT_EQ(none.areaKind, 0u);
    ByteBuffer noReply = reply;
    ASSERT_TRUE(model.PrepareReply(noReply));
    EXPECT_EQ(noReply.areaKind, 0u);

    model.SetCustomProbeAddress(0x0C40);
    ASSERT_TRUE(model.PrepareRequest(request));
    EXPECT_EQ(Data(request), Hex("E8 00 06 01 A6 0C 40 00 80")) << "chip 3";
    EXPECT_EQ(request.address, 0x0C40u);
    EXPECT_EQ(request.areaKind, Type10Model::kAreaCustomProbe);
    ASSERT_TRUE(model.PrepareExpected(expected));
    EXPECT_EQ(Data(expected), Hex("E9 00 86 01 A6 0C 40 00 80"));
    ASSERT_TRUE(model.PrepareReply(reply));
    EXPECT_EQ(reply.address, 0x0C40u);

    // Other blocks pass unchanged.
    ByteBuffer configuration = ConfigBlock(0, 192);
    ASSERT_TRUE(model.PrepareRequest(configuration));
    EXPECT_EQ(configuration.areaKind, Type10Model::kAreaConfig);
}

// The frame is 3 head bytes, 3 for tag 34 and 9 for the clock, so the clock's tag is at index 6,
// its length at 7 and its time from 8 on. Filling it in means walking past the first tag.
TEST_F(Type10RequestsTest, ClockTagIsFilledAtSendTime) {
    Type10TagValue tags[2];
    tags[0].tag = 34;
    tags[0].number = 0x20;
    tags[1].tag = 32;
    ASSERT_TRUE(model.AddTagWriteRequest(lists, tags, 2));
    ByteBuffer request = lists.Requests()[0];
    // Set after the frame was built, so the offset can reach the bytes only if it is read during
    // PrepareRequest.
    model.SetClockOffset(3600);
    model.SetClockMode(Type10Model::kClockLocal); // the offset counts whatever the mode
    ASSERT_TRUE(model.PrepareRequest(request));
    DateTimeValue expected{};
    // Read after the fill-in, which is why the comparison below allows a few seconds of
    // difference.
    ASSERT_TRUE(expected.SetFromUtcClock());
    expected.AddSeconds(3600);
    const Bytes data = Data(request);
    ASSERT_EQ(data.size(), 3u + 3u + 9u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 6), Hex("D8 00 0C 22 01 20")) << "the other tag stays";
    EXPECT_EQ(data[6], 32);
    EXPECT_EQ(data[7], 7);
    const DateTimeValue sent = Type10Model::DecodeTagTime(data.data() + 8);
    EXPECT_LE(std::llabs(sent.SecondsBetween(expected)), 5) << "UTC plus the clock offset";

    // A clock the caller gave is sent as given.
    Type10TagValue given;
    given.tag = 32;
    given.time = Time(2030, 6, 7, 8, 9, 10);
    given.timeGiven = true;
    BlockListSet set;
    ASSERT_TRUE(model.AddTagWriteRequest(set, &given, 1));
    ByteBuffer fixed = set.Requests()[0];
    ASSERT_TRUE(model.PrepareRequest(fixed));
    EXPECT_EQ(Data(fixed), Hex("D8 00 09 20 07 00 0A 09 08 07 06 1E"));

    // A damaged length in the frame is not written past.
    ByteBuffer damaged = lists.Requests()[0];
    damaged.Data()[2] = 0xFF;
    damaged.Data()[7] = 0xF0;
    const Bytes before = Data(damaged);
    ASSERT_TRUE(model.PrepareRequest(damaged));
    EXPECT_EQ(Data(damaged), before);
}

// ---- Replies ----

ByteBuffer Keyed(const Bytes& bytes) {
    ByteBuffer block;
    block.areaKind = kAreaKeyed;
    block.address = bytes.empty() ? 0 : bytes[0];
    block.regionLength = static_cast<uint32_t>(bytes.size());
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return block;
}

// The byte after the head holds the version in its two halves, 0x21 being 2.1, and 0x1B behind it
// becomes the id word. A reply one byte short is refused before any field is taken, and a keyed
// reply of another kind is accepted without effect.
TEST_F(Type10RequestsTest, IdentificationReplySetsVersionAndModelId) {
    ByteBuffer reply = Keyed(Hex("A1 00 05 21 1B 48 00 01"));
    ASSERT_TRUE(model.OnReply(reply, nullptr));
    EXPECT_EQ(model.VersionMajor(), 2);
    EXPECT_EQ(model.VersionMinor(), 1);
    EXPECT_EQ(model.IdWord(), 0x1B);
    EXPECT_EQ(model.GetModelId(), 1);

    ByteBuffer cut = Keyed(Hex("A1 00 05 35 02 48 00"));
    ClearError();
    EXPECT_FALSE(model.OnReply(cut, nullptr)) << "seven bytes";
    ExpectError(kErrorObjectMissing);
    EXPECT_EQ(model.VersionMajor(), 2) << "nothing taken";
    ByteBuffer other = Keyed(Hex("D9 00 00"));
    EXPECT_TRUE(model.OnReply(other, nullptr));
}

// The list's 15 bytes are 9 for the clock and 6 for tag 33. The presence of a complete clock entry
// is what counts: the reference time comes from the exchange, not from the seven bytes, and clock
// mode and offset go back to 0.
TEST_F(Type10RequestsTest, TagListWithTheClockSetsTheReferenceTime) {
    model.SetClockMode(3);
    model.SetClockOffset(-50);
    SystemTime exchange = Time(2026, 5, 6, 7, 8, 9, 10);
    ByteBuffer list = Keyed(Hex("D1 00 0F 20 07 00 01 02 03 04 05 06 21 04 00 00 00 05"));
    ASSERT_TRUE(model.OnReply(list, &exchange));
    EXPECT_EQ(model.ReferenceTime(), Time(2026, 5, 6, 7, 8, 9, 10)) << "the exchange's time";
    EXPECT_EQ(model.ClockMode(), 0);
    EXPECT_EQ(model.ClockOffset(), 0);

    // From the image (no time): a held reference time stays.
    model.SetClockOffset(-50);
    ASSERT_TRUE(model.OnReply(list, nullptr));
    EXPECT_EQ(model.ReferenceTime(), Time(2026, 5, 6, 7, 8, 9, 10));
    EXPECT_EQ(model.ClockOffset(), 0);

    // None held: now.
    model.SetReferenceTime(DateTimeValue{});
    DateTimeValue now{};
    ASSERT_TRUE(now.SetFromUtcClock());
    ASSERT_TRUE(model.OnReply(list, nullptr));
    EXPECT_LE(std::llabs(model.ReferenceTime().SecondsBetween(now)), 5);

    // Without tag 32, or with a tag 32 past the data or past the announced total, nothing changes.
    model.SetClockMode(2);
    // In turn: no clock tag; a clock of seven bytes with two present; a clock reaching beyond the
    // announced 5 bytes; a list ending right behind the clock's length; and a block shorter than
    // its head. Each is accepted, and the mode set above shows that nothing was reset.
    for (const char* hex : {"D1 00 06 21 04 00 00 00 05", "D1 00 09 21 01 00 20 07 00 01",
                            "D1 00 05 21 01 00 20 07 00 01 02 03 04 05 06", "D1 00 02 20 07", "D1 00"}) {
        ByteBuffer without = Keyed(Hex(hex));
        ASSERT_TRUE(model.OnReply(without, &exchange)) << hex;
        EXPECT_EQ(model.ClockMode(), 2) << hex;
    }
}

// Fields used here, two-byte ones high byte first: the size code at 29, the write position at 34,
// the probe kinds of channels 1 and 2 at 49 and 50, and their definition addresses at 82 and 96. A
// probe kind of 240 marks a custom probe.
TEST_F(Type10RequestsTest, ConfigurationBlockAtZeroSetsProbeAddressSizeCodeAndWritePosition) {
    ByteBuffer first = ConfigBlock(0, 192);
    PutBytes(first, 49, {240});        // channel 1 a custom probe
    PutBytes(first, 82, {0x04, 0x00}); // its definition at 1024
    PutBytes(first, 50, {240});        // channel 2 too, at 2048: the first one counts
    PutBytes(first, 96, {0x08, 0x00});
    PutBytes(first, 29, {4});
    PutBytes(first, 34, {0x01, 0x2C}); // write position 300
    ASSERT_TRUE(model.OnReply(first, nullptr));
    EXPECT_EQ(model.CustomProbeAddress(), 1024u);
    EXPECT_EQ(model.MemorySizeCode(), 4);
    EXPECT_EQ(model.WritePosition(), 300) << "none held";

    // A held position stays, and the image is made to show it, unless the block asks for the new one.
    PutBytes(first, 34, {0x01, 0x40});
    ASSERT_TRUE(model.OnReply(first, nullptr));
    EXPECT_EQ(model.WritePosition(), 300);
    EXPECT_EQ(BytesAt(first, 34, 2), Bytes({0x01, 0x2C}));
    PutBytes(first, 34, {0x01, 0x40});
    // With this flag the block's own position, 0x0140 = 320, replaces the held 300.
    first.flags = 0x1000;
    ASSERT_TRUE(model.OnReply(first, nullptr));
    EXPECT_EQ(model.WritePosition(), 320);

    // A definition inside the configuration memory is none; so is a probe that is not a custom one.
    PutBytes(first, 49, {7});
    PutBytes(first, 96, {0x02, 0xFF});
    PutBytes(first, 29, {9}); // chips beyond 16-bit addresses: taken as unread
    ASSERT_TRUE(model.OnReply(first, nullptr));
    EXPECT_EQ(model.CustomProbeAddress(), 0u);
    EXPECT_EQ(model.MemorySizeCode(), 6);
    PutBytes(first, 96, {0x03, 0x00});
    ASSERT_TRUE(model.OnReply(first, nullptr));
    EXPECT_EQ(model.CustomProbeAddress(), 768u) << "768 is the lowest";
    // Channel 1 a custom probe again, its definition inside the configuration memory: none, and not channel 2's.
    PutBytes(first, 49, {240});
    PutBytes(first, 82, {0x01, 0x00});
    ASSERT_TRUE(model.OnReply(first, nullptr));
    EXPECT_EQ(model.CustomProbeAddress(), 0u);
    PutBytes(first, 49, {7});

    // Other configuration pieces leave the fields alone.
    ByteBuffer second = ConfigBlock(192, 192);
    // A value unlike the fallback of 6, so that a change made by this block would show.
    model.SetMemorySizeCode(3);
    ASSERT_TRUE(model.OnReply(second, nullptr));
    EXPECT_EQ(model.MemorySizeCode(), 3);
}

// Identity is taken in two steps: TakeIdentity reads the version and id from the reply and clears
// what belonged to the former instrument, then CompleteIdentity judges the configuration. Capacity
// and initialised version start non-zero here so that the clearing can be seen.
TEST_F(Type10RequestsTest, IdentityFromTheReplyAndFromItem53) {
    model.SetCapacity(500);
    model.SetInitialisedVersion(4, true);
    ByteBuffer reply = Keyed(Hex("A1 00 05 10 02 00 00 01"));
    ClearError();
    ASSERT_TRUE(model.TakeIdentity(reply));
    ExpectError(kErrorNone);
    EXPECT_EQ(model.VersionMajor(), 1);
    EXPECT_EQ(model.VersionMinor(), 0);
    EXPECT_EQ(model.IdWord(), 2);
    EXPECT_EQ(model.Capacity(), 0u);
    EXPECT_EQ(model.InitialisedVersion(), 0);
    EXPECT_EQ(model.Flags() & Type10Model::kFlagVersionTaken, 0);

    // One byte short, a wrong first byte, and nothing at all.
    for (const char* hex : {"A1 00 05 10 02 00 00", "A0 00 05 10 02 00 00 01", ""}) {
        ByteBuffer bad = Keyed(Hex(hex));
        ClearError();
        EXPECT_FALSE(model.TakeIdentity(bad)) << hex;
        ExpectError(kErrorObjectMissing);
    }

    // Only the low half of byte 128 is the initialised version, so 0xF0 counts as 0 and passes,
    // while 3 is refused and named in the error context.
    const struct {
        uint8_t byte128;
        bool accepted;
        uint32_t code;
        const char* context;
    } cases[] = {
        {0x00, true, kErrorNone, ""}, {0xF0, true, kErrorNone, ""}, {0x03, false, kErrorInitialisedVersion, "3"}};
    for (const auto& c : cases) {
        ByteBuffer configuration = ConfigBlock(0, 192);
        PutBytes(configuration, 128, {c.byte128});
        ClearError();
        EXPECT_EQ(model.CompleteIdentity(configuration), c.accepted) << int{c.byte128};
        ExpectError(c.code, c.context);
        // Version and flag are stored even when the version is refused, so a caller must go by the
        // return value, not by the flag.
        EXPECT_EQ(model.Flags() & Type10Model::kFlagVersionTaken, Type10Model::kFlagVersionTaken);
        EXPECT_EQ(model.InitialisedVersion(), c.byte128 & 0x0F);
    }
    // This block starts at 192 and so doesn't contain byte 128, which makes it a missing object,
    // not a refused version.
    ByteBuffer without = ConfigBlock(192, 192);
    ClearError();
    EXPECT_FALSE(model.CompleteIdentity(without));
    ExpectError(kErrorObjectMissing);
}

} // namespace
} // namespace kx::type10test
