/*
 * Walks chains of records that each begin with their own 32-bit size, and clears a record's body.
 * Chain builds the byte buffers, and the tests compare the returned pointers with offsets worked
 * out from the sizes.
 */
#include "core/base/SizedRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kx {
namespace {

// A chain of records, each starting with its own size.
std::vector<uint8_t> Chain(std::initializer_list<uint32_t> sizes, size_t extra = 0) {
    std::vector<uint8_t> bytes;
    for (uint32_t size : sizes) {
        const size_t at = bytes.size();
        // A size below 4 still takes four bytes, because the size field itself must fit: {12, 0,
        // 8} fills 12 + 4 + 8 = 24 bytes.
        bytes.resize(at + (size < 4 ? 4 : size), 0xAB);
        std::memcpy(bytes.data() + at, &size, sizeof size);
    }
    bytes.resize(bytes.size() + extra, 0);
    return bytes;
}

TEST(SizedRecord, StepsOverRecordsByTheirSizes) {
    std::vector<uint8_t> chain = Chain({12, 20, 8});
    uint8_t* start = chain.data();
    EXPECT_EQ(NthSizedRecord(start, 0), start);
    EXPECT_EQ(NthSizedRecord(start, 1), start + 12);
    EXPECT_EQ(NthSizedRecord(start, 2), start + 32);
    EXPECT_EQ(NthSizedRecord(start, 0x10001), start + 12) << "the count is 16 bits";
    EXPECT_EQ(NthSizedRecord(static_cast<void*>(nullptr), 3), nullptr);
    // Three steps cover 12 + 20 + 8 = 40 bytes and land exactly on the limit, which is allowed; a
    // fourth would have to read a size beyond it.
    EXPECT_EQ(NthSizedRecord(start, 3, chain.size()), start + 40) << "just past the last record";
    EXPECT_EQ(NthSizedRecord(start, 4, chain.size()), nullptr);
}

TEST(SizedRecord, BadSizesEndTheWalk) {
    std::vector<uint8_t> zero = Chain({12, 0, 8});
    EXPECT_EQ(NthSizedRecord(zero.data(), 2, zero.size()), nullptr) << "a size of 0 would stand still";
    std::vector<uint8_t> huge = Chain({12, 8});
    const uint32_t hugeSize = 0x7FFFFFFF;
    std::memcpy(huge.data() + 12, &hugeSize, sizeof hugeSize);
    EXPECT_EQ(NthSizedRecord(huge.data(), 2, huge.size()), nullptr);
    // Reaching record 1 reads just the first size, so the huge size at offset 12 does no harm
    // until it is stepped over.
    EXPECT_EQ(NthSizedRecord(huge.data(), 1, huge.size()), huge.data() + 12);
}

TEST(SizedRecord, ZeroRecordBodyKeepsTheSizeField) {
    std::vector<uint8_t> record = Chain({152});
    ZeroRecordBody(record.data(), 152);
    uint32_t size;
    std::memcpy(&size, record.data(), sizeof size);
    EXPECT_EQ(size, 152u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 4, record.end()), std::vector<uint8_t>(148, 0));

    std::vector<uint8_t> small = Chain({4}, 4);
    ZeroRecordBody(small.data(), 4);
    EXPECT_EQ(small[3], 0);
    ZeroRecordBody(nullptr, 100);
}

} // namespace
} // namespace kx
