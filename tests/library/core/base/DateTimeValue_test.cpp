/*
 * Exercises DateTimeValue from calendar rules and carries through to its stored bytes, file
 * streams and the computer's clock. Expected values are either written out as fields or taken from
 * the C library's UTC functions, with small helpers converting between fields, std::tm and seconds
 * since 1970. The weekday is checked apart from the other fields, because arithmetic and decoding
 * leave it alone while setting from a clock or a minute count replaces it. A recurring rule is
 * that a refused operation leaves the value as it was; DecodeStored is the exception, as it keeps
 * the whole fields it was given. The stream tests share one connection within a test and read
 * failures from its errorCode.
 */
#include "core/base/DateTimeValue.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "platform/SystemError.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kx {
namespace {

// Nothing is validated, so the tests can build corrupt values such as month 13 or a field of
// 65535. The weekday stays 0 from the value initialisation.
DateTimeValue Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    DateTimeValue v{};
    v.year = static_cast<uint16_t>(year);
    v.month = static_cast<uint16_t>(month);
    v.day = static_cast<uint16_t>(day);
    v.hour = static_cast<uint16_t>(hour);
    v.minute = static_cast<uint16_t>(minute);
    v.second = static_cast<uint16_t>(second);
    v.milliseconds = static_cast<uint16_t>(ms);
    return v;
}

DateTimeValue FromTm(const std::tm& tm) {
    // std::tm counts years from 1900 and months from 0. It has no milliseconds, so they stay 0.
    return Make(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

DateTimeValue FromEpochSeconds(int64_t t) {
    const time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    // gmtime_r works in UTC, so the result does not depend on the machine's time zone.
    gmtime_r(&tt, &tm);
    return FromTm(tm);
}

int64_t EpochSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm is the inverse of gmtime_r; mktime would apply the local time zone and shift the
    // expected values.
    return static_cast<int64_t>(timegm(&tm));
}

// Comparing field by field makes a failure name the field that differs, which operator== could not
// do. dayOfWeek is left out, so a test that cares about it must check it separately.
void ExpectSame(const DateTimeValue& actual, const DateTimeValue& expected) {
    EXPECT_EQ(actual.year, expected.year);
    EXPECT_EQ(actual.month, expected.month);
    EXPECT_EQ(actual.day, expected.day);
    EXPECT_EQ(actual.hour, expected.hour);
    EXPECT_EQ(actual.minute, expected.minute);
    EXPECT_EQ(actual.second, expected.second);
    EXPECT_EQ(actual.milliseconds, expected.milliseconds);
}

TEST(DateTimeValue, CalendarRules) {
    EXPECT_TRUE(DateTimeValue::IsLeapYear(2000));
    EXPECT_FALSE(DateTimeValue::IsLeapYear(1900));
    EXPECT_TRUE(DateTimeValue::IsLeapYear(2004));
    EXPECT_FALSE(DateTimeValue::IsLeapYear(2001));

    const DateTimeValue leap = Make(2000, 7, 4);
    // The argument chooses the month, but the year comes from the value: February has 29 days here
    // because the value lies in 2000.
    EXPECT_EQ(leap.DaysInMonth(2), 29);
    EXPECT_EQ(leap.DaysInMonth(0), 31); // the value's own month
    EXPECT_EQ(Make(1900, 2, 1).DaysInMonth(), 28);
    // A month outside 1 to 12 has 0 days, whether it is the value's own or passed in.
    EXPECT_EQ(Make(2001, 13, 1).DaysInMonth(), 0);
    EXPECT_EQ(Make(2001, 0, 1).DaysInMonth(14), 0);

    EXPECT_EQ(Make(2001, 1, 1).DayOfYear(), 1);
    // 31 days of January, 29 of February in a leap year, and 1 make 61.
    EXPECT_EQ(Make(2000, 3, 1).DayOfYear(), 61);
    EXPECT_EQ(Make(2001, 12, 31).DayOfYear(), 365);
    EXPECT_EQ(Make(2001, 13, 1).DayOfYear(), 0);
}

TEST(DateTimeValue, CarriesOfTheKnownCases) {
    struct Case {
        const char* what;
        DateTimeValue start;
        // The Add methods share one signature, so a member pointer lets a single loop run them
        // all.
        bool (DateTimeValue::*add)(int32_t);
        int32_t amount;
        DateTimeValue expected;
    };
    // The millisecond rows cover carry and borrow: 700 + 1500 = 2200 leaves 200 and carries 2
    // seconds, while 700 - 800 = -100 borrows one second and leaves 900. The exact borrow of 2000
    // leaves a remainder of 0 and must take 2 seconds, not 3.
    const Case cases[] = {
        {"day after 28 Feb 2001", Make(2001, 2, 28), &DateTimeValue::AddDays, 1, Make(2001, 3, 1)},
        {"day after 28 Feb 2000", Make(2000, 2, 28), &DateTimeValue::AddDays, 1, Make(2000, 2, 29)},
        {"day after 28 Feb 1900", Make(1900, 2, 28), &DateTimeValue::AddDays, 1, Make(1900, 3, 1)},
        {"day before 1 Jan 2001", Make(2001, 1, 1), &DateTimeValue::AddDays, -1, Make(2000, 12, 31)},
        {"minute before midnight", Make(2001, 1, 1), &DateTimeValue::AddMinutes, -1, Make(2000, 12, 31, 23, 59)},
        {"24 hours back", Make(2001, 3, 2, 5), &DateTimeValue::AddHours, -24, Make(2001, 3, 1, 5)},
        {"an hour of seconds", Make(2001, 3, 2, 23, 30), &DateTimeValue::AddSeconds, 3600, Make(2001, 3, 3, 0, 30)},
        {"1500 ms", Make(2001, 3, 2, 10, 0, 0, 700), &DateTimeValue::AddMilliseconds, 1500,
         Make(2001, 3, 2, 10, 0, 2, 200)},
        {"-800 ms", Make(2001, 3, 2, 10, 0, 0, 700), &DateTimeValue::AddMilliseconds, -800,
         Make(2001, 3, 2, 9, 59, 59, 900)},
        {"1500 ms over a minute", Make(2001, 3, 2, 0, 0, 59, 800), &DateTimeValue::AddMilliseconds, 1500,
         Make(2001, 3, 2, 0, 1, 1, 300)},
        {"-900 ms over midnight", Make(2001, 3, 2, 0, 0, 0, 500), &DateTimeValue::AddMilliseconds, -900,
         Make(2001, 3, 1, 23, 59, 59, 600)},
        {"exact borrow of 2000 ms", Make(2001, 3, 2, 0, 0, 5, 0), &DateTimeValue::AddMilliseconds, -2000,
         Make(2001, 3, 2, 0, 0, 3, 0)},
        {"a year of days", Make(2000, 1, 1), &DateTimeValue::AddDays, 366, Make(2001, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DateTimeValue v = c.start;
        // 77 is no weekday, so a recalculated one could not pass for it.
        v.dayOfWeek = 77;
        EXPECT_TRUE((v.*c.add)(c.amount));
        ExpectSame(v, c.expected);
        EXPECT_EQ(v.dayOfWeek, 77); // never touched by arithmetic
    }
}

TEST(DateTimeValue, AddDifferenceCarriesFieldByField) {
    // Clock drift applied as later - earlier: 1 day 2 h 3 min 4.5 s.
    DateTimeValue v = Make(2001, 12, 31, 23, 0, 0, 0);
    // 23:00 plus 2 hours carries a day to 01:00, and with the day of the difference 31 December
    // becomes 2 January.
    EXPECT_TRUE(v.AddDifference(Make(2001, 1, 2, 2, 3, 4, 500), Make(2001, 1, 1, 0, 0, 0, 0)));
    ExpectSame(v, Make(2002, 1, 2, 1, 3, 4, 500));

    // A negative difference borrows through every field.
    v = Make(2001, 3, 1, 0, 0, 0, 0);
    EXPECT_TRUE(v.AddDifference(Make(2001, 1, 1, 0, 0, 0, 0), Make(2001, 1, 1, 0, 0, 0, 1)));
    ExpectSame(v, Make(2001, 2, 28, 23, 59, 59, 999));

    // Months carry into years; the day is not revalidated against the new month.
    v = Make(2001, 12, 31);
    // The difference is 11 months: 12 + 11 = 23 is month 11 of the next year, and day 31 stays
    // although November has 30.
    EXPECT_TRUE(v.AddDifference(Make(2000, 12, 1), Make(2000, 1, 1)));
    ExpectSame(v, Make(2002, 11, 31));
    v = Make(2001, 2, 10);
    // Here the difference is -11 months: 2 - 11 = -9 borrows a year and becomes month 3 of 2000.
    EXPECT_TRUE(v.AddDifference(Make(2000, 1, 1), Make(2000, 12, 1)));
    ExpectSame(v, Make(2000, 3, 10));
}

TEST(DateTimeValue, AddElapsedMovesOnByTheExactTime) {
    struct Case {
        const char* name;
        DateTimeValue start, later, earlier, expected;
    };
    // Unlike AddDifference, the span is measured as real time before it is added. From 28 February
    // to 1 March 2024 is 2 days, so 31 December 2023 moves to 2 January.
    const Case cases[] = {
        // A clock read on 31 January and looked at again on 28 February: 28 days on, not "one month".
        {"across a shorter month", Make(1990, 3, 2, 0, 0, 12), Make(1990, 2, 28, 0, 0, 9, 250),
         Make(1990, 1, 31, 0, 0, 9, 250), Make(1990, 3, 30, 0, 0, 12)},
        {"milliseconds borrow", Make(2001, 1, 1, 0, 0, 0, 0), Make(2001, 5, 1, 0, 0, 1, 100),
         Make(2001, 5, 1, 0, 0, 0, 900), Make(2001, 1, 1, 0, 0, 0, 200)},
        {"over a leap day", Make(2023, 12, 31), Make(2024, 3, 1), Make(2024, 2, 28), Make(2024, 1, 2)},
        {"backwards", Make(2001, 3, 1), Make(2001, 1, 1, 0, 0, 0, 0), Make(2001, 1, 1, 0, 0, 0, 1),
         Make(2001, 2, 28, 23, 59, 59, 999)},
        {"decades on", Make(1990, 1, 1), Make(2026, 12, 17, 6, 30), Make(1990, 1, 1), Make(2026, 12, 17, 6, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DateTimeValue v = c.start;
        EXPECT_TRUE(v.AddElapsed(c.later, c.earlier));
        ExpectSame(v, c.expected);
    }
    // Past the last year the value stays as it was.
    DateTimeValue v = Make(65535, 12, 31);
    EXPECT_FALSE(v.AddElapsed(Make(2001, 1, 2), Make(2001, 1, 1)));
    ExpectSame(v, Make(65535, 12, 31));
}

TEST(DateTimeValue, CountsOfTheKnownCases) {
    // 18 days are left in February after the 10th, and 5 in March make 23.
    EXPECT_EQ(Make(2001, 3, 5).DaysSince(Make(2001, 2, 10)), 23);
    EXPECT_EQ(Make(2001, 2, 10).DaysSince(Make(2001, 3, 5)), -23);
    EXPECT_EQ(Make(1970, 1, 1).MinutesSince(1970), 0);
    // 1440 minutes for the day plus 61 for 01:01 give 1501; the 59.999 seconds are dropped.
    EXPECT_EQ(Make(1970, 1, 2, 1, 1, 59, 999).MinutesSince(1970), 1501);
    EXPECT_EQ(Make(1969, 12, 31, 23, 59).MinutesSince(1970), -1); // negative before the base year
    EXPECT_EQ(Make(1970, 1, 2, 1, 1, 59).SecondsSince(1970), 1501 * 60 + 59);
    EXPECT_EQ(Make(2001, 1, 1, 0, 0, 10).SecondsBetween(Make(2000, 12, 31, 23, 59, 50)), 20);
    EXPECT_EQ(Make(2000, 12, 31, 23, 59, 50).SecondsBetween(Make(2001, 1, 1, 0, 0, 10)), -20);
    // Wider than 32 bits: two centuries apart.
    EXPECT_EQ(Make(2200, 1, 1).SecondsBetween(Make(1900, 1, 1)), EpochSeconds(2200, 1, 1) - EpochSeconds(1900, 1, 1));

    // Each field starts out different from the expected result, so one that is not overwritten
    // shows up.
    DateTimeValue v = Make(1999, 9, 9, 9, 9, 9, 9);
    v.dayOfWeek = 4;
    ASSERT_TRUE(v.SetFromMinutes(0, 1970));
    DateTimeValue zeroTime = Make(1970, 1, 1);
    ExpectSame(v, zeroTime);
    EXPECT_EQ(v.dayOfWeek, 0); // the whole value is replaced
    // 525600 is 365 days of 1440 minutes.
    ASSERT_TRUE(v.SetFromMinutes(525600, 1970));
    ExpectSame(v, Make(1971, 1, 1));
    // 59 days from 1 January 1972 pass the 31 of January and 28 of February, which lands on the
    // leap day.
    ASSERT_TRUE(v.SetFromMinutes(1440 * 59, 1972));
    ExpectSame(v, Make(1972, 2, 29));
    ASSERT_TRUE(v.SetFromMinutes(-1, 1990));
    ExpectSame(v, Make(1989, 12, 31, 23, 59));
}

TEST(DateTimeValue, ComparesChronologically) {
    EXPECT_LT(Make(2000, 12, 31, 23, 59, 59, 999), Make(2001, 1, 1));
    EXPECT_GT(Make(2001, 1, 1, 0, 0, 0, 1), Make(2001, 1, 1));
    DateTimeValue a = Make(2001, 1, 1);
    DateTimeValue b = a;
    // Equality ignores the weekday. The calendar sweep below relies on this when it compares
    // values with ==.
    b.dayOfWeek = 3;
    EXPECT_EQ(a, b);
}

// Every day from 1900 to 2200 against the C library's calendar, in both directions.
TEST(DateTimeValue, AgreesWithTheCLibraryCalendarFrom1900To2200) {
    const int64_t first = EpochSeconds(1900, 1, 1);
    const int64_t last = EpochSeconds(2200, 12, 31);
    const DateTimeValue origin = Make(1900, 1, 1);
    const int64_t sunday = EpochSeconds(1899, 12, 31); // a Sunday
    const uint16_t baseYears[] = {1900, 1970, 1990, 2000};
    int failures = 0;
    // The run stops after 20 failures, so a systematic error does not print a message for each of
    // more than 100,000 days.
    for (int64_t t0 = first; t0 <= last && failures < 20; t0 += 86400) {
        const int64_t dayIndex = (t0 - first) / 86400;
        // A time of day that moves through every hour and minute across the run.
        const int64_t t = t0 + (dayIndex % 24) * 3600 + (dayIndex % 60) * 60 + dayIndex % 60;
        const time_t tt = static_cast<time_t>(t);
        std::tm tm{};
        gmtime_r(&tt, &tm);
        const DateTimeValue v = FromTm(tm);

        // Day counts and weekdays.
        const int32_t days = v.DaysSince(origin);
        // v carries a time of day and origin does not, yet both directions must give the same
        // whole number, so the count goes by the date alone.
        bool ok = days == dayIndex && origin.DaysSince(v) == -dayIndex;
        // The distance from a known Sunday modulo 7 is the weekday: 1 January 1900 is 1 day on, a
        // Monday. Adding 7 before the second % keeps the result in 0 to 6 for a negative distance
        // too.
        ok = ok && ((v.DaysSince(FromEpochSeconds(sunday)) % 7) + 7) % 7 == tm.tm_wday;

        // Minute counts, and back from them.
        for (uint16_t base : baseYears) {
            // Division in C++ rounds towards zero, but MinutesSince rounds down, so 1 is taken off
            // when the remainder is negative. At -59 seconds the quotient is 0 and the expected
            // count is -1.
            const int64_t expected = (t - EpochSeconds(base, 1, 1)) / 60 - ((t - EpochSeconds(base, 1, 1)) % 60 < 0);
            ok = ok && v.MinutesSince(base) == expected;
            DateTimeValue back{};
            ok = ok && back.SetFromMinutes(expected, base);
            DateTimeValue withoutSeconds = v;
            // A minute count cannot carry seconds, so they are cleared before the round trip is
            // compared. Milliseconds are already 0 from FromTm.
            withoutSeconds.second = 0;
            ok = ok && back == withoutSeconds;
        }
        ok = ok && v.SecondsBetween(origin) == t - first;

        // Carries: a day, an hour and a minute either way, and a long span of seconds.
        const struct {
            bool (DateTimeValue::*add)(int32_t);
            int32_t amount;
            int64_t seconds;
        } steps[] = {{&DateTimeValue::AddDays, 1, 86400},
                     {&DateTimeValue::AddDays, -1, -86400},
                     {&DateTimeValue::AddHours, 25, 90000},
                     {&DateTimeValue::AddHours, -25, -90000},
                     {&DateTimeValue::AddMinutes, -61, -3660},
                     {&DateTimeValue::AddSeconds, 3000000, 3000000},
                     {&DateTimeValue::AddMilliseconds, -86400500, -86401}};
        for (const auto& step : steps) {
            // Each step starts from a fresh copy, so errors cannot cancel out between steps.
            DateTimeValue moved = v;
            ok = ok && (moved.*step.add)(step.amount);
            DateTimeValue expected = FromEpochSeconds(t + step.seconds);
            if (step.add == &DateTimeValue::AddMilliseconds) {
                expected.milliseconds = 500;
            }
            ok = ok && moved == expected;
        }
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "disagrees with the C library on " << v.year << "-" << v.month << "-" << v.day << " "
                          << v.hour << ":" << v.minute << ":" << v.second;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(DateTimeValue, StoredFormIsFourteenLittleEndianBytes) {
    DateTimeValue v = Make(2001, 3, 5, 14, 7, 9, 250);
    v.dayOfWeek = 1;
    uint8_t bytes[DateTimeValue::kStoredSize];
    v.EncodeStored(bytes);
    // Seven 16-bit fields from year to milliseconds, low byte first: 2001 is 0x07D1, stored as D1
    // 07, and 250 ms is FA 00. The weekday of 1 does not appear.
    const uint8_t expected[] = {0xD1, 0x07, 0x03, 0x00, 0x05, 0x00, 0x0E, 0x00, 0x07, 0x00, 0x09, 0x00, 0xFA, 0x00};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof expected));

    DateTimeValue read{};
    read.dayOfWeek = 6;
    EXPECT_TRUE(read.DecodeStored(bytes, sizeof bytes));
    ExpectSame(read, v);
    EXPECT_EQ(read.dayOfWeek, 6); // not stored, left as it was

    // A short read takes the whole fields present, leaves the rest, and says it was short.
    DateTimeValue partial = Make(1999, 1, 2, 3, 4, 5, 6);
    // Five bytes hold the year, the month and half of the day. Year and month are taken over, and
    // the day stays 2.
    EXPECT_FALSE(partial.DecodeStored(bytes, 5));
    ExpectSame(partial, Make(2001, 3, 2, 3, 4, 5, 6));
    EXPECT_FALSE(partial.DecodeStored(nullptr, 0));
}

// Stored values through a file stream on real files.
class DateTimeValueStreamTest : public testing::Test {
protected:
    // A new connection for each test means that no errorCode is left over from another. Streams
    // are locals of the test body, so they are gone before TearDown destroys the connection they
    // were given.
    void SetUp() override { connection = ConnectionRecord::Create(nullptr); }
    void TearDown() override { ConnectionRecord::Destroy(connection); }

    // Reads with the standard library rather than FileStream, so a mistake made alike in writing
    // and reading cannot hide. A file that cannot be opened gives an empty string.
    std::string Contents(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    test::TempDir folder{"datetime"};
    ConnectionRecord* connection = nullptr;
};

constexpr uint32_t kReadWrite = FileStream::kOpenRead | FileStream::kOpenWrite;

TEST_F(DateTimeValueStreamTest, WritesAndReadsBackTheFourteenBytes) {
    const std::string path = folder.File("times.bin");
    DateTimeValue first = Make(2001, 3, 5, 14, 7, 9, 250);
    first.dayOfWeek = 1;
    const DateTimeValue second = Make(65535, 12, 31, 23, 59, 59, 999);
    uint32_t writtenChecksum = 0;
    {
        FileStream stream(connection, nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));
        EXPECT_TRUE(first.Write(stream));
        EXPECT_TRUE(second.Write(stream));
        // Taken while the stream is open, to be compared with the checksum of the stream that
        // reads the file back.
        writtenChecksum = stream.RunningChecksum().GetValue();
        ASSERT_TRUE(stream.Close());
    }
    uint8_t expected[2 * DateTimeValue::kStoredSize];
    first.EncodeStored(expected);
    second.EncodeStored(expected + DateTimeValue::kStoredSize);
    EXPECT_EQ(Contents(path), std::string(reinterpret_cast<const char*>(expected), sizeof expected))
        << "the day of week is not stored";

    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
    DateTimeValue readFirst{};
    readFirst.dayOfWeek = 6;
    DateTimeValue readSecond{};
    EXPECT_TRUE(readFirst.Read(stream));
    EXPECT_TRUE(readSecond.Read(stream));
    ExpectSame(readFirst, first);
    ExpectSame(readSecond, second);
    EXPECT_EQ(readFirst.dayOfWeek, 6) << "left as it was";
    EXPECT_EQ(stream.RunningChecksum().GetValue(), writtenChecksum) << "both directions feed the same bytes";
    EXPECT_EQ(connection->errorCode, 0u);
}

TEST_F(DateTimeValueStreamTest, AFileThatEndsEarlyLeavesTheValueAsItWas) {
    const DateTimeValue stored = Make(2024, 2, 29, 1, 2, 3, 4);
    uint8_t bytes[DateTimeValue::kStoredSize];
    stored.EncodeStored(bytes);
    // The lengths fall inside the first field, on the boundary after three whole fields, and one
    // byte short of the end. Even with whole fields present, Read must take none of them, unlike
    // DecodeStored.
    for (const size_t length : {size_t{1}, size_t{6}, size_t{13}}) {
        SCOPED_TRACE(length);
        const std::string path = folder.File("short" + std::to_string(length) + ".bin");
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before the stream below opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(length));
        FileStream stream(connection, nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        const uint32_t checksumBefore = stream.RunningChecksum().GetValue();
        DateTimeValue value = Make(1999, 1, 2, 3, 4, 5, 6);
        value.dayOfWeek = 5;
        EXPECT_FALSE(value.Read(stream)) << "a short read is a failure, never a success";
        ExpectSame(value, Make(1999, 1, 2, 3, 4, 5, 6));
        EXPECT_EQ(value.dayOfWeek, 5);
        EXPECT_EQ(connection->errorCode, platform::kSystemErrorHandleEof);
        EXPECT_EQ(stream.RunningChecksum().GetValue(), checksumBefore);
    }
}

// A stream in a transfer mode that moves no bytes.
class RefusingStream : public FileStream {
public:
    using FileStream::FileStream;
    void RefuseTransfers() { transferMode_ = 1; }
};

TEST_F(DateTimeValueStreamTest, FailuresOfTheStreamAreAnswered) {
    const DateTimeValue value = Make(2010, 6, 7, 8, 9, 10, 11);
    DateTimeValue target = Make(1990, 1, 1);
    {
        // This stream is never opened, so both directions must fail and the target must keep its
        // value.
        FileStream closed(connection, nullptr, 0);
        EXPECT_FALSE(value.Write(closed));
        EXPECT_FALSE(target.Read(closed));
        ExpectSame(target, Make(1990, 1, 1));
    }
    const std::string path = folder.File("refused.bin");
    RefusingStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));
    // Called after Open, so opening works as usual and the transfer itself is what gets refused.
    stream.RefuseTransfers();
    EXPECT_FALSE(value.Write(stream));
    EXPECT_EQ(connection->errorCode, kErrorNotSupported);
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(Contents(path), "");
}

TEST(DateTimeValue, ReadsTheComputersClockInUtcAndLocalTime) {
    // A POSIX rule gives the zone in full, one hour ahead of UTC and two in summer, so the result
    // depends neither on the machine's zone nor on installed zone data. It is set before the first
    // clock reading.
    test::ScopedEnvironment zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    platform::FakeWallClock fake(1719833400, 123456789); // Monday 1 July 2024, 11:30:00.123 UTC
    platform::ScopedWallClock installed(fake);
    DateTimeValue utc = Make(1, 1, 1);
    // 9 is no weekday, so the 1 for Monday below must come from the clock reading.
    utc.dayOfWeek = 9;
    ASSERT_TRUE(utc.SetFromUtcClock());
    ExpectSame(utc, Make(2024, 7, 1, 11, 30, 0, 123));
    EXPECT_EQ(utc.dayOfWeek, 1);
    DateTimeValue local;
    ASSERT_TRUE(local.SetFromLocalClock());
    ExpectSame(local, Make(2024, 7, 1, 13, 30, 0, 123)); // summer time
    EXPECT_EQ(local.dayOfWeek, 1);
    // One hour for the zone and one for summer time.
    EXPECT_EQ(local.SecondsBetween(utc), 7200);

    // The year no longer fits in 16 bits, so the reading is refused and the earlier value, weekday
    // included, must survive.
    fake.Set(2005949145600); // 1 January 65536
    EXPECT_FALSE(utc.SetFromUtcClock());
    ExpectSame(utc, Make(2024, 7, 1, 11, 30, 0, 123));
    EXPECT_EQ(utc.dayOfWeek, 1);
}

TEST(DateTimeValue, CorruptValuesGiveAnAnswerAtOnce) {
    // Month 13 counts as January of the next year, month 0 as December of the year before, day 32 as the
    // day after the 31st: the arithmetic never loops on them.
    DateTimeValue thirteen = Make(2001, 13, 5);
    EXPECT_EQ(thirteen.DaysSince(Make(2002, 1, 5)), 0);
    // The sum is written back in normal form, so month 13 disappears from the value along with the
    // added day.
    EXPECT_TRUE(thirteen.AddDays(1));
    ExpectSame(thirteen, Make(2002, 1, 6));

    DateTimeValue zero = Make(2001, 0, 1);
    EXPECT_EQ(zero.MinutesSince(2000), Make(2000, 12, 1).MinutesSince(2000));
    EXPECT_TRUE(zero.AddHours(24));
    ExpectSame(zero, Make(2000, 12, 2));

    DateTimeValue late = Make(2001, 1, 32, 30, 75, 61, 1500);
    // Adding 0 still normalises. 1500 ms carry 1 second, 62 seconds carry 1 minute, 76 minutes
    // carry 1 hour, 31 hours carry 1 day, and 33 January is 2 February, at 07:16:02.500.
    EXPECT_TRUE(late.AddMilliseconds(0));
    ExpectSame(late, Make(2001, 2, 2, 7, 16, 2, 500));

    DateTimeValue maxed = Make(65535, 65535, 65535, 65535, 65535, 65535, 65535);
    EXPECT_GT(maxed.MinutesSince(1970), 0);
    // A refusal must not normalise either, so the out-of-range fields are expected back unchanged.
    EXPECT_FALSE(maxed.AddDays(1)); // beyond the last year a value can hold
    ExpectSame(maxed, Make(65535, 65535, 65535, 65535, 65535, 65535, 65535));

    // Huge amounts stay exact or are refused whole.
    DateTimeValue v = Make(2001, 1, 1);
    EXPECT_TRUE(v.AddMinutes(INT32_MAX));
    EXPECT_EQ(v.MinutesSince(2001), INT32_MAX);
    // INT32_MAX plus INT32_MIN is -1, so the two additions end one minute before 2001. Any
    // rounding on the way would show.
    EXPECT_TRUE(v.AddMinutes(INT32_MIN));
    EXPECT_EQ(v.MinutesSince(2001), -1);
    DateTimeValue early = Make(1, 1, 1);
    EXPECT_FALSE(early.AddDays(INT32_MIN));
    ExpectSame(early, Make(1, 1, 1));
    // INT64_MIN / 2 leaves room for the offset of the base year without overflow, so it must be
    // refused for its year alone. The value is still 1 January of year 1 after each of the nine
    // combinations.
    for (const int64_t minutes : {INT64_MIN, INT64_MIN / 2, INT64_MAX}) {
        for (const uint16_t base : {0, 1970, 65535}) {
            EXPECT_FALSE(early.SetFromMinutes(minutes, base)) << minutes << " from " << base;
            ExpectSame(early, Make(1, 1, 1));
        }
    }
    // This is about 8,166 years after 1970, well within the 16-bit year, and the count must come
    // back without being cut to 32 signed bits.
    EXPECT_TRUE(early.SetFromMinutes(UINT32_MAX, 1970));
    EXPECT_EQ(early.MinutesSince(1970), int64_t{UINT32_MAX});
}

} // namespace
} // namespace kx
