#pragma once

#include <cstdint>
#include <ctime>

// The computer's calendar clock (CLOCK_REALTIME), as date and time fields in UTC or in the machine's local
// time (the C library's zone: TZ, else /etc/localtime, summer time included), and the zone in force. The
// instant and the zone come from the current wall clock, so that tests can put a fake one in its place.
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

// The zone at an instant. Biases are in minutes with UTC = local time + bias (west of Greenwich
// positive), the sense of the library's records and files.
struct ZoneInformation {
    int32_t bias = 0;          // of standard time, daylight saving never included
    int32_t currentBias = 0;   // in force at the instant, daylight saving included
    bool daylight = false;     // daylight saving is in force at the instant
    int32_t offsetSeconds = 0; // local time minus UTC at the instant, in seconds (-60 x currentBias for
                               // every zone of today; a zone's old local mean time may hold seconds)
};

class WallClock {
public:
    virtual ~WallClock() = default;
    // Seconds and nanoseconds since 1 January 1970 00:00 UTC.
    virtual timespec Now() = 0;
    // The machine's zone at the instant: by default the C library's (TZ, else /etc/localtime).
    virtual ZoneInformation ZoneAt(time_t seconds);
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

// The zone in force at the current wall clock's instant.
ZoneInformation CurrentZone();

// A wall clock that stands at the instant it was given; for tests. Its zone is the C library's until a
// test sets one, which then holds at every instant.
class FakeWallClock : public WallClock {
public:
    explicit FakeWallClock(int64_t seconds = 0, int32_t nanoseconds = 0) { Set(seconds, nanoseconds); }
    timespec Now() override { return now_; }
    ZoneInformation ZoneAt(time_t seconds) override { return hasZone_ ? zone_ : WallClock::ZoneAt(seconds); }
    // Nanoseconds 0 to 999999999.
    void Set(int64_t seconds, int32_t nanoseconds = 0) {
        now_.tv_sec = static_cast<time_t>(seconds);
        now_.tv_nsec = nanoseconds;
    }
    // A zone of the standard bias given, with daylight saving in force when daylightShift (the minutes the
    // clocks go forward, usually 60) is not 0.
    void SetZone(int32_t bias, int32_t daylightShift = 0) {
        zone_.bias = bias;
        zone_.currentBias = bias - daylightShift;
        zone_.daylight = daylightShift != 0;
        zone_.offsetSeconds = -60 * zone_.currentBias;
        hasZone_ = true;
    }

private:
    timespec now_{};
    ZoneInformation zone_{};
    bool hasZone_ = false;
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
