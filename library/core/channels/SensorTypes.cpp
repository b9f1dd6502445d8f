/*
 * Looks up sensor types by index, device code or letter within a sensor set. SensorCodeOf alone
 * decides whether a set has an index, and the letter and both searches rely on it.
 */
#include "core/channels/SensorTypes.h"

#include <cstring>

namespace kx {

namespace {

struct SensorType {
    const char* letter;
    uint16_t twelveCode;   // 0xFFFF: not in the twelve-type set
    uint16_t fourteenCode; // 0xFFFF: not in the fourteen-type set
};

// The row number is the sensor index that callers hold, and the searches return the first match,
// so row order matters.
constexpr SensorType kSensorTypes[kSensorTypeCount] = {
    {"D", 9, 245},      {"B", 0, 3},        {"A", 1, 2},       {"C", 6, 248},    {"N", 11, 11},      {"M", 10, 10},
    {"V", 12, 12},      {"T", 3, 251},      {"F", 2, 252},     {"Z", 13, 13},    {"E", 0xFFFF, 250}, {"G", 0xFFFF, 249},
    {"K", 0xFFFF, 247}, {"L", 0xFFFF, 246}, {"Y", 14, 0xFFFF}, {"N", 8, 0xFFFF},
};

} // namespace

uint16_t SensorCodeOf(SensorSet set, int index) {
    if (index < 0 || index >= kSensorTypeCount) {
        return kNoSensorCode;
    }
    switch (set) {
    case SensorSet::Single:
        // The single type shares row 0's twelve-type code, 9.
        return index == 0 ? kSensorTypes[0].twelveCode : kNoSensorCode;
    case SensorSet::Twelve:
        return kSensorTypes[index].twelveCode;
    case SensorSet::Fourteen:
        return kSensorTypes[index].fourteenCode;
    }
    return kNoSensorCode;
}

const char* SensorLetterOf(SensorSet set, int index) {
    return SensorCodeOf(set, index) == kNoSensorCode ? "" : kSensorTypes[index].letter;
}

int FindSensorByCode(SensorSet set, uint16_t code) {
    // Without this, the marker would match the first index the set lacks, such as 10 in the
    // twelve-type set.
    if (code == kNoSensorCode) {
        return -1;
    }
    for (int index = 0; index < kSensorTypeCount; ++index) {
        if (SensorCodeOf(set, index) == code) {
            return index;
        }
    }
    return -1;
}

int FindSensorByLetter(SensorSet set, const char* text, int preferred) {
    if (text == nullptr || text[0] == '\0') {
        return -1;
    }
    // With 15 preferred in the twelve-type set, "N" stays 15; with 0 preferred, the loop finds 4.
    if (std::strcmp(SensorLetterOf(set, preferred), text) == 0) {
        return preferred;
    }
    for (int index = 0; index < kSensorTypeCount; ++index) {
        if (std::strcmp(SensorLetterOf(set, index), text) == 0) {
            return index;
        }
    }
    return -1;
}

} // namespace kx
