#pragma once

#include "core/base/DateTimeValue.h"

#include <cstddef>
#include <cstdint>

// Fields the older data-file formats share: their time stamps and their unit texts.
namespace kx {

// A time stamp of an older data file: a u32 count of seconds since 1 January 1970 00:00, read as a time of
// the fixed zone those files were written in, 8 hours behind the count (a stored 0 is 31 December 1969,
// 16:00). Every count gives a time.
DateTimeValue OlderFileTime(uint32_t secondsSince1970);

// The temperature scale a unit text of such a file names: 1 for degrees Celsius, 2 for degrees Fahrenheit,
// 8 for kelvin, when the text's bytes (up to its first zero byte, at most `length`) are the library's unit
// text of that scale in any of its nine report languages (files were written in the language of the program
// that wrote them, not in the reader's); 0 for any other text.
uint16_t UnitTextScale(const char* text, size_t length);

} // namespace kx
