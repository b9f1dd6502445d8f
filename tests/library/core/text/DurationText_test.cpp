/*
 * Checks that seconds are written as a count of the largest unit that divides them evenly, in the
 * language asked for. The choice of unit, the wording and the cut to the destination's size are
 * tested in turn.
 */
#include "core/base/Language.h"
#include "core/text/DurationText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kx {
namespace {

TEST(DurationText, LargestUnit) {
    // 5400 is one and a half hours, so it falls to minutes; 90000 is 25 hours but no whole number
    // of days. Zero divides evenly by the largest unit and gives days.
    const struct {
        uint32_t seconds, unit;
    } cases[] = {{0, 86400}, {7200, 3600}, {5400, 60}, {7, 1}, {86400 * 3, 86400}, {90000, 3600}, {61, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(LargestDurationUnit(c.seconds), c.unit) << c.seconds;
    }
}

TEST(DurationText, CountsWholeUnits) {
    // The fallback matters for zero seconds: it supplies the unit and also the singular or plural,
    // so 3600 gives "0 hour" and 7200 "0 hours".
    const struct {
        uint32_t seconds, fallback;
        const char* text;
    } cases[] = {
        {120, 0, "2 minutes"},
        {60, 0, "1 minute"},
        {90, 0, "90 seconds"},
        {86400, 0, "1 day"},
        {0, 3600, "0 hour"},
        {0, 7200, "0 hours"},
        {7200, 0, "2 hours"},
        {172800, 0, "2 days"},
        {1, 0, "1 second"},
        {0, 0, "0 day"},
        {0xFFFFFFFFu, 0, "4294967295 seconds"},
    };
    for (const auto& c : cases) {
        char text[64];
        const uint32_t length = FormatDuration(c.seconds, text, sizeof text, c.fallback, kLanguageEnglish);
        EXPECT_STREQ(text, c.text) << c.seconds;
        EXPECT_EQ(length, std::string(c.text).size());
    }
    char german[64];
    FormatDuration(120, german, sizeof german, 0, kLanguageGerman);
    EXPECT_STREQ(german, "2 Minuten");
}

TEST(DurationText, StaysWithinTheDestination) {
    char text[8];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(FormatDuration(120, text, 5, 0, kLanguageEnglish), 4u);
    EXPECT_STREQ(text, "2 mi");
    // Size 5 covers indexes 0 to 4, so the 'x' at 5 must survive.
    EXPECT_EQ(text[5], 'x');
    EXPECT_EQ(FormatDuration(120, text, 0, 0, kLanguageEnglish), 0u);
    EXPECT_EQ(FormatDuration(120, nullptr, 8, 0, kLanguageEnglish), 0u);

    // "1 秒" in code page 932: a cut keeps the second's character whole or leaves it out.
    EXPECT_EQ(FormatDuration(1, text, 4, 0, kLanguageJapanese), 2u);
    EXPECT_STREQ(text, "1 ");
    EXPECT_EQ(FormatDuration(1, text, 5, 0, kLanguageJapanese), 4u);
    // The literal is split because 'b' is a hex digit and would otherwise join the escape before
    // it.
    EXPECT_STREQ(text, "1 \x95"
                       "b");

    char unit[4];
    EXPECT_EQ(GetDurationUnitText(7200, unit, sizeof unit, kLanguageEnglish), 3u);
    EXPECT_STREQ(unit, "hou");
}

} // namespace
} // namespace kx
