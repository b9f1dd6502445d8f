#pragma once

#include <cstdint>
#include <string_view>

// What the user's locale says about language and units.
namespace kx::platform {

// The primary language id (the low ten bits of a language id: 7 German, 9 English, ...) of a locale name
// such as "de_DE.UTF-8", "pt_BR" or "fr"; 9 (English) for "C" and "POSIX"; 0 for a language without an id.
uint16_t PrimaryLanguageOfLocale(std::string_view localeName);

// The primary language id of the user's language: the first set of LC_ALL, LC_MESSAGES and LANG.
uint16_t UserPrimaryLanguage();

enum class MeasurementSystem { Metric, UnitedStates, Unknown };

// The measurement system of the user's locale (LC_ALL, LC_MEASUREMENT, LANG): from the locale data when
// that locale is installed, else from the territory of its name (US, Liberia and Myanmar measure in
// United States units, every other territory metric); Unknown when neither answers.
MeasurementSystem UserMeasurementSystem();

} // namespace kx::platform
