// The stored readings of a transfer buffer: the two runs of a ring read in two parts, and the copy of a run.
#include "core/base/ByteBuffer.h"
#include "link/DeviceBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kx {
namespace {

// Checks two queries on the readings a transfer buffer has stored: how many unbroken bytes a ring
// holds in its older and newer part, and how many bytes a copy from a given address delivers.
// Store fills the buffers with bytes derived from their addresses, so a copied byte shows where it
// came from.
constexpr uint32_t kArea = 1;

// Stores `length` bytes at the address, each the low byte of its address plus `salt`.
void Store(TransferBuffer& side, uint32_t address, uint32_t length, uint8_t salt = 0) {
    ByteBuffer block;
    block.areaKind = kArea;
    block.address = address;
    block.regionLength = length;
    for (uint32_t i = 0; i < length; ++i) {
        // The cast keeps the low eight bits: address 210 holds 210, while address 600 holds 88.
        block.PutByte(static_cast<uint8_t>(address + i + salt));
    }
    ASSERT_TRUE(side.StoreBlock(block));
}

TEST(TransferBufferReadings, RunsOfARingReadInTwoParts) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> stored; // address, length
        uint32_t start;
        uint32_t older;
        uint32_t newer;
    };
    // The older run counts from the start address to the first byte not stored; the newer run
    // counts from address 0 and stops at the start address. With 0 to 499 stored and a start of
    // 200 that gives 300 and 200. A start of 0 leaves the older run empty.
    const Case cases[] = {
        {"nothing stored", {}, 0, 0, 0},
        {"a ring that has not wrapped", {{0, 700}}, 0, 0, 700},
        {"wrapped: from the oldest to the end, then from the start", {{600, 400}, {0, 500}}, 600, 400, 500},
        {"the two parts touch", {{0, 600}, {600, 400}}, 600, 400, 600},
        {"the oldest reading inside the newer part only", {{0, 500}}, 200, 300, 200},
        {"a gap ends a run", {{0, 100}, {150, 50}}, 0, 0, 100},
        {"the start not stored", {{0, 100}}, 300, 0, 100},
    };
    for (const Case& c : cases) {
        TransferBuffer side;
        for (const auto& [address, length] : c.stored) {
            Store(side, address, length);
        }
        const TransferBuffer::ReadingsBytes runs = side.ReadingsByteCounts(kArea, c.start);
        EXPECT_EQ(runs.older, c.older) << c.name;
        EXPECT_EQ(runs.newer, c.newer) << c.name;
    }
    TransferBuffer side;
    EXPECT_EQ(side.ReadingsByteCounts(2, 0).newer, 0u) << "the keyed area holds no readings";
}

TEST(TransferBufferReadings, CopiesLoadedBytesFromAnOffset) {
    TransferBuffer side;
    Store(side, 0, 100);
    Store(side, 200, 50);
    // The filler shows where a copy ended: from address 90 only 90 to 99 are stored, so out[10]
    // must still be 0xEE.
    std::vector<uint8_t> out(300, 0xEE);
    EXPECT_EQ(side.CopyReadings(kArea, 90, out.data(), 40), 10u) << "stops before the first byte not loaded";
    EXPECT_EQ(out[0], 90);
    EXPECT_EQ(out[9], 99);
    EXPECT_EQ(out[10], 0xEE);
    EXPECT_EQ(side.CopyReadings(kArea, 210, out.data(), 5), 5u) << "at most the count";
    EXPECT_EQ(out[0], 210);
    EXPECT_EQ(out[4], 214);
    EXPECT_EQ(side.CopyReadings(kArea, 120, out.data(), 5), 0u) << "nothing loaded there";
    EXPECT_EQ(side.CopyReadings(kArea, 0, nullptr, 5), 0u);
    EXPECT_EQ(side.CopyReadings(11, 0, out.data(), 5), 0u) << "no such area";
    // A later read replaces what an earlier one stored.
    Store(side, 0, 100, 7);
    EXPECT_EQ(side.CopyReadings(kArea, 0, out.data(), 1), 1u);
    EXPECT_EQ(out[0], 7);
}

} // namespace
} // namespace kx
