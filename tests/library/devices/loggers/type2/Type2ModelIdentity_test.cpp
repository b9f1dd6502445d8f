/*
 * Checks the type-2 model against replies and memory blocks built by hand, comparing its verdict,
 * the versions it notes and the error code left in the connection record. A version reply sets the
 * link version and clears the firmware identification, which the identity text fills in
 * afterwards, so the order of the two matters. SetVersions skips both steps and puts the two
 * version pairs straight into a model. Models within a test share one connection record, so its
 * error code is usually reset or filled with a stale value before a call. The later tests pin down
 * the packed clock, the interval codes, the stamped defaults and the reply lengths.
 */
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type2/Type2ModelTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The type-2 model's identification: the version reply, the identity text and the firmware it accepts;
// and the small codes it shares with the decode and the encoder: the clock, the logging interval, the
// tags' reply lengths and the defaults stamped into the caller's records.
namespace kx::type2test {
namespace {

// Put into the record before a call: success has to reset it to 0 and failure has to replace it,
// so a call that leaves the record alone fails the test.
constexpr uint32_t kStale = 0x2000004C;

// 1 June 2025, 00:00:00 UTC.
constexpr int64_t kJune2025 = 1748736000;

// The version reply as the device hands it over: 0xA8, its length byte, the version byte and two more.
ByteBuffer VersionReply(uint8_t version, uint8_t command = 0xA8, uint32_t length = 5) {
    ByteBuffer reply;
    reply.areaKind = 2;
    reply.prefixLengths = 2;
    // The second byte counts the three behind it. The version is split into nibbles: 0x25 is 2.5
    // and 0x32 is 3.2.
    const uint8_t bytes[] = {command, 3, version, 0x75, 0x30};
    // A length of 4 drops the last byte while the length byte still says 3, which gives a reply
    // that ends too early.
    reply.Append(bytes, length);
    return reply;
}

// The identity block: the configuration page's first 16 bytes, the identity text first.
ByteBuffer IdentityBlock(const char* text, uint32_t area = 3, uint32_t size = 16) {
    ByteBuffer block = MemoryBlock(area, 0x7560, size);
    // The terminating zero is not copied. Taking the smaller size keeps a long text from running
    // past a short block.
    std::memcpy(block.Data(), text, std::min<size_t>(size, std::strlen(text)));
    return block;
}

// The firmware is judged twice per case, once from the model's own identification (null argument)
// and once from a caller's version record, and both must agree. Firmware 0.00, a model not
// identified yet, is accepted too.
TEST(Type2ModelIdentity, OnlyTheFirmwareTheModelKnowsIsAccepted) {
    const struct {
        uint16_t major;
        uint16_t minor;
        bool accepted;
        // The text the record must carry afterwards: the refused firmware with a two-digit minor,
        // so 3 and 2 give "3.02", and nothing after success.
        const char* context;
    } cases[] = {
        {0, 0, true, ""},       {2, 52, true, ""},     {3, 0, true, ""},       {3, 1, true, ""},
        {2, 51, false, "2.51"}, {3, 2, false, "3.02"}, {2, 53, false, "2.53"}, {1, 0, false, "1.00"},
        {4, 0, false, "4.00"},  {0, 1, false, "0.01"},
    };
    ScopedConnection record;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        Type2Model model(record.get());
        SetVersions(model, {2, 6, c.major, c.minor});
        ReportError(record.get(), kStale, 0, "stale");
        EXPECT_EQ(model.FormatFirmwareVersion(nullptr), c.accepted);
        EXPECT_EQ(record->errorCode, c.accepted ? 0u : kErrorInitialisedVersion);
        EXPECT_STREQ(record->errorContext, c.context);

        // The same firmware named by a caller's version record (its data version at 13 and 15).
        uint8_t versionRecord[22] = {22};
        // The first byte of the record is its own size, 22. Both version words are stored low byte
        // first.
        platform::StoreLE16(versionRecord + 13, c.major);
        platform::StoreLE16(versionRecord + 15, c.minor);
        Type2Model other(record.get());
        // This model holds 3.00, which is accepted, so a refusal below must come from the caller's
        // record and not from the model.
        SetVersions(other, {2, 6, 3, 0});
        ReportError(record.get(), kStale, 0, "stale");
        EXPECT_EQ(other.FormatFirmwareVersion(versionRecord), c.accepted);
        EXPECT_EQ(record->errorCode, c.accepted ? 0u : kErrorInitialisedVersion);
    }
    Type2Model model(record.get());
    // The size byte says 17, which would just cover the word at 15 (15 + 2 = 17), and the record
    // is still refused as a bad argument.
    uint8_t shortRecord[22] = {17};
    EXPECT_FALSE(model.FormatFirmwareVersion(shortRecord));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
}

TEST(Type2ModelIdentity, TheVersionReplyGivesTheVersionWords) {
    ScopedConnection record;
    {
        Type2Model model(record.get());
        // Version, firmware and id word all start out non-zero, so the zeros expected below show a
        // reset and not a model that was never touched.
        SetVersions(model, {1, 1, 3, 1});
        model.SetIdWord(9);
        ByteBuffer reply = VersionReply(0x25);
        EXPECT_TRUE(model.TakeIdentity(reply));
        EXPECT_EQ(model.VersionMajor(), 2);
        EXPECT_EQ(model.VersionMinor(), 5);
        EXPECT_EQ(model.IdWord(), 0);
        EXPECT_EQ(model.GetIdentMajor(), 0) << "identification waits for the identity text";
        EXPECT_EQ(model.Part().VersionMinor(), 0);
        EXPECT_EQ(model.OptionWord(), 8) << "no tag 111 below version 2.6";
    }
    {
        Type2Model model(record.get());
        // 0x32 is version 3.2, which is past 2.6, so the option word is 0 here where 2.5 gave 8.
        ByteBuffer reply = VersionReply(0x32);
        EXPECT_TRUE(model.TakeIdentity(reply));
        EXPECT_EQ(model.VersionMajor(), 3);
        EXPECT_EQ(model.VersionMinor(), 2);
        EXPECT_EQ(model.OptionWord(), 0);
    }
    // One byte short, the wrong command byte, and nothing at all. The loop takes copies because
    // the elements of an initializer list are const.
    for (ByteBuffer reply : {VersionReply(0x25, 0xA8, 4), VersionReply(0x25, 0xA9), ByteBuffer()}) {
        Type2Model model(record.get());
        record->errorCode = 0;
        EXPECT_FALSE(model.TakeIdentity(reply));
        EXPECT_EQ(record->errorCode, kErrorObjectMissing);
        // The version byte 0x25 is present in the first two replies, so a 0 here shows that a
        // refused reply leaves no version behind.
        EXPECT_EQ(model.VersionMajor(), 0);
    }
}

// The text has to be a leading byte, the brand word, a blank, and a firmware such as 2.52, 12
// bytes in all. The leading \x0b is 11, the length of "kelvra 2.52", but \x7F passes as well, so
// it is not compared. The escape ends before the k because k is no hex digit.
TEST(Type2ModelIdentity, TheIdentityTextNamesTheFirmware) {
    const struct {
        const char* name;
        ByteBuffer block;
        bool accepted;
        uint32_t code;
        // The firmware the model holds after the call. A readable but unknown one is kept although
        // the call fails (2.51), while an unreadable text leaves the 0.00 set beforehand.
        uint16_t major;
        uint16_t minor;
    } cases[] = {
        {"firmware 2.52", IdentityBlock("\x0bkelvra 2.52"), true, 0, 2, 52},
        {"brand word in capitals, any first byte", IdentityBlock("\x7FKELVRA 3.01"), true, 0, 3, 1},
        {"an unknown firmware", IdentityBlock("\x0bkelvra 2.51"), false, kErrorInitialisedVersion, 2, 51},
        {"a hyphen for the point", IdentityBlock("\x0bkelvra 3-00"), false, kErrorUserAreaInvalid, 0, 0},
        {"another brand", IdentityBlock("\x0bkelvin 3.00"), false, kErrorUserAreaInvalid, 0, 0},
        {"no blank after the brand", IdentityBlock("\x0bkelvra_3.00"), false, kErrorUserAreaInvalid, 0, 0},
        {"another area", IdentityBlock("\x0bkelvra 3.00", 4), false, kErrorObjectMissing, 0, 0},
        {"11 bytes", IdentityBlock("\x0bkelvra 3.0", 3, 11), false, kErrorObjectMissing, 0, 0},
    };
    ScopedConnection record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type2Model model(record.get());
        // Link version known and firmware still 0.00: the state a version reply leaves behind.
        SetVersions(model, {2, 6, 0, 0});
        ByteBuffer block = c.block;
        ReportError(record.get(), kStale);
        EXPECT_EQ(model.CompleteIdentity(block), c.accepted);
        EXPECT_EQ(record->errorCode, c.code);
        EXPECT_EQ(model.GetIdentMajor(), c.major);
        EXPECT_EQ(model.Part().VersionMinor(), c.minor);
        EXPECT_EQ(model.Part().IdWord(), 0);
    }

    // The text check itself takes any digits.
    ScopedConnection other;
    Type2Model model(other.get());
    ByteBuffer block = IdentityBlock("\x01KELVRA 2.05");
    Type2VersionRecord version;
    // Unlike CompleteIdentity, which refuses 2.51 above, this call does not compare the firmware
    // with the accepted ones. The two minor digits "05" read as 5.
    ASSERT_TRUE(model.CheckIdentification(&version, block));
    EXPECT_EQ(version.major, 2);
    EXPECT_EQ(version.minor, 5);
    EXPECT_EQ(version.third, 0);
}

// One packed clock and what it must decode to. A reference of 0 means that the caller has no year
// to offer, and the expected date is left empty where an error code is given.
struct ClockCase {
    const char* name;
    Versions versions;
    // Second, minute, hour, day and month in packed decimal. The top two bits of the day byte are
    // the year's place in its four-year cycle: 0xC5 is binary 11 000101, so year 3 and day 5.
    uint8_t bytes[5];
    uint16_t reference;
    uint32_t code; // 0: decoded
    DateTimeValue expected;
};

DateTimeValue Date(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
    // The fields not set below stay zero, day of week and milliseconds among them, as the decode
    // must leave them.
    DateTimeValue value{};
    value.year = year;
    value.month = month;
    value.day = day;
    value.hour = hour;
    value.minute = minute;
    value.second = second;
    return value;
}

// Year bits 3 within 2024 to 2027 give the candidate 2027. The reference 2023 also leaves 3 when
// divided by 4 and replaces it, whereas 2025 leaves 1 and does not. Below version 2.5 a candidate
// later than the reference drops by four, 2027 to 2023. For the month the low five bits count:
// 0xF2 keeps 0x12, December. 0x69 is year 1 and day 29, and 2025 has no 29 February.
TEST(Type2ModelIdentity, TheClockIsPackedDecimalInAFourYearCycle) {
    const ClockCase cases[] = {
        {"the cycle from the current year",
         {2, 6, 3, 0},
         {0x56, 0x34, 0x12, 0xC5, 0x07},
         0,
         0,
         Date(2027, 7, 5, 12, 34, 56)},
        {"the reference year when it is in the cycle",
         {2, 5, 3, 0},
         {0x56, 0x34, 0x12, 0xC5, 0x07},
         2023,
         0,
         Date(2023, 7, 5, 12, 34, 56)},
        {"a reference year out of the cycle keeps the candidate",
         {2, 5, 3, 0},
         {0x56, 0x34, 0x12, 0xC5, 0x07},
         2025,
         0,
         Date(2027, 7, 5, 12, 34, 56)},
        {"below 2.5 a later candidate goes back a cycle",
         {2, 4, 3, 0},
         {0x56, 0x34, 0x12, 0xC5, 0x07},
         2025,
         0,
         Date(2023, 7, 5, 12, 34, 56)},
        {"the month's top three bits are not the month",
         {2, 6, 3, 0},
         {0x00, 0x00, 0x00, 0x01, 0xF2},
         0,
         0,
         Date(2024, 12, 1, 0, 0, 0)},
        {"29 February of a leap year",
         {2, 6, 3, 0},
         {0x59, 0x59, 0x23, 0x29, 0x02},
         0,
         0,
         Date(2024, 2, 29, 23, 59, 59)},
        {"month 0", {2, 6, 3, 0}, {0x00, 0x00, 0x00, 0x01, 0x00}, 0, kErrorMemoryCorrupt, {}},
        {"month 13", {2, 6, 3, 0}, {0x00, 0x00, 0x00, 0x01, 0x13}, 0, kErrorMemoryCorrupt, {}},
        {"day 0", {2, 6, 3, 0}, {0x00, 0x00, 0x00, 0x00, 0x01}, 0, kErrorMemoryCorrupt, {}},
        {"31 June", {2, 6, 3, 0}, {0x00, 0x00, 0x00, 0x31, 0x06}, 0, kErrorMemoryCorrupt, {}},
        {"29 February of a common year", {2, 6, 3, 0}, {0x00, 0x00, 0x00, 0x69, 0x02}, 0, kErrorMemoryCorrupt, {}},
        {"hour 24", {2, 6, 3, 0}, {0x00, 0x00, 0x24, 0x01, 0x01}, 0, kErrorMemoryCorrupt, {}},
        {"a second that is no decimal", {2, 6, 3, 0}, {0x5A, 0x00, 0x00, 0x01, 0x01}, 0, kErrorMemoryCorrupt, {}},
    };
    // The cycle is worked out from the current year, so without a fixed clock the expected years
    // would go wrong as time passes.
    platform::FakeWallClock clock(kJune2025);
    platform::ScopedWallClock useClock(clock);
    ScopedConnection record;
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        // A valid date that none of the cases decodes to, so a partly written output would show.
        DateTimeValue out = Date(1999, 1, 1, 1, 1, 1);
        record->errorCode = 0;
        EXPECT_EQ(model.DecodeClockTime(&out, c.bytes, c.reference), c.code == 0);
        EXPECT_EQ(record->errorCode, c.code);
        if (c.code == 0) {
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(out.dayOfWeek, 0);
            EXPECT_EQ(out.milliseconds, 0);
        } else {
            EXPECT_EQ(out, Date(1999, 1, 1, 1, 1, 1)) << "a failed decode leaves the output";
        }
    }
    Type2Model model(record.get());
    DateTimeValue out{};
    const uint8_t bytes[5] = {};
    // Null pointers are told apart from bad clock bytes: they give kErrorBadArgument, where an
    // impossible date gives kErrorMemoryCorrupt.
    EXPECT_FALSE(model.DecodeClockTime(nullptr, bytes, 0));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
    EXPECT_FALSE(model.DecodeClockTime(&out, nullptr, 0));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
}

TEST(Type2ModelIdentity, TheIntervalCodeReadsAsSeconds) {
    const struct {
        // A packed-decimal count and its unit: 0 to 2 are seconds, 3 minutes, 4 hours, 5 and 7
        // days. 0x15 with unit 3 is 15 * 60 = 900, and 0x02 with unit 7 is 2 * 86400 = 172800. A
        // count of zero reads as 1 second, even with the unit 0xFF.
        uint8_t bytes[2];
        uint32_t seconds;
    } cases[] = {
        {{0x00, 0x03}, 1},  {{0x00, 0xFF}, 1},  {{0x15, 0x03}, 900},   {{0x02, 0x07}, 172800},  {{0x45, 0x00}, 45},
        {{0x45, 0x01}, 45}, {{0x45, 0x02}, 45}, {{0x12, 0x04}, 43200}, {{0x99, 0x05}, 8553600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeLoggingInterval(c.bytes), c.seconds) << std::hex << int{c.bytes[0]} << " " << int{c.bytes[1]};
    }
}

// An interval the code cannot hold gets the nearest code it can, and says so: 150 seconds is not 99 seconds,
// and 0 seconds is not a day.
TEST(Type2ModelIdentity, AnIntervalIsCodedAsTheNearestCodeAndSaysWhenItIsNotExact) {
    // The count has two digits, so 120 seconds has to become 2 minutes, and 7200, being 120
    // minutes, becomes 2 hours. 150 lies halfway between 120 and 180 and takes the lower. 100 is
    // nearer to 99 seconds than to 2 minutes, and 6000 nearer to 99 minutes than to 2 hours. Above
    // 99 days the code stays at 99 days.
    const struct {
        uint32_t seconds;
        uint8_t bytes[2];
        // The seconds the returned code stands for, so a caller can see what the logger will use
        // when the interval is not exact.
        uint32_t coded;
        bool exact;
    } cases[] = {
        {1, {0x01, 0x02}, 1, true},
        {90, {0x90, 0x02}, 90, true},
        {120, {0x02, 0x03}, 120, true},
        {3600, {0x60, 0x03}, 3600, true},
        {7200, {0x02, 0x04}, 7200, true},
        {8553600, {0x99, 0x05}, 8553600, true},
        {150, {0x02, 0x03}, 120, false},
        {0, {0x01, 0x02}, 1, false},
        {100, {0x99, 0x02}, 99, false},
        {6000, {0x99, 0x03}, 5940, false},
        {9000000, {0x99, 0x05}, 8553600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const Type2IntervalCode code = EncodeLoggingInterval(c.seconds);
        EXPECT_EQ(code.bytes[0], c.bytes[0]);
        EXPECT_EQ(code.bytes[1], c.bytes[1]);
        EXPECT_EQ(code.seconds, c.coded);
        EXPECT_EQ(code.exact, c.exact);
        EXPECT_EQ(DecodeLoggingInterval(code.bytes), code.seconds) << "the code reads back as what it says";
    }
}

// Each field goes in only where the caller's record holds all of it: short records are not written past
// their end.
TEST(Type2ModelIdentity, DefaultsAreStampedOnlyInsideEachRecord) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {3, 0, 3, 0});
    // A record starts with its own size and is 0xAA elsewhere. An untouched field therefore reads
    // 0xAAAA, and a masked one shows which bits were cleared.
    const auto makeRecord = [](uint32_t size) {
        Bytes bytes(size, 0xAA);
        platform::StoreLE32(bytes.data(), size);
        return bytes;
    };
    const auto u32 = [](const Bytes& bytes, size_t at) { return platform::LoadLE32(bytes.data() + at); };
    const auto u16 = [](const Bytes& bytes, size_t at) { return platform::LoadLE16(bytes.data() + at); };

    Bytes about = makeRecord(152);
    // 166 is two bytes short of 164 + 4, as 60 is of 58 + 4 for the settings, so both records end
    // in the middle of a field.
    Bytes shortStatus = makeRecord(166);
    Bytes settings = makeRecord(60);
    Bytes family = makeRecord(2132);
    InformationRequest request;
    request.about = about.data();
    request.information = shortStatus.data();
    request.memory = settings.data();
    request.display = family.data();
    EXPECT_TRUE(model.FillInfoDefaults(request));

    EXPECT_EQ(u32(about, 4), 2u);
    EXPECT_EQ(u32(family, 4), 2u);
    EXPECT_EQ(u32(shortStatus, 4), 2u);
    EXPECT_EQ(u32(shortStatus, 16), 0u);
    EXPECT_EQ(u32(shortStatus, 20), 30000u);
    // This word is masked, not overwritten: 0xAAAA & 0x3C7D is 0x2828. The long record further
    // down uses 0xFC7D, which spares the top two bits as well and gives 0xA828.
    EXPECT_EQ(u16(shortStatus, 24), 0xAAAA & 0x3C7D);
    EXPECT_EQ(u32(shortStatus, 44), 0u);
    EXPECT_EQ(u16(shortStatus, 164), 0xAAAA) << "a u32 at 164 does not fit in 166 bytes";
    EXPECT_EQ(u32(settings, 4), 30000u);
    EXPECT_EQ(u16(settings, 8), 3) << "capabilities 7 and 41";
    // 99 days, the longest interval the two-byte code can hold.
    EXPECT_EQ(u32(settings, 12), 8553600u);
    EXPECT_EQ(u32(settings, 16), 1u);
    // Bit 3 alone is cleared: 0xAAAA becomes 0xAAA2.
    EXPECT_EQ(u16(settings, 28), 0xAAAA & ~0x0008);
    EXPECT_EQ(u16(settings, 58), 0xAAAA) << "a u32 at 58 does not fit in 60 bytes";

    // The full sizes get every field.
    Bytes longStatus = makeRecord(264);
    Bytes fullSettings = makeRecord(74);
    Bytes tinyStatus = makeRecord(22);
    InformationRequest full;
    full.information = longStatus.data();
    full.memory = fullSettings.data();
    EXPECT_TRUE(model.FillInfoDefaults(full));
    // 260 + 4 = 264, so the last field just fits.
    EXPECT_EQ(u32(longStatus, 260), 0u);
    EXPECT_EQ(u16(longStatus, 24), 0xAAAA & 0xFC7D);
    EXPECT_EQ(u32(longStatus, 44), 0xAAAAAAAAu) << "the long form keeps 44";
    EXPECT_EQ(u32(fullSettings, 58), 0u);
    EXPECT_EQ(u32(fullSettings, 62), 0u);

    InformationRequest tiny;
    tiny.information = tinyStatus.data();
    EXPECT_TRUE(model.FillInfoDefaults(tiny));
    EXPECT_EQ(u32(tinyStatus, 16), 0u);
    // The u32 at 20 would end at 24. The two bytes that do exist there stay as they were, since a
    // field is written whole or not at all.
    EXPECT_EQ(u16(tinyStatus, 20), 0xAAAA) << "nothing past 22 bytes";

    // A request that names no records succeeds: absent ones are passed over.
    InformationRequest none;
    EXPECT_TRUE(model.FillInfoDefaults(none));
}

// The lengths fit a whole reply entry made of tag, word count, two-byte words and an XOR byte. The
// clock has three words, 1 + 1 + 6 + 1 = 9, and tag 7 grows from 5 to 7 when its address grows
// from two bytes to four.
TEST(Type2ModelIdentity, EachTagAddsItsTimingItemAndReplyLength) {
    const struct {
        const char* name;
        Versions versions;
        uint32_t tag;
        uint32_t length;
        int16_t timingItem;
    } cases[] = {
        {"tag 0", {2, 6, 2, 52}, 0, 5, 23},
        {"the clock", {2, 6, 2, 52}, 4, 9, 37},
        {"tag 7 with two-byte addresses", {2, 6, 2, 52}, 7, 5, 34},
        {"tag 7 with four-byte addresses", {3, 2, 3, 1}, 7, 7, 34},
        {"a channel tag below version 3", {2, 6, 2, 52}, 85, 21, 40},
        {"a channel tag from version 3", {3, 2, 3, 1}, 89, 31, 40},
        {"tag 110 below version 3", {2, 6, 2, 52}, 110, 5, 39},
        {"tag 110 from version 3", {3, 0, 3, 0}, 110, 13, 39},
        {"tag 111 from version 3", {3, 0, 3, 0}, 111, 11, 16},
        {"tag 111 below version 3", {2, 6, 2, 52}, 111, 9, 16},
        {"tag 117", {2, 6, 2, 52}, 117, 19, 17},
        {"a counter date", {3, 2, 3, 1}, 62, 5, 36},
        {"tag 26", {2, 6, 2, 52}, 26, 7, 24},
        {"tag 29", {2, 6, 2, 52}, 29, 5, 43},
    };
    ScopedConnection record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        ByteBuffer request;
        // With one item present and the length starting at 1, the checks show that the call
        // appends an item and adds to the length instead of setting them.
        request.AddItem(15, 1);
        uint32_t length = 1;
        ASSERT_TRUE(model.AddItemRequest(request, length, c.tag));
        EXPECT_EQ(length, 1 + c.length);
        ASSERT_EQ(request.itemCount, 2);
        EXPECT_EQ(request.waitItems[1], c.timingItem);
        EXPECT_EQ(Type2Model::TimingItemForTag(c.tag), c.timingItem);
        EXPECT_EQ((request.flags & 0x0004) != 0, c.tag == 4) << "the clock marks its request";
    }
    Type2Model model(record.get());
    ByteBuffer request;
    uint32_t length = 0;
    for (uint32_t tag : {27u, 28u, 30u, 74u, 112u, 116u, 255u}) {
        record->errorCode = 0;
        EXPECT_FALSE(model.AddItemRequest(request, length, tag)) << tag;
        EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    }
    // The refused tags added neither length nor items, so a failed call leaves the request as it
    // was.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(request.itemCount, 0);
}

} // namespace
} // namespace kx::type2test
