/*
 * Checks Type1Model without a device: replies are built as byte buffers and handed to
 * TakeIdentity, CompleteIdentity or OnReply, and outgoing or expected blocks go through
 * PrepareRequest, PrepareReply and PrepareExpected before their fields are compared. Identity
 * usually comes first, because version text, capabilities and memory size depend on generation,
 * revision or model id. A refused call returns false, and many refusals also leave a code in the
 * ConnectionRecord that the model was built with. Fake clocks and temporary files keep times and
 * saved state repeatable.
 */
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "core/channels/ChannelHumidity.h"
#include "core/channels/ChannelSimple.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "link/DeviceBase.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/StateFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::ScopedConnection;

// Puts the identity in directly, without the reply parsing that TakeIdentity does, so it can also
// set one that TakeIdentity refuses, such as generation 5.
void Identify(Type1Model& model, uint16_t generation, uint16_t revision, uint16_t id) {
    model.SetVersion(generation, revision);
    model.SetIdWord(id);
}

// A status reply as the logger sends it, the frame taken off: A0, seconds, current minute count (3),
// start minute count (3), byte 8, generation<<4 | revision, model id<<4 | status bits, two raw values.
ByteBuffer StatusReply(std::vector<uint8_t> bytes) {
    ByteBuffer reply;
    // Area kind and address stay at 2 and 0xA0 whatever the bytes are, so a reply with a wrong
    // first byte is refused for its content and not for its address.
    reply.areaKind = 2;
    reply.address = 0xA0;
    reply.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return reply;
}

TEST(Type1ModelIdentity, VersionLetterAndText) {
    struct Case {
        uint16_t generation, revision, id;
        const char* text;
    };
    // The letter is 'a' plus the model id, so 3 gives d on 4.2, except on two versions: 3.0 starts
    // one letter later, making ids 0 and 1 b and c, and 1.0 turns id 2 into e.
    const Case cases[] = {
        {1, 0, 2, "1.0e"}, {1, 1, 0, "1.1a"}, {3, 0, 1, "3.0c"}, {3, 0, 0, "3.0b"},
        {3, 1, 0, "3.1a"}, {2, 0, 0, "2.0a"}, {4, 2, 3, "4.2d"}, {9, 1, 1, "9.1b"},
    };
    ScopedConnection record;
    for (const Case& c : cases) {
        Type1Model model(record.get());
        Identify(model, c.generation, c.revision, c.id);
        char text[8] = {};
        ASSERT_TRUE(model.GetVersionText(text, sizeof text)) << c.text;
        EXPECT_STREQ(text, c.text);
        char small[4] = {'x', 'x', 'x', 'x'};
        EXPECT_FALSE(model.GetVersionText(small, sizeof small)) << "the text and its terminator need 5 bytes";
        EXPECT_EQ(small[0], 'x');
    }
}

TEST(Type1ModelIdentity, StatusReplyIdentifiesOrRefuses) {
    ScopedConnection record;
    Type1Model model(record.get());
    // 1.0e: byte 9 0x10, byte 10 0x22 (model id 2, supply good).
    std::vector<uint8_t> bytes = {0xA0, 12, 0x12, 0x34, 0x56, 0, 0, 0, 0, 0x10, 0x22, 0x80, 0x81};
    ByteBuffer reply = StatusReply(bytes);
    ASSERT_TRUE(model.TakeIdentity(reply));
    char text[8] = {};
    ASSERT_TRUE(model.GetVersionText(text, sizeof text));
    EXPECT_STREQ(text, "1.0e");

    // Twelve bytes do not identify.
    ByteBuffer shortReply = StatusReply(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_FALSE(model.TakeIdentity(shortReply));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    // Not led by A0.
    bytes[0] = 0xA1;
    ByteBuffer wrong = StatusReply(bytes);
    EXPECT_FALSE(model.TakeIdentity(wrong));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    // Generation 5 answered: a logger this library cannot use.
    bytes[0] = 0xA0;
    // The high half, 5, is the generation and the low half, 3, the revision, which the error
    // context repeats as 5.3. The generation 1 taken from the first reply has to survive, so a new
    // identity must be judged before it is stored.
    bytes[9] = 0x53;
    ByteBuffer unknown = StatusReply(bytes);
    EXPECT_FALSE(model.TakeIdentity(unknown));
    EXPECT_EQ(record->errorCode, kErrorInitialisedVersion);
    EXPECT_STREQ(record->errorContext, "5.3");
    EXPECT_EQ(model.Generation(), 1) << "the model keeps what it held";
}

TEST(Type1ModelIdentity, VersionAcceptance) {
    ScopedConnection record;
    Type1Model model(record.get());
    Identify(model, 2, 1, 0);
    uint8_t versionRecord[22] = {};
    // Writes a 32-bit field at an offset without needing alignment. The word at 0 is the record's
    // size and the word at 4 its family. The size is judged first: 17 gives kErrorBadArgument
    // although the family word, still 0, is not an accepted one yet.
    const auto put32 = [&](uint32_t offset, uint32_t value) { std::memcpy(versionRecord + offset, &value, 4); };
    put32(0, 17);
    EXPECT_FALSE(model.FormatFirmwareVersion(versionRecord));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
    put32(0, 22);
    put32(4, 2);
    EXPECT_FALSE(model.FormatFirmwareVersion(versionRecord)) << "another family's record is refused, with a code";
    EXPECT_EQ(record->errorCode, kErrorInitialisedVersion);
    put32(4, 3);
    EXPECT_TRUE(model.FormatFirmwareVersion(versionRecord));
    EXPECT_EQ(record->errorCode, kErrorNone);
    // The record's initialised-version word (byte 13) counts only with the check on.
    versionRecord[13] = 7;
    EXPECT_TRUE(model.FormatFirmwareVersion(versionRecord));
}

TEST(Type1ModelIdentity, InitialisedLoggerIsRefusedWithItsWord) {
    ScopedConnection record;
    Type1Model model(record.get());
    model.SetVersion(4, 0);
    // The configuration area (frame taken off: the read's echo F1 60 00 00, then 96 bytes); item 87 is the
    // low two bits of byte 23.
    ByteBuffer block;
    block.areaKind = 3;
    block.regionLength = 96;
    block.prefixLengths = 4;
    const uint8_t echo[4] = {0xF1, 0x60, 0x00, 0x00};
    block.Append(echo, 4);
    std::vector<uint8_t> area(96, 0);
    block.Append(area.data(), 96);
    ASSERT_TRUE(model.CompleteIdentity(block)) << "item 87 of 0: a logger as it left the factory";
    EXPECT_TRUE(model.CheckInitialised());

    // The 4 skips the echo ahead of the area. 0xFE is 11111110, so the low two bits are 2 and the
    // six set bits above them must be masked off. The word is kept in the model even though the
    // logger is refused, and it also goes into the error context.
    block.Data()[4 + 23] = 0xFE; // item 87 = 2
    EXPECT_FALSE(model.CompleteIdentity(block));
    EXPECT_EQ(record->errorCode, kErrorInitialisedVersion);
    EXPECT_STREQ(record->errorContext, "2");
    EXPECT_EQ(model.InitialisedVersion(), 2);

    // A block without item 87.
    ByteBuffer empty;
    empty.areaKind = 3;
    EXPECT_FALSE(model.CompleteIdentity(empty));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

TEST(Type1ModelCapabilities, TableByGeneration) {
    ScopedConnection record;
    struct Case {
        uint16_t generation, revision, id;
        uint32_t capability;
        bool answer;
        uint16_t value;
    };
    // Pairs on either side of a limit pin down where a capability begins: 7 is there at 2.1 with
    // id 3 but not with id 2, 17 at 2.2 with id 1 but not 0, 43 at 2.3 with id 2 but not 1. The
    // model id therefore counts within a revision. True with a value of 0 means that the
    // capability is present but gave no nonzero number.
    const Case cases[] = {
        {1, 0, 0, 38, true, 1},  {2, 0, 0, 38, true, 2},      {3, 0, 0, 38, true, 2},      {4, 0, 0, 38, true, 2},
        {9, 0, 0, 38, true, 2},  {5, 0, 0, 38, false, 0},     {1, 0, 0, 46, true, 48},     {9, 0, 0, 46, true, 48},
        {2, 0, 0, 46, true, 96}, {1, 0, 0, 49, true, 16},     {4, 0, 0, 49, true, 24},     {1, 0, 0, 52, true, 2000},
        {3, 0, 0, 15, true, 1},  {2, 0, 0, 15, false, 0},     {4, 0, 0, 27, true, 0xFFFF}, {2, 0, 0, 27, false, 0},
        {3, 3, 0, 29, true, 10}, {2, 4, 0, 29, true, 5},      {1, 1, 0, 29, true, 60},     {1, 1, 0, 23, true, 15},
        {1, 0, 0, 23, false, 0}, {1, 0, 0, 25, true, 0x4000}, {1, 0, 0, 45, true, 1990},   {2, 1, 3, 7, true, 0},
        {2, 1, 2, 7, false, 0},  {1, 0, 0, 7, false, 0},      {9, 0, 0, 11, true, 0},      {1, 1, 0, 11, true, 0},
        {2, 3, 2, 43, true, 0},  {2, 3, 1, 43, false, 0},     {2, 2, 1, 17, true, 0},      {2, 2, 0, 17, false, 0},
        {3, 2, 0, 48, true, 0},  {3, 1, 0, 48, false, 0},     {1, 0, 0, 31, false, 0},     {9, 0, 0, 44, true, 0},
    };
    for (const Case& c : cases) {
        Type1Model model(record.get());
        Identify(model, c.generation, c.revision, c.id);
        uint16_t value = 0;
        EXPECT_EQ(model.QueryCapability(c.capability, &value), c.answer)
            << c.capability << " on " << c.generation << "." << c.revision << " id " << c.id;
        EXPECT_EQ(value, c.value) << c.capability << " on " << c.generation << "." << c.revision;
    }
}

TEST(Type1ModelCapabilities, WideAnswersAndStoredRecord) {
    ScopedConnection record;
    Type1Model model(record.get());
    Identify(model, 4, 0, 0);
    // All bits are set beforehand: a 16-bit write would leave half of the word at FFFF, and the
    // comparison with 96 would fail.
    uint32_t area = 0xFFFFFFFF;
    ASSERT_TRUE(model.QueryCapability(20, &area));
    EXPECT_EQ(area, 96u) << "capability 20 is the configuration area's size as a u32";

    // Capability 37 is a store of four 32-bit words that SetCapability fills and QueryCapability
    // copies back; 36 cannot be set this way.
    uint32_t stored[4] = {1, 2, 0xFFFFFFFF, 4};
    EXPECT_FALSE(model.SetCapability(36, stored));
    ASSERT_TRUE(model.SetCapability(37, stored));
    uint32_t back[4] = {};
    ASSERT_TRUE(model.QueryCapability(37, back));
    EXPECT_EQ(std::memcmp(back, stored, sizeof stored), 0);
    EXPECT_FALSE(model.QueryCapability(37, nullptr));

    // For capability 35 the word is input as well as output: 5 going in gives no, while 0 gives
    // yes and comes back as 3. A caller has to clear it before asking.
    uint16_t word = 5;
    EXPECT_FALSE(model.QueryCapability(35, &word)) << "a nonzero word given: no";
    word = 0;
    EXPECT_TRUE(model.QueryCapability(35, &word));
    EXPECT_EQ(word, 3);
}

TEST(Type1ModelMemory, SizeAndDataAreaStart) {
    ScopedConnection record;
    Type1Model model(record.get());
    Identify(model, 4, 0, 0);
    struct Case {
        uint32_t word, size;
    };
    // The accepted words give the next multiple of 4096 above them: 0xB000 is 45056 and gives
    // 49152, 0x0300 is 768 and gives 4096. The words 0x2000 and 0x0100 are answered with 0,
    // meaning no size.
    for (const Case c :
         {Case{0xB000, 49152}, Case{0x1000, 8192}, Case{0x3000, 16384}, Case{0x7000, 32768}, Case{0x9000, 40960},
          Case{0x0300, 4096}, Case{0x0B00, 4096}, Case{0x2000, 0}, Case{0x0100, 0}}) {
        model.SetMemoryWord(c.word);
        EXPECT_EQ(model.MemorySize(), c.size) << std::hex << c.word;
    }
    model.SetMemoryWord(0xB000);
    // The start is worked out in this call and kept, so the call has to be repeated after a new
    // memory word. Here it is 49152 - 32 = 49120.
    model.UpdateDataAreaStart();
    EXPECT_EQ(model.DataAreaStart(), 49120u) << "the last 32 bytes of the memory";
    // A word that leaves no room behind the readings for the data area.
    model.SetMemoryWord(0x3000); // 16384 bytes of memory, 12288 of readings: fits
    model.UpdateDataAreaStart();
    EXPECT_EQ(model.DataAreaStart(), 16352u);
    model.SetMemoryWord(0x3FC0); // 16320 bytes of readings + 96 > 16352
    model.UpdateDataAreaStart();
    // 0 is the mark for no data area; PrepareReply answers it by setting the block's area kind to
    // 0.
    EXPECT_EQ(model.DataAreaStart(), 0u);

    Identify(model, 1, 0, 0);
    EXPECT_EQ(model.MemorySize(), 2048u) << "generation 1 reports the word 2000";
    model.UpdateDataAreaStart();
    EXPECT_EQ(model.DataAreaStart(), 0u) << "no capability 48: no data area";
}

TEST(Type1ModelBlocks, StartCommandAndRecentReadingsReply) {
    platform::FakeWallClock clock(1765000000); // 2025-12-06 05:46:40 UTC
    platform::ScopedWallClock useClock(clock);
    ScopedConnection record;
    Type1Model model(record.get());
    Identify(model, 2, 0, 0);
    // Set away from kTimeLogger so that the start command's return to it can be seen.
    model.SetTimeSource(Type1Model::kTimeHostUtc);
    // The start command: A0 and 12 bytes, generation 3 revision 1 in byte 9, model id 2 in byte 10.
    std::vector<uint8_t> start = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0x31, 0x20, 0, 0};
    // OnReply takes the identity from the command as well: 0x31 makes the 2.0 model a 3.1 one, and
    // 0x20 gives it id 2. The configuration time becomes the one passed in, in 2026, not the fake
    // clock's, in 2025.
    ByteBuffer block = StatusReply(start);
    SystemTime when{2026, 3, 0, 4, 10, 20, 30, 0};
    ASSERT_TRUE(model.OnReply(block, &when));
    EXPECT_EQ(model.ConfigurationTime().year, 2026);
    EXPECT_EQ(model.ConfigurationTime().minute, 20);
    EXPECT_EQ(model.TimeSource(), Type1Model::kTimeLogger);
    EXPECT_EQ(model.Generation(), 3);
    EXPECT_EQ(model.Revision(), 1);
    EXPECT_EQ(model.ModelIdNibble(), 2);

    // The recent-readings reply: E8 01 A2 and the count.
    ByteBuffer recent = StatusReply({0xE8, 0x01, 0xA2, 0x00, 0x20});
    ASSERT_TRUE(model.OnReply(recent, nullptr));
    // Given twice because PreviousClockSet is checked as well as LastClockSet. With null for the
    // time, both come from the fake clock.
    ASSERT_TRUE(model.OnReply(recent, nullptr));
    EXPECT_EQ(model.LastClockSet().year, 2025);
    EXPECT_EQ(model.PreviousClockSet().hour, 5);
}

TEST(Type1ModelBlocks, SetClockCommandCarriesTheMinuteCount) {
    // 2026-01-01 00:00:40.600 UTC.
    platform::FakeWallClock clock(1767225640, 600000000);
    platform::ScopedWallClock useClock(clock);
    ScopedConnection record;
    Type1Model model(record.get());
    Identify(model, 2, 0, 0);
    // Declared after the model and so destroyed before it; the detach at the end keeps the model
    // from holding a pointer to a state that is gone. Its year is the base from which the minute
    // count runs.
    Type1DeviceState state(record.get());
    state.SetYear(2020);
    model.AttachState(&state);
    model.SetClockOffset(60);

    ByteBuffer command;
    command.areaKind = 2;
    command.address = 0xE0;
    command.SetLength(12);
    command.Data()[0] = 0xE0;
    // A seconds value other than the expected 41, so the check below proves that PrepareRequest
    // writes this byte.
    command.Data()[1] = 33;
    ASSERT_TRUE(model.PrepareRequest(command));
    // The clock offset is the host's clock less the logger's: the logger is set to 2025-12-31 23:59:40.600,
    // to the nearest second 23:59:41: 2192 days from 2020-01-01 less a minute, and 41 seconds.
    const uint32_t minutes = 2192u * 1440u - 1u;
    EXPECT_EQ(command.Data()[1], 41);
    EXPECT_EQ(command.Data()[2], static_cast<uint8_t>(minutes >> 16));
    EXPECT_EQ(command.Data()[3], static_cast<uint8_t>(minutes >> 8));
    EXPECT_EQ(command.Data()[4], static_cast<uint8_t>(minutes));

    // From 1990 the count of 2026 no longer fits 24 bits: refused rather than set years off.
    state.SetYear(1990);
    EXPECT_FALSE(model.PrepareRequest(command));
    EXPECT_EQ(record->errorCode, kErrorInvalidItem);

    // The lowest offset is held where its negation fits: 68 years on, past any count from 2020.
    state.SetYear(2020);
    // An offset of -INT32_MAX seconds is about 35.8 million minutes by itself, past the 24-bit
    // limit. The year goes back to 2020 first, so this refusal comes from the offset and not from
    // the base year.
    model.SetClockOffset(INT32_MIN);
    EXPECT_EQ(model.ClockOffset(), -INT32_MAX);
    record->errorCode = 0;
    EXPECT_FALSE(model.PrepareRequest(command));
    EXPECT_EQ(record->errorCode, kErrorInvalidItem);
    model.AttachState(nullptr);
}

TEST(Type1ModelState, StreamRoundTripAndCorruptStream) {
    test::TempDir folder{"type1state"};
    ScopedConnection record;
    Type1Model model(record.get());
    Identify(model, 3, 1, 2);
    model.SetDataAreaStart(49120);
    model.SetMemoryWord(0xB000);
    model.SetStatusValue(0x123456);
    model.SetStartOptions(0x41);
    model.SetRecentCount(9990);
    model.SetTimeSource(Type1Model::kTimeHostShifted);
    model.SetStatusSeconds(17);
    model.SetClockOffset(-3600);
    model.SetConfigurationTime(DateTimeValue{{2026, 2, 0, 28, 23, 59, 58, 0}});
    model.Position() = {12, 800, 808};
    const std::string path = folder.File("model.bin");
    ASSERT_NO_FATAL_FAILURE(test::WriteStateFile(record.get(), path, model));
    Type1Model read(record.get());
    ASSERT_NO_FATAL_FAILURE(test::ReadStateFile(record.get(), path, read));
    EXPECT_EQ(read.Generation(), 3);
    EXPECT_EQ(read.Revision(), 1);
    EXPECT_EQ(read.ModelIdNibble(), 2);
    EXPECT_EQ(read.DataAreaStart(), 49120u);
    EXPECT_EQ(read.MemoryWord(), 0xB000u);
    EXPECT_EQ(read.StatusValue(), 0x123456u);
    EXPECT_EQ(read.StartOptions(), 0x41);
    EXPECT_EQ(read.RecentCount(), 9990);
    EXPECT_EQ(read.TimeSource(), Type1Model::kTimeLogger) << "reading clears the word a start clears";
    EXPECT_EQ(read.StatusSeconds(), 17);
    EXPECT_EQ(read.ClockOffset(), -3600);
    EXPECT_EQ(read.ConfigurationTime(), model.ConfigurationTime());
    EXPECT_EQ(read.Position().firstIndex, 12u);
    EXPECT_EQ(read.Position().loggedBits, 800u);
    EXPECT_EQ(read.Position().secondBits, 808u);

    // An offset of INT32_MIN in the stream (not one this model keeps) is held at -INT32_MAX, whose negation
    // carries the computer's time to the logger's: 68 years on, past any count from 2020.
    {
        // Opened for reading and writing without truncation, so four bytes are replaced where they
        // stand and the rest of the stream is unchanged. Reading through buffer iterators leaves
        // the stream's state flags alone, so seekp still works after the whole file has been read.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // -3600 is 0xFFFFF1F0, stored low byte first. It is found by value, so the test relies on
        // no earlier bytes in the stream forming the same four.
        const size_t at = bytes.find(std::string{'\xF0', '\xF1', '\xFF', '\xFF'}); // -3600
        ASSERT_NE(at, std::string::npos);
        file.seekp(static_cast<std::streamoff>(at));
        // 0x80000000, low byte first. The length is passed because the string begins with zero
        // bytes.
        file.write("\x00\x00\x00\x80", 4);
    }
    {
        Type1Model lowest(record.get());
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        ASSERT_TRUE(lowest.ReadFrom(stream));
        EXPECT_EQ(lowest.ClockOffset(), -INT32_MAX);
        Type1DeviceState state(record.get());
        state.SetYear(2020);
        lowest.AttachState(&state);
        ByteBuffer command;
        command.areaKind = 2;
        command.address = 0xE0;
        command.SetLength(12);
        command.Data()[0] = 0xE0;
        record->errorCode = 0;
        EXPECT_FALSE(lowest.PrepareRequest(command));
        EXPECT_EQ(record->errorCode, kErrorInvalidItem);
        lowest.AttachState(nullptr);
    }

    // Generation 5 in the stream: not a state this model writes; the model keeps what it held.
    Identify(model, 5, 0, 0);
    const std::string bad = folder.File("bad.bin");
    {
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(bad.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
        ASSERT_TRUE(model.WriteTo(stream));
        ASSERT_TRUE(stream.Close());
    }
    FileStream stream(record.get(), nullptr, 0);
    ASSERT_TRUE(stream.Open(bad.c_str(), FileStream::kOpenRead));
    EXPECT_FALSE(read.ReadFrom(stream));
    EXPECT_EQ(record->errorCode, kErrorFileCorrupt);
    EXPECT_EQ(read.Generation(), 3);
    EXPECT_EQ(read.MemoryWord(), 0xB000u);
}

TEST(Type1ModelBlocks, DataAreaBlocksTakeTheStartOrEmpty) {
    ScopedConnection record;
    Type1Model model(record.get());
    Identify(model, 4, 0, 0);
    ByteBuffer block;
    block.areaKind = 4;
    block.regionLength = 32;
    ASSERT_TRUE(model.PrepareReply(block));
    EXPECT_EQ(block.areaKind, 0u) << "no data-area start: nothing to read";
    model.SetDataAreaStart(49120);
    block.areaKind = 4;
    const uint8_t echo[4] = {0xF1, 32, 0, 0};
    block.Append(echo, 4);
    ASSERT_TRUE(model.PrepareExpected(block));
    EXPECT_EQ(block.address, 49120u);
    // 49120 is 0xBFE0. PrepareExpected fills in the block's address and also rewrites the zero
    // address bytes in the echo, high byte first.
    EXPECT_EQ(block.Data()[2], 0xBF);
    EXPECT_EQ(block.Data()[3], 0xE0);
}

// Channels with the sensor code an instrument would have reported.
template <typename Base> struct Coded : Base {
    // The this-> is needed because KeepSensorCode comes from a base that depends on the template
    // parameter, where an unqualified name would not be looked up.
    Coded(ConnectionRecord* connection, uint16_t code) : Base(connection) { this->KeepSensorCode(code); }
};

TEST(Type1ModelName, PrefixCodeAndSensorCodes) {
    ScopedConnection record;
    Type1Model model(record.get());
    model.SetVersion(2, 1);
    Type1DeviceState state(record.get());
    char text[32] = {};

    // One temperature channel of its own sensor, sensor code 7.
    auto first = std::make_unique<Coded<SimpleChannel>>(record.get(), 7);
    state.SetOwned(0, static_cast<Channel*>(first.release()));
    ASSERT_TRUE(model.GetModelName(text, sizeof text, state, 0));
    EXPECT_STREQ(text, "KLF-TI-7");
    // Status flag bit 4 decides before the channels do.
    ASSERT_TRUE(model.GetModelName(text, sizeof text, state, 0x0010));
    EXPECT_STREQ(text, "KLF-FB-7");

    // A humidity second channel of another sensor code; the product line with the JU prefixes.
    auto second = std::make_unique<Coded<HumidityChannel>>(record.get(), 9);
    state.SetOwned(1, static_cast<Channel*>(second.release()));
    // The product line belongs to the application context and not to this test's objects, so the
    // old value is kept here and put back below for tests that run later.
    const uint32_t line = GetProductLine();
    GetApplicationContext().SetProductLine(13);
    ASSERT_TRUE(model.GetModelName(text, sizeof text, state, 0));
    EXPECT_STREQ(text, "JUF-RH-79");
    // A channel of kind 8 with option 7 makes the W prefix; cut to the capacity.
    static_cast<Channel*>(state.GetOwned(0))->SetOptions(0x80, true);
    char shortText[6] = {};
    ASSERT_TRUE(model.GetModelName(shortText, sizeof shortText, state, 0));
    EXPECT_STREQ(shortText, "JUW-R");
    GetApplicationContext().SetProductLine(line);

    EXPECT_FALSE(model.GetModelName(nullptr, 10, state, 0));
    EXPECT_FALSE(model.GetModelName(text, 0));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

TEST(Type1ModelDefaults, RecordsGetTheFamilysDefaults) {
    namespace status = type1records::status;
    namespace settings = type1records::settings;
    ScopedConnection record;
    Type1Model model(record.get());
    model.SetVersion(3, 3); // capabilities 7, 41 and 53: the shortest interval 10 s
    const auto u16 = [](const std::vector<uint8_t>& bytes, uint32_t at) {
        return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    const auto u32 = [&](const std::vector<uint8_t>& bytes, uint32_t at) {
        return static_cast<uint32_t>(u16(bytes, at) | u16(bytes, at + 2) << 16);
    };
    // Each record states its own size in its first four bytes, and the defaults are checked for
    // both sizes of the information record. The trailing word is looked at in the 264-byte form
    // alone.
    for (const uint32_t size : {264u, 164u}) {
        // The 0xFF fill makes each change visible: the flags word comes back as 0xFC3F,
        // 1111110000111111, so four bits were masked off and the caller's other bits were kept.
        std::vector<uint8_t> information(size, 0xFF);
        std::memcpy(information.data(), &size, 4);
        std::vector<uint8_t> memory(74, 0xFF);
        const uint32_t memorySize = 74;
        std::memcpy(memory.data(), &memorySize, 4);
        // Carries bare pointers into the two vectors, which have to stay alive and keep their size
        // until FillInfoDefaults returns.
        InformationRequest request;
        request.information = information.data();
        request.memory = memory.data();
        model.FillInfoDefaults(request);
        EXPECT_EQ(u32(information, status::kType), 1u);
        EXPECT_EQ(u16(information, status::kSubkind), 8);
        EXPECT_EQ(u16(information, status::kSampleWidth), 24);
        EXPECT_EQ(u16(information, status::kFlags), 0xFC3F) << "bits 6 to 9 cleared";
        if (size == 264) {
            EXPECT_EQ(u32(information, status::kTrailingWord), 0u);
        }
        EXPECT_EQ(u32(memory, settings::kCapability24), 15300u);
        EXPECT_EQ(u32(memory, settings::kCapability29), 10u);
        EXPECT_EQ(u16(memory, settings::kDefaultFlags), 3);
        EXPECT_EQ(u16(memory, settings::kCapability5), 26);
        EXPECT_EQ(u16(memory, 28), 0xFFFF) << "nothing else is touched";
    }
}

} // namespace
} // namespace kx
