#pragma once

#include "tools/skeleton/ScenarioBasics.h"

#include <cstdint>
#include <string>

// Writes the values of a scenario file in the forms ScenarioReader and ScenarioLine read back, and the
// shared keys of a ScenarioBasics. A family's writer builds its own lines with these.
namespace kx::tools {

// A text in double quotes; '"' and '\' escaped, bytes outside printable ASCII as \xHH.
std::string ScenarioQuoted(const Bytes& bytes);
// 0x and upper-case hex digits.
std::string ScenarioHex(uint64_t value);
// YYYY-MM-DDTHH:MM:SS.
std::string ScenarioDate(const CalendarDate& date);
// Hex bytes with one blank between them.
std::string ScenarioHexBytes(const Bytes& bytes);
// A version MAJOR.MINOR.
std::string ScenarioVersion(unsigned major, unsigned minor);
// Hex bytes under one key, 32 to a line; the key alone for no bytes.
void AppendScenarioHexLines(std::string& out, const std::string& key, const Bytes& bytes);

// The lines of the shared keys: clock (when set), start-rate, reply-delay, areas, tags, replies, faults.
void AppendScenarioBasics(std::string& out, const ScenarioBasics& basics);

} // namespace kx::tools
