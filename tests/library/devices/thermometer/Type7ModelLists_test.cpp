/*
 * Checks the block lists that Type7Model builds against lists put together directly from
 * ThermometerCommands, so both routes to the same exchanges have to agree field by field. Where a
 * list depends on instrument state such as speed level, transfer size, reading count or area
 * sizes, the test first feeds the model prepared replies through Teach. It then asks the model for
 * a list, describes the wanted exchanges on an ExpectedLists object and hands both sets to
 * ExpectSameLists. Nothing is sent: the blocks are compared as built. Failing calls are judged by
 * the error code and context left in the connection record.
 */
#include "devices/thermometer/Type7Model.h"

#include "core/base/BlockList.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "devices/thermometer/ThermometerCommands.h"
#include "link/DeviceBase.h"
#include "tests/library/devices/thermometer/Type7ModelTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>

// The model's block lists, compared exchange by exchange with what the command builders make themselves.
namespace kx {
namespace {

using testing::Bytes;
using testing::CommandReply;
using testing::DataOf;
using testing::Identity;
using testing::ScopedConnection;

using Build = std::function<bool(ThermometerCommands&, DeviceRequest&)>;

constexpr uint16_t kQuiet = kBlockGiveUpQuietly;

// Like the helpers after it, this returns a deferred builder: the command is made only when
// ExpectedLists::Add calls it with its own command object and fresh buffers, so the helper itself
// needs no connection.
Build Identify() {
    return [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestIdentity(e); };
}
Build LinkStatus() {
    return [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestLinkStatus(e); };
}
// Captures by value because the builder runs after this call has returned; references to the
// parameters would dangle. A prefix uses the pairs (0, 1) and (9600, 0), where rate 0 leaves the
// real rate to be filled in when the request is prepared for sending.
Build SetSpeed(uint32_t baud, uint16_t marker) {
    return [=](ThermometerCommands& c, DeviceRequest& e) { return c.RequestSetSpeed(e, baud, marker); };
}
Build Configuration() {
    return [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestConfiguration(e); };
}
Build NameLimits() {
    return [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestNameLimits(e); };
}
Build Clock() {
    return [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestClock(e); };
}
Build AreaTable() {
    return [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestAreaTable(e); };
}
Build Read(uint8_t area, uint32_t address, uint16_t n) {
    return [=](ThermometerCommands& c, DeviceRequest& e) { return c.ReadMemory(e, area, address, n); };
}

// The lists a sequence should give, made with the command builders.
class ExpectedLists {
public:
    // The bits in all go into the request, reply and expected block of each added exchange; those
    // in expectedOnly go into the expected block alone. Both default to 0, which leaves the
    // builders' own flags as they are.
    explicit ExpectedLists(ConnectionRecord* connection, uint16_t all = 0, uint16_t expectedOnly = 0)
        : commands_(connection), all_(all), expectedOnly_(expectedOnly) {}

    // Builds one exchange into fresh buffers and appends it to the three lists together, so that
    // one index stays one exchange in all of them. Flags are ORed in after the build, which keeps
    // the bits the command builder set. The checks are EXPECT and not ASSERT because a gtest
    // ASSERT can't be used in a function that returns a value.
    ExpectedLists& Add(const Build& build, uint16_t flags = 0) {
        ByteBuffer reply;
        ByteBuffer request;
        ByteBuffer expected;
        DeviceRequest exchange;
        exchange.Init(&reply, &request, &expected);
        EXPECT_TRUE(build(commands_, exchange));
        reply.flags |= flags | all_;
        request.flags |= flags | all_;
        expected.flags |= flags | all_ | expectedOnly_;
        EXPECT_TRUE(lists_.Add(exchange));
        return *this;
    }
    // Adds three exchanges: the speed request to be filled in, the 9600 request that settles the
    // line, then the command. Only the two speed requests may be given up quietly; the command
    // keeps its own flags, so its failure still counts.
    ExpectedLists& Prefixed(const Build& build) {
        return Add(SetSpeed(0, 1), kQuiet).Add(SetSpeed(9600, 0), kQuiet).Add(build);
    }
    // Splits an area into prefixed reads with a short last one. A total of 180 in chunks of 56
    // gives addresses 0, 56, 112 and 168 with lengths 56, 56, 56 and 12, thus four reads and
    // twelve exchanges. A total of 0 adds nothing. The chunk must not be 0, or the address would
    // never advance.
    ExpectedLists& Reads(uint8_t area, uint32_t total, uint32_t chunk) {
        for (uint32_t address = 0; address < total; address += chunk) {
            Prefixed(Read(area, address, static_cast<uint16_t>(std::min(chunk, total - address))));
        }
        return *this;
    }
    BlockListSet& Lists() { return lists_; }

private:
    ThermometerCommands commands_;
    BlockListSet lists_;
    uint16_t all_;
    uint16_t expectedOnly_;
};

// Text for a failed comparison. It shows fewer fields than SameBlock compares, so two blocks can
// print alike and still differ, for example in extraWait or the checksum type.
std::string Describe(const ByteBuffer& b) {
    std::string text = "kind " + std::to_string(b.areaKind) + " address " + std::to_string(b.address) + " region " +
                       std::to_string(b.regionLength) + " flags " + std::to_string(b.flags) + " data";
    for (uint8_t byte : DataOf(b)) {
        // Room for a space, two hex digits and the terminating zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        text += hex;
    }
    return text;
}

// Compares the settings that steer an exchange as well as its bytes. The wait items are compared
// as a whole array, so entries beyond itemCount have to match too. A field added to ByteBuffer
// goes unchecked until it is added here.
bool SameBlock(const ByteBuffer& a, const ByteBuffer& b) {
    return a.areaKind == b.areaKind && a.address == b.address && a.regionLength == b.regionLength &&
           a.exchangeParameter == b.exchangeParameter && a.prefixLengths == b.prefixLengths &&
           a.exchangeSelector == b.exchangeSelector && a.replyOptions == b.replyOptions &&
           a.replyLengthDescriptor == b.replyLengthDescriptor && a.replyChecksumType == b.replyChecksumType &&
           a.flags == b.flags && a.extraWait == b.extraWait && a.itemCount == b.itemCount &&
           std::memcmp(a.waitItems, b.waitItems, sizeof a.waitItems) == 0 && DataOf(a) == DataOf(b);
}

void ExpectSameLists(BlockListSet& actual, BlockListSet& expected) {
    for (uint32_t which = 0; which < 3; ++which) {
        SCOPED_TRACE("list " + std::to_string(which));
        const BlockList& a = *actual.List(which);
        const BlockList& e = *expected.List(which);
        // The sizes must match before the loop, which indexes both lists with one counter. A
        // failing ASSERT leaves only this function: the remaining lists are not compared, but the
        // calling test goes on.
        ASSERT_EQ(a.Size(), e.Size());
        for (size_t i = 0; i < a.Size(); ++i) {
            EXPECT_TRUE(SameBlock(a[i], e[i]))
                << "exchange " << i << "\n actual   " << Describe(a[i]) << "\n expected " << Describe(e[i]);
        }
    }
}

// A model that has talked to an instrument: firmware 1.01 (9-byte readings) with the given link status,
// memory capacity, reading count and area sizes.
struct Talked {
    // The default mask 0x08 leaves the model at speed level 0, so its lists start without a speed
    // request. Tests that want one in front of the identity request use 0x48.
    uint8_t speedMask = 0x08;
    uint16_t transferSize = 64;
    uint32_t readings = 0;
    uint32_t areaSizes[4] = {0, 0, 0, 0};
};

// Brings the model to the state in t by handing it an identity, a link status and an area table
// reply, in that order. The identity has to come first because its capacity of 100000 limits the
// area sizes: a size above the capacity would be taken as 0. The transfer size sits low byte first
// in payload bytes 4 and 5, so 1024 becomes 0x00, 0x04.
void Teach(Type7Model& model, const Talked& t) {
    Identity identity;
    identity.readings = t.readings;
    identity.capacity = 100000;
    ByteBuffer a1 = identity.Reply();
    ASSERT_TRUE(model.TakeIdentity(a1));
    model.OnReply(a1, nullptr);
    ByteBuffer b9 = CommandReply(0xB9, {t.speedMask, 0, 0, 0, static_cast<uint8_t>(t.transferSize),
                                        static_cast<uint8_t>(t.transferSize >> 8), 0, 0, 0, 0, 0, 0});
    model.OnReply(b9, nullptr);
    Bytes table;
    for (uint8_t id = 0; id < 4; ++id) {
        const uint32_t size = t.areaSizes[id];
        // One table entry is six bytes: the id, a zero, and the size in four bytes, lowest first.
        // A size of 5000 (0x1388) becomes 88 13 00 00.
        table.insert(table.end(), {id, 0, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                   static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)});
    }
    ByteBuffer c3 = CommandReply(0xC3, table);
    model.OnReply(c3, nullptr);
}

// Walks one model through its sequences, with speed level 0 first and 0x48 after Teach. The steps
// share that model, so their order matters: the first block relies on the model not having learnt
// a rate yet.
TEST(Type7Sequences, IdentifyAndPreparationAreTheirCommandsInOrder) {
    ScopedConnection record;
    Type7Model model(record.get());
    {
        SCOPED_TRACE("identify, speed level 0");
        BlockListSet lists;
        ASSERT_TRUE(model.AddTransfer(lists, kType7OperationIdentify, 0, false, false));
        ExpectedLists expected(record.get());
        expected.Add(Identify());
        ExpectSameLists(lists, expected.Lists());
    }
    Teach(model, Talked{.speedMask = 0x48});
    ASSERT_EQ(model.SpeedLevel(), 0x48u);
    {
        SCOPED_TRACE("identify, speed level 0x48, both flags");
        BlockListSet lists;
        ASSERT_TRUE(model.AddTransfer(lists, kType7OperationIdentify, 0, true, true));
        // With both flags given, the blocks all carry 0x1000 and the expected blocks also 0x0002.
        // The preparation below passes only the second flag and gets 0x1000 alone, which tells the
        // two apart.
        ExpectedLists expected(record.get(), 0x1000, 0x0002);
        // At a speed level other than 0 the instrument may be listening at a higher rate, so it is
        // brought back to 9600 before the identity request. This speed request lacks the quiet
        // flag that those in a prefix have.
        expected.Add(SetSpeed(9600, 0)).Add(Identify());
        ExpectSameLists(lists, expected.Lists());
    }
    for (uint32_t operation : {5u, 6u}) {
        SCOPED_TRACE("preparation, operation " + std::to_string(operation));
        BlockListSet lists;
        ASSERT_TRUE(model.AddTransfer(lists, operation, 0, false, true));
        ExpectedLists expected(record.get(), 0x1000, 0);
        // Only the area table has the speed prefix in front of it. The 13-byte read of area 1
        // follows without one, at the rate the prefix left.
        expected.Add(LinkStatus())
            .Add(SetSpeed(0, 1), kQuiet)
            .Add(SetSpeed(9600, 0), kQuiet)
            .Add(AreaTable())
            .Add(Read(1, 0, 13));
        ExpectSameLists(lists, expected.Lists());
    }
    {
        SCOPED_TRACE("an unknown operation builds nothing");
        BlockListSet lists;
        // Cleared so that the code checked below can only come from this call.
        record->errorCode = 0;
        EXPECT_FALSE(model.AddTransfer(lists, 7, 0, false, false));
        EXPECT_EQ(record->errorCode, kErrorNotSupported);
        EXPECT_EQ(lists.Requests().Size(), 0u);
    }
    {
        SCOPED_TRACE("operation 21 into one exchange");
        ByteBuffer reply;
        ByteBuffer request;
        ByteBuffer expectedReply;
        DeviceRequest transfer;
        transfer.Init(&reply, &request, &expectedReply);
        // BuildOperationList fills a single exchange, which fits the identity command. Operation 6
        // needs several exchanges, so the same call refuses it further down with the not-supported
        // error.
        ASSERT_TRUE(model.BuildOperationList(transfer, kType7OperationIdentify, 0));
        ExpectedLists expected(record.get());
        expected.Add(Identify());
        EXPECT_TRUE(SameBlock(request, expected.Lists().Requests()[0]));
        EXPECT_TRUE(SameBlock(reply, expected.Lists().Replies()[0]));
        EXPECT_FALSE(model.BuildOperationList(transfer, 6, 0));
        EXPECT_EQ(record->errorCode, kErrorNotSupported);
    }
}

// Records of an information request; only whether each is given matters to the read list.
struct Records {
    // The case with every record fills these by position, so a new field needs another value
    // there.
    bool about = false, information = false, memory = false, download = false, timing = false, display = false,
         status = false;
};

// One row of the table: which records are asked for, what the instrument has told, and what the
// list must hold beyond its fixed start.
struct ReadListCase {
    const char* name;
    Records records;
    Talked talked;
    std::function<void(ExpectedLists&)> expect; // after the identify sequence and 0xB8
};

// The rows pin three rules. Commands come in the order configuration, name limits, clock, area
// table, readings, each once however many records need it. The bytes read are the reading count
// times 9, cut to the size of area 2: 20 readings give 180, or 150 if the area holds only 150. The
// chunk is the transfer size less 8 when that leaves something, otherwise 8: 64 gives 56, 9 gives
// 1, and both 8 and 0 give 8.
const ReadListCase kReadLists[] = {
    {"no records: identify and link status only", {}, {}, [](ExpectedLists&) {}},
    {"about record: the configuration", {.about = true}, {}, [](ExpectedLists& e) { e.Prefixed(Configuration()); }},
    {"information record: configuration and clock",
     {.information = true},
     {},
     [](ExpectedLists& e) { e.Prefixed(Configuration()).Prefixed(Clock()); }},
    {"timing and display records: the name limits once",
     {.timing = true, .display = true},
     {},
     [](ExpectedLists& e) { e.Prefixed(NameLimits()); }},
    {"memory record: the area table", {.memory = true}, {}, [](ExpectedLists& e) { e.Prefixed(AreaTable()); }},
    {"download record, no readings stored",
     {.download = true},
     {.readings = 0, .areaSizes = {0, 100, 5000, 40}},
     [](ExpectedLists& e) { e.Prefixed(AreaTable()); }},
    {"download record, empty readings area",
     {.download = true},
     {.readings = 12, .areaSizes = {0, 100, 0, 40}},
     [](ExpectedLists& e) { e.Prefixed(AreaTable()); }},
    {"download record: 20 readings of 9 bytes in chunks of 56",
     {.download = true},
     {.transferSize = 64, .readings = 20, .areaSizes = {0, 100, 5000, 40}},
     [](ExpectedLists& e) { e.Prefixed(AreaTable()).Reads(2, 180, 56); }},
    {"readings cut to the readings area",
     {.download = true},
     {.transferSize = 64, .readings = 20, .areaSizes = {0, 100, 150, 40}},
     [](ExpectedLists& e) { e.Prefixed(AreaTable()).Reads(2, 150, 56); }},
    {"transfer size 1024: one chunk",
     {.status = true},
     {.transferSize = 1024, .readings = 20, .areaSizes = {0, 100, 5000, 40}},
     [](ExpectedLists& e) { e.Prefixed(AreaTable()).Reads(2, 180, 1016); }},
    {"transfer size 9: a byte a chunk",
     {.download = true},
     {.transferSize = 9, .readings = 1, .areaSizes = {0, 100, 5000, 40}},
     [](ExpectedLists& e) { e.Prefixed(AreaTable()).Reads(2, 9, 1); }},
    {"transfer size 8: chunks of 8, never empty ones",
     {.download = true},
     {.transferSize = 8, .readings = 2, .areaSizes = {0, 100, 5000, 40}},
     [](ExpectedLists& e) { e.Prefixed(AreaTable()).Reads(2, 18, 8); }},
    {"transfer size 0: chunks of 8, never none",
     {.download = true},
     {.transferSize = 0, .readings = 2, .areaSizes = {0, 100, 5000, 40}},
     [](ExpectedLists& e) { e.Prefixed(AreaTable()).Reads(2, 18, 8); }},
    {"download and status records: the readings once",
     {.download = true, .status = true},
     {.transferSize = 64, .readings = 3, .areaSizes = {0, 100, 5000, 40}},
     [](ExpectedLists& e) { e.Prefixed(AreaTable()).Reads(2, 27, 56); }},
    {"every record",
     {true, true, true, true, true, true, true},
     {.transferSize = 64, .readings = 7, .areaSizes = {0, 100, 5000, 40}},
     [](ExpectedLists& e) {
         // Seven readings of 9 bytes make 63, read as 56 and then 7.
         e.Prefixed(Configuration()).Prefixed(NameLimits()).Prefixed(Clock()).Prefixed(AreaTable()).Reads(2, 63, 56);
     }},
};

TEST(Type7ReadLists, HoldTheRequestsTheRecordsNeed) {
    uint8_t scratch[8] = {};
    for (const ReadListCase& c : kReadLists) {
        SCOPED_TRACE(c.name);
        // A new connection and model for each case, since what Teach tells a model stays in it and
        // would leak into the next row.
        ScopedConnection record;
        Type7Model model(record.get());
        Teach(model, c.talked);
        InformationRequest request;
        request.about = c.records.about ? scratch : nullptr;
        request.information = c.records.information ? scratch : nullptr;
        request.memory = c.records.memory ? scratch : nullptr;
        request.download = c.records.download ? scratch : nullptr;
        request.timing = c.records.timing ? scratch : nullptr;
        request.display = c.records.display ? scratch : nullptr;
        request.status = c.records.status ? scratch : nullptr;
        BlockListSet lists;
        ASSERT_TRUE(model.BuildReadList(lists, &request));
        ExpectedLists expected(record.get());
        expected.Add(Identify()).Add(LinkStatus());
        c.expect(expected);
        ExpectSameLists(lists, expected.Lists());
    }
    ScopedConnection record;
    Type7Model model(record.get());
    BlockListSet lists;
    EXPECT_FALSE(model.BuildReadList(lists, nullptr));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
}

// The group number selects areas: 1 reads area 1, 2 reads areas 1 and 2, and 4 reads areas 1 and
// 3. Area 1 is thus part of each group here. Four readings of 9 bytes give the 36 bytes of area 2,
// far below its 5000.
TEST(Type7ExtendedInfoList, ReadsTheAreasOfTheGroup) {
    const Talked talked{.speedMask = 0x48, .transferSize = 64, .readings = 4, .areaSizes = {0, 120, 5000, 40}};
    const struct {
        const char* name;
        uint32_t group;
        uint16_t transferSize;
        bool databaseHeld;
        std::function<void(ExpectedLists&)> expect; // after identify, 0xB8, 0xA2 and 0xC2
    } cases[] = {
        {"group 1: the database", 1, 64, false, [](ExpectedLists& e) { e.Reads(1, 120, 56); }},
        {"group 2: database and readings", 2, 64, false,
         [](ExpectedLists& e) { e.Reads(1, 120, 56).Reads(2, 36, 56); }},
        {"group 4: database and passwords", 4, 64, false,
         [](ExpectedLists& e) { e.Reads(1, 120, 56).Reads(3, 40, 56); }},
        {"a database already in the list is not read again", 4, 64, true, [](ExpectedLists& e) { e.Reads(3, 40, 56); }},
        {"transfer size 0 reads in chunks of 8", 1, 0, false, [](ExpectedLists& e) { e.Reads(1, 120, 8); }},
        {"transfer size 8 reads in chunks of 8", 4, 8, false,
         [](ExpectedLists& e) { e.Reads(1, 120, 8).Reads(3, 40, 8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedConnection record;
        Type7Model model(record.get());
        Talked t = talked;
        t.transferSize = c.transferSize;
        Teach(model, t);
        ExtendedInfoRequest request;
        request.modelId = 7;
        request.selector = c.group;
        request.kind = 1;
        ExpectedLists expected(record.get());
        BlockListSet lists;
        // Puts a read of all 120 bytes of area 1 into the lists beforehand. The block goes into
        // each of the three lists, because they are matched by index. The expected set gets the
        // same read first, as the model appends behind what is already there.
        if (c.databaseHeld) {
            ExpectedLists held(record.get());
            held.Add(Read(1, 0, 120));
            ASSERT_TRUE(lists.Requests().AppendBlock(held.Lists().Requests()[0]));
            ASSERT_TRUE(lists.Replies().AppendBlock(held.Lists().Replies()[0]));
            ASSERT_TRUE(lists.Expected().AppendBlock(held.Lists().Expected()[0]));
            expected.Add(Read(1, 0, 120));
        }
        ASSERT_TRUE(model.BuildExtendedInfoList(lists, &request));
        // Mask 0x48 gives a speed level other than 0, hence the 9600 request ahead of the identity
        // command.
        expected.Add(SetSpeed(9600, 0))
            .Add(Identify())
            .Add(LinkStatus())
            .Prefixed(Configuration())
            .Prefixed(AreaTable());
        c.expect(expected);
        ExpectSameLists(lists, expected.Lists());
    }
}

// Kind 0 marks the old layout, where the other test uses 1. The call must fail before it adds
// anything, and leave the path of an existing file as the error context.
TEST(Type7ExtendedInfoList, AnOldRequestLayoutNamesTheLibraryToUpdate) {
    ScopedConnection record;
    Type7Model model(record.get());
    ExtendedInfoRequest request;
    request.modelId = 7;
    request.selector = 1;
    request.kind = 0;
    BlockListSet lists;
    EXPECT_FALSE(model.BuildExtendedInfoList(lists, &request));
    EXPECT_EQ(record->errorCode, kErrorModuleOutOfDate);
    // The word struct is needed: the function stat has the same name and hides the type.
    struct stat info {};
    EXPECT_EQ(stat(record->errorContext, &info), 0) << "the context is a file that exists: " << record->errorContext;
    EXPECT_EQ(lists.Requests().Size(), 0u);

    record->errorCode = 0;
    EXPECT_FALSE(model.BuildExtendedInfoList(lists, nullptr));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

// The bytes read as a memory reply: code 0xD5, length 0x000A, area 1, a zero, a four-byte address
// 0, the count 2 and two zero data bytes. The length counts what follows it, 8 bytes of header and
// 2 of data. Operation 5 is refused, as only the reset operation has such a request.
TEST(Type7ResetRequest, IsAnEmptyDatabaseHeaderRead) {
    ScopedConnection record;
    Type7Model model(record.get());
    ByteBuffer block;
    EXPECT_FALSE(model.BuildResetRequest(block, 5));
    ASSERT_TRUE(model.BuildResetRequest(block, kType7OperationReset));
    EXPECT_EQ(DataOf(block), (Bytes{0xD5, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(block.areaKind, kType7DatabaseKind);
    EXPECT_EQ(block.address, 0u);
    EXPECT_EQ(block.regionLength, 2u);
    // It holds the database's first item and reads as an uninitialised database.
    EXPECT_EQ(model.HasItem(block, 6, 0), 1u);
    // A value other than 0 is set first, so the final check shows that taking the version clears
    // the error.
    record->errorCode = 0x2000FFFF;
    model.Part().SetVersion(0, 0);
    model.SetVersion(1, 20);
    EXPECT_TRUE(model.TakeDatabaseVersion(block));
    EXPECT_EQ(record->errorCode, 0u);
}

} // namespace
} // namespace kx
