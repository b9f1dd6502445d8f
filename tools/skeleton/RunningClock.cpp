#include "tools/skeleton/RunningClock.h"

#include "platform/WallClock.h"

namespace kx::tools {

namespace {

int64_t HostClockSeconds() {
    platform::CalendarTime now;
    if (!platform::UtcTime(now)) {
        return CalendarSeconds({});
    }
    return CalendarSeconds({now.year, now.month, now.day, now.hour, now.minute, now.second});
}

} // namespace

RunningClock::RunningClock(const std::optional<CalendarDate>& start, uint64_t nowMs)
    : seconds_(start ? CalendarSeconds(*start) : HostClockSeconds()), setMs_(nowMs) {}

int64_t RunningClock::Seconds(uint64_t nowMs) const {
    // A time before the clock was set (a caller's clock read before the set) counts as no time passed, not as
    // the unsigned difference's wrap to centuries ahead.
    return seconds_ + (nowMs > setMs_ ? static_cast<int64_t>((nowMs - setMs_) / 1000) : 0);
}

void RunningClock::Set(int64_t seconds, uint64_t nowMs) {
    seconds_ = seconds;
    setMs_ = nowMs;
}

} // namespace kx::tools
