/*
 * Drives the device state directly in memory, and the model through files written and read back.
 * Channels come from the factory and pass by raw pointer into the state's slots, which own them
 * until they are replaced, cleared or reset. For the model, one set of known values and one
 * hand-written byte table describe the same state. The table checks what is written, and patched
 * copies of it serve as input for the limit and damage cases, so a change to the stored layout has
 * to be made in the table and in the offsets that point into it.
 */
#include "devices/loggers/type4/Type4DeviceState.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type4/Type4Model.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/StateFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The type-4 device state (its owned channel slots, reset and password) and the type-4 model's state as data
// files keep it, through real files: a file's state is outside input.
namespace kx {
namespace {

using test::Contents;
using test::FileBytes;
using test::Put;

using Bytes = std::vector<uint8_t>;
using test::ScopedConnection;

// The caller owns the channel until it releases it into a slot.
std::unique_ptr<Channel> Temperature(ConnectionRecord* connection) {
    return ChannelFactory(connection, 8, 4);
}

TEST(Type4DeviceState, TwoOwnedSlotsAndClearFlags) {
    ScopedConnection connection;
    Type4DeviceState state(connection.get());
    // Released at once because SetOwned takes over a raw pointer; a unique_ptr kept here as well
    // would delete the channel a second time.
    Channel* first = Temperature(connection.get()).release();
    ASSERT_NE(first, nullptr);
    state.SetOwned(0, first);
    EXPECT_EQ(state.GetOwned(0), first);
    EXPECT_EQ(state.ChannelCount(), 1);
    // Bit 0 stands for slot 0.
    EXPECT_EQ(state.ChannelMask(), 1);
    // The object held, handed in again, stays; a new one replaces it (the sanitizer sees a leak or a double
    // delete).
    state.SetOwned(0, first);
    EXPECT_EQ(state.ChannelAt(0), first);
    Channel* second = Temperature(connection.get()).release();
    state.SetOwned(0, second);
    EXPECT_EQ(state.ChannelAt(0), second);
    state.SetOwned(1, Temperature(connection.get()).release());
    EXPECT_NE(state.GetOwned(1), nullptr);

    // Index 2 and above: nothing taken, the object stays with the caller.
    std::unique_ptr<Channel> third = Temperature(connection.get());
    // Passed with get(), not release(): the slot is refused, so the unique_ptr must still delete
    // the object.
    state.SetOwned(2, third.get());
    EXPECT_EQ(state.GetOwned(2), nullptr);

    // The qualified call reaches the base class's single word, which is separate from the indexed
    // words set next. The values 7 and 5 differ so that the two cannot be confused.
    state.DeviceState::SetWord(7);
    state.SetWord(0, 5);
    state.SetFlags(0x21);
    state.ClearFlags();
    EXPECT_EQ(state.GetOwned(0), nullptr);
    EXPECT_EQ(state.GetOwned(1), nullptr);
    EXPECT_EQ(state.ChannelCount(), 0);
    EXPECT_EQ(state.DeviceState::Word(), 0) << "the word after the identification block";
    EXPECT_EQ(state.Word(0), 5) << "the state's own words stay";
    EXPECT_EQ(state.Flags(), 0x21u) << "the first word stays";
}

// Every field is given a non-zero value first, so that a zero afterwards can only come from Reset.
// Unlike ClearFlags, Reset also clears the first word and the indexed words.
TEST(Type4DeviceState, ResetClearsEverything) {
    ScopedConnection connection;
    Type4DeviceState state(connection.get());
    state.SetOwned(0, Temperature(connection.get()).release());
    state.SetFlags(1);
    state.SetStatusBits(kType4PasswordPending | kType4PasswordItem15);
    state.SetReadPosition(800);
    state.SetRegionBits(32000);
    state.SetEndPosition(808);
    state.SetBlockHalf(3);
    state.SetWord(0, 9);
    state.SetWord(1, 4);
    ASSERT_TRUE(state.SetPassword("1234", -1));
    EXPECT_EQ(state.Reset(), 0u);
    EXPECT_EQ(state.GetOwned(0), nullptr);
    EXPECT_EQ(state.Flags(), 0u);
    EXPECT_EQ(state.StatusBits(), 0u);
    EXPECT_EQ(state.ReadPosition(), 0u);
    EXPECT_EQ(state.RegionBits(), 0u);
    EXPECT_EQ(state.EndPosition(), 0u);
    EXPECT_EQ(state.BlockHalf(), 0);
    EXPECT_EQ(state.Word(0), 0);
    EXPECT_EQ(state.Word(1), 0);
    EXPECT_STREQ(state.Password(), "");
    // An index past the two words reads as 0.
    EXPECT_EQ(state.Word(2), 0) << "two words only";
}

// A length of -1 takes the whole string, any other length that many characters: "98765" with 2
// gives "98". The limit holds either way, and a refused password leaves the old one in place.
TEST(Type4DeviceState, PasswordHoldsAtMost31Characters) {
    ScopedConnection connection;
    Type4DeviceState state(connection.get());
    ASSERT_TRUE(state.SetPassword("0042", 4));
    EXPECT_STREQ(state.Password(), "0042");
    ASSERT_TRUE(state.SetPassword("98765", 2));
    EXPECT_STREQ(state.Password(), "98");
    const std::string longest(31, '7');
    ASSERT_TRUE(state.SetPassword(longest.c_str(), -1));
    EXPECT_EQ(state.Password(), longest);
    const std::string tooLong(32, '8');
    EXPECT_FALSE(state.SetPassword(tooLong.c_str(), -1));
    EXPECT_FALSE(state.SetPassword(tooLong.c_str(), 32));
    EXPECT_EQ(state.Password(), longest) << "refused: nothing changed";
    // A null pointer with length 0 empties the password.
    ASSERT_TRUE(state.SetPassword(nullptr, 0));
    EXPECT_STREQ(state.Password(), "");
}

// ---- the model's state in a data file ----

// A 2.1 model with model id 3 and configured word 0, a capacity of 4000, clock minutes 0x123456 and 42
// seconds, option byte 0x85, time source 2, clock offset -3600 s, read at 2025-03-04 10:20:30.500.
void Teach(Type4Model& model) {
    model.SetVersion(2, 1);
    model.SetIdWord(3);
    model.SetCapacityValue(4000);
    // Three different bytes, so a wrong byte order would be seen: stored as 56 34 12 00.
    model.SetClockMinutes(0x123456);
    model.SetClockSeconds(42);
    model.SetOptionByte(0x85);
    model.SetTimeSource(2);
    // In two's complement 0xFFFFF1F0, hence F0 F1 FF FF in the file.
    model.SetClockOffset(-3600);
    DateTimeValue readAt{};
    readAt.year = 2025;
    readAt.month = 3;
    readAt.day = 4;
    readAt.hour = 10;
    readAt.minute = 20;
    readAt.second = 30;
    readAt.milliseconds = 500;
    model.SetClockReadTime(readAt);
    // The variant code has no place in the stored bytes; the round trip shows what reading makes
    // of it.
    model.SetVariantCode(1);
}

// What WriteTo gives for Teach's model, every number little-endian.
Bytes ExpectedState() {
    // 44 bytes. The tests below patch by offset: version at 0 and 2, model id 4, configured word
    // 6, capacity 12, clock minutes 16, option byte 20, time source 22, seconds 24, clock offset
    // 26, and the read time from 30 in steps of two.
    return {
        0x02, 0x00, 0x01, 0x00, 0x03, 0x00,                         // major, minor, model id
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // the second part: configured word 0
        0xA0, 0x0F, 0x00, 0x00,                                     // capacity 4000
        0x56, 0x34, 0x12, 0x00,                                     // clock minutes
        0x85, 0x00, 0x02, 0x00, 0x2A, 0x00,                         // option byte, time source, seconds
        0xF0, 0xF1, 0xFF, 0xFF,                                     // clock offset -3600
        0xE9, 0x07, 0x03, 0x00, 0x04, 0x00, 0x0A, 0x00, 0x14, 0x00, // 2025-03-04 10:20
        0x1E, 0x00, 0xF4, 0x01,                                     // :30.500
    };
}

// The file is compared with the hand-written bytes before it is read back; otherwise a mistake
// shared by writer and reader would go unnoticed.
TEST(Type4ModelState, RoundTripThroughAFile) {
    test::TempDir folder{"type4state"};
    ScopedConnection record;
    Type4Model model(record.get());
    Teach(model);
    const std::string path = folder.File("model.bin");
    // A fatal failure inside a helper only leaves the helper, so this wrapper is what ends the
    // test.
    ASSERT_NO_FATAL_FAILURE(test::WriteStateFile(record.get(), path, model));
    EXPECT_EQ(Contents(path), ExpectedState());

    Type4Model read(record.get());
    // Set to something other than 0, so that the 0 found at the end is the work of the read.
    read.SetVariantCode(2);
    ASSERT_NO_FATAL_FAILURE(test::ReadStateFile(record.get(), path, read));
    EXPECT_EQ(read.VersionMajor(), 2);
    EXPECT_EQ(read.VersionMinor(), 1);
    EXPECT_EQ(read.IdWord(), 3);
    EXPECT_EQ(read.ReadingsCapacity(), 4000u);
    // Not a stored field: it agrees with the 4000 bytes of readings plus the 96 of the
    // configuration region.
    EXPECT_EQ(read.MemorySizeBytes(), 4096u);
    EXPECT_EQ(read.ClockMinutes(), 0x123456u);
    EXPECT_EQ(read.ClockSeconds(), 42);
    EXPECT_EQ(read.OptionByte(), 0x85);
    EXPECT_EQ(read.TimeSource(), 2);
    EXPECT_EQ(read.ClockOffset(), -3600);
    EXPECT_EQ(read.ClockReadTime(), model.ClockReadTime());
    EXPECT_EQ(read.VariantCode(), 0) << "reading sets the variant code to 0";
}

// A clock offset of INT32_MIN in a file (not one this model keeps) is held at -INT32_MAX, whose negation
// carries the computer's time to the logger's.
TEST(Type4ModelState, TheLowestClockOffsetIsHeldWhereItsNegationFits) {
    test::TempDir folder{"type4state"};
    Bytes bytes = ExpectedState();
    const Bytes lowest = {0x00, 0x00, 0x00, 0x80};
    // Replaces bytes 26 to 29, the clock offset, with 0x80000000 in little-endian order.
    std::copy(lowest.begin(), lowest.end(), bytes.begin() + 26);
    const std::string path = folder.File("lowest.bin");
    Put(path, bytes);
    ScopedConnection record;
    Type4Model model(record.get());
    FileStream stream(record.get(), nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
    ASSERT_TRUE(model.ReadFrom(stream));
    // One above INT32_MIN. Negating INT32_MIN itself would overflow a 32-bit integer.
    EXPECT_EQ(model.ClockOffset(), -INT32_MAX);
    model.SetTimeSource(3);
    DateTimeValue time{};
    ASSERT_TRUE(model.GetDeviceTime(&time, 0));
    // The negated offset is 2147483647 seconds, about 68 years, which added to the present passes
    // 2080.
    EXPECT_GT(time.year, 2080);
}

// Damaged state is refused with a code, and the model keeps what it held.
TEST(Type4ModelState, ADamagedStateIsRefusedAndChangesNothing) {
    test::TempDir folder{"type4state"};
    // A case replaces one 16-bit number or cuts the file. For a 32-bit field only half is
    // replaced: 0x0100 at 18 turns the clock minutes into 0x01003456, past 24 bits. Capacity
    // depends on the version: 1990 is refused here on major 2, yet the 1.2 model below holds it.
    const struct {
        const char* name;
        size_t offset; // of a u16 to replace
        uint16_t value;
        size_t cutTo = 0; // or the file cut to this length
        uint16_t minor = 1;
    } cases[] = {
        {"version 1.4 (capacity 1988)", 12, 1988, 0, 4},
        {"version 15.1", 0, 15},
        {"version 3.1", 0, 3},
        {"version 0.1", 0, 0},
        {"a model id of 16", 4, 16},
        {"a configured word of 16", 6, 16},
        {"a capacity of 3000", 12, 3000},
        {"a capacity of 1990 on major 2", 12, 1990},
        {"clock minutes past 24 bits", 18, 0x0100},
        {"an option byte of 0x100", 20, 0x100},
        {"time source 4", 22, 4},
        {"60 seconds", 24, 60},
        {"month 13", 32, 13},
        {"day 32", 34, 32},
        {"hour 24", 36, 24},
        {"cut in the clock-read time", 0, 0, 40},
        {"cut in the base part", 0, 0, 8},
        {"empty", 0, 0, 1},
    };
    ScopedConnection record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = ExpectedState();
        if (c.cutTo != 0) {
            // The length is cutTo less one, which leaves 0 free to mean no cut and lets 1 mean an
            // empty file. 40 leaves 39 bytes, ending halfway through the minute at 38.
            bytes.resize(c.cutTo - 1);
        } else {
            bytes[c.offset] = static_cast<uint8_t>(c.value);
            bytes[c.offset + 1] = static_cast<uint8_t>(c.value >> 8);
            // A minor other than 1 also changes the major to 1, so the first case becomes version
            // 1.4 along with its capacity.
            if (c.minor != 1) {
                bytes[0] = 1;
                bytes[2] = static_cast<uint8_t>(c.minor);
            }
        }
        const std::string path = folder.File("damaged.bin");
        Put(path, bytes);

        // The model starts with values that differ from those in the file, so a field taken over
        // before the damage was found would show in the checks below.
        Type4Model model(record.get());
        model.SetVersion(1, 2);
        model.SetIdWord(1);
        model.SetConfiguredWord(1, true);
        model.SetCapacityValue(1990);
        model.SetClockMinutes(77);
        model.SetOptionByte(0x40);
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        // The connection record is shared by all cases; without this a code left by the previous
        // case could pass for this one's.
        record->errorCode = 0;
        EXPECT_FALSE(model.ReadFrom(stream));
        if (c.cutTo == 0) {
            EXPECT_EQ(record->errorCode, kErrorFileCorrupt);
        } else {
            // For a shortened file any non-zero code will do, while a bad value must give exactly
            // kErrorFileCorrupt.
            EXPECT_NE(record->errorCode, 0u);
        }
        EXPECT_EQ(model.VersionMajor(), 1);
        EXPECT_EQ(model.VersionMinor(), 2);
        EXPECT_EQ(model.IdWord(), 1);
        EXPECT_EQ(model.ConfiguredWord(), 1);
        EXPECT_EQ(model.ReadingsCapacity(), 1990u);
        EXPECT_EQ(model.ClockMinutes(), 77u);
        EXPECT_EQ(model.OptionByte(), 0x40);
        // Never set on this model, so it must still be the empty value.
        EXPECT_EQ(model.ClockReadTime(), DateTimeValue{});
    }
}

} // namespace
} // namespace kx
