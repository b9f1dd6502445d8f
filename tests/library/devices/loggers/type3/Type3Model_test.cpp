/*
 * Drives one model object with hand-built replies, headers and records, and compares the command
 * bytes, read plans, times and error codes it gives back with literal values. Most tests start
 * from a new ModelOn, whose connection collects the error code, extended error and context text of
 * a refused call. Control runs in the order a real exchange would: a status reply or header goes
 * in through TakeIdentity, CompleteIdentity or OnReply, and only then do plans, clock times or
 * names that rest on it come out. Two things reach beyond a single model: the wall clock, replaced
 * for a scope in the clock tests, and the application's product line, which the name test changes
 * and puts back.
 */
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/type1/Type1Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type3/Type3ModelTesting.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

// The type-3 model apart from its items: layouts and capabilities, identity and version acceptance, the wire
// commands, the numbered operations and the read plan (wrapped or not), the state in a data file, the clock
// sources and the set-clock block, and the model name.
namespace kx::type3test {
namespace {

// The header and the readings area lie end to end, so end is header plus capacity: 48 + 2000 =
// 2048 for layout 0, 52 + 1988 = 2040 for layout 1. Layout 1 alone stops 8 bytes short of 2048.
struct LayoutCase {
    uint16_t minor;
    uint32_t header;
    uint32_t capacity;
    uint32_t end;
};

// Minor version 15 stands for the higher ones: a minor version above 3 still gets a layout, the
// same one as 2 and 3, and is not refused.
TEST(Type3Model, LayoutsByMinorVersion) {
    const LayoutCase cases[] = {
        {0, 48, 2000, 2048}, {1, 52, 1988, 2040}, {2, 52, 1996, 2048}, {3, 52, 1996, 2048}, {15, 52, 1996, 2048}};
    for (const LayoutCase& c : cases) {
        ModelOn on(c.minor);
        const Type3Model::Layout layout = on.model.CurrentLayout();
        EXPECT_EQ(layout.headerSize, c.header) << c.minor;
        EXPECT_EQ(layout.capacity, c.capacity) << c.minor;
        EXPECT_EQ(layout.imageEnd, c.end) << c.minor;
        uint16_t value = 0;
        ASSERT_TRUE(on.model.QueryCapability(47, &value));
        EXPECT_EQ(value, c.header);
        ASSERT_TRUE(on.model.QueryCapability(25, &value));
        EXPECT_EQ(value, c.capacity);
        ASSERT_TRUE(on.model.QueryCapability(51, &value));
        EXPECT_EQ(value, c.capacity);
        // Capability 20 is read into a 32-bit variable although it gives the same number as the
        // 16-bit capability 47. The out pointer carries no width, so the caller has to bring a
        // variable of the size the capability writes.
        uint32_t wide = 0;
        ASSERT_TRUE(on.model.QueryCapability(20, &wide));
        EXPECT_EQ(wide, c.header);
    }
}

// The answer and the out value are checked apart, because neither follows from the other.
// Capability 6 is held but writes nothing, so 0xABCD stays, while capability 22 on layout 0 is
// refused and still sets the value to 0. For capability 5, layout 1 adds bit 0x20 to 26, which
// makes 58.
struct CapabilityCase {
    uint32_t id;
    bool holds0; // layout 0
    uint16_t value0;
    bool holds1; // layout 1 and up
    uint16_t value1;
};

TEST(Type3Model, Capabilities) {
    constexpr uint16_t kAny = 0xABCD; // the out value stays as it was
    // clang-format off
    const CapabilityCase cases[] = {
        {5, true, 26, true, 26 | 0x20},   {6, true, kAny, true, kAny},     {7, false, kAny, false, kAny},
        {8, true, 8, true, 8},            {15, false, kAny, false, kAny},  {16, false, kAny, false, kAny},
        {17, true, kAny, true, kAny},     {22, false, 0, true, 15},        {23, true, 15, true, 15},
        {24, true, 15300, true, 15300},   {26, true, 4, true, 4},          {29, true, 60, true, 60},
        {30, true, 0, true, 0},           {31, false, kAny, false, kAny},  {34, true, 3, true, 3},
        {36, false, kAny, false, kAny},   {38, true, 1, true, 1},          {39, true, kAny, true, kAny},
        {40, true, kAny, true, kAny},     {41, true, kAny, true, kAny},    {42, false, kAny, true, kAny},
        {43, false, kAny, true, 15300},   {44, false, kAny, true, 60},     {45, false, kAny, false, kAny},
        {46, true, 1990, true, 1990},     {48, false, kAny, true, kAny},   {49, true, 16, true, 16},
        {50, false, kAny, false, kAny},   {52, false, kAny, false, kAny},
    };
    // clang-format on
    for (const CapabilityCase& c : cases) {
        // Layout 1 speaks for the later ones here. The model is new for each pair, so no query can
        // lean on what an earlier one left behind.
        for (const uint16_t minor : {0, 1}) {
            ModelOn on(minor);
            uint16_t value = kAny;
            const bool holds = on.model.QueryCapability(c.id, &value);
            EXPECT_EQ(holds, minor == 0 ? c.holds0 : c.holds1) << "capability " << c.id << " layout " << minor;
            EXPECT_EQ(value, minor == 0 ? c.value0 : c.value1) << "capability " << c.id << " layout " << minor;
        }
    }
    // 35 answers 3 only when asked with 0.
    ModelOn on(1);
    // The variable is both question and answer: 0 goes in and 3 comes out, so a caller has to set
    // it before the call.
    uint16_t asked = 0;
    EXPECT_TRUE(on.model.QueryCapability(35, &asked));
    EXPECT_EQ(asked, 3);
    asked = 1;
    EXPECT_FALSE(on.model.QueryCapability(35, &asked));
    // 37 keeps a date and time.
    DateTimeValue kept{};
    kept.year = 2025;
    kept.month = 2;
    kept.day = 3;
    // A null destination is refused for capability 37 even before a date has been kept, so the
    // call does not depend on the set that follows.
    EXPECT_FALSE(on.model.QueryCapability(37, nullptr));
    ASSERT_TRUE(on.model.SetCapability(37, &kept));
    DateTimeValue back{};
    ASSERT_TRUE(on.model.QueryCapability(37, &back));
    EXPECT_EQ(back, kept);
    EXPECT_FALSE(on.model.SetCapability(36, &kept));
    EXPECT_EQ(on.model.GetFamilyCode(), 3u);
    EXPECT_EQ(on.model.GetBaseYear(), 1990);
}

// The letter is counted from 'a' by the id word, so id 1 gives 'b'. "1.3b" needs five bytes with
// its terminator, which is why a four-byte buffer is refused and not given a shortened text.
TEST(Type3Model, VersionTextAndLetter) {
    ModelOn on(3, 1, 1);
    EXPECT_EQ(on.model.GetRevisionLetter(), 'b');
    char text[8] = {};
    ASSERT_TRUE(on.model.GetVersionText(text, sizeof text));
    EXPECT_STREQ(text, "1.3b");
    char small[4] = {};
    EXPECT_FALSE(on.model.GetVersionText(small, sizeof small));
}

// A version record of the given device type and initialised-version word.
std::vector<uint8_t> VersionRecord(uint32_t type, uint16_t word) {
    // The first word holds the record's own length, 22, and the type follows at byte 4. The
    // initialised-version word sits at the odd offset 13, so it is stored bytewise through
    // StoreLE16 and not through a uint16_t pointer.
    std::vector<uint8_t> record(22, 0);
    platform::StoreLE32(record.data(), 22);
    platform::StoreLE32(record.data() + 4, type);
    platform::StoreLE16(record.data() + 13, word);
    return record;
}

TEST(Type3Model, VersionAcceptance) {
    ModelOn on(1);
    // Records of types 1 and 3 pass; another type is refused with a reason, never a silent 0.
    EXPECT_TRUE(on.model.FormatFirmwareVersion(VersionRecord(3, 0).data()));
    // Type 1 is accepted by the type-3 model as well; the refusal below is for types other than
    // these two, and its context text is the refused type in decimal.
    EXPECT_TRUE(on.model.FormatFirmwareVersion(VersionRecord(1, 0).data()));
    EXPECT_FALSE(on.model.FormatFirmwareVersion(VersionRecord(11, 0).data()));
    EXPECT_EQ(on.Code(), kErrorInitialisedVersion);
    EXPECT_EQ(on.Context(), "11");
    std::vector<uint8_t> shortRecord = VersionRecord(3, 0);
    // Only the length word is changed to 17; the buffer keeps its 22 bytes. The refusal therefore
    // comes from the length the record claims, and it has an error code of its own, apart from
    // that of a wrong type.
    platform::StoreLE32(shortRecord.data(), 17);
    EXPECT_FALSE(on.model.FormatFirmwareVersion(shortRecord.data()));
    EXPECT_EQ(on.Code(), kErrorBadArgument);

    // Item 39 above 1 is a memory layout this library does not know, once item 39 was read.
    ByteBuffer header = HeaderBlock(1);
    // Byte 41 of a 52-byte header is where the model finds item 39. The block has no prefix, so
    // the offset in the block equals the address in the logger.
    At(header, 41) = 0x02;
    EXPECT_FALSE(on.model.CompleteIdentity(header));
    EXPECT_EQ(on.Code(), kErrorInitialisedVersion);
    EXPECT_EQ(on.Context(), "2");
    EXPECT_FALSE(on.model.FormatFirmwareVersion(VersionRecord(3, 2).data()));
    At(header, 41) = 0x01;
    // Nothing clears the connection between the refusal above and this call, so the code of 0
    // checked next shows that a successful CompleteIdentity also wipes the earlier error.
    EXPECT_TRUE(on.model.CompleteIdentity(header));
    EXPECT_EQ(on.Code(), 0u);
    EXPECT_EQ(on.model.InitialisedVersion(), 1);
    EXPECT_TRUE(on.model.FormatFirmwareVersion(VersionRecord(3, 1).data()));
    // Sixteen bytes do not reach byte 41. A header too short to hold the item counts as a missing
    // object, not as version 0.
    ByteBuffer none = MemoryBlock(0, Bytes(16));
    EXPECT_FALSE(on.model.CompleteIdentity(none));
    EXPECT_EQ(on.Code(), kErrorObjectMissing);
}

TEST(Type3Model, IdentityFromTheStatusReply) {
    ModelOn on(0, 0);
    ByteBuffer reply;
    reply.areaKind = 2;
    reply.address = 0xA0;
    // Byte 9 packs the version, 0x13 being major 1 and minor 3, and the high half of byte 10 is
    // the id word, 0x22 giving 2. The model began as layout 0, so the header size of 52 checked
    // below shows that the reply also switched the layout.
    reply.Append(Hex("A0 05 00 10 00 00 00 00 00 13 22 80 00").data(), 13);
    ASSERT_TRUE(on.model.TakeIdentity(reply));
    EXPECT_EQ(on.model.VersionMajor(), 1);
    EXPECT_EQ(on.model.VersionMinor(), 3);
    EXPECT_EQ(on.model.IdWord(), 2);
    EXPECT_EQ(on.model.HeaderSize(), 52u);
    // Item 39 of an earlier logger no longer counts.
    EXPECT_EQ(on.model.ModelFlags() & Type3Model::kFlagIdentityRead, 0u);

    // The first reply is one byte short of 13, the second has the full length but begins with A1
    // where the command byte A0 is expected. Either one alone is enough for a refusal.
    for (const char* bad : {"A0 05 00 10 00 00 00 00 00 13 22 80", "A1 05 00 10 00 00 00 00 00 13 22 80 00"}) {
        ByteBuffer other;
        other.areaKind = 2;
        other.address = 0xA0;
        const Bytes bytes = Hex(bad);
        other.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_FALSE(on.model.TakeIdentity(other)) << bad;
        EXPECT_EQ(on.Code(), kErrorObjectMissing);
    }
}

TEST(Type3Model, ReadCommands) {
    ModelOn on(3);
    ByteBuffer read;
    ASSERT_TRUE(on.model.MakeReadBlock(read, 0x1F3, 16));
    // The second byte is the length plus 2, here 16 + 2 = 0x12. The address goes last: 0xA0 plus
    // twice its high byte, then its low byte, so 0x1F3 becomes A2 F3.
    EXPECT_EQ(Data(read), Hex("E9 12 00 00 A2 F3"));
    EXPECT_EQ(read.areaKind, Type3Model::kAreaMemory);
    EXPECT_EQ(read.address, 0x1F3u);
    EXPECT_EQ(read.regionLength, 16u);
    // The reply repeats the six command bytes before the data, so the payload starts at 6, and a
    // 52-byte header read takes 58 bytes in all.
    EXPECT_EQ(read.PayloadOffset(), 6u);
    EXPECT_NE(read.flags & Type3Model::kBlockReversed, 0); // its reply travels bit-reversed
    EXPECT_EQ(read.exchangeSelector, Type3Model::kExchangeSelector);
    EXPECT_EQ(read.replyChecksumType, 2);

    ByteBuffer plain;
    // The last argument asks for the reply in normal bit order, which changes the command from E9
    // to E8 and leaves the reversed flag off. A one-byte read carries a count of 4 and not 3, so
    // length plus 2 does not hold for every length.
    ASSERT_TRUE(on.model.MakeReadBlock(plain, 0x7FF, 1, true));
    EXPECT_EQ(Data(plain), Hex("E8 04 00 00 AE FF"));
    EXPECT_EQ(plain.flags & Type3Model::kBlockReversed, 0);

    // At most 252 bytes, and none across an 8192-byte boundary.
    EXPECT_EQ(Type3Model::ReadRoomAt(100), 252u);
    // The room is the smaller of 252 and the distance to the next boundary: 8192 - 8000 = 192. At
    // 8192 itself a new stretch begins and the full 252 are back.
    EXPECT_EQ(Type3Model::ReadRoomAt(8000), 192u);
    EXPECT_EQ(Type3Model::ReadRoomAt(8191), 1u);
    EXPECT_EQ(Type3Model::ReadRoomAt(8192), 252u);
    ByteBuffer longer;
    // A length above the room is refused, not cut down, so whoever plans a longer read has to
    // split it by ReadRoomAt first.
    EXPECT_FALSE(on.model.MakeReadBlock(longer, 100, 253));
    EXPECT_EQ(on.Code(), kErrorObjectMissing);
}

// One write block takes at most 9 bytes and never crosses a 16-byte boundary. Address 12 leaves 16
// - 12 = 4, address 7 leaves exactly 9, and 0x7F9 leaves 7 before 0x800.
TEST(Type3Model, WriteCommands) {
    ModelOn on(3);
    Bytes twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i) {
        // The bytes all differ, so a block that took its data from the wrong place would not
        // match.
        twenty[i] = static_cast<uint8_t>(0x40 + i);
    }
    const std::pair<uint32_t, uint32_t> spans[] = {{7, 9}, {12, 4}, {0, 9}, {6, 9}, {15, 1}, {16, 9}, {0x7F9, 7}};
    for (const auto& [address, span] : spans) {
        ByteBuffer write;
        uint32_t written = 0;
        // All 20 bytes are offered each time and the block takes only what fits. The written count
        // tells the caller how far to move on before it asks for the next block.
        ASSERT_TRUE(on.model.MakeWriteBlock(write, address, twenty.data(), 20, &written));
        EXPECT_EQ(written, span) << address;
        EXPECT_EQ(Type3Model::WriteSpanAt(address), span) << address;
        uint8_t where[2];
        Type3Model::AddressBytes(address, where);
        // A write puts its data straight after the four leading bytes and the address last, hence
        // a payload offset of 4 against 6 for a read. The address bytes expected here come from
        // the model's own AddressBytes; the literal A0 28 below checks that form independently.
        Bytes expected = {0xE7, static_cast<uint8_t>(span + 2), 0, 0};
        expected.insert(expected.end(), twenty.begin(), twenty.begin() + span);
        expected.insert(expected.end(), where, where + 2);
        EXPECT_EQ(Data(write), expected) << address;
        EXPECT_EQ(write.regionLength, span);
        EXPECT_EQ(write.PayloadOffset(), 4u);
        EXPECT_EQ(write.flags & Type3Model::kBlockReversed, 0);
    }
    ByteBuffer shorter;
    uint32_t written = 0;
    // With only two bytes offered the data sets the limit, although address 40 has room for 8 up
    // to the boundary at 48. The count is then 2 + 2 = 4.
    ASSERT_TRUE(on.model.MakeWriteBlock(shorter, 40, twenty.data(), 2, &written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(Data(shorter), Hex("E7 04 00 00 40 41 A0 28"));
    ByteBuffer none;
    EXPECT_FALSE(on.model.MakeWriteBlock(none, 40, nullptr, 2));
    EXPECT_EQ(on.Code(), kErrorBadArgument);
}

TEST(Type3Model, CommandBlocks) {
    ModelOn on(3);
    ByteBuffer end;
    ASSERT_TRUE(on.model.MakeEndBlock(end));
    EXPECT_EQ(Data(end), Hex("F0 08 01 00 FF"));
    EXPECT_EQ(end.extraWait, 4500);
    ByteBuffer f1;
    ASSERT_TRUE(on.model.MakeF1Block(f1, 3, 7));
    EXPECT_EQ(Data(f1), Hex("F1 03 07 00"));
    ByteBuffer status;
    ASSERT_TRUE(on.model.MakeStatusBlock(status));
    EXPECT_EQ(Data(status), Hex("A0"));
    EXPECT_EQ(status.areaKind, 2u);
    EXPECT_EQ(status.address, 0xA0u);
    // The region is 12 bytes while the whole reply is 13: the leading A0 belongs to the reply but
    // not to the region.
    EXPECT_EQ(status.regionLength, 12u);
    EXPECT_NE(status.flags & Type3Model::kBlockCommand, 0);

    // A write goes with an empty echo and a one-byte reply; the end command expects F0.
    BlockListSet lists;
    ByteBuffer write;
    const uint8_t byte = 7;
    ASSERT_TRUE(on.model.MakeWriteBlock(write, 20, &byte, 1));
    ASSERT_TRUE(on.model.AddWrite(lists, write));
    ASSERT_TRUE(on.model.AddWrite(lists, end));
    // The echo and reply lists run in step with the requests, so index 0 is the write and index 1
    // the end command in both.
    const auto echoes = Blocks(lists.Expected());
    const auto replies = Blocks(lists.Replies());
    ASSERT_EQ(echoes.size(), 2u);
    EXPECT_EQ(Data(echoes[0]), Bytes{});
    EXPECT_EQ(Data(echoes[1]), Hex("F0"));
    EXPECT_EQ(replies[0].Length(), 1u);
    EXPECT_EQ(replies[1].Length(), 1u);
}

struct OperationCase {
    uint32_t operation;
    const char* request; // null: no exchange
    uint32_t replyLength;
    int16_t waitItem; // the comm profile's wait before the reply; -1 none
};

// The status block waits for no item of the comm profile: only the time of its own bytes, so that a line
// where no type-3 logger answers costs identification no more than that.
TEST(Type3Model, OperationLists) {
    // Operations 10, 39 and 0 all come down to the same read of the whole header, with 52 + 2 =
    // 0x36 as its count. The rows with a null request are operations the model refuses as not
    // supported, without building an exchange.
    const OperationCase cases[] = {
        {28, "A0", 13, -1},
        {10, "E9 36 00 00 A0 00", 6 + 52, Type3Model::kWaitRead},
        {39, "E9 36 00 00 A0 00", 6 + 52, Type3Model::kWaitRead},
        {0, "E9 36 00 00 A0 00", 6 + 52, Type3Model::kWaitRead},
        {3, nullptr, 0, -1},
        {21, nullptr, 0, -1},
        {38, nullptr, 0, -1},
        {40, nullptr, 0, -1},
        {87, nullptr, 0, -1},
    };
    for (const OperationCase& c : cases) {
        ModelOn on(3);
        BlockListSet lists;
        const bool built = on.model.AddTransfer(lists, c.operation, 0, false, false);
        // The result is compared with the table before anything else, as the lists of a refused
        // operation hold no request to look at.
        ASSERT_EQ(built, c.request != nullptr) << c.operation;
        if (!built) {
            EXPECT_EQ(on.Code(), kErrorNotSupported) << c.operation;
            continue;
        }
        const auto requests = Blocks(lists.Requests());
        const auto replies = Blocks(lists.Replies());
        const auto echoes = Blocks(lists.Expected());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Data(requests[0]), Hex(c.request)) << c.operation;
        EXPECT_EQ(replies[0].Length(), c.replyLength) << c.operation;
        EXPECT_EQ(Data(echoes[0]), Hex(c.request)) << c.operation;
        if (c.waitItem < 0) {
            EXPECT_EQ(requests[0].itemCount, 0) << c.operation;
        } else {
            ASSERT_EQ(requests[0].itemCount, 1) << c.operation;
            EXPECT_EQ(requests[0].waitItems[0], c.waitItem) << c.operation;
        }
    }
    // The header read of layout 0.
    ModelOn v0(0);
    // The read length follows the layout: 48 + 2 gives 0x32 where the later layouts send 0x36.
    BlockListSet lists;
    ASSERT_TRUE(v0.model.AddTransfer(lists, 10, 0, false, false));
    EXPECT_EQ(Data(Blocks(lists.Requests())[0]), Hex("E9 32 00 00 A0 00"));
}

// The read plan of a readings download, from the header the model saw last.
class Type3ReadPlan : public ::testing::Test {
protected:
    // Gives the model the header that BuildReadList works from, so it has to come before Reads.
    // The stored word lies high byte first at bytes 23 and 24, 600 becoming 02 58, and bit 0x08 of
    // byte 28 marks a wrapped ring. Without that bit the word is the number of readings; with it,
    // it is the write position in the ring.
    void Hold(uint16_t stored, bool wrapped) {
        ByteBuffer header = HeaderBlock(on.model.LayoutVersion());
        PutBytes(header, 23, {static_cast<uint8_t>(stored >> 8), static_cast<uint8_t>(stored)});
        At(header, 28) = wrapped ? 0x08 : 0;
        ASSERT_TRUE(on.model.OnReply(header, nullptr));
    }
    // [address, end) of each memory read of the plan.
    std::vector<std::pair<uint32_t, uint32_t>> Reads(bool asked = true, uint32_t first = 0, uint32_t recent = 0) {
        InformationRequest request;
        // The first byte is the record's length word, 74, the other bytes being zero. Whether the
        // pointer is null decides if readings are asked for at all.
        uint8_t status[74] = {74};
        request.status = asked ? status : nullptr;
        request.channelMask = 1;
        request.firstReading = first;
        request.recentCount = recent;
        // Each call plans into a new list set; with a kept one the blocks of an earlier plan would
        // be counted again.
        lists = std::make_unique<BlockListSet>();
        planned = on.model.BuildReadList(*lists, &request);
        std::vector<std::pair<uint32_t, uint32_t>> reads;
        for (ByteBuffer& block : *lists->List(BlockListSet::kRequests)) {
            // The status request is shown under its command number 0xA0, whatever address it
            // carries. With its 12-byte region it appears as 0xA0 to 0xAC at the head of each
            // plan.
            reads.emplace_back(block.areaKind == 2 ? 0xA0 : block.address, block.address + block.regionLength);
        }
        return reads;
    }
    ModelOn on{3};
    std::unique_ptr<BlockListSet> lists;
    bool planned = false;
};

TEST_F(Type3ReadPlan, StatusAndHeaderWithoutReadings) {
    Hold(100, false);
    using Spans = std::vector<std::pair<uint32_t, uint32_t>>;
    // Without a status record the plan stops after the header, even though the header tells of 100
    // readings.
    EXPECT_EQ(Reads(false), (Spans{{0xA0, 0xA0 + 12}, {0, 52}}));
    EXPECT_TRUE(planned);
}

TEST_F(Type3ReadPlan, ReadingsNotWrapped) {
    using Spans = std::vector<std::pair<uint32_t, uint32_t>>;
    Hold(100, false);
    EXPECT_EQ(Reads(), (Spans{{0xA0, 0xAC}, {0, 52}, {52, 152}}));
    EXPECT_EQ(on.model.StartBits(), 0u);
    Hold(600, false);
    // A reading takes one byte, so 600 readings end at 52 + 600 = 652. They are split at the
    // 252-byte limit into 252, 252 and 96. A count of 0 adds no block, not an empty one.
    EXPECT_EQ(Reads(), (Spans{{0xA0, 0xAC}, {0, 52}, {52, 304}, {304, 556}, {556, 652}}));
    Hold(0, false);
    EXPECT_EQ(Reads(), (Spans{{0xA0, 0xAC}, {0, 52}}));
}

// The most recent readings name no first reading: they are picked out of the readings area, which must be
// read for them; with neither a first reading nor a count of recent ones no reading is wanted.
TEST_F(Type3ReadPlan, RecentReadingsReadTheReadings) {
    using Spans = std::vector<std::pair<uint32_t, uint32_t>>;
    Hold(100, false);
    // A first reading of 0xFFFFFFFF means that none is named. Asking for the latest 3 still reads
    // all 100, and a recent count of 0xFFFFFFFF gives the same plan.
    EXPECT_EQ(Reads(true, 0xFFFFFFFF, 3), (Spans{{0xA0, 0xAC}, {0, 52}, {52, 152}}));
    EXPECT_TRUE(planned);
    EXPECT_EQ(Reads(true, 0xFFFFFFFF, 0xFFFFFFFF), (Spans{{0xA0, 0xAC}, {0, 52}, {52, 152}}));
    EXPECT_EQ(Reads(true, 0xFFFFFFFF, 0), (Spans{{0xA0, 0xAC}, {0, 52}}));
    Hold(10, true);
    const Spans wrapped = Reads(true, 0xFFFFFFFF, 5);
    ASSERT_TRUE(planned);
    uint32_t bytes = 0;
    // Counting starts at index 2 to pass over the status and header blocks. Even for 5 recent
    // readings of a wrapped ring the whole ring of 1996 bytes is read.
    for (size_t i = 2; i < wrapped.size(); ++i) {
        bytes += wrapped[i].second - wrapped[i].first;
    }
    EXPECT_EQ(bytes, 1996u);
    EXPECT_EQ(on.model.StartBits(), 11u * 8u);
}

TEST_F(Type3ReadPlan, ACountPastTheCapacityReadsWhatTheMemoryHolds) {
    Hold(2100, false);
    const auto reads = Reads();
    ASSERT_TRUE(planned);
    // The plan succeeds and leaves an error code all the same, with the surplus of 2100 - 1996 =
    // 104 as extended error. A caller that looks only at the result does not learn that the count
    // was cut to the capacity.
    EXPECT_EQ(on.Code(), kErrorFamilyConsistency);
    EXPECT_EQ(on.Extended(), 2100u - 1996u);
    EXPECT_EQ(reads.back().second, 2048u);
    uint32_t bytes = 0;
    for (size_t i = 2; i < reads.size(); ++i) {
        bytes += reads[i].second - reads[i].first;
        EXPECT_LE(reads[i].second - reads[i].first, 252u);
    }
    EXPECT_EQ(bytes, 1996u);
}

TEST_F(Type3ReadPlan, WrappedRingIsReadFromTheWritePositionRound) {
    using Spans = std::vector<std::pair<uint32_t, uint32_t>>;
    Hold(10, true);
    const Spans reads = Reads();
    ASSERT_TRUE(planned);
    // From the write position (52 + 10) to the end, then from the ring's start up to the write position.
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(reads[2].first, 62u);
    EXPECT_EQ(reads[reads.size() - 2].second, 2048u);
    EXPECT_EQ(reads.back(), (std::pair<uint32_t, uint32_t>{52, 62}));
    uint32_t bytes = 0;
    for (size_t i = 2; i < reads.size(); ++i) {
        bytes += reads[i].second - reads[i].first;
    }
    EXPECT_EQ(bytes, 1996u);
    // The oldest reading is the one after the write position.
    EXPECT_EQ(on.model.StartBits(), 11u * 8u);
    // A write position at the ring's end: the oldest is at its start.
    Hold(1995, true);
    Reads();
    // After position 1995 comes 1996, which is the ring's size, so the start goes round to 0.
    EXPECT_EQ(on.model.StartBits(), 0u);
}

TEST_F(Type3ReadPlan, WrappedPositionPastTheRingIsCorrupt) {
    // Valid positions in layout 3 run from 0 to 1995. A wrapped position beyond them leaves no way
    // to tell where the oldest reading is, so the plan fails, whereas a count that is too high is
    // only cut down.
    Hold(1996, true);
    Reads();
    EXPECT_FALSE(planned);
    EXPECT_EQ(on.Code(), kErrorMemoryCorrupt);
}

TEST_F(Type3ReadPlan, ReadingsNeedTheHeaderFirst) {
    Reads();
    EXPECT_FALSE(planned);
    EXPECT_EQ(on.Code(), kErrorObjectMissing);
}

TEST(Type3Model, OnReplyKeepsTheClockAndTheHeader) {
    ModelOn on(0, 0);
    ByteBuffer reply;
    reply.areaKind = 2;
    reply.address = 0xA0;
    reply.regionLength = 12;
    // The seconds are byte 1, 0x2A. The minutes follow high byte first in bytes 2 to 4, and the
    // start count in bytes 5 to 7 in the same order, here 7. The version 12 and the id in 30 are
    // taken as well, so one reply renews clock and identity together.
    reply.Append(Hex("A0 2A 12 34 56 00 00 07 00 12 30 80 00").data(), 13);
    SystemTime at{};
    at.year = 2024;
    at.month = 5;
    at.day = 6;
    ASSERT_TRUE(on.model.OnReply(reply, &at));
    EXPECT_EQ(on.model.ClockMinutes(), 0x123456u);
    EXPECT_EQ(on.model.ClockSeconds(), 0x2A);
    EXPECT_EQ(on.model.StatusStartMinutes(), 7u);
    EXPECT_TRUE(on.model.HasStatusTime());
    EXPECT_EQ(on.model.StatusTime().year, 2024);
    EXPECT_EQ(on.model.VersionMinor(), 2);
    EXPECT_EQ(on.model.IdWord(), 3);

    // A start command of the same length leaves the clock alone.
    ByteBuffer start = reply;
    // A region length of 0 is what sets this block apart from a status reply. Byte 2 is the top
    // byte of the minutes, so had the block been taken as a clock, the count would have become
    // 0x003456.
    start.regionLength = 0;
    start.Data()[2] = 0;
    ASSERT_TRUE(on.model.OnReply(start, &at));
    EXPECT_EQ(on.model.ClockMinutes(), 0x123456u);

    // The header read, behind the read's echo, and a piece written into it later.
    Bytes bytes(52 + 20, 0x11);
    // The block holds 20 bytes more than the header and six bytes in front. The kept copy has to
    // drop both, which the length of 52 shows.
    ByteBuffer header = MemoryBlock(0, bytes, 6);
    ASSERT_TRUE(on.model.OnReply(header, nullptr));
    ASSERT_EQ(on.model.LastHeader().Length(), 52u);
    // A later piece is laid over the kept header at its own address, 20, and its four leading
    // bytes are skipped. Item 22 then reads the new 5 while item 17 keeps 0x11. The year offset
    // comes from the kept header too.
    ByteBuffer piece = MemoryBlock(20, Hex("05 06"), 4);
    ASSERT_TRUE(on.model.OnReply(piece, nullptr));
    EXPECT_EQ(on.model.Item<uint8_t>(on.model.LastHeader(), 22), 5);
    EXPECT_EQ(on.model.Item<uint8_t>(on.model.LastHeader(), 17), 0x11);
    EXPECT_EQ(on.model.YearOffset(), 0x11);
}

TEST(Type3Model, StateRoundTripThroughAFile) {
    test::TempDir folder{"type3state"};
    // The version, id and settings differ from those of the model that reads them back, so a field
    // left out of the file would show up as a difference. The negative offsets check that the sign
    // survives as well.
    ModelOn on(2, 1, 4);
    on.model.SetLoggerClock(0x0ABCDE, 33);
    on.model.SetClockMode(Type3Model::kClockShifted, -3600);
    on.model.SetYearOffset(30);
    on.model.SetStatusByte(0x48);
    on.model.SetMinuteOffset(-5);
    on.model.SetInitialisedVersion(1);
    DateTimeValue when{};
    when.year = 2025;
    when.month = 3;
    when.day = 4;
    when.hour = 10;
    on.model.SetStatusTime(when);
    const std::string path = folder.File("model.bin");
    {
        FileStream stream(on.connection.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
        ASSERT_TRUE(on.model.WriteTo(stream));
        ASSERT_TRUE(stream.Close());
    }
    // The year offset, the clock mode and the status byte lie high byte first.
    {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Each value takes two bytes, and the three lie next to each other in this order. The
        // string is built from single characters because a text literal would end at its first
        // zero byte.
        const std::string words{'\x00', '\x1E', '\x00', static_cast<char>(Type3Model::kClockShifted), '\x00', '\x48'};
        EXPECT_NE(bytes.find(words), std::string::npos);
    }
    ModelOn read(0, 0);
    FileStream stream(read.connection.get(), nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
    ASSERT_TRUE(read.model.ReadFrom(stream));
    EXPECT_EQ(read.model.VersionMinor(), 2);
    EXPECT_EQ(read.model.IdWord(), 4);
    EXPECT_EQ(read.model.ClockMinutes(), 0x0ABCDEu);
    EXPECT_EQ(read.model.ClockSeconds(), 33);
    EXPECT_EQ(read.model.ClockMode(), Type3Model::kClockShifted);
    EXPECT_EQ(read.model.ClockOffset(), -3600);
    EXPECT_EQ(read.model.YearOffset(), 30);
    EXPECT_EQ(read.model.StatusByte(), 0x48);
    EXPECT_EQ(read.model.MinuteOffset(), -5);
    EXPECT_EQ(read.model.InitialisedVersion(), 1);
    EXPECT_EQ(read.model.StatusTime(), when);
}

TEST(Type3Model, ClockSources) {
    // 2024-05-06 10:20:58.600 UTC on a computer one hour east of Greenwich.
    platform::FakeWallClock wall(1714990858, 600000000);
    // The zone is the number of minutes to add to local time to reach UTC, so east of Greenwich it
    // is negative: 10:20 UTC less -60 minutes is 11:20.
    wall.SetZone(-60);
    platform::ScopedWallClock scoped(wall);
    DateTimeValue utc{};
    ASSERT_TRUE(utc.SetFromUtcClock());
    ModelOn on(3);
    DateTimeValue time{};

    on.model.SetClockMode(Type3Model::kClockHostUtc, 0);
    ASSERT_TRUE(on.model.ClockTime(&time));
    EXPECT_EQ(time, utc);
    on.model.SetClockMode(Type3Model::kClockHostLocal, 0);
    ASSERT_TRUE(on.model.ClockTime(&time));
    EXPECT_EQ(time.hour, 11);
    // The shift is taken away from UTC: 10:20 less 7200 seconds is 08:20. A positive offset
    // therefore means a clock behind UTC.
    on.model.SetClockMode(Type3Model::kClockShifted, 7200);
    ASSERT_TRUE(on.model.ClockTime(&time));
    EXPECT_EQ(time.hour, 8);
    EXPECT_EQ(time.minute, 20);

    // The logger's own clock: the status reply's count, moved on by the time since it came.
    on.model.SetClockMode(Type3Model::kClockLogger, 0);
    on.model.SetYearOffset(30); // minutes from 2020
    DateTimeValue read = utc;
    // The status reply is dated 90 seconds before the present, so the count of 01:40:15 moves on
    // to 01:41:45. The base year is 1990 plus the year offset, 30 giving 2020.
    read.AddSeconds(-90);
    on.model.SetStatusTime(read);
    on.model.SetLoggerClock(100, 15); // 2020-01-01 01:40:15
    ASSERT_TRUE(on.model.ClockTime(&time));
    EXPECT_EQ(time.year, 2020);
    EXPECT_EQ(time.hour, 1);
    EXPECT_EQ(time.minute, 41);
    EXPECT_EQ(time.second, 45);

    // A mode the model does not know is refused with an error; it does not fall back to the
    // computer's time.
    on.model.SetClockMode(9, 0);
    EXPECT_FALSE(on.model.ClockTime(&time));
    EXPECT_EQ(on.Code(), kErrorInvalidItem);
}

TEST(Type3Model, SetClockBlock) {
    // 2024-05-06 10:20:58.600 UTC.
    platform::FakeWallClock wall(1714990858, 600000000);
    platform::ScopedWallClock scoped(wall);
    ModelOn on(3);
    on.model.SetYearOffset(30);
    ByteBuffer clock;
    clock.areaKind = 2;
    clock.address = 0xE0;
    // Only bytes 1 to 4 are to be replaced. The numbers 1 to 7 behind them are there to show that
    // the rest of the block comes through unchanged.
    clock.Append(Hex("E0 00 00 00 00 01 02 03 04 05 06 07").data(), 12);
    ASSERT_TRUE(on.model.PrepareRequest(clock));
    DateTimeValue expected{};
    ASSERT_TRUE(expected.SetFromUtcClock());
    expected.milliseconds = 0;
    expected.AddSeconds(1); // rounded to the nearest second
    // From the start of 2020 this is 1587 days and 620 minutes, 2,285,900 or 0x22E14C, so the
    // block starts E0 3B 22 E1 4C.
    const auto minutes = static_cast<uint32_t>(expected.MinutesSince(2020));
    EXPECT_EQ(Data(clock), (Bytes{0xE0, 59, static_cast<uint8_t>(minutes >> 16), static_cast<uint8_t>(minutes >> 8),
                                  static_cast<uint8_t>(minutes), 1, 2, 3, 4, 5, 6, 7}));

    // With the clock offset: the logger's time is UTC less the offset.
    on.model.SetClockOffset(-3600);
    ASSERT_TRUE(on.model.FillClockBlock(clock));
    // The four bytes read here begin with the seconds, and the mask leaves the 24-bit minute
    // count. UTC less -3600 seconds is one hour later, hence 60 minutes more.
    EXPECT_EQ(platform::LoadBE32(clock.Data() + 1) & 0xFFFFFF, minutes + 60);

    // From 1990 the minutes of 2024 no longer fit 24 bits: refused, the block as it was.
    on.model.SetClockOffset(0);
    // Counted from 1990 the same moment is minute 18,063,980, and 24 bits end at 16,777,215. The
    // range is checked before any byte is stored, so a refused block is never half filled.
    on.model.SetYearOffset(0);
    const Bytes before = Data(clock);
    EXPECT_FALSE(on.model.FillClockBlock(clock));
    EXPECT_EQ(on.Code(), kErrorInvalidItem);
    EXPECT_EQ(Data(clock), before);

    // Other blocks pass untouched.
    ByteBuffer other = MemoryBlock(0, Hex("E0 01"));
    EXPECT_TRUE(on.model.FillClockBlock(other));
    EXPECT_EQ(Data(other), Hex("E0 01"));
}

TEST(Type3Model, MinuteCounts) {
    ModelOn on(1);
    DateTimeValue time{};
    time.year = 2021;
    time.month = 11;
    time.day = 24;
    time.hour = 20;
    time.minute = 15;
    time.second = 12;
    Type3Time count;
    ASSERT_TRUE(on.model.MinuteCount(time, 1990, &count));
    // This is the last minute a count from 1990 can hold: 11,650 days and 1,215 minutes make
    // 16,777,215. One minute more would need a 25th bit and is refused, as is a time before the
    // base year.
    EXPECT_EQ(count.minutes, 0xFFFFFFu);
    EXPECT_EQ(count.seconds, 12);
    // TimeOfCount is the inverse of MinuteCount, given the same base year; the count itself does
    // not carry it.
    EXPECT_EQ(Type3Model::TimeOfCount(1990, count.minutes, count.seconds), time);
    time.minute = 16;
    EXPECT_FALSE(on.model.MinuteCount(time, 1990, &count));
    EXPECT_EQ(on.Code(), kErrorInvalidItem);
    time.year = 1989;
    EXPECT_FALSE(on.model.MinuteCount(time, 1990, &count));
}

struct NameCase {
    uint32_t line;
    uint16_t minor;
    uint16_t id;
    uint16_t flags;
    uint16_t option;
    const char* name;
};

TEST(Type3Model, ModelNames) {
    // The product line belongs to the application and not to a model, so it is saved here and put
    // back after the loop for the tests that follow.
    const uint32_t line = GetApplicationContext().ProductLine();
    const NameCase cases[] = {
        {13, 3, 0, 0, 0, "JUK-RA-M-2"}, {13, 2, 1, 0, 0, "JUK-RA-M-2"}, {13, 2, 0, 0, 0, "JUU-LI-M-2"},
        {12, 1, 0, 0, 0, "PU-LI-M-2"},  {12, 4, 0, 0, 0, "PK-RA-M-2"},  {9, 1, 0, 0, 0, "QE-RA-M-2"},
        {9, 1, 0, 0, 1, "QE-DU-M-2"},   {9, 0, 0, 0, 0, "QE-MA-M-2"},   {9, 0, 0, 5, 1, "PE-DU-M-2"},
        {9, 0, 0, 4, 0, "QE-MA-M-2"},   {1, 0, 0, 0, 0, "PE-MA-M-2"},   {2, 0, 0, 4, 0, "QE-MA-M-2"},
    };
    for (const NameCase& c : cases) {
        GetApplicationContext().SetProductLine(c.line);
        ModelOn on(c.minor, 1, c.id);
        ByteBuffer header = HeaderBlock(c.minor);
        InfoItem sensor;
        // The address of item 11 is asked from the model, so the same code serves the headers of
        // both sizes. BuildSensors then has to run before the name is composed, since the sensor's
        // letter is part of it.
        ASSERT_TRUE(on.model.GetItem(sensor, 11, 0));
        At(header, sensor.address) = 10; // "M"
        ASSERT_TRUE(on.model.BuildSensors(header, false));
        uint8_t record[264] = {};
        platform::StoreLE32(record, sizeof record);
        platform::StoreLE16(record + type1records::status::kFlags, c.flags);
        platform::StoreLE16(record + type1records::status::kOptionWord, c.option);
        char name[64] = {};
        ASSERT_TRUE(on.model.ComposeModelName(name, sizeof name, record));
        EXPECT_STREQ(name, c.name) << "line " << c.line << " layout " << c.minor;
    }
    GetApplicationContext().SetProductLine(line);
    ModelOn on(1);
    char name[64] = "x";
    // The flags and the option word come from the record, so without one no name can be made, and
    // the call reports a missing object.
    EXPECT_FALSE(on.model.ComposeModelName(name, sizeof name, nullptr));
    EXPECT_EQ(on.Code(), kErrorObjectMissing);
    EXPECT_FALSE(on.model.GetModelName(name, 64));
}

TEST(Type3Model, RecordDefaultsBeforeAWrite) {
    ModelOn on(1);
    uint8_t information[264] = {};
    platform::StoreLE32(information, sizeof information);
    // All bits are set beforehand so that both halves of the rule can be seen: bits 1 and 6 to 9
    // are cleared, and the others stay as the caller had them.
    platform::StoreLE16(information + type1records::status::kFlags, 0xFFFF);
    uint8_t settings[74] = {};
    platform::StoreLE32(settings, sizeof settings);
    platform::StoreLE16(settings + type1records::settings::kDefaultFlags, 0x0008);
    InformationRequest request;
    request.information = information;
    request.memory = settings;
    on.model.PrepareRecords(request);
    EXPECT_EQ(platform::LoadLE32(information + type1records::status::kType), 3u);
    EXPECT_EQ(platform::LoadLE16(information + type1records::status::kSubkind), 8);
    EXPECT_EQ(platform::LoadLE16(information + type1records::status::kSampleWidth), 16);
    EXPECT_EQ(platform::LoadLE16(information + type1records::status::kFlags), 0xFFFF & ~0x03C2);
    EXPECT_EQ(platform::LoadLE32(settings + type1records::settings::kCapability24), 15300u);
    EXPECT_EQ(platform::LoadLE32(settings + type1records::settings::kCapability29), 60u);
    // In the long record bit 3 goes out and bits 1 and 2 come in, turning 8 into 6. The short
    // record below gains the same two bits but keeps bit 3, turning 8 into 14.
    EXPECT_EQ(platform::LoadLE16(settings + type1records::settings::kDefaultFlags), 0x0006);
    EXPECT_EQ(platform::LoadLE16(settings + type1records::settings::kCapability5), 26 | 0x20);
    // A record longer than 58 bytes: the longest and shortest interval (capabilities 43 and 44).
    EXPECT_EQ(platform::LoadLE32(settings + 58), 60u);
    EXPECT_EQ(platform::LoadLE32(settings + 62), 15300u);

    // A 58-byte record keeps its flag bit 3 and gets no interval words; layout 0 has no capability 43 or 44.
    uint8_t shorter[58] = {};
    platform::StoreLE32(shorter, sizeof shorter);
    platform::StoreLE16(shorter + type1records::settings::kDefaultFlags, 0x0008);
    // Either record may be left out of the request; the one that is there is still prepared.
    request.information = nullptr;
    request.memory = shorter;
    on.model.PrepareRecords(request);
    EXPECT_EQ(platform::LoadLE16(shorter + type1records::settings::kDefaultFlags), 0x000E);
    ModelOn first(0);
    // Filling with 0xFF shows that layout 0 writes zeros into the interval words and does not
    // merely skip them. The fill also destroys the length word, which has to be stored again
    // before the call.
    std::memset(settings, 0xFF, sizeof settings);
    platform::StoreLE32(settings, sizeof settings);
    request.memory = settings;
    first.model.PrepareRecords(request);
    EXPECT_EQ(platform::LoadLE32(settings + 58), 0u);
    EXPECT_EQ(platform::LoadLE32(settings + 62), 0u);
}

} // namespace
} // namespace kx::type3test
