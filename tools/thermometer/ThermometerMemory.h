#pragma once

#include "tools/thermometer/ThermometerScenario.h"

#include <optional>
#include <span>
#include <string>

// The thermometer's three memory areas, built byte by byte from a scenario and read back into one. All
// numbers are little-endian; temperatures are signed tenths of a degree Fahrenheit.
//
// Area 1, the database:
//   0  1  initialised version (major in the high nibble)
//   1  1  flags: bit 0 manual ordering, bit 1 process/location first
//   2  1  offset of the first entry (11)
//   3  4  offset of the user table; 0 in the empty image
//   7  4  L, the image's length including its checksum
//   then the entries, the name pool, the user table, and at L-2 the CRC of bytes 0 to L-3.
//   Entry: distance to the next entry (0: last), distance back (0: first), sub-entry count, 0, name
//   length n, n name bytes, then the sub-entries.
//   Sub-entry, second generation (16 + 4k bytes, chained like the entries): next, back, alarms, 0, upper,
//   lower, delay, u32 name offset from the image start, k, k u32 offsets of corrective-action texts.
//   Sub-entry, first generation (12 bytes, end to end): alarms, 0, upper, lower, delay, u32 name offset
//   from the sub-entry's start, 0.
//   Name pool: each sub-entry's name and then its corrective actions, zero-terminated.
//   User table: a count byte, then per user four PIN bytes (two digits a byte, the first in the high
//   nibble, 0xF for no digit) and the name in a 20-byte zero-padded field.
//   With no entries and no users it is the 14-byte empty image.
// Area 2, the readings, 10 bytes each (9 in the first generation): entry (0xFF, past every entry, for a reading
//   without one: the instrument reads 0 as the first entry), sub-entry, user, temperature,
//   the time within the year in seconds as bits 0-15, bits 16-23 and bit 24 (bit 0 of the next byte,
//   whose bits 1-7 are the year less 2000), then the corrective action (second generation).
// Area 3, the passwords: two zero version words, u32 18 x users, per user u16 flags and a 16-byte
//   zero-padded password, then the CRC of everything before it.
namespace kx::tools {

Bytes BuildDatabaseArea(const ThermometerScenario& scenario);
Bytes BuildPasswordArea(const ThermometerScenario& scenario);
Bytes BuildReading(const ThermometerReading& reading, bool secondGeneration);
Bytes BuildReadingsArea(const ThermometerScenario& scenario);

// The PIN field of a user record from up to eight digits, and back (digits up to the first 0xF nibble).
std::array<uint8_t, 4> EncodePin(const std::string& digits);
std::string DecodePin(std::span<const uint8_t, 4> field);

// Reads a database image into the scenario's database and user names and PINs. False when the image is
// not one this simulator could have built; the scenario may then be partly filled.
bool ReadDatabaseArea(std::span<const uint8_t> area, bool secondGeneration, ThermometerScenario& into);
// Reads the passwords and flags of the users already in `users`; false when the area does not hold
// exactly one record per user.
bool ReadPasswordArea(std::span<const uint8_t> area, std::vector<ThermometerUser>& users);
ThermometerReading ReadReading(std::span<const uint8_t> record, bool secondGeneration);

} // namespace kx::tools
