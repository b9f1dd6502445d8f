/*
 * Checks what the type-2 model sends and what it remembers. Requests are built and compared byte
 * by byte, and the answers about capabilities and tags are compared across versions. Status
 * replies are then fed to OnReply, which walks their tag entries and notes the memory count,
 * channel mask, times and history pages. PrepareRequest and IsChannelEnabled use what was noted,
 * so a reply has to come before the calls that depend on it. Where the current time matters, a
 * fake clock supplies it.
 */
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type2/Type2ModelTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

// The type-2 model's requests and what it notes from replies: the four memory request forms byte by byte,
// its capabilities and tags, the status-reply tag walk and the requests it changes on their way out.
namespace kx::type2test {
namespace {

// 1 June 2025, 12:34:56 UTC.
constexpr int64_t kNoonJune2025 = 1748736000 + 12 * 3600 + 34 * 60 + 56;

// One request to build and its exact outcome. The lambdas in the table capture nothing, so they
// fit a plain function pointer.
struct FormCase {
    const char* name;
    Versions versions;
    bool (*build)(Type2Model&, ByteBuffer&);
    Bytes bytes; // empty: refused
    // The low byte is the two-byte prefix, command and length. The high byte counts the address
    // and size bytes behind it and leaves data out: a write of three bytes has length byte 6 but
    // 0x03 here.
    uint16_t prefix;
    int16_t timingItem;
};

// The refused entries sit one byte above a limit: 128 bytes for reads and writes, 124 for a range
// read with two-byte addresses, 960 with four-byte ones. A range read sends its first and last
// address: 0x0100 + 124 - 1 = 0x017B, and 0x12345 + 960 - 1 = 0x12704. For an empty range the last
// address is the start itself, not the byte before it.
const FormCase kForms[] = {
    {"a read",
     {2, 6, 2, 52},
     [](Type2Model& m, ByteBuffer& b) { return m.BuildRead(b, 0x7E80, 128); },
     {0xE2, 0x03, 0x7E, 0x80, 0x80},
     0x0302,
     8},
    {"a read of 129 bytes",
     {2, 6, 2, 52},
     [](Type2Model& m, ByteBuffer& b) { return m.BuildRead(b, 0x7E80, 129); },
     {},
     0,
     0},
    {"a 24-bit read",
     {2, 6, 2, 52},
     [](Type2Model& m, ByteBuffer& b) { return m.BuildRead24(b, 0x1234, 16); },
     {0xE8, 0x04, 0x00, 0x12, 0x34, 0x10},
     0x0402,
     5},
    {"a 24-bit read of 129 bytes",
     {2, 6, 2, 52},
     [](Type2Model& m, ByteBuffer& b) { return m.BuildRead24(b, 0x1234, 129); },
     {},
     0,
     0},
    {"a range read with two-byte addresses",
     {2, 6, 2, 52},
     [](Type2Model& m, ByteBuffer& b) { return m.BuildRangeRead(b, 0x0100, 124); },
     {0xE1, 0x04, 0x01, 0x00, 0x01, 0x7B},
     0x0402,
     7},
    {"an empty range read ends where it starts",
     {2, 6, 2, 52},
     [](Type2Model& m, ByteBuffer& b) { return m.BuildRangeRead(b, 0x0100, 0); },
     {0xE1, 0x04, 0x01, 0x00, 0x01, 0x00},
     0x0402,
     7},
    {"a range read of 125 bytes with two-byte addresses",
     {2, 6, 2, 52},
     [](Type2Model& m, ByteBuffer& b) { return m.BuildRangeRead(b, 0x0100, 125); },
     {},
     0,
     0},
    {"a range read with four-byte addresses",
     {3, 2, 3, 1},
     [](Type2Model& m, ByteBuffer& b) { return m.BuildRangeRead(b, 0x00012345, 960); },
     {0xE1, 0x08, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x27, 0x04},
     0x0802,
     7},
    {"a range read of 961 bytes with four-byte addresses",
     {3, 2, 3, 1},
     [](Type2Model& m, ByteBuffer& b) { return m.BuildRangeRead(b, 0x00012345, 961); },
     {},
     0,
     0},
    {"a write",
     {2, 6, 2, 52},
     [](Type2Model& m, ByteBuffer& b) {
         // The length byte 6 is two address bytes, the count and these three data bytes.
         const uint8_t data[] = {1, 2, 3};
         return m.BuildWrite(b, 0x7560, data, 3);
     },
     {0xE3, 0x06, 0x75, 0x60, 0x03, 0x01, 0x02, 0x03},
     0x0302,
     9},
    {"a write of 129 bytes",
     {2, 6, 2, 52},
     [](Type2Model& m, ByteBuffer& b) {
         const uint8_t data[129] = {};
         return m.BuildWrite(b, 0x7560, data, 129);
     },
     {},
     0,
     0},
};

TEST(Type2ModelRequests, EachFormIsBuiltByteByByteOrRefusedOverItsLimit) {
    ScopedConnection record;
    for (const FormCase& c : kForms) {
        SCOPED_TRACE(c.name);
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        ByteBuffer block;
        record->errorCode = 0;
        const bool built = c.build(model, block);
        // An empty byte list in the table stands for a refusal, so the same comparison covers both
        // outcomes.
        ASSERT_EQ(built, !c.bytes.empty());
        if (!built) {
            EXPECT_EQ(record->errorCode, kErrorObjectMissing);
            EXPECT_EQ(block.Length(), 0u) << "nothing is built";
            continue;
        }
        EXPECT_EQ(DataOf(block), c.bytes);
        EXPECT_EQ(block.prefixLengths, c.prefix);
        EXPECT_EQ(block.replyChecksumType, 2);
        ASSERT_EQ(block.itemCount, 1);
        EXPECT_EQ(block.waitItems[0], c.timingItem);
    }
}

// A query and its answer. An entry can expect a value together with a false answer: 27 on version
// 2.6 answers no and still writes 0.
struct CapabilityCase {
    Versions versions;
    uint32_t id;
    bool answer;
    std::optional<uint32_t> value; // what it writes, in its width
    // Two bytes unless the entry says otherwise. Callers pass variables of just this size, so
    // writing more would overrun them.
    int width = 2;
};

// Some answers need both versions: 15 gives 2 for version 2.6 with firmware 3.00, but 1 when
// either the version is 2.4 or the firmware is 2.52. Capability 5 reads 26 for version 2.6, while
// 2.4 answers 25. The 21 and 31 of capability 42 are the reply lengths of a channel tag below and
// from version 3.
TEST(Type2ModelRequests, CapabilitiesFollowTheVersion) {
    const Versions v24{2, 4, 2, 52};
    const Versions v26{2, 6, 2, 52};
    const Versions v30{3, 0, 3, 0};
    const Versions v32{3, 2, 3, 1};
    const CapabilityCase cases[] = {
        {v24, 5, true, 25},          {v26, 5, true, 26},    {v26, 6, false, {}},        {v26, 39, false, {}},
        {v26, 7, true, {}},          {v26, 41, true, {}},   {v24, 15, true, 1},         {{2, 6, 3, 0}, 15, true, 2},
        {{2, 4, 3, 0}, 15, true, 1}, {v24, 18, true, {}},   {v30, 18, false, {}},       {v26, 24, true, 8553600, 4},
        {v26, 25, true, 30000, 4},   {v26, 26, true, 20},   {v26, 27, false, 0, 4},     {v32, 27, true, 65535, 4},
        {v32, 28, true, 999999, 4},  {v26, 29, true, 1, 4}, {v26, 30, true, 0},         {v26, 34, true, 2},
        {v26, 36, false, {}},        {v30, 36, false, {}},  {v32, 36, true, 1},         {v24, 38, true, 4},
        {v26, 38, true, 6},          {v30, 38, true, 9},    {v24, 40, false, {}},       {v26, 40, true, {}},
        {v26, 42, true, 21},         {v30, 42, true, 31},   {v26, 43, true, 240000, 4}, {v26, 44, false, {}},
        {v30, 44, true, {}},         {v26, 45, true, 3},    {v30, 45, true, 5},         {v30, 12, true, 3},
        {v30, 9, true, 8},           {v26, 10, true, 8},    {v26, 33, true, 1},
    };
    ScopedConnection record;
    for (const CapabilityCase& c : cases) {
        SCOPED_TRACE("capability " + std::to_string(c.id) + " at " + std::to_string(c.versions.major) + "." +
                     std::to_string(c.versions.minor));
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        uint8_t out[8];
        // The filler makes a write past the expected width visible in the byte right behind it.
        std::memset(out, 0xCC, sizeof out);
        EXPECT_EQ(model.QueryCapability(c.id, out), c.answer);
        if (c.value) {
            uint32_t value = 0;
            std::memcpy(&value, out, c.width);
            EXPECT_EQ(value, *c.value);
            EXPECT_EQ(out[c.width], 0xCC) << "written in its width";
        }
    }

    Type2Model model(record.get());
    // 35 takes only 0, which it turns into 3.
    uint16_t mask = 0;
    EXPECT_TRUE(model.QueryCapability(35, &mask));
    EXPECT_EQ(mask, 3);
    mask = 1;
    EXPECT_FALSE(model.QueryCapability(35, &mask));
    EXPECT_EQ(mask, 1);
    EXPECT_TRUE(model.QueryCapability(35, nullptr));
    // 38 knows no channel count for version major 0 or above 3.
    for (uint16_t major : {0, 4}) {
        // Outside major 1 to 3 the query fails with an error, instead of giving a count that
        // callers might use as a loop limit.
        SetVersions(model, {major, 0, 3, 0});
        record->errorCode = 0;
        EXPECT_FALSE(model.QueryCapability(38, &mask));
        EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    }
    // 8 is the option word the version reply set.
    ByteBuffer reply;
    reply.prefixLengths = 2;
    // Version byte 0x25 is 2.5, below 2.6, which sets the option word to 8.
    const uint8_t bytes[] = {0xA8, 3, 0x25, 0x75, 0x30};
    reply.Append(bytes, sizeof bytes);
    ASSERT_TRUE(model.TakeIdentity(reply));
    EXPECT_TRUE(model.QueryCapability(8, &mask));
    EXPECT_EQ(mask, 8);
    // 37 is the time record, which a caller may set.
    const SystemTime start{2025, 6, 0, 1, 8, 0, 0, 0};
    SystemTime time{};
    EXPECT_FALSE(model.QueryCapability(37, nullptr));
    EXPECT_TRUE(model.SetCapability(37, &start));
    EXPECT_TRUE(model.QueryCapability(37, &time));
    EXPECT_EQ(std::memcmp(&time, &start, sizeof time), 0);
    record->errorCode = 0;
    EXPECT_FALSE(model.SetCapability(37, nullptr));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
    // 36 can be queried but not set, so the setter does not accept what the getter knows.
    EXPECT_FALSE(model.SetCapability(36, &start));
    // What the saved state could not read back is refused: the time record stays.
    const SystemTime notADate{2025, 13, 0, 1, 8, 0, 0, 0};
    EXPECT_FALSE(model.SetCapability(37, &notADate));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
    EXPECT_TRUE(model.QueryCapability(37, &time));
    EXPECT_EQ(std::memcmp(&time, &start, sizeof time), 0);
}

// Tags come and go with the version: 9 and 86 start at 2.5, 87 and 111 at 2.6, and 20 is gone by
// 2.6. At 2.5 both 9 and 20 are present. Lacking one of these tags is a plain no and raises no
// error.
TEST(Type2ModelRequests, WhichTagsALoggerHasFollowsTheVersion) {
    const struct {
        Versions versions;
        uint32_t tag;
        bool has;
    } cases[] = {
        {{2, 4, 2, 52}, 0, true},   {{2, 4, 2, 52}, 24, true},  {{2, 4, 2, 52}, 117, true}, {{2, 4, 2, 52}, 9, false},
        {{2, 5, 2, 52}, 9, true},   {{2, 4, 2, 52}, 86, false}, {{2, 5, 2, 52}, 86, true},  {{2, 5, 2, 52}, 87, false},
        {{2, 6, 2, 52}, 87, true},  {{2, 5, 2, 52}, 20, true},  {{2, 6, 2, 52}, 20, false}, {{2, 5, 2, 52}, 111, false},
        {{2, 6, 2, 52}, 111, true}, {{2, 6, 2, 52}, 72, true},  {{3, 1, 3, 1}, 61, false},  {{3, 2, 3, 1}, 63, true},
        {{2, 6, 2, 52}, 75, false}, {{3, 0, 3, 0}, 77, true},   {{3, 0, 3, 0}, 115, true},  {{2, 6, 2, 52}, 255, false},
        {{2, 5, 2, 52}, 29, true},
    };
    ScopedConnection record;
    for (const auto& c : cases) {
        SCOPED_TRACE("tag " + std::to_string(c.tag) + " at " + std::to_string(c.versions.major) + "." +
                     std::to_string(c.versions.minor));
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        record->errorCode = 0;
        EXPECT_EQ(model.HasTag(c.tag), c.has);
        EXPECT_EQ(record->errorCode, 0u);
    }
    Type2Model model(record.get());
    SetVersions(model, {2, 4, 2, 52});
    // These are not tags of another version but numbers the model does not know, and here the no
    // does come with an error code.
    for (uint32_t tag : {27u, 90u, 116u}) {
        record->errorCode = 0;
        EXPECT_FALSE(model.HasTag(tag));
        EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    }
    // Before 2.5 the year tag answers only off a serial line, and it is the old one.
    record->parameters.kind = kConnectionKindSerial;
    EXPECT_FALSE(model.HasTag(29));
    record->parameters.kind = kConnectionKindNone;
    EXPECT_TRUE(model.HasTag(29));
    EXPECT_TRUE(model.UsesOldTag29(29));
    EXPECT_FALSE(model.UsesOldTag29(28));
    SetVersions(model, {2, 5, 2, 52});
    EXPECT_FALSE(model.UsesOldTag29(29));
}

// With two-byte addresses, tag 8 carries two words: 16 and 0 give 128, and a non-zero second word
// marks the memory as wrapped and gives 256. From version 3 the four bytes are one number,
// 0x00010002 = 65538, and the wrapped mark comes from tag 2. Tag 9 switches to mask mode, tag 20
// does not. The count stays at 0xFFFFFFFF until a reply tells it.
TEST(Type2ModelRequests, AStatusReplyTellsTheMemoryCountAndChannelMask) {
    ScopedConnection record;
    const struct {
        const char* name;
        Versions versions;
        Bytes entries;
        uint32_t memoryCount;
        bool wrapped;
        uint32_t enable;
        bool maskMode;
    } cases[] = {
        {"two-byte addresses, not wrapped", {2, 6, 2, 52}, Entry(8, {0x00, 0x10, 0x00, 0x00}), 128, false, 0, false},
        {"two-byte addresses, wrapped", {2, 6, 2, 52}, Entry(8, {0x00, 0x10, 0x00, 0x20}), 256, true, 0, false},
        {"four-byte addresses", {3, 0, 3, 0}, Entry(8, {0x00, 0x01, 0x00, 0x02}), 65538, false, 0, false},
        {"the wrapped bit of version 3",
         {3, 0, 3, 0},
         Join({Entry(2, {0x01, 0x00}), Entry(8, {0, 0, 0, 9})}),
         9,
         true,
         0,
         false},
        {"a channel mask", {2, 6, 2, 52}, Entry(9, {0x01, 0x02}), 0xFFFFFFFF, false, 0x0102, true},
        {"an empty channel mask means all", {2, 6, 2, 52}, Entry(9, {0x00, 0x00}), 0xFFFFFFFF, false, 255, true},
        {"the old channel byte", {2, 4, 2, 52}, Entry(20, {0x00, 0x5C}), 0xFFFFFFFF, false, 0x5C, false},
        {"a memory count too short to read is skipped",
         {2, 6, 2, 52},
         Entry(8, {0x00, 0x10}),
         0xFFFFFFFF,
         false,
         0,
         false},
        {"an entry running past the reply ends the walk",
         {2, 6, 2, 52},
         Join({Bytes{9, 0x7F, 0x01}, Entry(8, {0x00, 0x10, 0x00, 0x00})}),
         0xFFFFFFFF,
         false,
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        ByteBuffer reply = StatusReply(c.entries);
        // The call returns true even for entries that are too short or run past the end: damage
        // costs the entry, not the reply. The overrunning entry claims 0x7F words, so the tag 8
        // behind it is not reached.
        EXPECT_TRUE(model.OnReply(reply, nullptr));
        EXPECT_EQ(model.MemoryCount(), c.memoryCount);
        EXPECT_EQ((model.StatusWord() & 0x0100) != 0, c.wrapped);
        EXPECT_EQ(model.ChannelEnableWord(), c.enable);
        EXPECT_EQ(model.MaskMode(), c.maskMode);
    }
}

TEST(Type2ModelRequests, AStatusReplyTakesItsTimesAndHistoryPages) {
    platform::FakeWallClock clock(kNoonJune2025);
    platform::ScopedWallClock useClock(clock);
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {3, 2, 3, 1});

    const SystemTime arrived{2025, 5, 3, 7, 9, 10, 11, 500};
    // The clock bytes are all zero, so the time noted below must come from the exchange and not
    // from the entry.
    ByteBuffer withClock = StatusReply(Entry(4, {0, 0, 0, 0, 0, 0}));
    model.OnReply(withClock, &arrived);
    EXPECT_EQ(std::memcmp(&model.TimeRecord(), &arrived, sizeof arrived), 0) << "the exchange time";
    clock.Set(kNoonJune2025 + 60);
    model.OnReply(withClock, nullptr);
    EXPECT_EQ(model.TimeRecord().month, 5) << "a time taken already stays";

    ByteBuffer counter = StatusReply(Entry(62, {0, 0}));
    model.OnReply(counter, nullptr);
    // The date is the moment the reply was taken in: 12:34:56 plus the 60 seconds set above is
    // 12:35:56.
    EXPECT_EQ(model.CurrentDate(1).minute, 35);
    EXPECT_EQ(model.PreviousDate(1).year, 0) << "no earlier date";
    clock.Set(kNoonJune2025 + 120);
    // A second reply moves the current date to the previous one before noting the new one. Done
    // the other way round, the old date would be lost.
    model.OnReply(counter, nullptr);
    EXPECT_EQ(model.CurrentDate(1).minute, 36);
    EXPECT_EQ(model.PreviousDate(1).minute, 35);
    EXPECT_EQ(model.CurrentDate(0).year, 0) << "only the code's own pair";

    // A fresh model without an exchange time takes the clock's.
    Type2Model fresh(record.get());
    fresh.OnReply(withClock, nullptr);
    EXPECT_EQ(fresh.TimeRecord().year, 2025);
    EXPECT_EQ(fresh.TimeRecord().hour, 12);

    // History pages: a channel of the calibrated kinds announces its page, and the reads of pages not
    // announced are dropped from the list.
    ByteBuffer read0;
    ASSERT_TRUE(model.BuildRead(read0, 0x7E00, 128));
    // The area and address are what PrepareRequest goes by to recognise a history page, so they
    // are set here in addition to the request bytes.
    read0.areaKind = 4;
    read0.address = 0x7E00;
    ByteBuffer read1 = read0;
    read1.address = 0x7E80;
    ByteBuffer dropped = read0;
    // Dropping is not a failure: the call returns true and sets the area to 0, which takes the
    // request out.
    EXPECT_TRUE(model.PrepareRequest(dropped));
    EXPECT_EQ(dropped.areaKind, 0u);
    // The first data byte, 24, is the channel's type code. The same read of 0x7E00 goes through
    // from here on, while 0x7E80, which was not announced, is still dropped.
    ByteBuffer channel = StatusReply(Entry(83, {24, 0}));
    model.OnReply(channel, nullptr);
    EXPECT_EQ(model.HistoryPage(0), 1);
    EXPECT_EQ(model.HistoryPage(1), 0);
    ByteBuffer kept = read0;
    model.PrepareRequest(kept);
    EXPECT_EQ(kept.areaKind, 4u);
    ByteBuffer second = read1;
    model.PrepareRequest(second);
    EXPECT_EQ(second.areaKind, 0u);

    // Below version 3 every page is read.
    Type2Model older(record.get());
    SetVersions(older, {2, 6, 2, 52});
    ByteBuffer old = read0;
    older.PrepareRequest(old);
    EXPECT_EQ(old.areaKind, 4u);
}

// The time is filled in when the request is sent, since a time put in while building would be old
// by then. The noon clock plus the offset of 3600 seconds gives 13:34:56.
TEST(Type2ModelRequests, TheSetClockWriteGetsTheTimeWhenItIsSent) {
    platform::FakeWallClock clock(kNoonJune2025);
    platform::ScopedWallClock useClock(clock);
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {2, 6, 2, 52});
    model.SetClockOffset(3600);

    // 0xD0, the length, tag 4 with three words, the entry's XOR and the closing XOR.
    ByteBuffer request;
    request.areaKind = 2;
    request.prefixLengths = 0x0202;
    // The length byte 10 counts everything behind it. With the six time bytes still zero, the
    // entry's XOR is 4 ^ 3 = 7.
    const uint8_t bytes[] = {0xD0, 10, 4, 3, 0, 0, 0, 0, 0, 0, 7, 0};
    request.Append(bytes, sizeof bytes);
    EXPECT_TRUE(model.PrepareRequest(request));
    // 0x41 is the packed day: 2025 leaves 1 when divided by 4, which sets bit 6, and the day is
    // 01. The new XOR is 0x31. An entry together with its own XOR cancels to zero, which is why
    // the closing byte stays 0x00.
    const uint8_t entrySum = 4 ^ 3 ^ 0x56 ^ 0x34 ^ 0x13 ^ 0x41 ^ 0x06 ^ 0x00;
    EXPECT_EQ(DataOf(request), (Bytes{0xD0, 10, 4, 3, 0x56, 0x34, 0x13, 0x41, 0x06, 0x00, entrySum, 0x00}));

    // Another tag, or a request too short for a clock, goes as it was built.
    const uint8_t other[] = {0xD0, 10, 5, 3, 1, 2, 3, 4, 5, 6, 7, 0};
    ByteBuffer untouched;
    untouched.areaKind = 2;
    untouched.Append(other, sizeof other);
    model.PrepareRequest(untouched);
    EXPECT_EQ(DataOf(untouched), Bytes(std::begin(other), std::end(other)));
    ByteBuffer cut;
    cut.areaKind = 2;
    // Eight bytes end in the middle of the time, so filling it in would write past the request.
    cut.Append(bytes, 8);
    model.PrepareRequest(cut);
    EXPECT_EQ(DataOf(cut), Bytes(bytes, bytes + 8));
}

TEST(Type2ModelRequests, AChannelIsEnabledByTheMaskOrByItsTypeCode) {
    ScopedConnection record;
    Type2DeviceState state(record.get());
    for (uint32_t n = 0; n < 6; ++n) {
        // release() gives up the factory result's hold on the channel, so the state has to own it
        // from here on.
        state.SetOwned(n, ChannelFactory(record.get(), 8, 1).release());
    }
    // Five codes that have a bit in the old channel byte and one, 61, that has none.
    const uint16_t codes[] = {16, 17, 18, 19, 24, 61};
    for (uint32_t n = 0; n < 6; ++n) {
        state.SetChannelTypeCode(n, codes[n]);
    }
    Type2Model model(record.get());
    SetVersions(model, {2, 4, 2, 52});
    // Tag 20: the old channel byte, read by type code: 16 bits 2-3, 17 bit 4, 18 bit 6, 19 bit 5, 24 bit 7.
    ByteBuffer reply = StatusReply(Entry(20, {0x00, 0x04 | 0x20 | 0x80}));
    model.OnReply(reply, nullptr);
    ASSERT_FALSE(model.MaskMode());
    const bool byType[] = {true, false, false, true, true, false};
    for (uint32_t n = 0; n < 6; ++n) {
        EXPECT_EQ(model.IsChannelEnabled(n, state), byType[n]) << n;
    }
    EXPECT_FALSE(model.IsChannelEnabled(7, state)) << "no channel";

    // Tag 9: a plain mask.
    ByteBuffer mask = StatusReply(Entry(9, {0x00, 0x05}));
    model.OnReply(mask, nullptr);
    ASSERT_TRUE(model.MaskMode());
    const bool byMask[] = {true, false, true, false, false, false};
    for (uint32_t n = 0; n < 6; ++n) {
        EXPECT_EQ(model.IsChannelEnabled(n, state), byMask[n]) << n;
    }
    // Channel 40 lies beyond the six that exist and beyond the width of the mask, and the answer
    // is a plain no.
    EXPECT_FALSE(model.IsChannelEnabled(40, state));
}

} // namespace
} // namespace kx::type2test
