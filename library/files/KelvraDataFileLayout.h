#pragma once

#include "core/base/DateTimeValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The layout of the brand-word 1.00 data file that the older software wrote for the type-1 loggers, and its
// decoding apart from any file I/O. All numbers little-endian.
//
//   0    11  magic "kelvra 1.00"
//   11   4   channel present flags, one byte per channel 1 to 4 (non-zero: present)
//   15   4   channel enable flags
//   19   4   channel kind: non-zero a humidity channel, zero a temperature channel
//   23   12  start time: u16 year, month, day, hour, minute, second
//   35   13  not used
//   48   1   logging interval count
//   49   4   u32 kept with the start time
//   53   4   not used
//   57   2   u16; below 30 sets the settings flag bit 0
//   59   1   interval unit: 0 seconds, 1 minutes, 2 hours, 3 days (any other: seconds)
//   60   21  description: u8 length (at most 20), the characters
//   81   21  trip number: u8 length (at most 20), decimal digits
//   102  42  not used
//   144  33  four 8-byte channel settings (u8 mode, u8 setting byte, three i16 limits), one byte not used
//   177  2   not used
//   179  4   u32 serial number, first part; 183: i16 second part
//   185  21  not used
//   206  2   firmware version major, minor
//   208  2   u16 last memory position of the readings
//   210  2   u16 readings per channel, n
//   212  n x c readings, one byte each, c the number of present channels, row by row
//   then, only with a humidity channel: u8 point count (at most 15), six u16 table header words, and each
//   point in 66 bytes: u8 sub-value count m (at most 13), i16 value in tenths, m sub-values (i16 tenths,
//   u8 code), filler to 66 bytes.
//
// The channels are the present ones, in file order, numbered from 0: each reading row holds one byte of each,
// the channel mask has the bit of each enabled one, and an enabled humidity channel enables the channel before
// it as well.
namespace kx {

struct KelvraChannel {
    bool present = false;
    bool enabled = false;
    bool humidity = false;
    uint8_t mode = 0;
    uint8_t setting = 0;
    int16_t limits[3] = {};
};

struct KelvraHumidityPoint {
    double value = 0.0;
    uint8_t count = 0;
    double subValues[13] = {};
    uint8_t codes[13] = {};
};

struct KelvraFileContent {
    static constexpr uint32_t kChannels = 4;
    KelvraChannel channels[kChannels];
    DateTimeValue start{};
    uint8_t intervalCount = 0;
    uint8_t intervalUnit = 0;
    uint32_t intervalSeconds = 0;
    uint32_t startValue = 0;
    bool belowThirty = false;
    std::string description;
    std::string tripText;
    uint16_t tripNumber = 0;
    uint32_t serialFirst = 0;
    int16_t serialSecond = 0;
    std::string serialText;
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    uint16_t lastPosition = 0;
    uint16_t readingsPerChannel = 0;
    // The present channels, and the mask of the enabled ones by their numbers among the present ones (a
    // humidity channel also enables the channel before it).
    uint16_t channelCount = 0;
    uint32_t activeMask = 0;
    // Rows of channelCount bytes, the present channels in order.
    std::vector<uint8_t> readings;
    uint16_t humidityHeader[6] = {};
    std::vector<KelvraHumidityPoint> humidityPoints;

    bool HasHumidity() const;
};

namespace kelvra {

constexpr uint32_t kMagicLength = 11;
constexpr uint32_t kHeaderSize = 212;
constexpr uint32_t kMaxTextLength = 20;
constexpr uint32_t kMaxHumidityPoints = 15;
constexpr uint32_t kMaxSubValues = 13;
constexpr uint32_t kHumidityHeaderSize = 1 + 12;
constexpr uint32_t kPointSize = 66;

// The serial text of the two parts: "%04u-%02u" when the first part has at most four digits and the second
// lies in 0 to 99 (7305 and 42 give "7305-42"); otherwise both parts whole, "%u-%d".
std::string SerialText(uint32_t first, int16_t second);

// The fixed part (kHeaderSize bytes, the magic included) into the content. 0 when it decodes; else the code
// (0x20000009, the file is corrupt) with what is wrong in `why`: a text length above 20, a trip number of
// other than decimal digits or above 65535, a start time that is no date and time, an interval count of 0.
uint32_t DecodeHeader(const uint8_t* bytes, KelvraFileContent& content, std::string& why);

// The humidity table's point count byte and header (kHumidityHeaderSize bytes): the count (above 15:
// 0x20000009) into `count`, the header words into the content.
uint32_t DecodeHumidityHeader(const uint8_t* bytes, KelvraFileContent& content, uint32_t& count, std::string& why);

// One point (kPointSize bytes) appended to the content; a sub-value count above 13: 0x20000009.
uint32_t DecodeHumidityPoint(const uint8_t* bytes, KelvraFileContent& content, std::string& why);

} // namespace kelvra

} // namespace kx
