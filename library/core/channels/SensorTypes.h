#pragma once

#include <cstdint>

// The sensor types that three kinds of table channel can be fitted with: a type index 0 to 15 that maps
// to a one-letter code shown to the user and a device code written to the instrument. Each index also
// names its 256-step sensor table (CalibrationTables.h).
namespace kx {

enum class SensorSet : uint8_t {
    Single,   // index 0 only
    Twelve,   // indices 0 to 9, 14 and 15
    Fourteen, // indices 0 to 13
};

constexpr int kSensorTypeCount = 16;
constexpr uint16_t kNoSensorCode = 0xFFFF;

// The device code of an index in a set; 0xFFFF for an index the set does not have.
uint16_t SensorCodeOf(SensorSet set, int index);

// The letter of an index in a set; an empty text for an index the set does not have.
const char* SensorLetterOf(SensorSet set, int index);

// The first index (0 to 15 in order) whose device code matches; -1 when none.
int FindSensorByCode(SensorSet set, uint16_t code);

// The first index whose letter equals the text (case-sensitive); -1 when none. Two types share the
// letter "N" in the twelve-type set: when the preferred index (the channel's current one) carries the
// letter, it is kept, so re-selecting the letter a user is shown never swaps the sensor for the other one.
int FindSensorByLetter(SensorSet set, const char* text, int preferred);

} // namespace kx
