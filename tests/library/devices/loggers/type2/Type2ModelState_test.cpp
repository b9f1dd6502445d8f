#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type2/Type2ModelTesting.h"
#include "tests/support/StateFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

// The type-2 model's state as data files keep it, through real files; a file's state is outside input.
namespace kx::type2test {
namespace {

using test::Contents;
using test::FileBytes;
using test::Put;

void Word(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Long(Bytes& out, uint32_t value) {
    Word(out, static_cast<uint16_t>(value));
    Word(out, static_cast<uint16_t>(value >> 16));
}

void Date(Bytes& out, std::initializer_list<uint16_t> fields) {
    for (uint16_t field : fields) {
        Word(out, field);
    }
}

// A model that has talked to a logger of version 3.2 with firmware 3.01: a memory count of 70000, channel
// mask 0x0103, its status reply at 2025-05-07 09:10:11.500, counter 61 read twice, history page 0.
void Teach(Type2Model& model, platform::FakeWallClock& clock) {
    ByteBuffer version;
    version.prefixLengths = 2;
    const uint8_t reply[] = {0xA8, 3, 0x32, 0x75, 0x30};
    version.Append(reply, sizeof reply);
    ASSERT_TRUE(model.TakeIdentity(version));
    ByteBuffer identity = MemoryBlock(3, 0x7560, 16);
    std::memcpy(identity.Data(), "\x0bkelvra 3.01", 12);
    ASSERT_TRUE(model.CompleteIdentity(identity));

    const uint8_t entries[] = {
        0xD1, 0,                                     //
        8,    2, 0x00, 0x01, 0x11, 0x70, 0x00,       // memory count 0x11170 (the XOR is not checked here)
        9,    1, 0x01, 0x03, 0x00,                   // channel mask
        4,    3, 0,    0,    0,    0,    0,    0, 0, // clock
        81,   1, 24,   0,    0,                      // a calibrated channel: history page 0
        0,
    };
    ByteBuffer status;
    status.areaKind = 2;
    status.prefixLengths = 2;
    status.Append(entries, sizeof entries);
    const SystemTime arrived{2025, 5, 3, 7, 9, 10, 11, 500};
    model.OnReply(status, &arrived);

    const uint8_t counter[] = {0xD1, 0, 61, 1, 0, 0, 0, 0};
    ByteBuffer counterReply;
    counterReply.areaKind = 2;
    counterReply.prefixLengths = 2;
    counterReply.Append(counter, sizeof counter);
    clock.Set(1748736000); // 2025-06-01 00:00:00
    model.OnReply(counterReply, nullptr);
    clock.Set(1748736000 + 90);
    model.OnReply(counterReply, nullptr);
}

Bytes ExpectedState() {
    Bytes bytes;
    Word(bytes, 3); // version words and model id
    Word(bytes, 2);
    Word(bytes, 0);
    Word(bytes, 3); // identification version and its third word
    Word(bytes, 1);
    Word(bytes, 0);
    Word(bytes, 0); // option word
    Word(bytes, 1); // history pages
    Word(bytes, 0);
    Long(bytes, 1);       // the kept word
    Long(bytes, 0x11170); // memory count
    Long(bytes, 0x0103);  // channel-enable word
    Date(bytes, {2025, 5, 7, 9, 10, 11, 500});
    Date(bytes, {2025, 6, 1, 0, 1, 30, 0}); // counter 61 now
    Date(bytes, {0, 0, 0, 0, 0, 0, 0});
    Date(bytes, {0, 0, 0, 0, 0, 0, 0});
    Date(bytes, {2025, 6, 1, 0, 0, 0, 0}); // counter 61 before
    Date(bytes, {0, 0, 0, 0, 0, 0, 0});
    Date(bytes, {0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

TEST(Type2ModelState, IsWrittenFieldByFieldAndReadBack) {
    platform::FakeWallClock clock(0);
    platform::ScopedWallClock useClock(clock);
    test::TempDir folder{"type2state"};
    ScopedConnection record;
    Type2Model model(record.get());
    Teach(model, clock);
    const std::string path = folder.File("model.bin");
    ASSERT_NO_FATAL_FAILURE(test::WriteStateFile(record.get(), path, model));
    EXPECT_EQ(Contents(path), ExpectedState());

    Type2Model read(record.get());
    ASSERT_NO_FATAL_FAILURE(test::ReadStateFile(record.get(), path, read));
    EXPECT_EQ(read.VersionMajor(), 3);
    EXPECT_EQ(read.VersionMinor(), 2);
    EXPECT_EQ(read.GetIdentMajor(), 3);
    EXPECT_EQ(read.Part().VersionMinor(), 1);
    EXPECT_EQ(read.OptionWord(), 0);
    EXPECT_EQ(read.HistoryPage(0), 1);
    EXPECT_EQ(read.KeptWord(), 1u);
    EXPECT_EQ(read.MemoryCount(), 0x11170u);
    EXPECT_EQ(read.ChannelEnableWord(), 0x0103u);
    EXPECT_TRUE(read.MaskMode()) << "version 2.6 and later have no tag 20";
    EXPECT_EQ(read.TimeRecord(), model.TimeRecord());
    EXPECT_EQ(read.CurrentDate(0), model.CurrentDate(0));
    EXPECT_EQ(read.PreviousDate(0), model.PreviousDate(0));

    // A logger below version 2.5 names no year on the line: a model read from its file answers the year
    // entry with its stored clock's year (2025, high byte first), not with year 0.
    read.SetVersion(2, 4);
    ByteBuffer year;
    ASSERT_TRUE(read.MakeTag29Entry(&year, Type2Model::kTagYear, nullptr));
    ASSERT_EQ(year.Length(), 5u);
    EXPECT_EQ(DataOf(year), (Bytes{29, 1, 0x07, 0xE9, static_cast<uint8_t>(29 ^ 1 ^ 0x07 ^ 0xE9)}));
}

TEST(Type2ModelState, HeaderFieldsAnswerTheVersionWords) {
    ScopedConnection record;
    Type2Model model(record.get());
    model.SetVersion(3, 1);
    model.SetIdWord(7);
    struct {
        uint32_t field;
        uint32_t value;
    } const cases[] = {{1, 0}, {2, 7}, {3, 3}, {4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        uint32_t out = 0xAAAAAAAA;
        ASSERT_TRUE(model.GetHeaderField(c.field, &out));
        // Field 1 is one byte wide, the others two: the rest of the caller's word is left alone.
        EXPECT_EQ(out, c.field == 1 ? (0xAAAAAA00u | c.value) : (0xAAAA0000u | c.value));
        EXPECT_TRUE(model.GetHeaderField(c.field, nullptr)); // no output: nothing written, still answered
    }
    for (uint32_t field : {0u, 5u, 40u}) {
        record->errorCode = kErrorNone;
        uint32_t out = 0x12345678;
        EXPECT_FALSE(model.GetHeaderField(field, &out)) << field;
        EXPECT_EQ(record->errorCode, kErrorNotSupported) << field;
        EXPECT_EQ(out, 0x12345678u);
    }
}

TEST(Type2ModelState, AnEmptyChannelWordReadsAsAllChannels) {
    test::TempDir folder{"type2state"};
    ScopedConnection record;
    Bytes bytes = ExpectedState();
    bytes[26] = bytes[27] = 0; // channel-enable word 0
    const std::string path = folder.File("model.bin");
    Put(path, bytes);
    Type2Model read(record.get());
    ASSERT_NO_FATAL_FAILURE(test::ReadStateFile(record.get(), path, read));
    EXPECT_EQ(read.ChannelEnableWord(), 0xFFFFu);
}

// The kept word and the memory count are carried through as the file holds them: the kept word is no value a
// model interprets, and the memory count is the logger's (tag 8), which a read list reports and cuts when it
// runs past the readings memory (240000 bits). A state holding any of them reads back and is written again
// byte for byte.
TEST(Type2ModelState, TheKeptWordAndTheMemoryCountAreCarriedThrough) {
    test::TempDir folder{"type2state"};
    ScopedConnection record;
    const struct {
        const char* name;
        uint32_t kept;
        uint32_t count;
    } cases[] = {
        {"no readings", 1, 0},
        {"the whole readings memory", 1, 240000},
        {"the count not yet read", 1, 0xFFFFFFFF},
        {"a count past the readings memory", 1, 240001},
        {"a kept word of 2", 2, 0x11170},
        {"a kept word of 0x10001 and the largest count", 0x10001, 0xFFFFFFFE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = ExpectedState();
        for (size_t i = 0; i < 4; ++i) {
            bytes[18 + i] = static_cast<uint8_t>(c.kept >> (8 * i));
            bytes[22 + i] = static_cast<uint8_t>(c.count >> (8 * i));
        }
        const std::string path = folder.File("model.bin");
        Put(path, bytes);
        Type2Model read(record.get());
        {
            FileStream stream(record.get(), nullptr, 0);
            ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
            ASSERT_TRUE(read.ReadFrom(stream)) << std::hex << record->errorCode;
        }
        EXPECT_EQ(read.KeptWord(), c.kept);
        EXPECT_EQ(read.MemoryCount(), c.count);
        const std::string again = folder.File("again.bin");
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(again.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
        ASSERT_TRUE(read.WriteTo(stream));
        ASSERT_TRUE(stream.Close());
        EXPECT_EQ(Contents(again), bytes);
    }
}

// Damaged state is refused with a code, and the model keeps what it held.
TEST(Type2ModelState, ADamagedStateIsRefusedAndChangesNothing) {
    test::TempDir folder{"type2state"};
    const struct {
        const char* name;
        size_t offset; // of a u16 to replace
        uint16_t value;
        size_t cutTo = 0; // or the stream cut to this length
        uint32_t code = kErrorFileCorrupt;
    } cases[] = {
        {"a version word above 15", 0, 16},  {"a model id", 4, 1},
        {"firmware 2.51", 6, 2, 0},          {"an option word of 5", 12, 5},
        {"a history page flag of 2", 16, 2}, {"month 13 in the time record", 32, 13},
        {"day 0 in a counter date", 48, 0},  {"hour 24 in a counter date", 50, 24},
        {"cut in the dates", 0, 0, 60, 38},  {"cut in the header", 0, 0, 8, 38},
    };
    ScopedConnection record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = ExpectedState();
        if (c.cutTo != 0) {
            bytes.resize(c.cutTo);
        } else {
            bytes[c.offset] = static_cast<uint8_t>(c.value);
            bytes[c.offset + 1] = static_cast<uint8_t>(c.value >> 8);
        }
        if (std::string(c.name) == "firmware 2.51") {
            bytes[6] = 2;
            bytes[8] = 51;
        }
        const std::string path = folder.File("damaged.bin");
        Put(path, bytes);

        Type2Model model(record.get());
        SetVersions(model, {2, 6, 2, 52});
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        record->errorCode = 0;
        EXPECT_FALSE(model.ReadFrom(stream));
        EXPECT_EQ(record->errorCode, c.code);
        if (c.code == kErrorFileCorrupt) {
            EXPECT_EQ(std::string(record->errorContext), path) << "the file's path";
        }
        EXPECT_EQ(model.VersionMajor(), 2);
        EXPECT_EQ(model.VersionMinor(), 6);
        EXPECT_EQ(model.IdWord(), 0);
        EXPECT_EQ(model.GetIdentMajor(), 2);
        EXPECT_EQ(model.Part().VersionMinor(), 52);
        EXPECT_EQ(model.MemoryCount(), 0xFFFFFFFFu);
        EXPECT_EQ(model.ChannelEnableWord(), 0u);
        EXPECT_EQ(model.HistoryPage(0), 0);
        EXPECT_EQ(model.TimeRecord(), DateTimeValue{});
    }
}

} // namespace
} // namespace kx::type2test
