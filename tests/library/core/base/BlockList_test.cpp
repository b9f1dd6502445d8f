/*
 * Checks a list of byte blocks that are found by area kind and joined into one. Searches take a
 * kind and a start index and can hand out a copy of the block. Joining keeps the first matching
 * block whole and adds only the payloads of later ones, whose prefix lengths say how much to skip.
 */
#include "core/base/BlockList.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

ByteBuffer Block(uint32_t kind, const std::string& bytes, uint16_t prefixLengths = 0) {
    ByteBuffer block;
    block.areaKind = kind;
    block.prefixLengths = prefixLengths;
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return block;
}

std::string Bytes(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

TEST(BlockList, FindsBlocksByAreaKind) {
    BlockList list;
    ASSERT_TRUE(list.AppendBlock(Block(2, "k0")));
    ASSERT_TRUE(list.AppendBlock(Block(3, "m1")));
    ASSERT_TRUE(list.AppendBlock(Block(2, "k2")));
    // Emplace adds an empty block and returns it for changing in place, and it counts as added
    // like the others.
    list.Emplace().areaKind = 4;
    EXPECT_EQ(list.Size(), 4u);
    EXPECT_EQ(list.AddedCount(), 4u);

    EXPECT_EQ(list.IndexOf(2, 0), 0);
    EXPECT_EQ(list.IndexOf(2, 1), 2);
    EXPECT_EQ(list.IndexOf(4, 0), 3);
    EXPECT_EQ(list.IndexOf(5, 0), -1);
    EXPECT_EQ(list.IndexOf(2, 4), -1) << "a start at the end finds nothing";
    EXPECT_EQ(list.IndexOf(2, 100), -1);

    ByteBuffer copy;
    EXPECT_EQ(list.Find(&copy, 2, 1), 2);
    EXPECT_EQ(Bytes(copy), "k2");
    EXPECT_EQ(list.Find(nullptr, 3, 0), 1);
    EXPECT_EQ(list.Find(&copy, 9, 0), -1);
    EXPECT_EQ(Bytes(copy), "k2") << "a failed search leaves the copy alone";

    list.SetTag(0x55);
    EXPECT_EQ(list.GetTag(), 0x55u);
}

TEST(BlockList, ConcatenatesPayloadsBehindTheFirstBlock) {
    BlockList list;
    list.AppendBlock(Block(3, "HDR1abc", 0x0004));
    list.AppendBlock(Block(2, "other"));
    list.AppendBlock(Block(3, "HDR2def", 0x0004));
    list.AppendBlock(Block(3, "HDxyghi", 0x0202)); // frame header 2, second prefix 2
    list.AppendBlock(Block(3, "ab", 0x0004));      // prefixes longer than the data: no payload

    ByteBuffer out;
    ASSERT_TRUE(list.Concatenate(out, 3));
    // The two bytes of the prefix lengths are added up: 0x0004 skips 4, and 0x0202 skips 2 + 2,
    // leaving "ghi" of "HDxyghi".
    EXPECT_EQ(Bytes(out), "HDR1abcdefghi");
    EXPECT_EQ(out.areaKind, 3u);
    EXPECT_EQ(out.prefixLengths, 0x0004);

    // Starts with old contents, because a join without a match must clear the result and still
    // succeed.
    ByteBuffer none = Block(7, "stale");
    none.address = 99;
    ASSERT_TRUE(list.Concatenate(none, 8));
    EXPECT_EQ(none.areaKind, 0u);
    EXPECT_EQ(none.address, 0u);
    EXPECT_EQ(none.Length(), 0u);
}

} // namespace
} // namespace kx
