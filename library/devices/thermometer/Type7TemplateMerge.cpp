/*
 * Describes in one constant table which template values go to which offsets of the thermometer's
 * records, and hands that table out as a read-only view.
 */
#include "devices/thermometer/Type7TemplateMerge.h"

namespace kx {

namespace {

using G = TemplateGroup;
using R = TemplateRecord;
using K = TemplateFieldKind;

// The temperature scales the instrument shows: Celsius (1) and Fahrenheit (2).
constexpr uint16_t kShownScales = 0x0003;
// The instrument text: 64 characters and the terminator.
constexpr uint16_t kTextBytes = 65;

// In a Real row the last two numbers are the offsets of the minimum and the maximum; the rows at
// 12 and 20 have no minimum and hold 0 there.
constexpr TemplateField kFields[] = {
    {G::General1, 0, R::Timing, K::Bits, 4, 0x0001},
    {G::General1, 1, R::Timing, K::Bits, 4, 0x0002},
    {G::General1, 1, R::Timing, K::Real, 12, 0, 0, 0, 60},
    {G::General1, 2, R::Timing, K::Bits, 4, 0x0004},
    {G::General1, 2, R::Timing, K::Real, 20, 0, 0, 0, 68},
    {G::General1, 3, R::Timing, K::Bits, 4, 0x0008},
    {G::General1, 3, R::Timing, K::Real, 28, 0, 0, 52, 76},
    {G::General1, 4, R::Timing, K::Scale, 10, kShownScales},
    {G::General2, 0, R::Information, K::BitsWhenSet, 24, 0x0030},
    {G::General2, 2, R::Information, K::Text, 68, kTextBytes},
    {G::Extended, 0, R::Memory, K::RequestBit, 28, 0x0002},
    {G::Extra, 0, R::Display, K::Bits, 8, 0x0003},
    {G::Extra, 1, R::Display, K::Bits, 8, 0x000C},
    {G::Extra, 2, R::Display, K::Bits, 8, 0x0010},
    {G::Extra, 3, R::Display, K::Bits, 8, 0x0020},
};

} // namespace

// The view points at a constant that lives as long as the program, so a caller may keep it.
std::span<const TemplateField> Type7TemplateFields() {
    return kFields;
}

} // namespace kx
