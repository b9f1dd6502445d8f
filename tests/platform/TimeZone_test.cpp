/*
 * Checks how time zones become a bias, the minutes to add to local standard time to reach UTC, so
 * zones east of Greenwich are negative. The bias is taken from the text of a POSIX rule, from the
 * zone that TZ puts in force, and from the zone files of a folder that TZDIR names, which are then
 * listed by bias. Most tests set these variables or build a small zone folder themselves; the last
 * one reads the system's own database and is skipped where there is none.
 */
#include "platform/TimeZone.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace kx::platform {
namespace {

// A POSIX offset already counts from local time to UTC, so the bias keeps its sign and only turns
// into minutes: -12:45 gives -(12 * 60 + 45) = -765. The daylight part of a rule has no influence.
TEST(TimeZone, ReadsTheStandardBiasOfPosixRules) {
    const struct {
        const char* rule;
        int32_t bias;
    } good[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", -60},
        {"EST5EDT,M3.2.0,M11.1.0", 300},
        {"<+0530>-5:30", -330},
        {"IST-5:30", -330},
        {"<-03>3", 180},
        {"UTC0", 0},
        {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", -765},
        {"HST10", 600},
        {"<+14>-14", -840},
    };
    for (const auto& c : good) {
        EXPECT_EQ(StandardBiasOfRule(c.rule), c.bias) << c.rule;
    }
    // In turn: nothing, a name under three letters, no offset, an unclosed bracket, an offset that
    // is no number, a colon without minutes, and minutes above 59.
    for (const char* bad : {"", "AB-1", "CET", "<+05", "CET-x", "CET-1:", "CET-1:75"}) {
        // The answer must be empty and not 0, since 0 is the valid bias of UTC.
        EXPECT_FALSE(StandardBiasOfRule(bad).has_value()) << bad;
    }
}

// The bias of standard time, as files store it beside their daylight state: whatever the date, one of the
// two zones with daylight saving below has it in force, and neither may count it.
TEST(TimeZone, CurrentBiasIsMinutesFromLocalStandardTimeToUtc) {
    const struct {
        const char* zone;
        int32_t bias;
    } cases[] = {{"UTC0", 0},
                 {"<+0530>-5:30", -330},
                 {"EST5", 300},
                 {"<-0930>9:30", 570},
                 {"CET-1CEST,M3.5.0,M10.5.0/3", -60},
                 {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600},
                 {"STD-1DST,J1/0,J365/25", -60}}; // daylight saving all year
    for (const auto& c : cases) {
        kx::test::ScopedEnvironment zone("TZ", c.zone);
        EXPECT_EQ(CurrentTimeZoneBias(), c.bias) << c.zone;
    }
}

// A compiled zone file as far as the list reads it: the header's magic and version, then the rule.
void WriteZoneFile(const std::string& path, char version, const std::string& rule) {
    std::ofstream out(path, std::ios::binary);
    // Magic, version and 39 zero bytes make up the 44 bytes of a TZif header. The zeros come from
    // a sized string because a literal would end at the first of them.
    out << "TZif" << version << std::string(39, '\0') << "\n" << rule << "\n";
}

TEST(TimeZone, ListsTheZonesOfOneStandardBias) {
    test::TempDir folder("tzdata");
    // The sub-folder has to exist first: an ofstream creates files but no folders.
    mkdir((folder.Path() + "/Test").c_str(), 0755);
    std::ofstream(folder.File("zone.tab")) << "# comment line\n"
                                              "XA\t+0000+00000\tTest/Gamma\n"
                                              "XB\t+0000+00000\tTest/Alpha\tsome comment\n"
                                              "XC\t+0000+00000\tTest/West\n"
                                              "XD\t+0000+00000\tTest/Old\n"
                                              "XE\t+0000+00000\tTest/Missing\n"
                                              "XF\t+0000+00000\t../escape\n"
                                              "XG\t+0000+00000\tTest/Alpha\n";
    WriteZoneFile(folder.File("Test/Gamma"), '2', "CET-1CEST,M3.5.0,M10.5.0/3");
    WriteZoneFile(folder.File("Test/Alpha"), '3', "<+01>-1");
    WriteZoneFile(folder.File("Test/West"), '2', "<-05>5");
    WriteZoneFile(folder.File("Test/Old"), '\0', "CET-1"); // version 1 files carry no rule
    WriteZoneFile(folder.File("escape"), '2', "CET-1");

    kx::test::ScopedEnvironment tzdir("TZDIR", folder.Path().c_str());
    // Alpha comes before Gamma although the table has them the other way round, and once although
    // it is listed twice. The shown offset has the opposite sign of the bias: -60 becomes +01:00.
    EXPECT_EQ(ZoneDisplayNames(-60), (std::vector<std::string>{"(UTC+01:00) Test/Alpha", "(UTC+01:00) Test/Gamma"}));
    EXPECT_EQ(ZoneDisplayNames(300), (std::vector<std::string>{"(UTC-05:00) Test/West"}));
    EXPECT_TRUE(ZoneDisplayNames(0).empty());
}

TEST(TimeZone, AFolderWithoutZonesListsNothing) {
    test::TempDir folder("tzdata-empty");
    kx::test::ScopedEnvironment tzdir("TZDIR", folder.Path().c_str());
    EXPECT_TRUE(ZoneDisplayNames(-60).empty());
}

TEST(TimeZone, TheSystemDatabaseHasCentralEurope) {
    std::ifstream table("/usr/share/zoneinfo/zone.tab");
    if (!table) {
        GTEST_SKIP() << "no tz database on this machine";
    }
    // With TZDIR unset, the environment cannot send the search to another folder.
    unsetenv("TZDIR");
    // Only membership is checked, as the other zones depend on the installed database.
    const std::vector<std::string> names = ZoneDisplayNames(-60);
    EXPECT_NE(std::find(names.begin(), names.end(), "(UTC+01:00) Europe/Berlin"), names.end());
    const std::vector<std::string> india = ZoneDisplayNames(-330);
    EXPECT_NE(std::find(india.begin(), india.end(), "(UTC+05:30) Asia/Kolkata"), india.end());
}

} // namespace
} // namespace kx::platform
