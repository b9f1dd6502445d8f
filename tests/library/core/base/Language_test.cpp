/*
 * Checks that GetSupportedLanguages copies no more ids than the incoming count allows and sets
 * that count to the number copied, or to 0 for a null array.
 */
#include "core/base/Language.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx {
namespace {

TEST(Language, SupportedLanguagesAreCopiedInTableOrderAsFarAsTheCallerHasRoom) {
    const struct {
        uint32_t room;
        std::vector<uint16_t> copied;
    } cases[] = {
        {9, {5, 19, 9, 12, 7, 16, 17, 21, 10}},
        {20, {5, 19, 9, 12, 7, 16, 17, 21, 10}},
        {3, {5, 19, 9}},
        {0, {}},
    };
    for (const auto& c : cases) {
        // Twenty slots for nine ids leave a sentinel to check at array[count] even when the given
        // room exceeds the list.
        std::vector<uint16_t> array(20, 0xEEEE);
        uint32_t count = c.room;
        GetSupportedLanguages(array.data(), count);
        ASSERT_EQ(count, c.copied.size()) << c.room;
        EXPECT_EQ(std::vector<uint16_t>(array.begin(), array.begin() + count), c.copied);
        EXPECT_EQ(array[count], 0xEEEE) << "nothing written past the ids copied";
    }
    uint32_t count = 9;
    GetSupportedLanguages(nullptr, count);
    EXPECT_EQ(count, 0u);
}

} // namespace
} // namespace kx
