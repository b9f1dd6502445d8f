/*
 * Converts text between UTF-8, UTF-16 and the code pages of reports and checks the exact bytes.
 * Each sample goes directly from one encoding to the other and also by way of UTF-16, and both
 * routes must agree. Text that cannot be converted whole gives an empty optional, not a partial
 * result.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::platform {
namespace {

struct Sample {
    uint32_t codePage;
    std::string utf8;
    std::string bytes;
};

TEST(CodePage, ConvertsBothWaysInEachReportCodePage) {
    // Some byte strings are split in two because a hex escape takes every hex digit that follows:
    // "\xB0C" would be one number, not 0xB0 and "C".
    const Sample samples[] = {
        {1252, "Température 20 °C",
         "Temp\xE9rature 20 \xB0"
         "C"},
        {1252, "Grüße €",
         "Gr\xFC\xDF"
         "e \x80"},
        {1250, "Wilgotność ř", "Wilgotno\x9C\xE6 \xF8"},
        {932, "温度 ℃", "\x89\xB7\x93x \x81\x8E"},
        {932, "ﾃｽﾄ", "\xC3\xBD\xC4"}, // half-width katakana are single bytes
    };
    for (const Sample& sample : samples) {
        EXPECT_EQ(ConvertText(sample.utf8, kCodePageUtf8, sample.codePage), sample.bytes) << sample.utf8;
        EXPECT_EQ(ConvertText(sample.bytes, sample.codePage, kCodePageUtf8), sample.utf8) << sample.utf8;
        const std::optional<std::u16string> wide = ToUtf16(sample.bytes, sample.codePage);
        // Stops the test here, since the next lines dereference the optional.
        ASSERT_TRUE(wide.has_value()) << sample.utf8;
        EXPECT_EQ(FromUtf16(*wide, sample.codePage), sample.bytes) << sample.utf8;
        EXPECT_EQ(FromUtf16(*wide, kCodePageUtf8), sample.utf8) << sample.utf8;
    }
    EXPECT_EQ(ToUtf16("A\xB0", 1252), std::u16string(u"A\u00B0"));
    // Empty text is a success with an empty result, distinct from a failure.
    EXPECT_EQ(ToUtf16("", 1252), std::u16string());
}

TEST(CodePage, LongTextsGrowTheOutput) {
    // Each euro sign is one byte in 1252 and three in UTF-8.
    const std::string euros(10000, '\x80');
    const std::optional<std::string> utf8 = ConvertText(euros, 1252, kCodePageUtf8);
    ASSERT_TRUE(utf8.has_value());
    // 10000 signs of three bytes each.
    EXPECT_EQ(utf8->size(), 30000u);
    EXPECT_EQ(ConvertText(*utf8, kCodePageUtf8, 1252), euros);
}

TEST(CodePage, RefusesWhatCannotBeConverted) {
    EXPECT_FALSE(ConvertText("\xFF\xFE", kCodePageUtf8, 1252).has_value()) << "invalid UTF-8";
    EXPECT_FALSE(ConvertText("日本", kCodePageUtf8, 1252).has_value()) << "no such characters in 1252";
    EXPECT_FALSE(ToUtf16("ab\x81", 932).has_value()) << "a lead byte without its second byte";
    EXPECT_FALSE(ToUtf16("abc", 99999).has_value()) << "unknown code page";
    EXPECT_FALSE(FromUtf16(std::u16string(1, char16_t(0xD800)), kCodePageUtf8).has_value()) << "lone surrogate";
}

} // namespace
} // namespace kx::platform
