/*
 * Turns the text description of a simulated type-2 logger into a Logger2Scenario and back, and
 * tells which tags exist at a version. ReadLogger2Scenario gives ScenarioReader a key table and a
 * handler that receives a key with its line and fills one shared scenario in place. Checks that
 * depend on the whole text run after it has been read: the default channel, the total of readings
 * and the raw area sizes. A bad field throws ScenarioError inside the handler, while the late
 * checks set the error text and return no scenario. WriteLogger2Scenario uses the same keys, so a
 * change to a line's syntax belongs in both.
 */
#include "tools/loggers/type2/Logger2Scenario.h"

#include "tools/skeleton/ReplyFault.h"
#include "tools/skeleton/ScenarioLine.h"
#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"

#include <cstdio>

namespace kx::tools::logger2 {

// Decides by comparing one packed version number against thresholds. The code groups do not
// overlap, so the order of the tests does not affect the answer, and a code in no group is
// reported as absent at any version.
bool HasTag(uint8_t major, uint8_t minor, uint8_t code) {
    // One hex digit per part keeps versions in order: 2.5 gives 2 * 16 + 5 = 37, which is 0x25.
    // This holds while minor is at most 15; a minor of 16 would make 2.16 equal to 3.0 (both 48).
    const unsigned version = major * 16u + minor;
    const bool from25 = version >= 0x25;
    const bool from26 = version >= 0x26;
    if (code <= 8 || (code >= 10 && code <= 19) || (code >= 21 && code <= 24) || code == 113 || code == 114 ||
        code == 117) {
        return true;
    }
    if (code == 9 || (code >= 81 && code <= 86) || code == 110 || code == 29) {
        return from25;
    }
    // This group runs the other way: tag 20 exists up to 2.5 and is gone from 2.6 on.
    if (code == 20) {
        return !from26;
    }
    if (code == 25 || code == 26 || (code >= 70 && code <= 73) || (code >= 87 && code <= 89) || code == 111) {
        return from26;
    }
    // Version 3.1 packs to 0x31 and so lacks these tags, although it already has the major-3 group
    // tested below.
    if (code >= 61 && code <= 63) {
        return version >= 0x32;
    }
    if ((code >= 75 && code <= 77) || code == 115) {
        return major > 2;
    }
    return false;
}

namespace {

constexpr uint32_t kMaxReadings = 30000;

// Parses one channel line: number and type come first by position, then named fields in whatever
// order they are written until the line is used up. A field that is left out keeps its ChannelTag
// default, and one given twice keeps the later value.
void ReadChannel(ScenarioLine& line, Logger2Scenario& scenario) {
    const uint8_t number = line.Byte("channel number", 8);
    ChannelTag channel;
    channel.type = line.Byte("sensor type", 255);
    while (!line.Done()) {
        const std::string word = line.Word("channel field");
        if (word == "sub") {
            channel.subcode = line.Byte("subcode", 255);
        } else if (word == "exp") {
            const int64_t exponent = line.Signed("exponent", -8, 7);
            // Stores the exponent as four bits, with bit 3 set for negatives and the low three
            // bits holding exponent + 8. So -1 becomes 7 | 8 = 15, -8 becomes 0 | 8 = 8, and 7
            // stays 7. The writer undoes exactly this.
            channel.exponent = static_cast<uint8_t>(exponent < 0 ? (exponent + 8) | 8 : exponent);
        } else if (word == "option") {
            channel.option = line.Byte("option", 255);
        } else if (word == "values") {
            // Consumes as many numbers as the array has elements, so "values" must be followed by
            // three. The range covers both the signed and the unsigned reading of a 16-bit number,
            // which is why the fields are 32 bits wide.
            for (int32_t& value : channel.values) {
                value = static_cast<int32_t>(line.Signed("value", -32768, 65535));
            }
        } else if (word == "range") {
            channel.low = static_cast<int32_t>(line.Signed("lower range", -32768, 65535));
            channel.high = static_cast<int32_t>(line.Signed("upper range", -32768, 65535));
        } else if (word == "current") {
            channel.current = static_cast<uint16_t>(line.Number("current value", 0xFFFF));
        } else if (word == "name") {
            channel.name = line.Text("channel name", 40);
        } else if (word == "unit") {
            channel.unit = line.Text("unit text", 16);
        } else {
            throw ScenarioError("unknown channel field '" + word + "'");
        }
    }
    // emplace leaves an existing entry untouched and reports false, so a repeated number is an
    // error rather than a silent replacement.
    if (!scenario.channels.emplace(number, channel).second) {
        throw ScenarioError("channel " + std::to_string(number) + " is given twice");
    }
}

// Relies on a braced list being evaluated left to right: the first byte on the line becomes
// element 0. Ordinary function arguments would not give that order.
std::array<uint8_t, 2> TwoBytes(ScenarioLine& line, const char* what) {
    return {line.Byte(what, 255), line.Byte(what, 255)};
}

} // namespace

namespace {

// A logger has a channel: a scenario that names none, and gives neither a raw channel tag (81-89) nor a raw
// configuration page, gets a temperature channel in tenths of a degree Celsius from -40.0 to 125.0, "Air": a
// channel tag, or the first row of the channel table where the logger keeps its channels there (layout 2, and
// layout 3 below version 2.5).
void GiveDefaultChannel(Logger2Scenario& scenario) {
    // One channel from either kind of line, or a raw area 3, is enough to suppress the default.
    if (!scenario.channels.empty() || !scenario.tableChannels.empty() || scenario.rawAreas.count(3) != 0) {
        return;
    }
    for (uint8_t tag = 81; tag <= 89; ++tag) {
        if (scenario.tags.count(tag) != 0) {
            return;
        }
    }
    // Either condition selects the table. Version 3.1 with firmware 2.52 gets a table row because
    // of its firmware, while the default 3.1 with firmware 3.01 packs to 0x31 and gets a channel
    // tag.
    const bool table = scenario.firmwareMajor < 3 || scenario.versionMajor * 16 + scenario.versionMinor < 0x25;
    if (table) {
        TableChannel channel;
        channel.code = 1;
        channel.value26 = 80;
        channel.value27 = -200;
        scenario.tableChannels.emplace(0, channel);
        return;
    }
    ChannelTag channel;
    channel.type = 16;
    channel.exponent = 1;
    channel.values = {-400, 1250, 0};
    channel.low = -400;
    channel.high = 1250;
    channel.name = Bytes{'A', 'i', 'r'};
    // B0 is the degree sign in Latin-1, so the text is held as single bytes and not as UTF-8,
    // which would need two for the sign.
    channel.unit = Bytes{0xB0, 'C'};
    scenario.channels.emplace(0, channel);
}

} // namespace

// Returns the filled scenario, or nothing with the reason in error. The result may hold more than
// the text says, since a default channel can be added and a generate line is expanded into rows.
std::optional<Logger2Scenario> ReadLogger2Scenario(std::string_view text, std::string& error) {
    Logger2Scenario scenario;
    ScenarioKeys keys;
    keys.areas = 6;
    keys.tags = true;
    keys.refusable = [](uint8_t command) { return command == kTagWrite || command == kWrite; };
    // Keys handled below but left out of this list are the ones meant to repeat: channel,
    // table-channel, text, note, reading, calibration, point, current and bad-entry. For these the
    // handler itself settles what a duplicate index does.
    keys.once = {"version",      "firmware",         "title",       "password",      "serial",     "battery",
                 "status-word",  "battery-life",     "interval",    "start",         "start-at",   "mode",
                 "options",      "running",          "year",        "memory-count",  "wrap",       "sample-width",
                 "closing-byte", "version-checksum", "memory-size", "channel-entry", "write-ack",  "write-unlock",
                 "generate",     "option-word",      "offset-zero", "clock-marks",   "unsupported"};
    // Line of the first reading or generate entry, kept for the late check on the total; 0 means
    // none has been seen yet.
    size_t readingsLine = 0;
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t lineNumber) {
        if (key == "version") {
            // The limit of 15 keeps each part within one hex digit, as the packed comparisons in
            // HasTag and GiveDefaultChannel need.
            const auto [major, minor] = line.Version("version", 15);
            scenario.versionMajor = major;
            scenario.versionMinor = minor;
        } else if (key == "firmware") {
            // The written word is kept because the parsed numbers cannot show how many digits were
            // given. "2.52" passes as 2 and 52, while "2.5" has three characters and is refused
            // instead of being taken for 2.05.
            const std::string word = line.Peek();
            const auto [major, minor] = line.Version("firmware", 99);
            if (major > 9 || word.size() != 4 || word[1] != '.') {
                throw ScenarioError("bad firmware '" + word + "' (D.DD)");
            }
            scenario.firmwareMajor = major;
            scenario.firmwareMinor = minor;
        } else if (key == "channel") {
            ReadChannel(line, scenario);
        } else if (key == "table-channel") {
            const uint8_t number = line.Byte("channel number", 3);
            TableChannel channel;
            channel.code = line.Byte("stored code", 255);
            channel.sensor = line.Byte("sensor code", 255);
            channel.value26 = static_cast<int16_t>(line.Signed("value", -32768, 32767));
            channel.value27 = static_cast<int16_t>(line.Signed("value", -32768, 32767));
            channel.value29 = static_cast<uint16_t>(line.Number("value", 0xFFFF));
            // The name stays unset when the line ends here, which differs from an empty name; the
            // writer keeps the two apart.
            if (!line.Done()) {
                if (line.Word("table-channel field") != "name") {
                    throw ScenarioError("a table channel takes only a 'name' after its values");
                }
                channel.name = line.Text("channel name", 24);
            }
            if (!scenario.tableChannels.emplace(number, channel).second) {
                throw ScenarioError("table channel " + std::to_string(number) + " is given twice");
            }
        } else if (key == "title") {
            scenario.title = line.Text("title", 24);
        } else if (key == "text" || key == "note") {
            // The number is read in its own statement because an assignment evaluates its right
            // side first: inside the subscript, it would be read after the text. A later line with
            // the same number replaces the earlier one.
            const uint8_t index = line.Byte("text number", 4);
            (key == "text" ? scenario.texts : scenario.notes)[index] = line.Text("text", 24);
        } else if (key == "password") {
            scenario.password = line.Text("password", 20);
        } else if (key == "serial") {
            scenario.serial = line.Text("serial number", 8);
        } else if (key == "battery") {
            scenario.battery = static_cast<uint16_t>(line.Number("battery value", 0xFFFF));
        } else if (key == "status-word") {
            scenario.statusWord = static_cast<uint16_t>(line.Number("status word", 0xFFFF));
        } else if (key == "battery-life") {
            std::array<uint16_t, 3> items{};
            for (uint16_t& item : items) {
                item = static_cast<uint16_t>(line.Number("battery item", 0xFFFF));
            }
            scenario.batteryLife = items;
        } else if (key == "interval") {
            // Two decimal digits fit one BCD byte, hence the limit of 99; 15 is stored as 0x15.
            scenario.intervalCount = Bcd(static_cast<unsigned>(line.Number("interval count", 99)));
            scenario.intervalUnit = line.Byte("interval unit", 255);
        } else if (key == "start") {
            scenario.start = line.Date("start");
        } else if (key == "start-at") {
            scenario.startAt = line.Date("start time");
        } else if (key == "mode") {
            scenario.mode = TwoBytes(line, "mode byte");
        } else if (key == "options") {
            scenario.options = TwoBytes(line, "option byte");
        } else if (key == "running") {
            scenario.running = line.Switch("running", "on", "off");
        } else if (key == "option-word") {
            scenario.optionWord = static_cast<uint16_t>(line.Number("option word", 0xFFFF));
        } else if (key == "offset-zero") {
            scenario.offsetZero = static_cast<uint16_t>(line.Number("offset-zero bits", 0xFFFF));
        } else if (key == "clock-marks") {
            scenario.clockMarks = TwoBytes(line, "clock mark");
        } else if (key == "unsupported") {
            scenario.unsupported = line.Byte("configuration code", 255);
        } else if (key == "year") {
            scenario.year = static_cast<uint16_t>(line.Number("year", 0xFFFF));
        } else if (key == "memory-count") {
            scenario.memoryCount = static_cast<uint32_t>(line.Number("memory count", kMaxReadings));
        } else if (key == "wrap") {
            scenario.wrapped = line.Switch("wrap", "on", "off");
        } else if (key == "sample-width") {
            scenario.widthCode = line.Byte("sample-width code", 255);
            // The bit count may be left out and is then 8.
            scenario.widthBits = line.Done() ? 8 : line.Byte("sample bits", 16);
        } else if (key == "reading") {
            std::vector<uint16_t> row;
            while (!line.Done()) {
                row.push_back(static_cast<uint16_t>(line.Number("reading", 0xFFFF)));
            }
            if (row.empty()) {
                throw ScenarioError("a reading line holds no values");
            }
            scenario.readings.push_back(std::move(row));
            // Keeps the first line number, so a later reading line does not move the place an
            // error points to.
            readingsLine = readingsLine ? readingsLine : lineNumber;
        } else if (key == "generate") {
            // The limit applies to this line alone. Rows from reading lines add to it, so the sum
            // is tested again after the whole text is read.
            const uint64_t count = line.Number("reading count", kMaxReadings);
            uint32_t seed = static_cast<uint32_t>(line.Number("seed", 0xFFFFFFFF));
            // One row per reading with a value for each of nine channels; the logger takes as many as it
            // has enabled channels. A linear congruential walk keeps them repeatable.
            for (uint64_t i = 0; i < count; ++i) {
                std::vector<uint16_t> row;
                for (int c = 0; c < 9; ++c) {
                    row.push_back(WalkStep(seed));
                }
                scenario.readings.push_back(std::move(row));
            }
            readingsLine = readingsLine ? readingsLine : lineNumber;
        } else if (key == "calibration") {
            const uint8_t page = line.Byte("calibration page", 1);
            // The subscript creates the page if needed, so calibration and point lines may come in
            // either order. A page that has only points keeps minutes at 0.
            scenario.calibration[page].minutes = static_cast<int32_t>(line.Signed("minutes", INT32_MIN, INT32_MAX));
        } else if (key == "point") {
            const uint8_t page = line.Byte("calibration page", 1);
            CalibrationPoint point;
            point.key = static_cast<int16_t>(line.Signed("point key", -32768, 32767));
            while (!line.Done()) {
                // The value is read in a separate statement because the order in which function
                // arguments are evaluated is unspecified; with both reads inside emplace_back,
                // value and code could be swapped.
                const auto value = static_cast<int16_t>(line.Signed("point value", -32768, 32767));
                point.entries.emplace_back(value, line.Byte("point code", 255));
            }
            if (point.entries.empty() || point.entries.size() > 15) {
                throw ScenarioError("a calibration point holds 1 to 15 values");
            }
            CalibrationPage& target = scenario.calibration[page];
            // Tested before the push, so the fifteenth point is accepted and the sixteenth is
            // refused.
            if (target.points.size() == 15) {
                throw ScenarioError("a calibration page holds at most 15 points");
            }
            target.points.push_back(std::move(point));
        } else if (key == "current") {
            const uint8_t code = line.Byte("tag code", 255);
            scenario.currents[code] = static_cast<uint16_t>(line.Number("current value", 0xFFFF));
        } else if (key == "bad-entry") {
            // Being in the map is what marks the tag code; the 1 carries no meaning, and a
            // repeated line changes nothing.
            scenario.badEntries[line.Byte("tag code", 255)] = 1;
        } else if (key == "closing-byte") {
            scenario.closingByte = line.HexByte("closing byte");
        } else if (key == "version-checksum") {
            // Switch yields true for the first of its two words, which must agree with the words
            // the writer picks for true and false.
            scenario.versionChecksumWhole = line.Switch("version-checksum", "whole", "payload");
        } else if (key == "memory-size") {
            scenario.memorySize = static_cast<uint16_t>(line.Number("memory size", 0xFFFF));
        } else if (key == "channel-entry") {
            scenario.channelEntryFit = line.Switch("channel-entry", "fit", "fixed");
        } else if (key == "write-ack") {
            scenario.writeAckStatus = line.Switch("write-ack", "status", "echo");
        } else if (key == "write-unlock") {
            scenario.writeUnlock = line.Switch("write-unlock", "on", "off");
        } else {
            UnknownScenarioKey(key);
        }
    };
    ScenarioKeyLines lines;
    if (!ReadScenario(text, keys, scenario, family, error, &lines)) {
        return std::nullopt;
    }
    // Has to wait for the end of the text: a channel, tag or area line may come last, and the
    // choice between table row and channel tag depends on the version and firmware lines.
    GiveDefaultChannel(scenario);
    // Counts rows, not single values. A generate line of 30000 passes by itself, but together with
    // one reading line makes 30001 and is refused here.
    if (scenario.readings.size() > kMaxReadings) {
        error = AtScenarioLine(readingsLine, "more than " + std::to_string(kMaxReadings) + " readings");
        return std::nullopt;
    }
    // Indexed by area number, so it needs an entry for each number from 0 up to keys.areas;
    // raising that limit without extending this table would read past its end.
    static constexpr size_t kAreaLengths[] = {0, kMaxReadings, 0, 128, 512, 16, 16};
    for (const auto& [area, bytes] : scenario.rawAreas) {
        // Area 2 is skipped because it gets its own message below, which tells the user what to
        // write instead of naming a size.
        if (bytes.size() > kAreaLengths[area] && area != 2) {
            error = AtScenarioLine(lines.areas[area], "area " + std::to_string(area) + " holds at most " +
                                                          std::to_string(kAreaLengths[area]) + " bytes");
            return std::nullopt;
        }
    }
    if (lines.areas.count(2)) {
        error = AtScenarioLine(lines.areas.at(2), "area 2 is the tag area: give 'tag' lines");
        return std::nullopt;
    }
    return scenario;
}

namespace {

std::string Number(uint64_t value) {
    return std::to_string(value);
}

// Kept apart from Number because a negative value passed as uint64_t would wrap: -1 would be
// written as 18446744073709551615.
std::string Signed(int64_t value) {
    return std::to_string(value);
}

} // namespace

// Builds text in the syntax that ReadLogger2Scenario takes. Plain fields are written even at their
// default values, while optional ones are left out when unset, so that reading the text back
// leaves them unset too.
std::string WriteLogger2Scenario(const Logger2Scenario& s) {
    std::string out = "# A type-2 logger (kx-logger2).\n";
    out += "version " + Number(s.versionMajor) + "." + Number(s.versionMinor) + "\n";
    char firmware[16];
    // The minor part is padded to two digits because the reader insists on four characters: 3 and
    // 1 become "3.01".
    std::snprintf(firmware, sizeof firmware, "%u.%02u", s.firmwareMajor, s.firmwareMinor);
    out += std::string("firmware ") + firmware + "\n";
    for (const auto& [number, c] : s.channels) {
        // Turns the four stored bits back into a signed number: 15 has bit 3 set and gives 7 - 8 =
        // -1, while 7 stays 7.
        const int exponent = (c.exponent & 8) ? static_cast<int>(c.exponent & 7) - 8 : (c.exponent & 7);
        out += "channel " + Number(number) + " " + Number(c.type) + " sub " + Number(c.subcode) + " exp " +
               Signed(exponent) + " option " + Number(c.option) + " values " + Signed(c.values[0]) + " " +
               Signed(c.values[1]) + " " + Signed(c.values[2]) + " range " + Signed(c.low) + " " + Signed(c.high) +
               " current " + Number(c.current) + " name " + ScenarioQuoted(c.name) + " unit " + ScenarioQuoted(c.unit) +
               "\n";
    }
    for (const auto& [number, c] : s.tableChannels) {
        out += "table-channel " + Number(number) + " " + Number(c.code) + " " + Number(c.sensor) + " " +
               Signed(c.value26) + " " + Signed(c.value27) + " " + Number(c.value29) +
               (c.name ? " name " + ScenarioQuoted(*c.name) : std::string()) + "\n";
    }
    out += "title " + ScenarioQuoted(s.title) + "\n";
    for (const auto& [index, text] : s.texts) {
        out += "text " + Number(index) + " " + ScenarioQuoted(text) + "\n";
    }
    for (const auto& [index, text] : s.notes) {
        out += "note " + Number(index) + " " + ScenarioQuoted(text) + "\n";
    }
    out += "password " + ScenarioQuoted(s.password) + "\nserial " + ScenarioQuoted(s.serial) + "\n";
    out += "battery " + Number(s.battery) + "\n";
    // Tests whether a value is present, not whether it is nonzero, so a status word of 0 is still
    // written. The other optional fields work the same way.
    if (s.statusWord) {
        out += "status-word " + Number(*s.statusWord) + "\n";
    }
    if (s.batteryLife) {
        out += "battery-life " + Number((*s.batteryLife)[0]) + " " + Number((*s.batteryLife)[1]) + " " +
               Number((*s.batteryLife)[2]) + "\n";
    }
    // Undoes the BCD form digit by digit: 0x15 gives 1 * 10 + 5 = 15.
    out += "interval " + Number((s.intervalCount >> 4) * 10 + (s.intervalCount & 0x0F)) + " " + Number(s.intervalUnit) +
           "\n";
    if (s.start) {
        out += "start " + ScenarioDate(*s.start) + "\n";
    }
    if (s.startAt) {
        out += "start-at " + ScenarioDate(*s.startAt) + "\n";
    }
    out += "mode " + Number(s.mode[0]) + " " + Number(s.mode[1]) + "\noptions " + Number(s.options[0]) + " " +
           Number(s.options[1]) + "\n";
    out += std::string("running ") + (s.running ? "on" : "off") + "\n";
    if (s.optionWord) {
        out += "option-word " + Number(*s.optionWord) + "\n";
    }
    if (s.offsetZero) {
        out += "offset-zero " + Number(*s.offsetZero) + "\n";
    }
    out += "clock-marks " + Number(s.clockMarks[0]) + " " + Number(s.clockMarks[1]) + "\n";
    out += "unsupported " + Number(s.unsupported) + "\n";
    if (s.year) {
        out += "year " + Number(*s.year) + "\n";
    }
    if (s.memoryCount) {
        out += "memory-count " + Number(*s.memoryCount) + "\n";
    }
    out += std::string("wrap ") + (s.wrapped ? "on" : "off") + "\n";
    out += "sample-width " + Number(s.widthCode) + " " + Number(s.widthBits) + "\n";
    // Generated rows come out here as plain reading lines, since the scenario does not keep the
    // count and seed that produced them.
    for (const auto& row : s.readings) {
        out += "reading";
        for (const uint16_t value : row) {
            out += " " + Number(value);
        }
        out += "\n";
    }
    // Points repeat their page number, because the reader treats each line by itself and does not
    // remember the calibration line before it.
    for (const auto& [page, calibration] : s.calibration) {
        out += "calibration " + Number(page) + " " + Signed(calibration.minutes) + "\n";
        for (const CalibrationPoint& point : calibration.points) {
            out += "point " + Number(page) + " " + Signed(point.key);
            for (const auto& [value, code] : point.entries) {
                out += " " + Signed(value) + " " + Number(code);
            }
            out += "\n";
        }
    }
    for (const auto& [code, value] : s.currents) {
        out += "current " + Number(code) + " " + Number(value) + "\n";
    }
    for (const auto& entry : s.badEntries) {
        out += "bad-entry " + Number(entry.first) + "\n";
    }
    char closing[8];
    // Two hex digits without a prefix, the one number here not written in decimal, to suit the
    // reader's HexByte.
    std::snprintf(closing, sizeof closing, "%02X", s.closingByte);
    out += std::string("closing-byte ") + closing + "\n";
    out += std::string("version-checksum ") + (s.versionChecksumWhole ? "whole" : "payload") + "\n";
    out += "memory-size " + Number(s.memorySize) + "\n";
    out += std::string("channel-entry ") + (s.channelEntryFit ? "fit" : "fixed") + "\n";
    out += std::string("write-ack ") + (s.writeAckStatus ? "status" : "echo") + "\n";
    // Three states are possible: unset writes no line, and otherwise the held value picks the
    // word. The test asks for presence and the dereference for the value; mixing them up would
    // lose "off".
    if (s.writeUnlock) {
        out += std::string("write-unlock ") + (*s.writeUnlock ? "on" : "off") + "\n";
    }
    // The inherited fields, such as raw areas and tags, are not written above and are left to this
    // call.
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools::logger2
