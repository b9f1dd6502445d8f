#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/ReplyFault.h"
#include "tools/skeleton/ScenarioBasics.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything a simulated thermometer starts from: who it is, how its link runs, its clock and settings,
// its database, users and readings, the raw bytes that replace built ones, and the faults it puts into its
// replies. The text form is described in tools/thermometer/README-thermometer.md; ReadThermometerScenario reads it and
// WriteThermometerScenario writes it back (the saved state of a simulator).
namespace kx::tools {

// The instrument's calendar: the shared one.
using ThermometerDate = CalendarDate;
inline int64_t ThermometerSeconds(const ThermometerDate& date) {
    return CalendarSeconds(date);
}
inline ThermometerDate ThermometerDateOf(int64_t seconds) {
    return CalendarDateOf(seconds);
}
inline bool IsValidThermometerDate(const ThermometerDate& date) {
    return IsValidCalendarDate(date);
}

// A sub-entry of a database entry. Temperatures are tenths of a degree Fahrenheit, as the instrument keeps
// them.
struct ThermometerSubEntry {
    Bytes name;
    int16_t upper = 0;
    int16_t lower = 0;
    uint8_t alarms = 0;
    uint8_t delay = 0;
    std::vector<Bytes> actions; // corrective actions, the second generation only
};

struct ThermometerEntry {
    Bytes name;
    std::vector<ThermometerSubEntry> subs;
};

struct ThermometerUser {
    Bytes name;
    std::string pin; // up to eight digits
    Bytes password;  // up to 16 bytes
    uint16_t flags = 0;
};

// The entry byte a reading without an entry is stored with. The instrument's format has no "none" for the
// entry (0 names the first entry, as 1 does): a reading names no entry by an index past them all.
constexpr uint8_t kThermometerNoEntry = 0xFF;

struct ThermometerReading {
    uint8_t entry = 1;       // counted from 1; 0 = none (stored as kThermometerNoEntry)
    uint8_t sub = 0;         // counted from 1; 0 = none
    uint8_t user = 0;        // counted from 1; 0 = none
    int16_t temperature = 0; // tenths of a degree Fahrenheit
    int64_t time = 0;        // ThermometerSeconds of the time stamp
    uint8_t action = 0;      // corrective action, counted from 1; second generation only
};

// Faults by command and occurrence: the shared ones (tools/skeleton/ReplyFault.h).
using ThermometerFaultKind = ReplyFaultKind;
using ThermometerFault = ReplyFault;
using ThermometerFaultRule = ReplyFaultRule;
inline std::string DescribeThermometerFault(const ThermometerFault& fault) {
    return DescribeReplyFault(fault);
}

// The clock, start rate, reply delay, raw areas and replies and the faults are the shared settings of
// ScenarioBasics.
struct ThermometerScenario : ScenarioBasics {
    // Identity: the 0xA1 reply.
    uint8_t firmwareMajor = 1;
    uint8_t firmwareMinor = 20;
    std::array<uint8_t, 4> serial{0x78, 0x56, 0x34, 0x12}; // bytes 0 to 3; the text reads "1234-5678"
    // The serial the instrument takes when an update that lists area 1 (its database) closes: an instrument
    // that becomes another one while a database goes onto it. Taken once; nothing: the serial never changes.
    std::optional<std::array<uint8_t, 4>> serialAfterUpdate;
    uint8_t variantA = 0; // payload byte 7
    uint8_t variantB = 0; // payload byte 6
    uint16_t modelId = 7;
    uint8_t protocol = 0;
    uint16_t linkWord = 0x1234;
    uint32_t capacity = 65536;
    int16_t battery = 80;
    uint8_t item29 = 0;
    uint8_t item2 = 0;
    std::optional<uint32_t> readingCount; // nothing: the number of readings

    // Link status: the 0xB9 reply.
    uint8_t speedMask = 0x0F;
    uint16_t transferSize = 1024;
    uint32_t speedFallbackMs = 0; // back to the start rate after this long without a request; 0: never

    // Settings: the 0xA3 reply is flags, flags2, timing A, B, C, 0, text length, text.
    uint8_t flags = 0x0C;
    uint8_t flags2 = 0;
    bool fahrenheit = false; // bit 7 of the flags
    std::array<uint8_t, 3> timing{5, 20, 153};
    Bytes text;

    // Name limits, in item order 12, 13, 14, 15 (reply 0xB1 bytes 1, 0, 2, 3).
    std::array<uint8_t, 4> nameLimits{15, 15, 20, 15};

    // Database (area 1) and users (areas 1 and 3).
    uint8_t initialised = 0; // area 1 byte 0: the initialised version, major in the high nibble
    bool locationsFirst = false;
    bool manualOrder = false;
    std::vector<ThermometerEntry> entries;
    std::vector<ThermometerUser> users;

    // Readings (area 2).
    std::vector<ThermometerReading> readings;

    // Area sizes 1 to 3 (index 0 unused); nothing: the size the contents need, area 2 the rest of the
    // capacity.
    std::array<std::optional<uint32_t>, 4> areaSizes;

    // Behaviour where instruments may differ.
    bool checkLinkWord = true;             // requests other than 0xA0 must carry the link word
    uint16_t linkWordStep = 0;             // each identity answer after the first moves the link word on by this
    bool strictUpdates = true;             // writes, size changes and closes only for areas opened by 0xD0
    std::map<uint8_t, uint32_t> waitItems; // reply-wait items the library allows, in ms, where not 350

    // Firmware 1.20 and later keep the second-generation layouts.
    bool SecondGeneration() const { return firmwareMajor > 1 || (firmwareMajor == 1 && firmwareMinor > 19); }
    size_t ReadingSize() const { return SecondGeneration() ? 10 : 9; }
};

// Reads a scenario; nothing, with "line N: what is wrong" in error, for a faulty one.
std::optional<ThermometerScenario> ReadThermometerScenario(std::string_view text, std::string& error);

// The text form of a scenario, which ReadThermometerScenario reads back to the same scenario.
std::string WriteThermometerScenario(const ThermometerScenario& scenario);

} // namespace kx::tools
