/*
 * Turns scenario text into a Collector11Scenario and back, and builds the data groups it
 * describes. Reading first lifts the embedded group blocks out of the text, then lets the shared
 * reader walk the rest while a callback takes this collector's own keys and picks the blocks up
 * again in order; last, it builds each embedded logger once as a check. Blanking the blocks
 * instead of removing them keeps reported line numbers those of the whole file. The scenario keeps
 * its loggers as text, so BuildGroups can build them anew for the time it is given.
 */
#include "tools/Collector11Scenario.h"

#include "tools/Collector11Groups.h"
#include "tools/ScenarioLine.h"
#include "tools/ScenarioReader.h"
#include "tools/ScenarioWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>

namespace kx::tools::collector11 {

namespace {

// A `group` line's block: the lines up to its `end-group`, and the number of the group line.
struct GroupBlock {
    size_t line = 0;
    // Each line here ends in a line feed, and its k-th line is line `line` + k of the whole file.
    std::string text;
};

// The first token of a line as the scenario reader sees its key; empty for a blank line or one it cannot cut.
std::string KeyOf(std::string_view raw) {
    try {
        ScenarioLine line(raw);
        return line.Empty() ? std::string() : line.Peek();
    } catch (const ScenarioError&) {
        // Such a line counts as having no key and stays in the text it belongs to, so the reader
        // of that text gets to report it.
        return {};
    }
}

// Takes the blocks of `group` lines out of the text: their lines (and the `end-group` line) become blank in the
// text the scenario reader reads, so that its line numbers stay those of the file. Nothing, with the error, for
// a group without its end.
std::optional<std::string> CutGroupBlocks(std::string_view text, std::deque<GroupBlock>& blocks, std::string& error) {
    std::string outer;
    size_t number = 0;
    // The block being filled, null outside one. It is cleared before the next block is pushed, so
    // no push happens while it is in use.
    GroupBlock* open = nullptr;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view raw = text.substr(0, end);
        const bool lineFeed = end < text.size();
        // A last line without a line feed has end equal to the text's size; end + 1 would then go
        // past it.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        const std::string key = KeyOf(raw);
        if (open) {
            // Inside a block only end-group has a meaning. A group line there is content like any
            // other, so blocks do not nest.
            if (key == "end-group") {
                open = nullptr;
            } else {
                open->text.append(raw);
                open->text.push_back('\n');
            }
        } else {
            // The group line itself stays in the outer text, since the reader must still reach it
            // to take up its block.
            outer.append(raw);
            if (key == "group") {
                blocks.push_back({number, {}});
                open = &blocks.back();
            } else if (key == "end-group") {
                error = AtScenarioLine(number, "an end-group line without its group line");
                return std::nullopt;
            }
        }
        if (lineFeed) {
            outer.push_back('\n');
        }
    }
    // The text ran out inside a block; the error names the group line, where the block began.
    if (open) {
        error = AtScenarioLine(open->line, "a group line without its end-group line");
        return std::nullopt;
    }
    return outer;
}

// An embedded scenario's error "line N: what" as the line of the whole file.
std::string EmbeddedError(size_t groupLine, const std::string& error) {
    size_t inner = 0;
    if (error.starts_with("line ")) {
        const char* begin = error.data() + 5;
        const auto [end, result] = std::from_chars(begin, error.data() + error.size(), inner);
        if (result == std::errc() && std::string_view(end).starts_with(": ")) {
            return AtScenarioLine(groupLine + inner, "in the group: " + std::string(end + 2));
        }
    }
    // With no readable number in front, the whole message is put on the group line.
    return AtScenarioLine(groupLine, "in the group: " + error);
}

// N, N+ or * (counted from 1).
void ReadOccurrence(ScenarioLine& line, uint32_t& from, bool& onward) {
    std::string text = line.Word("occurrence or length");
    // Both outputs are left as the caller set them, so the caller must start from 1 and onward, as
    // a fresh StatusCut does.
    if (text == "*") {
        return;
    }
    onward = text.back() == '+';
    if (onward) {
        text.pop_back();
    }
    uint32_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end is compared as well:
    // "3x" is refused, and so is a lone "+", which is empty by now. "3+" gives from 3 with onward
    // set, "3" the third occurrence alone.
    if (text.empty() || result != std::errc() || end != text.data() + text.size() || value == 0) {
        throw ScenarioError("bad occurrence (N, N+ or *, counted from 1)");
    }
    from = value;
}

// The reverse of ReadOccurrence: 3 gives "3", 3 onward gives "3+", and 1 onward gives "*", so a
// "1+" that was read is written as "*" with the same meaning.
std::string OccurrenceText(uint32_t from, bool onward) {
    return onward && from == 1 ? "*" : onward ? std::to_string(from) + "+" : std::to_string(from);
}

// The line of the index-th `fault` line of the text (0: none).
size_t FaultLine(std::string_view text, size_t index) {
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        // The index drops only on fault lines, because && tests the key first: index 1 passes the
        // first fault line and stops at the second. The caller hands in the outer text, so fault
        // lines inside a group block are not counted.
        if (KeyOf(raw) == "fault" && index-- == 0) {
            return number;
        }
    }
    return 0;
}

// A raw group's block: hex bytes, lines adding up; blank lines and comments skipped.
Bytes RawGroupBytes(const GroupBlock& block) {
    Bytes bytes;
    std::string_view text(block.text);
    // Starts at the group line and is raised before each line is read, so the block's first line
    // gets the number after it.
    size_t number = block.line;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        try {
            ScenarioLine line(raw);
            if (line.Empty() || line.Peek().starts_with('#')) {
                continue;
            }
            const Bytes more = line.HexRun("group byte");
            line.ExpectEnd();
            bytes.insert(bytes.end(), more.begin(), more.end());
        } catch (const ScenarioError& bad) {
            // The line number is added here, where the bad hex line is still known; the caller
            // knows just the group line.
            throw ScenarioError(AtScenarioLine(number, bad.what()));
        }
    }
    return bytes;
}

// Hex bytes with one blank between them.
std::string HexText(const Bytes& bytes) {
    std::string text;
    // Room for the blank, two digits and the closing zero.
    char digits[4];
    for (const uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
        text += digits;
    }
    return text;
}

std::string VersionText(uint8_t major, uint8_t minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

// The overrides of a group line written over the group as built.
void Override(const GroupSetting& g, Bytes& group) {
    if (g.kind && !group.empty()) {
        group[0] = *g.kind;
    }
    // The length field is three bytes after the kind, low byte first: 0x012345 is written as 45 23
    // 01. A group shorter than four bytes has no room for it and stays as it is.
    if (g.length && group.size() >= 4) {
        group[1] = static_cast<uint8_t>(*g.length);
        group[2] = static_cast<uint8_t>(*g.length >> 8);
        group[3] = static_cast<uint8_t>(*g.length >> 16);
    }
    // The checksum is the last two bytes, high byte first, so 0xABCD ends the group with AB CD.
    // Nothing is recomputed: a changed kind or length keeps the checksum as built unless crc is
    // given. In a raw group of just four bytes, crc lands on the upper two length bytes and wins.
    if (g.crc && group.size() >= 2) {
        group[group.size() - 2] = static_cast<uint8_t>(*g.crc >> 8);
        group[group.size() - 1] = static_cast<uint8_t>(*g.crc);
    }
}

} // namespace

// A given count wins even where it differs from the groups present. Otherwise the number of groups
// is held at 65535, so that 70000 groups do not wrap round to 4464.
uint16_t GroupCountOf(const Collector11Scenario& s) {
    return s.groupCount.value_or(static_cast<uint16_t>(std::min<size_t>(s.groups.size(), 0xFFFF)));
}

std::optional<std::vector<Bytes>> BuildGroups(const Collector11Scenario& s, uint64_t nowMs, std::string& error) {
    std::vector<Bytes> built;
    for (size_t i = 0; i < s.groups.size(); ++i) {
        const GroupSetting& g = s.groups[i];
        Bytes group;
        if (g.raw) {
            group = g.bytes;
        } else {
            std::string why;
            const std::optional<Bytes> made = BuildGroup({g.scenario, nowMs, s.clock, s.checksum}, why);
            if (!made) {
                // Groups are counted from 1 in the message. The first one refused ends the build,
                // and no partial list is returned.
                error = "group " + std::to_string(i + 1) + ": " + why;
                return std::nullopt;
            }
            group = *made;
        }
        // Applies to raw and built groups alike, and after the build, so the overrides have the
        // last word.
        Override(g, group);
        built.push_back(std::move(group));
    }
    return built;
}

std::optional<Collector11Scenario> ReadCollector11Scenario(std::string_view text, std::string& error) {
    std::deque<GroupBlock> blocks;
    const std::optional<std::string> outer = CutGroupBlocks(text, blocks, error);
    if (!outer) {
        return std::nullopt;
    }
    Collector11Scenario scenario;
    Collector11Settings& m = scenario.memory;
    std::vector<size_t> groupLines;
    std::string rawError; // a raw group's bad line, named by its own number
    ScenarioKeys keys;
    keys.areas = 4;
    // No reply of this collector is one byte: nothing can be refused.
    keys.refusable = [](uint8_t) { return false; };
    keys.once = {"hardware", "model-id", "model-word",    "data-version", "status-bits", "supply",
                 "serial",   "password", "memory-option", "data-size",    "group-count", "checksum"};
    // Fills the scenario from this collector's own keys and throws ScenarioError for a value it
    // refuses. It also uses up `blocks` from the front, so it must meet the group lines once each
    // and in file order.
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t number) {
        if (key == "hardware") {
            const auto [major, minor] = line.Version("hardware version", 255);
            m.hardware = {major, minor};
        } else if (key == "model-id") {
            scenario.modelId = line.Byte("model id");
        } else if (key == "model-word") {
            m.modelWord = line.Byte("model word");
        } else if (key == "data-version") {
            const auto [major, minor] = line.Version("data version", 255);
            m.dataVersion = {major, minor};
        } else if (key == "status-bits") {
            scenario.statusBits = line.Byte("status bits");
        } else if (key == "supply") {
            scenario.supply = line.Byte("supply voltage in 0.05 V");
        } else if (key == "serial") {
            const Bytes bytes = line.HexRun("a serial number");
            if (bytes.size() != 4) {
                throw ScenarioError("a serial number is four hex bytes");
            }
            m.serial = std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]};
        } else if (key == "password") {
            m.password = line.Text("password", 12);
            m.passwordOn = line.Switch("password switch", "on", "off");
        } else if (key == "memory-option") {
            m.memoryOption = line.Byte("memory option");
        } else if (key == "data-size") {
            m.dataSize = static_cast<uint32_t>(line.Number("data area size", logger5::kMostLogSize));
        } else if (key == "group-count") {
            scenario.groupCount = line.Word16("group count");
        } else if (key == "checksum") {
            scenario.checksum = line.Switch("group checksum", "on", "off");
        } else if (key == "item") {
            ItemWrite item;
            item.item = line.Byte("item id", 44);
            item.index = line.Byte("item index", logger5::kUserTexts - 1);
            line.ItemValue(item.number, item.bytes, 1520);
            m.items.push_back(std::move(item));
        } else if (key == "short-status") {
            StatusCut cut;
            // With two tokens the first is the occurrence.
            ScenarioLine rest = line;
            // The look ahead is made on a copy, so `line` still stands at its first token.
            // "short-status 5" leaves nothing after this word and cuts every status reply to 5
            // bytes; "short-status 2+ 5" does so from the second request on.
            rest.Word("status reply length");
            if (!rest.Done()) {
                ReadOccurrence(line, cut.from, cut.onward);
            }
            cut.length = line.Byte("status reply length", 9);
            if (cut.length == 0) {
                throw ScenarioError("a status reply keeps 1 to 9 of its bytes");
            }
            scenario.statusCuts.push_back(cut);
        } else if (key == "group") {
            // The numbers agree because the outer text kept its line count; this guards against
            // pairing a group line with another one's block.
            if (blocks.empty() || blocks.front().line != number) {
                throw ScenarioError("a group line without its block");
            }
            GroupSetting group;
            // `raw` counts only as the first token; after kind, length or crc it is refused like
            // an unknown word.
            group.raw = !line.Done() && line.Peek() == "raw";
            if (group.raw) {
                line.Word("raw");
            }
            // The overrides come in any order, and a repeated one replaces the value before it.
            while (!line.Done()) {
                const std::string what = line.Word("kind, length or crc");
                if (what == "kind") {
                    group.kind = line.Byte("record kind");
                } else if (what == "length") {
                    // The largest value the group's three length bytes can hold.
                    group.length = static_cast<uint32_t>(line.Number("group length", 0xFFFFFF));
                } else if (what == "crc") {
                    group.crc = line.Word16("group CRC");
                } else {
                    throw ScenarioError("a group line takes raw, kind K, length L and crc C, not '" + what + "'");
                }
            }
            if (group.raw) {
                try {
                    group.bytes = RawGroupBytes(blocks.front());
                } catch (const ScenarioError& bad) {
                    // The message already names the bad hex line, so it is kept aside to survive
                    // whatever the reader makes of the exception.
                    rawError = bad.what();
                    throw;
                }
                if (group.bytes.empty()) {
                    throw ScenarioError("a raw group holds one byte or more");
                }
            } else {
                // Stored unread; the logger's own lines are checked further down, once the outer
                // text has been read.
                group.scenario = blocks.front().text;
            }
            blocks.pop_front();
            scenario.groups.push_back(std::move(group));
            // Kept in step with scenario.groups, so that an error in group i can be placed in the
            // file.
            groupLines.push_back(number);
        } else {
            UnknownScenarioKey(key);
        }
    };
    ScenarioKeyLines lines;
    if (!ReadScenario(*outer, keys, scenario, family, error, &lines)) {
        if (!rawError.empty()) {
            error = rawError;
        }
        return std::nullopt;
    }
    const auto fail = [&](size_t line, const std::string& what) {
        error = AtScenarioLine(line, what);
        return std::nullopt;
    };
    // The reader is set up for areas up to 4 because 4 is in use, so the gap at 2 has to be
    // refused here.
    if (lines.areas.count(2)) {
        return fail(lines.areas.at(2), "area 2 is no memory area: the areas are 3 (the main space from 0), 4 (the "
                                       "block of item 42) and 1 (the data area)");
    }
    for (size_t i = 0; i < scenario.faults.size(); ++i) {
        if (scenario.faults[i].fault.kind == ReplyFaultKind::Unreversed) {
            return fail(FaultLine(*outer, i), "nothing on this collector's wire is bit-reversed");
        }
    }
    if (scenario.rawAreas.count(3)) {
        m.mainRaw = scenario.rawAreas.at(3);
    }
    if (scenario.rawAreas.count(4)) {
        m.item42Raw = scenario.rawAreas.at(4);
    }
    if (scenario.rawAreas.count(1)) {
        m.dataRaw = scenario.rawAreas.at(1);
    }
    // Each stored logger built once, here, to check it: a bad line of its scenario is named by its line in the
    // whole file.
    Collector11Settings check = m;
    for (size_t i = 0; i < scenario.groups.size(); ++i) {
        const GroupSetting& g = scenario.groups[i];
        if (g.raw) {
            check.groups.push_back(g.bytes);
            continue;
        }
        std::string why;
        // Time 0 will do, as this result is used for the check alone; BuildGroups builds the group
        // again with the real time.
        const std::optional<Bytes> group = BuildGroup({g.scenario, 0, scenario.clock, scenario.checksum}, why);
        if (!group) {
            error = EmbeddedError(groupLines[i], why);
            return std::nullopt;
        }
        check.groups.push_back(*group);
    }
    const std::string why = CheckCollector11Settings(check);
    if (!why.empty()) {
        size_t line = 0;
        // The check returns text without a line, so its opening words select the key to point at.
        // The two numbered items have keys of their own and must be tested before the plain
        // "item", which would match them too.
        if (why.starts_with("item 24")) {
            line = lines.Family("memory-option");
        } else if (why.starts_with("item 31")) {
            line = lines.Family("password");
        } else if (why.starts_with("item")) {
            line = lines.Family("item");
        } else if (why.starts_with("a data area")) {
            line = lines.Family("data-size");
        } else if (why.starts_with("area 3")) {
            line = lines.areas.count(3) ? lines.areas.at(3) : 0;
        } else if (why.starts_with("area 4")) {
            line = lines.areas.count(4) ? lines.areas.at(4) : 0;
        } else if (why.starts_with("area 1")) {
            line = lines.areas.count(1) ? lines.areas.at(1) : 0;
        }
        return fail(line, why);
    }
    return scenario;
}

// Writes the scenario with the keys ReadCollector11Scenario takes. Optional settings get a line
// only when set, so a default such as the group count stays a default when the text is read again.
std::string WriteCollector11Scenario(const Collector11Scenario& s) {
    const auto number = [](int64_t value) { return std::to_string(value); };
    const Collector11Settings& m = s.memory;
    std::string out = "# A type-11 collector (kx-collector11).\n";
    out += "hardware " + VersionText(m.hardware.major, m.hardware.minor) + "\n";
    out += "model-id " + number(s.modelId) + "\n";
    out += "model-word " + number(m.modelWord) + "\n";
    out += "data-version " + VersionText(m.dataVersion[0], m.dataVersion[1]) + "\n";
    out += "status-bits " + ScenarioHex(s.statusBits) + "\n";
    out += "supply " + number(s.supply) + "\n";
    out += std::string("checksum ") + (s.checksum ? "on" : "off") + "\n";
    if (s.groupCount) {
        out += "group-count " + number(*s.groupCount) + "\n";
    }
    if (m.serial) {
        out += "serial " + HexText(Bytes(m.serial->begin(), m.serial->end())) + "\n";
    }
    if (m.password) {
        out += "password " + ScenarioQuoted(*m.password) + (m.passwordOn ? " on" : " off") + "\n";
    }
    // Zero is not written, so an explicit "memory-option 0" does not come back as a line.
    if (m.memoryOption != 0) {
        out += "memory-option " + number(m.memoryOption) + "\n";
    }
    if (m.dataSize) {
        out += "data-size " + number(*m.dataSize) + "\n";
    }
    for (const ItemWrite& item : m.items) {
        out += "item " + number(item.item) + " " + number(item.index) + " ";
        // The word `bytes` sets a byte value apart from a plain number.
        if (item.number) {
            out += number(*item.number) + "\n";
        } else {
            out += "bytes " + HexText(item.bytes) + "\n";
        }
    }
    for (const StatusCut& cut : s.statusCuts) {
        // The occurrence is written even when the scenario left it out: "short-status 5" comes
        // back as "short-status * 5", the same cut.
        out += "short-status " + OccurrenceText(cut.from, cut.onward) + " " + number(cut.length) + "\n";
    }
    for (const GroupSetting& g : s.groups) {
        out += "group";
        if (g.raw) {
            out += " raw";
        }
        if (g.kind) {
            out += " kind " + number(*g.kind);
        }
        if (g.length) {
            out += " length " + number(*g.length);
        }
        if (g.crc) {
            out += " crc " + ScenarioHex(*g.crc);
        }
        out += "\n";
        if (g.raw) {
            // At most 32 bytes a line: a group of 70 bytes gives lines of 32, 32 and 6, which
            // RawGroupBytes joins again.
            for (size_t at = 0; at < g.bytes.size(); at += 32) {
                const size_t end = std::min(g.bytes.size(), at + 32);
                out += HexText(Bytes(g.bytes.begin() + static_cast<ptrdiff_t>(at),
                                     g.bytes.begin() + static_cast<ptrdiff_t>(end))) +
                       "\n";
            }
        } else {
            out += g.scenario;
            // Without this line feed, end-group would run on from the scenario's last line and the
            // block would never close.
            if (!g.scenario.empty() && g.scenario.back() != '\n') {
                out += "\n";
            }
        }
        out += "end-group\n";
    }
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools::collector11
