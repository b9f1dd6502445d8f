#pragma once

#include "core/base/DateTimeValue.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The header record of the brand-word image files of versions 248 to 252 (files/KelvraImageFile.h gives its
// layouts), decoded from its bytes: no file, no device.
namespace kx {

struct KelvraImageChannel {
    bool humidity = false; // the kind byte was not 0
    uint8_t code = 0;      // the logger's table code, 1 to 6
    uint8_t index = 0;     // the sensor index, 0 to 10
    int16_t low = 0;       // alarm limits and the table's third value, in tenths
    int16_t high = 0;
    uint16_t third = 0;
};

// One point of a humidity sensor's calibration table: at a temperature (the key), the humidity a count
// stands for.
struct KelvraImagePoint {
    int16_t key = 0;   // tenths of a degree Celsius
    int16_t value = 0; // tenths of a percent
    uint8_t count = 0;
};

struct KelvraImageHeader {
    static constexpr uint32_t kRecordSize = 183;
    static constexpr uint32_t kMaxPoints = 7;
    // The newer layout of version 248 is followed by this many reserved bytes.
    static constexpr uint32_t kNewer248Tail = 11;
    // Version 252 follows the record with the password: a length byte and 20 characters.
    static constexpr uint32_t kPasswordFieldSize = 21;
    static constexpr uint32_t kTextLength = 20;
    static constexpr uint32_t kSerialLength = 8;

    KelvraImageChannel channels[4];
    uint32_t channelCount = 0;
    // The title and the logger's texts 0 to 2.
    std::string texts[4];
    std::string serial;
    DateTimeValue end{}; // the time of the last reading
    uint32_t intervalSeconds = 1;
    uint32_t rowBytes = 0;
    // The calibration table of the first humidity channel: its time in minutes since 1970 and its points.
    uint32_t calibrationMinutes = 0;
    // The battery as the logger reported it (637.5 / volts; 0: not reported), and whether it was logging.
    uint8_t battery = 0;
    bool logging = false;
    uint32_t pointCount = 0;
    KelvraImagePoint points[kMaxPoints];
};

// Whether a version-248 record reads as the newer layout: its first three bytes below 2 and its four text
// lengths 20.
bool IsNewerKelvraLayout(const uint8_t* record);

// Decodes a 183-byte record of the layout (newer or older). False, with a reason, for a record no logger
// writes: no channel (the first presence byte 0, or the first sensor entry past the codes), a text length
// above 20, a present channel with a kind byte that does not fit its table code, a
// date or time of the last reading that is none, a row that is not one byte per channel, a humidity channel
// without a calibration table (a logger with one cannot be read) or a table of more than 7 points.
bool DecodeKelvraImageHeader(const uint8_t* record, bool newer, KelvraImageHeader& out, std::string& why);

// The logging interval of the unit letter and multiplier: 60 (2, 'M', 'm'), 3600 (3, 'H', 'h'), 86400 (4,
// 'D', 'J', 'T', 'd', 'j', 't') or 1 second, times the multiplier (0 counts as 1).
uint32_t KelvraIntervalSeconds(uint8_t unit, uint8_t multiplier);

// The time of the first of n readings that end at `end`, `interval` seconds apart: end itself for 0 or 1
// readings, else end less (n - 1) intervals, borrowing through the date. False when that leaves the years 0
// to 65535.
bool KelvraFirstReading(const DateTimeValue& end, uint32_t readings, uint32_t interval, DateTimeValue& first);

} // namespace kx
