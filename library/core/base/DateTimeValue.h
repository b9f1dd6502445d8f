#pragma once

#include "core/base/SystemTime.h"

#include <compare>
#include <cstddef>
#include <cstdint>

// The library's calendar time: instrument clocks, logging start and finish times, reading time stamps and
// file times. A plain 16-byte value in the SystemTime layout that does its own carry arithmetic in the
// proleptic Gregorian calendar and counts days, minutes and seconds from a base year.
//
// The day-of-week field is kept for the layout only: nothing here reads, computes or changes it (except
// SetFromMinutes and the clock reads, which replace the whole value). Stored values are never
// range-checked; the counting and carrying operations read a month outside 1 to 12 as the month that many
// months on from January of the value's year (0 is December of the year before, 13 January of the next),
// a day past the end of its month as the days that follow it, and hours and minutes by their plain
// amounts, so that a corrupt value still gives an answer at once.
namespace kx {

class FileStream;

struct DateTimeValue : SystemTime {
    // Bytes of the stored form: year, month, day, hour, minute, second, millisecond, each a u16
    // little-endian; the day of week is not stored.
    static constexpr size_t kStoredSize = 14;

    // Gregorian leap rule.
    static bool IsLeapYear(int64_t year);

    // Days of the month (1 to 12) in the value's own year; any other month argument means the value's own
    // month; a month still outside 1 to 12 gives 0.
    uint16_t DaysInMonth(uint16_t month = 0) const;

    // 1 for 1 January; 0 when the value's month is outside 1 to 12.
    uint16_t DayOfYear() const;

    // Add a signed amount to one field and carry whole units into the next larger field (milliseconds
    // into seconds, seconds and minutes at 60, hours at 24, days into months and years by the month
    // lengths); negative amounts borrow the same way, and every changed field ends within its range.
    // Answers false, leaving the whole value as it was, only when the date would leave the years 0 to
    // 65535.
    bool AddMilliseconds(int32_t n);
    bool AddSeconds(int32_t n);
    bool AddMinutes(int32_t n);
    bool AddHours(int32_t n);
    bool AddDays(int32_t n);

    // Adds a - b field by field: milliseconds, seconds, minutes and hours with their carries, days through
    // AddDays, then months (carrying into years) and years. The day is not checked against the new
    // month's length. False, with the value unchanged, as for the Add operations.
    bool AddDifference(const DateTimeValue& a, const DateTimeValue& b);

    // Adds the time that passed from `earlier` to `later` (negative when `later` comes first), to the
    // millisecond, whatever the months between them: a clock read at `earlier` shows this value, so at
    // `later` it shows the result. False, with the value unchanged, as for the Add operations.
    bool AddElapsed(const DateTimeValue& later, const DateTimeValue& earlier);

    // Days from other's date to this value's date (times of day ignored); negative when other is later.
    int32_t DaysSince(const DateTimeValue& other) const;

    // Minutes from 1 January of the base year, 00:00, to this value's minute (seconds and milliseconds
    // ignored); negative for a value before the base year. Device formats store such counts in 24 bits,
    // negative ones as their two's complement.
    int64_t MinutesSince(uint16_t baseYear) const;

    // MinutesSince x 60 + second.
    int64_t SecondsSince(uint16_t baseYear) const;

    // Seconds from other to this value (this minus other), milliseconds not counted.
    int64_t SecondsBetween(const DateTimeValue& other) const;

    // Milliseconds from other to this value (this minus other).
    int64_t MillisecondsBetween(const DateTimeValue& other) const;

    // Replaces the whole value (day of week and milliseconds 0 included) with the minute that lies the
    // given number of minutes after (or, negative, before) 1 January 00:00 of the base year. Inverse of
    // MinutesSince. False, with the value unchanged, when the date would leave the years 0 to 65535.
    bool SetFromMinutes(int64_t minutes, uint16_t baseYear);

    // Replaces the whole value with the computer's clock now, in UTC or in the machine's local time
    // (summer time included), day of week (0 for Sunday) and milliseconds with it. False, with the value
    // unchanged, when the clock gives no date within the years 0 to 65535.
    bool SetFromUtcClock();
    bool SetFromLocalClock();

    // The 14-byte stored form, written field by field.
    void EncodeStored(uint8_t* out) const;

    // Reads the stored form back into the seven fields; the day of week stays as it was. With fewer than
    // 14 bytes only the fields wholly present are taken and the answer is false.
    bool DecodeStored(const uint8_t* bytes, size_t count);

    // The stored form through a file stream, which feeds the bytes to its running checksum in file order.
    // Each answers what the stream answers; a failed or short read records its error in the stream's
    // connection and leaves the whole value as it was.
    bool Write(FileStream& stream) const;
    bool Read(FileStream& stream);

    // Chronological order of the stored fields (year first, day of week not compared).
    friend std::strong_ordering operator<=>(const DateTimeValue& a, const DateTimeValue& b);
    friend bool operator==(const DateTimeValue& a, const DateTimeValue& b) { return (a <=> b) == 0; }

private:
    int64_t DayNumber() const;
    bool SetDate(int64_t dayNumber);
    bool CarryMilliseconds(int64_t n);
    bool CarrySeconds(int64_t n);
    bool CarryMinutes(int64_t n);
    bool CarryHours(int64_t n);
};

static_assert(sizeof(DateTimeValue) == 16);

} // namespace kx
