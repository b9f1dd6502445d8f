/*
 * Converts the text of a type-3 logger scenario into a Logger3Scenario and back. The reader gives
 * the shared ReadScenario a set of key rules and a callback that stores this logger's own keys,
 * then runs the checks that need several lines at once and reports a failure with the line to
 * blame. The writer puts out the same keys from the stored values, so shorthand comes back in its
 * long form: status ids as one status byte, generated readings as listed ones. Keys, branches and
 * writer must therefore be changed together.
 */
#include "tools/loggers/type3/Logger3Scenario.h"

#include "tools/skeleton/ScenarioLine.h"
#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kx::tools::logger3 {

namespace {

// More than the largest ring holds: generated or listed readings beyond it are refused.
constexpr size_t kMaxReadings = 4096;

} // namespace

// Returns nothing on failure and leaves the message in error. The late checks run from the narrow
// to the broad: the reading count, the area numbers, the items one by one, the settings as a
// whole, and last the start date, which needs the settings' year offset.
std::optional<Logger3Scenario> ReadLogger3Scenario(std::string_view text, std::string& error) {
    Logger3Scenario scenario;
    Logger3Settings& m = scenario.memory;
    ScenarioKeys keys;
    keys.areas = 3;
    // Commands with a one-byte status reply: the start command (A0), set-clock and the write.
    keys.refusable = [](uint8_t command) { return command == 0xA0 || command == 0xE0 || command == 0xE7; };
    // The keys item, reading and generate are not listed: their branches append, so several such
    // lines add up in the order of the text.
    keys.once = {"firmware",    "model-id", "serial",      "description", "password",   "status-ids", "status-byte",
                 "interval",    "limit",    "year-offset", "first",       "last",       "time-zone",  "sensor",
                 "initialised", "wrap",     "start",       "status-bits", "raw-values", "end-delay",  "f1-read"};
    // Runs parallel to m.items: itemLines[i] is the line that gave m.items[i], so the two must be
    // extended together.
    std::vector<size_t> itemLines;
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t lineNumber) {
        if (key == "firmware") {
            const auto [major, minor] = line.Version("firmware version", 15);
            m.major = major;
            m.minor = minor;
        } else if (key == "model-id") {
            m.modelId = line.Byte("model id", 15);
        } else if (key == "serial") {
            const Bytes serial = line.Text("serial number", 9);
            m.serial = SerialBytes(serial);
            if (!m.serial) {
                throw ScenarioError("a serial number is M or V, two digits, two hex digits (upper case) and four "
                                    "digits: \"M12AB3456\"");
            }
        } else if (key == "description") {
            m.description = line.Text("description", 16);
        } else if (key == "password") {
            m.password = line.DigitPassword();
        } else if (key == "status-ids") {
            // The ids are gathered by OR, so an id given twice changes nothing. A line with no ids
            // still sets the status byte, to 0 if nothing else gave it bits.
            uint8_t byte = 0;
            while (!line.Done()) {
                const uint8_t id = line.Byte("status id", 7);
                const std::optional<uint8_t> mask = StatusBitMask(id);
                if (!mask) {
                    throw ScenarioError("the status ids are 0, 1, 2, 4, 5, 6 and 7");
                }
                byte |= *mask;
            }
            m.statusByte = static_cast<uint8_t>(m.statusByte.value_or(0) | byte);
        } else if (key == "status-byte") {
            // Combined with the bits of a status-ids line instead of replacing them, so the order
            // of the two lines does not matter: 0x01 from one and 0x10 from the other give 0x11.
            m.statusByte = static_cast<uint8_t>(m.statusByte.value_or(0) | line.Byte("status byte"));
        } else if (key == "interval") {
            m.interval = line.Byte("interval in minutes");
        } else if (key == "limit") {
            m.limit = line.Word16("readings limit");
        } else if (key == "year-offset") {
            m.yearOffset = line.Byte("year offset");
        } else if (key == "first") {
            m.first = line.Date("first reading");
        } else if (key == "last") {
            m.last = line.Date("last reading");
        } else if (key == "time-zone") {
            // Counted in half hours, so 2 is one hour and -7 is three and a half hours the other
            // way. The flag after it may be left out, and m.daylight then keeps its default.
            m.zoneHalfHours = static_cast<int>(line.Signed("time zone in half hours", -32, 31));
            if (!line.Done()) {
                m.daylight = line.Switch("daylight flag", "daylight", "standard");
            }
        } else if (key == "sensor") {
            m.sensor = line.Byte("sensor code", 15);
        } else if (key == "initialised") {
            m.initialised = line.Byte("item 39", 7);
        } else if (key == "item") {
            Logger3Settings::ItemWrite write;
            write.item = line.Byte("item id", 39);
            // The word is looked at before it is taken, because it may be left out: the next token
            // is then the value itself, and ItemValue must still find it there.
            if (write.item == 11 && (line.Peek() == "high" || line.Peek() == "low")) {
                write.high = line.Switch("nibble", "high", "low");
            }
            line.ItemValue(write.number, write.bytes, 16);
            m.items.push_back(std::move(write));
            itemLines.push_back(lineNumber);
        } else if (key == "reading") {
            if (line.Done()) {
                throw ScenarioError("a reading line holds one raw value or more (0-255)");
            }
            while (!line.Done()) {
                m.readings.push_back(line.Byte("reading"));
            }
        } else if (key == "generate") {
            // The loop may go one past the limit on purpose. With 4000 readings listed and 200 to
            // generate it stops at 4097, which the size check after parsing then refuses; stopping
            // at 4096 would cut the series short without a word. The seed is the walk's state, and
            // bits 8 to 15 of a step's result become the reading.
            const uint64_t count = line.Number("reading count", kMaxReadings);
            uint32_t seed = static_cast<uint32_t>(line.Number("seed", 0xFFFFFFFF));
            for (uint64_t i = 0; i < count && m.readings.size() <= kMaxReadings; ++i) {
                m.readings.push_back(static_cast<uint8_t>(WalkStep(seed) >> 8));
            }
        } else if (key == "wrap") {
            m.wrapPosition = line.Word16("write position");
        } else if (key == "start") {
            scenario.start = line.Date("start");
        } else if (key == "status-bits") {
            scenario.statusBits = line.Byte("status bits", 15);
        } else if (key == "raw-values") {
            // The braces matter: a braced list is evaluated from left to right, so the first value
            // on the line lands in rawValues[0]. The arguments of a function call would give no
            // such order.
            scenario.rawValues = {line.Byte("raw value"), line.Byte("raw value")};
        } else if (key == "end-delay") {
            scenario.endDelayMs = static_cast<uint32_t>(line.Number("end-command delay", kMostEndDelayMs));
        } else if (key == "f1-read") {
            scenario.answerF1 = line.Switch("F1 reads", "answered", "unanswered");
        } else {
            UnknownScenarioKey(key);
        }
    };
    ScenarioKeyLines lines;
    if (!ReadScenario(text, keys, scenario, family, error, &lines)) {
        return std::nullopt;
    }
    const auto fail = [&](size_t line, const std::string& what) {
        error = AtScenarioLine(line, what);
        return std::nullopt;
    };
    if (m.readings.size() > kMaxReadings) {
        // A line number of 0 means that the key did not occur, so the blame falls on a reading
        // line if there is one and on a generate line otherwise.
        return fail(lines.Family("reading") ? lines.Family("reading") : lines.Family("generate"),
                    "more than " + std::to_string(kMaxReadings) + " readings");
    }
    // Refused here because the area count of 3 set above does not exclude the number in the
    // middle.
    if (lines.areas.count(2)) {
        return fail(lines.areas.at(2), "area 2 is no memory area: the areas are 1 (behind the header) and 3 "
                                       "(the header)");
    }
    // The raw areas are copied into the memory settings before the checks below, so that these see
    // them. The scenario keeps its own copies in rawAreas.
    if (const auto header = scenario.rawAreas.find(3); header != scenario.rawAreas.end()) {
        m.header = header->second;
    }
    if (const auto behind = scenario.rawAreas.find(1); behind != scenario.rawAreas.end()) {
        m.readingsRaw = behind->second;
    }
    // Each item line on its own, so that a refusal names its line.
    for (size_t i = 0; i < m.items.size(); ++i) {
        // Holds the version, the initialised value and one item, with defaults for the rest. A
        // complaint can then come from no other item, and conflicts with the remaining settings
        // are left to the full check that follows.
        Logger3Settings one;
        one.major = m.major;
        one.minor = m.minor;
        one.initialised = m.initialised;
        one.items = {m.items[i]};
        const std::string why = CheckLogger3Settings(one, scenario.clock);
        if (!why.empty()) {
            return fail(itemLines[i], why);
        }
    }
    const std::string why = CheckLogger3Settings(m, scenario.clock);
    if (!why.empty()) {
        // The line the whole scenario's check names: the key the complaint is about.
        size_t line = 0;
        for (const auto& [start, key] :
             std::initializer_list<std::pair<const char*, const char*>>{{"item 15", "description"},
                                                                        {"item 38", "time-zone"},
                                                                        {"first", "first"},
                                                                        {"last", "last"},
                                                                        {"the last reading", "first"},
                                                                        {"the write position", "wrap"},
                                                                        {"the readings area", "reading"}}) {
            if (why.rfind(start, 0) == 0) {
                line = lines.Family(key);
                if (line == 0 && std::string(key) == "reading") {
                    line = lines.Family("generate");
                }
                break;
            }
        }
        // A complaint about a raw area points to its area line, if there is one; otherwise the
        // line found above stands.
        if (why.rfind("the header", 0) == 0 && lines.areas.count(3)) {
            line = lines.areas.at(3);
        } else if (why.rfind("the memory behind", 0) == 0 && lines.areas.count(1)) {
            line = lines.areas.at(1);
        }
        return fail(line, why);
    }
    // The base year is 1990 plus the offset, so an offset of 10 makes the message speak of minute
    // counts from 2000.
    if (scenario.start && !MinuteCount(*scenario.start, YearOffsetFor(m, scenario.clock))) {
        return fail(lines.Family("start"), "start lies outside the minute counts from " +
                                               std::to_string(1990 + YearOffsetFor(m, scenario.clock)));
    }
    return scenario;
}

// Optional settings are written when they hold a value, so one that was left unset is still unset
// after reading the text back. The others are written even when they equal their defaults.
std::string WriteLogger3Scenario(const Logger3Scenario& s) {
    const Logger3Settings& m = s.memory;
    const auto number = [](int64_t value) { return std::to_string(value); };
    std::string out = "# A type-3 logger (kx-logger3).\n";
    out += "firmware " + number(m.major) + "." + number(m.minor) + "\nmodel-id " + number(m.modelId) + "\n";
    if (m.serial) {
        const std::string serial = SerialText(*m.serial, 0);
        out += "serial " + ScenarioQuoted(Bytes(serial.begin(), serial.end())) + "\n";
    }
    if (m.description) {
        out += "description " + ScenarioQuoted(*m.description) + "\n";
    }
    if (m.password) {
        out += "password " + ScenarioQuoted(*m.password) + "\n";
    }
    if (m.statusByte) {
        out += "status-byte " + ScenarioHex(*m.statusByte) + "\n";
    }
    out += "interval " + number(m.interval) + "\n";
    if (m.limit) {
        out += "limit " + number(*m.limit) + "\n";
    }
    if (m.yearOffset) {
        out += "year-offset " + number(*m.yearOffset) + "\n";
    }
    if (m.first) {
        out += "first " + ScenarioDate(*m.first) + "\n";
    }
    if (m.last) {
        out += "last " + ScenarioDate(*m.last) + "\n";
    }
    if (m.zoneHalfHours) {
        out += "time-zone " + number(*m.zoneHalfHours) + (m.daylight ? " daylight" : " standard") + "\n";
    }
    if (m.sensor) {
        out += "sensor " + number(*m.sensor) + "\n";
    }
    if (m.initialised) {
        out += "initialised " + number(*m.initialised) + "\n";
    }
    for (const Logger3Settings::ItemWrite& write : m.items) {
        // Item 11 gets its nibble word in either case, so the text does not lean on the reader's
        // default for it.
        const std::string head =
            "item " + number(write.item) + (write.item == 11 ? (write.high ? " high" : " low") : "");
        if (write.number) {
            out += head + " " + number(*write.number) + "\n";
        } else {
            // Without a number the value is written as hex bytes. The buffer of four holds a
            // space, two digits and the terminating zero.
            out += head + " bytes";
            for (const uint8_t byte : write.bytes) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", byte);
                out += hex;
            }
            out += "\n";
        }
    }
    // Split into lines of 32, which the reader joins again in order: 70 readings give lines of 32,
    // 32 and 6. With no readings no line is written, as the reader refuses a reading line without
    // a value.
    for (size_t i = 0; i < m.readings.size(); i += 32) {
        out += "reading";
        for (size_t j = i; j < std::min(m.readings.size(), i + 32); ++j) {
            out += " " + number(m.readings[j]);
        }
        out += "\n";
    }
    if (m.wrapPosition) {
        out += "wrap " + number(*m.wrapPosition) + "\n";
    }
    if (s.start) {
        out += "start " + ScenarioDate(*s.start) + "\n";
    }
    out += "status-bits " + number(s.statusBits) + "\n";
    out += "raw-values " + number(s.rawValues[0]) + " " + number(s.rawValues[1]) + "\n";
    out += "end-delay " + number(s.endDelayMs) + "\n";
    out += std::string("f1-read ") + (s.answerF1 ? "answered" : "unanswered") + "\n";
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools::logger3
