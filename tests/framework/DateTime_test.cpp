// Dates and times as day numbers: encoding and decoding at the calendar's edges, writing by format and reading
// text back, all against exact regional values.
#include "framework/DateTime.h"
#include "framework/Exception.h"
#include "framework/RegionalSettings.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Checks the date and time functions against exact day numbers and texts, where a value's whole
// part counts days and its fraction is the time of day. Writing and reading both depend on
// regional settings shared by the whole program, so each test starts from the defaults and the
// settings are reloaded when it ends. Tests that need another order, separator or name install a
// changed copy before they call the function under test. Reading is checked by decoding the result
// again, and the last test sends written text back through the reader.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegionalSettings(DefaultRegionalSettings()); }
    void TearDown() override { ReloadRegionalSettings(); }

    // Starts from the defaults each time, so a case differs from them only in these two fields and
    // keeps nothing from the case before it.
    static void Use(const std::string& shortDate, char dateSeparator) {
        RegionalSettings rs = DefaultRegionalSettings();
        rs.ShortDateFormat = shortDate;
        rs.DateSeparator = dateSeparator;
        SetRegionalSettings(rs);
    }
};

// One calendar date and its day number. The numbers are whole, which a double holds exactly, so
// the test can compare them without a tolerance.
struct CalendarCase {
    const char* name;
    int year, month, day;
    double value;
};

TEST_F(DateTimeTest, DatesEncodeToTheirDayNumbersAndBack) {
    // The cases sit where a leap rule or the sign changes. For example, 1 January 1900 is 2,
    // February starts at 2 + 31 = 33, and with 28 days in that month 1 March is 33 + 28 = 61.
    const std::vector<CalendarCase> cases = {
        {"day zero", 1899, 12, 30, 0},
        {"day one", 1899, 12, 31, 1},
        {"first of 1900", 1900, 1, 1, 2},
        {"1900 has no 29 February", 1900, 3, 1, 61},
        {"leap day of 2000", 2000, 2, 29, 36585},
        {"last day", 9999, 12, 31, 2958465},
        {"first day", 1, 1, 1, -693593},
        {"day before day zero", 1899, 12, 29, -1},
        {"leap day of 1600", 1600, 2, 29, -109512},
    };
    for (const CalendarCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value);
        // The parts start at 0, which is no valid month or day, so a decode that left them alone
        // would fail.
        int year = 0, month = 0, day = 0;
        DecodeDate(c.value, year, month, day);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        // A time of day does not move the date, also before day zero.
        DecodeDate(c.value < 0 ? c.value - 0.75 : c.value + 0.75, year, month, day);
        // Before day zero the time is subtracted, because the fraction still counts forward from
        // midnight: -1.75 is 18:00 on 1899-12-29, the same date as -1.
        EXPECT_EQ(day, c.day);
    }
}

TEST_F(DateTimeTest, TimesDecodeToTheNearestMillisecond) {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    const TDateTime noonish = EncodeTime(12, 34, 56, 789);
    // Adding a date of about 45,000 days costs the time some of its low bits, so the exact 789
    // comes back only because decoding rounds to the nearest millisecond instead of cutting off.
    DecodeTime(EncodeDate(2024, 3, 5) + noonish, hour, minute, second, millisecond);
    EXPECT_EQ((std::vector<int>{hour, minute, second, millisecond}), (std::vector<int>{12, 34, 56, 789}));

    // Negative values keep a positive time of day: -1.25 is 1899-12-29 06:00.
    int year = 0, month = 0, day = 0;
    // The whole part -1 gives the date and the fraction's size, 0.25, gives 24 * 0.25 = 6 hours.
    // Rounding down to -2 plus 0.75 would give the wrong day and 18:00.
    DecodeDate(-1.25, year, month, day);
    DecodeTime(-1.25, hour, minute, second, millisecond);
    EXPECT_EQ((std::vector<int>{year, month, day, hour, minute}), (std::vector<int>{1899, 12, 29, 6, 0}));

    // Less than half a millisecond before midnight is midnight of the next day.
    const TDateTime almostMidnight = EncodeDate(2020, 12, 31) + (86'400'000 - 0.4) / 86'400'000;
    // Date and time are decoded by separate calls, so both have to round alike. If only the time
    // rounded, the result would be midnight at the start of 31 December, a whole day early.
    DecodeDate(almostMidnight, year, month, day);
    DecodeTime(almostMidnight, hour, minute, second, millisecond);
    EXPECT_EQ((std::vector<int>{year, month, day, hour, minute, second, millisecond}),
              (std::vector<int>{2021, 1, 1, 0, 0, 0, 0}));
    // The same before day zero: 1899-12-28 23:59:59.9996 is 1899-12-29 00:00.
    DecodeDate(-2.9999999999, year, month, day);
    // The day part is -2, and the rounded-up time carries it to the later date, -1, although the
    // number itself lies next to -3.
    DecodeTime(-2.9999999999, hour, minute, second, millisecond);
    EXPECT_EQ((std::vector<int>{year, month, day, hour}), (std::vector<int>{1899, 12, 29, 0}));
    // Half a millisecond rounds up.
    DecodeTime(EncodeTime(0, 0, 1, 0) + 0.6 / 86'400'000, hour, minute, second, millisecond);
    EXPECT_EQ(millisecond, 1);
}

TEST_F(DateTimeTest, ValuesThatDoNotEncodeAreRefused) {
    struct DateCase {
        const char* name;
        int year, month, day;
    };
    // The dates fail just outside the valid ranges. 1900 divides by 100 but not by 400, so it has
    // no 29 February, while 2000 in the calendar cases does.
    for (const DateCase& c : std::vector<DateCase>{{"1900 is no leap year", 1900, 2, 29},
                                                   {"2001 is no leap year", 2001, 2, 29},
                                                   {"year 0", 0, 1, 1},
                                                   {"year 10000", 10000, 1, 1},
                                                   {"month 13", 2020, 13, 1},
                                                   {"month 0", 2020, 0, 1},
                                                   {"31 April", 2020, 4, 31},
                                                   {"day 0", 2020, 1, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(EncodeDate(c.year, c.month, c.day), EConvertError);
        // 123 is a marker: a refused date must leave the caller's variable as it was.
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeDate(c.year, c.month, c.day, out));
        EXPECT_EQ(out, 123);
    }
    struct TimeCase {
        const char* name;
        int hour, minute, second, millisecond;
    };
    for (const TimeCase& c : std::vector<TimeCase>{{"hour 24", 24, 0, 0, 0},
                                                   {"minute 60", 0, 60, 0, 0},
                                                   {"second 60", 0, 0, 60, 0},
                                                   {"millisecond 1000", 0, 0, 0, 1000},
                                                   {"negative hour", -1, 0, 0, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(EncodeTime(c.hour, c.minute, c.second, c.millisecond), EConvertError);
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeTime(c.hour, c.minute, c.second, c.millisecond, out));
        EXPECT_EQ(out, 123);
    }
    // The last millisecond that encodes is one short of the 86,400,000 in a day, so a time of day
    // stays below 1.
    EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86'399'999.0 / 86'400'000);
}

struct FormatCase {
    const char* format;
    const char* expected;
};

TEST_F(DateTimeTest, FormatsWriteEveryElement) {
    // Tuesday, 5 March 2024, 14:07:09.045.
    const TDateTime value = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    // Month, day, minute and second have one digit, so padded and unpadded forms differ, and hour
    // 14 tells the two clocks apart. An AM/PM element acts on the hour written before it: in "h
    // am/pm, h" the first hour is 2 and the second stays 14. In "hh:nn mm" the minutes stand
    // between, so mm is the month again.
    const std::vector<FormatCase> cases = {
        {"d", "5"},
        {"dd", "05"},
        {"ddd", "Tue"},
        {"dddd", "Tuesday"},
        {"ddddd", "3/5/2024"},
        {"dddddd", "Tuesday, March 5, 2024"},
        {"m", "3"},
        {"mm", "03"},
        {"mmm", "Mar"},
        {"mmmm", "March"},
        {"yy", "24"},
        {"yyyy", "2024"},
        {"h", "14"},
        {"hh", "14"},
        {"n", "7"},
        {"nn", "07"},
        {"s", "9"},
        {"ss", "09"},
        {"z", "45"},
        {"zzz", "045"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "3/5/2024 14:07:09"},
        {"", "3/5/2024 14:07:09"},
        // m right after an hour, also across separators and literals, is the minutes.
        {"h:m", "14:7"},
        {"hh:mm", "14:07"},
        {"hh 'h' mm", "14 h 07"},
        {"mm/dd hh:nn", "03/05 14:07"},
        {"hh:nn mm", "14:07 03"},
        // 12-hour clocks and the case of the AM/PM element.
        {"h:nn am/pm", "2:07 pm"},
        {"hh:nn AM/PM", "02:07 PM"},
        {"h:nn a/p", "2:07 p"},
        {"h:nn A/P", "2:07 P"},
        {"h:nn ampm", "2:07 PM"},
        {"h am/pm, h", "2 pm, 14"},
        // Letters in any case, literals as they stand.
        {"DD.MM.YYYY", "05.03.2024"},
        {"\"Day\" d 'of' mmmm", "Day 5 of March"},
        {"[yyyy] #", "[2024] #"},
        {"'unclosed", "unclosed"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatDateTime(c.format, value), c.expected) << "format \"" << c.format << "\"";
    }
}

// Covers what the settings change and the values at the edges. Hour 0 is 12 on a 12-hour clock,
// "c" leaves out a time of exactly midnight, and a month that cannot be decoded has an empty name,
// which leaves two blanks in a row.
TEST_F(DateTimeTest, FormatsFollowTheRegionalValues) {
    const TDateTime morning = EncodeDate(2024, 3, 5) + EncodeTime(0, 30, 0, 0);
    const TDateTime midnight = EncodeDate(2024, 3, 5);
    EXPECT_EQ(FormatDateTime("h:nn am/pm", morning), "12:30 am");
    EXPECT_EQ(FormatDateTime("c", midnight), "3/5/2024");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");

    RegionalSettings rs = DefaultRegionalSettings();
    // A slash or colon in a format stands for the regional separator, so "yyyy/mm/dd hh:nn" comes
    // out with '-' and '.'.
    rs.DateSeparator = '-';
    rs.TimeSeparator = '.';
    rs.ShortDateFormat = "yyyy/mm/dd";
    rs.LongTimeFormat = "hh:nn:ss ampm";
    // These texts are written by the ampm element; am/pm and a/p write their own letters.
    rs.TimeAMString = "vorm.";
    rs.TimePMString = "nachm.";
    // 5 March 2024 is a Tuesday, and index 2 is the name it takes.
    rs.ShortDayNames[2] = "Di";
    SetRegionalSettings(rs);
    const TDateTime value = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", value), "2024-03-05 14.07");
    EXPECT_EQ(FormatDateTime("c", value), "2024-03-05 02.07.09 nachm.");
    EXPECT_EQ(FormatDateTime("ddd h ampm", morning), "Di 12 vorm.");

    // Formats that name each other stop instead of looping.
    rs.ShortDateFormat = "c";
    // The settings in use change only through this call; editing rs alone has no effect on them.
    SetRegionalSettings(rs);
    // "c" asks for the short date, which is now "c" itself. Only the return without an error is
    // required, not a particular text.
    EXPECT_NO_THROW(FormatDateTime("c", value));
    // Values beyond the calendar write zeros rather than fail.
    EXPECT_EQ(FormatDateTime("yyyy mmm dd", 1e300), "0000  00");
}

struct ReadCase {
    const char* name;
    const char* shortDate;
    char separator;
    const char* text;
    int year, month, day, hour, minute, second, millisecond;
};

TEST_F(DateTimeTest, TextsReadInTheRegionalOrder) {
    // The order of day, month and year comes from the short date format. If the quoted d counted,
    // "3/5/24" would read as 3 May. Two-digit years fall in 1950 to 2049, so 49 is 2049 and 50 is
    // 1950.
    const std::vector<ReadCase> cases = {
        {"month first", "m/d/yyyy", '/', "3/5/2024", 2024, 3, 5, 0, 0, 0, 0},
        {"day first", "dd.mm.yyyy", '.', "05.03.2024", 2024, 3, 5, 0, 0, 0, 0},
        {"year first with a time", "yyyy-mm-dd", '-', "2024-03-05 14:07", 2024, 3, 5, 14, 7, 0, 0},
        {"quoted letters do not count", "'d' m/d/yy", '/', "3/5/24", 2024, 3, 5, 0, 0, 0, 0},
        {"two-digit year 49", "m/d/yy", '/', "3/5/49", 2049, 3, 5, 0, 0, 0, 0},
        {"two-digit year 50", "m/d/yy", '/', "3/5/50", 1950, 3, 5, 0, 0, 0, 0},
        {"two-digit year 00", "m/d/yy", '/', "3/5/00", 2000, 3, 5, 0, 0, 0, 0},
        {"seconds and milliseconds", "m/d/yyyy", '/', "3/5/2024 14:07:09.045", 2024, 3, 5, 14, 7, 9, 45},
        {"PM", "m/d/yyyy", '/', "3/5/2024 2:07 PM", 2024, 3, 5, 14, 7, 0, 0},
        {"pm without a blank", "m/d/yyyy", '/', "3/5/2024 2:07pm", 2024, 3, 5, 14, 7, 0, 0},
        {"12 AM is midnight", "m/d/yyyy", '/', "3/5/2024 12:30 am", 2024, 3, 5, 0, 30, 0, 0},
        {"12 PM is noon", "m/d/yyyy", '/', "3/5/2024 12:30:01 PM", 2024, 3, 5, 12, 30, 1, 0},
        {"blanks around", "m/d/yyyy", '/', "  3/5/2024\t", 2024, 3, 5, 0, 0, 0, 0},
        {"before 1899", "m/d/yyyy", '/', "12/29/1899 06:00", 1899, 12, 29, 6, 0, 0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.shortDate, c.separator);
        TDateTime value = 0;
        // A text that does not read ends the test here, since the parts decoded below would mean
        // nothing.
        ASSERT_TRUE(TryStrToDateTime(c.text, value)) << c.text;
        EXPECT_EQ(StrToDateTime(c.text), value);
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
        DecodeDate(value, year, month, day);
        DecodeTime(value, hour, minute, second, millisecond);
        EXPECT_EQ((std::vector<int>{year, month, day, hour, minute, second, millisecond}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond}));
    }
    // Removes the format and separator left by the last case before the texts below are read.
    SetRegionalSettings(DefaultRegionalSettings());
    EXPECT_DOUBLE_EQ(StrToDateTime("12/29/1899 06:00"), -1.25);
    // A time alone has date 0; a date without a year is in this year.
    EXPECT_DOUBLE_EQ(StrToDateTime(" 18:00 "), 0.75);
    EXPECT_DOUBLE_EQ(StrToTime("6:00 PM"), 0.75);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900.
    EXPECT_EQ(StrToDate("3/5"), EncodeDate(local.tm_year + 1900, 3, 5));

    // The regional AM/PM texts are read as well as "AM" and "PM".
    RegionalSettings rs = DefaultRegionalSettings();
    rs.TimeAMString = "vorm.";
    rs.TimePMString = "nachm.";
    // With '.' between hours and minutes, the dot that ends "nachm." must still be read as part of
    // the marker.
    rs.TimeSeparator = '.';
    SetRegionalSettings(rs);
    EXPECT_DOUBLE_EQ(StrToTime("2.30 nachm."), EncodeTime(14, 30, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("2.30 PM"), EncodeTime(14, 30, 0, 0));
}

TEST_F(DateTimeTest, TextsThatDoNotReadRaiseTheirMessage) {
    // Each text breaks one rule under the month-first default: 13/1/2024 has month 13, 14:07 PM
    // has an hour too large for a 12-hour clock, a lone 12 is neither date nor time, and .1234 has
    // a fourth millisecond digit.
    for (const char* text :
         {"", "   ", "abc", "13/1/2024", "2/30/2024", "2/29/2023", "3/5/2024 25:00", "3/5/2024 x", "3/5/2024/1", "3/5/",
          "14:07 PM", "12:", "12", "3/5/2024 12:60", "3/5/12345", "3/5/2024 10:00:00.1234", "1:2:3:4"}) {
        SCOPED_TRACE(text);
        TDateTime out = 7;
        EXPECT_FALSE(TryStrToDateTime(text, out));
        EXPECT_EQ(out, 7);
        // The error is caught by hand because its message is checked too; it quotes the text
        // unchanged, blanks included.
        try {
            StrToDateTime(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), std::string("'") + text + "' is not a valid date and time");
        }
    }
    try {
        StrToDate("14:07");
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "'14:07' is not a valid date");
    }
    try {
        StrToTime("3/5/2024");
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "'3/5/2024' is not a valid time");
    }
    // StrToDate refuses a valid date as soon as a time follows it.
    EXPECT_THROW(StrToDate("3/5/2024 10:00"), EConvertError);
}

TEST_F(DateTimeTest, WrittenValuesReadBack) {
    const TDateTime value = EncodeDate(1987, 11, 23) + EncodeTime(9, 5, 7, 3);
    // "c" writes no milliseconds, so the 3 in the value is lost and the expected time ends in 0.
    EXPECT_EQ(StrToDateTime(FormatDateTime("c", value)), EncodeDate(1987, 11, 23) + EncodeTime(9, 5, 7, 0));
    // With zzz nothing is lost, so the value must come back exactly equal.
    EXPECT_EQ(StrToDateTime(FormatDateTime("mm/dd/yyyy hh:nn:ss.zzz", value)), value);
    // The year is written as 87, which the two-digit rule reads as 1987.
    EXPECT_EQ(StrToDateTime(FormatDateTime("m/d/yy h:nn:ss am/pm", value)),
              EncodeDate(1987, 11, 23) + EncodeTime(9, 5, 7, 0));
}

} // namespace
} // namespace kx::fw
