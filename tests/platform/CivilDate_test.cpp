// Day numbers of the proleptic Gregorian calendar and back, across leap days, century years and year 0.
#include "platform/CivilDate.h"

#include <gtest/gtest.h>

namespace kx::platform {
namespace {

// Each row is checked in both directions, so the two functions must be exact inverses, also for
// negative day numbers and for years before 1.
TEST(CivilDate, KnownDaysAndTheWayBack) {
    struct Case {
        const char* name;
        int year;
        int month;
        int day;
        int64_t days;
    };
    // The rows check each other: from 1899-12-30 to 1900-03-01 is 2 + 31 + 28 = 61 days, because
    // 1900 has no leap day.
    const Case cases[] = {
        {"the count's start", 1970, 1, 1, 0},
        {"the day before it", 1969, 12, 31, -1},
        {"a leap day", 2000, 2, 29, 11016},
        {"the day after a leap day", 2000, 3, 1, 11017},
        {"a century year without a leap day", 1900, 3, 1, -25508},
        {"the framework's day 0", 1899, 12, 30, -25569},
        {"the first encodable day", 1, 1, 1, -719162},
        {"the last encodable day", 9999, 12, 31, 2932896},
        {"before year 1", 0, 3, 1, -719468},
        {"a negative year", -1, 12, 31, -719529},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days);
        // Zero is no valid month or day, so outputs left unwritten fail the comparison.
        int year = 0;
        int month = 0;
        int day = 0;
        CivilFromDays(c.days, year, month, day);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

} // namespace
} // namespace kx::platform
