/*
 * These tests drive a Type4Model directly and judge it by its answers, by the bytes it writes to a
 * caller's buffer and by the error code and context it leaves in its connection record. Each test
 * starts with a new record and model. The table tests run all their rows on that one model, so a
 * row first sets the version, word or option byte it depends on. Buffers and error codes are
 * filled with marker values before a call, which makes a missing or an unwanted write show.
 */
#include "core/base/ErrorCodes.h"
#include "core/models/DeviceModel.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/type4/Type4ItemsTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The type-4 model's identity, capabilities, version check, memory size and options.
namespace kx::type4test {
namespace {

class Type4ModelTest : public ::testing::Test {
protected:
    // Declared before the model, which is built from record.get(): members are initialised in this
    // order and destroyed in reverse, so the record outlives the model.
    ScopedConnection record;
    Type4Model model{record.get()};
};

TEST_F(Type4ModelTest, IdentityCodesAndVersionText) {
    EXPECT_EQ(model.GetTypeCode(), 0x10004u);
    EXPECT_EQ(model.BaseYear(), 1990);
    EXPECT_EQ(model.GetFamilyCode(), 4u);
    model.SetVariantCode(1);
    EXPECT_EQ(model.GetFamilyCode(), 3u) << "the variant";
    // Back to no variant, so that the version texts below are those of the plain model.
    model.SetVariantCode(0);

    model.SetVersion(1, 5);
    model.SetIdWord(2);
    // The letter counts from 'a' by the id word: 0 gives 'a' and 2 gives 'c'.
    EXPECT_EQ(model.GetRevisionLetter(), 'c');
    char text[8];
    ASSERT_TRUE(model.GetVersionText(text, sizeof text));
    EXPECT_STREQ(text, "1.5c");
    model.SetVersion(2, 1);
    model.SetIdWord(0);
    // Five bytes is the exact fit: four characters and the terminator.
    ASSERT_TRUE(model.GetVersionText(text, 5));
    EXPECT_STREQ(text, "2.1a");
    // With the buffer full of 'x', the refused call can be seen to leave the first character
    // alone.
    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(model.GetVersionText(text, 4)) << "no room for the terminator";
    EXPECT_EQ(text[0], 'x');
    EXPECT_FALSE(model.GetVersionText(nullptr, 8));
}

struct CapabilityCase {
    Version version;
    uint16_t configured; // the configured-version word
    uint32_t id;
    bool answer;
    int width; // 0: nothing written, 2: u16, 4: u32
    uint32_t value;
};

// Rows for the same id on neighbouring versions pin where an answer changes. Capability 46, for
// example, gives 48 up to 1.1, 58 on 1.2, 60 on 1.3 and 96 on 2.0.
TEST_F(Type4ModelTest, CapabilityTable) {
    // clang-format off
    const CapabilityCase cases[] = {
        {V10, 0, 5, true, 2, 4},       {V12, 0, 5, true, 2, 0x24},   {V21, 0, 5, true, 2, 0x24},
        {V10, 0, 6, true, 0, 0},       {V10, 0, 11, true, 0, 0},     {V10, 0, 17, true, 0, 0},
        {V10, 0, 39, true, 0, 0},      {V10, 0, 40, true, 0, 0},     {V10, 0, 48, true, 0, 0},
        {V21, 0, 7, false, 0, 0},      {V21, 0, 15, false, 0, 0},    {V21, 0, 16, false, 0, 0},
        {V21, 0, 31, false, 0, 0},     {V21, 0, 36, false, 0, 0},    {V21, 0, 41, false, 0, 0},
        {V21, 0, 53, false, 0, 0},
        {V10, 0, 8, true, 2, 8},
        {V10, 0, 20, true, 4, 48},     {V12, 0, 20, true, 4, 58},
        {V13, 0, 22, true, 2, 15},     {V21, 0, 22, true, 2, 15},    {V20, 0, 22, false, 2, 0},
        {V12, 0, 22, false, 2, 0},
        {V10, 0, 23, true, 2, 15},     {V10, 0, 24, true, 4, 15300}, {V10, 0, 25, true, 4, 8096},
        {V10, 0, 26, true, 2, 4},      {V10, 0, 29, true, 4, 60},    {V10, 0, 30, true, 2, 0},
        {V10, 0, 34, true, 2, 3},      {V10, 0, 38, true, 2, 1},
        {V10, 0, 42, false, 0, 0},     {V11, 0, 42, false, 0, 0},    {V12, 0, 42, true, 0, 0},
        {V20, 0, 42, true, 0, 0},
        {V11, 0, 43, false, 0, 0},     {V13, 0, 43, true, 4, 15300},
        {V11, 0, 44, false, 0, 0},     {V20, 0, 44, true, 4, 60},
        {V10, 0, 45, true, 2, 1990},
        {V10, 0, 46, true, 4, 48},     {V11, 0, 46, true, 4, 48},    {V12, 0, 46, true, 4, 58},
        {V13, 0, 46, true, 4, 60},     {{1, 7}, 0, 46, true, 4, 60}, {V20, 0, 46, true, 4, 96},
        {V13, 0, 47, false, 0, 0},     {V13, 1, 47, true, 0, 0},     {V20, 0, 47, true, 0, 0},
        {V13, 0, 49, false, 0, 0},     {V21, 0, 49, true, 0, 0},
        {V10, 0, 50, true, 2, 16},
        {V13, 0, 51, false, 0, 0},     {V20, 0, 51, true, 0, 0},
        {V10, 0, 52, true, 4, 2000},   {V11, 0, 52, true, 4, 2000},  {V12, 0, 52, true, 4, 1990},
        {V13, 0, 52, true, 4, 1988},   {V20, 0, 52, true, 4, 4000},
        // the base's answers
        {V10, 0, 9, true, 2, 8},       {V21, 0, 33, true, 2, 1},
    };
    // clang-format on
    for (const CapabilityCase& c : cases) {
        SCOPED_TRACE("capability " + std::to_string(c.id) + " on " + std::to_string(c.version.major) + "." +
                     std::to_string(c.version.minor));
        // The row for capability 52 on 2.0 expects this 4000 back, while the 1.x rows expect their
        // own fixed numbers in spite of it.
        SetVersion(model, c.version, 4000);
        // The word matters here even with the flag false: capability 47 on 1.3 is refused with
        // word 0 and granted with word 1.
        model.SetConfiguredWord(c.configured, false);
        uint8_t out[8];
        std::memset(out, 0xCD, sizeof out);
        EXPECT_EQ(model.QueryCapability(c.id, out), c.answer);
        if (c.width == 2) {
            EXPECT_EQ(platform::LoadLE16(out), c.value);
            // The byte after the value shows the width. A 16-bit 4 leaves 04 00 CD, whereas a
            // 32-bit write would have put 00 here.
            EXPECT_EQ(out[2], 0xCD);
        } else if (c.width == 4) {
            EXPECT_EQ(platform::LoadLE32(out), c.value);
            EXPECT_EQ(out[4], 0xCD);
        } else {
            EXPECT_EQ(out[0], 0xCD) << "nothing written";
        }
        // A null location is allowed and must not change the answer, even for the capabilities
        // that would write a value.
        EXPECT_EQ(model.QueryCapability(c.id, nullptr), c.answer) << "without a location";
    }
}

TEST_F(Type4ModelTest, PasswordCapability35AndTheClockReadTime) {
    EXPECT_TRUE(model.QueryCapability(35, nullptr));
    uint16_t word = 0;
    EXPECT_TRUE(model.QueryCapability(35, &word));
    EXPECT_EQ(word, 3);
    // The location is read as well as written. The call before left 3 in it, so it is set again:
    // an incoming 0 is granted and turned into 3, an incoming 1 is refused.
    word = 1;
    EXPECT_FALSE(model.QueryCapability(35, &word));

    // Capability 37: only with a location; SetCapability 37 takes the 16 bytes; others are refused.
    EXPECT_FALSE(model.QueryCapability(37, nullptr));
    const uint16_t time[8] = {2024, 3, 0, 15, 12, 30, 45, 500};
    EXPECT_TRUE(model.SetCapability(37, time));
    uint16_t back[8] = {};
    EXPECT_TRUE(model.QueryCapability(37, back));
    EXPECT_EQ(std::memcmp(back, time, sizeof time), 0);
    // Being readable does not make a capability settable: 24 answers 15300 in the table above but
    // cannot be set.
    EXPECT_FALSE(model.SetCapability(24, time));
    EXPECT_FALSE(model.SetCapability(37, nullptr));
}

// A version-information record (DeviceModel.h): size, family, major, minor, letter, configured word.
std::vector<uint8_t> VersionRecord(uint32_t size, uint32_t family, uint16_t major, uint16_t minor, uint16_t word) {
    // The buffer is 22 bytes whatever size is written into it, so a test can claim a short record
    // without causing a read past the end. The word sits at the odd offset 13, hence the bytewise
    // stores.
    std::vector<uint8_t> bytes(22, 0);
    platform::StoreLE32(bytes.data(), size);
    platform::StoreLE32(bytes.data() + 4, family);
    platform::StoreLE16(bytes.data() + 8, major);
    platform::StoreLE16(bytes.data() + 10, minor);
    bytes[12] = 'a';
    platform::StoreLE16(bytes.data() + 13, word);
    return bytes;
}

// One check of the model's own version. The context is compared only for refused rows: it holds
// the version text with its letter for an unknown version, and the word in decimal for a wrong
// word.
struct VersionCase {
    Version version;
    bool check;    // Flags bit 0: the configured word was taken
    uint16_t word; // the configured word
    bool accepted;
    uint32_t code;
    const char* context;
};

// Without the check flag any word passes. With it, 1.0 and the 2.x rows need word 0, and 1.1 to
// 1.3 need word 1. An unknown version is refused with or without the flag.
TEST_F(Type4ModelTest, CheckVersionOwnVersion) {
    // clang-format off
    const VersionCase cases[] = {
        {V10, false, 0, true, 0, ""},       {V13, false, 7, true, 0, ""},       {V21, false, 3, true, 0, ""},
        {V10, true, 0, true, 0, ""},        {V10, true, 1, false, kErrorInitialisedVersion, "1"},
        {V11, true, 1, true, 0, ""},        {V13, true, 1, true, 0, ""},        {V12, true, 0, false, kErrorInitialisedVersion, "0"},
        {V12, true, 2, false, kErrorInitialisedVersion, "2"},
        {V20, true, 0, true, 0, ""},        {V21, true, 1, false, kErrorInitialisedVersion, "1"},
        {{2, 5}, true, 0, true, 0, ""},
        // versions no layout knows are refused as such
        {{1, 4}, false, 0, false, kErrorHardwareVersion, "1.4a"},
        {{1, 4}, true, 1, false, kErrorHardwareVersion, "1.4a"},
        {{0, 1}, false, 0, false, kErrorHardwareVersion, "0.1a"},
        {{3, 0}, false, 0, false, kErrorHardwareVersion, "3.0a"},
        {{15, 15}, false, 0, false, kErrorHardwareVersion, "15.15a"},
    };
    // clang-format on
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor) + " word " +
                     std::to_string(c.word) + (c.check ? " checked" : ""));
        SetVersion(model, c.version);
        model.SetConfiguredWord(c.word, c.check);
        // A non-zero start value proves that an accepted version clears the code to 0 and does not
        // merely leave it alone.
        record->errorCode = 0x12345;
        std::memset(record->errorContext, 0, sizeof record->errorContext);
        // Null asks for the model's own version and word; the next test passes a record instead.
        EXPECT_EQ(model.FormatFirmwareVersion(nullptr), c.accepted);
        EXPECT_EQ(record->errorCode, c.code);
        if (!c.accepted) {
            EXPECT_STREQ(record->errorContext, c.context);
        }
    }
}

TEST_F(Type4ModelTest, CheckVersionOfARecord) {
    SetVersion(model, V21);
    model.SetConfiguredWord(0, true);
    // The record's version and word are checked, not the model's.
    auto accepted = VersionRecord(22, 4, 1, 2, 1);
    record->errorCode = 0x12345;
    EXPECT_TRUE(model.FormatFirmwareVersion(accepted.data()));
    EXPECT_EQ(record->errorCode, 0u);
    // A size of 18 is enough: the refusal is for word 1 on version 1.0, not for the size.
    auto wrongWord = VersionRecord(18, 4, 1, 0, 1);
    EXPECT_FALSE(model.FormatFirmwareVersion(wrongWord.data()));
    EXPECT_EQ(record->errorCode, kErrorInitialisedVersion);
    auto unknown = VersionRecord(18, 4, 1, 4, 0);
    EXPECT_FALSE(model.FormatFirmwareVersion(unknown.data()));
    EXPECT_EQ(record->errorCode, kErrorHardwareVersion);
    // Another family: refused with no new code; the variant's record is family 3.
    auto other = VersionRecord(22, 3, 2, 1, 0);
    // The marker must survive, which tells this refusal from the ones that store a code.
    record->errorCode = 0x12345;
    EXPECT_FALSE(model.FormatFirmwareVersion(other.data()));
    EXPECT_EQ(record->errorCode, 0x12345u);
    // With a variant set the model's family is 3, so the very record refused above is now
    // accepted.
    model.SetVariantCode(2);
    EXPECT_TRUE(model.FormatFirmwareVersion(other.data()));
    // A short record.
    auto shortRecord = VersionRecord(17, 4, 2, 1, 0);
    // The variant is still 2 and this record names family 4, yet a bad argument is reported: the
    // short size decides, where a foreign family would have set no code.
    EXPECT_FALSE(model.FormatFirmwareVersion(shortRecord.data()));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
}

// The 1.x versions ignore the word and have a fixed capacity, so 9999 on 1.1 still gives 2000. The
// 2.x rows accept 2000, 4000 and 8000 and refuse 0, 3000 and 8192. The memory is larger than the
// capacity, as in 4096 bytes for 4000 readings.
TEST_F(Type4ModelTest, MemorySizeAndReadingsCapacity) {
    struct Case {
        Version version;
        uint32_t word;
        bool accepted;
        uint32_t capacity;
        uint32_t memory;
    };
    const Case cases[] = {
        {V10, 0, true, 2000, 2048},    {V11, 9999, true, 2000, 2048}, {V12, 0, true, 1990, 2048},
        {V13, 0, true, 1988, 2048},    {{1, 9}, 0, true, 1988, 2048}, {V20, 2000, true, 2000, 2048},
        {V20, 4000, true, 4000, 4096}, {V21, 8000, true, 8000, 8192}, {V21, 3000, false, 0, 0},
        {V20, 0, false, 0, 0},         {V21, 8192, false, 0, 0},      {{3, 0}, 4000, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor) + " word " +
                     std::to_string(c.word));
        model.SetVersion(c.version.major, c.version.minor);
        // No row expects 1234, so a refused word must reset the capacity to 0 and not keep the old
        // one.
        model.SetCapacityValue(1234);
        EXPECT_EQ(model.SetReadingsCapacity(c.word), c.accepted);
        EXPECT_EQ(model.ReadingsCapacity(), c.capacity);
        EXPECT_EQ(model.MemorySizeBytes(), c.memory);
    }
}

TEST_F(Type4ModelTest, OptionBits) {
    struct Case {
        uint32_t option;
        uint8_t bit; // 0xFF: none
    };
    const Case cases[] = {{0, 7}, {1, 2}, {2, 5}, {5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        model.SetOptionByte(0);
        // The 1 returned means the option was taken, not its new value: clearing it below returns
        // 1 too.
        EXPECT_EQ(model.SetOption(c.option, 1), 1u);
        EXPECT_EQ(model.OptionByte(), 1u << c.bit);
        // The second argument is the opposite of the expected answer here and below, so a result
        // that merely echoed it would fail.
        EXPECT_EQ(model.FlagOption(c.option, 0), 1u);
        model.SetOptionByte(0xFF);
        EXPECT_EQ(model.SetOption(c.option, 0), 1u);
        // All other bits must be kept: option 1 is bit 2, so clearing it in 0xFF leaves 0xFB.
        EXPECT_EQ(model.OptionByte(), 0xFFu & ~(1u << c.bit));
        EXPECT_EQ(model.FlagOption(c.option, 1), 0u);
    }
    // Option 4 is the channel; setting it sets bit 0 whatever the value.
    model.SetOptionByte(0);
    // For this option the second argument is compared with the stored channel: with the byte at 0,
    // asking for 0 gives 1 and asking for 1 gives 0.
    EXPECT_EQ(model.FlagOption(4, 0), 1u);
    EXPECT_EQ(model.FlagOption(4, 1), 0u);
    EXPECT_EQ(model.SetOption(4, 0), 1u);
    EXPECT_EQ(model.OptionByte(), 1u);
    // Options 6 and 7 need capability 41: they read 0, and setting them clears bits 4 and 3 and answers 0.
    model.SetOptionByte(0xFF);
    // Every bit is set at this point, so the 0 does not come from the byte.
    EXPECT_EQ(model.FlagOption(6, 0), 0u);
    EXPECT_EQ(model.FlagOption(7, 0), 0u);
    EXPECT_EQ(model.SetOption(6, 1), 0u);
    EXPECT_EQ(model.SetOption(7, 1), 0u);
    // 0xFF without bit 4 (0x10) and bit 3 (0x08) is 0xE7, although both calls passed 1.
    EXPECT_EQ(model.OptionByte(), 0xE7u);
    // Any other option reads 0 and is not set.
    EXPECT_EQ(model.FlagOption(3, 0), 0u);
    EXPECT_EQ(model.SetOption(3, 1), 0u);
    EXPECT_EQ(model.SetOption(8, 1), 0u);
    // Unchanged from above: unlike options 6 and 7, a refused option 3 or 8 leaves the byte alone.
    EXPECT_EQ(model.OptionByte(), 0xE7u);
}

} // namespace
} // namespace kx::type4test
