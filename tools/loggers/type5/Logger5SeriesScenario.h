#pragma once

#include "tools/loggers/type5/Logger5Memory.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/ScenarioBasics.h"
#include "tools/skeleton/ScenarioLine.h"
#include "tools/skeleton/ScenarioReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the scenarios of the type-5 series' simulators (kx-logger5, kx-collector11) hold alike beyond their
// memory's settings, and the reading and writing of those lines: the data groups, each a `group` line with its
// block up to `end-group` (an embedded logger's scenario, or raw bytes); the status reply's settings and its
// `short-status` cuts; the `item` lines of the type-5 series' item table.
namespace kx::tools::logger5 {

// One data group: an embedded logger in the scenario format of that logger's simulator, or the group's raw
// bytes; the record kind, the length field and the CRC written over what is built when given.
struct GroupSetting {
    bool raw = false;
    std::string scenario; // the embedded logger's scenario text
    Bytes bytes;          // a raw group
    std::optional<uint8_t> kind;
    std::optional<uint32_t> length;
    std::optional<uint16_t> crc;
};

// A status reply cut to `length` bytes (its echo 11 and the bytes after it, framed whole with the lead byte
// and the CRC), for the status requests picked by occurrence as fault rules pick them.
struct StatusCut {
    uint32_t from = 1;
    bool onward = true;
    uint8_t length = 5;
};

struct SeriesScenario : ScenarioBasics {
    SeriesScenario() { startRate = 9600; }

    std::vector<GroupSetting> groups;
    uint8_t modelId = 0;                // status reply byte 3
    uint8_t statusBits = 1;             // status reply byte 4 (a type-5 or type-9 logger's bit 0: the supply is good)
    uint8_t supply = 60;                // status reply byte 5: the supply voltage in 0.05 V
    std::optional<uint16_t> groupCount; // status reply bytes 8-9; default: the groups given
    std::vector<StatusCut> statusCuts;
};

// The count the status reply reports: groupCount, else the groups given.
uint16_t GroupCountOf(const SeriesScenario& scenario);

// An embedded logger's group built from its scenario text by its own simulator's code; nothing, with the
// reason, when the scenario is refused.
using GroupBuilder = std::function<std::optional<Bytes>(const std::string& scenario, std::string& error)>;

// The groups' bytes: each embedded logger built by `build`, or the raw bytes, with the overrides written over
// them; nothing, with "group N: why", when one is refused.
std::optional<std::vector<Bytes>> BuildSeriesGroups(const std::vector<GroupSetting>& groups, const GroupBuilder& build,
                                                    std::string& error);

// The `group` lines of one scenario text as it is read.
class GroupLines {
public:
    // Takes the blocks of `group` lines out of the text: their lines (and the `end-group` line) become blank in
    // the text the scenario reader reads, so that its line numbers stay those of the file. Nothing, with the
    // error, for a group without its end or an end without its group.
    std::optional<std::string> Cut(std::string_view text, std::string& error);
    // A `group` line (after its key) with its block; throws ScenarioError.
    GroupSetting Read(ScenarioLine& line, size_t number);
    // A raw group's bad line, named by its own number (empty: none), to report in place of the reader's error.
    const std::string& RawError() const { return rawError_; }
    // Each embedded logger built once, to check it, and the raw groups as given: a bad line of an embedded
    // scenario is named by its line in the whole file. Nothing, with the error, when one is refused.
    std::optional<std::vector<Bytes>> Check(const std::vector<GroupSetting>& groups, const GroupBuilder& build,
                                            std::string& error) const;

private:
    // A `group` line's block: the lines up to its `end-group`, and the number of the group line.
    struct Block {
        size_t line = 0;
        std::string text;
    };
    std::deque<Block> blocks_;
    std::vector<size_t> lines_; // the group lines read, by group
    std::string rawError_;
};

// A `short-status` line (after its key): [N, N+ or *] and the length; throws ScenarioError.
StatusCut ReadStatusCut(ScenarioLine& line);
// An `item` line (after its key): the item id, its index and its value; throws ScenarioError.
ItemWrite ReadItemLine(ScenarioLine& line);
// Four hex bytes (a serial number); throws ScenarioError.
std::array<uint8_t, 4> ReadFourBytes(ScenarioLine& line, const char* what);

// The line of the text's first `fault` line whose rule asks for a bit-reversed reply (nothing on the series'
// wire is bit-reversed); nothing when none does.
std::optional<size_t> UnreversedFaultLine(std::string_view text, const std::vector<ReplyFaultRule>& faults);
// The line a reason the memory's layout refuses names: the `memory-option` line for item 24, the `password`
// line for item 31, the first `item` line for another item, the first `area N` line for area N; 0 for another.
size_t LayoutLine(const std::string& why, const ScenarioKeyLines& lines);

// The `item` lines, then the `short-status` and `group` lines with their blocks.
void AppendItemLines(std::string& out, const std::vector<ItemWrite>& items);
void AppendSeriesLines(std::string& out, const SeriesScenario& scenario);

} // namespace kx::tools::logger5
