#include "platform/RandomBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx::platform {
namespace {

TEST(RandomBytes, FillsWholeBuffersThatDifferFromCallToCall) {
    const auto first = RandomBytes(64);
    const auto second = RandomBytes(64);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->size(), 64u);
    EXPECT_NE(*first, *second);

    // A large buffer is filled to its end, not just its first read's worth.
    std::vector<uint8_t> large(1 << 20, 0);
    ASSERT_TRUE(FillRandomBytes(large));
    EXPECT_NE(std::vector<uint8_t>(large.end() - 64, large.end()), std::vector<uint8_t>(64, 0));

    const auto none = RandomBytes(0);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

} // namespace
} // namespace kx::platform
