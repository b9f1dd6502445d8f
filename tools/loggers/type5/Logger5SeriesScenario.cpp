/*
 * Turns the scenario lines of groups, status cuts and items into settings and bytes, and settings
 * back into text. Group blocks need their calls in order: Cut lifts the blocks out of the text,
 * Read takes them one by one as the reader meets each group line, and Check builds the groups and
 * traces an embedded scenario's error to its line in the whole file. BuildSeriesGroups builds them
 * too, but writes the overrides over the result.
 */
#include "tools/loggers/type5/Logger5SeriesScenario.h"

#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"

#include <algorithm>
#include <charconv>

namespace kx::tools::logger5 {

namespace {

// The first token of a line as the scenario reader sees its key; empty for a blank line or one it cannot cut.
std::string KeyOf(std::string_view raw) {
    try {
        ScenarioLine line(raw);
        return line.Empty() ? std::string() : line.Peek();
    } catch (const ScenarioError&) {
        // An empty key makes Cut treat the line as ordinary text: outside a block it stays for the
        // reader, inside one it joins the block.
        return {};
    }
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
    return AtScenarioLine(groupLine, "in the group: " + error);
}

// A raw group's block: hex bytes, lines adding up; blank lines and comments skipped. The block starts after
// line `groupLine`.
Bytes RawGroupBytes(std::string_view text, size_t groupLine) {
    Bytes bytes;
    size_t number = groupLine;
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
            throw ScenarioError(AtScenarioLine(number, bad.what()));
        }
    }
    return bytes;
}

// The overrides of a group line written over the group as built.
void Override(const GroupSetting& g, Bytes& group) {
    if (g.kind && !group.empty()) {
        group[0] = *g.kind;
    }
    // The length goes low byte first, 0x012345 as 45 23 01, while the CRC below goes high byte
    // first into the last two bytes. Nothing recomputes the CRC for a changed kind or length, and
    // a group too short for a field keeps its bytes.
    if (g.length && group.size() >= 4) {
        group[1] = static_cast<uint8_t>(*g.length);
        group[2] = static_cast<uint8_t>(*g.length >> 8);
        group[3] = static_cast<uint8_t>(*g.length >> 16);
    }
    if (g.crc && group.size() >= 2) {
        group[group.size() - 2] = static_cast<uint8_t>(*g.crc >> 8);
        group[group.size() - 1] = static_cast<uint8_t>(*g.crc);
    }
}

// N, N+ or * (counted from 1).
void ReadOccurrence(ScenarioLine& line, uint32_t& from, bool& onward) {
    std::string text = line.Word("occurrence or length");
    // The star leaves the caller's values alone; in a fresh StatusCut they mean from the first
    // request onward. Otherwise `3+` gives 3 and onward, `3` the third alone, and a lone `+` is
    // empty after the pop and refused.
    if (text == "*") {
        return;
    }
    onward = text.back() == '+';
    if (onward) {
        text.pop_back();
    }
    uint32_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result != std::errc() || end != text.data() + text.size() || value == 0) {
        throw ScenarioError("bad occurrence (N, N+ or *, counted from 1)");
    }
    from = value;
}

// The line of the index-th `fault` line of the text (0: none).
size_t FaultLine(std::string_view text, size_t index) {
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        // The && skips the decrement for other keys, so index counts down on fault lines only:
        // index 1 passes one of them and returns the second.
        if (KeyOf(raw) == "fault" && index-- == 0) {
            return number;
        }
    }
    return 0;
}

// From 1 onward gives `*`, from 3 onward `3+` and the third alone `3`, the forms ReadOccurrence
// takes.
std::string OccurrenceText(uint32_t from, bool onward) {
    return onward && from == 1 ? "*" : onward ? std::to_string(from) + "+" : std::to_string(from);
}

} // namespace

uint16_t GroupCountOf(const SeriesScenario& s) {
    // A given count wins even when it differs from the number of groups; the default is held at
    // 65535, the most the reply's two bytes can carry.
    return s.groupCount.value_or(static_cast<uint16_t>(std::min<size_t>(s.groups.size(), 0xFFFF)));
}

std::optional<std::vector<Bytes>> BuildSeriesGroups(const std::vector<GroupSetting>& groups, const GroupBuilder& build,
                                                    std::string& error) {
    std::vector<Bytes> built;
    for (size_t i = 0; i < groups.size(); ++i) {
        const GroupSetting& g = groups[i];
        Bytes group;
        if (g.raw) {
            group = g.bytes;
        } else {
            std::string why;
            const std::optional<Bytes> made = build(g.scenario, why);
            if (!made) {
                error = "group " + std::to_string(i + 1) + ": " + why;
                return std::nullopt;
            }
            group = *made;
        }
        Override(g, group);
        built.push_back(std::move(group));
    }
    return built;
}

std::optional<std::string> GroupLines::Cut(std::string_view text, std::string& error) {
    std::string outer;
    size_t number = 0;
    Block* open = nullptr;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view raw = text.substr(0, end);
        const bool lineFeed = end < text.size();
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        const std::string key = KeyOf(raw);
        if (open) {
            if (key == "end-group") {
                open = nullptr;
            } else {
                // Inside a block only end-group has a meaning, so a nested group line is plain
                // block text. The outer text gets just the line feed: a group line, one block line
                // and end-group become the group line and two blank lines.
                open->text.append(raw);
                open->text.push_back('\n');
            }
        } else {
            outer.append(raw);
            if (key == "group") {
                blocks_.push_back({number, {}});
                open = &blocks_.back();
            } else if (key == "end-group") {
                error = AtScenarioLine(number, "an end-group line without its group line");
                return std::nullopt;
            }
        }
        // Copied only where the input had one, so a last line without a line feed does not add a
        // line.
        if (lineFeed) {
            outer.push_back('\n');
        }
    }
    if (open) {
        error = AtScenarioLine(open->line, "a group line without its end-group line");
        return std::nullopt;
    }
    return outer;
}

GroupSetting GroupLines::Read(ScenarioLine& line, size_t number) {
    // Blocks leave from the front, so group lines must be read in the order Cut found them and
    // under the same line numbers.
    if (blocks_.empty() || blocks_.front().line != number) {
        throw ScenarioError("a group line without its block");
    }
    GroupSetting group;
    // The word raw counts only in first place; after an override the loop below refuses it.
    group.raw = !line.Done() && line.Peek() == "raw";
    if (group.raw) {
        line.Word("raw");
    }
    while (!line.Done()) {
        const std::string what = line.Word("kind, length or crc");
        if (what == "kind") {
            group.kind = line.Byte("record kind");
        } else if (what == "length") {
            group.length = static_cast<uint32_t>(line.Number("group length", 0xFFFFFF));
        } else if (what == "crc") {
            group.crc = line.Word16("group CRC");
        } else {
            throw ScenarioError("a group line takes raw, kind K, length L and crc C, not '" + what + "'");
        }
    }
    if (group.raw) {
        try {
            group.bytes = RawGroupBytes(blocks_.front().text, blocks_.front().line);
        } catch (const ScenarioError& bad) {
            // Kept because this text already names the bad line inside the block, while the reader
            // stands at the group line.
            rawError_ = bad.what();
            throw;
        }
        if (group.bytes.empty()) {
            throw ScenarioError("a raw group holds one byte or more");
        }
    } else {
        group.scenario = blocks_.front().text;
    }
    // Reached only when the whole group was accepted. One number is stored for each setting
    // returned, which keeps lines_ in step with the groups for Check.
    blocks_.pop_front();
    lines_.push_back(number);
    return group;
}

// The groups must come in the order Read returned them, since lines_[i] is taken as the line of
// group i. Overrides are not applied here, so the bytes are those built or given.
std::optional<std::vector<Bytes>> GroupLines::Check(const std::vector<GroupSetting>& groups, const GroupBuilder& build,
                                                    std::string& error) const {
    std::vector<Bytes> built;
    for (size_t i = 0; i < groups.size(); ++i) {
        const GroupSetting& g = groups[i];
        if (g.raw) {
            built.push_back(g.bytes);
            continue;
        }
        std::string why;
        const std::optional<Bytes> group = build(g.scenario, why);
        if (!group) {
            error = EmbeddedError(lines_[i], why);
            return std::nullopt;
        }
        built.push_back(*group);
    }
    return built;
}

StatusCut ReadStatusCut(ScenarioLine& line) {
    StatusCut cut;
    // With two tokens the first is the occurrence.
    ScenarioLine rest = line;
    // Reading ahead on a copy leaves the line itself at its first token. `5` alone is a length for
    // every status request; `2+ 5` cuts to five bytes from the second request on. The limit of 9
    // keeps a cut shorter than the whole ten-byte reply.
    rest.Word("status reply length");
    if (!rest.Done()) {
        ReadOccurrence(line, cut.from, cut.onward);
    }
    cut.length = line.Byte("status reply length", 9);
    if (cut.length == 0) {
        throw ScenarioError("a status reply keeps 1 to 9 of its bytes");
    }
    return cut;
}

ItemWrite ReadItemLine(ScenarioLine& line) {
    ItemWrite item;
    item.item = line.Byte("item id", 44);
    item.index = line.Byte("item index", kUserTexts - 1);
    line.ItemValue(item.number, item.bytes, 1520);
    return item;
}

std::array<uint8_t, 4> ReadFourBytes(ScenarioLine& line, const char* what) {
    const Bytes bytes = line.HexRun(what);
    if (bytes.size() != 4) {
        throw ScenarioError(std::string(what) + " is four hex bytes");
    }
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// Rule i is paired with the i-th fault line, so the rules must stand in the order of their lines.
// The text should be the one Cut returned, because fault lines inside an embedded scenario would
// be counted too.
std::optional<size_t> UnreversedFaultLine(std::string_view text, const std::vector<ReplyFaultRule>& faults) {
    for (size_t i = 0; i < faults.size(); ++i) {
        if (faults[i].fault.kind == ReplyFaultKind::Unreversed) {
            return FaultLine(text, i);
        }
    }
    return std::nullopt;
}

size_t LayoutLine(const std::string& why, const ScenarioKeyLines& lines) {
    const auto area = [&](uint8_t n) { return lines.areas.count(n) ? lines.areas.at(n) : size_t{0}; };
    // Items 24 and 31 are tested before the bare `item` prefix, which would match them as well.
    if (why.starts_with("item 24")) {
        return lines.Family("memory-option");
    } else if (why.starts_with("item 31")) {
        return lines.Family("password");
    } else if (why.starts_with("item")) {
        return lines.Family("item");
    } else if (why.starts_with("area 3")) {
        return area(3);
    } else if (why.starts_with("area 4")) {
        return area(4);
    } else if (why.starts_with("area 1")) {
        return area(1);
    }
    return 0;
}

void AppendItemLines(std::string& out, const std::vector<ItemWrite>& items) {
    for (const ItemWrite& item : items) {
        out += "item " + std::to_string(item.item) + " " + std::to_string(item.index) + " ";
        if (item.number) {
            out += std::to_string(*item.number) + "\n";
        } else {
            out += "bytes " + ScenarioHexBytes(item.bytes) + "\n";
        }
    }
}

void AppendSeriesLines(std::string& out, const SeriesScenario& s) {
    for (const StatusCut& cut : s.statusCuts) {
        out += "short-status " + OccurrenceText(cut.from, cut.onward) + " " + std::to_string(cut.length) + "\n";
    }
    for (const GroupSetting& g : s.groups) {
        out += "group";
        // Written first because Read accepts raw only as the first word.
        if (g.raw) {
            out += " raw";
        }
        if (g.kind) {
            out += " kind " + std::to_string(*g.kind);
        }
        if (g.length) {
            out += " length " + std::to_string(*g.length);
        }
        if (g.crc) {
            out += " crc " + ScenarioHex(*g.crc);
        }
        out += "\n";
        if (g.raw) {
            // A group of 70 bytes goes out as lines of 32, 32 and 6 bytes, which RawGroupBytes
            // joins again.
            for (size_t at = 0; at < g.bytes.size(); at += 32) {
                const size_t end = std::min(g.bytes.size(), at + 32);
                out += ScenarioHexBytes(Bytes(g.bytes.begin() + static_cast<ptrdiff_t>(at),
                                              g.bytes.begin() + static_cast<ptrdiff_t>(end))) +
                       "\n";
            }
        } else {
            out += g.scenario;
            // Without this line feed end-group would join the scenario's last line and the block
            // would have no end.
            if (!g.scenario.empty() && g.scenario.back() != '\n') {
                out += "\n";
            }
        }
        out += "end-group\n";
    }
}

} // namespace kx::tools::logger5
