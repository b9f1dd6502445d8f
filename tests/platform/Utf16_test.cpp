#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::platform {
namespace {

// Characters beyond the first 65536 take two UTF-16 units (a surrogate pair), in both directions.
TEST(Utf16, CharactersBeyondTheBasicPlaneTravelAsSurrogatePairs) {
    const std::string utf8 = "t \xF0\x9F\x8C\xA1 20"; // U+1F321, a thermometer sign
    const std::optional<std::u16string> wide = ToUtf16(utf8, kCodePageUtf8);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, (std::u16string{u't', u' ', char16_t(0xD83C), char16_t(0xDF21), u' ', u'2', u'0'}));
    EXPECT_EQ(FromUtf16(*wide, kCodePageUtf8), utf8);
    EXPECT_FALSE(FromUtf16(*wide, 1252).has_value()) << "no such character in 1252";
    EXPECT_FALSE(FromUtf16(std::u16string{char16_t(0xDF21), char16_t(0xD83C)}, kCodePageUtf8).has_value())
        << "a pair in the wrong order";
}

} // namespace
} // namespace kx::platform
