/*
 * Checks the calendar fields and zone data that the library derives from the current instant. Most
 * tests install a FakeWallClock through a ScopedWallClock and set TZ, so that both the instant and
 * the zone are fixed; UtcTime, LocalTime and CurrentZone then read whatever clock is installed.
 * The fake must outlive the object that installs it, hence the order of the declarations. One test
 * leaves the system clock in place and compares it with time().
 */
#include "platform/TimeZone.h"
#include "platform/WallClock.h"

#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <tuple>

namespace kx::platform {
namespace {

// Central European time by its rule alone, so that no zone files are needed: one hour east of UTC, two
// from the last Sunday of March 01:00 UTC to the last Sunday of October 01:00 UTC.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Packs the fields in the order of the record's initialisers, weekday before day and Sunday as 0,
// so that two records can be compared in one check.
auto Fields(const CalendarTime& t) {
    return std::make_tuple(t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds);
}

TEST(WallClock, UtcAndLocalFieldsOfAnInstant) {
    test::ScopedEnvironment zone("TZ", kCentralEurope);
    const struct {
        const char* what;
        // The nanoseconds count forward from the second, before 1970 too: -1 with 750000000 is a
        // quarter of a second before the epoch, 23:59:59.750.
        int64_t seconds;
        // Milliseconds are cut off, not rounded: 999999999 gives 999, so the second never has to
        // carry.
        int32_t nanoseconds;
        CalendarTime utc, local;
    } cases[] = {
        {"the last second of winter time",
         1711846799,
         999999999,
         {2024, 3, 0, 31, 0, 59, 59, 999},
         {2024, 3, 0, 31, 1, 59, 59, 999}},
        {"summer time begins", 1711846800, 0, {2024, 3, 0, 31, 1, 0, 0, 0}, {2024, 3, 0, 31, 3, 0, 0, 0}},
        {"the hour that comes twice, first",
         1729989000,
         0,
         {2024, 10, 0, 27, 0, 30, 0, 0},
         {2024, 10, 0, 27, 2, 30, 0, 0}},
        {"the hour that comes twice, again",
         1729992600,
         0,
         {2024, 10, 0, 27, 1, 30, 0, 0},
         {2024, 10, 0, 27, 2, 30, 0, 0}},
        {"a new year in one and not the other",
         946683000,
         500000000,
         {1999, 12, 5, 31, 23, 30, 0, 500},
         {2000, 1, 6, 1, 0, 30, 0, 500}},
        {"before 1970", -1, 750000000, {1969, 12, 3, 31, 23, 59, 59, 750}, {1970, 1, 4, 1, 0, 59, 59, 750}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWallClock fake(c.seconds, c.nanoseconds);
        ScopedWallClock installed(fake);
        CalendarTime utc;
        CalendarTime local;
        ASSERT_TRUE(UtcTime(utc));
        ASSERT_TRUE(LocalTime(local));
        EXPECT_EQ(Fields(utc), Fields(c.utc));
        EXPECT_EQ(Fields(local), Fields(c.local));
    }
}

TEST(WallClock, LocalTimeFollowsTheZoneInForce) {
    FakeWallClock fake(946683000); // 1999-12-31 23:30 UTC
    ScopedWallClock installed(fake);
    CalendarTime local;
    {
        // The block ends this zone before the next one is set, while the clock stands still: 23:30
        // less five hours is 18:30 on the same day.
        test::ScopedEnvironment zone("TZ", "<-05>5");
        ASSERT_TRUE(LocalTime(local));
        EXPECT_EQ(Fields(local), Fields(CalendarTime{1999, 12, 5, 31, 18, 30, 0, 0}));
    }
    test::ScopedEnvironment zone("TZ", "<+0530>-5:30");
    ASSERT_TRUE(LocalTime(local));
    // 23:30 plus 5:30 is 05:00 of the next day, which changes the year, month, day and weekday as
    // well.
    EXPECT_EQ(Fields(local), Fields(CalendarTime{2000, 1, 6, 1, 5, 0, 0, 0}));
}

TEST(WallClock, InstantsBeyondTheRecordsYearsAreRefused) {
    test::ScopedEnvironment zone("TZ", kCentralEurope);
    constexpr int64_t kYear65536 = 2005949145600; // 65536-01-01 00:00 UTC
    constexpr int64_t kYear0 = -62167219200;      // 0000-01-01 00:00 UTC
    // Eight different values, so that a field written by a refused call would show.
    const CalendarTime untouched{1, 2, 3, 4, 5, 6, 7, 8};
    FakeWallClock fake(kYear65536 - 1);
    ScopedWallClock installed(fake);
    CalendarTime time = untouched;
    ASSERT_TRUE(UtcTime(time));
    EXPECT_EQ(Fields(time), Fields(CalendarTime{65535, 12, 2, 31, 23, 59, 59, 0}));
    // Set back because the successful call above filled the record.
    time = untouched;
    EXPECT_FALSE(LocalTime(time)) << "an hour later in the zone, the year is 65536";
    EXPECT_EQ(Fields(time), Fields(untouched));

    // Moves the clock that is already installed. In UTC this is the last second of the year before
    // 0 and is refused; one hour east it is 00:59:59 on 1 January of year 0 and is accepted.
    fake.Set(kYear0 - 1);
    EXPECT_FALSE(UtcTime(time));
    EXPECT_EQ(Fields(time), Fields(untouched));
    ASSERT_TRUE(LocalTime(time));
    EXPECT_EQ(Fields(time), Fields(CalendarTime{0, 1, 6, 1, 0, 59, 59, 0}));
}

TEST(WallClock, TheSystemClockIsTheRealTime) {
    // Compares addresses: with no fake installed, the current clock is the system clock itself.
    EXPECT_EQ(&CurrentWallClock(), &SystemWallClock());
    // Readings before and after bracket the clock's own, so a second that ticks over in between
    // does no harm.
    const time_t before = time(nullptr);
    const timespec now = CurrentWallClock().Now();
    const time_t after = time(nullptr);
    EXPECT_GE(now.tv_sec, before);
    EXPECT_LE(now.tv_sec, after);
}

TEST(WallClock, TheZoneInForceTellsTheStandardBiasAndWhetherDaylightSavingHolds) {
    test::ScopedEnvironment zone("TZ", kCentralEurope);
    // The bias stays at -60 all year. In summer the current bias is -60 - 60 = -120, and the
    // offset is the same figure in seconds with the sign turned: 120 * 60 = 7200.
    const struct {
        const char* what;
        int64_t seconds;
        ZoneInformation zone;
    } cases[] = {
        {"winter", 1704067200, {-60, -60, false, 3600}}, // 2024-01-01 00:00 UTC
        {"summer", 1719833400, {-60, -120, true, 7200}}, // 2024-07-01 11:30 UTC
        {"the first summer second", 1711846800, {-60, -120, true, 7200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWallClock fake(c.seconds);
        ScopedWallClock installed(fake);
        const ZoneInformation got = CurrentZone();
        EXPECT_EQ(std::tie(got.bias, got.currentBias, got.daylight, got.offsetSeconds),
                  std::tie(c.zone.bias, c.zone.currentBias, c.zone.daylight, c.zone.offsetSeconds));
    }
}

// A test's clock may carry its zone: local time, the zone and the machine's standard bias then follow it,
// whatever TZ says.
TEST(WallClock, AFakeClocksOwnZoneHoldsForLocalTimeAndTheBias) {
    // TZ names a zone five hours west, so code that still read it would give 06:30 below and not
    // 13:30.
    test::ScopedEnvironment zone("TZ", "<-05>5");
    FakeWallClock fake(1719833400); // Monday 1 July 2024, 11:30 UTC
    // A standard bias of -60 with 60 minutes of daylight saving on top: 11:30 UTC becomes 13:30.
    fake.SetZone(-60, 60);
    ScopedWallClock installed(fake);
    CalendarTime local;
    ASSERT_TRUE(LocalTime(local));
    EXPECT_EQ(Fields(local), Fields(CalendarTime{2024, 7, 1, 1, 13, 30, 0, 0}));
    const ZoneInformation got = CurrentZone();
    EXPECT_EQ(got.bias, -60);
    EXPECT_EQ(got.currentBias, -120);
    EXPECT_TRUE(got.daylight);
    EXPECT_EQ(CurrentTimeZoneBias(), -60);

    // Without a second argument no daylight saving holds: 11:30 less 300 minutes is 06:30.
    fake.SetZone(300);
    ASSERT_TRUE(LocalTime(local));
    EXPECT_EQ(Fields(local), Fields(CalendarTime{2024, 7, 1, 1, 6, 30, 0, 0}));
    EXPECT_FALSE(CurrentZone().daylight);
}

} // namespace
} // namespace kx::platform
