/*
 * Turns the text form of a simulated thermometer into a ThermometerScenario and back. Reading
 * happens in three stages that must keep their order: ReadScenario hands lines to a lambda that
 * fills the scenario, Generate then adds pseudo-random readings if they were asked for, and
 * CheckWhole last tests what depends on several lines together. A Lines record, filled along with
 * the scenario, lets those late checks still name the line at fault. Writing goes through the
 * fields section by section, in an order and notation that the reader accepts.
 */
#include "tools/thermometer/ThermometerScenario.h"

#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerMemory.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace kx::tools {

namespace {

// A temperature in degrees Fahrenheit with at most one decimal, kept in tenths.
int16_t ReadTemperature(ScenarioLine& line, const char* what) {
    // The token is split by hand into sign, whole part and tenth, so no floating-point rounding
    // gets in. Without a point the tenth is "0". "12." and ".5" are both refused, because neither
    // part may be empty.
    const std::string token = line.Word(what);
    const bool negative = !token.empty() && token[0] == '-';
    const std::string digits = token.substr(negative ? 1 : 0);
    const size_t point = digits.find('.');
    const std::string whole = digits.substr(0, point);
    const std::string tenth = point == std::string::npos ? "0" : digits.substr(point + 1);
    const auto allDigits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // The cap of five digits on the whole part keeps std::stoll below from ever overflowing; the
    // real range is tested afterwards on the tenths.
    if (!allDigits(whole) || !allDigits(tenth) || tenth.size() != 1 || whole.size() > 5) {
        throw ScenarioError(std::string("bad ") + what + " '" + token + "' (degrees Fahrenheit, one decimal)");
    }
    // The sign is applied after both parts are joined, so it also covers the tenth: "-4.5" gives
    // (4 * 10 + 5) * -1 = -45, and "-0.5" gives -5 although its whole part is zero. The range test
    // then accepts "-3276.8" to "3276.7", the span of an int16_t in tenths.
    const int64_t tenths = (std::stoll(whole) * 10 + (tenth[0] - '0')) * (negative ? -1 : 1);
    if (tenths < INT16_MIN || tenths > INT16_MAX) {
        throw ScenarioError(std::string(what) + " " + token + " is out of range");
    }
    return static_cast<int16_t>(tenths);
}

// A small generator of its own, so that a seed gives the same readings everywhere (splitmix64).
class Generator {
public:
    explicit Generator(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        // The state moves on before it is mixed, so seed 0 works as well as any other. The
        // constants and shifts belong to the algorithm: changing one changes the readings that
        // existing seeds produce.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to bound - 1; 0 for bound 0.
    uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }

private:
    uint64_t state_;
};

// The settings of one generate-readings line. The defaults hold for whatever the line leaves out:
// seed 1, a first reading on 1 January 2024 at 08:00:00 and 300 seconds between readings.
struct Generation {
    size_t line = 0;
    uint64_t count = 0;
    uint64_t seed = 1;
    ThermometerDate from{2024, 1, 1, 8, 0, 0};
    uint64_t every = 300;
};

// Appends readings drawn from the entries and users already in the scenario. The order and number
// of draws per reading are part of the result: an added, dropped or moved call of Below changes
// the later readings of the same seed.
void Generate(const Generation& request, ThermometerScenario& scenario) {
    Generator random(request.seed);
    int64_t time = ThermometerSeconds(request.from);
    // The count is a total that includes readings written out in the text: with three of those and
    // a count of 10, seven are added, and with ten or more none. The first one added gets the
    // start time itself, whatever times the written ones carry.
    while (scenario.readings.size() < request.count) {
        ThermometerReading reading;
        const size_t entries = scenario.entries.size();
        // Entries count from 1. With an empty database the bound is raised to 1, so Below returns
        // 0 and the reading names entry 1; the pointer below is then null and the sub-entry stays
        // 0.
        reading.entry = static_cast<uint8_t>(1 + random.Below(std::max<size_t>(entries, 1)));
        const ThermometerEntry* entry = entries != 0 ? &scenario.entries[reading.entry - 1] : nullptr;
        const size_t subs = entry ? entry->subs.size() : 0;
        reading.sub = static_cast<uint8_t>(subs == 0 ? 0 : 1 + random.Below(subs));
        // One more than the number of users is passed as the bound, so that 0, no user, can be
        // drawn as well as each user's index. With at most 255 users the result fits the byte.
        reading.user = static_cast<uint8_t>(random.Below(scenario.users.size() + 1));
        // Range for a reading without a sub-entry, and so without limits to go by: -40.0 to 212.0
        // degrees.
        int lower = -400;
        int upper = 2120;
        if (reading.sub != 0) {
            const ThermometerSubEntry& sub = entry->subs[reading.sub - 1];
            // The range reaches 5.0 degrees beyond the limits on both sides, so that some readings
            // can fall outside them. min and max are needed because the text may give a lower
            // limit above the upper one; without them the width computed below could turn
            // negative.
            lower = std::min(sub.lower, sub.upper) - 50;
            upper = std::max(sub.lower, sub.upper) + 50;
            // Actions are drawn for second-generation firmware only, since CheckWhole refuses a
            // non-zero action on an older one. 0 means that no action was taken.
            if (scenario.SecondGeneration() && !sub.actions.empty()) {
                reading.action = static_cast<uint8_t>(random.Below(sub.actions.size() + 1));
            }
        }
        // Both ends of the range can be drawn. Limits of 32.0 and 41.0 give lower 270 and upper
        // 460, hence a bound of 191: a draw of 0 yields 27.0 degrees and one of 190 yields 46.0.
        // The clamp matters for limits near the ends of int16_t, where the margin of 50 would
        // leave the type's range.
        reading.temperature = static_cast<int16_t>(
            std::clamp<int64_t>(lower + static_cast<int64_t>(random.Below(static_cast<uint64_t>(upper - lower + 1))),
                                INT16_MIN, INT16_MAX));
        reading.time = time;
        time += static_cast<int64_t>(request.every);
        scenario.readings.push_back(reading);
    }
}

// Checks what only the whole scenario shows; the line numbers say where each part was given.
struct Lines {
    // Must grow in step with the scenario's entries and their subs, because CheckWhole uses the
    // same two indexes on both without a bounds check.
    std::vector<std::vector<size_t>> subs; // per entry, per sub-entry
    // Covers the readings written out in the text and not the generated ones, so it can be shorter
    // than the scenario's list.
    std::vector<size_t> readings;
    size_t capacity = 0;
    size_t generation = 0;
    std::map<uint8_t, size_t> rawAreas;
    std::array<size_t, 4> areaSizes{};
};

// Returns the message for the first fault found, or nothing. These tests can't be made while lines
// are read, because firmware, sizes or entries may come after the lines that depend on them. The
// contents of the areas are built only after the entries and readings have passed.
std::optional<std::string> CheckWhole(const ThermometerScenario& scenario, const Lines& lines) {
    const bool second = scenario.SecondGeneration();
    for (size_t e = 0; e < scenario.entries.size(); ++e) {
        for (size_t s = 0; s < scenario.entries[e].subs.size(); ++s) {
            if (!second && !scenario.entries[e].subs[s].actions.empty()) {
                return AtScenarioLine(lines.subs[e][s], "corrective actions need firmware 1.20 or later");
            }
        }
    }
    for (size_t r = 0; r < scenario.readings.size(); ++r) {
        const ThermometerReading& reading = scenario.readings[r];
        // Generated readings stand behind the written ones, so an index past the recorded lines
        // belongs to a generated reading, and the generate-readings line is named instead.
        const size_t line = r < lines.readings.size() ? lines.readings[r] : lines.generation;
        const int year = ThermometerDateOf(reading.time).year;
        if (year < 2000 || year > 2127) {
            return AtScenarioLine(line, "a reading's year must lie from 2000 to 2127");
        }
        if (!second && reading.action != 0) {
            return AtScenarioLine(line, "corrective actions need firmware 1.20 or later");
        }
        // Such a reading is stored with entry byte 255. With 255 entries that byte would name the
        // last of them, and the reading would no longer be one without an entry.
        if (reading.entry == 0 && scenario.entries.size() >= kThermometerNoEntry) {
            return AtScenarioLine(line, "a reading without an entry needs fewer than 255 entries");
        }
    }
    // Each area's contents must fit its size.
    const Bytes contents[4] = {
        {}, BuildDatabaseArea(scenario), BuildReadingsArea(scenario), BuildPasswordArea(scenario)};
    // Areas 1 and 3 are settled first, because their sizes decide what remains for area 2. The sum
    // is kept in 64 bits.
    uint64_t fixed = 0;
    for (uint8_t area : {1, 3}) {
        const auto raw = scenario.rawAreas.find(area);
        // Raw bytes take the place of the built contents, so their length is what has to fit.
        const size_t needed = raw != scenario.rawAreas.end() ? raw->second.size() : contents[area].size();
        // Without a given size the area is exactly as long as its contents, so the test below can
        // fail only where an area-size line exists, and that line is the one reported.
        const uint64_t size = scenario.areaSizes[area].value_or(needed);
        if (needed > size) {
            return AtScenarioLine(lines.areaSizes[area], "area " + std::to_string(area) + " needs " +
                                                             std::to_string(needed) + " bytes but is " +
                                                             std::to_string(size) + " bytes long");
        }
        fixed += size;
    }
    const auto raw2 = scenario.rawAreas.find(2);
    const size_t needed2 = raw2 != scenario.rawAreas.end() ? raw2->second.size() : contents[2].size();
    // Area 2 gets what the other two leave of the capacity: 65536 with 4000 and 1000 taken leaves
    // 60536. If they take all of it or more, the size is 0; the comparison keeps the unsigned
    // subtraction from wrapping round to a huge size.
    const uint64_t size2 = scenario.areaSizes[2].value_or(scenario.capacity > fixed ? scenario.capacity - fixed : 0);
    if (needed2 > size2) {
        // Several lines can cause this fault, so the most specific one present is named: the size
        // of area 2, then its raw bytes, then the generation request, then the last written
        // reading, and the capacity if there is none of these.
        const size_t line = lines.areaSizes[2] != 0      ? lines.areaSizes[2]
                            : lines.rawAreas.contains(2) ? lines.rawAreas.at(2)
                            : lines.generation != 0      ? lines.generation
                            : !lines.readings.empty()    ? lines.readings.back()
                                                         : lines.capacity;
        return AtScenarioLine(line, "the readings need " + std::to_string(needed2) + " bytes but area 2 is " +
                                        std::to_string(size2) + " bytes long");
    }
    return std::nullopt;
}

} // namespace

// On failure the partly filled scenario is dropped and error holds the message, either from
// ReadScenario or from CheckWhole.
std::optional<ThermometerScenario> ReadThermometerScenario(std::string_view text, std::string& error) {
    ThermometerScenario scenario;
    Lines lines;
    ScenarioKeyLines shared;
    std::optional<Generation> generation;
    ScenarioKeys keys;
    keys.areas = 3;
    keys.refusable = ThermometerHasOneByteReply;
    // Keys missing here are meant to repeat. entry, sub, user and reading append to lists;
    // area-size refuses a second line for the same area itself; a later wait-item for the same
    // item replaces the earlier value. A new key with a single value belongs in this list.
    keys.once = {"firmware",
                 "serial",
                 "variant",
                 "model-id",
                 "protocol",
                 "link-word",
                 "capacity",
                 "battery",
                 "item29",
                 "item2",
                 "reading-count",
                 "speed-mask",
                 "transfer-size",
                 "speed-fallback",
                 "text",
                 "timing",
                 "flags",
                 "scale",
                 "name-limits",
                 "initialised",
                 "order",
                 "top",
                 "generate-readings",
                 "link-check",
                 "updates",
                 "link-word-step",
                 "serial-after-update"};
    // Handles the keys that belong to the thermometer. It writes straight into scenario and lines,
    // and reports a bad value by throwing ScenarioError without a line number of its own.
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t lineNumber) {
        if (key == "firmware") {
            std::tie(scenario.firmwareMajor, scenario.firmwareMinor) = line.Version("firmware", 99);
        } else if (key == "serial") {
            for (uint8_t& byte : scenario.serial) {
                byte = line.HexByte("serial byte");
            }
        } else if (key == "serial-after-update") {
            // Read into a local array first, so the optional is set only once all four bytes have
            // been read.
            std::array<uint8_t, 4> serial{};
            for (uint8_t& byte : serial) {
                byte = line.HexByte("serial byte");
            }
            scenario.serialAfterUpdate = serial;
        } else if (key == "variant") {
            scenario.variantA = static_cast<uint8_t>(line.Number("variant", 255));
            scenario.variantB = static_cast<uint8_t>(line.Number("variant", 255));
        } else if (key == "model-id") {
            scenario.modelId = static_cast<uint16_t>(line.Number("model id", 0xFFFF));
        } else if (key == "protocol") {
            scenario.protocol = static_cast<uint8_t>(line.Number("protocol", 255));
        } else if (key == "link-word") {
            scenario.linkWord = static_cast<uint16_t>(line.Number("link word", 0xFFFF));
        } else if (key == "capacity") {
            scenario.capacity = static_cast<uint32_t>(line.Number("capacity", 0xFFFFFF));
            lines.capacity = lineNumber;
        } else if (key == "battery") {
            scenario.battery = static_cast<int16_t>(line.Signed("battery", INT16_MIN, INT16_MAX));
        } else if (key == "item29") {
            scenario.item29 = static_cast<uint8_t>(line.Number("item29", 255));
        } else if (key == "item2") {
            scenario.item2 = static_cast<uint8_t>(line.Number("item2", 255));
        } else if (key == "reading-count") {
            scenario.readingCount = static_cast<uint32_t>(line.Number("reading count", 0xFFFFFFFF));
        } else if (key == "speed-mask") {
            scenario.speedMask = static_cast<uint8_t>(line.Number("speed mask", 255));
        } else if (key == "transfer-size") {
            scenario.transferSize = static_cast<uint16_t>(line.Number("transfer size", 0xFFFF));
        } else if (key == "speed-fallback") {
            scenario.speedFallbackMs = static_cast<uint32_t>(line.Number("speed fallback", 3600000));
        } else if (key == "text") {
            scenario.text = line.Quoted("text");
            if (scenario.text.size() > 64) {
                throw ScenarioError("the text is longer than 64 bytes");
            }
        } else if (key == "timing") {
            for (uint8_t& value : scenario.timing) {
                value = static_cast<uint8_t>(line.Number("timing value", 255));
            }
        } else if (key == "flags") {
            scenario.flags = static_cast<uint8_t>(line.Number("flags", 255));
            scenario.flags2 = static_cast<uint8_t>(line.Number("flags", 255));
            // The scale has its own field, and letting bit 7 in here would give two sources for
            // one setting. Instead of flags 0x8C, the text gives 0x0C together with "scale
            // fahrenheit".
            if ((scenario.flags & 0x80) != 0) {
                throw ScenarioError("bit 7 of the first flags byte is the scale: give it with 'scale'");
            }
        } else if (key == "scale") {
            scenario.fahrenheit = line.Switch("scale", "fahrenheit", "celsius");
        } else if (key == "name-limits") {
            for (uint8_t& limit : scenario.nameLimits) {
                limit = static_cast<uint8_t>(line.Number("name limit", 255));
            }
        } else if (key == "initialised") {
            // Major and minor share one byte, four bits each, hence the limit of 15: version 2.3
            // becomes 0x23.
            const auto [major, minor] = line.Version("initialised version", 15);
            scenario.initialised = static_cast<uint8_t>(major << 4 | minor);
        } else if (key == "order") {
            scenario.manualOrder = line.Switch("order", "manual", "alphabetical");
        } else if (key == "top") {
            scenario.locationsFirst = line.Switch("top", "locations", "products");
        } else if (key == "entry") {
            ThermometerEntry entry;
            entry.name = line.Quoted("entry name");
            if (entry.name.size() > 255) {
                throw ScenarioError("an entry name is longer than 255 bytes");
            }
            // Readings refer to entries by a one-byte index that counts from 1, so 255 is the most
            // that can be named. The same bound holds for sub-entries, corrective actions and
            // users.
            if (scenario.entries.size() >= 255) {
                throw ScenarioError("more than 255 entries");
            }
            scenario.entries.push_back(std::move(entry));
            // Opens the list of line numbers for the new entry's sub-entries; without it the sub
            // branch would file its line under the previous entry.
            lines.subs.emplace_back();
        } else if (key == "sub") {
            // A sub-entry names no owner and joins the latest entry, so the order of entry and sub
            // lines carries meaning.
            if (scenario.entries.empty()) {
                throw ScenarioError("a sub-entry before the first entry");
            }
            ThermometerSubEntry sub;
            sub.name = line.Quoted("sub-entry name");
            // The settings may come in any order or be left out. A repeated setting replaces the
            // earlier value, except action, which appends; the order of the actions gives the
            // index that readings refer to.
            while (!line.Done()) {
                const std::string option = line.Word("sub-entry setting");
                if (option == "upper") {
                    sub.upper = ReadTemperature(line, "upper limit");
                } else if (option == "lower") {
                    sub.lower = ReadTemperature(line, "lower limit");
                } else if (option == "alarms") {
                    sub.alarms = static_cast<uint8_t>(line.Number("alarms", 255));
                } else if (option == "delay") {
                    sub.delay = static_cast<uint8_t>(line.Number("delay", 255));
                } else if (option == "action") {
                    sub.actions.push_back(line.Quoted("corrective action"));
                    if (sub.actions.size() > 255) {
                        throw ScenarioError("more than 255 corrective actions");
                    }
                } else {
                    throw ScenarioError("unknown sub-entry setting '" + option + "'");
                }
            }
            if (scenario.entries.back().subs.size() >= 255) {
                throw ScenarioError("more than 255 sub-entries in one entry");
            }
            scenario.entries.back().subs.push_back(std::move(sub));
            lines.subs.back().push_back(lineNumber);
        } else if (key == "user") {
            ThermometerUser user;
            user.name = line.Quoted("user name");
            if (user.name.size() > 20) {
                throw ScenarioError("a user name is longer than 20 bytes");
            }
            while (!line.Done()) {
                const std::string option = line.Word("user setting");
                if (option == "pin") {
                    // The PIN is kept as text and not as a number, so leading zeros survive: 0042
                    // stays four digits long.
                    user.pin = line.Word("PIN");
                    if (user.pin.size() > 8 ||
                        !std::all_of(user.pin.begin(), user.pin.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                        throw ScenarioError("a PIN is one to eight digits");
                    }
                } else if (option == "password") {
                    user.password = line.Quoted("password");
                    if (user.password.size() > 16) {
                        throw ScenarioError("a password is longer than 16 bytes");
                    }
                } else if (option == "flags") {
                    user.flags = static_cast<uint16_t>(line.Number("user flags", 0xFFFF));
                } else {
                    throw ScenarioError("unknown user setting '" + option + "'");
                }
            }
            if (scenario.users.size() >= 255) {
                throw ScenarioError("more than 255 users");
            }
            scenario.users.push_back(std::move(user));
        } else if (key == "reading") {
            // The first five values are required and go by position. The indexes are taken as any
            // byte value here, since entries and users may still follow further down in the text.
            ThermometerReading reading;
            reading.entry = static_cast<uint8_t>(line.Number("entry index", 255));
            reading.sub = static_cast<uint8_t>(line.Number("sub-entry index", 255));
            reading.user = static_cast<uint8_t>(line.Number("user index", 255));
            reading.temperature = ReadTemperature(line, "temperature");
            reading.time = ThermometerSeconds(line.Date("time"));
            if (!line.Done()) {
                if (line.Word("reading setting") != "action") {
                    throw ScenarioError("a reading ends with 'action N' or nothing");
                }
                reading.action = static_cast<uint8_t>(line.Number("corrective action index", 255));
            }
            scenario.readings.push_back(reading);
            lines.readings.push_back(lineNumber);
        } else if (key == "generate-readings") {
            // Only the request is recorded now. The readings are made after the last line, when
            // the firmware, entries and users are all known, so the place of this line in the text
            // makes no difference.
            Generation& request = generation.emplace();
            request.line = lineNumber;
            lines.generation = lineNumber;
            request.count = line.Number("reading count", 100000);
            while (!line.Done()) {
                const std::string option = line.Word("generation setting");
                if (option == "seed") {
                    request.seed = line.Number("seed", UINT64_MAX);
                } else if (option == "from") {
                    request.from = line.Date("first time");
                } else if (option == "every") {
                    request.every = line.Number("seconds between readings", 31536000);
                } else {
                    throw ScenarioError("unknown generation setting '" + option + "'");
                }
            }
        } else if (key == "area-size") {
            // Index 0 of the size array stays unused, so that areas can be looked up by their own
            // number; the text therefore can't set it.
            const uint64_t area = line.Number("area", 3);
            if (area == 0) {
                throw ScenarioError("the areas are 1, 2 and 3");
            }
            if (scenario.areaSizes[area]) {
                throw ScenarioError("a second size for area " + std::to_string(area));
            }
            scenario.areaSizes[area] = static_cast<uint32_t>(line.Number("area size", 0xFFFFFF));
            lines.areaSizes[area] = lineNumber;
        } else if (key == "link-check") {
            scenario.checkLinkWord = line.Switch("link check", "on", "off");
        } else if (key == "link-word-step") {
            scenario.linkWordStep = static_cast<uint16_t>(line.Number("link word step", 0xFFFF));
        } else if (key == "updates") {
            scenario.strictUpdates = line.Switch("updates", "strict", "lenient");
        } else if (key == "wait-item") {
            const uint8_t item = static_cast<uint8_t>(line.Number("wait item", 31));
            scenario.waitItems[item] = static_cast<uint32_t>(line.Number("wait", 600000));
        } else {
            UnknownScenarioKey(key);
        }
    };
    if (!ReadScenario(text, keys, scenario, family, error, &shared)) {
        return std::nullopt;
    }
    lines.rawAreas = shared.areas;
    // Must run before CheckWhole, so that the generated readings are also tested for their years
    // and for fitting into area 2.
    if (generation) {
        Generate(*generation, scenario);
    }
    if (std::optional<std::string> fault = CheckWhole(scenario, lines)) {
        error = *fault;
        return std::nullopt;
    }
    return scenario;
}

namespace {

// The reverse of ReadTemperature. The sign is written apart from the digits because -5 / 10 is 0
// and would lose it: -5 has to come out as "-0.5". Working in int lets -32768 be negated, giving
// "-3276.8".
std::string Tenths(int16_t tenths) {
    const int value = tenths;
    const int magnitude = value < 0 ? -value : value;
    return std::string(value < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

} // namespace

// Writes the state as it stands and not how it came about: generated readings appear as ordinary
// reading lines, with no generate-readings line, so nothing is drawn again when the text is read.
// A field added to the scenario needs a line here as well as a key in the reader, or it is lost on
// saving.
std::string WriteThermometerScenario(const ThermometerScenario& s) {
    std::string out = "# A simulated thermometer's state; see tools/thermometer/README-thermometer.md.\n";
    const auto line = [&](const std::string& text) { out += text + "\n"; };
    char serial[32];
    // Four two-digit bytes with three spaces take 11 characters and the final null, so the buffer
    // has room to spare; it is used again for the serial after an update.
    std::snprintf(serial, sizeof serial, "%02X %02X %02X %02X", s.serial[0], s.serial[1], s.serial[2], s.serial[3]);

    line("\n# identity");
    line("firmware " + std::to_string(s.firmwareMajor) + "." + std::to_string(s.firmwareMinor));
    line(std::string("serial ") + serial);
    if (s.serialAfterUpdate) {
        const std::array<uint8_t, 4>& next = *s.serialAfterUpdate;
        std::snprintf(serial, sizeof serial, "%02X %02X %02X %02X", next[0], next[1], next[2], next[3]);
        line(std::string("serial-after-update ") + serial);
    }
    line("variant " + std::to_string(s.variantA) + " " + std::to_string(s.variantB));
    line("model-id " + std::to_string(s.modelId));
    line("protocol " + std::to_string(s.protocol));
    line("link-word " + ScenarioHex(s.linkWord));
    line("capacity " + std::to_string(s.capacity));
    line("battery " + std::to_string(s.battery));
    line("item29 " + std::to_string(s.item29));
    line("item2 " + std::to_string(s.item2));
    // Written only if it was set. Writing the current number of readings instead would fix a value
    // that is otherwise left to follow the list.
    if (s.readingCount) {
        line("reading-count " + std::to_string(*s.readingCount));
    }

    line("\n# link");
    line("speed-mask " + ScenarioHex(s.speedMask));
    line("transfer-size " + std::to_string(s.transferSize));
    line("speed-fallback " + std::to_string(s.speedFallbackMs));
    line("link-check " + std::string(s.checkLinkWord ? "on" : "off"));
    line("link-word-step " + std::to_string(s.linkWordStep));
    line("updates " + std::string(s.strictUpdates ? "strict" : "lenient"));
    for (const auto& [item, wait] : s.waitItems) {
        line("wait-item " + std::to_string(item) + " " + std::to_string(wait));
    }

    line("\n# clock and settings");
    line("text " + ScenarioQuoted(s.text));
    line("timing " + std::to_string(s.timing[0]) + " " + std::to_string(s.timing[1]) + " " +
         std::to_string(s.timing[2]));
    // Bit 7 is masked out because the reader refuses a flags line that has it set; the scale line
    // below carries that setting.
    line("flags " + ScenarioHex(s.flags & 0x7F) + " " + ScenarioHex(s.flags2));
    line("scale " + std::string(s.fahrenheit ? "fahrenheit" : "celsius"));
    line("name-limits " + std::to_string(s.nameLimits[0]) + " " + std::to_string(s.nameLimits[1]) + " " +
         std::to_string(s.nameLimits[2]) + " " + std::to_string(s.nameLimits[3]));

    line("\n# database");
    // Splits the byte into its two halves again: 0x23 is written as 2.3.
    line("initialised " + std::to_string(s.initialised >> 4) + "." + std::to_string(s.initialised & 0x0F));
    line("order " + std::string(s.manualOrder ? "manual" : "alphabetical"));
    line("top " + std::string(s.locationsFirst ? "locations" : "products"));
    for (const ThermometerEntry& entry : s.entries) {
        line("entry " + ScenarioQuoted(entry.name));
        // The sub-entries have to follow their own entry directly, since the reader attaches them
        // to the latest one.
        for (const ThermometerSubEntry& sub : entry.subs) {
            std::string text = "sub " + ScenarioQuoted(sub.name) + " upper " + Tenths(sub.upper) + " lower " +
                               Tenths(sub.lower) + " alarms " + std::to_string(sub.alarms) + " delay " +
                               std::to_string(sub.delay);
            for (const Bytes& action : sub.actions) {
                text += " action " + ScenarioQuoted(action);
            }
            line(text);
        }
    }

    line("\n# users");
    for (const ThermometerUser& user : s.users) {
        std::string text = "user " + ScenarioQuoted(user.name);
        // A PIN setting without digits would make the reader take the next word, "password", for
        // the PIN and refuse the line, so a user without a PIN gets no such setting.
        if (!user.pin.empty()) {
            text += " pin " + user.pin;
        }
        line(text + " password " + ScenarioQuoted(user.password) + " flags " + ScenarioHex(user.flags));
    }

    line("\n# readings");
    for (const ThermometerReading& reading : s.readings) {
        // The values stand in the order the reader takes them by position: entry, sub-entry, user,
        // temperature, time. An entry of 0 is written as 0 and not as the byte it is stored with
        // in area 2.
        std::string text = "reading " + std::to_string(reading.entry) + " " + std::to_string(reading.sub) + " " +
                           std::to_string(reading.user) + " " + Tenths(reading.temperature) + " " +
                           ScenarioDate(ThermometerDateOf(reading.time));
        // Left out when 0, which is also what the reader assumes for a line that ends after the
        // time.
        if (reading.action != 0) {
            text += " action " + std::to_string(reading.action);
        }
        line(text);
    }

    line("\n# memory");
    for (uint8_t area = 1; area <= 3; ++area) {
        // A size that was never given stays out of the text, so it is worked out afresh from the
        // contents or the capacity when the text is read.
        if (s.areaSizes[area]) {
            line("area-size " + std::to_string(area) + " " + std::to_string(*s.areaSizes[area]));
        }
    }

    line("\n# clock, rate, raw bytes and faults");
    // Adds the settings inherited from ScenarioBasics, which the lines above leave out.
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools
