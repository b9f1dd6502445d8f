#pragma once

#include <cstdint>

// Durations as report texts: "2 minutes", "1 day", "90 seconds", in a report language.
namespace kx {

// 86400 when the seconds are a whole number of days (0 included), else 3600 for whole hours, else 60
// for whole minutes, else 1.
uint32_t LargestDurationUnit(uint32_t seconds);

// The name of the largest unit of the seconds, plural when more than one of it: "days" or "day", ...
// Copied cut to fit and terminated; answers the length.
uint32_t GetDurationUnitText(uint32_t seconds, char* destination, uint32_t size, uint32_t language);

// "<count> <unit>" in whole largest units; a zero duration takes the unit name of the fallback
// seconds ("0 hour" for a fallback of 3600). Cut to fit the size, never in the middle of a double-byte
// character, and terminated; answers the length.
uint32_t FormatDuration(uint32_t seconds, char* destination, uint32_t size, uint32_t fallbackSeconds,
                        uint32_t language);

} // namespace kx
