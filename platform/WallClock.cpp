#include "platform/WallClock.h"

#include <atomic>

namespace kx::platform {

namespace {

class RealtimeClock final : public WallClock {
public:
    timespec Now() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts;
    }
};

std::atomic<WallClock*> installedClock{nullptr};

bool FromBrokenDown(const tm* broken, long nanoseconds, CalendarTime& time) {
    if (broken == nullptr) {
        return false;
    }
    const int64_t year = int64_t{broken->tm_year} + 1900;
    if (year < 0 || year > 0xFFFF) {
        return false;
    }
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint16_t>(broken->tm_mon + 1);
    time.dayOfWeek = static_cast<uint16_t>(broken->tm_wday);
    time.day = static_cast<uint16_t>(broken->tm_mday);
    time.hour = static_cast<uint16_t>(broken->tm_hour);
    time.minute = static_cast<uint16_t>(broken->tm_min);
    // A leap second the zone rules may name still stays within the minute.
    time.second = static_cast<uint16_t>(broken->tm_sec < 60 ? broken->tm_sec : 59);
    time.milliseconds =
        static_cast<uint16_t>(nanoseconds >= 0 && nanoseconds < 1000000000L ? nanoseconds / 1000000 : 0);
    return true;
}

} // namespace

ZoneInformation WallClock::ZoneAt(time_t seconds) {
    // localtime_r need not look at TZ again; the zone must follow a change made since the last read.
    tzset();
    ZoneInformation zone;
    zone.bias = static_cast<int32_t>(timezone / 60);
    tm broken{};
    if (localtime_r(&seconds, &broken) == nullptr) {
        zone.currentBias = zone.bias;
        zone.offsetSeconds = static_cast<int32_t>(-timezone);
        return zone;
    }
    zone.daylight = broken.tm_isdst > 0;
    zone.offsetSeconds = static_cast<int32_t>(broken.tm_gmtoff);
    zone.currentBias = -zone.offsetSeconds / 60;
    return zone;
}

WallClock& SystemWallClock() {
    static RealtimeClock clock;
    return clock;
}

WallClock& CurrentWallClock() {
    WallClock* clock = installedClock.load(std::memory_order_acquire);
    return clock ? *clock : SystemWallClock();
}

WallClock* SetCurrentWallClock(WallClock* clock) {
    return installedClock.exchange(clock, std::memory_order_acq_rel);
}

bool UtcTime(CalendarTime& time) {
    const timespec now = CurrentWallClock().Now();
    tm broken{};
    return FromBrokenDown(gmtime_r(&now.tv_sec, &broken), now.tv_nsec, time);
}

bool LocalTime(CalendarTime& time) {
    WallClock& clock = CurrentWallClock();
    const timespec now = clock.Now();
    // The local fields are the UTC fields of the instant moved by the zone's offset, so that a clock's own
    // zone gives local times as the C library's zone does.
    const ZoneInformation zone = clock.ZoneAt(now.tv_sec);
    const time_t local = now.tv_sec + static_cast<time_t>(zone.offsetSeconds);
    tm broken{};
    return FromBrokenDown(gmtime_r(&local, &broken), now.tv_nsec, time);
}

ZoneInformation CurrentZone() {
    WallClock& clock = CurrentWallClock();
    return clock.ZoneAt(clock.Now().tv_sec);
}

} // namespace kx::platform
