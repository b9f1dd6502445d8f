/*
 * Calendar arithmetic here goes through a day number: DayNumber turns the stored date into a count
 * of days from 1 January 1970, and SetDate turns such a count back into year, month and day. The
 * time-of-day changes run down a chain from milliseconds to hours, and only whole days left over
 * at the end reach the date. Public changes that can be refused work on a copy through Transact,
 * because a step of the chain may already have altered fields when SetDate refuses the year.
 * Differences are taken between counts from one shared base year.
 */
#include "core/base/DateTimeValue.h"

#include "core/base/FileStream.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"

namespace kx {

namespace {

// Division in C++ truncates towards zero, so a negative quotient with a remainder is lowered by
// one: -1 / 24 gives 0 there, but -1 here, which is the day to borrow.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Without a product that could leave 64 bits for a near the ends of its range.
int64_t FloorMod(int64_t a, int64_t b) {
    const int64_t r = a % b;
    return (r != 0 && (r < 0) != (b < 0)) ? r + b : r;
}

// Days from 1 January 1970 to the given date of the proleptic Gregorian calendar (month 1 to 12, day 1
// to 31; larger days simply run on). Constant time, exact for any year.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // The computation counts years from March, so that a leap day falls at the very end; January
    // and February therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April
    // (155 / 5) and 61 for May (308 / 5).
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 Gregorian years have 146097 days, and 719468 days lie between 1 March of year 0 and 1
    // January 1970.
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// Inverse of DaysFromCivil, using the same years that begin in March.
CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    // Leap days are taken out before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Undoes the month formula: day 30 gives 152 / 153 = 0, still March, and day 31 gives 157 /
    // 153 = 1, April.
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr uint16_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before each month in a common year; DayOfYear adds the leap day itself.
constexpr uint16_t kMonthOffsets[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Adds n to a field that wraps at unit and answers the whole units to carry (floor division, so that a
// borrow leaves the field within 0 to unit - 1).
int64_t Carry(uint16_t& field, int64_t n, int64_t unit) {
    // Hour 1 with n = -3 and unit 24 gives -2, so the field becomes 22 and -1 day is carried. A
    // stored field beyond its unit is brought into range as well, even when n is 0.
    const int64_t sum = field + n;
    field = static_cast<uint16_t>(FloorMod(sum, unit));
    return FloorDiv(sum, unit);
}

// Runs a change on a copy and keeps it only when it succeeded, so that a refused date leaves the value as
// it was.
template <class Change> bool Transact(DateTimeValue& value, Change change) {
    DateTimeValue work = value;
    if (!change(work)) {
        return false;
    }
    value = work;
    return true;
}

} // namespace

bool DateTimeValue::IsLeapYear(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

uint16_t DateTimeValue::DaysInMonth(uint16_t m) const {
    if (m < 1 || m > 12) {
        m = month;
    }
    // The fallback month comes from the stored value and may be out of range too; this second test
    // keeps the table index within 0 to 11.
    if (m < 1 || m > 12) {
        return 0;
    }
    return m == 2 && IsLeapYear(year) ? 29 : kMonthDays[m - 1];
}

uint16_t DateTimeValue::DayOfYear() const {
    if (month < 1 || month > 12) {
        return 0;
    }
    return static_cast<uint16_t>(kMonthOffsets[month - 1] + (month > 2 && IsLeapYear(year) ? 1 : 0) + day);
}

// Only the month is reduced to 1 to 12, with its whole years moved into y. The day is added to the
// number of the month's first day, so 31 April comes out as 1 May.
int64_t DateTimeValue::DayNumber() const {
    const int64_t monthIndex = static_cast<int64_t>(month) - 1;
    const int64_t y = year + FloorDiv(monthIndex, 12);
    return DaysFromCivil(y, FloorMod(monthIndex, 12) + 1, 1) + day - 1;
}

bool DateTimeValue::SetDate(int64_t dayNumber) {
    const CivilDate date = CivilFromDays(dayNumber);
    // Checked before any field is written, since the year must fit its 16 bits; on false the date
    // is untouched.
    if (date.year < 0 || date.year > 0xFFFF) {
        return false;
    }
    year = static_cast<uint16_t>(date.year);
    month = static_cast<uint16_t>(date.month);
    day = static_cast<uint16_t>(date.day);
    return true;
}

bool DateTimeValue::CarryMilliseconds(int64_t n) {
    return CarrySeconds(Carry(milliseconds, n, 1000));
}
bool DateTimeValue::CarrySeconds(int64_t n) {
    return CarryMinutes(Carry(second, n, 60));
}
bool DateTimeValue::CarryMinutes(int64_t n) {
    return CarryHours(Carry(minute, n, 60));
}

bool DateTimeValue::CarryHours(int64_t n) {
    const int64_t days = Carry(hour, n, 24);
    // Without a whole day to carry the date is not rewritten, so an out-of-range month or day
    // stays as stored.
    return days == 0 || SetDate(DayNumber() + days);
}

bool DateTimeValue::AddMilliseconds(int32_t n) {
    // The lambda is written inside the member function so that it can reach the private carry
    // methods, which Transact itself cannot call.
    return Transact(*this, [n](DateTimeValue& work) { return work.CarryMilliseconds(n); });
}

bool DateTimeValue::AddSeconds(int32_t n) {
    return Transact(*this, [n](DateTimeValue& work) { return work.CarrySeconds(n); });
}

bool DateTimeValue::AddMinutes(int32_t n) {
    return Transact(*this, [n](DateTimeValue& work) { return work.CarryMinutes(n); });
}

bool DateTimeValue::AddHours(int32_t n) {
    return Transact(*this, [n](DateTimeValue& work) { return work.CarryHours(n); });
}

bool DateTimeValue::AddDays(int32_t n) {
    return Transact(*this, [n](DateTimeValue& work) { return work.SetDate(work.DayNumber() + n); });
}

bool DateTimeValue::AddDifference(const DateTimeValue& a, const DateTimeValue& b) {
    // Since all steps change the copy, a or b may be this very value and still be read unchanged
    // throughout.
    return Transact(*this, [&a, &b](DateTimeValue& work) {
        // Days are applied before months, and the order affects the result. Adding 1 March 2020
        // minus 31 January 2020 to 10 January 2021 goes back 30 days to 11 December 2020, then on
        // two months to 11 February 2021.
        if (!work.CarryMilliseconds(int64_t{a.milliseconds} - b.milliseconds) ||
            !work.CarrySeconds(int64_t{a.second} - b.second) || !work.CarryMinutes(int64_t{a.minute} - b.minute) ||
            !work.CarryHours(int64_t{a.hour} - b.hour) || !work.SetDate(work.DayNumber() + a.day - b.day)) {
            return false;
        }
        // Months carry into years; month 12 + 12 is December of the next year, not a month 0.
        const int64_t monthIndex = int64_t{work.month} - 1 + (int64_t{a.month} - b.month);
        const int64_t newYear = work.year + FloorDiv(monthIndex, 12) + (int64_t{a.year} - b.year);
        if (newYear < 0 || newYear > 0xFFFF) {
            return false;
        }
        work.month = static_cast<uint16_t>(FloorMod(monthIndex, 12) + 1);
        work.year = static_cast<uint16_t>(newYear);
        return true;
    });
}

bool DateTimeValue::AddElapsed(const DateTimeValue& later, const DateTimeValue& earlier) {
    const int64_t elapsed = later.MillisecondsBetween(earlier);
    constexpr int64_t kDay = 86400000;
    // Floor division keeps the rest within 0 to 86399999, which fits the int32_t of
    // AddMilliseconds; the whole span often would not, as that type ends short of 25 days. For -1
    // ms this gives -1 day and a rest of 86399999.
    const int64_t days = FloorDiv(elapsed, kDay);
    if (days < INT32_MIN || days > INT32_MAX) {
        return false;
    }
    // AddDays and AddMilliseconds each protect only their own step; the outer copy also undoes the
    // days when the milliseconds are refused.
    return Transact(*this, [days, rest = elapsed - days * kDay](DateTimeValue& work) {
        return work.AddDays(static_cast<int32_t>(days)) && work.AddMilliseconds(static_cast<int32_t>(rest));
    });
}

int32_t DateTimeValue::DaysSince(const DateTimeValue& other) const {
    return static_cast<int32_t>(DayNumber() - other.DayNumber());
}

int64_t DateTimeValue::MinutesSince(uint16_t baseYear) const {
    const int64_t days = DayNumber() - DaysFromCivil(baseYear, 1, 1);
    return days * 1440 + int64_t{hour} * 60 + minute;
}

int64_t DateTimeValue::SecondsSince(uint16_t baseYear) const {
    return MinutesSince(baseYear) * 60 + second;
}

int64_t DateTimeValue::SecondsBetween(const DateTimeValue& other) const {
    // Both counts must start from the same base year, which then cancels out in the subtraction.
    const uint16_t base = year < other.year ? year : other.year;
    return SecondsSince(base) - other.SecondsSince(base);
}

int64_t DateTimeValue::MillisecondsBetween(const DateTimeValue& other) const {
    // The millisecond part may be negative: from 11:59:59.900 to 12:00:00.100 is 1000 - 800 = 200.
    return SecondsBetween(other) * 1000 + (int64_t{milliseconds} - other.milliseconds);
}

bool DateTimeValue::SetFromMinutes(int64_t minutes, uint16_t baseYear) {
    return Transact(*this, [minutes, baseYear](DateTimeValue& work) {
        // Clears the fields that are not computed below, seconds among them.
        work = DateTimeValue{};
        work.minute = static_cast<uint16_t>(FloorMod(minutes, 60));
        // For -1 minute from base year 1990 the minute is 59 and hours is -1, which gives hour 23
        // and one day back: 31 December 1989, 23:59.
        const int64_t hours = FloorDiv(minutes, 60);
        work.hour = static_cast<uint16_t>(FloorMod(hours, 24));
        return work.SetDate(DaysFromCivil(baseYear, 1, 1) + FloorDiv(hours, 24));
    });
}

bool DateTimeValue::SetFromUtcClock() {
    return platform::UtcTime(*this);
}

bool DateTimeValue::SetFromLocalClock() {
    return platform::LocalTime(*this);
}

// The caller provides room for kStoredSize bytes at out.
void DateTimeValue::EncodeStored(uint8_t* out) const {
    platform::StoreLE16(out + 0, year);
    platform::StoreLE16(out + 2, month);
    platform::StoreLE16(out + 4, day);
    platform::StoreLE16(out + 6, hour);
    platform::StoreLE16(out + 8, minute);
    platform::StoreLE16(out + 10, second);
    platform::StoreLE16(out + 12, milliseconds);
}

bool DateTimeValue::DecodeStored(const uint8_t* bytes, size_t count) {
    uint16_t* const fields[7] = {&year, &month, &day, &hour, &minute, &second, &milliseconds};
    // A field is taken only when its second byte is present: with count 5, year and month are read
    // and the day is not.
    for (size_t i = 0; i < 7 && 2 * i + 1 < count; ++i) {
        *fields[i] = platform::LoadLE16(bytes + 2 * i);
    }
    return count >= kStoredSize;
}

bool DateTimeValue::Write(FileStream& stream) const {
    uint8_t bytes[kStoredSize];
    EncodeStored(bytes);
    return stream.Write(bytes, kStoredSize);
}

bool DateTimeValue::Read(FileStream& stream) {
    uint8_t bytes[kStoredSize];
    // The bytes go to a local buffer first, so a failed stream read never reaches the fields.
    return stream.Read(bytes, kStoredSize) && DecodeStored(bytes, kStoredSize);
}

// The first differing field decides. Raw fields are compared without any carrying, so 24:00 on one
// day is not equal to 00:00 on the next.
std::strong_ordering operator<=>(const DateTimeValue& a, const DateTimeValue& b) {
    const uint16_t DateTimeValue::*const order[7] = {
        &DateTimeValue::year,   &DateTimeValue::month,  &DateTimeValue::day,         &DateTimeValue::hour,
        &DateTimeValue::minute, &DateTimeValue::second, &DateTimeValue::milliseconds};
    for (const auto field : order) {
        if (a.*field != b.*field) {
            return a.*field <=> b.*field;
        }
    }
    return std::strong_ordering::equal;
}

} // namespace kx
