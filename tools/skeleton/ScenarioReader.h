#pragma once

#include "tools/skeleton/ScenarioBasics.h"
#include "tools/skeleton/ScenarioLine.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

// Reads a scenario file: one key per line followed by its values, separated by blanks; blank lines and
// lines whose first token starts with '#' are skipped. The shared keys (clock, start-rate, reply-delay,
// area, tag, reply, fault) go into the ScenarioBasics; every other key is handed to the family. A bad line
// stops the reading with "line N: what is wrong"; nothing throws out of it.
namespace kx::tools {

// What a family's scenarios take of the shared keys, and which of its own keys may be given once only.
struct ScenarioKeys {
    uint8_t areas = 0;                      // 'area N' for N from 1 to this; 0: no area lines
    bool tags = false;                      // whether 'tag' lines are taken
    std::function<bool(uint8_t)> refusable; // the commands a 'refuse' fault may name; none: every one
    std::set<std::string> once;             // the family's keys that may be given on one line only
};

// The line each key was first given on (0: not given), for checks of the whole scenario: the shared keys, and
// the family's by their key.
struct ScenarioKeyLines {
    size_t clock = 0;
    size_t startRate = 0;
    std::map<uint8_t, size_t> areas;
    std::map<uint8_t, size_t> tags;
    std::map<std::string, size_t> family;

    size_t Family(const std::string& key) const {
        const auto found = family.find(key);
        return found != family.end() ? found->second : size_t{0};
    }
};

// A repeatable walk for generated readings: a linear congruential sequence; each step gives bits 16-31 of
// the next seed.
inline uint16_t WalkStep(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint16_t>(seed >> 16);
}

// The family's part of a line: its key, the line after the key, and the line's number. Throws ScenarioError
// for a key it does not know ("unknown key 'KEY'", UnknownScenarioKey) or a bad value; the reader checks
// that nothing is left on the line afterwards.
using FamilyKeyReader = std::function<void(const std::string& key, ScenarioLine& line, size_t lineNumber)>;

[[noreturn]] void UnknownScenarioKey(const std::string& key);

// Reads the text; false, with "line N: what is wrong" in error, for a bad line. Whatever the family throws
// besides ScenarioError (std::bad_alloc, a std::exception of its own) is reported the same way.
bool ReadScenario(std::string_view text, const ScenarioKeys& keys, ScenarioBasics& basics,
                  const FamilyKeyReader& family, std::string& error, ScenarioKeyLines* lines = nullptr);

// The error text for a check of the whole scenario that a line gave rise to (line 0: no line).
std::string AtScenarioLine(size_t line, const std::string& what);

} // namespace kx::tools
