#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/ScenarioBasics.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything a simulated type-1 logger starts from (tools/loggers/type1/README-logger1.md gives the keys). Named keys
// write items of the logger's item table at their places for the generation; `item` lines write any item;
// raw `area` lines (1 the memory after the configuration area, 3 the configuration area, 4 the data area)
// and `reply` lines replace what is built.
namespace kx::tools::logger1 {

// One channel as the configuration area describes it.
struct ChannelSetting {
    enum class Kind { Sensor, Range, Linear, Counter, Humidity };
    Kind kind = Kind::Sensor;
    uint8_t sensor = 0;      // Sensor: item 12 (0-14)
    int32_t low = 0;         // Range, Linear: item 88 (raw, signed 16-bit)
    int32_t high = 0;        // Range, Linear: item 40
    bool fahrenheit = false; // Range: item 84 (generation 2)
    int8_t exponent = 0;     // Linear, Counter: item 36 (-8..7)
    uint16_t upper = 0;      // Counter: item 69
    uint16_t scale1 = 0;     // Counter: item 72
    uint16_t scale2 = 0;     // Counter: item 73
    uint8_t item75 = 0;      // Counter: item 75
};

// A channel's alarm settings: limits (items 62 lower, 63 upper), flags (items 2, 4, 6, 9 as bits 0-3), count
// (item 3), value (item 81, its high byte item 82).
struct AlarmSetting {
    std::optional<std::pair<int16_t, int16_t>> limits;
    std::optional<uint8_t> flags;
    std::optional<uint8_t> count;
    std::optional<uint16_t> value;
};

// An `item` line: the item, the channel, and a number or bytes as stored.
struct ItemSetting {
    uint8_t item = 0;
    uint8_t channel = 0;
    std::optional<int64_t> number;
    Bytes bytes;
    size_t line = 0;
};

// Item 44: the calibration record.
struct Calibration {
    CalendarDate date;
    uint8_t version = 0;
    uint8_t byte4 = 0;
    uint8_t byte5 = 0;
    uint16_t word = 0;
};

// The data-area record's head and check: length (bytes 0-1), kind (byte 2), sum (byte 18; nothing: the
// sum of bytes 0-17).
struct DataRecord {
    uint16_t length = 19;
    uint8_t kind = 1;
    std::optional<uint8_t> sum;
};

struct Logger1Scenario : ScenarioBasics {
    Logger1Scenario() { startRate = 1200; }

    uint8_t generation = 2;
    uint8_t revision = 1;
    uint8_t modelId = 0;
    std::optional<uint16_t> memoryWord; // item 61 (generations 2-4); 1 and 9 always 2000
    std::optional<Bytes> serial;        // item 77, "DDHH-HHH"
    std::optional<Bytes> description;   // item 16
    std::optional<Bytes> password;      // item 66, 0-4 digits
    std::optional<uint8_t> optionByte;  // item 57
    std::optional<uint8_t> interval;    // item 55
    std::optional<uint8_t> yearOffset;  // item 41
    std::optional<int32_t> timeZone;    // item 52, seconds
    std::optional<CalendarDate> start;  // item 48
    std::optional<CalendarDate> newest; // item 80
    std::optional<uint8_t> initialised; // item 87
    std::optional<DataRecord> dataRecord;
    std::map<uint8_t, ChannelSetting> channels;             // 0, 1
    std::map<uint8_t, AlarmSetting> alarms;                 // 0, 1
    std::map<uint8_t, Bytes> channelTexts;                  // item 86
    std::optional<Calibration> calibration;                 // item 44
    std::map<uint8_t, std::array<uint8_t, 12>> pointTables; // item 45 by channel
    std::vector<ItemSetting> items;
    std::vector<std::vector<uint16_t>> readings; // rows: one value per logged channel
    std::optional<uint16_t> wrapPosition;        // option 7, item 13 the write position
    std::array<uint8_t, 2> rawValues{0, 0};      // status reply bytes 11, 12
    uint8_t statusBits = 2;                      // status reply byte 10's low nibble (bit 1: supply good)
    std::vector<uint16_t> recentCounts{0};       // the channel probe's counts, given out in turn
};

std::optional<Logger1Scenario> ReadLogger1Scenario(std::string_view text, std::string& error);
std::string WriteLogger1Scenario(const Logger1Scenario& scenario);

} // namespace kx::tools::logger1
