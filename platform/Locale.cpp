#include "platform/Locale.h"

#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace kx::platform {

namespace {

struct LanguageCode {
    const char* code; // ISO 639-1
    uint16_t primaryId;
};

// The primary language ids of the languages with two-letter codes that have one.
constexpr LanguageCode kLanguageCodes[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"no", 0x14}, {"nb", 0x14},
    {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A},
    {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
};

constexpr uint16_t kEnglish = 0x09;

// The first of the variables that is set and not empty; empty when none is.
std::string_view FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

// "de_DE.UTF-8@euro" -> language "de", territory "DE".
void SplitLocaleName(std::string_view name, std::string_view& language, std::string_view& territory) {
    name = name.substr(0, name.find_first_of(".@"));
    const size_t separator = name.find_first_of("_-");
    language = name.substr(0, separator);
    territory = separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
}

MeasurementSystem MeasurementFromLocaleData() {
    locale_t locale = newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return MeasurementSystem::Unknown;
    }
    const char* answer = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    const char value = answer != nullptr ? answer[0] : 0;
    freelocale(locale);
    if (value == 1) {
        return MeasurementSystem::Metric;
    }
    return value == 2 ? MeasurementSystem::UnitedStates : MeasurementSystem::Unknown;
}

} // namespace

uint16_t PrimaryLanguageOfLocale(std::string_view localeName) {
    std::string_view language;
    std::string_view territory;
    SplitLocaleName(localeName, language, territory);
    if (language == "C" || language == "POSIX") {
        return kEnglish;
    }
    std::string lower(language);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    for (const LanguageCode& entry : kLanguageCodes) {
        if (lower == entry.code) {
            return entry.primaryId;
        }
    }
    return 0;
}

uint16_t UserPrimaryLanguage() {
    const std::string_view name = FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    return name.empty() ? kEnglish : PrimaryLanguageOfLocale(name);
}

MeasurementSystem UserMeasurementSystem() {
    const MeasurementSystem fromData = MeasurementFromLocaleData();
    if (fromData != MeasurementSystem::Unknown) {
        return fromData;
    }
    std::string_view language;
    std::string_view territory;
    SplitLocaleName(FirstSet({"LC_ALL", "LC_MEASUREMENT", "LANG"}), language, territory);
    if (territory.size() != 2) {
        return MeasurementSystem::Unknown;
    }
    if (territory == "US" || territory == "LR" || territory == "MM") {
        return MeasurementSystem::UnitedStates;
    }
    return MeasurementSystem::Metric;
}

} // namespace kx::platform
