#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

ByteBuffer* NewHolding(const std::string& text) {
    auto* buffer = new ByteBuffer;
    buffer->Append(text.data(), static_cast<uint32_t>(text.size()));
    return buffer;
}

std::string Bytes(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

TEST(DeviceRequest, InitSelectsAllThreeAndOwnsNone) {
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;
    DeviceRequest transfer;
    transfer.flags = 0x0107; // owns all three, and a bit Init has no business with
    transfer.Init(&reply, &request, &expected);
    EXPECT_EQ(transfer.flags, 0x0138) << "bits 3 to 5 set, 0 to 2 cleared, the others kept";
    EXPECT_EQ(transfer.buffers[0], &reply);
    EXPECT_EQ(transfer.buffers[1], &request);
    EXPECT_EQ(transfer.buffers[2], &expected);
    // Leaving the scope must not free the stack buffers: ASan would report it.
}

// Under the sanitizers a buffer freed that the request does not own is a double free below, and an owned
// one left alone is a leak.
TEST(DeviceRequest, DestructionFreesExactlyTheOwnedBuffers) {
    for (const uint16_t owned : {0x0, 0x1, 0x2, 0x4, 0x5, 0x7}) {
        ByteBuffer* buffers[3] = {NewHolding("reply"), NewHolding("request"), NewHolding("expected")};
        {
            DeviceRequest transfer;
            transfer.Init(buffers[0], buffers[1], buffers[2]);
            transfer.flags = static_cast<uint16_t>(transfer.flags | owned);
        }
        for (uint32_t i = 0; i < 3; ++i) {
            if ((owned & (1u << i)) == 0) {
                EXPECT_FALSE(Bytes(*buffers[i]).empty()) << "owned " << owned;
                delete buffers[i];
            }
        }
    }
}

// A request that owned its buffers and is then given others: under the leak checker an owned buffer left
// behind is a leak, and one freed that is handed in again is a use after free below.
TEST(DeviceRequest, InitOverOwnedBuffersFreesOnlyThoseItIsNotGivenAgain) {
    struct Case {
        const char* name;
        uint16_t owned;
        bool keep[3]; // the buffer is handed in again, in the same or another slot
        bool rotate;  // handed in one slot further on
    };
    const Case cases[] = {
        {"owned, none handed in again", 0x7, {false, false, false}, false},
        {"owned, all handed in again in place", 0x7, {true, true, true}, false},
        {"owned, all handed in again in other slots", 0x7, {true, true, true}, true},
        {"only the request owned, the reply handed in again", 0x2, {true, false, false}, false},
        {"owned, the expected reply handed in again elsewhere", 0x5, {false, false, true}, true},
        {"nothing owned", 0x0, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer* before[3] = {NewHolding("reply"), NewHolding("request"), NewHolding("expected")};
        ByteBuffer fresh[3];
        DeviceRequest transfer;
        transfer.Init(before[0], before[1], before[2]);
        transfer.flags = static_cast<uint16_t>(transfer.flags | c.owned);

        ByteBuffer* given[3] = {&fresh[0], &fresh[1], &fresh[2]};
        for (uint32_t i = 0; i < 3; ++i) {
            if (c.keep[i]) {
                given[c.rotate ? (i + 1) % 3 : i] = before[i];
            }
        }
        transfer.Init(given[0], given[1], given[2]);
        EXPECT_EQ(transfer.flags & 0x3F, 0x38);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(transfer.buffers[i], given[i]);
            const bool freed = (c.owned & (1u << i)) != 0 && !c.keep[i];
            if (!freed) {
                // Still there: the caller keeps it now.
                EXPECT_FALSE(Bytes(*before[i]).empty()) << "buffer " << i;
                delete before[i];
            }
        }
    }
}

TEST(BlockListSet, MakesAndOwnsTheListsItWasNotGiven) {
    BlockListSet own;
    ASSERT_NE(own.List(BlockListSet::kReplies), nullptr);
    ASSERT_NE(own.List(BlockListSet::kRequests), nullptr);
    ASSERT_NE(own.List(BlockListSet::kExpected), nullptr);
    EXPECT_NE(own.List(BlockListSet::kReplies), own.List(BlockListSet::kRequests));
    EXPECT_NE(own.List(BlockListSet::kRequests), own.List(BlockListSet::kExpected));
    EXPECT_EQ(own.List(3), nullptr);

    // Lists the caller keeps live on the stack: the set freeing one would be caught by ASan.
    BlockList replies;
    BlockList expected;
    {
        BlockListSet mixed(&replies, nullptr, &expected);
        EXPECT_EQ(&mixed.Replies(), &replies);
        EXPECT_EQ(&mixed.Expected(), &expected);
        ASSERT_NE(mixed.List(BlockListSet::kRequests), nullptr);
        ByteBuffer block;
        ASSERT_TRUE(mixed.Requests().AppendBlock(block));
    }
    EXPECT_EQ(replies.Size(), 0u);
}

TEST(BlockListSet, AddAppendsCopiesOfTheSelectedBuffers) {
    struct Case {
        const char* name;
        uint16_t flags;
        size_t replies, requests, expected;
    };
    const Case cases[] = {
        {"all three", kRequestListsReply | kRequestListsRequest | kRequestListsExpected, 1, 1, 1},
        {"reply and expected", kRequestListsReply | kRequestListsExpected, 1, 0, 1},
        {"request only", kRequestListsRequest, 0, 1, 0},
        {"none", 0, 0, 0, 0},
        {"ownership bits alone select nothing", kRequestOwnsReply | kRequestOwnsRequest | kRequestOwnsExpected, 0, 0,
         0},
    };
    for (const Case& c : cases) {
        DeviceRequest transfer;
        transfer.Init(NewHolding("r"), NewHolding("q"), NewHolding("e"));
        transfer.flags = c.flags | kRequestOwnsReply | kRequestOwnsRequest | kRequestOwnsExpected;
        BlockListSet lists;
        ASSERT_TRUE(lists.Add(transfer)) << c.name;
        ASSERT_EQ(lists.Replies().Size(), c.replies) << c.name;
        ASSERT_EQ(lists.Requests().Size(), c.requests) << c.name;
        ASSERT_EQ(lists.Expected().Size(), c.expected) << c.name;
        EXPECT_EQ(lists.Replies().AddedCount(), c.replies) << c.name;
        EXPECT_EQ(lists.Requests().AddedCount(), c.requests) << c.name;
        EXPECT_EQ(lists.Expected().AddedCount(), c.expected) << c.name;
        if (c.replies != 0) {
            // A copy: the request's buffer changing afterwards leaves the list alone.
            transfer.buffers[0]->PutByte('!');
            EXPECT_EQ(Bytes(lists.Replies()[0]), "r") << c.name;
        }
        if (c.requests != 0) {
            EXPECT_EQ(Bytes(lists.Requests()[0]), "q") << c.name;
        }
        if (c.expected != 0) {
            EXPECT_EQ(Bytes(lists.Expected()[0]), "e") << c.name;
        }
    }
}

TEST(BlockListSet, AddRefusesASelectedBufferThatIsMissingAndAppendsNothing) {
    ByteBuffer reply;
    ByteBuffer expected;
    DeviceRequest transfer;
    transfer.Init(&reply, nullptr, &expected);
    BlockListSet lists;
    EXPECT_FALSE(lists.Add(transfer));
    EXPECT_EQ(lists.Replies().Size(), 0u);
    EXPECT_EQ(lists.Requests().Size(), 0u);
    EXPECT_EQ(lists.Expected().Size(), 0u);

    transfer.flags = static_cast<uint16_t>(transfer.flags & ~kRequestListsRequest);
    EXPECT_TRUE(lists.Add(transfer)) << "a missing buffer that is not selected is no matter";
    EXPECT_EQ(lists.Replies().Size(), 1u);
    EXPECT_EQ(lists.Expected().Size(), 1u);
}

} // namespace
} // namespace kx
