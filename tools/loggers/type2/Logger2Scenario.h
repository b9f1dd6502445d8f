#pragma once

#include "tools/loggers/type2/Logger2Frame.h"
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

// Everything a simulated type-2 logger starts from (tools/loggers/type2/README-logger2.md gives the keys). Raw `area`,
// `tag` and `reply` lines of the shared syntax replace what the simulator builds from the rest.
namespace kx::tools::logger2 {

// A channel as the channel tags 81-89 describe it. Values are the raw big-endian numbers of the tag.
struct ChannelTag {
    uint8_t type = 0;
    uint8_t subcode = 0;
    uint8_t exponent = 0; // bits 0-2, bit 3 negative
    uint8_t option = 0;
    std::array<int32_t, 3> values{};
    int32_t low = 0;
    int32_t high = 0;
    uint16_t current = 0;
    Bytes name;
    Bytes unit;
};

// A channel row of the layout-2 channel table (config page): stored code, sensor code and three values in
// tenths (items 26, 27, 29).
struct TableChannel {
    uint8_t code = 0;
    uint8_t sensor = 0;
    int16_t value26 = 0;
    int16_t value27 = 0;
    uint16_t value29 = 0;
    std::optional<Bytes> name; // item 23 (layout 3 below version 2.5)
};

struct CalibrationPoint {
    int16_t key = 0; // tenths
    std::vector<std::pair<int16_t, uint8_t>> entries;
};

struct CalibrationPage {
    int32_t minutes = 0; // since 1970-01-01
    std::vector<CalibrationPoint> points;
};

struct Logger2Scenario : ScenarioBasics {
    Logger2Scenario() { startRate = 4800; }

    uint8_t versionMajor = 3;
    uint8_t versionMinor = 1;
    uint8_t firmwareMajor = 3;
    uint8_t firmwareMinor = 1;                     // two digits: 52 for 2.52
    std::map<uint8_t, ChannelTag> channels;        // by number 0-8
    std::map<uint8_t, TableChannel> tableChannels; // by number 0-3
    Bytes title;                                   // item 5
    std::map<uint8_t, Bytes> texts;                // item 15, 0-4
    std::map<uint8_t, Bytes> notes;                // item 6, 0-4 (layout 3)
    Bytes password{'Q', 'U', 'I', 'L', 'T', 'A'};
    Bytes serial{'0', '0', '0', '0', '-', '0', '0', '0'};
    uint16_t battery = 0xC0;                            // tag 14
    std::optional<uint16_t> statusWord;                 // item 1
    std::optional<std::array<uint16_t, 3>> batteryLife; // items 2, 3, 4
    uint8_t intervalCount = 0x15;                       // BCD, tag 5
    uint8_t intervalUnit = 3;
    std::optional<CalendarDate> start;          // tag 10
    std::optional<CalendarDate> startAt;        // tag 6
    std::array<uint8_t, 2> mode{0x00, 0x00};    // tag 2
    std::array<uint8_t, 2> options{0x00, 0x00}; // tag 3
    bool running = true;                        // item 8
    std::optional<uint16_t> optionWord;         // item 10: the option byte (and in layout 3 the byte after it)
    std::optional<uint16_t> offsetZero;         // item 0: one bit per channel (version major 2 or below)
    std::array<uint8_t, 2> clockMarks{1, 1};    // tag 21
    uint8_t unsupported = 0;                    // tag 110: a configuration the logger runs but no reader knows
    std::optional<uint16_t> year;               // tag 29
    std::optional<uint32_t> memoryCount;        // bytes
    bool wrapped = false;
    uint8_t widthCode = 0;                          // tag 111 b2
    uint8_t widthBits = 8;                          // tag 111 b3 (version major 3 on)
    std::vector<std::vector<uint16_t>> readings;    // rows of raw samples, enabled channels in order
    std::map<uint8_t, CalibrationPage> calibration; // by page 0-1
    std::map<uint8_t, uint16_t> currents;           // current-value tags
    std::map<uint8_t, uint8_t> badEntries;          // tag codes whose entry checksum is spoilt (value unused)
    uint8_t closingByte = 0;
    bool versionChecksumWhole = false; // version reply XOR over A8 03 v 75 30
    uint16_t memorySize = 30000;       // the 75 30 of the version reply
    bool channelEntryFit = false;      // channel entries as long as their texts need
    bool writeAckStatus = true;        // E3 answered with a status byte
    std::optional<bool> writeUnlock;   // E3 only after tag 115; nothing: from version major 3
};

std::optional<Logger2Scenario> ReadLogger2Scenario(std::string_view text, std::string& error);
std::string WriteLogger2Scenario(const Logger2Scenario& scenario);

// Which tags the logger has at a version.
bool HasTag(uint8_t versionMajor, uint8_t versionMinor, uint8_t code);

} // namespace kx::tools::logger2
