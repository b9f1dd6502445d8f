#pragma once

#include <cstdint>

// The library's report texts: nine tables of 126 numbered texts, one per report language, each in its
// language's 8-bit code page (1250 Czech and Polish, 932 Japanese, 1252 the others).
namespace kx {

constexpr uint32_t kReportTextCount = 126;

// The code page of the texts instruments keep and callers pass (names, descriptions, users, corrective
// actions, file items, date and time pictures): the program's own, Western 1252, whatever the report
// language. Data files keep these texts as their bytes come.
constexpr uint32_t kInstrumentTextCodePage = 1252;

// Report text n (1 to 126) of the language's table; any language outside the nine gives English. A
// number outside 1 to 126 gives an empty text.
const char* GetLanguageString(uint32_t n, uint32_t language);

// Copies report text n of the language (0 = the current language) into the buffer, cut to fit and
// terminated; answers the length copied. Nothing is copied when the buffer is null or size is 0.
uint32_t CopyLocalizedName(uint32_t n, char* buffer, uint32_t size, uint32_t language);

// Copies a text in the language's code page (0 = the current language) into the buffer, cut to fit and
// terminated, never in the middle of a double-byte character; answers the length copied. Nothing is
// copied when the buffer is null or size is 0. Texts composed from report texts are cut with it.
uint32_t CopyCutText(const char* text, char* buffer, uint32_t size, uint32_t language);

// The code page of a language's table (English's for a language outside the nine).
uint32_t ReportTextCodePage(uint32_t language);

} // namespace kx
