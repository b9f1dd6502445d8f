#pragma once

#include "core/base/TemplateFields.h"

#include <cstdint>
#include <span>

// The rule by which a template's settings go into a device's configuration before it is written back:
// a setting is copied only when its apply bit is set (for the general groups: in both the selection and
// the content mask of its pair); a value is limited to the device's own limits (a number above its maximum
// takes the maximum, below its minimum the minimum, a scale or option outside what the device knows is not
// taken); a text is copied up to its length and always ends in a terminator. A group applied answers its
// bit, which the apply sets at the same place of its result record; in group 3 only when nothing was lost
// on the way.
namespace kx {

// The records of one side, by TemplateRecord; a null record or one too short for a field has no such field.
struct TemplateRecords {
    uint8_t* records[4] = {};
    uint32_t sizes[4] = {};
    void Set(TemplateRecord which, void* record);
};

// The field table of the device type: the family's own where it has one, else the general one.
std::span<const TemplateField> TemplateFieldsOf(uint32_t deviceType);

// Applies every field of the group whose bit is in `bits` from the template's records into the device's;
// a request bit whose bit is not in `bits` is cleared in the device's record. Answers the bits applied.
uint32_t MergeTemplateGroup(std::span<const TemplateField> fields, TemplateGroup group, uint32_t bits,
                            TemplateRecords& device, const TemplateRecords& source);

} // namespace kx
