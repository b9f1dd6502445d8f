// The older data files' time stamps (seconds since 1970 in a zone 8 hours behind) and unit texts (any of the
// nine languages' names of the three scales).
#include "files/OlderFileFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kx {
namespace {

TEST(OlderFileFields, TimeStampsAreEightHoursBehindTheirCount) {
    struct Case {
        uint32_t seconds;
        DateTimeValue expected; // year, month, day of week (not compared), day, hour, minute, second
    };
    const Case cases[] = {
        {0, {{1969, 12, 0, 31, 16, 0, 0, 0}}},
        {59, {{1969, 12, 0, 31, 16, 0, 59, 0}}},
        {8 * 3600, {{1970, 1, 0, 1, 0, 0, 0, 0}}},
        {951782400 + 7 * 3600 + 125, {{2000, 2, 0, 28, 23, 2, 5, 0}}}, // 2000-02-29 07:02:05 by the count
        {0xFFFFFFFFu, {{2106, 2, 0, 6, 22, 28, 15, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const DateTimeValue t = OlderFileTime(c.seconds);
        EXPECT_EQ(t.year, c.expected.year);
        EXPECT_EQ(t.month, c.expected.month);
        EXPECT_EQ(t.day, c.expected.day);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.second, c.expected.second);
    }
}

TEST(OlderFileFields, UnitTextsOfEveryLanguageNameTheirScale) {
    struct Case {
        std::string text;
        uint16_t scale;
    };
    const Case cases[] = {
        {"\xB0" "C", 1},      {"\xB0" "F", 2}, {"K", 8},
        {"\x81\x8E", 1},      // the Japanese text of degrees Celsius, in its own code page
        {"\x81\x8B" "F", 2},  // and of degrees Fahrenheit
        {"C", 0},             {"\xB0" "c", 0}, {"", 0}, {"%RH", 0},
        {std::string("K\0junk", 6), 8}, // the field ends at its first zero byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UnitTextScale(c.text.data(), c.text.size()), c.scale);
    }
    // A field full to its length without a zero byte is read no further.
    const char field[2] = {'\xB0', 'C'};
    EXPECT_EQ(UnitTextScale(field, 2), 1);
    EXPECT_EQ(UnitTextScale(field, 1), 0);
    EXPECT_EQ(UnitTextScale(nullptr, 6), 0);
}

} // namespace
} // namespace kx
