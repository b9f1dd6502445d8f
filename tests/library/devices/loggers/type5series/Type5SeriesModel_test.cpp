/*
 * Feeds hand-made blocks to a series model and checks what it takes from them, then checks the
 * bytes it builds for the logger. Identity arrives in two steps: a status reply gives the hardware
 * version and drops older data, and a configuration block then supplies the model word, the data
 * version and the log size. Requests go either into the three buffers of one transfer or into the
 * parallel lists of a block list set, and what comes back is kept by area and address. Failures
 * are read from the connection record, so its error code is set to 0 before many of the calls
 * expected to fail. The last test drives the same requests through a real device object against a
 * simulated logger.
 */
#include "core/base/BlockList.h"
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "platform/Clock.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/library/devices/loggers/type5series/Type5SeriesTesting.h"
#include "tests/support/SerialTestProfile.h"
#include "tests/support/StateFiles.h"
#include "tests/support/TempDir.h"
#include "tools/loggers/type5/Logger5Instrument.h"
#include "tools/loggers/type5/Logger5Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

// The series model: identity from the status reply and the configuration, the capabilities, the state in a
// data file, the numbered operations and the request blocks of every exchange.
namespace kx::type5test {
namespace {

using test::Contents;
using test::FileBytes;
using test::Put;

TEST(Type5SeriesModel, ConstructionAndAFreshWalk) {
    ScopedConnection record;
    SeriesModel model(record.get(), 2, 1, 3, 0, 1);
    EXPECT_EQ(model.VersionMajor(), 2);
    EXPECT_EQ(model.VersionMinor(), 1);
    EXPECT_EQ(model.IdWord(), 3);
    EXPECT_EQ(model.DataMajor(), 0);
    EXPECT_EQ(model.DataMinor(), 1);
    // The letter follows the third constructor number: 3 gives 'd', three places after 'a', and a
    // model built from the record alone gives 'a'.
    EXPECT_EQ(model.GetRevisionLetter(), 'd');
    EXPECT_EQ(model.ModelWord(), 0);
    EXPECT_EQ(model.Flags(), 0);
    EXPECT_EQ(model.LogSize(), Type5SeriesModel::kNone);
    EXPECT_EQ(model.SkipOffset(), Type5SeriesModel::kNone);
    EXPECT_EQ(model.TailLength(), 32u);
    EXPECT_EQ(SeriesModel(record.get()).GetRevisionLetter(), 'a');

    // All four flags are set first so that the walk's start has something to clear. Init must drop
    // the two that describe a walk in progress and keep the two that outlive it, since losing the
    // identity flag here would discard an identity already complete.
    model.SetFlags(Type5SeriesModel::kFlagIdentityTaken | Type5SeriesModel::kFlagCheckGroups |
                   Type5SeriesModel::kFlagHeaderPending | Type5SeriesModel::kFlagCollecting);
    ASSERT_TRUE(model.Init(4));
    EXPECT_EQ(model.WantedGroup(), 4u);
    EXPECT_EQ(model.HeaderAddress(), 0u);
    EXPECT_EQ(model.GroupsPassed(), 0u);
    EXPECT_EQ(model.SkipOffset(), Type5SeriesModel::kNone);
    EXPECT_EQ(model.TailLength(), 32u);
    EXPECT_EQ(model.GroupLength(), 0u);
    EXPECT_EQ(model.Flags(), Type5SeriesModel::kFlagIdentityTaken | Type5SeriesModel::kFlagCheckGroups)
        << "a fresh walk has no header or identity half read; the rest stays";
}

TEST(Type5SeriesModel, Capabilities) {
    ScopedConnection record;
    SeriesModel model(record.get(), 3, 0, 0);
    // Width 2 or 4: the answer written; 0: true with nothing written.
    const struct {
        // The width is the number of bytes the caller's output must have room for, so it matters
        // as much as the value: a caller with a 16-bit variable would be overrun by a 4-byte
        // answer.
        uint32_t id;
        uint32_t width;
        uint32_t value;
    } answers[] = {
        {26, 2, 12},
        {30, 2, 0},
        {31, 0, 0},
        {51, 0, 0},
        {34, 2, 4359},
        {43, 4, 202},
        {47, 2, 255},
        {48, 2, 255},
        {49, 4, 256},
        {52, 4, 3},
        // As every model: replies carry their CRC (40), one password (33), the identification at 0 (20).
        {40, 0, 0},
        {33, 2, 1},
        {20, 4, 0},
        {14, 0, 0},
        {9, 2, 8},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.id);
        uint8_t out[8];
        // The filler shows how far an answer reaches. For capability 34 two bytes become 4359 and
        // out[2] must still be 0xA5. For a width of 0 nothing is copied into value, which stays 0,
        // and out[0] itself must still hold the filler.
        std::memset(out, 0xA5, sizeof out);
        ASSERT_TRUE(model.QueryCapability(a.id, out));
        EXPECT_TRUE(model.QueryCapability(a.id, nullptr)) << "a null output only asks";
        uint32_t value = 0;
        std::memcpy(&value, out, a.width);
        EXPECT_EQ(value, a.value);
        EXPECT_EQ(out[a.width], 0xA5) << "nothing past the answer's width";
    }
    // 35 gives the password mask only into a word still 0.
    uint16_t mask = 0;
    // The first call finds 0 and writes 4359. The second finds that same 4359 and is refused
    // without touching it, so a caller has to clear its word before asking again.
    ASSERT_TRUE(model.QueryCapability(35, &mask));
    EXPECT_EQ(mask, 4359);
    record->errorCode = 0;
    EXPECT_FALSE(model.QueryCapability(35, &mask));
    EXPECT_EQ(mask, 4359);
    EXPECT_EQ(record->errorCode, kErrorNotSupported);
    EXPECT_TRUE(model.QueryCapability(35, nullptr));
    // What the products answer (42, 44, 46, 50, 54) and what nobody does, the series answers as the base.
    for (const uint32_t id : {32u, 42u, 44u, 46u, 50u, 54u, 99u}) {
        record->errorCode = 0;
        uint32_t out = 0x5A5A5A5A;
        // The qualified call bypasses any override in SeriesModel, so the series' own answer is
        // tested and not one a product layer puts on top.
        EXPECT_FALSE(model.Type5SeriesModel::QueryCapability(id, &out)) << id;
        EXPECT_EQ(out, 0x5A5A5A5Au) << id;
    }
    EXPECT_EQ(record->errorCode, kErrorNotSupported);
}

// ---- Identity ----

TEST(Type5SeriesModel, TakeIdentityFromTheStatusReply) {
    ScopedConnection record;
    SeriesModel model(record.get(), 0, 0, 0, 0, 1);
    // The model starts with a data minor of 1, a completed identity and a log size, so each later
    // zero, cleared flag or kNone proves that the status reply reset it. These values belong to a
    // configuration that has not been read again yet, and keeping them would mix two loggers'
    // data.
    model.SetFlags(Type5SeriesModel::kFlagIdentityTaken | Type5SeriesModel::kFlagCheckGroups);
    model.SetLogSize(4096);
    ByteBuffer reply = StatusBlock(3, 2, 1, 0x01, 120, 7);
    ASSERT_TRUE(model.TakeIdentity(reply));
    EXPECT_EQ(model.VersionMajor(), 3);
    EXPECT_EQ(model.VersionMinor(), 2);
    EXPECT_EQ(model.IdWord(), 1);
    EXPECT_EQ(model.DataMajor(), 0);
    EXPECT_EQ(model.DataMinor(), 0);
    EXPECT_EQ(model.Part().IdWord(), 0);
    EXPECT_EQ(model.Flags(), Type5SeriesModel::kFlagCheckGroups) << "identity to be taken again";
    EXPECT_EQ(model.LogSize(), Type5SeriesModel::kNone);
    // The version check runs once for each accepted reply, after the length and command have been
    // accepted. Refused replies never reach it, as the next test shows with a count of 0.
    EXPECT_EQ(model.versionChecks, 1);
    EXPECT_EQ(model.lastRecord, nullptr);

    // The version check's answer is the answer.
    model.versionAnswer = false;
    EXPECT_FALSE(model.TakeIdentity(reply));
    EXPECT_EQ(record->errorCode, kErrorInitialisedVersion);
}

TEST(Type5SeriesModel, AStatusReplyTooShortOrOfAnotherCommandIsRefused) {
    ScopedConnection record;
    SeriesModel model(record.get(), 1, 1, 1);
    // The last argument leaves nine bytes, one short of the ten that a status reply has. The
    // second block is long enough but starts with 0x22, the read command's echo, and the third
    // holds no data at all.
    ByteBuffer cut = StatusBlock(3, 2, 1, 0, 0, 0, 9);
    ByteBuffer other = StatusBlock(3, 2, 1);
    other.Data()[0] = 0x22;
    ByteBuffer empty;
    for (ByteBuffer* reply : {&cut, &other, &empty}) {
        record->errorCode = 0;
        EXPECT_FALSE(model.TakeIdentity(*reply));
        EXPECT_EQ(record->errorCode, kErrorObjectMissing);
        // The model was built as 1.1 with id 1 while the replies say 3.2, so an old value here
        // shows that the reply is checked before any part of it is taken.
        EXPECT_EQ(model.VersionMajor(), 1);
        EXPECT_EQ(model.IdWord(), 1);
    }
    EXPECT_EQ(model.versionChecks, 0);
}

TEST(Type5SeriesModel, CompleteIdentityFromTheConfiguration) {
    ScopedConnection record;
    SeriesModel model(record.get(), 3, 0, 0);
    ByteBuffer block = ConfigBlock();
    At(block, 14) = 2; // item 34, the model word
    At(block, 34) = 0; // item 17
    At(block, 35) = 1; // item 18
    // All three items must be readable before the model changes. Only then are the model word and
    // data version taken and the identity flag set, which marks the second of the two steps as
    // done.
    ASSERT_TRUE(model.CompleteIdentity(block));
    EXPECT_EQ(model.ModelWord(), 2);
    EXPECT_EQ(model.DataMajor(), 0);
    EXPECT_EQ(model.DataMinor(), 1);
    EXPECT_EQ(model.Flags() & Type5SeriesModel::kFlagIdentityTaken, Type5SeriesModel::kFlagIdentityTaken);
    EXPECT_EQ(model.versionChecks, 1);
    EXPECT_EQ(model.lastRecord, nullptr);

    // A block without the three items (another area, or one that ends before 34): 0x20000029, nothing taken.
    SeriesModel fresh(record.get(), 3, 0, 0);
    ByteBuffer second = SecondConfigBlock();
    // This block covers bytes 0 to 29. The model word at byte 14 is therefore readable, with value
    // 1, but bytes 34 and 35 are not. ModelWord staying 0 below proves that nothing is stored
    // until all three items have been found.
    ByteBuffer shortBlock = AreaBlock(Type5SeriesModel::kAreaConfig, 0, 30, 1);
    for (ByteBuffer* b : {&second, &shortBlock}) {
        record->errorCode = 0;
        EXPECT_FALSE(fresh.CompleteIdentity(*b));
        EXPECT_EQ(record->errorCode, kErrorObjectMissing);
        EXPECT_EQ(fresh.ModelWord(), 0);
        EXPECT_EQ(fresh.Flags(), 0);
    }
    EXPECT_EQ(fresh.versionChecks, 0);
}

TEST(Type5SeriesModel, AConfigurationBlockGivesTheLogSize) {
    ScopedConnection record;
    SeriesModel model(record.get(), 3, 0, 0);
    ByteBuffer block = ConfigBlock(0, Type5SeriesModel::kEchoLength);
    // Item 29 is four bytes, lowest first, so 00 80 01 00 reads as 0x18000, or 98304 bytes. The
    // block carries the five echo bytes in front, which shows that the address counts from the
    // payload and not from the start of the buffer.
    PutBytes(block, 198, Hex("00 80 01 00"));
    EXPECT_TRUE(model.OnReply(block, nullptr));
    EXPECT_EQ(model.LogSize(), 0x18000u);
    // Other blocks leave it.
    ByteBuffer log = LogBlock(8736, Bytes(256, 0x11));
    ByteBuffer status = StatusBlock(3, 0, 0);
    // The configuration area alone is not enough: this block ends at byte 99, before the log size
    // at 198, and must leave the earlier value alone rather than clear it.
    ByteBuffer head = AreaBlock(Type5SeriesModel::kAreaConfig, 0, 100, 0x22);
    for (ByteBuffer* b : {&log, &status, &head}) {
        EXPECT_TRUE(model.OnReply(*b, nullptr));
        EXPECT_EQ(model.LogSize(), 0x18000u);
    }
}

// ---- State in a data file ----

TEST(Type5SeriesModelState, RoundTripThroughAFile) {
    test::TempDir folder{"type5state"};
    ScopedConnection record;
    SeriesModel model(record.get(), 3, 1, 2, 0, 1);
    model.SetModelWord(4);
    // The group-check flag is set as well so that its absence can be seen: it must not reach the
    // file, and the model read back must show the identity flag alone.
    model.SetFlags(Type5SeriesModel::kFlagIdentityTaken | Type5SeriesModel::kFlagCheckGroups);
    const std::string path = folder.File("model.bin");
    ASSERT_NO_FATAL_FAILURE(test::WriteStateFile(record.get(), path, model));
    // The state is sixteen bytes, eight 16-bit words with the low byte first. Files already saved
    // depend on this order and width, so a changed or added field would make them unreadable.
    const FileBytes expected = {0x03, 0x00, 0x01, 0x00, 0x02, 0x00, // hardware 3.1, model id 2
                                0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // data version 0.1
                                0x04, 0x00, 0x01, 0x00};            // model word, identity taken, zero
    EXPECT_EQ(Contents(path), expected);

    // The reader is built from the record alone, without any of the writer's numbers, so the
    // values checked below can only have come from the file.
    SeriesModel read(record.get());
    ASSERT_NO_FATAL_FAILURE(test::ReadStateFile(record.get(), path, read));
    EXPECT_EQ(read.VersionMajor(), 3);
    EXPECT_EQ(read.VersionMinor(), 1);
    EXPECT_EQ(read.IdWord(), 2);
    EXPECT_EQ(read.DataMinor(), 1);
    EXPECT_EQ(read.ModelWord(), 4);
    EXPECT_EQ(read.Flags(), Type5SeriesModel::kFlagIdentityTaken) << "only the identity flag is kept";
}

// A state cut anywhere, or with a model word no one-byte item gives, is refused with 0x20000009 and the model
// keeps what it held.
TEST(Type5SeriesModelState, ADamagedOrCutStateChangesNothing) {
    test::TempDir folder{"type5state"};
    const FileBytes whole = {0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00,
                             0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00};
    FileBytes wideWord = whole;
    // Byte 13 is the high half of the model word, so the word becomes 0x0104, or 260. The item it
    // comes from is one byte and cannot exceed 255, which is why a file of the right length is
    // still refused.
    wideWord[13] = 0x01;
    std::vector<FileBytes> files = {wideWord};
    // The cuts fall both between fields and inside them: 6 and 12 end exactly after a version, 14
    // ends after the model word, and 15 leaves half of the last word. A cut on a boundary is the
    // harder case, because everything read so far is whole.
    for (const size_t length : {size_t{0}, size_t{5}, size_t{6}, size_t{11}, size_t{12}, size_t{14}, size_t{15}}) {
        files.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    }
    for (const FileBytes& bytes : files) {
        SCOPED_TRACE(bytes.size());
        const std::string path = folder.File("state.bin");
        Put(path, bytes);
        ScopedConnection record;
        SeriesModel model(record.get(), 1, 0, 0, 0, 0);
        model.SetModelWord(1);
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        EXPECT_FALSE(model.ReadFrom(stream));
        EXPECT_EQ(record->errorCode, kErrorFileCorrupt);
        // The model starts as 1.0 with model word 1, unlike the file's 3.1 with model word 4. A
        // file cut at 12 holds both versions complete, so these checks fail if ReadFrom assigns
        // fields as it reads them instead of after the last one.
        EXPECT_EQ(model.VersionMajor(), 1);
        EXPECT_EQ(model.VersionMinor(), 0);
        EXPECT_EQ(model.IdWord(), 0);
        EXPECT_EQ(model.DataMinor(), 0);
        EXPECT_EQ(model.ModelWord(), 1);
        EXPECT_EQ(model.Flags(), 0);
    }
}

// ---- Operations and requests ----

class Type5RequestTest : public ::testing::Test {
protected:
    // The transfer is given the addresses of the fixture's buffers, so a build is checked by
    // looking at the buffers themselves. The order is reply, request, expected reply. Tests build
    // several times into the same buffers, so each build has to replace what the last one left.
    void SetUp() override { transfer.Init(&reply, &request, &expected); }

    // The request's profile marks: the family's comm profile, CRC-16/KERMIT replies, one wait item.
    void ExpectMarks(const ByteBuffer& block, int16_t entry) {
        // The selector is the number under which a communication profile is stored. The line test
        // at the end stores its serial profile under the same 5, and the two have to agree for an
        // exchange to find its settings.
        EXPECT_EQ(block.exchangeSelector, 5);
        EXPECT_EQ(block.replyChecksumType, 6);
        EXPECT_EQ(block.itemCount, 1);
        EXPECT_EQ(block.waitItems[0], entry);
    }

    ScopedConnection record;
    SeriesModel model{record.get(), 3, 0, 0};
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;
    DeviceRequest transfer;
};

TEST_F(Type5RequestTest, StatusRequest) {
    ASSERT_TRUE(model.BuildOperationList(transfer, Type5SeriesModel::kOperationStatus, 0));
    EXPECT_EQ(Data(request), Hex("11"));
    EXPECT_EQ(request.areaKind, kAreaKeyed);
    EXPECT_EQ(request.address, 0x11u);
    ExpectMarks(request, Type5SeriesModel::kEntryStatus);
    EXPECT_EQ(Data(expected), Hex("11"));
    EXPECT_EQ(reply.Length(), 10u);
    // The extra three bytes are one lead byte and two for the CRC. They count towards the capacity
    // but not the length, which covers just the ten bytes of the reply proper.
    EXPECT_GE(reply.Capacity(), 13u) << "room for the lead byte and the CRC";
    EXPECT_EQ(Data(reply), Bytes(10, 0));
    EXPECT_EQ(reply.PayloadOffset(), 1u);
    EXPECT_EQ(reply.areaKind, kAreaKeyed);
    EXPECT_EQ(reply.address, 0x11u);

    // Stored as the device stores a keyed reply: the whole reply under its echo.
    TransferBuffer side;
    ByteBuffer answer = StatusBlock(3, 0, 2, 1, 100, 3);
    ASSERT_TRUE(side.StoreBlock(answer));
    ByteBuffer back;
    back.areaKind = kAreaKeyed;
    back.address = 0x11;
    // The block asks by area and key alone and gives no length, yet receives all ten bytes. A
    // keyed reply is kept with its echo byte, unlike a memory reply, whose echo is dropped when it
    // is stored.
    ASSERT_TRUE(side.ReadBlock(back));
    EXPECT_EQ(Data(back), Data(answer));
}

TEST_F(Type5RequestTest, EveryOtherOperationReadsTheConfiguration) {
    for (const uint32_t operation : {0u, 10u, 18u, 44u}) {
        SCOPED_TRACE(operation);
        ASSERT_TRUE(model.BuildOperationList(transfer, operation, 0));
        // A memory request is a command byte, three address bytes with the highest first, and the
        // count less one. For 202 bytes from address 0 the last byte is 201, or 0xC9, and the
        // reply is 5 + 202 = 207 bytes long.
        EXPECT_EQ(Data(request), Hex("22 00 00 00 C9"));
        EXPECT_EQ(request.areaKind, Type5SeriesModel::kAreaConfig);
        EXPECT_EQ(request.address, 0u);
        EXPECT_EQ(request.regionLength, 202u);
        EXPECT_EQ(Data(expected), Hex("22 00 00 00 C9"));
        EXPECT_EQ(reply.Length(), 207u);
        EXPECT_EQ(reply.PayloadOffset(), 5u);
        EXPECT_EQ(reply.regionLength, 202u);
    }
    for (const uint32_t operation : {4u, 24u, 42u, 46u, 100u}) {
        record->errorCode = 0;
        EXPECT_FALSE(model.BuildOperationList(transfer, operation, 0)) << operation;
        EXPECT_EQ(record->errorCode, kErrorNotSupported) << operation;
    }
    DeviceRequest missing;
    // Both the request and the reply buffer are required, whichever operation is asked for. The
    // expected-reply buffer is the only optional one, as a later test shows.
    missing.Init(&reply, nullptr, &expected);
    record->errorCode = 0;
    EXPECT_FALSE(model.BuildOperationList(missing, 0, 0));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    missing.Init(nullptr, &request, &expected);
    EXPECT_FALSE(model.BuildOperationList(missing, Type5SeriesModel::kOperationStatus, 0));
}

TEST_F(Type5RequestTest, MemoryRequestsAndTheirAreas) {
    enum Kind { kRead, kLogRead, kWrite };
    // Only the first three bytes differ from zero because the longest write in the table sends
    // three. The array is never sent whole.
    const uint8_t data[256] = {0xD0, 0xD1, 0xD2};
    const struct {
        Kind kind;
        uint32_t address;
        uint32_t count;
        const char* head;
        uint32_t area;
        int16_t entry;
    } cases[] = {
        {kRead, 0, 202, "22 00 00 00 C9", 3, 6},
        {kRead, 500, 40, "22 00 01 F4 27", 3, 6}, // runs into the second block: still the first's
        {kRead, 528, 256, "22 00 02 10 FF", 4, 6},
        {kRead, 2047, 1, "22 00 07 FF 00", 4, 6}, // the second block's last byte
        {kRead, 2048, 1, "22 00 08 00 00", 1, 6},
        {kRead, 0x012345, 16, "22 01 23 45 0F", 1, 6},
        {kLogRead, 8736, 256, "DD 00 22 20 FF", 1, 13},
        {kLogRead, 0, 8, "DD 00 00 00 07", 1, 13}, // a log read is the log's whatever its address
        {kLogRead, 0xFFFF00, 256, "DD FF FF 00 FF", 1, 13},
        {kWrite, 20, 3, "33 00 00 14 02", 3, 11},
        {kWrite, 530, 1, "33 00 02 12 00", 4, 11},
    };
    // An ordinary read or write takes its area from its first address: below 528 it is 3, from 528
    // to 2047 it is 4, and from 2048 on it is 1. So 40 bytes from 500 run to 539 and still count
    // as area 3. Storing less than one in the count byte lets 256 bytes fit as FF.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        bool built = false;
        switch (c.kind) {
        case kRead:
            built = model.AddReadRequest(transfer, c.address, c.count);
            break;
        case kLogRead:
            built = model.AddLogReadRequest(transfer, c.address, c.count);
            break;
        case kWrite:
            built = model.AddWriteRequest(transfer, c.address, c.count, data);
            break;
        }
        ASSERT_TRUE(built);
        Bytes head = Hex(c.head);
        Bytes sent = head;
        if (c.kind == kWrite) {
            // The data follows the five head bytes in the request only. The logger acknowledges a
            // write by echoing the head, so the expected reply and the reply stay at five bytes
            // however much is written.
            sent.insert(sent.end(), data, data + c.count);
        }
        EXPECT_EQ(Data(request), sent);
        EXPECT_EQ(request.PayloadOffset(), 5u);
        EXPECT_EQ(request.areaKind, c.area);
        EXPECT_EQ(request.address, c.address);
        EXPECT_EQ(request.regionLength, c.count);
        ExpectMarks(request, c.entry);
        EXPECT_EQ(Data(expected), head) << "the reply starts with the request's five bytes";
        EXPECT_EQ(expected.PayloadOffset(), 0u);
        const uint32_t replyLength = c.kind == kWrite ? 5 : 5 + c.count;
        EXPECT_EQ(reply.Length(), replyLength);
        EXPECT_GE(reply.Capacity(), replyLength + 3);
        EXPECT_EQ(reply.PayloadOffset(), 5u);
        EXPECT_EQ(reply.areaKind, c.area);
        EXPECT_EQ(reply.address, c.address);
        // Log reads are left out because AreaOf judges by address alone: for address 0 it answers
        // the configuration area, while the log command reads the log's own address 0.
        if (c.kind != kLogRead) {
            EXPECT_EQ(model.AreaOf(c.address, c.count), c.area);
        }
    }
}

// What the device keeps of an exchange lands at its address: a read reply's data behind its echo, a write
// request's data behind its five bytes.
TEST_F(Type5RequestTest, PayloadsAreStoredByAddress) {
    ASSERT_TRUE(model.AddReadRequest(transfer, 528, 4));
    const Bytes got = Hex("22 00 02 10 03 0A 0B 0C 0D");
    // The copy stands in for a reply arriving on the line. The build has already given the buffer
    // its length of nine, its payload offset of five and its area and address, and StoreBlock
    // relies on those to place the four data bytes at 528 to 531.
    std::memcpy(reply.Data(), got.data(), got.size());
    TransferBuffer side;
    ASSERT_TRUE(side.StoreBlock(reply));

    ByteBuffer writeReply;
    ByteBuffer writeRequest;
    DeviceRequest write;
    write.Init(&writeReply, &writeRequest, nullptr);
    const uint8_t option = 0x02;
    ASSERT_TRUE(model.AddWriteRequest(write, 530, 1, &option));
    // The one-byte write lands at 530 on top of the earlier read, so the third of the four bytes
    // changes from 0C to 02 and its neighbours stay.
    ASSERT_TRUE(side.StoreBlock(writeRequest));

    ByteBuffer back = SecondConfigBlock(4);
    // Clearing the block first ensures that the bytes compared below come from the transfer buffer
    // and not from what the helper put there.
    std::memset(back.Data(), 0, back.Length());
    ASSERT_TRUE(side.ReadBlock(back));
    EXPECT_EQ(Data(back), Hex("0A 0B 02 0D"));
}

TEST_F(Type5RequestTest, RequestsOutsideTheAddressesOrCountsAreRefused) {
    // The source is longer than the largest count tried, so a refused write is refused for its
    // count or address.
    const uint8_t data[300] = {};
    const struct {
        uint32_t address;
        uint32_t count;
    } bad[] = {{0, 0}, {0, 257}, {0xFFFFFF, 2}, {0x1000000, 1}, {0xFFFFFFFF, 1}};
    // An address has 24 bits and a count runs from 1 to 256. Two bytes from 0xFFFFFF would pass
    // the end. For 0xFFFFFFFF with a count of 1 the 32-bit sum wraps to 0, so a check of the sum
    // alone would let it through.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.address);
        record->errorCode = 0;
        EXPECT_FALSE(model.AddReadRequest(transfer, b.address, b.count));
        EXPECT_EQ(record->errorCode, kErrorBadArgument);
        record->errorCode = 0;
        EXPECT_FALSE(model.AddLogReadRequest(transfer, b.address, b.count));
        EXPECT_EQ(record->errorCode, kErrorBadArgument);
        record->errorCode = 0;
        EXPECT_FALSE(model.AddWriteRequest(transfer, b.address, b.count, data));
        EXPECT_EQ(record->errorCode, kErrorBadArgument);
    }
    EXPECT_TRUE(model.AddReadRequest(transfer, 0xFFFFFF, 1)) << "the last address";
    record->errorCode = 0;
    EXPECT_FALSE(model.AddWriteRequest(transfer, 0, 1, nullptr));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);

    DeviceRequest missing;
    // Only the request buffer is present. All four builders must notice the absent reply buffer
    // and report a missing object, which callers can tell apart from the bad-argument code used
    // for ranges.
    missing.Init(nullptr, &request, nullptr);
    for (int i = 0; i < 4; ++i) {
        record->errorCode = 0;
        const bool built = i == 0   ? model.AddStatusRequest(missing)
                           : i == 1 ? model.AddReadRequest(missing, 0, 1)
                           : i == 2 ? model.AddLogReadRequest(missing, 0, 1)
                                    : model.AddWriteRequest(missing, 0, 1, data);
        EXPECT_FALSE(built) << i;
        EXPECT_EQ(record->errorCode, kErrorObjectMissing) << i;
    }
    // Without an expected-reply buffer the others are still filled.
    DeviceRequest noEcho;
    noEcho.Init(&reply, &request, nullptr);
    EXPECT_TRUE(model.AddReadRequest(noEcho, 0, 10));
    EXPECT_EQ(reply.Length(), 15u);
}

TEST_F(Type5RequestTest, QueuedExchangesMatchTheBuiltOnes) {
    BlockListSet lists;
    const uint8_t data[2] = {0x41, 0x42};
    // Each queue call appends one entry to all three lists, and entries with the same index form
    // one exchange. The order of the calls is therefore the order of the entries.
    ASSERT_TRUE(model.QueueStatusRequest(lists));
    ASSERT_TRUE(model.QueueReadRequest(lists, 0, 202));
    ASSERT_TRUE(model.QueueLogReadRequest(lists, 8736, 256));
    ASSERT_TRUE(model.QueueWriteRequest(lists, 50, 2, data));
    ASSERT_EQ(lists.Requests().Size(), 4u);
    ASSERT_EQ(lists.Replies().Size(), 4u);
    ASSERT_EQ(lists.Expected().Size(), 4u);
    EXPECT_EQ(Data(lists.Requests()[0]), Hex("11"));
    EXPECT_EQ(Data(lists.Requests()[1]), Hex("22 00 00 00 C9"));
    EXPECT_EQ(Data(lists.Requests()[2]), Hex("DD 00 22 20 FF"));
    EXPECT_EQ(Data(lists.Requests()[3]), Hex("33 00 00 32 01 41 42"));
    // Apart from the status reply, these are five echo bytes plus the data asked for: 5 + 202, 5 +
    // 256, and 5 alone for the write.
    const uint32_t replyLengths[] = {10, 207, 261, 5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lists.Replies()[i].Length(), replyLengths[i]) << i;
        EXPECT_EQ(lists.Replies()[i].areaKind, lists.Requests()[i].areaKind) << i;
    }
    EXPECT_EQ(Data(lists.Expected()[3]), Hex("33 00 00 32 01"));

    // A refused request queues nothing.
    EXPECT_FALSE(model.QueueReadRequest(lists, 0, 0));
    // The sizes must still match after a refusal. An entry left in one list alone would pair every
    // later request with the wrong reply.
    EXPECT_EQ(lists.Requests().Size(), 4u);
    EXPECT_EQ(lists.Replies().Size(), 4u);
}

TEST(Type5SeriesModel, WithoutTheProductsRegionsEveryRangeIsTheLogs) {
    ScopedConnection record;
    SeriesModel model(record.get(), 3, 0, 0);
    // With the switch off, even address 0 belongs to the log, so the boundaries come from the
    // product layer and the series falls back to the log area when it has none.
    model.regions = false;
    EXPECT_EQ(model.AreaOf(0, 202), Type5SeriesModel::kAreaLog);
    EXPECT_EQ(model.AreaOf(528, 256), Type5SeriesModel::kAreaLog);
    model.regions = true;
    EXPECT_EQ(model.AreaOf(0, 1), Type5SeriesModel::kAreaConfig);
    // 527 and 528 are the last and first bytes on either side of the boundary, and one-byte ranges
    // pin it exactly.
    EXPECT_EQ(model.AreaOf(527, 1), Type5SeriesModel::kAreaConfig);
    EXPECT_EQ(model.AreaOf(528, 1), Type5SeriesModel::kAreaSecondConfig);
}

TEST(Type5SeriesModel, DataGroupsAreTheProducts) {
    ScopedConnection record;
    SeriesModel model(record.get(), 3, 0, 0);
    InformationRequest request;
    DeviceMemory image;
    record->errorCode = 0;
    EXPECT_FALSE(model.DecodeDataGroup(request, image));
    EXPECT_EQ(record->errorCode, kErrorNotSupported);
    // An unmapped channel code comes back unchanged, even one wider than 16 bits, so a product
    // needs to override the mapping only where its codes differ.
    EXPECT_EQ(model.MapChannelCode(0x12345), 0x12345u);
}

// ---- Over the line ----

// The requests as the device's block engine runs them over a real pseudo-terminal against the simulated logger,
// which frames and sums its replies with its own code: each reply is taken whole, its echo checked, and its
// data kept by address on both sides of the device.
TEST(Type5SeriesLine, TheRequestsRunAgainstTheLogger) {
    constexpr uint16_t kPort = 51;
    std::ifstream file(std::string(KX_SOURCE_DIR) + "/tools/loggers/type5/scenarios/logger5-three-groups.txt");
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    const auto scenario = tools::logger5::ReadLogger5Scenario(text.str(), error);
    ASSERT_TRUE(scenario) << error;
    // The profile is stored under 5, the selector the requests carry, before the device is created
    // and its first exchange needs the line settings.
    ASSERT_TRUE(StoreCommProfile(test::SerialTestProfile(9600, 14), 5, kPortKindSerial));
    tools::LoggerPeer peer(
        std::make_unique<tools::logger5::Logger5Instrument>(*scenario, platform::SystemClock().NowMilliseconds()));
    peer.Start();
    // The pseudo-terminal's path is known only once the peer exists, so the port is mapped to it
    // here, before the device is told to use that port.
    ASSERT_TRUE(
        platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort), peer.DevicePath()));
    // The inner lambda returns by value, so each call yields a separate snapshot of the logger's
    // memory. That is what lets the contents before and after the write be compared with the
    // device's copies while the peer keeps running.
    const auto memory = [&peer] {
        return peer.WithLogger([](tools::SimulatedLogger& logger) {
            return dynamic_cast<tools::logger5::Logger5Instrument&>(logger).Memory();
        });
    };

    ScopedConnection record;
    record->parameters.kind = kConnectionKindSerial;
    std::unique_ptr<DeviceBase> device = DeviceBaseFactory(record.get(), 5);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->AttachConnection(kConnectionTypeSerial, "COM51"));
    device->Holder()->Link()->SetPort(kPort);
    // The status request and the configuration read.
    ASSERT_EQ(device->GetVersionInfo(nullptr, 0), 1) << std::hex << record->errorCode;
    auto* model = dynamic_cast<Type5SeriesModel*>(device->Model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->VersionMajor(), 3);
    EXPECT_EQ(model->VersionMinor(), 0);
    EXPECT_EQ(model->IdWord(), 1);
    EXPECT_EQ(model->ModelWord(), 1);
    EXPECT_EQ(model->DataMinor(), 1);
    const tools::logger5::Logger5Memory before = memory();
    // The model never asks for the log size separately: it picks it up from the configuration
    // reply that the version query has just read.
    EXPECT_EQ(model->LogSize(), before.Log().size());

    BlockListSet reads;
    ASSERT_TRUE(model->QueueStatusRequest(reads));
    ASSERT_TRUE(model->QueueReadRequest(reads, 528, 256));
    // The log's address 0 and the configuration's address 0 are different places. The read side
    // keeps them apart by area, so this read does not overwrite the configuration already held.
    ASSERT_TRUE(model->QueueLogReadRequest(reads, 0, 200));
    ASSERT_EQ(device->ReadBlocks(reads, 1), 1) << std::hex << record->errorCode;
    // The echo byte is followed by 3, 0 and 1, the same version and id that the model reported
    // above.
    EXPECT_EQ(Data(reads.Replies()[0]), Bytes({0x11, 3, 0, 1, 0x01, 58, 0, 0, 0, 3}));
    const Bytes second(before.Main().begin() + 528, before.Main().begin() + 528 + 256);
    const Bytes log(before.Log().begin(), before.Log().begin() + 200);
    ByteBuffer secondBack = SecondConfigBlock(256);
    ASSERT_TRUE(device->ReadSide().ReadBlock(secondBack));
    EXPECT_EQ(Data(secondBack), second);
    ByteBuffer logBack = LogBlock(0, Bytes(200, 0));
    ASSERT_TRUE(device->ReadSide().ReadBlock(logBack));
    EXPECT_EQ(Data(logBack), log);

    // A write of item 7: acknowledged by its echo, taken by the logger, kept on the write side.
    const std::string description = "Dock 4 freezer";
    BlockListSet writes;
    // The text is sent without its terminator: 14 characters fill addresses 50 to 63 of an item
    // that runs to 81. The comparisons below therefore take exactly that many bytes and do not
    // look for an end mark.
    ASSERT_TRUE(model->QueueWriteRequest(writes, 50, static_cast<uint32_t>(description.size()),
                                         reinterpret_cast<const uint8_t*>(description.data())));
    ASSERT_EQ(device->WriteBlocks(writes, 1), 1) << std::hex << record->errorCode;
    const tools::logger5::Logger5Memory after = memory();
    EXPECT_EQ(std::string(after.Main().begin() + 50, after.Main().begin() + 50 + description.size()), description);
    ByteBuffer written = AreaBlock(Type5SeriesModel::kAreaConfig, 50, static_cast<uint32_t>(description.size()));
    ASSERT_TRUE(device->WriteSide().ReadBlock(written));
    EXPECT_EQ(std::string(written.Data(), written.Data() + written.Length()), description);
    // The device is destroyed first so that it lets go of the line while the peer is still there
    // to serve it.
    device.reset();
    peer.Stop();
}

} // namespace
} // namespace kx::type5test
