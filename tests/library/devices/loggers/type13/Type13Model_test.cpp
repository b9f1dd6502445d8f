/*
 * Checks a logger model by setting its fields directly and reading back codes, capabilities,
 * times, names and saved bytes, with no logger attached. A fixture pairs each model with its own
 * connection record, and refusals are read from that record's error code and context. The name
 * tests add a state holding one temperature channel, because the name is built from the channel as
 * well as the model's variant. The state tests compare the saved file byte for byte, then damage
 * or shorten that same image to show that a refused load leaves the model as it was.
 */
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/type13/Type13State.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type13/Type13ModelTesting.h"
#include "tests/support/StateFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// The type-13/14 model's fields, codes, capabilities, version check, the logger's time, the model name and its
// state in a data file.
namespace kx::type13test {
namespace {

using test::Contents;
using test::FileBytes;
using test::Put;

// googletest builds a new fixture for each test, so fields and error codes set by one test don't
// reach the next.
class Type13ModelTest : public ::testing::Test {
protected:
    // The context is compared as well as the code. A caller that gives no context therefore
    // asserts that the refusal left it empty.
    void ExpectError(uint32_t code, const char* context = "") {
        EXPECT_EQ(record->errorCode, code);
        EXPECT_STREQ(record->errorContext, context);
    }
    // The code is set to a marker and not to zero. A test that then expects kErrorNone proves that
    // the call wrote success itself; with zero, a call that never touched the code would pass too.
    void ClearError() {
        record->errorCode = 0x12345;
        std::memset(record->errorContext, 0, sizeof record->errorContext);
    }

    // The record must stay declared before the model: members are built in this order, and the
    // model's initialiser takes the record's pointer.
    ScopedConnection record;
    Type13Model model{record.get()};
};

// Holds the starting values in one place, so that a new model and one reset by Init14 are measured
// alike. The version words are not among them.
void ExpectFieldsCleared(const Type13Model& model) {
    EXPECT_EQ(model.TimeMode(), 0);
    EXPECT_EQ(model.ReferenceTime(), DateTimeValue{});
    EXPECT_EQ(model.ClockOffset(), 0);
    EXPECT_EQ(model.Variant(), 0);
    EXPECT_EQ(model.ControlBits(), 0);
    EXPECT_FALSE(model.IdentityChecked());
    EXPECT_EQ(model.StatusByte(), 0);
}

TEST_F(Type13ModelTest, BothTypesStartAlike) {
    ExpectFieldsCleared(model);
    // The fields get values other than their starting ones, so a field that Init14 failed to reset
    // would show up in the second check.
    model.SetTimeMode(3);
    DateTimeValue time{};
    time.year = 2024;
    time.month = 1;
    time.day = 1;
    model.SetReferenceTime(time);
    model.SetClockOffset(77);
    model.SetVariant(1);
    model.SetControlBits(0x2B);
    model.SetIdentityChecked(true);
    model.SetStatusByte(0x8A);
    EXPECT_TRUE(model.Init14());
    ExpectFieldsCleared(model);
}

TEST_F(Type13ModelTest, CodesByVariantAndVersionText) {
    // Variant 0 gives family 13, and the other variants tried give 14; the type code is 0x10000
    // plus the family, so 14 gives 0x1000E. The family of the decoded records differs: it is 14
    // for variant 1 alone, and variants 2 and 15 go back to 13.
    const struct {
        uint8_t variant;
        uint32_t family;
        uint32_t typeCode;
        uint32_t recordFamily;
    } cases[] = {{0, 13, 0x1000D, 13}, {1, 14, 0x1000E, 14}, {2, 14, 0x1000E, 13}, {15, 14, 0x1000E, 13}};
    for (const auto& c : cases) {
        model.SetVariant(c.variant);
        EXPECT_EQ(model.GetFamilyCode(), c.family) << int{c.variant};
        EXPECT_EQ(model.GetTypeCode(), c.typeCode) << int{c.variant};
        EXPECT_EQ(model.RecordFamilyCode(), c.recordFamily) << int{c.variant} << ": the decoded records";
    }
    EXPECT_EQ(model.FamilyQuery(0), 2000u);
    EXPECT_EQ(model.FamilyQuery(99), 2000u);

    model.SetVersion(1, 12);
    // "1.12" takes four characters and a terminator, so a size of 5 is just enough and 4 is
    // refused. The z filling shows that the refused call did not begin to write.
    char text[8] = "zzzzzzz";
    ASSERT_TRUE(model.GetVersionText(text, 5));
    EXPECT_STREQ(text, "1.12");
    std::strcpy(text, "zzzzzzz");
    EXPECT_FALSE(model.GetVersionText(text, 4)) << "no room for the terminator";
    EXPECT_EQ(text[0], 'z');
    EXPECT_FALSE(model.GetVersionText(nullptr, 8));
}

// One row of the capability table. The value is compared only when the width is 2 or 4.
struct CapabilityCase {
    uint32_t id;
    bool answer;
    int width; // 0: nothing written, 2: u16, 4: u32
    uint32_t value;
};

// Each row is asked twice, with a holder and with null, and the answer must be the same: a caller
// may ask whether a capability exists without taking its value.
TEST_F(Type13ModelTest, CapabilityTable) {
    // clang-format off
    const CapabilityCase cases[] = {
        {5, true, 2, 36},     {6, true, 0, 0},      {16, true, 0, 0},     {17, true, 0, 0},
        {40, true, 0, 0},     {41, true, 0, 0},     {7, false, 0, 0},     {15, false, 0, 0},
        {31, false, 0, 0},    {36, false, 0, 0},    {39, false, 0, 0},    {8, true, 2, 8},
        {20, true, 4, 180},   {21, true, 4, 180},   {22, true, 2, 15},    {23, true, 2, 15},
        {24, true, 4, 15300}, {25, true, 4, 8096},  {26, true, 2, 4},     {29, true, 4, 60},
        {30, true, 2, 0},     {34, true, 2, 3},     {38, true, 2, 1},
        // The base's answers.
        {9, true, 2, 8},      {33, true, 2, 1},     {2, true, 2, 0},      {42, false, 0, 0},
    };
    // clang-format on
    for (const CapabilityCase& c : cases) {
        // Aligned so that a 32-bit answer can be stored in place. The 0xAB filling reveals the
        // width written: after a 16-bit answer byte 2 must still be 0xAB, after a 32-bit one byte
        // 4.
        alignas(4) uint8_t out[8];
        std::memset(out, 0xAB, sizeof out);
        ClearError();
        EXPECT_EQ(model.QueryCapability(c.id, out), c.answer) << c.id;
        if (!c.answer) {
            EXPECT_EQ(record->errorCode, kErrorNotSupported) << c.id;
        }
        if (c.width == 2) {
            // Read as little-endian bytes, so the check doesn't depend on the byte order of the
            // computer running the test.
            EXPECT_EQ(platform::LoadLE16(out), c.value) << c.id;
            EXPECT_EQ(out[2], 0xAB) << c.id;
        } else if (c.width == 4) {
            EXPECT_EQ(platform::LoadLE32(out), c.value) << c.id;
            EXPECT_EQ(out[4], 0xAB) << c.id;
        } else {
            EXPECT_EQ(out[0], 0xAB) << c.id << ": nothing written";
        }
        EXPECT_EQ(model.QueryCapability(c.id, nullptr), c.answer) << c.id << " without a holder";
    }
    // 35: without a holder yes; a holder that holds a value no; else 3.
    EXPECT_TRUE(model.QueryCapability(35, nullptr));
    // The holder is input as well as output here: zero asks for the value and becomes 3, while 1
    // is refused and stays 1. It must therefore be set before the call.
    uint16_t value = 0;
    EXPECT_TRUE(model.QueryCapability(35, &value));
    EXPECT_EQ(value, 3);
    value = 1;
    EXPECT_FALSE(model.QueryCapability(35, &value));
    EXPECT_EQ(value, 1);
    // 37: the reference time, whole.
    DateTimeValue reference{};
    // No part of the time is left zero, down to the milliseconds, so a copy that missed one would
    // not compare equal.
    reference.year = 2024;
    reference.month = 5;
    reference.day = 6;
    reference.hour = 10;
    reference.minute = 20;
    reference.second = 30;
    reference.milliseconds = 250;
    model.SetReferenceTime(reference);
    DateTimeValue copy{};
    EXPECT_TRUE(model.QueryCapability(37, &copy));
    EXPECT_EQ(copy, reference);
    // Unlike the rows of the table, this capability refuses a null holder.
    EXPECT_FALSE(model.QueryCapability(37, nullptr));
    // No setting by id is kept: refused with a code, not dropped.
    ClearError();
    EXPECT_FALSE(model.SetCapability(37, &copy));
    ExpectError(kErrorNotSupported);
    EXPECT_EQ(model.ReferenceTime(), reference);
}

// A version-info record: size, family, major, minor, letter, the layout version as the second part's major.
Bytes VersionRecord(uint32_t size, uint32_t family, uint16_t major, uint16_t minor, uint16_t layout) {
    // The buffer has at least 22 bytes even when the size field claims fewer, so a record can
    // announce 17 bytes while the stores below stay inside the vector.
    Bytes bytes(std::max<uint32_t>(size, 22), 0);
    platform::StoreLE32(bytes.data(), size);
    platform::StoreLE32(bytes.data() + 4, family);
    platform::StoreLE16(bytes.data() + 8, major);
    platform::StoreLE16(bytes.data() + 10, minor);
    // The layout version lies at the odd offset 13, after the letter at 12, which stays zero; it
    // has to be stored bytewise and not through a 16-bit pointer.
    platform::StoreLE16(bytes.data() + 13, layout);
    return bytes;
}

TEST_F(Type13ModelTest, VersionCheck) {
    // The family is compared even when the identity is not yet checked, and a mismatch puts the
    // record's family in the context. Major and layout count only once it is checked: major 2 with
    // layout 5 passes before that. Their refusals name the layout, even where the major is at
    // fault, so major 2 with layout 0 gives "0".
    const struct {
        const char* name;
        uint8_t variant;
        bool checked;
        uint32_t family;
        uint16_t major;
        uint16_t layout;
        bool accepted;
        uint32_t code;
        const char* context;
    } cases[] = {
        {"1.x, layout 0", 0, true, 13, 1, 0, true, kErrorNone, ""},
        {"1.x, layout 1", 0, true, 13, 1, 1, true, kErrorNone, ""},
        {"layout 2", 0, true, 13, 1, 2, false, kErrorInitialisedVersion, "2"},
        {"major 2", 0, true, 13, 2, 0, false, kErrorInitialisedVersion, "0"},
        {"major 0", 0, true, 13, 0, 1, false, kErrorInitialisedVersion, "1"},
        {"layout not yet taken", 0, false, 13, 2, 5, true, kErrorNone, ""},
        {"type 14, variant 1", 1, true, 14, 1, 1, true, kErrorNone, ""},
        {"type 14, variant 2", 2, true, 14, 1, 0, true, kErrorNone, ""},
        {"a type-13 record on a type-14 logger", 1, true, 13, 1, 0, false, kErrorInitialisedVersion, "13"},
        {"a type-14 record on a type-13 logger", 0, false, 14, 1, 0, false, kErrorInitialisedVersion, "14"},
        {"another family", 0, true, 10, 1, 0, false, kErrorInitialisedVersion, "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.SetVariant(c.variant);
        model.SetIdentityChecked(c.checked);
        // From a record; the model's own words say otherwise.
        model.SetVersion(9, 9);
        // Major 9 and layout 9 would be refused for a checked logger, so the accepted rows pass
        // only if the check reads the record and not these words.
        model.Part().SetVersion(9, 0);
        Bytes info = VersionRecord(22, c.family, c.major, 3, c.layout);
        ClearError();
        EXPECT_EQ(model.FormatFirmwareVersion(info.data()), c.accepted);
        ExpectError(c.code, c.context);
        // From the model's words, where the family cannot differ.
        if (c.family == model.GetFamilyCode()) {
            // With a null record the check falls back on the words stored in the model, so these
            // must be set first to repeat the row.
            model.SetVersion(c.major, 3);
            model.Part().SetVersion(c.layout, 0);
            ClearError();
            EXPECT_EQ(model.FormatFirmwareVersion(nullptr), c.accepted);
            ExpectError(c.code, c.context);
        }
    }
    // A size field of 17 is one short of the 18 accepted below. The other words are valid, so the
    // length alone causes the refusal.
    Bytes shortRecord = VersionRecord(17, 13, 1, 0, 0);
    ClearError();
    EXPECT_FALSE(model.FormatFirmwareVersion(shortRecord.data()));
    ExpectError(kErrorBadArgument);
    // The record taken: its version words come into the model.
    model.SetVariant(0);
    // 18 is the shortest record the test shows accepted. The minor 4 differs from the 3 left by
    // the table, which proves that it was taken from here.
    Bytes accepted = VersionRecord(18, 13, 1, 4, 1);
    ASSERT_TRUE(model.SetVersionFromInfo(accepted.data()));
    EXPECT_EQ(model.VersionMinor(), 4);
}

TEST_F(Type13ModelTest, LoggerTimeByMode) {
    // 2024-05-06 10:20:58 UTC on a computer one hour east of Greenwich.
    platform::FakeWallClock wall(1714990858);
    // The zone is counted in minutes, negative to the east: -60 puts local time 3600 seconds ahead
    // of UTC.
    wall.SetZone(-60);
    // The fake clock must be in place before utc is read, since the expected times are worked out
    // from that reading and compared for equality.
    platform::ScopedWallClock scoped(wall);
    DateTimeValue utc{};
    ASSERT_TRUE(utc.SetFromUtcClock());
    const auto shifted = [&](int32_t seconds) {
        DateTimeValue value = utc;
        value.AddSeconds(seconds);
        return value;
    };
    model.SetClockOffset(-7200);
    // With UTC at 10:20:58, the offset and given modes both add the -7200 seconds and show
    // 08:20:58. Local mode ignores the offset, follows the computer's zone and shows 11:20:58.
    const struct {
        uint16_t mode;
        DateTimeValue expected;
    } cases[] = {
        {Type13Model::kTimeOffset, shifted(-7200)},
        {Type13Model::kTimeGiven, shifted(-7200)},
        {Type13Model::kTimeLocal, shifted(3600)},
        {Type13Model::kTimeUtc, utc},
    };
    for (const auto& c : cases) {
        model.SetTimeMode(c.mode);
        DateTimeValue shown{};
        ASSERT_TRUE(model.GetLoggerTime(&shown)) << c.mode;
        EXPECT_EQ(shown, c.expected) << c.mode;
    }
    model.SetTimeMode(4);
    // Filled with a known time beforehand, so that the check after the refusal can tell whether
    // the output was touched.
    DateTimeValue shown = utc;
    ClearError();
    EXPECT_FALSE(model.GetLoggerTime(&shown));
    ExpectError(kErrorInvalidItem);
    EXPECT_EQ(shown, utc) << "left as it was";
    model.SetTimeMode(0);
    EXPECT_FALSE(model.GetLoggerTime(nullptr));
}

// ---- The model name ----

class Type13ModelNameTest : public Type13ModelTest {
protected:
    // The short name is read from the channel itself, so the expected names don't repeat its
    // wording. It has to be read before release hands the pointer to the state. The channel count
    // is set separately, and the name depends on it.
    Type13ModelNameTest() {
        std::unique_ptr<Channel> channel = ChannelFactory(record.get(), kChannelTemperature, 12);
        EXPECT_NE(channel, nullptr);
        char text[32] = {};
        channel->GetShortName(text, sizeof text);
        shortName = text;
        state.SetOwned(0, channel.release());
        state.channelCount = 1;
    }
    // The product line belongs to the application context and outlives the fixture, so the value
    // saved in line_ at construction is put back for later tests.
    ~Type13ModelNameTest() override { GetApplicationContext().SetProductLine(line_); }

    // The buffer starts zeroed, so if the call fails without writing, the comparison sees an empty
    // string and not stray bytes.
    std::string Name() {
        char name[64] = {};
        EXPECT_TRUE(model.GetModelName(name, sizeof name, &state));
        return name;
    }

    Type13State state{record.get()};
    std::string shortName;
    uint32_t line_ = GetProductLine();
};

TEST_F(Type13ModelNameTest, PrefixByProductLineAndVariant) {
    const struct {
        uint32_t line;
        uint8_t variant;
        bool usesLimited;
        const char* prefix;
    } cases[] = {
        {9, 0, false, "SE-UG-"},  {9, 2, true, "SE-UG-"},    {9, 1, false, "VE-RA-"}, {9, 1, true, "VE-LO-"},
        {13, 1, true, "JUK-RA-"}, {13, 0, false, "JUK-RA-"}, {12, 1, true, "PK-RA-"}, {10, 0, false, "SE-UG-"},
    };
    for (const auto& c : cases) {
        GetApplicationContext().SetProductLine(c.line);
        model.SetVariant(c.variant);
        // The whole word is assigned on each pass, so a flag set by one row is gone in the next.
        state.flagWord = c.usesLimited ? uint32_t{kType13UsesLimited} : 0u;
        EXPECT_EQ(Name(), std::string(c.prefix) + shortName + "-2-L") << c.line << "/" << int{c.variant};
    }
}

TEST_F(Type13ModelNameTest, WithoutAChannelOrRoomThereIsNoName) {
    GetApplicationContext().SetProductLine(9);
    const std::string name = "SE-UG-" + shortName + "-2-L";
    char exact[64] = {};
    // The size given must include the terminator: length plus one is accepted, and the bare length
    // is refused below with the buffer untouched.
    ASSERT_TRUE(model.GetModelName(exact, static_cast<uint32_t>(name.size() + 1), &state));
    EXPECT_EQ(exact, name);
    char small[64] = "x";
    ClearError();
    EXPECT_FALSE(model.GetModelName(small, static_cast<uint32_t>(name.size()), &state));
    ExpectError(kErrorBadArgument);
    EXPECT_STREQ(small, "x");

    ClearError();
    EXPECT_FALSE(model.GetModelName(small, sizeof small, nullptr));
    ExpectError(kErrorObjectMissing);
    // The state still holds its channel; the count alone makes the model treat it as missing.
    state.channelCount = 0;
    ClearError();
    EXPECT_FALSE(model.GetModelName(small, sizeof small, &state));
    ExpectError(kErrorObjectMissing);
    EXPECT_STREQ(small, "x");
    ClearError();
    // With no state given and no room either, the missing object is what gets reported, not the
    // bad size.
    EXPECT_FALSE(model.GetModelName(small, 0u));
    ExpectError(kErrorObjectMissing);
}

// ---- State in a data file ----

void Teach(Type13Model& model) {
    // These values must match the bytes in ExpectedState. The status byte is set too although it
    // has no place there, so that the round trip can show it is dropped.
    model.SetVersion(1, 2);
    model.Part().SetVersion(1, 0);
    model.SetTimeMode(3);
    model.SetClockOffset(-3600);
    model.SetVariant(1);
    model.SetControlBits(0x2B);
    model.SetIdentityChecked(true);
    model.SetStatusByte(0x8A);
    DateTimeValue reference{};
    reference.year = 2025;
    reference.month = 3;
    reference.day = 4;
    reference.hour = 10;
    reference.minute = 20;
    reference.second = 30;
    reference.milliseconds = 500;
    model.SetReferenceTime(reference);
}

// The image is 35 bytes, little-endian and without padding: -3600 is 0xFFFFF1F0 and is stored as
// F0 F1 FF FF. The offsets in the damage table count into this layout, so a changed field moves
// those after it: variant at 18, identity at 20, year at 21, milliseconds at 33.
FileBytes ExpectedState() {
    return {
        0x01, 0x00, 0x02, 0x00, 0x00, 0x00,                         // major, minor, model id
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00,                         // the second part: layout 1
        0x03, 0x00,                                                 // time mode
        0xF0, 0xF1, 0xFF, 0xFF,                                     // clock offset -3600
        0x01, 0x2B, 0x01,                                           // variant, control bits, identity checked
        0xE9, 0x07, 0x03, 0x00, 0x04, 0x00, 0x0A, 0x00, 0x14, 0x00, // 2025-03-04 10:20
        0x1E, 0x00, 0xF4, 0x01,                                     // :30.500
    };
}

TEST(Type13ModelState, RoundTripThroughAFile) {
    test::TempDir folder{"type13state"};
    ScopedConnection record;
    Type13Model model(record.get());
    Teach(model);
    const std::string path = folder.File("model.bin");
    ASSERT_NO_FATAL_FAILURE(test::WriteStateFile(record.get(), path, model));
    // Comparing the bytes pins the file format itself; a round trip alone would also pass if
    // writing and reading changed together.
    EXPECT_EQ(Contents(path), ExpectedState());

    // A new model is used, so the values checked can only have come from the file.
    Type13Model read(record.get());
    ASSERT_NO_FATAL_FAILURE(test::ReadStateFile(record.get(), path, read));
    EXPECT_EQ(read.VersionMajor(), 1);
    EXPECT_EQ(read.VersionMinor(), 2);
    EXPECT_EQ(read.LayoutVersion(), 1);
    EXPECT_EQ(read.TimeMode(), 3);
    EXPECT_EQ(read.ClockOffset(), -3600);
    EXPECT_EQ(read.Variant(), 1);
    EXPECT_EQ(read.GetFamilyCode(), 14u);
    EXPECT_EQ(read.ControlBits(), 0x2B);
    EXPECT_TRUE(read.IdentityChecked());
    EXPECT_EQ(read.ReferenceTime(), model.ReferenceTime());
    EXPECT_EQ(read.StatusByte(), 0) << "not kept";
}

// Damaged state is refused with 0x20000009, and the model keeps what it held.
TEST(Type13ModelState, ADamagedStateIsRefusedAndChangesNothing) {
    test::TempDir folder{"type13state"};
    // Each row overwrites one field of an otherwise valid image, usually with the first value past
    // its limit, such as month 13 or hour 24. The last row is the strictest: by offset 33 the
    // earlier fields are valid, and still none may reach the model.
    const struct {
        const char* name;
        size_t offset;
        FileBytes bytes;
    } cases[] = {
        {"major 16", 0, {0x10, 0x00}},      {"model id 1", 4, {0x01, 0x00}},
        {"layout 16", 6, {0x10, 0x00}},     {"layout minor 1", 8, {0x01, 0x00}},
        {"time mode 4", 12, {0x04, 0x00}},  {"variant above a nibble", 18, {0x10}},
        {"identity checked 2", 20, {0x02}}, {"month 13", 23, {0x0D, 0x00}},
        {"hour 24", 27, {0x18, 0x00}},      {"milliseconds 1000", 33, {0xE8, 0x03}},
    };
    // Apart from the major, these values differ from those in ExpectedState, so a field taken over
    // from the file shows: time mode would become 3 instead of 2.
    const auto expectUnchanged = [](const Type13Model& model, const std::string& what) {
        EXPECT_EQ(model.VersionMajor(), 1) << what;
        EXPECT_EQ(model.VersionMinor(), 0) << what;
        EXPECT_EQ(model.LayoutVersion(), 0) << what;
        EXPECT_EQ(model.TimeMode(), 2) << what;
        EXPECT_EQ(model.ClockOffset(), 5) << what;
        EXPECT_EQ(model.Variant(), 0) << what;
        EXPECT_FALSE(model.IdentityChecked()) << what;
        EXPECT_EQ(model.ReferenceTime(), DateTimeValue{}) << what;
    };
    // Must agree with expectUnchanged; what is not set here is expected at its starting value.
    const auto prepared = [](Type13Model& model) {
        model.SetVersion(1, 0);
        model.SetTimeMode(2);
        model.SetClockOffset(5);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps the damage of one case out of the next.
        FileBytes bytes = ExpectedState();
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        const std::string path = folder.File("damaged.bin");
        Put(path, bytes);
        ScopedConnection record;
        Type13Model model(record.get());
        prepared(model);
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        EXPECT_FALSE(model.ReadFrom(stream));
        EXPECT_EQ(record->errorCode, kErrorFileCorrupt);
        expectUnchanged(model, c.name);
    }
    // A file cut anywhere in the state reads nothing either.
    for (size_t length : {size_t{0}, size_t{11}, size_t{13}, size_t{17}, size_t{20}, ExpectedState().size() - 1}) {
        // The lengths cut at different places: 11 inside the second part, 13 inside the time mode,
        // 17 inside the clock offset, 20 just before the identity byte, and the last one byte
        // short of the end.
        FileBytes bytes = ExpectedState();
        bytes.resize(length);
        const std::string path = folder.File("short.bin");
        Put(path, bytes);
        ScopedConnection record;
        Type13Model model(record.get());
        prepared(model);
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        EXPECT_FALSE(model.ReadFrom(stream)) << length;
        // A short file only has to leave some error code; the exact one is not fixed here, unlike
        // for damaged values.
        EXPECT_NE(record->errorCode, 0u) << length;
        expectUnchanged(model, std::to_string(length));
    }
}

} // namespace
} // namespace kx::type13test
