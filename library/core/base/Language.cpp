/*
 * Looks up report languages by scanning kSupportedLanguages, whose order gives the table index,
 * and keeps the current language in one process-wide atomic.
 */
#include "core/base/Language.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace kx {

namespace {
std::atomic<uint16_t> currentLanguage{kLanguageEnglish};
}

void GetSupportedLanguages(uint16_t* languages, uint32_t& count) {
    if (languages == nullptr) {
        count = 0;
        return;
    }
    // The count goes in as the array's capacity and comes out as the number copied: 20 becomes 9,
    // 4 stays 4.
    count = std::min<uint32_t>(count, std::size(kSupportedLanguages));
    std::copy_n(kSupportedLanguages, count, languages);
}

bool IsSupportedLanguage(uint32_t language) {
    // The high half is ignored, so 0x10009 matches English, 9.
    const uint32_t id = language & 0xFFFFu;
    for (uint16_t supported : kSupportedLanguages) {
        if (supported == id) {
            return true;
        }
    }
    return false;
}

unsigned LanguageTableIndex(uint32_t language) {
    const uint32_t id = language & 0xFFFFu;
    for (unsigned index = 0; index < 9; ++index) {
        if (kSupportedLanguages[index] == id) {
            return index;
        }
    }
    return 2; // English
}

uint16_t GetCurrentLanguage() {
    return currentLanguage.load(std::memory_order_relaxed);
}

void SetCurrentLanguage(uint16_t language) {
    // Relaxed order is enough because no other data is published along with the id.
    currentLanguage.store(language, std::memory_order_relaxed);
}

} // namespace kx
