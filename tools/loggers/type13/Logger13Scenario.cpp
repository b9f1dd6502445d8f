/*
 * Reads a scenario text into a Logger13Scenario and writes one back as text in the same keys. The
 * shared ScenarioReader goes through the lines and passes this family's keys to a callback that
 * fills the memory settings. What depends on the whole text waits until then: merging the two
 * kinds of fault line, appending generated readings, attaching raw areas, and the check of the
 * settings, whose message is traced back to a line. Parsing helpers report bad input by throwing
 * ScenarioError, while ReadLogger13Scenario itself returns nothing and fills in the error text.
 * Fault rules end up in one ordered list, and the writer prints that list.
 */
#include "tools/loggers/type13/Logger13Scenario.h"

#include "tools/loggers/type13/Logger13Frame.h"
#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace kx::tools::logger13 {

namespace {

// The most readings a scenario lists or generates (item 24 counts to 32767).
constexpr size_t kMostReadings = kMostCount;

bool IsOccurrence(const std::string& token) {
    // Only the first character is looked at; ReadOccurrence does the full check. The cast is
    // needed because isdigit is undefined for negative char values.
    return token == "*" || (!token.empty() && std::isdigit(static_cast<unsigned char>(token[0])));
}

// N, N+ or * (every one, the default when no occurrence is given).
void ReadOccurrence(ScenarioLine& line, uint32_t& from, bool& onward) {
    // With no occurrence, or with *, both outputs keep what the caller set, so the caller's
    // initial values are the meaning of "every one".
    if (!IsOccurrence(line.Peek())) {
        return;
    }
    std::string text = line.Word("occurrence");
    if (text == "*") {
        return;
    }
    // A bare N clears the flag: "3" is the third match alone, "3+" the third and those after it.
    // The text cannot be empty here, as IsOccurrence has accepted it.
    onward = text.back() == '+';
    if (onward) {
        text.pop_back();
    }
    uint32_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing with the end of the text refuses trailing characters, such as the x of "3x", at
    // which from_chars merely stops.
    if (result != std::errc() || end != text.data() + text.size() || value == 0) {
        throw ScenarioError("bad occurrence (N, N+ or *, counted from 1)");
    }
    from = value;
}

std::string OccurrenceText(uint32_t from, bool onward) {
    // From 1 onward is every occurrence, so it is written as *; from 3 onward gives "3+", and the
    // third alone "3".
    return onward && from == 1 ? "*" : onward ? std::to_string(from) + "+" : std::to_string(from);
}

// @N (the main space, 0-2047) or @3:N (region 3, 0-255).
RequestPlace ReadPlace(const std::string& token) {
    RequestPlace place;
    std::string_view text(token);
    // Drops the @ that the caller has already seen; an empty token must not come here. "@3" is
    // then address 3 of the main space, and "@3:3" the same address in region 3.
    text.remove_prefix(1);
    if (text.starts_with("3:")) {
        place.region3 = true;
        text.remove_prefix(2);
    }
    // The limit follows the space, so @3:255 is accepted and @3:256 refused.
    const uint32_t most = place.region3 ? kRegion3Size - 1 : kMainSize - 1;
    uint32_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result != std::errc() || end != text.data() + text.size() || value > most) {
        throw ScenarioError("bad address '" + token + "' (@N for 0-2047, @3:N for region 3's 0-255)");
    }
    place.address = static_cast<uint16_t>(value);
    return place;
}

bool PicksReads(const RequestFault& f) {
    // True when the rule can meet a read at all: both the sort and the first byte, where one is
    // given, must allow it. A rule for * passes here and in PicksWrites.
    return f.sort != RequestSort::Write && (!f.firstByte || *f.firstByte == kRead);
}
bool PicksWrites(const RequestFault& f) {
    return f.sort != RequestSort::Read && (!f.firstByte || *f.firstByte != kRead);
}

// Refuses rules that could never act on this logger's replies, so that a scenario with such a
// fault fails when it is read. A rule that can meet both reads and writes passes, even if its
// fault suits only one of them.
void CheckRequestFault(const RequestFault& f) {
    if (f.fault.kind == ReplyFaultKind::Unreversed) {
        throw ScenarioError("nothing on this logger's wire is bit-reversed");
    }
    // The shared kind is considered here only when there is no fault of the family's own.
    if (f.own == OwnFaultKind::None && f.fault.kind == ReplyFaultKind::Refuse && !PicksWrites(f)) {
        throw ScenarioError("only a write (its one-byte acknowledgement) can be refused");
    }
    if (f.own == OwnFaultKind::Acknowledge && !PicksWrites(f)) {
        throw ScenarioError("only a write is acknowledged");
    }
    if (f.own == OwnFaultKind::HeaderBits && !PicksReads(f)) {
        throw ScenarioError("only a read reply has a header");
    }
}

// A decimal with at most one place ("2.5", "-2", "30.0"), in tenths.
int64_t ReadTenths(ScenarioLine& line, const char* what) {
    const std::string text = line.Word(what);
    std::string_view digits(text);
    const bool negative = digits.starts_with('-');
    if (negative) {
        // The sign is taken off first and put back at the end, because "-0.5" has a whole part of
        // 0 that could not carry it. The result is -5.
        digits.remove_prefix(1);
    }
    const size_t point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    // A missing point counts as ".0". An empty part on either side of a point is refused below, so
    // "2." and ".5" are both errors.
    const std::string_view tenth = point == std::string_view::npos ? std::string_view("0") : digits.substr(point + 1);
    int64_t value = 0;
    const auto [end, result] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
    if (whole.empty() || result != std::errc() || end != whole.data() + whole.size() || value > 100000 ||
        tenth.size() != 1 || !std::isdigit(static_cast<unsigned char>(tenth[0]))) {
        throw ScenarioError(std::string(what) + " is a number with at most one decimal place, not '" + text + "'");
    }
    // Whole numbers throughout, so there is no rounding: "2.5" becomes 2 * 10 + 5 = 25.
    value = value * 10 + (tenth[0] - '0');
    return negative ? -value : value;
}

std::string TenthsText(uint8_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The line of the index-th `fault` line of the text (0: none).
size_t FaultLine(std::string_view text, size_t index) {
    // Goes through the text again to find the line number, counting lines from 1 and fault lines
    // from 0.
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may have no newline, and the bound keeps the removal within the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        // "fault" must end the line or be followed by a blank or tab, which leaves out "fault-on".
        // The index is tested last, so short-circuiting counts it down on real fault lines only.
        if (first != std::string_view::npos && line.substr(first).starts_with("fault") &&
            (line.size() == first + 5 || line[first + 5] == ' ' || line[first + 5] == '\t') && index-- == 0) {
            return number;
        }
    }
    return 0;
}

} // namespace

std::string RequestFaultText(const RequestFault& f) {
    std::string out = f.sort == RequestSort::Read ? "read" : f.sort == RequestSort::Write ? "write" : "*";
    // A first byte replaces the word for the sort, as the reader takes one selector word; a write
    // of one byte comes out as "07".
    if (f.firstByte) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", *f.firstByte);
        out = hex;
    }
    if (f.at) {
        out += std::string(" @") + (f.at->region3 ? "3:" : "") + std::to_string(f.at->address);
    }
    // The occurrence is always written, even when it is *, so the text does not lean on the
    // reader's default.
    out += " " + OccurrenceText(f.from, f.onward) + " ";
    switch (f.own) {
    case OwnFaultKind::Acknowledge:
        return out + "ack " + ScenarioHex(f.value);
    case OwnFaultKind::HeaderBits:
        return out + "header-bits " + ScenarioHex(f.value);
    case OwnFaultKind::None:
        break;
    }
    return out + DescribeReplyFault(f.fault);
}

// Reads a selector, an optional @address, an optional occurrence and then the fault. The fault
// kind decides which of two parsers takes the occurrence and what follows it.
RequestFault ReadRequestFault(ScenarioLine& line) {
    RequestFault f;
    const std::string selector = line.Word("request (read, write, *, or a first byte in hex)");
    if (selector == "read") {
        f.sort = RequestSort::Read;
    } else if (selector == "write") {
        f.sort = RequestSort::Write;
    } else if (ScenarioLine::IsHexByte(selector)) {
        // The selector has passed IsHexByte, so the value fits in a byte.
        const uint8_t first = static_cast<uint8_t>(std::stoul(selector, nullptr, 16));
        if (first != kRead && (first < kFirstWrite || first > kLastWrite)) {
            throw ScenarioError("a request's first byte is 86 (a read) or 07 to 0E (a write of 1 to 8 bytes)");
        }
        f.firstByte = first;
    } else if (selector != "*") {
        throw ScenarioError("bad request '" + selector + "' (read, write, *, or a first byte in hex)");
    }
    if (line.Peek().starts_with('@')) {
        f.at = ReadPlace(line.Word("address"));
    }
    std::vector<std::string> rest;
    // The kind may stand behind an occurrence, out of reach of a look at the next word alone, so
    // the remaining words are collected before a parser is chosen.
    while (!line.Done()) {
        rest.push_back(line.Word("fault"));
    }
    const size_t kindAt = !rest.empty() && IsOccurrence(rest[0]) ? 1 : 0;
    const std::string kind = kindAt < rest.size() ? rest[kindAt] : "";
    if (kind == "ack" || kind == "header-bits") {
        std::string text;
        for (const std::string& token : rest) {
            text += token + " ";
        }
        // The words are put back into a line of their own, so that occurrence, kind and value can
        // be read in sequence and anything left over refused.
        ScenarioLine own(text);
        ReadOccurrence(own, f.from, f.onward);
        own.Word("fault kind");
        f.own = kind == "ack" ? OwnFaultKind::Acknowledge : OwnFaultKind::HeaderBits;
        f.value = own.Byte(kind == "ack" ? "acknowledgement byte" : "header bits");
        if (f.own == OwnFaultKind::Acknowledge && f.value == kAcknowledgement) {
            throw ScenarioError("an ack fault sends another byte than 13");
        }
        if (f.own == OwnFaultKind::HeaderBits && f.value == 0) {
            throw ScenarioError("header bits: at least one bit");
        }
        own.ExpectEnd();
    } else {
        // The shared parser expects a request selector first. The * fills that place, and a rest
        // of "2 X" is handed over as "* 2 X"; the real selector and address are already in f.
        std::string text = "*";
        for (const std::string& token : rest) {
            text += " " + token;
        }
        ScenarioLine shared(text);
        const ReplyFaultRule rule = ReadReplyFaultRule(shared);
        f.from = rule.from;
        f.onward = rule.onward;
        f.fault = rule.fault;
    }
    // Comes last because it needs the sort, the first byte and the fault together.
    CheckRequestFault(f);
    return f;
}

RequestFault FromReplyFaultRule(const ReplyFaultRule& rule) {
    RequestFault f;
    // The sort and address keep their defaults, the same state a * selector without an address
    // leaves, so only the command narrows the rule.
    f.firstByte = rule.command;
    f.from = rule.from;
    f.onward = rule.onward;
    f.fault = rule.fault;
    return f;
}

std::optional<Logger13Scenario> ReadLogger13Scenario(std::string_view text, std::string& error) {
    Logger13Scenario scenario;
    Logger13Settings& m = scenario.memory;
    ScenarioKeys keys;
    keys.areas = 4;
    keys.tags = false;
    // A write has the one-byte acknowledgement a refusal replaces.
    keys.refusable = [](uint8_t command) { return command >= kFirstWrite && command <= kLastWrite; };
    // The keys table, reading, item and fault-on are left out of this list, as their lines add up.
    keys.once = {"type",         "firmware",  "layout",      "status",   "scale",
                 "control-bits", "serial",    "description", "password", "password-switches",
                 "use-limit",    "use-count", "interval",    "start",    "start-delay",
                 "limit",        "zone",      "thresholds",  "span",     "sensor-flags",
                 "sensor-items", "generate",  "mark",        "wrap",     "current",
                 "logging",      "run-since", "armed"};
    // Fault-on rules with the count of fault lines before them, to keep the order of the lines.
    std::vector<std::pair<size_t, RequestFault>> own;
    // Held until the whole text is read, so generated readings follow the listed ones wherever the
    // generate line stands.
    std::optional<std::pair<uint32_t, uint32_t>> generate; // count, seed
    bool typeGiven = false;
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t) {
        if (key == "type") {
            scenario.type = static_cast<uint8_t>(line.Number("type", 14));
            typeGiven = true;
            if (scenario.type == 13) {
                m.variant = 0;
            } else if (scenario.type == 14) {
                // A type 14 without a variant gets 1, because variant 0 in item 11 means type 13.
                m.variant = line.Done() ? 1 : line.Byte("variant", 15);
                if (m.variant == 0) {
                    throw ScenarioError("a type-14 logger has a variant of 1 to 15 (0 is type 13)");
                }
            } else {
                throw ScenarioError("the type is 13 or 14");
            }
        } else if (key == "firmware") {
            const auto [major, minor] = line.Version("firmware version", 15);
            // Each part fits a nibble: version 1.0 is stored as 0x10.
            m.firmware = static_cast<uint8_t>(major << 4 | minor);
        } else if (key == "layout") {
            m.layout = line.Byte("layout version", 15);
        } else if (key == "status") {
            m.status = line.Byte("status byte");
        } else if (key == "scale") {
            m.celsius = line.Switch("scale", "celsius", "fahrenheit");
        } else if (key == "control-bits") {
            m.controlBits = line.Byte("control bits");
        } else if (key == "serial") {
            const Bytes bytes = line.HexRun("serial byte");
            if (bytes.size() != 4) {
                throw ScenarioError("a serial number is four hex bytes, b0 to b3");
            }
            m.serial = std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]};
        } else if (key == "description") {
            m.description = line.Text("description", 16);
        } else if (key == "password") {
            const Bytes digits = line.Text("password", 4);
            for (const uint8_t digit : digits) {
                if (digit < '0' || digit > '9') {
                    throw ScenarioError("a password holds decimal digits only (at most 4)");
                }
            }
            m.password = std::string(digits.begin(), digits.end());
        } else if (key == "password-switches") {
            m.switch0 = line.Number("password switch 0 (item 37 bit 5)", 1) != 0;
            m.switch1 = line.Number("password switch 1 (item 37 bit 6)", 1) != 0;
        } else if (key == "use-limit") {
            m.useLimit = line.Switch("use limit", "on", "off");
            m.usesLeft = line.Byte("uses left", 127);
        } else if (key == "use-count") {
            m.useCount = line.Signed16("use count");
        } else if (key == "interval") {
            m.interval = line.Byte("interval in minutes");
        } else if (key == "start") {
            m.start = line.Date("start");
        } else if (key == "start-delay") {
            m.startDelay = line.Byte("start delay in minutes");
        } else if (key == "limit") {
            // The bound of 1868 also keeps the value within the signed 16 bits of item 25.
            m.limit = static_cast<int16_t>(line.Number("readings limit", kReadingsCapacity));
        } else if (key == "zone") {
            // The range is that of the six-bit two's complement field in which ZoneByte stores it.
            m.zone = static_cast<int>(line.Signed("time zone in half hours", -32, 31));
            if (!line.Done()) {
                if (line.Word("daylight") != "daylight") {
                    throw ScenarioError("after the zone only 'daylight'");
                }
                m.daylight = true;
            }
        } else if (key == "thresholds") {
            m.first = line.Byte("first threshold (raw count)");
            m.second = line.Byte("second threshold (raw count)");
        } else if (key == "span") {
            // Reduced to the item's byte at once: "2.5" is kept as 25 and "-2" as 1, so the
            // original span is not held anywhere.
            m.span = SpanByte(ReadTenths(line, "span"));
        } else if (key == "sensor-flags") {
            m.sensorFlags = line.Byte("sensor flags");
        } else if (key == "sensor-items") {
            std::array<uint8_t, 6> items{};
            for (uint8_t& item : items) {
                item = line.Byte("sensor item (items 1-6)", 15);
            }
            m.sensorItems = items;
        } else if (key == "table") {
            const Bytes more = line.HexRun("table byte");
            // Tested before the bytes are added, over all table lines so far, as each line
            // continues where the previous one stopped.
            if (m.table.size() + more.size() > kTableSize) {
                throw ScenarioError("the conversion table is longer than 116 bytes");
            }
            m.table.insert(m.table.end(), more.begin(), more.end());
        } else if (key == "reading") {
            if (line.Done()) {
                throw ScenarioError("a reading line holds one raw count or more");
            }
            while (!line.Done()) {
                // Tested for each value rather than each line, since one line may hold many.
                if (m.readings.size() >= kMostReadings) {
                    throw ScenarioError("more than " + std::to_string(kMostReadings) + " readings");
                }
                m.readings.push_back(line.Byte("reading (raw count)"));
            }
        } else if (key == "generate") {
            const uint32_t count = static_cast<uint32_t>(line.Number("readings", kMostReadings));
            const uint32_t seed = static_cast<uint32_t>(line.Number("seed", 0xFFFFFFFF));
            generate = std::pair(count, seed);
        } else if (key == "mark") {
            m.mark = line.Word16("mark (item 15)");
        } else if (key == "wrap") {
            m.wrapEnd = line.Word16("end address (item 12)");
        } else if (key == "item") {
            ItemWrite item;
            item.item = line.Byte("item id", 40);
            line.ItemValue(item.number, item.bytes);
            m.items.push_back(std::move(item));
        } else if (key == "current") {
            scenario.current = line.Byte("current reading (raw count)");
        } else if (key == "logging") {
            scenario.logging = line.Switch("logging", "on", "off");
        } else if (key == "run-since") {
            scenario.runSince = line.Date("run start");
            scenario.runCount = static_cast<uint32_t>(line.Number("readings taken", 0xFFFFFFFF));
        } else if (key == "armed") {
            scenario.armed = line.Date("armed start");
        } else if (key == "fault-on") {
            // The number of fault lines read so far is this rule's place among them; the merge
            // after reading depends on it.
            own.emplace_back(scenario.faults.size(), ReadRequestFault(line));
        } else {
            UnknownScenarioKey(key);
        }
    };
    ScenarioKeyLines lines;
    if (!ReadScenario(text, keys, scenario, family, error, &lines)) {
        return std::nullopt;
    }
    // Gives the error its line and returns the empty result, so a failed check can end the
    // function in one statement.
    const auto fail = [&](size_t line, const std::string& what) {
        error = AtScenarioLine(line, what);
        return std::nullopt;
    };
    // Needed because the assignment of raw areas below treats a number other than 4 and 1 as area
    // 3, and area 2 would land there.
    if (lines.areas.count(2)) {
        return fail(lines.areas.at(2), "area 2 is no memory area: the areas are 4 (the configuration and table "
                                       "from 0), 1 (the readings from 180) and 3 (region 3)");
    }
    // Fault lines and fault-on lines in one list, in the order given.
    for (size_t i = 0; i < scenario.faults.size(); ++i) {
        RequestFault rule = FromReplyFaultRule(scenario.faults[i]);
        try {
            CheckRequestFault(rule);
        } catch (const ScenarioError& bad) {
            return fail(FaultLine(text, i), bad.what());
        }
    }
    size_t next = 0;
    // Runs one step past the last fault line to take the fault-on rules after it. With fault A,
    // fault-on X, fault B, the rule X carries 1: step 0 adds A, and step 1 adds X before B.
    for (size_t i = 0; i <= scenario.faults.size(); ++i) {
        while (next < own.size() && own[next].first == i) {
            scenario.requestFaults.push_back(own[next++].second);
        }
        if (i < scenario.faults.size()) {
            scenario.requestFaults.push_back(FromReplyFaultRule(scenario.faults[i]));
        }
    }
    // The rules now live in requestFaults, and keeping them here too would hold each of them
    // twice.
    scenario.faults.clear();
    if (generate) {
        uint32_t seed = generate->second;
        for (uint32_t i = 0; i < generate->first; ++i) {
            // The limit covers listed and generated readings together.
            if (m.readings.size() >= kMostReadings) {
                return fail(lines.Family("generate"), "more than " + std::to_string(kMostReadings) + " readings");
            }
            m.readings.push_back(static_cast<uint8_t>(WalkStep(seed)));
        }
    }
    for (const auto& [area, bytes] : scenario.rawAreas) {
        (area == 4 ? m.area4 : area == 1 ? m.area1 : m.area3) = bytes;
    }
    // Checked only now, when generated readings and raw areas are in place, since their sizes are
    // part of the check.
    const std::string why = CheckLogger13Settings(m);
    if (!why.empty()) {
        // Gives the line of the first key in the list that the scenario used, or 0 when it used
        // none of them.
        const auto first = [&](std::initializer_list<const char*> keys) {
            for (const char* key : keys) {
                if (lines.Family(key)) {
                    return lines.Family(key);
                }
            }
            return size_t{0};
        };
        // The order of the tests matters. The message on area 4 also speaks of the table, so the
        // prefixes come first, and "mark" must go with "outside", because the message on too many
        // readings names the mark as well but belongs to the readings.
        size_t line = 0;
        if (why.starts_with("area ")) {
            line = lines.areas.count(static_cast<uint8_t>(why[5] - '0'))
                       ? lines.areas.at(static_cast<uint8_t>(why[5] - '0'))
                       : 0;
        } else if (why.starts_with("item ")) {
            line = first({"item"});
        } else if (why.find("mark") != std::string::npos && why.find("outside") != std::string::npos) {
            line = first({"mark"});
        } else if (why.find("table") != std::string::npos) {
            line = first({"table"});
        } else if (why.find("start") != std::string::npos) {
            line = first({"start"});
        } else if (why.find("wrapped memory") != std::string::npos) {
            line = first({"wrap"});
        } else {
            line = first({"generate", "reading", "wrap", "mark"});
        }
        return fail(line, why);
    }
    if (!typeGiven) {
        scenario.type = m.variant == 0 ? 13 : 14;
    }
    return scenario;
}

std::string WriteLogger13Scenario(const Logger13Scenario& s) {
    const auto number = [](int64_t value) { return std::to_string(value); };
    const Logger13Settings& m = s.memory;
    std::string out = "# A type-13/14 logger (kx-logger13).\n";
    // The variant is written for type 14 only, as the reader takes none after type 13.
    out += "type " + number(s.type) + (s.type == 14 ? " " + number(m.variant) : "") + "\n";
    out += "firmware " + number(m.firmware >> 4) + "." + number(m.firmware & 0x0F) + "\n";
    out += "layout " + number(m.layout) + "\n";
    out += "status " + ScenarioHex(m.status) + "\n";
    if (m.celsius) {
        out += std::string("scale ") + (*m.celsius ? "celsius\n" : "fahrenheit\n");
    }
    out += "control-bits " + ScenarioHex(m.controlBits) + "\n";
    if (m.serial) {
        AppendScenarioHexLines(out, "serial", Bytes(m.serial->begin(), m.serial->end()));
    }
    if (m.description) {
        out += "description " + ScenarioQuoted(*m.description) + "\n";
    }
    if (m.password) {
        out += "password " + ScenarioQuoted(Bytes(m.password->begin(), m.password->end())) + "\n";
    }
    // The switches are written as 0 or 1, the numbers the reader expects.
    out += "password-switches " + number(m.switch0) + " " + number(m.switch1) + "\n";
    out += std::string("use-limit ") + (m.useLimit ? "on " : "off ") + number(m.usesLeft) + "\n";
    if (m.useCount) {
        out += "use-count " + number(*m.useCount) + "\n";
    }
    out += "interval " + number(m.interval) + "\n";
    if (m.start) {
        out += "start " + ScenarioDate(*m.start) + "\n";
    }
    out += "start-delay " + number(m.startDelay) + "\n";
    out += "limit " + number(m.limit) + "\n";
    if (m.zone) {
        // Daylight saving has no key of its own: it is a word after the zone and goes unwritten
        // without one.
        out += "zone " + number(*m.zone) + (m.daylight ? " daylight\n" : "\n");
    }
    // The line takes both thresholds, so when only one is set the other is written as 0.
    if (m.first || m.second) {
        out += "thresholds " + number(m.first.value_or(0)) + " " + number(m.second.value_or(0)) + "\n";
    }
    if (m.span) {
        out += "span " + TenthsText(*m.span) + "\n";
    }
    if (m.sensorFlags) {
        out += "sensor-flags " + ScenarioHex(*m.sensorFlags) + "\n";
    }
    if (m.sensorItems) {
        out += "sensor-items";
        for (const uint8_t item : *m.sensorItems) {
            out += " " + number(item);
        }
        out += "\n";
    }
    if (!m.table.empty()) {
        AppendScenarioHexLines(out, "table", m.table);
    }
    // Breaks the readings into lines of 32. Generated ones are written out as values like the
    // rest, so the text has no generate line.
    for (size_t i = 0; i < m.readings.size(); i += 32) {
        out += "reading";
        for (size_t j = i; j < std::min(m.readings.size(), i + 32); ++j) {
            out += " " + number(m.readings[j]);
        }
        out += "\n";
    }
    out += "mark " + number(m.mark) + "\n";
    if (m.wrapEnd) {
        out += "wrap " + number(*m.wrapEnd) + "\n";
    }
    // Keeps the order of the items, because a later one overwrites an earlier one at the same
    // place, and keeps the form, number or bytes, in which each was given.
    for (const ItemWrite& item : m.items) {
        if (item.number) {
            out += "item " + number(item.item) + " " + number(*item.number) + "\n";
        } else {
            AppendScenarioHexLines(out, "item " + number(item.item) + " bytes", item.bytes);
        }
    }
    out += "current " + number(s.current) + "\n";
    out += std::string("logging ") + (s.logging ? "on\n" : "off\n");
    if (s.runSince) {
        out += "run-since " + ScenarioDate(*s.runSince) + " " + number(s.runCount) + "\n";
    }
    if (s.armed) {
        out += "armed " + ScenarioDate(*s.armed) + "\n";
    }
    // Rules that began as plain fault lines come out as fault-on lines too; their command, if any,
    // appears as the first byte in hex.
    for (const RequestFault& fault : s.requestFaults) {
        out += "fault-on " + RequestFaultText(fault) + "\n";
    }
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools::logger13
