#pragma once

#include "platform/WallClock.h"

// A calendar date and time in the 16-byte layout that records and files carry: the platform's calendar
// time, which the computer's clock is read into.
namespace kx {

using SystemTime = platform::CalendarTime;
static_assert(sizeof(SystemTime) == 16);

} // namespace kx
