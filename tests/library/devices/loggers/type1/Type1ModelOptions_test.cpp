/*
 * Drives one Type1Model through hand-built memory blocks and compares what it returns, stores and
 * reports as an error. A case usually picks a logger generation and revision first, then sets the
 * start options, block bytes or clock it depends on, and then makes the call. The loops reuse the
 * fixture's model, so what one case sets stays until a later one overwrites it. Clock answers are
 * taken against a fake wall clock, so they do not move with the host's time.
 */
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type1/Type1Records.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type1/Type1ItemsTesting.h"

#include <gtest/gtest.h>

// The logging options, the interval, write pieces, the data-area write request, the data-area record
// check, the logger's clock by time source, the alarm flags and the 11-point table.
namespace kx::type1test {
namespace {

constexpr Identity G1r0{1, 0, 0}, G1r1{1, 1, 0};
constexpr Identity G2r0{2, 0, 0}, G2r1{2, 1, 0}, G2r4{2, 4, 0};
constexpr Identity G3r0{3, 0, 0}, G3r3{3, 3, 0};
constexpr Identity G4{4, 0, 0};
constexpr Identity G9{9, 0, 0};
constexpr Identity G5{5, 0, 0};

class Type1Options : public ::testing::Test {
protected:
    // Gives generations 2 to 4 a data area at kDataStart and the others none, then clears the
    // error code so that Error() reports what happened after this call. Start options, time source
    // and clock offset are not set here; a test that depends on them sets them itself.
    void Use(Identity identity) {
        SetIdentity(model_, identity);
        const bool middle = identity.generation >= 2 && identity.generation <= 4;
        model_.SetDataAreaStart(middle ? kDataStart : 0);
        connection_->errorCode = 0;
    }
    uint32_t Error() const { return connection_->errorCode; }

    ScopedConnection connection_;
    TestModel model_{connection_.get()};
};

struct FlagCase {
    const char* name;
    Identity identity;
    uint16_t startOptions;
    uint32_t option;
    uint32_t channel;
    uint8_t byte4; // configuration byte 4 (item 47 in bit 0)
    uint32_t expected;
};

// Option 1 shows the choice of source: 2.4 with start options 0x04 and byte 4 at 0 answers 0, so
// item 47 wins over bit 2, while 1.1 with the same 0x04 answers 1. On a one-channel logger option
// 4 does not follow the word: 0x00 still gives 1 for channel 0, and 0xFF gives 0 for channel 1.
const FlagCase kFlagCases[] = {
    {"0 is bit 7", G1r0, 0x80, 0, 0, 0, 1},
    {"0 clear", G1r0, 0x7F, 0, 0, 0, 0},
    {"1 without capability 7", G1r0, 0x04, 1, 0, 1, 0},
    {"1 from item 47 when it can be read", G2r4, 0x04, 1, 0, 0, 0},
    {"1 from item 47 set", G2r4, 0x00, 1, 0, 1, 1},
    {"1 from bit 2 without item 47", G1r1, 0x04, 1, 0, 0, 1},
    {"2 is bit 5", G4, 0x20, 2, 0, 0, 1},
    {"3 with capability 53 is bit 2", G9, 0x04, 3, 0, 0, 1},
    {"3 without capability 53", G1r1, 0x04, 3, 0, 0, 0},
    {"4 on a one-channel logger, channel 0", G1r0, 0x00, 4, 0, 0, 1},
    {"4 on a one-channel logger, channel 1", G1r0, 0xFF, 4, 1, 0, 0},
    {"4 channel 0 is bit 0", G2r0, 0x01, 4, 0, 0, 1},
    {"4 channel 0 clear", G2r0, 0x02, 4, 0, 0, 0},
    {"4 channel 1 is bit 1", G2r0, 0x02, 4, 1, 0, 1},
    {"5 is bit 6", G3r0, 0x40, 5, 0, 0, 1},
    {"6 with capability 41 is bit 4", G4, 0x10, 6, 0, 0, 1},
    {"6 without capability 41", G9, 0x10, 6, 0, 0, 0},
    {"7 with capability 41 is bit 3", G3r3, 0x08, 7, 0, 0, 1},
    {"7 without capability 41", G1r0, 0x08, 7, 0, 0, 0},
    {"no option 8", G4, 0xFF, 8, 0, 0xFF, 0},
};

TEST_F(Type1Options, FlagOption) {
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.name);
        Use(c.identity);
        model_.SetStartOptions(c.startOptions);
        ByteBuffer block = ConfigurationBlock(96);
        At(block, 4) = c.byte4;
        EXPECT_EQ(model_.FlagOption(block, c.option, c.channel), c.expected);
    }
}

// One write through SetOption: the word before, the arguments, the returned result and the word
// after. byte4 defaults to 0, so a case that does not name it also demands that configuration byte
// 4 ends at 0.
struct SetCase {
    const char* name;
    Identity identity;
    uint16_t before;
    uint32_t option;
    uint32_t value;
    uint32_t channel;
    uint32_t result;
    uint16_t after;
    uint8_t byte4 = 0;
};

// A result of 0 does not mean that nothing changed: generation 9 returns 0 for options 6 and 7,
// yet 0x10 and 0x08 become 0x00, whereas 1.0 returns 0 and keeps 0x10. Item 47 is one bit, so the
// value 5 is stored as 1. Clearing option 4 for channel 1 takes 0x03 to 0x01 and leaves channel
// 0's bit alone.
const SetCase kSetCases[] = {
    {"0 sets bit 7", G1r0, 0x00, 0, 1, 0, 1, 0x80},
    {"0 clears bit 7", G1r0, 0xFF, 0, 0, 0, 1, 0x7F},
    {"1 without capability 7", G1r0, 0x00, 1, 1, 0, 0, 0x00},
    {"1 goes to item 47", G2r4, 0x00, 1, 5, 0, 1, 0x00, 0x01},
    {"1 without item 47 sets bit 2", G1r1, 0x00, 1, 1, 0, 1, 0x04},
    {"2 bit 5", G2r0, 0x00, 2, 1, 0, 1, 0x20},
    {"3 with capability 53", G9, 0x00, 3, 1, 0, 1, 0x04},
    {"3 without capability 53", G1r1, 0x00, 3, 1, 0, 0, 0x00},
    {"4 channel 0", G1r0, 0x00, 4, 1, 0, 1, 0x01},
    {"4 channel 1 of a one-channel logger", G1r0, 0x00, 4, 1, 1, 0, 0x00},
    {"4 channel 1", G4, 0x03, 4, 0, 1, 1, 0x01},
    {"5 bit 6", G3r0, 0x00, 5, 1, 0, 1, 0x40},
    {"6 with capability 41", G4, 0x00, 6, 1, 0, 1, 0x10},
    {"6 with capability 11 alone clears", G9, 0x10, 6, 1, 0, 0, 0x00},
    {"6 with neither", G1r0, 0x10, 6, 1, 0, 0, 0x10},
    {"7 with capability 41", G3r3, 0x00, 7, 1, 0, 1, 0x08},
    {"7 with capability 11 alone clears", G9, 0x08, 7, 1, 0, 0, 0x00},
    {"no option 9", G4, 0x00, 9, 1, 0, 0, 0x00},
};

TEST_F(Type1Options, SetOption) {
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.name);
        Use(c.identity);
        model_.SetStartOptions(c.before);
        ByteBuffer block = ConfigurationBlock(96);
        EXPECT_EQ(model_.SetOption(block, c.option, c.value, c.channel), c.result);
        EXPECT_EQ(model_.StartOptions(), c.after);
        EXPECT_EQ(At(block, 4), c.byte4);
    }
}

TEST_F(Type1Options, SampleInterval) {
    uint32_t seconds = 0;
    Use(G1r0);
    ByteBuffer small = ConfigurationBlock(48);
    At(small, 4) = 15;
    ASSERT_TRUE(model_.SampleInterval(&seconds, small));
    EXPECT_EQ(seconds, 900u); // minutes without option 3
    Use(G2r4);
    ByteBuffer block = ConfigurationBlock(96);
    At(block, 5) = 0; // counts as 1
    model_.SetStartOptions(0x04);
    ASSERT_TRUE(model_.SampleInterval(&seconds, block));
    EXPECT_EQ(seconds, 1u);
    // With bit 2 clear the same byte counts minutes, so the 0 taken as 1 becomes 60 s.
    model_.SetStartOptions(0);
    ASSERT_TRUE(model_.SampleInterval(&seconds, block));
    EXPECT_EQ(seconds, 60u);
    EXPECT_FALSE(model_.SampleInterval(nullptr, block));
    ByteBuffer data = DataAreaBlock();
    EXPECT_FALSE(model_.SampleInterval(&seconds, data));
}

struct LengthCase {
    Identity identity;
    uint32_t address;
    uint32_t expected;
};

// The length runs from the address to the end of its page, capped at the logger's largest write.
// On 2.1 the page is 32 bytes and the cap 16: address 28 leaves 4, and 33 leaves 31, cut to 16. On
// 1.0 and 9 the page is 16 and the cap 9, so 10 gives 6 and 15 gives 1. Generation 5 gets 0, which
// MakeWriteBlock turns into a refusal.
TEST_F(Type1Options, WriteLength) {
    const LengthCase cases[] = {
        {G2r1, 28, 4}, {G2r1, 0, 16}, {G2r1, 33, 16}, {G2r0, 0, 9}, {G2r0, 30, 2}, {G3r0, 64, 9}, {G3r3, 80, 16},
        {G1r0, 10, 6}, {G1r0, 0, 9},  {G9, 15, 1},    {G9, 32, 9},  {G4, 40, 16},  {G4, 2046, 2}, {G5, 0, 0},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.identity.generation) + "." + std::to_string(c.identity.revision) + " at " +
                     std::to_string(c.address));
        Use(c.identity);
        EXPECT_EQ(model_.WriteLength(c.address), c.expected);
    }
}

TEST_F(Type1Options, MakeWriteBlock) {
    Use(G4);
    const uint8_t data[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    ByteBuffer block;
    block.address = kDataStart + 28; // 2044: the page ends 4 bytes on
    // Five bytes are offered and four are taken, those that fit before 2048, so that one write
    // stays within its page.
    ASSERT_TRUE(model_.MakeWriteBlock(block, data, sizeof data));
    EXPECT_EQ(block.areaKind, Type1Model::kAreaData);
    EXPECT_EQ(block.address, kDataStart + 28);
    EXPECT_EQ(block.regionLength, 4u);
    EXPECT_EQ(block.itemCount, 0);
    EXPECT_EQ(block.replyChecksumType, 2);
    EXPECT_EQ(block.exchangeSelector, 1);
    EXPECT_EQ(block.PayloadOffset(), 4u);
    ASSERT_EQ(block.Length(), 8u);
    EXPECT_EQ(block.Data()[0], 0xE7);
    EXPECT_EQ(block.Data()[1], 6);
    EXPECT_EQ(block.Data()[2], 0x07); // 2044, high byte first on generations 2 to 4
    EXPECT_EQ(block.Data()[3], 0xFC);
    EXPECT_EQ(Bytes(block.Data() + 4, block.Data() + 8), (Bytes{0x11, 0x22, 0x33, 0x44}));

    // Generation 1: 300 is A2 2C; the page of 16 ends 4 bytes on.
    Use(G1r0);
    // 300 is 256 + 44: the 44 is the 2C, and the 256 shows in the A2 ahead of it. The address lies
    // 12 bytes into its page, so the five bytes are again cut to four.
    ByteBuffer small;
    small.address = 300;
    ASSERT_TRUE(model_.MakeWriteBlock(small, data, sizeof data));
    EXPECT_EQ(Bytes(small.Data(), small.Data() + small.Length()), (Bytes{0xE7, 6, 0xA2, 0x2C, 0x11, 0x22, 0x33, 0x44}));

    ByteBuffer none;
    EXPECT_FALSE(model_.MakeWriteBlock(none, nullptr, 4));
    EXPECT_EQ(Error(), kErrorBadArgument);
    // Nothing to write: refused, never a block of no length.
    Use(G4);
    EXPECT_FALSE(model_.MakeWriteBlock(none, data, 0));
    EXPECT_EQ(Error(), kErrorInvalidItem);
    EXPECT_EQ(none.Length(), 0u);
    // WriteLength is 0 for this generation, so even five good bytes leave nothing to send and the
    // block stays empty.
    Use(G5);
    EXPECT_FALSE(model_.MakeWriteBlock(none, data, 5));
    EXPECT_EQ(Error(), kErrorInvalidItem);
    EXPECT_EQ(none.Length(), 0u);
}

// The record in the data area: length 19 (high byte first), kind 1, 15 bytes, the one-byte sum of the 18.
Bytes DataRecord(uint16_t length, uint8_t kind, bool goodSum = true) {
    Bytes record = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), kind};
    for (uint8_t i = 0; i < 15; ++i) {
        record.push_back(static_cast<uint8_t>(0x30 + i));
    }
    // Summed after the header is in place, so a record with a wrong length or kind still has a
    // matching sum and has to be refused for that field alone. For length 19 and kind 1 the bytes
    // add up to 845, 0x34D, and the last byte is 0x4D.
    uint32_t sum = 0;
    for (uint8_t byte : record) {
        sum += byte;
    }
    record.push_back(static_cast<uint8_t>(sum + (goodSum ? 0 : 1)));
    return record;
}

TEST_F(Type1Options, CheckDataAreaRecord) {
    struct Case {
        const char* name;
        Bytes record;
        uint32_t region;
        bool accepted;
    };
    const Case cases[] = {
        {"a sound record", DataRecord(19, 1), 32, true},
        {"length 18", DataRecord(18, 1), 32, false},
        {"kind 2", DataRecord(19, 2), 32, false},
        {"a bad sum", DataRecord(19, 1, false), 32, false},
        {"a block without the whole record", DataRecord(19, 1), 18, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(G2r1);
        ByteBuffer block = MemoryBlock(Type1Model::kAreaData, kDataStart, c.region);
        // Bounded by the region, because the last case has 18 bytes of room for a 19-byte record.
        std::memcpy(block.Data(), c.record.data(), std::min<size_t>(c.record.size(), c.region));
        EXPECT_EQ(model_.CheckDataAreaRecord(block), c.accepted);
        // The accepted case runs first, so the zeros expected afterwards also show that a refusal
        // leaves no length or kind behind from an earlier record.
        EXPECT_EQ(model_.DataRecordLength(), c.accepted ? 19 : 0);
        EXPECT_EQ(model_.DataRecordKind(), c.accepted ? 1 : 0);
    }
    Use(G1r0); // no data area
    ByteBuffer block = MemoryBlock(Type1Model::kAreaData, 0, 32);
    EXPECT_FALSE(model_.CheckDataAreaRecord(block));
}

DateTimeValue Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
    DateTimeValue value{};
    value.year = year;
    value.month = month;
    value.day = day;
    value.hour = hour;
    value.minute = minute;
    value.second = second;
    return value;
}

void ExpectTime(const DateTimeValue& t, const DateTimeValue& expected) {
    EXPECT_EQ(
        std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second),
        std::make_tuple(expected.year, expected.month, expected.day, expected.hour, expected.minute, expected.second));
}

TEST_F(Type1Options, ClockTimeBySource) {
    // 2026-03-04 10:21:35 UTC, a zone one hour east.
    platform::FakeWallClock clock(1772619695);
    // Minutes to add to local time to get UTC: -60 makes 10:21 UTC read 11:21 locally.
    clock.SetZone(-60);
    platform::ScopedWallClock installed(clock);
    Use(G2r4);
    DateTimeValue time{};

    // 0: the status reply's minute count from 2022 (year offset 32), 10:20 and 30 s when the reply was
    // applied at 10:20:00; 95 s later, one hour of time-zone offset on.
    model_.SetTimeSource(Type1Model::kTimeLogger);
    // 2193740 minutes are 1523 days and 620 minutes, which from 2022-01-01 is 2026-03-04 10:20.
    // With 30 s, the 95 s elapsed on the host and 3600 s of zone, the answer is 11:22:05.
    model_.SetStatusValue(2193740);
    model_.SetStatusSeconds(30);
    model_.SetConfigurationTime(Time(2026, 3, 4, 10, 20, 0));
    model_.SetZoneOffset(3600);
    ASSERT_TRUE(model_.ClockTime(&time, 32));
    ExpectTime(time, Time(2026, 3, 4, 11, 22, 5));

    model_.SetTimeSource(Type1Model::kTimeHostLocal);
    ASSERT_TRUE(model_.ClockTime(&time, 0));
    ExpectTime(time, Time(2026, 3, 4, 11, 21, 35));

    model_.SetTimeSource(Type1Model::kTimeHostUtc);
    ASSERT_TRUE(model_.ClockTime(&time, 0));
    ExpectTime(time, Time(2026, 3, 4, 10, 21, 35));

    model_.SetTimeSource(Type1Model::kTimeHostShifted);
    // The offset is taken away from the host's UTC time: 10:21:35 less 125 s is 10:19:30. A
    // negative offset therefore moves the result forward.
    model_.SetClockOffset(125);
    ASSERT_TRUE(model_.ClockTime(&time, 0));
    ExpectTime(time, Time(2026, 3, 4, 10, 19, 30));
    model_.SetClockOffset(INT32_MIN); // about 68 years on, without overflow
    ASSERT_TRUE(model_.ClockTime(&time, 0));
    EXPECT_EQ(time.year, 2094);

    model_.SetTimeSource(4);
    // Holds the last good answer, to show that the refused call leaves the caller's value alone.
    const DateTimeValue before = time;
    EXPECT_FALSE(model_.ClockTime(&time, 0));
    EXPECT_EQ(Error(), kErrorInvalidItem);
    EXPECT_TRUE(time == before);
}

TEST_F(Type1Options, FillAlarmFlags) {
    namespace alarm = type1records::alarm;
    uint8_t record[alarm::kSize];
    const auto word = [&record](uint32_t at) { return platform::LoadLE16(record + at); };

    // Generation 2.1: items 2 and 6 set for the first channel (byte 7 bits 5 and 2), alarm count 3.
    Use(G2r1);
    ByteBuffer block = DataAreaBlock();
    At(block, kDataStart + 7) = 0x24;
    At(block, kDataStart + 12) = 0x33;
    // The 0xAA fill tells written words from untouched ones. kAnswered comes back as 0xAAAB, so
    // bit 0 was added to the word and its other bits were kept.
    std::memset(record, 0xAA, sizeof record);
    ASSERT_TRUE(model_.FillAlarmFlags(record, sizeof record, 0, block));
    EXPECT_EQ(word(alarm::kSupported), 15);
    EXPECT_EQ(word(alarm::kFlags), 5);
    EXPECT_EQ(word(alarm::kCount), 4); // item 3, and one more: capability 22 does not answer
    EXPECT_EQ(word(alarm::kLimit), 0); // cleared with it
    EXPECT_EQ(word(alarm::kSecond), 0);
    EXPECT_EQ(word(alarm::kAnswered), 0xAAAB); // capability 23 answered

    // Generation 4 (capability 43): bit 5 beside bit 0; the second channel's bits 4 and 3 (items 4 and 9).
    Use(G4);
    // The block is reused, so bytes 7 and 12 still hold the values set above; flag bit 2, set for
    // the first channel, must be absent for the second.
    At(block, kDataStart + 11) = 0x38;
    At(block, kDataStart + 13) = 0x10;
    std::memset(record, 0, sizeof record);
    ASSERT_TRUE(model_.FillAlarmFlags(record, sizeof record, 1, block));
    // 47 is the earlier 15 plus bit 5. The record was zeroed this time, so kAnswered is exactly
    // its bit 0.
    EXPECT_EQ(word(alarm::kSupported), 47);
    EXPECT_EQ(word(alarm::kFlags), 1 | 2 | 8 | 32);
    EXPECT_EQ(word(alarm::kCount), 2);
    EXPECT_EQ(word(alarm::kAnswered), 1);

    EXPECT_FALSE(model_.FillAlarmFlags(record, alarm::kSize - 1, 0, block));
}

// The twelve bytes are a signed reference, where 0xF6 is -10, and 11 unsigned values, 255
// included. The abscissas are not in the source: the model lays them out from 0 to 100 in steps of
// 10. The third argument may be null for these generations.
TEST_F(Type1Options, ReadPointTableOfGenerations1And2) {
    const uint8_t source[12] = {0xF6, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255};
    for (Identity identity : {G1r0, G2r4}) {
        Use(identity);
        Type1Model::PointTable table;
        ASSERT_TRUE(model_.ReadPointTable(table, source, nullptr));
        EXPECT_EQ(table.reference, -10.0);
        EXPECT_EQ(table.count, 11);
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(table.values[i], source[i + 1]);
            EXPECT_EQ(table.abscissas[i], 10.0 * i);
        }
    }
    Type1Model::PointTable table;
    EXPECT_FALSE(model_.ReadPointTable(table, nullptr, nullptr));
}

} // namespace
} // namespace kx::type1test
