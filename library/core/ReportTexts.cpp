/*
 * Looks up report texts by number, counting from 1, in a compiled-in table and copies them into
 * callers' buffers, cut to fit.
 */
#include "core/ReportTexts.h"

#include "core/Language.h"

#include <cstring>

namespace kx {

namespace {

// Until the translated tables are in, every language shows the English texts.
const char* const kEnglish[kReportTextCount] = {
#include "core/ReportTextsEnglish.inc"
};

} // namespace

const char* GetLanguageString(uint32_t n, uint32_t language) {
    (void)language;
    if (n < 1 || n > kReportTextCount) {
        return "";
    }
    return kEnglish[n - 1];
}

// Answers the bytes copied without the NUL, so a cut text cannot be told from one that just fits.
// Language 0 means the current one.
uint32_t CopyLocalizedName(uint32_t n, char* buffer, uint32_t size, uint32_t language) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const char* text = GetLanguageString(n, language == 0 ? GetCurrentLanguage() : language);
    size_t length = std::strlen(text);
    // A buffer of 5 takes four bytes and the NUL.
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

} // namespace kx
