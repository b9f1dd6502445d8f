#pragma once

#include "core/base/DateTimeValue.h"

// The computer's UTC time as the type-2 model takes it: for the year of a logger clock, the time of a status
// reply, the counter dates and the clock written to the logger. It reads the platform's current wall clock,
// which tests replace with a fixed one (platform::ScopedWallClock).
namespace kx {

// The UTC time now; false, with `now` left as it was, when the clock gives no date.
inline bool Type2UtcNow(DateTimeValue& now) {
    return now.SetFromUtcClock();
}

} // namespace kx
