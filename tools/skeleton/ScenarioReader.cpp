/*
 * Walks the text of a scenario line by line and fills the ScenarioBasics from the shared keys.
 * Each line becomes a ScenarioLine; ReadSharedKey tries its key first, and a key it does not take
 * goes to the family's reader. Along the way the first line of most keys is noted, so that a later
 * check of the whole scenario can point to it with AtScenarioLine. Errors travel as exceptions
 * within a line and are turned into the error text and a false result at the loop.
 */
#include "tools/skeleton/ScenarioReader.h"

#include <algorithm>
#include <exception>

namespace kx::tools {

namespace {

bool IsLineRate(uint64_t rate) {
    return (rate == 1200 || rate == 2400 || rate == 4800 || rate == 9600 || rate == 19200 || rate == 38400 ||
            rate == 57600 || rate == 115200);
}

// "1, 2 and 3" for 3; "1" for 1.
std::string AreaList(uint8_t areas) {
    // For 2 areas the loop runs once and gives "1 and 2".
    std::string text = "1";
    for (unsigned area = 2; area <= areas; ++area) {
        text += (area == areas ? " and " : ", ") + std::to_string(area);
    }
    return text;
}

// The number of an area or tag line and its hex bytes, added to what earlier lines gave.
void ReadNumberedBytes(ScenarioLine& line, std::map<uint8_t, Bytes>& into, uint8_t number,
                       std::map<uint8_t, size_t>& lines, size_t lineNumber, const char* what) {
    // This creates the entry even when no bytes follow, so "area 1" alone leaves an empty list in
    // the map, which differs from no entry.
    Bytes& bytes = into[number];
    const Bytes more = line.HexRun(what);
    bytes.insert(bytes.end(), more.begin(), more.end());
    // emplace does nothing when the number is already there, so the first line's number stays.
    lines.emplace(number, lineNumber);
}

// A line whose key is one of the shared ones; false when the key is the family's.
bool ReadSharedKey(const std::string& key, ScenarioLine& line, size_t lineNumber, const ScenarioKeys& keys,
                   ScenarioBasics& basics, ScenarioKeyLines& lines) {
    if (key == "clock") {
        basics.clock = line.Date("clock");
        lines.clock = lineNumber;
    } else if (key == "start-rate") {
        const uint64_t rate = line.Number("start rate", 115200);
        if (!IsLineRate(rate)) {
            throw ScenarioError("start rate " + std::to_string(rate) + " is not one of 1200 to 115200");
        }
        basics.startRate = static_cast<uint32_t>(rate);
        lines.startRate = lineNumber;
    } else if (key == "reply-delay") {
        basics.replyDelayMs = static_cast<uint32_t>(line.Number("reply delay", 600000));
    } else if (key == "area" && keys.areas != 0) {
        // Number checks only the upper end, so 0 has to be refused separately.
        const uint64_t area = line.Number("area", keys.areas);
        if (area == 0) {
            throw ScenarioError(keys.areas == 1 ? "the only area is 1" : "the areas are " + AreaList(keys.areas));
        }
        ReadNumberedBytes(line, basics.rawAreas, static_cast<uint8_t>(area), lines.areas, lineNumber, "area byte");
    } else if (key == "tag" && keys.tags) {
        const uint8_t code = static_cast<uint8_t>(line.Number("tag code", 255));
        ReadNumberedBytes(line, basics.tags, code, lines.tags, lineNumber, "tag byte");
    } else if (key == "reply") {
        const uint8_t code = line.HexByte("reply code");
        Bytes& bytes = basics.rawReplies[code];
        const Bytes more = line.HexRun("reply byte");
        bytes.insert(bytes.end(), more.begin(), more.end());
    } else if (key == "fault") {
        basics.faults.push_back(ReadReplyFaultRule(line, keys.refusable));
    } else {
        // An area line for a family without areas, or a tag line for one without tags, ends up
        // here too and is offered to the family.
        return false;
    }
    return true;
}

} // namespace

void UnknownScenarioKey(const std::string& key) {
    throw ScenarioError("unknown key '" + key + "'");
}

std::string AtScenarioLine(size_t line, const std::string& what) {
    return line == 0 ? what : "line " + std::to_string(line) + ": " + what;
}

bool ReadScenario(std::string_view text, const ScenarioKeys& keys, ScenarioBasics& basics,
                  const FamilyKeyReader& family, std::string& error, ScenarioKeyLines* lines) {
    static const std::set<std::string> kSharedOnce = {"clock", "start-rate", "reply-delay"};
    ScenarioKeyLines ownLines;
    // Without a caller's `lines` the numbers go into a local, so the code below need not test the
    // pointer.
    ScenarioKeyLines& keyLines = lines ? *lines : ownLines;
    std::set<std::string> seen;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view raw = text.substr(0, end);
        // The last line may lack its line feed; end + 1 would then lie past the text, and
        // remove_prefix must not go beyond it.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        try {
            ScenarioLine line(raw);
            if (line.Empty() || line.Peek().starts_with('#')) {
                continue;
            }
            const std::string key = line.Word("key");
            // The insert runs only for keys limited to one line, so repeatable keys such as fault
            // never enter `seen`.
            if ((kSharedOnce.contains(key) || keys.once.contains(key)) && !seen.insert(key).second) {
                throw ScenarioError("a second '" + key + "' line");
            }
            if (!ReadSharedKey(key, line, lineNumber, keys, basics, keyLines)) {
                if (!family) {
                    UnknownScenarioKey(key);
                }
                keyLines.family.emplace(key, lineNumber);
                family(key, line, lineNumber);
            }
            line.ExpectEnd();
        } catch (const std::exception& fault) {
            // What was read before the error stays in basics, so after a false result it is partly
            // filled.
            error = AtScenarioLine(lineNumber, fault.what());
            return false;
        }
    }
    return true;
}

} // namespace kx::tools
