#include "files/OlderFileFields.h"

#include "core/base/Language.h"
#include "core/text/ReportTexts.h"

#include <cstring>
#include <string_view>

namespace kx {

namespace {

// The fixed zone of the older files' time stamps.
constexpr int64_t kFileZoneMinutes = -8 * 60;

// The report texts of the unit names and the scale each names.
struct UnitText {
    uint32_t text;
    uint16_t scale;
};
constexpr UnitText kUnitTexts[] = {{39, 1}, {40, 2}, {43, 8}};

} // namespace

DateTimeValue OlderFileTime(uint32_t secondsSince1970) {
    DateTimeValue time{};
    // Whole minutes from 1970 less the zone's, then the seconds left over: never outside the years 0 to 65535.
    time.SetFromMinutes(int64_t{secondsSince1970 / 60} + kFileZoneMinutes, 1970);
    time.second = static_cast<uint16_t>(secondsSince1970 % 60);
    return time;
}

uint16_t UnitTextScale(const char* text, size_t length) {
    if (text == nullptr) {
        return 0;
    }
    const std::string_view unit(text, strnlen(text, length));
    for (const uint16_t language : kSupportedLanguages) {
        for (const UnitText& entry : kUnitTexts) {
            const char* name = GetLanguageString(entry.text, language);
            if (name != nullptr && name[0] != '\0' && unit == name) {
                return entry.scale;
            }
        }
    }
    return 0;
}

} // namespace kx
