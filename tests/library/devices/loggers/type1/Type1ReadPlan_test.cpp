#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type1/Type1Model.h"
#include "link/DeviceBase.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace kx {
namespace {

using test::ScopedConnection;
using Bytes = std::vector<uint8_t>;

// The (address, length) of each memory read in the request list, in order.
std::vector<std::pair<uint32_t, uint32_t>> Reads(BlockListSet& lists) {
    std::vector<std::pair<uint32_t, uint32_t>> reads;
    for (const ByteBuffer& block : lists.Requests()) {
        reads.emplace_back(block.address, block.regionLength);
    }
    return reads;
}

TEST(Type1ReadPlanMemory, AddressBytesByGeneration) {
    ScopedConnection record;
    Type1Model model(record.get());
    struct Case {
        uint16_t generation;
        uint32_t address;
        uint8_t high, low;
    };
    // Generations 1 and 9: A0 + 2 x (address / 256), address % 256; the others high and low byte.
    for (const Case c : {Case{1, 300, 0xA2, 0x2C}, Case{9, 2047, 0xAE, 0xFF}, Case{1, 0, 0xA0, 0x00},
                         Case{2, 300, 0x01, 0x2C}, Case{4, 49120, 0xBF, 0xE0}}) {
        model.SetVersion(c.generation, 0);
        ByteBuffer request;
        const uint8_t head[2] = {0xF1, 16};
        request.Append(head, 2);
        ASSERT_TRUE(model.PutAddress(request, c.address));
        EXPECT_EQ(loggertest::Data(request), (Bytes{0xF1, 16, c.high, c.low})) << c.generation << " " << c.address;
    }
    model.SetVersion(5, 0);
    ByteBuffer request;
    EXPECT_FALSE(model.PutAddress(request, 300));
    EXPECT_EQ(request.Length(), 0u);
}

TEST(Type1ReadPlanMemory, BlockLimit) {
    ScopedConnection record;
    Type1Model model(record.get());
    model.SetVersion(4, 0);
    model.SetMemoryWord(0xB000); // 49152 bytes
    struct Case {
        uint32_t address, length;
        bool accepted;
        uint32_t kept;
    };
    const Case cases[] = {
        {8000, 192, true, 192}, {8000, 193, false, 193}, {7939, 252, true, 252},  {0, 253, false, 253},
        {16383, 1, true, 1},    {16383, 2, false, 2},    {49000, 100, true, 100}, {49152, 10, true, 0},
    };
    for (const Case& c : cases) {
        ByteBuffer block;
        block.areaKind = 1;
        block.address = c.address;
        block.regionLength = c.length;
        record->errorCode = 0;
        EXPECT_EQ(model.ApplyBlockLimit(block), c.accepted) << c.address << " + " << c.length;
        EXPECT_EQ(block.regionLength, c.kept) << c.address << " + " << c.length;
        EXPECT_EQ(record->errorCode, c.accepted ? kErrorNone : kErrorObjectMissing);
    }
    // Cut at the end of a 4096-byte memory; a keyed block is not cut.
    model.SetMemoryWord(0x0300);
    ByteBuffer block;
    block.areaKind = 1;
    block.address = 4000;
    block.regionLength = 200;
    ASSERT_TRUE(model.ApplyBlockLimit(block));
    EXPECT_EQ(block.regionLength, 96u);
    block.areaKind = 2;
    block.regionLength = 200;
    ASSERT_TRUE(model.ApplyBlockLimit(block));
    EXPECT_EQ(block.regionLength, 200u);
}

TEST(Type1ReadPlanOperations, RequestEchoAndReplyOfEachKind) {
    ScopedConnection record;
    Type1Model model(record.get());
    model.SetVersion(4, 0);
    model.SetMemoryWord(0xB000);
    model.UpdateDataAreaStart();

    BlockListSet lists;
    ASSERT_TRUE(model.AddTransfer(lists, Type1Model::kOperationConfiguration, 0, false, false));
    ASSERT_TRUE(model.AddTransfer(lists, Type1Model::kOperationDataArea, 0, false, false));
    ASSERT_TRUE(model.AddTransfer(lists, Type1Model::kOperationStatus, 0, false, false));
    ASSERT_TRUE(model.AddTransfer(lists, Type1Model::kOperationProbe, 0, false, false));
    ASSERT_EQ(lists.Requests().Size(), 4u);
    ASSERT_EQ(lists.Expected().Size(), 4u);
    ASSERT_EQ(lists.Replies().Size(), 4u);

    // The configuration area: 96 bytes at 0.
    const ByteBuffer& configuration = lists.Requests()[0];
    EXPECT_EQ(configuration.areaKind, 3u);
    EXPECT_EQ(loggertest::Data(configuration), (Bytes{0xF1, 96, 0x00, 0x00}));
    EXPECT_EQ(configuration.exchangeSelector, 1);
    EXPECT_EQ(configuration.replyChecksumType, 2);
    EXPECT_EQ(configuration.itemCount, 1);
    EXPECT_EQ(configuration.waitItems[0], Type1Model::kWaitRead);
    EXPECT_EQ(loggertest::Data(lists.Expected()[0]), (Bytes{0xF1, 96, 0x00, 0x00}));
    const ByteBuffer& reply = lists.Replies()[0];
    EXPECT_EQ(reply.Length(), 100u) << "the echo and the 96 bytes";
    EXPECT_GE(reply.Capacity(), 102u) << "room for the lead byte and the sum";
    EXPECT_EQ(reply.PayloadOffset(), 4u);
    EXPECT_EQ(reply.regionLength, 96u);

    // The data area: 32 bytes at the data-area start, 49120 = BF E0.
    EXPECT_EQ(lists.Requests()[1].areaKind, 4u);
    EXPECT_EQ(lists.Requests()[1].address, 49120u);
    EXPECT_EQ(loggertest::Data(lists.Requests()[1]), (Bytes{0xF1, 32, 0xBF, 0xE0}));

    // The status request: A0 alone, its reply 13 bytes led by A0.
    EXPECT_EQ(loggertest::Data(lists.Requests()[2]), (Bytes{0xA0}));
    EXPECT_EQ(lists.Requests()[2].flags & Type1Model::kBlockCommand, Type1Model::kBlockCommand);
    EXPECT_EQ(loggertest::Data(lists.Expected()[2]), (Bytes{0xA0}));
    EXPECT_EQ(lists.Replies()[2].Length(), 13u);
    EXPECT_EQ(lists.Replies()[2].PayloadOffset(), 0u);

    // The channel probe: A2 01, its reply E8 01 A2 and two count bytes.
    EXPECT_EQ(loggertest::Data(lists.Requests()[3]), (Bytes{0xA2, 0x01}));
    EXPECT_EQ(lists.Requests()[3].flags & Type1Model::kBlockFresh, Type1Model::kBlockFresh);
    EXPECT_EQ(loggertest::Data(lists.Expected()[3]), (Bytes{0xE8, 0x01, 0xA2}));
    EXPECT_EQ(lists.Replies()[3].Length(), 5u);
}

TEST(Type1ReadPlanOperations, TableRowsAndRefusals) {
    ScopedConnection record;
    Type1Model model(record.get());
    model.SetVersion(1, 0); // no capability 48
    struct Case {
        uint32_t operation;
        bool built;
        uint32_t area, length;
    };
    // Generation 1: operations of the data area fall back to the configuration area (48 bytes); those
    // that need the data area fail.
    const Case cases[] = {{0, true, 3, 48},  {87, true, 3, 48}, {2, true, 3, 48},  {81, true, 3, 48},
                          {17, false, 0, 0}, {46, false, 0, 0}, {65, true, 2, 12}, {74, true, 2, 3}};
    for (const Case& c : cases) {
        BlockListSet lists;
        EXPECT_EQ(model.AddTransfer(lists, c.operation, 0, false, false), c.built) << c.operation;
        if (c.built) {
            ASSERT_EQ(lists.Requests().Size(), 1u);
            EXPECT_EQ(lists.Requests()[0].areaKind, c.area) << c.operation;
            EXPECT_EQ(lists.Requests()[0].regionLength, c.length) << c.operation;
        }
    }
    // An unknown operation: no, and no code.
    record->errorCode = 0;
    BlockListSet lists;
    EXPECT_FALSE(model.AddTransfer(lists, 1, 0, false, false));
    EXPECT_FALSE(model.AddTransfer(lists, 200, 0, false, false));
    EXPECT_EQ(record->errorCode, kErrorNone);
    EXPECT_EQ(lists.Requests().Size(), 0u);

    // Without a request or a reply block.
    DeviceRequest transfer;
    ByteBuffer request;
    transfer.buffers[1] = &request;
    EXPECT_FALSE(model.BuildOperationList(transfer, 10, 0));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

TEST(Type1ReadPlanReadings, WrapAroundAndStraightLogs) {
    ScopedConnection record;
    Type1Model model(record.get());
    model.SetVersion(2, 1);
    model.SetMemoryWord(0x1000); // 8192 bytes of memory; readings 96 .. 96 + 4096
    const uint32_t s = 96;
    const uint32_t e = 96 + 0x1000;
    {
        // Wrapped with w == s: the whole ring once, from s to e.
        BlockListSet lists;
        ASSERT_TRUE(model.PlanReadings(lists, 0, true, 2));
        uint32_t at = s;
        for (const auto& [address, length] : Reads(lists)) {
            EXPECT_EQ(address, at);
            EXPECT_LE(length, 252u);
            at += length;
        }
        EXPECT_EQ(at, e);
        EXPECT_EQ(model.Position().firstIndex, 2u) << "reading 0 is the row after the write position";
        EXPECT_EQ(model.Position().secondBits, 16u);
    }
    {
        // Wrapped at w = s + 1000: w .. e, then s .. w.
        BlockListSet lists;
        ASSERT_TRUE(model.PlanReadings(lists, 1000, true, 1));
        const auto reads = Reads(lists);
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads.front().first, s + 1000);
        uint64_t total = 0;
        bool wrappedOnce = false;
        for (size_t i = 1; i < reads.size(); ++i) {
            if (reads[i].first == s) {
                EXPECT_EQ(reads[i - 1].first + reads[i - 1].second, e);
                wrappedOnce = true;
            }
        }
        for (const auto& read : reads) {
            total += read.second;
        }
        EXPECT_TRUE(wrappedOnce);
        EXPECT_EQ(reads.back().first + reads.back().second, s + 1000);
        EXPECT_EQ(total, e - s);
        EXPECT_EQ(model.Position().loggedBits, 8000u);
        EXPECT_EQ(model.Position().firstIndex, 1001u);
    }
    {
        // A wrap position at the data end: corrupt.
        BlockListSet lists;
        EXPECT_FALSE(model.PlanReadings(lists, 0x1000, true, 1));
        EXPECT_EQ(record->errorCode, kErrorMemoryCorrupt);
    }
    {
        // Straight: s .. w; past the end: reported with the excess, read to the end.
        BlockListSet lists;
        record->errorCode = 0;
        ASSERT_TRUE(model.PlanReadings(lists, 300, false, 1));
        EXPECT_EQ(Reads(lists), (std::vector<std::pair<uint32_t, uint32_t>>{{96, 252}, {348, 48}}));
        EXPECT_EQ(record->errorCode, kErrorNone);
        EXPECT_EQ(model.Position().secondBits, 0u);
        BlockListSet more;
        ASSERT_TRUE(model.PlanReadings(more, 0x1000 + 10, false, 1));
        EXPECT_EQ(record->errorCode, kErrorFamilyConsistency);
        EXPECT_EQ(record->extendedError, 10u);
        const auto reads = Reads(more);
        EXPECT_EQ(reads.back().first + reads.back().second, e);
    }
    {
        // A block never crosses 8192: a word of 16384 bytes on 16384 bytes of memory.
        model.SetMemoryWord(0x3000);
        BlockListSet lists;
        ASSERT_TRUE(model.PlanReadings(lists, 12000, false, 1));
        for (const auto& [address, length] : Reads(lists)) {
            EXPECT_EQ(address / 8192, (address + length - 1) / 8192) << address;
        }
    }
}

TEST(Type1ReadPlanReadings, ReadListWithoutReadings) {
    ScopedConnection record;
    Type1Model model(record.get());
    model.SetVersion(4, 0);
    model.SetMemoryWord(0xB000);
    model.UpdateDataAreaStart();
    uint8_t header[56] = {56};
    InformationRequest request;
    request.download = header;
    BlockListSet lists;
    ASSERT_TRUE(model.BuildReadList(lists, &request));
    ASSERT_EQ(lists.Requests().Size(), 3u);
    EXPECT_EQ(loggertest::Data(lists.Requests()[0]), (Bytes{0xA0}));
    EXPECT_EQ(lists.Requests()[1].areaKind, 3u);
    EXPECT_EQ(lists.Requests()[2].areaKind, 4u);

    // Readings asked before any configuration area was seen.
    uint8_t readings[64] = {64};
    request.status = readings;
    request.channelMask = 1;
    BlockListSet more;
    EXPECT_FALSE(model.BuildReadList(more, &request));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

// The configuration area of a generation-4 logger as a memory read brings it (the frame taken off): the echo
// F1 60 00 00, then 96 bytes. Item 13 (bytes 7-8, MSB first) counts the logged bytes, item 57 (byte 12) is the
// option byte (0x01 channel 1 logged, 0x02 channel 2, 0x08 wrap-around), item 61 (bytes 61-62) the memory
// configuration word.
ByteBuffer ConfigurationReply(uint16_t logged, uint8_t options, uint16_t word) {
    ByteBuffer block;
    block.areaKind = 3;
    block.address = 0;
    block.regionLength = 96;
    block.prefixLengths = 4;
    const uint8_t echo[4] = {0xF1, 0x60, 0x00, 0x00};
    block.Append(echo, 4);
    Bytes area(96, 0);
    area[7] = static_cast<uint8_t>(logged >> 8);
    area[8] = static_cast<uint8_t>(logged);
    area[12] = options;
    area[61] = static_cast<uint8_t>(word >> 8);
    area[62] = static_cast<uint8_t>(word);
    block.Append(area.data(), 96);
    return block;
}

TEST(Type1ReadPlanReadings, ReadListFromTheConfigurationSeen) {
    ScopedConnection record;
    Type1Model model(record.get());
    model.SetVersion(4, 0);
    ByteBuffer configuration = ConfigurationReply(1000, 0x0B, 0x1000);
    ASSERT_TRUE(model.OnReply(configuration, nullptr));
    EXPECT_EQ(model.MemoryWord(), 0x1000u);
    EXPECT_EQ(model.MemorySize(), 8192u);
    EXPECT_EQ(model.DataAreaStart(), 8160u);

    uint8_t readings[64] = {64};
    InformationRequest request;
    request.status = readings;
    request.channelMask = 3;
    BlockListSet lists;
    ASSERT_TRUE(model.BuildReadList(lists, &request));
    // Status, configuration, data area, then the ring from w = 96 + 1000 to e = 96 + 4096 and from s to w.
    const auto reads = Reads(lists);
    ASSERT_GT(reads.size(), 4u);
    EXPECT_EQ(reads[2].first, 8160u);
    EXPECT_EQ(reads[3].first, 1096u);
    uint64_t total = 0;
    for (size_t i = 3; i < reads.size(); ++i) {
        EXPECT_EQ(lists.Requests()[i].areaKind, 1u);
        total += reads[i].second;
    }
    EXPECT_EQ(total, 4096u);
    EXPECT_EQ(reads.back().first + reads.back().second, 1096u);
    EXPECT_EQ(model.Position().loggedBits, 8000u);
    EXPECT_EQ(model.Position().firstIndex, 1002u) << "two bytes a row: reading 0 lies two bytes past w";

    // A written piece (F0, length, address bytes, data) of item 61 goes into the area held.
    ByteBuffer piece;
    piece.areaKind = 3;
    piece.address = 61;
    piece.regionLength = 2;
    piece.prefixLengths = 4;
    const uint8_t write[6] = {0xF0, 2, 0x00, 61, 0x30, 0x00};
    piece.Append(write, sizeof write);
    ASSERT_TRUE(model.OnReply(piece, nullptr));
    EXPECT_EQ(model.MemoryWord(), 0x3000u);
    EXPECT_EQ(model.LastConfiguration().Data()[4 + 61], 0x30);
    Type1Model fresh(record.get());
    fresh.SetVersion(4, 0);
    record->errorCode = 0;
    EXPECT_TRUE(fresh.OnReply(piece, nullptr)) << "no area held: nothing to rebuild from";
    EXPECT_EQ(fresh.MemoryWord(), 0u);
    EXPECT_EQ(record->errorCode, kErrorNone);

    // Item 61 of 0, or naming no memory size: the area is corrupt.
    for (const uint16_t word : {uint16_t{0}, uint16_t{0x2000}}) {
        ByteBuffer bad = ConfigurationReply(1000, 0x0B, word);
        record->errorCode = 0;
        EXPECT_FALSE(model.OnReply(bad, nullptr)) << word;
        EXPECT_EQ(record->errorCode, kErrorMemoryCorrupt);
    }
}

} // namespace
} // namespace kx
