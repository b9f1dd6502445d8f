#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Where the database editor reads and writes the thermometer's information records (the information,
// settings, file, channel, display and limits records of app/binding/LibraryRecords.h), and the small accessors it
// uses on them beside those of LibraryRecords.h.
namespace kx::app::records {

// The second u32 of the information and limits records: the device type they describe.
constexpr size_t kRecordType = 4;

namespace info {
constexpr size_t kFlags = 24;            // bit 0 battery good, bit 4 set the clock to the computer's on upload
constexpr size_t kFlags2 = 25;           // bit 0 description fixed
constexpr size_t kBatteryLevel = 26;     // u16 percent
constexpr size_t kDescriptionWidth = 48; // u16, 0: not set
constexpr size_t kSerialNumber = 52;
constexpr size_t kSerialNumberWidth = 16;
constexpr size_t kDescription = 68;
constexpr size_t kDescriptionField = 128; // up to the product code
constexpr size_t kProductCode = 196;
constexpr size_t kProductCodeWidth = 64;
} // namespace info

namespace settings {
constexpr size_t kFlags = 28; // bit 1: the settings are to be written
} // namespace settings

namespace file {
constexpr size_t kReadingCount = 12; // u32; a file with readings may only be viewed
} // namespace file

namespace display {
constexpr size_t kAdjustable = 4; // bit 1 auto-off, bit 2 back light, bit 3 contrast
constexpr size_t kScale = 10;
// The three values in the instrument's units: auto-off and back light a slider position times its step,
// contrast the position itself.
constexpr size_t kAutoOff = 12;
constexpr size_t kBackLight = 20;
constexpr size_t kContrast = 28;
constexpr size_t kContrastMin = 52;
constexpr size_t kAutoOffMax = 60;
constexpr size_t kBackLightMax = 68;
constexpr size_t kContrastMax = 76;
constexpr size_t kAutoOffStep = 84;
constexpr size_t kBackLightStep = 92;
} // namespace display

namespace limits {
constexpr size_t kFlags = 8; // bits 0-1 date format, 2 no seconds, 3 24-hour, 4 four-digit years, 5 recharge
constexpr size_t kDelayLow = 14;
constexpr size_t kDelayHigh = 16;
// Storage widths.
constexpr size_t kLocationWidth = 18;
constexpr size_t kPasswordWidth = 20;
constexpr size_t kPinWidth = 22;
constexpr size_t kProductWidth = 24;
constexpr size_t kUserWidth = 26;
// The most items the instrument keeps (0: no limit told).
constexpr size_t kMostLocations = 28;
constexpr size_t kMostProducts = 30;
constexpr size_t kMostUsers = 32;
// Display widths.
constexpr size_t kLocationDisplay = 34;
constexpr size_t kProductDisplay = 36;
constexpr size_t kUserDisplay = 38;
} // namespace limits

namespace channel {
constexpr size_t kMask = 6;
constexpr size_t kFirstRecord = 68;
constexpr size_t kRecordSize = 108;
constexpr size_t kScale = 0;
constexpr size_t kLowest = 58;
constexpr size_t kHighest = 66;
} // namespace channel

inline uint8_t RecordByte(const void* record, size_t offset) {
    return static_cast<const uint8_t*>(record)[offset];
}
inline void SetRecordByte(void* record, size_t offset, uint8_t value) {
    static_cast<uint8_t*>(record)[offset] = value;
}
// A double of a record; one that is not a finite number reads as 0.
inline double RecordDouble(const void* record, size_t offset) {
    double value = 0.0;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
    return std::isfinite(value) ? value : 0.0;
}
inline void SetRecordDouble(void* record, size_t offset, double value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(value));
}
// A slider's position in the instrument's units: times its step, or as it stands when the record gives no
// usable step.
inline double InstrumentUnits(double position, double step) {
    return step > 0.0 ? position * step : position;
}

} // namespace kx::app::records
