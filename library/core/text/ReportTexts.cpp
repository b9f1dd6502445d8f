/*
 * Looks up report texts by number and language and copies them into the caller's buffer, cut to
 * its size. CopyLocalizedName fetches a text and leaves the copying to CopyCutText, which asks
 * ReportTextCodePage whether characters may take two bytes. Text and code page are both found
 * through LanguageTableIndex, so they belong to the same table even for a language outside the
 * nine.
 */
#include "core/text/ReportTexts.h"

#include "core/base/Language.h"

#include <cstring>

namespace kx {

namespace {

// The tables back to back in the order of kSupportedLanguages.
const char* const kReportTexts[9][kReportTextCount] = {
    {
#include "core/text/ReportTextsCzech.inc"
    },
    {
#include "core/text/ReportTextsDutch.inc"
    },
    {
#include "core/text/ReportTextsEnglish.inc"
    },
    {
#include "core/text/ReportTextsFrench.inc"
    },
    {
#include "core/text/ReportTextsGerman.inc"
    },
    {
#include "core/text/ReportTextsItalian.inc"
    },
    {
#include "core/text/ReportTextsJapanese.inc"
    },
    {
#include "core/text/ReportTextsPolish.inc"
    },
    {
#include "core/text/ReportTextsSpanish.inc"
    },
};

// Bytes 0xA0 to 0xDF lie between the two ranges and count as single characters.
bool IsShiftJisLeadByte(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The length of at most `limit` bytes of the text that ends on a whole character.
size_t CutLength(const char* text, size_t limit, bool shiftJis) {
    // Walks character by character, since a trail byte cannot be told from a single character when
    // seen alone. With a limit of 3 and two double-byte characters, the first brings the length to
    // 2 and the second would make it 4, so the answer is 2.
    size_t length = 0;
    while (text[length] != '\0') {
        const size_t step = shiftJis && IsShiftJisLeadByte(static_cast<uint8_t>(text[length])) ? 2 : 1;
        if (length + step > limit) {
            break;
        }
        length += step;
    }
    return length;
}

} // namespace

const char* GetLanguageString(uint32_t n, uint32_t language) {
    if (n < 1 || n > kReportTextCount) {
        return "";
    }
    return kReportTexts[LanguageTableIndex(language)][n - 1];
}

uint32_t CopyLocalizedName(uint32_t n, char* buffer, uint32_t size, uint32_t language) {
    // Zero is resolved before the lookup, so that the text and the rule for cutting it come from
    // the same language.
    const uint32_t table = language == 0 ? GetCurrentLanguage() : language;
    return CopyCutText(GetLanguageString(n, table), buffer, size, table);
}

uint32_t CopyCutText(const char* text, char* buffer, uint32_t size, uint32_t language) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const uint32_t table = language == 0 ? GetCurrentLanguage() : language;
    // A cut never splits a double-byte character.
    const size_t length = CutLength(text, size - 1, ReportTextCodePage(table) == 932);
    std::memcpy(buffer, text, length);
    // The limit of size - 1 left room for this terminator; a size of 1 gives an empty text and the
    // answer 0.
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

uint32_t ReportTextCodePage(uint32_t language) {
    switch (kSupportedLanguages[LanguageTableIndex(language)]) {
    case kLanguageCzech:
    case kLanguagePolish:
        return 1250;
    case kLanguageJapanese:
        return 932;
    default:
        return 1252;
    }
}

} // namespace kx
