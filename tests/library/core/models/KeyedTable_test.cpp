/*
 * Checks a table that keeps data blocks under numeric keys in insertion order, covering setting,
 * removal, bounded copying, export to a ByteBuffer, deep copies and failed allocations. Tests
 * compare the whole table through Contents, so a wrong order or a stray entry fails as well as
 * wrong bytes. Each test builds its own tables, and the allocation test also relies on the
 * thread's last error.
 */
#include "core/models/KeyedTable.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "platform/LastError.h"
#include "tests/library/core/models/RefusedAllocations.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

// The table as (key, data) pairs in its order; an entry without data shows as "-".
std::vector<std::pair<uint32_t, std::string>> Contents(const KeyedTable& table) {
    std::vector<std::pair<uint32_t, std::string>> contents;
    for (const KeyedEntry& entry : table.Entries()) {
        // Data is null exactly when the length is 0. Because this is checked here, every
        // comparison through Contents tests it too.
        EXPECT_EQ(entry.data == nullptr, entry.length == 0) << "key " << entry.key;
        contents.emplace_back(
            entry.key, entry.data ? std::string(reinterpret_cast<const char*>(entry.data.get()), entry.length) : "-");
    }
    return contents;
}

using Contents_t = std::vector<std::pair<uint32_t, std::string>>;

TEST(KeyedTable, SetAppendsReplacesInPlaceAndRemovesKeepingOrder) {
    KeyedTable table;
    EXPECT_TRUE(table.Set("one", 3, 1));
    EXPECT_TRUE(table.Set("two", 3, 2));
    EXPECT_TRUE(table.Set("three", 5, 3));
    EXPECT_TRUE(table.Set("TWO!", 4, 2)) << "an existing key gets the new data where it stands";
    EXPECT_EQ(Contents(table), (Contents_t{{1, "one"}, {2, "TWO!"}, {3, "three"}}));

    // The data pointer must be non-null even for length 0, where its bytes are not stored; "x"
    // merely fills that role.
    EXPECT_TRUE(table.Set("x", 0, 2)) << "length 0 removes an existing entry";
    EXPECT_EQ(Contents(table), (Contents_t{{1, "one"}, {3, "three"}}));
    EXPECT_TRUE(table.Set("x", 0, 9)) << "length 0 appends a missing key without data";
    EXPECT_EQ(Contents(table), (Contents_t{{1, "one"}, {3, "three"}, {9, "-"}}));

    EXPECT_FALSE(table.Set(nullptr, 3, 1));
    // Key 1 survives both refused calls, which the successful Remove(1) below confirms.
    EXPECT_FALSE(table.Set(nullptr, 0, 1)) << "null data never removes";
    EXPECT_TRUE(table.Remove(1));
    EXPECT_FALSE(table.Remove(1));
    EXPECT_EQ(Contents(table), (Contents_t{{3, "three"}, {9, "-"}}));
    ASSERT_NE(table.Find(3), nullptr);
    EXPECT_EQ(table.Find(3)->length, 5u);
    EXPECT_EQ(table.Find(4), nullptr);
}

TEST(KeyedTable, CopyDataCopiesAtMostTheCapacity) {
    KeyedTable table;
    table.Set("abcdef", 6, 7);
    table.Set("x", 0, 8);
    struct Case {
        const char* name;
        bool destination;
        uint32_t capacity;
        uint32_t key;
        uint32_t expected;
    };
    // With capacity 4, the six-byte entry yields "abcd" and the result 4: the return value is the
    // number of bytes copied, not the entry's length.
    const Case cases[] = {
        {"whole entry", true, 16, 7, 6},  {"cut to the capacity", true, 4, 7, 4}, {"no destination", false, 16, 7, 0},
        {"missing key", true, 16, 99, 0}, {"entry without data", true, 16, 8, 0},
    };
    for (const Case& c : cases) {
        // A fresh zeroed buffer per case keeps bytes copied by an earlier case from satisfying a
        // later one.
        char destination[16] = {};
        EXPECT_EQ(table.CopyData(c.destination ? destination : nullptr, c.capacity, c.key), c.expected) << c.name;
        EXPECT_EQ(std::string(destination, c.destination ? c.expected : 0), std::string("abcdef", c.expected))
            << c.name;
    }
}

TEST(KeyedTable, ToBufferMakesTheBlockDescribeTheEntry) {
    KeyedTable table;
    // The hex escape ends at 'p', which is no hex digit, so the literal is one byte 0x11 plus
    // seven letters, 8 in all. That first byte equals the key.
    table.Set("\x11payload", 8, 0x11);
    table.Set("x", 0, 0x12);

    ByteBuffer block;
    // A stale value set beforehand shows that ToBuffer overwrites the field.
    block.areaKind = 5;
    block.prefixLengths = 0x0102;
    EXPECT_EQ(table.ToBuffer(block, 0x11), 8u);
    EXPECT_EQ(block.areaKind, kAreaKeyed);
    EXPECT_EQ(block.address, 0x11u);
    EXPECT_EQ(block.regionLength, 8u);
    EXPECT_EQ(block.Length(), 8u);
    EXPECT_EQ(block.Capacity(), 8u) << "grown to exactly the entry's length";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Data()), 8), "\x11payload");

    ByteBuffer untouched;
    EXPECT_EQ(table.ToBuffer(untouched, 0x12), 0u) << "an entry without data";
    EXPECT_EQ(table.ToBuffer(untouched, 0x13), 0u) << "a missing key";
    EXPECT_EQ(untouched.areaKind, 0u);
    EXPECT_EQ(untouched.Capacity(), 0u);
}

TEST(KeyedTable, CopiesOwnTheirData) {
    KeyedTable table;
    table.Set("abc", 3, 1);
    table.Set("x", 0, 2);
    KeyedTable copy = table;
    // Writing through the pointer from Find changes the stored bytes, so a buffer shared between
    // the tables would show up as "Xbc" in the original.
    copy.Find(1)->data[0] = 'X';
    copy.Set("new", 3, 3);
    EXPECT_EQ(Contents(table), (Contents_t{{1, "abc"}, {2, "-"}}));
    EXPECT_EQ(Contents(copy), (Contents_t{{1, "Xbc"}, {2, "-"}, {3, "new"}}));
    const KeyedTable& same = copy;
    copy = same;
    EXPECT_EQ(copy.Count(), 3u) << "assigning a table to itself keeps it";
}

TEST(KeyedTable, ACopyThatCannotBeMadeChangesNothing) {
    KeyedTable table;
    table.Set("short", 5, 1);
    KeyedTable large;
    // Filled before the refusal starts, since its 4096 bytes exceed the 1024 limit used below.
    large.Set(std::string(4096, 'L').data(), 4096, 2);

    test::RefusedAllocations refused(1024);
    platform::SetThreadLastError(0);
    // Key 1 exists, so this is the replacing path; key 5 below takes the appending one. The
    // temporary strings also allocate over 1024 bytes, so the test needs the refusal to leave
    // std::string's own allocations alone.
    EXPECT_FALSE(table.Set(std::string(2048, 'x').data(), 2048, 1));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorOutOfMemory);
    EXPECT_FALSE(table.Set(std::string(2048, 'x').data(), 2048, 5));
    EXPECT_EQ(Contents(table), (Contents_t{{1, "short"}})) << "neither replaced nor appended";

    // Cleared again, or the code left by the failed Set calls could pass for one set by Assign.
    platform::SetThreadLastError(0);
    EXPECT_FALSE(table.Assign(large));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorOutOfMemory);
    EXPECT_EQ(Contents(table), (Contents_t{{1, "short"}}));
}

} // namespace
} // namespace kx
