/*
 * Copies the chosen settings of a template's records into a device's records, driven by a table of
 * field descriptions instead of code for each setting. TemplateFieldsOf picks the table;
 * MergeTemplateGroup walks it for one group, has Fits check a field against the records of each
 * side, and hands a selected field to ApplyField, which changes the device's record in place. The
 * sizes that Fits relies on are taken by TemplateRecords::Set, so both sides must be set up before
 * a merge.
 */
#include "api/TemplateMerge.h"

#include "devices/thermometer/Type7TemplateMerge.h"
#include "platform/ByteOrder.h"

#include <cmath>
#include <cstring>

namespace kx {

namespace {

using G = TemplateGroup;
using R = TemplateRecord;
using K = TemplateFieldKind;

// The general groups: group 1 in the 106-byte record (option bits at 4, three values of 8 bytes at 12, 20
// and 28, the scale at 10), group 2 in the 264-byte record (the start bits 4-5 and bit 7 of the word at 24,
// the text at 68). Group 3 and the channels have no fields until a family names them.
constexpr TemplateField kGeneralFields[] = {
    {G::General1, 0, R::Timing, K::Bits, 4, 0x0001},
    {G::General1, 1, R::Timing, K::Bits, 4, 0x0002},
    {G::General1, 1, R::Timing, K::Copy, 12, 8},
    {G::General1, 2, R::Timing, K::Bits, 4, 0x0004},
    {G::General1, 2, R::Timing, K::Copy, 20, 8},
    {G::General1, 3, R::Timing, K::Bits, 4, 0x0008},
    {G::General1, 3, R::Timing, K::Copy, 28, 8},
    {G::General1, 4, R::Timing, K::Copy, 10, 2},
    {G::General2, 0, R::Information, K::BitsWhenSet, 24, 0x0030},
    {G::General2, 1, R::Information, K::BitsWhenAllowed, 24, 0x0080, 0x0040},
    {G::General2, 2, R::Information, K::Text, 68, 128},
};

// These are positions in a field's mask, not scale values: 1 and 2 stand for themselves, while
// scale 8 is looked up as 0x0080.
constexpr uint16_t kScaleBits = 0x0001 | 0x0002 | 0x0080; // Celsius, Fahrenheit, Kelvin (1, 2, 8)

// For Copy and Text the mask holds a byte count, not bits, so a Copy at offset 12 with mask 8
// covers bytes 12 to 19.
uint32_t Width(const TemplateField& field) {
    switch (field.kind) {
    case K::Copy:
    case K::Text:
        return field.mask;
    case K::Real:
        return 8;
    default:
        return 2;
    }
}

// Offset 0 means no field, as a record starts with its own size. An 8-byte value at offset 12
// needs a record of at least 20 bytes.
bool Fits(const TemplateRecords& side, const TemplateField& field, uint32_t offset, uint32_t width) {
    const auto index = static_cast<size_t>(field.record);
    return side.records[index] != nullptr && offset != 0 && offset + width <= side.sizes[index];
}

// Copied byte by byte because a field's offset need not be aligned for a double.
double LoadReal(const uint8_t* at) {
    double value = 0.0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StoreReal(uint8_t* at, double value) {
    std::memcpy(at, &value, sizeof value);
}

// One field copied; false when it did not fit or was not taken. `lost` tells that it was taken changed.
bool ApplyField(const TemplateField& field, uint8_t* to, const uint8_t* from, const TemplateRecords& device,
                bool& lost) {
    const auto index = static_cast<size_t>(field.record);
    uint8_t* target = to + field.offset;
    const uint8_t* source = from + field.offset;
    switch (field.kind) {
    case K::Bits:
    case K::RequestBit:
    case K::BitsWhenSet:
    case K::BitsWhenAllowed: {
        const uint16_t theirs = platform::LoadLE16(source) & field.mask;
        const uint16_t ours = platform::LoadLE16(target);
        // Zero in the template means no choice was made: the device keeps its bits and the field
        // does not count as applied.
        if (field.kind == K::BitsWhenSet && theirs == 0) {
            return false;
        }
        // The condition is tested on the device's word, not the template's, and all of its bits
        // must be set there.
        if (field.kind == K::BitsWhenAllowed && (ours & field.condition) != field.condition) {
            return false;
        }
        // Bits outside the mask stay the device's: with mask 0x0030, ours 0x0081 and theirs 0x0020
        // give 0x00A1.
        platform::StoreLE16(target, static_cast<uint16_t>((ours & ~field.mask) | theirs));
        return true;
    }
    case K::Copy:
        std::memmove(target, source, field.mask);
        return true;
    case K::Real: {
        double value = LoadReal(source);
        // Both limit checks below compare false for a NaN, so it would reach the device unlimited
        // if it were not dropped here.
        if (std::isnan(value)) {
            return false;
        }
        // A limit with offset 0, or one beyond the end of the device's record, is no limit. The
        // minimum is applied last, so it wins if the two cross.
        if (field.maxOffset != 0 && Fits(device, field, field.maxOffset, 8)) {
            const double maximum = LoadReal(device.records[index] + field.maxOffset);
            if (value > maximum) {
                value = maximum;
                lost = true;
            }
        }
        if (field.minOffset != 0 && Fits(device, field, field.minOffset, 8)) {
            const double minimum = LoadReal(device.records[index] + field.minOffset);
            if (value < minimum) {
                value = minimum;
                lost = true;
            }
        }
        StoreReal(target, value);
        return true;
    }
    case K::Scale: {
        // A scale is one of the values 1, 2 and 8, and taken only when the device shows it.
        const uint16_t scale = platform::LoadLE16(source);
        const uint16_t bit = scale == 8 ? 0x0080 : scale;
        // With mask 0x0003, scales 1 and 2 are taken; scale 8 maps to 0x0080, is refused and
        // counts as lost.
        if ((scale != 1 && scale != 2 && scale != 8) || (bit & field.mask & kScaleBits) == 0) {
            lost = true;
            return false;
        }
        platform::StoreLE16(target, scale);
        return true;
    }
    case K::Text: {
        // One byte is kept for the terminator, so a 128-byte field carries at most 127 bytes of
        // text. Text that fills the whole field without a NUL loses its last byte and counts as
        // lost.
        const size_t length = strnlen(reinterpret_cast<const char*>(source), field.mask - 1u);
        lost = lost || (length == field.mask - 1u && source[length] != 0);
        // Clearing the whole field first supplies the terminator and leaves no remains of a longer
        // earlier text.
        std::memset(target, 0, field.mask);
        std::memcpy(target, source, length);
        return true;
    }
    }
    return false;
}

} // namespace

// The record's first four bytes must already hold its size, which is read once here. The pointer
// is kept but not owned, so the record must outlive its use in a merge.
void TemplateRecords::Set(TemplateRecord which, void* record) {
    const auto index = static_cast<size_t>(which);
    records[index] = static_cast<uint8_t*>(record);
    sizes[index] = record != nullptr ? platform::LoadLE32(records[index]) : 0;
}

std::span<const TemplateField> TemplateFieldsOf(uint32_t deviceType) {
    if (deviceType == 7) {
        return Type7TemplateFields();
    }
    return kGeneralFields;
}

// Several fields may share one bit, and the bit is answered as soon as one of them was applied.
// With general records of 16 bytes, bit 1 of group 1 copies its option bit at 4 but not its value
// at 12, and is still answered.
uint32_t MergeTemplateGroup(std::span<const TemplateField> fields, TemplateGroup group, uint32_t bits,
                            TemplateRecords& device, const TemplateRecords& source) {
    uint32_t applied = 0;
    uint32_t lostBits = 0;
    for (const TemplateField& field : fields) {
        // Shifting a 32-bit value by 32 or more is undefined, so such a field is passed over
        // before the shift.
        if (field.group != group || field.bit >= 32) {
            continue;
        }
        const uint32_t bit = 1u << field.bit;
        const auto index = static_cast<size_t>(field.record);
        // The device's side is checked first because clearing a request bit writes there too; the
        // template's side matters only for a selected field.
        if (!Fits(device, field, field.offset, Width(field))) {
            continue;
        }
        if ((bits & bit) == 0) {
            if (field.kind == K::RequestBit) {
                uint8_t* target = device.records[index] + field.offset;
                platform::StoreLE16(target, static_cast<uint16_t>(platform::LoadLE16(target) & ~field.mask));
            }
            continue;
        }
        if (!Fits(source, field, field.offset, Width(field))) {
            continue;
        }
        bool lost = false;
        if (ApplyField(field, device.records[index], source.records[index], device, lost)) {
            applied |= bit;
        }
        if (lost) {
            lostBits |= bit;
        }
    }
    // If bits 0 and 2 were applied (0x5) and the value of bit 2 was limited (0x4), group 3 answers
    // 0x1, although the limited value is in the device's record.
    return group == TemplateGroup::General3 ? applied & ~lostBits : applied;
}

} // namespace kx
