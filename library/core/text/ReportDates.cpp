/*
 * Decides for a locale id whether short dates follow the library's built-in tables or the system's
 * locale data. OwnDateConventions makes that choice; the order, separator and picture functions
 * each ask it afresh and turn to the platform when it answers null. One id therefore gets the same
 * source from all three, as long as the installed locales do not change between the calls.
 */
#include "core/text/ReportDates.h"

#include "core/base/Language.h"
#include "platform/Locale.h"

#include <locale.h>
#include <optional>

namespace kx {

namespace {

// The tables in the order of kSupportedLanguages.
const ReportDateConventions kConventions[9] = {
    {
#include "core/text/ReportDatesCzech.inc"
    },
    {
#include "core/text/ReportDatesDutch.inc"
    },
    {
#include "core/text/ReportDatesEnglish.inc"
    },
    {
#include "core/text/ReportDatesFrench.inc"
    },
    {
#include "core/text/ReportDatesGerman.inc"
    },
    {
#include "core/text/ReportDatesItalian.inc"
    },
    {
#include "core/text/ReportDatesJapanese.inc"
    },
    {
#include "core/text/ReportDatesPolish.inc"
    },
    {
#include "core/text/ReportDatesSpanish.inc"
    },
};

// The low ten bits of a locale id are its primary language, the higher ones its region: 0x0407
// gives 7, while 0x0400 gives 0, which has no table.
constexpr uint32_t kLanguageBits = 0x03FF;

bool TimeLocaleInstalled(const std::string& name) {
    // Opening the locale for its time category is the test itself; the handle is freed at once
    // because only the yes or no is needed.
    const locale_t locale = platform::OpenLocale(LC_TIME_MASK, name);
    if (locale == static_cast<locale_t>(0)) {
        return false;
    }
    freelocale(locale);
    return true;
}

} // namespace

const ReportDateConventions* OwnDateConventions(uint32_t localeId) {
    const uint16_t id = static_cast<uint16_t>(localeId);
    const uint16_t language = static_cast<uint16_t>(id & kLanguageBits);
    if (language == 0 || !IsSupportedLanguage(language)) {
        return nullptr;
    }
    const ReportDateConventions* own = &kConventions[LanguageTableIndex(language)];
    if (id == language) {
        return own;
    }
    // The language's main region is the language itself; another region keeps its own conventions where the
    // system has its locale.
    const std::optional<std::string> name = platform::LocaleNameOfId(id);
    // The name must be known to exist before it is dereferenced for the probe, so the order of
    // these tests matters. For example 0x0C07 masks to 7: it gets null when it has a name of its
    // own and that locale is installed, and the table of language 7 otherwise.
    if (!name || name == platform::LocaleNameOfId(language) || !TimeLocaleInstalled(*name)) {
        return own;
    }
    return nullptr;
}

uint32_t ReportDateOrder(uint32_t localeId) {
    const ReportDateConventions* own = OwnDateConventions(localeId);
    return own != nullptr ? own->order : platform::DateOrderOfLocaleId(localeId);
}

std::string ReportDateSeparator(uint32_t localeId) {
    const ReportDateConventions* own = OwnDateConventions(localeId);
    return own != nullptr ? std::string(own->separator) : platform::DateSeparatorOfLocaleId(localeId);
}

platform::PreparedPicture ReportDatePicture(std::string_view picture, uint32_t localeId, uint32_t codePage) {
    if (const ReportDateConventions* own = OwnDateConventions(localeId)) {
        return platform::PreparedPicture(platform::PreparedPicture::Kind::Date, picture, own->names, codePage);
    }
    return platform::PreparedPicture(platform::PreparedPicture::Kind::Date, picture, localeId, codePage);
}

} // namespace kx
