#pragma once

#include <cstdint>

// The settings a template carries to a device, described field by field: which apply bit covers a field,
// the record of the information request it lies in, where, and how its value is limited on the way in.
// The template apply (api/TemplateMerge.h) works from these tables; each device family that knows its
// records gives its own (the thermometer's: devices/thermometer/Type7TemplateMerge.h), and the others use
// the general one.
namespace kx {

// The records of an information request that a template apply merges.
enum class TemplateRecord : uint8_t {
    Information, // the 264-byte record
    Memory,      // the 74-byte record
    Timing,      // the 106-byte record
    Display,     // the device type's typed information record
};

// Where a field's apply bit sits: the three general groups (a selection and a content mask each in the
// template information), the extended blocks (bit b stands for selector 1 << b), or the family's extra block.
enum class TemplateGroup : uint8_t {
    General1 = 1,
    General2 = 2,
    General3 = 3,
    Extended = 4,
    Extra = 5,
};

enum class TemplateFieldKind : uint8_t {
    Bits,            // the mask's bits of a u16
    BitsWhenSet,     // the mask's bits of a u16, only when the template's are not all clear
    BitsWhenAllowed, // the mask's bits of a u16, only when the device's word has the condition bits
    RequestBit,      // the mask's bits of a u16 taken from the template when applied, cleared when not
    Copy,            // `mask` bytes as they are
    Real,            // an f64 limited to the device's own minimum and maximum, where the record gives them
    Scale,           // a u16 temperature scale: taken only when its value's bit is in the mask (1, 2, 8)
    Text,            // a zero-terminated text of at most `mask` bytes with its terminator
};

// A limit offset of 0 means "none".
struct TemplateField {
    TemplateGroup group;
    uint8_t bit;
    TemplateRecord record;
    TemplateFieldKind kind;
    uint16_t offset;
    uint16_t mask;
    uint16_t condition = 0;
    uint16_t minOffset = 0;
    uint16_t maxOffset = 0;
};

} // namespace kx
