/*
 * Checks the type-10 model in memory, without a logger: tests set its fields directly, call it and
 * compare answers with values worked out by hand. Refusals are reported through the connection
 * record the model was built on, so a test resets that record before a call and reads code and
 * text after it. The name tests add a device state filled with channels, because the name is put
 * together from both. The data-file tests fix the exact bytes written, then patch or cut those
 * same bytes to see that a refused read leaves the model as it was.
 */
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/type10/Type10ModelTesting.h"
#include "tests/support/StateFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// The type-10 model's identity, capabilities, version check, clock, battery and size values, model name and
// its state in a data file.
namespace kx::type10test {
namespace {

using test::Contents;
using test::FileBytes;
using test::Put;

// The fixture gives each test a new record and a new model, so no setting or error carries over
// from one test to the next.
class Type10ModelTest : public ::testing::Test {
protected:
    // Without a second argument the error text must be empty, so a stale text fails the check even
    // when the code is right.
    void ExpectError(uint32_t code, const char* context = "") {
        EXPECT_EQ(record->errorCode, code);
        EXPECT_STREQ(record->errorContext, context);
    }
    // The code is set to an arbitrary non-zero number, not to "no error". An accepted call that is
    // expected to report kErrorNone must therefore write it itself; leaving the record alone would
    // fail.
    void ClearError() {
        record->errorCode = 0x12345;
        std::memset(record->errorContext, 0, sizeof record->errorContext);
    }

    // The record has to stay declared before the model: members are built in this order and
    // destroyed in reverse, so the record exists for the model's whole life.
    ScopedConnection record;
    Type10Model model{record.get()};
};

// These starting values are relied on further down: the write position -1 shows that a refused
// read stored nothing, and the zero memory size code and probe address show that a file does not
// carry them.
TEST_F(Type10ModelTest, FieldsAfterConstruction) {
    EXPECT_EQ(model.Flags(), 0);
    EXPECT_EQ(model.Status(), 0);
    EXPECT_EQ(model.ResolutionCode(), 0);
    EXPECT_EQ(model.MemorySizeCode(), 0);
    EXPECT_EQ(model.ClockMode(), 0);
    EXPECT_EQ(model.Capacity(), 0u);
    EXPECT_EQ(model.WritePosition(), -1) << "not yet known";
    EXPECT_EQ(model.ClockOffset(), 0);
    EXPECT_EQ(model.CustomProbeAddress(), 0u);
    EXPECT_EQ(model.ReferenceTime(), DateTimeValue{});
    EXPECT_EQ(model.GetFamilyCode(), 10u);
    EXPECT_EQ(model.GetTypeCode(), 0x1000Au);
    EXPECT_EQ(model.BaseYear(), 2000);
}

// Ids 0 to 25 give a letter counted from 'a', so 3 gives 'd'. From 26 on, 26 is subtracted and the
// letter is 0: 27 becomes 1 and 255 becomes 229. Id 1 is thus reached from both 1 and 27, and only
// the letter tells them apart.
TEST_F(Type10ModelTest, ModelIdAndModelCodeFromTheStoredId) {
    const struct {
        uint16_t stored;
        uint16_t id;
        uint8_t letter;
    } cases[] = {{0, 0, 'a'}, {3, 3, 'd'}, {25, 25, 'z'}, {26, 0, 0}, {27, 1, 0}, {255, 229, 0}};
    for (const auto& c : cases) {
        model.SetIdWord(c.stored);
        EXPECT_EQ(model.GetModelId(), c.id) << c.stored;
        EXPECT_EQ(model.GetRevisionLetter(), c.letter) << c.stored;
    }
}

// One question to the model: the hardware major version it is asked under, the capability id, the
// yes or no expected, and what must be written to the caller's buffer.
struct CapabilityCase {
    uint16_t major;
    uint32_t id;
    bool answer;
    // The width is independent of the answer: ids 23, 27 and 28 answer false and still write a
    // value.
    int width; // 0: nothing written, 2: u16, 4: u32
    uint32_t value;
};

// The major version matters to id 16, which is answered true on 1 and false on 0; the other rows
// are asked on version 2.
TEST_F(Type10ModelTest, CapabilityTable) {
    // clang-format off
    const CapabilityCase cases[] = {
        {2, 5, true, 2, 58},        {2, 8, true, 2, 10},        {1, 16, true, 0, 0},     {0, 16, false, 0, 0},
        {2, 17, true, 0, 0},        {2, 31, true, 0, 0},        {2, 40, true, 0, 0},     {2, 41, true, 0, 0},
        {2, 19, true, 2, 0x8000},   {2, 20, true, 4, 768},      {2, 23, false, 2, 15},   {2, 24, true, 4, 15300},
        {2, 25, true, 4, 0x8000},   {2, 26, true, 2, 8},        {2, 27, false, 4, 0},    {2, 28, false, 4, 0},
        {2, 29, true, 4, 1},        {2, 30, true, 2, 0},        {2, 34, true, 2, 3},     {2, 38, true, 2, 3},
        {2, 36, false, 0, 0},       {2, 37, false, 0, 0},       {2, 39, false, 0, 0},    {2, 42, false, 0, 0},
        // The base's answers.
        {2, 9, true, 2, 8},         {2, 33, true, 2, 1},        {2, 2, true, 2, 0},
    };
    // clang-format on
    for (const CapabilityCase& c : cases) {
        model.SetVersion(c.major, 0);
        // The buffer is aligned for the widest answer, a u32, and is longer than that, so the byte
        // behind the answer can be inspected.
        alignas(4) uint8_t out[8];
        // The 0xAB filling makes a write visible even when the value written is 0, and shows when
        // an answer is wider than the caller expects.
        std::memset(out, 0xAB, sizeof out);
        EXPECT_EQ(model.QueryCapability(c.id, out), c.answer) << c.id << " on " << c.major;
        if (c.width == 2) {
            EXPECT_EQ(platform::LoadLE16(out), c.value) << c.id;
            // A u32 written where a u16 is due would pass the value check whenever its upper half
            // is 0; this byte catches it.
            EXPECT_EQ(out[2], 0xAB) << c.id;
        } else if (c.width == 4) {
            EXPECT_EQ(platform::LoadLE32(out), c.value) << c.id;
            EXPECT_EQ(out[4], 0xAB) << c.id;
        } else {
            EXPECT_EQ(out[0], 0xAB) << c.id << ": nothing written";
        }
        // A null buffer asks for the answer alone: it must be the same as with a buffer, including
        // for the ids that would write a value.
        EXPECT_EQ(model.QueryCapability(c.id, nullptr), c.answer) << c.id << " without out";
    }
    // 35: 3 when the caller's value is 0, else not supported.
    uint16_t value = 0;
    // For id 35 the caller's value is input as well as output, so it has to be set before each
    // call. 0 is replaced by 3; 1 is refused and stays 1.
    EXPECT_TRUE(model.QueryCapability(35, &value));
    EXPECT_EQ(value, 3);
    value = 1;
    EXPECT_FALSE(model.QueryCapability(35, &value));
    EXPECT_EQ(value, 1);
    ExpectError(kErrorNotSupported);
    // No setting by id is kept: refused with a code, not dropped.
    ClearError();
    EXPECT_FALSE(model.SetCapability(37, &value));
    ExpectError(kErrorNotSupported);
}

// A version-info record: size, family, hardware version, letter, the initialised version as the second part's
// major version.
std::vector<uint8_t> VersionRecord(uint32_t size, uint16_t major, uint16_t minor, uint16_t initialised) {
    // The buffer holds at least 22 bytes whatever size the record states. A record stating 17
    // therefore still has room for every store here, and it is the stated size that gets it
    // refused. The letter at byte 12 stays 0.
    std::vector<uint8_t> bytes(std::max<uint32_t>(size, 22), 0);
    platform::StoreLE32(bytes.data(), size);
    platform::StoreLE32(bytes.data() + 4, 10);
    platform::StoreLE16(bytes.data() + 8, major);
    platform::StoreLE16(bytes.data() + 10, minor);
    platform::StoreLE16(bytes.data() + 13, initialised);
    return bytes;
}

// Each case runs twice, once on the model's own number and once on a record's. The flag always
// comes from the model, so a record with 3 is refused or accepted depending on whether the model's
// number was taken from the image.
TEST_F(Type10ModelTest, VersionCheckRefusesAnInitialisedVersionTakenFromTheImage) {
    const struct {
        const char* name;
        bool taken; // flag bit 0
        uint16_t initialised;
        bool accepted;
        uint32_t code;
        const char* context;
    } cases[] = {
        {"taken, 0", true, 0, true, kErrorNone, ""},
        {"taken, 3", true, 3, false, kErrorInitialisedVersion, "3"},
        {"taken, 15", true, 15, false, kErrorInitialisedVersion, "15"},
        {"not taken, 3", false, 3, true, kErrorNone, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.SetVersion(2, 1);
        model.SetInitialisedVersion(c.initialised, c.taken);
        ClearError();
        EXPECT_EQ(model.FormatFirmwareVersion(nullptr), c.accepted);
        ExpectError(c.code, c.context);

        // The same number from a record, the model's own word 0.
        model.SetInitialisedVersion(0, c.taken);
        // The record states version 1.0 while the model holds 2.1; the difference plays no part in
        // the outcome.
        std::vector<uint8_t> info = VersionRecord(22, 1, 0, c.initialised);
        ClearError();
        EXPECT_EQ(model.FormatFirmwareVersion(info.data()), c.accepted);
        ExpectError(c.code, c.context);
    }
    std::vector<uint8_t> shortRecord = VersionRecord(17, 2, 0, 0);
    ClearError();
    EXPECT_FALSE(model.FormatFirmwareVersion(shortRecord.data()));
    ExpectError(kErrorBadArgument);
}

// Reference times are read once at the start, and the model's clock is compared with them to
// within 5 seconds. That allows for the time the test itself takes, while the offset of 7200
// seconds lies far outside it.
TEST_F(Type10ModelTest, ClockByMode) {
    DateTimeValue utc{};
    ASSERT_TRUE(utc.SetFromUtcClock());
    DateTimeValue local{};
    ASSERT_TRUE(local.SetFromLocalClock());
    const auto near = [](const DateTimeValue& a, const DateTimeValue& b) {
        return std::llabs(a.SecondsBetween(b)) <= 5;
    };
    model.SetClockOffset(-7200);
    DateTimeValue shown{};
    for (const uint16_t mode : {Type10Model::kClockOffset, Type10Model::kClockSet}) {
        model.SetClockMode(mode);
        ASSERT_TRUE(model.GetClock(&shown)) << mode;
        DateTimeValue expected = utc;
        expected.AddSeconds(-7200);
        EXPECT_TRUE(near(shown, expected)) << mode << ": UTC plus the offset";
    }
    model.SetClockMode(Type10Model::kClockLocal);
    ASSERT_TRUE(model.GetClock(&shown));
    EXPECT_TRUE(near(shown, local));
    model.SetClockMode(Type10Model::kClockUtc);
    ASSERT_TRUE(model.GetClock(&shown));
    EXPECT_TRUE(near(shown, utc)) << "the offset does not count";

    model.SetClockMode(4);
    // The last good time is kept for comparison, since a refused mode must leave the caller's
    // value untouched.
    const DateTimeValue before = shown;
    ClearError();
    EXPECT_FALSE(model.GetClock(&shown));
    ExpectError(kErrorInvalidItem);
    EXPECT_EQ(shown, before);
    // Mode 4 is taken back first, so that it is no longer the reason for the refusal that follows.
    model.SetClockMode(0);
    EXPECT_FALSE(model.GetClock(nullptr));
}

TEST(Type10ModelValues, MemorySizeAndBatteryCounts) {
    ScopedConnection record;
    Type10Model model(record.get());
    const struct {
        uint32_t capacity;
        uint32_t bytes;
    } sizes[] = {{0, 8192}, {3712, 8192}, {3713, 16384}, {32000, 65536}, {65535, 139264}};
    // The sizes fit two bytes per reading plus 768, rounded up to whole 8192-byte units. 3712
    // gives 7424 + 768 = 8192, exactly one unit; 3713 gives 8194 and needs two. 65535 gives
    // 131838, which takes 17 units or 139264.
    for (const auto& c : sizes) {
        model.SetCapacity(c.capacity);
        EXPECT_EQ(model.MemorySizeBytes(), c.bytes) << c.capacity;
    }
    // In 32 bits, twice 0xFFFFFFFF plus 768 would wrap to 766 and come out as a single unit. The
    // expected value is instead the largest multiple of 8192 below 2^31.
    model.SetCapacity(0xFFFFFFFF);
    EXPECT_EQ(model.MemorySizeBytes(), 0x7FFFE000u) << "a damaged capacity does not wrap";

    EXPECT_EQ(Type10Model::BatteryLifeHours(0), 22500) << "0 counts as a new battery";
    // Seconds become whole hours, with the rest dropped: 363599 seconds are 100 hours and 3599
    // seconds.
    EXPECT_EQ(Type10Model::BatteryLifeHours(3600 * 100 + 3599), 100);
    // 0xFFFFFFFF seconds are 1193046 hours, more than 16 bits hold, so the result stops at 0xFFFF.
    EXPECT_EQ(Type10Model::BatteryLifeHours(0xFFFFFFFF), 0xFFFF);

    // The arguments are the battery's full life, the part used and the identification flag. What
    // is left is the difference, until nine tenths are used; from there it is 0. With a life of
    // 1000 the limit is 900, so 899 still leaves 101.
    EXPECT_EQ(Type10Model::BatteryLeft(81000000, 1000000, true), 80000000);
    EXPECT_EQ(Type10Model::BatteryLeft(81000000, 1000000, false), 0) << "without the identification flag";
    EXPECT_EQ(Type10Model::BatteryLeft(1000, 900, true), 0) << "nine tenths used";
    EXPECT_EQ(Type10Model::BatteryLeft(1000, 899, true), 101);
    // Nine times 4e9 does not fit 32 bits: computed narrow, the limit would wrap to about 3.4e8 and refuse.
    EXPECT_EQ(Type10Model::BatteryLeft(4000000000u, 3000000000u, true), 1000000000);
    // The difference is 3999999900, too large for a signed 32-bit result, so it is held at the
    // maximum instead of turning negative.
    EXPECT_EQ(Type10Model::BatteryLeft(4000000000u, 100u, true), 0x7FFFFFFF);
}

// ---- The model name ----

class Type10ModelNameTest : public Type10ModelTest {
protected:
    Type10ModelNameTest() { model.SetCapacity(32000); } // 64768 bytes: eight 8 KB units, "32"
    // The product line is kept in the application context, outside the fixture. Restoring it here
    // also covers a test that stops early at a failed assertion; otherwise later tests would see
    // another name prefix.
    ~Type10ModelNameTest() override { GetApplicationContext().SetProductLine(line_); }

    // Builds a channel and hands it to the state at the given slot, taking the place of what the
    // slot held. After release() the state is the owner, and the returned pointer is only for
    // looking at the channel.
    Channel* Add(uint32_t index, uint16_t type, uint16_t kind, bool added = false) {
        std::unique_ptr<Channel> channel = ChannelFactory(record.get(), type, kind);
        EXPECT_NE(channel, nullptr);
        channel->SetOptions(2, added);
        Channel* raw = channel.get();
        state.SetOwned(index, channel.release());
        return raw;
    }
    // Expected names are built from what the channel itself answers, so the tests do not depend on
    // the wording of its text.
    std::string Short(uint32_t index) {
        char text[32] = {};
        state.ChannelAt(index)->GetShortName(text, sizeof text);
        return text;
    }
    std::string Name() {
        char name[64] = {};
        EXPECT_TRUE(model.GetModelName(name, sizeof name, &state));
        return name;
    }

    // The state lives in the derived fixture, so it is built after the record and destroyed before
    // it.
    Type10DeviceState state{record.get()};
    // Read before a test can change the product line; the destructor puts this value back.
    uint32_t line_ = GetProductLine();
};

// The name depends on the channels, so an empty state is refused, and so are a null state and a
// buffer length of 0. The error code is checked for the empty state alone.
TEST_F(Type10ModelNameTest, WithoutChannelsThereIsNoName) {
    char name[64] = "x";
    ClearError();
    EXPECT_FALSE(model.GetModelName(name, sizeof name, &state));
    ExpectError(kErrorObjectMissing);
    EXPECT_FALSE(model.GetModelName(name, sizeof name, nullptr));
    EXPECT_FALSE(model.GetModelName(name, 0u));
}

// The parts are prefix, body, channel text, size and an L for the display. A channel without a
// text adds no hyphen either: the name is then TL-TI-32, and TL-TI-32-L with the display.
TEST_F(Type10ModelNameTest, PrefixBodyTextsSizeAndDisplay) {
    Add(0, 8, 10);
    const std::string texts = Short(0).empty() ? "" : "-" + Short(0);
    EXPECT_EQ(Name(), "TL-TI" + texts + "-32");
    state.SetStatusBits(kType10StateDisplay);
    EXPECT_EQ(Name(), "TL-TI" + texts + "-32-L");
    state.SetStatusBits(kType10StateDisplay | kType10StateNameBody);
    EXPECT_EQ(Name(), "TL-DX" + texts + "-32-L");
    state.SetStatusBits(0);

    GetApplicationContext().SetProductLine(10);
    EXPECT_EQ(Name(), "KXLTI" + texts + "32") << "no hyphens after the prefix";
    state.SetStatusBits(kType10StateDisplay);
    EXPECT_EQ(Name(), "KXLTI" + texts + "32L");
    state.SetStatusBits(0);
    GetApplicationContext().SetProductLine(13);
    EXPECT_EQ(Name(), "JUY-TI" + texts + "-32");
    GetApplicationContext().SetProductLine(line_);

    // Six bytes cannot hold even the shortest name expected here with its closing zero. The call
    // must refuse and not return a shortened name.
    char small[6] = {};
    ClearError();
    EXPECT_FALSE(model.GetModelName(small, sizeof small, &state));
    ExpectError(kErrorBadArgument);
}

// The steps build on each other: a slot keeps its channel until it is replaced or emptied, so
// their order matters. Comparing up to the hyphen after the body keeps a longer body from passing
// as a shorter one.
TEST_F(Type10ModelNameTest, BodyByTheChannels) {
    Add(0, 8, 10);
    Add(1, 2, 10, true);
    std::string name = Name();
    EXPECT_EQ(name.substr(0, 6), "TL-HT-") << name << ": a humidity channel second";
    Add(2, 2, 10, true);
    name = Name();
    EXPECT_EQ(name.substr(0, 7), "TL-HHT-") << name;

    // Slots 1 and 2 change from type 2 to type 8, while slot 0 still holds the built-in channel
    // from the start. That one built-in channel makes the body DT and not DE.
    Add(1, 8, 10, true);
    Add(2, 8, 10, true);
    name = Name();
    EXPECT_EQ(name.substr(0, 6), "TL-DT-") << name << ": a built-in and two added probes";
    state.SetOwned(0, nullptr);
    Add(0, 8, 10, true);
    name = Name();
    EXPECT_EQ(name.substr(0, 6), "TL-DE-") << name << ": all added";
    state.SetWord(kType10WordItem9, 1);
    name = Name();
    EXPECT_EQ(name.substr(0, 7), "TLP-DE-") << name << ": added temperature probes and item 9";

    // Item 9 is cleared and two slots emptied, which leaves the added probe in slot 0 as the only
    // channel. The two steps after this replace that channel, so there the body follows from its
    // type alone.
    state.SetWord(kType10WordItem9, 0);
    state.SetOwned(1, nullptr);
    state.SetOwned(2, nullptr);
    name = Name();
    EXPECT_EQ(name.substr(0, 6), "TL-TE-") << name << ": one added probe";
    Add(0, 16, 10);
    EXPECT_EQ(Name().substr(0, 6), "TL-TC-");
    Add(0, 4, 1);
    EXPECT_EQ(Name().substr(0, 6), "TL-CN-");
}

TEST_F(Type10ModelNameTest, ChannelTextsAreNotRepeated) {
    // The channels' short texts by their text numbers (setting 6): 0 none, 1 and 2 two different ones.
    const auto texts = [&](std::initializer_list<uint16_t> ids) {
        // Slot 0 is always built in and the others added, which keeps the body at DT for two
        // channels as well as three. Slots beyond the list are emptied, so nothing remains from
        // the previous call.
        uint32_t index = 0;
        for (const uint16_t id : ids) {
            Add(index, 8, 10, index != 0);
            state.ChannelAt(index)->PutSetting(6, &id);
            ++index;
        }
        for (; index < 3; ++index) {
            state.SetOwned(index, nullptr);
        }
        const std::string name = Name();
        EXPECT_EQ(name.substr(0, 5), "TL-DT") << name;
        EXPECT_EQ(name.substr(name.size() - 3), "-32") << name;
        // Cuts off the five characters of TL-DT and the three of -32. The leading hyphen stays in
        // the result, so an empty string means neither text nor hyphen.
        return name.substr(5, name.size() - 8);
    };
    Add(0, 8, 10);
    Add(1, 8, 10, true);
    uint16_t id = 1;
    state.ChannelAt(0)->PutSetting(6, &id);
    const std::string a = Short(0);
    id = 2;
    state.ChannelAt(1)->PutSetting(6, &id);
    const std::string b = Short(1);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // If the two texts were equal, the expectations below could not tell a repeated text from a
    // different one.
    ASSERT_NE(a, b);

    // The texts after the first are kept or dropped together. They are dropped when none differs
    // from the first's, and kept whole as soon as one does, which is why 1, 2, 1 shows the first
    // text twice.
    EXPECT_EQ(texts({1, 2, 1}), "-" + a + b + a) << "two texts, not both the first's";
    EXPECT_EQ(texts({1, 1, 1}), "-" + a) << "both the first's: left out";
    EXPECT_EQ(texts({1, 2, 0}), "-" + a + b) << "one text";
    EXPECT_EQ(texts({1, 0, 1}), "-" + a) << "one text, the first's";
    EXPECT_EQ(texts({1, 1}), "-" + a);
    EXPECT_EQ(texts({0, 2}), "-" + b) << "the first without a text";
    EXPECT_EQ(texts({0, 0, 0}), "") << "no texts at all";
}

// ---- The model's state in a data file ----

// A 2.1 model with id 3, initialised version 0 taken from the image, status 0x48, resolution code 1, clock
// mode 3, capacity 32000, write position 1234, clock offset -3600, reference time 2025-03-04 10:20:30.500.
void Teach(Type10Model& model) {
    model.SetVersion(2, 1);
    model.SetIdWord(3);
    model.SetInitialisedVersion(0, true);
    model.SetStatus(0x48);
    model.SetResolutionCode(1);
    model.SetClockMode(3);
    model.SetCapacity(32000);
    model.SetWritePosition(1234);
    model.SetClockOffset(-3600);
    // This code and the probe address below have no place in the file. They are set to non-zero
    // values so that the 0 found after reading proves they were not stored.
    model.SetMemorySizeCode(4);
    model.SetCustomProbeAddress(0x400);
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

// The layout is 45 bytes, little-endian and without padding: the single resolution byte at 16 puts
// the clock mode at 17, the capacity at 19, the write position at 23, the clock offset at 27 and
// the date at 31. The damage offsets and cut lengths further down count on these positions.
FileBytes ExpectedState() {
    return {
        0x02, 0x00, 0x01, 0x00, 0x03, 0x00,                         // major, minor, model id
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // the second part: initialised version 0
        0x01, 0x00, 0x48, 0x00,                                     // flags, status
        0x01,                                                       // resolution code
        0x03, 0x00,                                                 // clock mode
        0x00, 0x7D, 0x00, 0x00,                                     // capacity 32000
        0xD2, 0x04, 0x00, 0x00,                                     // write position 1234
        0xF0, 0xF1, 0xFF, 0xFF,                                     // clock offset -3600
        0xE9, 0x07, 0x03, 0x00, 0x04, 0x00, 0x0A, 0x00, 0x14, 0x00, // 2025-03-04 10:20
        0x1E, 0x00, 0xF4, 0x01,                                     // :30.500
    };
}

TEST(Type10ModelState, RoundTripThroughAFile) {
    test::TempDir folder{"type10state"};
    ScopedConnection record;
    Type10Model model(record.get());
    Teach(model);
    const std::string path = folder.File("model.bin");
    ASSERT_NO_FATAL_FAILURE(test::WriteStateFile(record.get(), path, model));
    // Comparing the bytes before reading them back matters: a writer and a reader that shared the
    // same mistake would still agree with each other.
    EXPECT_EQ(Contents(path), ExpectedState());

    // A newly built model is read into, so the non-default values checked below can only have come
    // from the file.
    Type10Model read(record.get());
    ASSERT_NO_FATAL_FAILURE(test::ReadStateFile(record.get(), path, read));
    EXPECT_EQ(read.VersionMajor(), 2);
    EXPECT_EQ(read.VersionMinor(), 1);
    EXPECT_EQ(read.IdWord(), 3);
    EXPECT_EQ(read.Flags(), Type10Model::kFlagVersionTaken);
    EXPECT_EQ(read.Status(), 0x48);
    EXPECT_EQ(read.ResolutionCode(), 1);
    EXPECT_EQ(read.ClockMode(), 3);
    EXPECT_EQ(read.Capacity(), 32000u);
    EXPECT_EQ(read.WritePosition(), 1234);
    EXPECT_EQ(read.ClockOffset(), -3600);
    EXPECT_EQ(read.ReferenceTime(), model.ReferenceTime());
    EXPECT_EQ(read.MemorySizeCode(), 0) << "not kept";
    EXPECT_EQ(read.CustomProbeAddress(), 0u) << "not kept";

    // A write position not yet known goes as -1 and comes back so.
    model.SetWritePosition(-1);
    const std::string unknown = folder.File("unknown.bin");
    {
        // The stream is closed and out of scope before the same file is opened again for reading.
        FileStream out(record.get(), nullptr, 0);
        ASSERT_TRUE(out.Open(unknown.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
        ASSERT_TRUE(model.WriteTo(out));
        ASSERT_TRUE(out.Close());
    }
    FileStream in(record.get(), nullptr, 0);
    ASSERT_TRUE(in.Open(unknown.c_str(), FileStream::kOpenRead));
    // This model still holds 1234 from the first file, so the -1 has to come from the second file
    // and cannot be a leftover starting value.
    ASSERT_TRUE(read.ReadFrom(in));
    EXPECT_EQ(read.WritePosition(), -1);
}

// Damaged state is refused with 0x20000009, and the model keeps what it held.
TEST(Type10ModelState, ADamagedStateIsRefusedAndChangesNothing) {
    test::TempDir folder{"type10state"};
    const struct {
        const char* name;
        size_t offset;
        FileBytes bytes;
    } cases[] = {
        {"hardware major 16", 0, {0x10, 0x00}},
        {"model id 256", 4, {0x00, 0x01}},
        {"initialised version 16", 6, {0x10, 0x00}},
        {"unknown flag bit", 12, {0x02, 0x00}},
        {"status above a byte", 14, {0x00, 0x01}},
        {"clock mode 4", 17, {0x04, 0x00}},
        {"capacity above 16 bits", 19, {0x00, 0x00, 0x01, 0x00}},
        {"write position -2", 23, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"write position above 16 bits", 23, {0x00, 0x00, 0x01, 0x00}},
        {"month 13", 33, {0x0D, 0x00}},
        {"second 60", 41, {0x3C, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileBytes bytes = ExpectedState();
        // Overwrites bytes in place within an otherwise good state, so the length stays right and
        // the patched field is the only reason to refuse. Write position -2 lies just below the
        // permitted -1, and the bytes 00 00 01 00 are 65536, just above 16 bits.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        const std::string path = folder.File("damaged.bin");
        Put(path, bytes);
        ScopedConnection record;
        Type10Model model(record.get());
        // Major 1, id 7, capacity 100 and mode 2 all differ from the file's 2, 3, 32000 and 3, so
        // a partial read would show. With second 60 the fault comes at byte 41, after those
        // fields: the reader must check everything before it stores anything.
        model.SetVersion(1, 1);
        model.SetIdWord(7);
        model.SetCapacity(100);
        model.SetClockMode(2);
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        EXPECT_FALSE(model.ReadFrom(stream));
        EXPECT_EQ(record->errorCode, kErrorFileCorrupt);
        EXPECT_EQ(model.VersionMajor(), 1);
        EXPECT_EQ(model.VersionMinor(), 1);
        EXPECT_EQ(model.IdWord(), 7);
        EXPECT_EQ(model.Capacity(), 100u);
        EXPECT_EQ(model.ClockMode(), 2);
        // The write position was never set here, so it must still be the starting value and not
        // the file's 1234.
        EXPECT_EQ(model.WritePosition(), -1);
    }
    // A file cut anywhere in the state reads nothing either.
    for (size_t length : {size_t{0}, size_t{13}, size_t{16}, size_t{30}, ExpectedState().size() - 1}) {
        // The cuts fall at different places: an empty file, 13 within the flags, 16 just before
        // the resolution code, 30 within the clock offset, and 44 with only the last byte missing.
        FileBytes bytes = ExpectedState();
        bytes.resize(length);
        const std::string path = folder.File("short.bin");
        Put(path, bytes);
        ScopedConnection record;
        Type10Model model(record.get());
        model.SetVersion(1, 1);
        model.SetCapacity(100);
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        EXPECT_FALSE(model.ReadFrom(stream)) << length;
        // For a cut file any error code will do; only the damaged values above are tied to
        // kErrorFileCorrupt.
        EXPECT_NE(record->errorCode, 0u) << length;
        EXPECT_EQ(model.VersionMajor(), 1) << length;
        EXPECT_EQ(model.Capacity(), 100u) << length;
    }
}

} // namespace
} // namespace kx::type10test
