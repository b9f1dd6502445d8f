/*
 * Checks the byte buffer the blocks are made of: exact growth, copying and moving, writing and
 * inserting at offsets, and the limits at which a call refuses and leaves the data alone. Length
 * and capacity are followed separately, since some operations are bounded by one and some by the
 * other. The last tests cover the reply length worked out from a descriptor and an owner that
 * deletes only the buffers marked as its own.
 */
#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ReplyLength.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

std::string Bytes(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

// Appending to an empty buffer makes the capacity equal the text's length, which later capacity
// checks rely on.
ByteBuffer Holding(const std::string& text) {
    ByteBuffer buffer;
    EXPECT_TRUE(buffer.Append(text.data(), static_cast<uint32_t>(text.size())));
    return buffer;
}

TEST(ByteBuffer, GrowsExactlyToWhatIsAsked) {
    ByteBuffer buffer;
    EXPECT_EQ(buffer.Capacity(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);

    ASSERT_TRUE(buffer.PutByte('a'));
    EXPECT_EQ(buffer.Capacity(), 1u);
    ASSERT_TRUE(buffer.Append("bcd", 3));
    EXPECT_EQ(buffer.Capacity(), 4u);
    ASSERT_TRUE(buffer.SetLength(10));
    EXPECT_EQ(buffer.Capacity(), 10u);
    EXPECT_EQ(buffer.Length(), 10u);
    // Grown capacity reads as zeros, never as leftovers.
    EXPECT_EQ(Bytes(buffer), std::string("abcd\0\0\0\0\0\0", 10));

    ASSERT_TRUE(buffer.Reserve(10));
    EXPECT_EQ(buffer.Capacity(), 10u);
    // Reserve also shrinks: going from 10 to 2 cuts the data to "ab", and 0 gives up the memory.
    ASSERT_TRUE(buffer.Reserve(2));
    EXPECT_EQ(buffer.Capacity(), 2u);
    EXPECT_EQ(buffer.Length(), 2u) << "the length never exceeds the capacity";
    ASSERT_TRUE(buffer.Reserve(0));
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Length(), 0u);
}

// An offset of 0xFFFFFFFF plus one byte wraps to 0 in 32 bits, and plus two bytes to 1. Taken as
// sizes, these would seem to fit the block already there.
TEST(ByteBuffer, SizesBeyondThirtyTwoBitsFailAsOutOfMemory) {
    ByteBuffer buffer = Holding("abc");
    // Cleared first, so that the code read below must come from the refused calls.
    platform::SetThreadLastError(0);
    EXPECT_FALSE(buffer.PutByteAt('x', 0xFFFFFFFFu));
    EXPECT_FALSE(buffer.WriteAt("xy", 2, 0xFFFFFFFFu));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorOutOfMemory);
    EXPECT_EQ(Bytes(buffer), "abc");
}

TEST(ByteBuffer, CopiesOwnTheirDataAndTheWholeHeader) {
    ByteBuffer original = Holding("payload");
    original.areaKind = 3;
    original.address = 0x1234;
    original.prefixLengths = 0x0102;
    // Adds the item 7 twice, which is why waitItems[1] is checked in the copy.
    original.AddItem(7, 2);

    ByteBuffer copy(original);
    EXPECT_EQ(copy.areaKind, 3u);
    EXPECT_EQ(copy.address, 0x1234u);
    EXPECT_EQ(copy.prefixLengths, 0x0102);
    EXPECT_EQ(copy.itemCount, 2);
    EXPECT_EQ(copy.waitItems[1], 7);
    EXPECT_EQ(Bytes(copy), "payload");
    EXPECT_NE(copy.Data(), original.Data());
    copy.Data()[0] = 'P';
    EXPECT_EQ(Bytes(original), "payload");

    ByteBuffer moved(std::move(copy));
    EXPECT_EQ(Bytes(moved), "Payload");
    // Reading the source after the move is intended: it must be left empty, without a pointer to
    // memory that now belongs to the other buffer.
    EXPECT_EQ(copy.Data(), nullptr);
    EXPECT_EQ(copy.Length(), 0u);

    ByteBuffer command = ByteBuffer::CommandBlock(7, 2);
    EXPECT_EQ(command.areaKind, kAreaKeyed);
    EXPECT_EQ(command.exchangeSelector, 7);
    EXPECT_EQ(command.replyChecksumType, 2);
}

TEST(ByteBuffer, WritesAtOffsetsAndInsertions) {
    ByteBuffer buffer = Holding("abc");
    // Two bytes at offset 5 need 7 in all. The gap at offsets 3 and 4 is filled with zeros.
    ASSERT_TRUE(buffer.WriteAt("XY", 2, 5));
    EXPECT_EQ(buffer.Capacity(), 7u);
    EXPECT_EQ(Bytes(buffer), std::string("abc\0\0XY", 7));
    ASSERT_TRUE(buffer.WriteAt("Q", 1, 1));
    EXPECT_EQ(buffer.Length(), 7u) << "a write inside the data keeps the length";
    ASSERT_TRUE(buffer.PutByteAt('Z', 7));
    EXPECT_EQ(Bytes(buffer), std::string("aQc\0\0XYZ", 8));

    // The text grows from "ace" to "abce", "abcde", "abcdefg" and "01abcdefg", which is 3 + 1 + 1
    // + 2 + 2 = 9 bytes.
    ByteBuffer text = Holding("ace");
    ASSERT_TRUE(text.InsertByte('b', 1));
    ASSERT_TRUE(text.InsertBytes("d", 1, 3));
    ASSERT_TRUE(text.InsertBytes("fg", 2, 5)) << "inserting at the very end appends";
    ASSERT_TRUE(text.InsertBytes("01", 2, 0));
    EXPECT_EQ(Bytes(text), "01abcdefg");
    EXPECT_EQ(text.Capacity(), 9u);
}

TEST(ByteBuffer, InsertionsPastTheEndAreRefused) {
    // Inserting behind the data would write past the grown block and cut the tail.
    ByteBuffer buffer = Holding("abc");
    EXPECT_FALSE(buffer.InsertBytes("xyz", 3, 4));
    EXPECT_FALSE(buffer.InsertByte('x', 10));
    EXPECT_EQ(Bytes(buffer), "abc");
    EXPECT_EQ(buffer.Capacity(), 3u);
}

TEST(ByteBuffer, FillAndRemoveStayWithinTheirBounds) {
    ByteBuffer buffer = Holding("abcdef");
    ASSERT_TRUE(buffer.Reserve(8));
    // Two bytes from offset 6 end at 8, the capacity, while three would end at 9. Filling behind
    // the data does not change the length of 6.
    EXPECT_TRUE(buffer.Fill('-', 2, 6)) << "fill may reach the whole capacity";
    EXPECT_FALSE(buffer.Fill('-', 3, 6));
    EXPECT_EQ(Bytes(buffer), "abcdef");

    // Takes two bytes from offset 1. The two calls after it ask for more than there is and remove
    // nothing, not even a part.
    buffer.Remove(1, 2);
    EXPECT_EQ(Bytes(buffer), "adef");
    buffer.Remove(3, 2); // runs past the data, not past the capacity
    EXPECT_EQ(Bytes(buffer), "adef");
    buffer.Remove(0, 9); // past the capacity
    EXPECT_EQ(Bytes(buffer), "adef");
}

TEST(ByteBuffer, WaitItemsStopAtThirtyTwo) {
    ByteBuffer buffer;
    // Negative items are ignored. Later 30 + 5 would make 35, so only two of the five 4s are
    // taken, at places 30 and 31.
    buffer.AddItem(-1, 5);
    EXPECT_EQ(buffer.itemCount, 0);
    buffer.AddItem(3, 30);
    buffer.AddItem(4, 5);
    EXPECT_EQ(buffer.itemCount, kMaxWaitItems);
    EXPECT_EQ(buffer.waitItems[29], 3);
    EXPECT_EQ(buffer.waitItems[30], 4);
    EXPECT_EQ(buffer.waitItems[31], 4);
}

TEST(ByteBuffer, SetBlockTakesTheRegionAndReservesIt) {
    BlockHeader descriptor;
    descriptor.address = 0x40;
    descriptor.regionLength = 16;
    descriptor.areaKind = 5;
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.SetBlock(descriptor));
    EXPECT_EQ(buffer.address, 0x40u);
    EXPECT_EQ(buffer.regionLength, 16u);
    // The kind 5 of the descriptor is not taken over, only the address and the region length.
    EXPECT_EQ(buffer.areaKind, 0u);
    EXPECT_EQ(buffer.Capacity(), 16u);
    EXPECT_EQ(buffer.Length(), 0u);
}

struct LengthCase {
    const char* name;
    uint16_t descriptor;
    bool littleEndian;
    std::vector<uint8_t> data;
    uint32_t expected;
};

TEST(ByteBuffer, ExpectedLengthFollowsTheDescriptor) {
    // A descriptor holds a base in its low six bits, the field's offset in the next six and its
    // width in the top four. 0x1045 is therefore base 5, offset 1 and width 1: the byte there is
    // 10, so the length is 15. A field wider than four bytes counts only while its extra high
    // bytes are zero. In "base overflows", 0xFFFFFFF0 + 63 no longer fits 32 bits, so the length
    // is unknown.
    const LengthCase cases[] = {
        {"base only", 0x0005, false, {}, 5},
        {"one-byte field at 1", 0x1045, false, {0xAA, 10, 0xBB}, 15},
        {"two bytes big-endian", MakeReplyLengthDescriptor(3, 0, 2), false, {0x01, 0x02}, 0x0102 + 3},
        {"two bytes little-endian", MakeReplyLengthDescriptor(3, 0, 2), true, {0x01, 0x02}, 0x0201 + 3},
        {"four bytes", MakeReplyLengthDescriptor(0, 1, 4), true, {0, 0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"wide field, high bytes zero", MakeReplyLengthDescriptor(2, 0, 6), false, {0, 0, 0, 0, 0x01, 0x00}, 258},
        {"wide field, value too big", MakeReplyLengthDescriptor(2, 0, 5), false, {1, 0, 0, 0, 0}, kReplyLengthUnknown},
        {"wide little-endian too big",
         MakeReplyLengthDescriptor(0, 0, 8),
         true,
         {0, 0, 0, 0, 0, 0, 0, 1},
         kReplyLengthUnknown},
        {"base overflows", MakeReplyLengthDescriptor(63, 0, 4), false, {0xFF, 0xFF, 0xFF, 0xF0}, kReplyLengthUnknown},
        {"field past the data", MakeReplyLengthDescriptor(1, 2, 2), false, {1, 2, 3}, kReplyLengthUnknown},
        {"field past empty data", MakeReplyLengthDescriptor(1, 63, 15), false, {}, kReplyLengthUnknown},
        {"zero length field", MakeReplyLengthDescriptor(0, 0, 1), false, {0}, 0},
    };
    for (const LengthCase& c : cases) {
        ByteBuffer buffer;
        if (!c.data.empty()) {
            ASSERT_TRUE(buffer.Append(c.data.data(), static_cast<uint32_t>(c.data.size())));
        }
        buffer.replyLengthDescriptor = c.descriptor;
        // The flag changes only how the field's bytes are read: 01 02 is 0x0102 without it and
        // 0x0201 with it.
        buffer.flags = c.littleEndian ? kBlockLengthLittleEndian : 0;
        EXPECT_EQ(buffer.ExpectedLength(), c.expected) << c.name;
    }
}

TEST(BufferOwner, DestroysOnlyTheBuffersItOwns) {
    ByteBuffer borrowed = Holding("kept");
    {
        BufferOwner owner;
        owner.buffers[0] = new ByteBuffer(Holding("owned"));
        owner.buffers[1] = &borrowed;
        owner.buffers[2] = new ByteBuffer(Holding("owned too"));
        // Bits 0 and 2 mark the two buffers made with new. Bit 1 stays clear because that buffer
        // lives on the stack and must not be deleted. The inner block ends before the check so
        // that the owner has already been destroyed.
        owner.owned = 0x05;
    }
    EXPECT_EQ(Bytes(borrowed), "kept");
}

} // namespace
} // namespace kx
