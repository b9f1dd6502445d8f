#pragma once

#include "core/base/TemplateFields.h"

#include <span>

// What a template carries to the handheld thermometer, field by field (the records as
// devices/thermometer/Type7InfoCodec.h lays them out):
//   group 1, the 106-byte timing record: bit 0 the option bit 0 at 4; bits 1, 2 and 3 the option bit of the
//     same number and the timing value at 12, 20 and 28, each limited to the instrument's maximum at 60, 68
//     and 76 (the third also to its minimum at 52); bit 4 the temperature scale at 10, Celsius or Fahrenheit
//     only (the instrument shows no other);
//   group 2, the 264-byte information record: bit 0 the clock mode (bits 4-5 of the status word at 24), when
//     the template names one; bit 2 the instrument text at 68, at most 64 characters and its terminator;
//   the database block (extended bit 0): the memory record's request to clear the readings (bit 1 at 28).
//     Writing a database repartitions the instrument's memory, which takes the readings with it; the
//     instrument still refuses while it holds readings that were never saved. Without the database block
//     the request is never passed on;
//   the extra block (6 bytes: u32 size, u16 groups held back), four groups of the display record's flag
//     word at 8: bit 0 the date format (bits 0-1), bit 1 the time display (bits 2-3: seconds hidden, 24-hour
//     clock), bit 2 four-digit years (bit 4), bit 3 the battery kind (bit 5). A group whose bit is set in
//     the extra block keeps the instrument's own setting; the others are applied, so an extra block of
//     zeros (what a new template holds) applies all four.
namespace kx {

std::span<const TemplateField> Type7TemplateFields();

// The number of groups of the thermometer's extra block.
constexpr uint32_t kType7ExtraGroups = 4;

} // namespace kx
