#include "core/text/DurationText.h"

#include "core/text/ReportTexts.h"

#include <cstdio>

namespace kx {

namespace {

// Report texts of the units: plural and singular.
struct UnitTexts {
    uint32_t unit;
    uint32_t plural;
    uint32_t singular;
};

constexpr UnitTexts kUnits[] = {{1, 87, 91}, {60, 88, 92}, {3600, 89, 93}, {86400, 90, 94}};

} // namespace

uint32_t LargestDurationUnit(uint32_t seconds) {
    if (seconds % 86400 == 0) {
        return 86400;
    }
    if (seconds % 3600 == 0) {
        return 3600;
    }
    if (seconds % 60 == 0) {
        return 60;
    }
    return 1;
}

uint32_t GetDurationUnitText(uint32_t seconds, char* destination, uint32_t size, uint32_t language) {
    const uint32_t unit = LargestDurationUnit(seconds);
    for (const UnitTexts& texts : kUnits) {
        if (texts.unit == unit) {
            return CopyLocalizedName(seconds / unit > 1 ? texts.plural : texts.singular, destination, size, language);
        }
    }
    return 0;
}

uint32_t FormatDuration(uint32_t seconds, char* destination, uint32_t size, uint32_t fallbackSeconds,
                        uint32_t language) {
    if (destination == nullptr || size == 0) {
        return 0;
    }
    char unitName[64];
    GetDurationUnitText(seconds != 0 ? seconds : fallbackSeconds, unitName, sizeof unitName, language);
    // The whole text first, then cut on a character boundary: a plain byte cut could leave half of a
    // double-byte unit name behind.
    char text[96];
    if (std::snprintf(text, sizeof text, "%lu %s", static_cast<unsigned long>(seconds / LargestDurationUnit(seconds)),
                      unitName) < 0) {
        text[0] = '\0';
    }
    return CopyCutText(text, destination, size, language);
}

} // namespace kx
