#pragma once

#include <cstdint>
#include <ctime>

// The computer's calendar clock (CLOCK_REALTIME), as date and time fields in UTC or in the machine's local
// time (the C library's zone: TZ, else /etc/localtime, summer time included). The instant comes from the
// current wall clock, so that tests can put a fake one in its place.
namespace kx::platform {

// A calendar time as eight fields in the order of the 16-byte time records of records and files; the
// month counts from 1 and the day of week from 0 for Sunday.
struct CalendarTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

class WallClock {
public:
    virtual ~WallClock() = default;
    // Seconds and nanoseconds since 1 January 1970 00:00 UTC.
    virtual timespec Now() = 0;
};

// The real clock: clock_gettime(CLOCK_REALTIME).
WallClock& SystemWallClock();

// The wall clock that calendar times are read from: the system's unless a test installed another one.
WallClock& CurrentWallClock();

// Installs a wall clock for this process; nullptr restores the system's. Returns the previous one.
WallClock* SetCurrentWallClock(WallClock* clock);

// The current wall clock's instant as a calendar time in UTC, or in local time. False, with the fields
// left as they were, when the instant has no date within the years 0 to 65535.
bool UtcTime(CalendarTime& time);
bool LocalTime(CalendarTime& time);

// A wall clock that stands at the instant it was given; for tests.
class FakeWallClock : public WallClock {
public:
    explicit FakeWallClock(int64_t seconds = 0, int32_t nanoseconds = 0) { Set(seconds, nanoseconds); }
    timespec Now() override { return now_; }
    // Nanoseconds 0 to 999999999.
    void Set(int64_t seconds, int32_t nanoseconds = 0) {
        now_.tv_sec = static_cast<time_t>(seconds);
        now_.tv_nsec = nanoseconds;
    }

private:
    timespec now_{};
};

// Installs a wall clock for the lifetime of the guard.
class ScopedWallClock {
public:
    explicit ScopedWallClock(WallClock& clock) : previous_(SetCurrentWallClock(&clock)) {}
    ~ScopedWallClock() { SetCurrentWallClock(previous_); }
    ScopedWallClock(const ScopedWallClock&) = delete;
    ScopedWallClock& operator=(const ScopedWallClock&) = delete;

private:
    WallClock* previous_;
};

} // namespace kx::platform
