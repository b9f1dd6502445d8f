#pragma once

#include <cstdint>

// The report languages the library speaks, by primary language id, and the one it currently uses.
namespace kx {

constexpr uint16_t kLanguageCzech = 5;
constexpr uint16_t kLanguageGerman = 7;
constexpr uint16_t kLanguageEnglish = 9;
constexpr uint16_t kLanguageSpanish = 10;
constexpr uint16_t kLanguageFrench = 12;
constexpr uint16_t kLanguageItalian = 16;
constexpr uint16_t kLanguageJapanese = 17;
constexpr uint16_t kLanguageDutch = 19;
constexpr uint16_t kLanguagePolish = 21;

// The nine supported ids in table order: Czech, Dutch, English, French, German, Italian, Japanese,
// Polish, Spanish.
constexpr uint16_t kSupportedLanguages[9] = {5, 19, 9, 12, 7, 16, 17, 21, 10};

// Copies the supported ids in table order into the array, as many as `count` asks (at most nine); `count`
// becomes the number copied. Nothing is copied into a null array (count 0).
void GetSupportedLanguages(uint16_t* languages, uint32_t& count);

// True when the low 16 bits of the id are one of the nine.
bool IsSupportedLanguage(uint32_t language);

// Position 0 to 8 of a supported id in table order; the position of English for any other id.
unsigned LanguageTableIndex(uint32_t language);

// The library's current report language (English until the library object chooses one at start-up).
uint16_t GetCurrentLanguage();
void SetCurrentLanguage(uint16_t language);

} // namespace kx
