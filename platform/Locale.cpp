/*
 * Answers locale questions from the environment variables, the installed locale data and built-in
 * tables of language and locale ids. The id tables give a name, the name opens a locale, and the
 * locale's date format is read for the order of day, month and year. When a step has no answer the
 * next source is tried, from exact region to main region of the language to the stored profile to
 * a fixed default. Locale handles are opened for one query and freed after the last use of their
 * strings.
 */
#include "platform/Locale.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace kx::platform {

namespace {

// Several codes may share an id, as "no", "nb" and "nn" do.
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

// Same id as the "en" entry above; also the answer when no locale is set or it is "C" or "POSIX".
constexpr uint16_t kEnglish = 0x09;

// The first of the variables that is set and not empty; empty when none is.
std::string_view FirstSet(std::initializer_list<const char*> names) {
    // Order is precedence: callers put LC_ALL first and LANG last, as POSIX ranks them. The view
    // points into the environment, so it must be used before the variable is changed.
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
    // The code set and modifier go first, so that a "-" or "_" within them, as in "UTF-8", is not
    // taken for the separator. A name without a separator, such as "de", leaves the territory
    // empty.
    name = name.substr(0, name.find_first_of(".@"));
    const size_t separator = name.find_first_of("_-");
    language = name.substr(0, separator);
    territory = separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
}

MeasurementSystem MeasurementFromLocaleData() {
    // The empty name makes newlocale follow the environment. It fails when the locale named there
    // is not installed, and the caller then goes by the territory.
    locale_t locale = newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return MeasurementSystem::Unknown;
    }
    const char* answer = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    // The answer is a single byte holding a small number, not a digit character. It is copied
    // before freelocale, since the string belongs to the locale.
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
    // The table is in lower case, so "DE_de" is found as "de". Only ASCII letters are changed,
    // which keeps the result independent of the current locale. A language not in the table gives
    // 0.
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

// No variable set counts as English, while a name that is set but unknown gives 0, so callers can
// tell the two apart from a real match.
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
    // Reached when the locale data gave no answer; the name alone must decide. "en_US.UTF-8" has
    // the territory "US" and gives UnitedStates, "de_DE" gives Metric, and plain "en" has no
    // two-letter territory and stays Unknown.
    SplitLocaleName(FirstSet({"LC_ALL", "LC_MEASUREMENT", "LANG"}), language, territory);
    if (territory.size() != 2) {
        return MeasurementSystem::Unknown;
    }
    if (territory == "US" || territory == "LR" || territory == "MM") {
        return MeasurementSystem::UnitedStates;
    }
    return MeasurementSystem::Metric;
}

namespace {

// An id holds the language in its low ten bits and the region variant above them: 0x0807 is
// language 0x07 with variant 2.
struct LocaleId {
    uint16_t id;
    const char* name;
};

// Locale ids and their names; the first entry of a language is its name for a region not listed, and so also
// the name of the bare language ids (5 Czech, 9 English, 0x0A Spanish, ...) that the report languages use.
constexpr LocaleId kLocaleIds[] = {
    {0x0401, "ar_SA"}, {0x0402, "bg_BG"}, {0x0403, "ca_ES"}, {0x0404, "zh_TW"}, {0x0804, "zh_CN"}, {0x0405, "cs_CZ"},
    {0x0406, "da_DK"}, {0x0407, "de_DE"}, {0x0807, "de_CH"}, {0x0C07, "de_AT"}, {0x1007, "de_LU"}, {0x0408, "el_GR"},
    {0x0409, "en_US"}, {0x0809, "en_GB"}, {0x0C09, "en_AU"}, {0x1009, "en_CA"}, {0x1409, "en_NZ"}, {0x1809, "en_IE"},
    {0x1C09, "en_ZA"}, {0x0C0A, "es_ES"}, {0x040A, "es_ES"}, {0x080A, "es_MX"}, {0x040B, "fi_FI"}, {0x040C, "fr_FR"},
    {0x080C, "fr_BE"}, {0x0C0C, "fr_CA"}, {0x100C, "fr_CH"}, {0x040D, "he_IL"}, {0x040E, "hu_HU"}, {0x040F, "is_IS"},
    {0x0410, "it_IT"}, {0x0810, "it_CH"}, {0x0411, "ja_JP"}, {0x0412, "ko_KR"}, {0x0413, "nl_NL"}, {0x0813, "nl_BE"},
    {0x0414, "nb_NO"}, {0x0814, "nn_NO"}, {0x0415, "pl_PL"}, {0x0416, "pt_BR"}, {0x0816, "pt_PT"}, {0x0418, "ro_RO"},
    {0x0419, "ru_RU"}, {0x041A, "hr_HR"}, {0x041B, "sk_SK"}, {0x041C, "sq_AL"}, {0x041D, "sv_SE"}, {0x041E, "th_TH"},
    {0x041F, "tr_TR"}, {0x0801, "ar_IQ"}, {0x0C01, "ar_EG"}, {0x1001, "ar_LY"}, {0x1401, "ar_DZ"}, {0x1801, "ar_MA"},
    {0x1C01, "ar_TN"}, {0x2001, "ar_OM"}, {0x2401, "ar_YE"}, {0x2801, "ar_SY"}, {0x2C01, "ar_JO"}, {0x3001, "ar_LB"},
    {0x3401, "ar_KW"}, {0x3801, "ar_AE"}, {0x3C01, "ar_BH"}, {0x4001, "ar_QA"}, {0x0C04, "zh_HK"}, {0x1004, "zh_SG"},
    {0x1407, "de_LI"}, {0x3009, "en_ZW"}, {0x3409, "en_PH"}, {0x3C09, "en_HK"}, {0x4009, "en_IN"}, {0x4809, "en_SG"},
    {0x100A, "es_GT"}, {0x140A, "es_CR"}, {0x180A, "es_PA"}, {0x1C0A, "es_DO"}, {0x200A, "es_VE"}, {0x240A, "es_CO"},
    {0x280A, "es_PE"}, {0x2C0A, "es_AR"}, {0x300A, "es_EC"}, {0x340A, "es_CL"}, {0x380A, "es_UY"}, {0x3C0A, "es_PY"},
    {0x400A, "es_BO"}, {0x440A, "es_SV"}, {0x480A, "es_HN"}, {0x4C0A, "es_NI"}, {0x500A, "es_PR"}, {0x540A, "es_US"},
    {0x140C, "fr_LU"}, {0x0C1A, "sr_RS"}, {0x081D, "sv_FI"}, {0x0420, "ur_PK"}, {0x0421, "id_ID"}, {0x0422, "uk_UA"},
    {0x0423, "be_BY"}, {0x0424, "sl_SI"}, {0x0425, "et_EE"}, {0x0426, "lv_LV"}, {0x0427, "lt_LT"}, {0x0429, "fa_IR"},
    {0x042A, "vi_VN"}, {0x042B, "hy_AM"}, {0x042C, "az_AZ"}, {0x042D, "eu_ES"}, {0x042F, "mk_MK"}, {0x0436, "af_ZA"},
    {0x0437, "ka_GE"}, {0x0438, "fo_FO"}, {0x0439, "hi_IN"}, {0x043E, "ms_MY"}, {0x043F, "kk_KZ"}, {0x0441, "sw_KE"},
    {0x0443, "uz_UZ"}, {0x0444, "tt_RU"}, {0x0445, "bn_IN"}, {0x0446, "pa_IN"}, {0x0447, "gu_IN"}, {0x0449, "ta_IN"},
    {0x044A, "te_IN"}, {0x044B, "kn_IN"}, {0x044E, "mr_IN"}, {0x0450, "mn_MN"}, {0x0452, "cy_GB"}, {0x0456, "gl_ES"},
    {0x083C, "ga_IE"}, {0x0462, "fy_NL"},
};

// Both default ids have no language bits set, so they must be handled before any search by
// language.
constexpr uint16_t kUserDefaultLocale = 0x0400;
constexpr uint16_t kSystemDefaultLocale = 0x0800;
constexpr uint16_t kLanguageBits = 0x03FF;

enum class DatePart { None, Day, Month, Year };

// Conversions are those of strftime. Month names count as the month and the ISO week-based years
// as the year; weekdays, times and the rest give None.
DatePart PartOfConversion(char conversion) {
    switch (conversion) {
    case 'd':
    case 'e':
        return DatePart::Day;
    case 'm':
    case 'b':
    case 'B':
    case 'h':
        return DatePart::Month;
    case 'y':
    case 'Y':
    case 'G':
    case 'g':
        return DatePart::Year;
    default:
        return DatePart::None;
    }
}

// Appends the parts a conversion stands for, in its order.
void AddParts(char conversion, DatePart* parts, size_t& count) {
    // Skips a part already present. As there are only three parts besides None, count cannot pass
    // 3 and the caller's array of three is large enough, even when "%D" or "%F" follows other
    // conversions.
    const auto add = [&](DatePart part) {
        for (size_t i = 0; i < count; ++i) {
            if (parts[i] == part) {
                return;
            }
        }
        parts[count++] = part;
    };
    if (conversion == 'D') { // %m/%d/%y
        add(DatePart::Month);
        add(DatePart::Day);
        add(DatePart::Year);
    } else if (conversion == 'F') { // %Y-%m-%d
        add(DatePart::Year);
        add(DatePart::Month);
        add(DatePart::Day);
    } else if (const DatePart part = PartOfConversion(conversion); part != DatePart::None) {
        add(part);
    }
}

std::optional<uint32_t> ParseNumber(std::string_view text) {
    uint32_t value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    const size_t first = i;
    // Stops after nine digits, so the value is at most 999,999,999 and fits 32 bits. Text after
    // the digits is ignored: " 1x" gives 1, while "x1" has no digits at the start and gives
    // nullopt.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - first < 9; ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (i == first) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Collects the parts in the order they first appear and stops at three. "%d.%m.%Y" gives day,
// month, year; "%a %-m/%d/%y" gives month, day, year, as the weekday adds nothing. A format that
// lacks one of the three has no answer.
std::optional<uint32_t> DateOrderOfFormat(std::string_view format) {
    DatePart parts[3] = {};
    size_t count = 0;
    for (size_t i = 0; i < format.size() && count < 3; ++i) {
        if (format[i] != '%') {
            continue;
        }
        // Flags, a width and the E and O modifiers may stand between '%' and the conversion.
        size_t j = i + 1;
        while (j < format.size() &&
               (format[j] == '-' || format[j] == '_' || format[j] == '0' || format[j] == '^' || format[j] == '#' ||
                (format[j] >= '1' && format[j] <= '9') || format[j] == 'E' || format[j] == 'O')) {
            ++j;
        }
        if (j >= format.size()) {
            break;
        }
        if (format[j] != '%') {
            AddParts(format[j], parts, count);
        }
        // Moves past the whole conversion. For "%%" this also skips the second "%", which would
        // otherwise be read as the start of a new conversion.
        i = j;
    }
    if (count < 3) {
        return std::nullopt;
    }
    // The year in front decides alone; the order of the two parts after it is not looked at.
    if (parts[0] == DatePart::Year) {
        return kDateOrderYearMonthDay;
    }
    // The first part is not the year here, so whichever of day and month stands first names the
    // order, even if the year is between them.
    for (const DatePart part : parts) {
        if (part == DatePart::Day) {
            return kDateOrderDayMonthYear;
        }
        if (part == DatePart::Month) {
            return kDateOrderMonthDayYear;
        }
    }
    return std::nullopt;
}

std::optional<std::string> LocaleNameOfId(uint32_t localeId) {
    // The upper 16 bits are dropped, so 0x00010407 is looked up as 0x0407 and gives "de_DE".
    const uint16_t id = static_cast<uint16_t>(localeId);
    // These ids mean the user's own locale. The empty name stands for it, since newlocale takes ""
    // as the environment's choice; it is not the same as nullopt, an unknown id.
    if (id == 0 || id == kUserDefaultLocale || id == kSystemDefaultLocale) {
        return std::string();
    }
    for (const LocaleId& entry : kLocaleIds) {
        if (entry.id == id) {
            return std::string(entry.name);
        }
    }
    // A second pass by language alone, after the exact search has failed: 0x2009 is not listed,
    // its low ten bits are 0x009, and the first entry with those is "en_US". Table order therefore
    // matters.
    for (const LocaleId& entry : kLocaleIds) {
        if ((entry.id & kLanguageBits) == (id & kLanguageBits)) {
            return std::string(entry.name);
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> DateOrderOfLocale(const std::string& localeName) {
    const locale_t locale = OpenLocale(LC_TIME_MASK, localeName);
    if (locale == static_cast<locale_t>(0)) {
        return std::nullopt;
    }
    const char* format = nl_langinfo_l(D_FMT, locale);
    // The format string belongs to the locale, so the order is worked out before freelocale.
    const std::optional<uint32_t> order = format != nullptr ? DateOrderOfFormat(format) : std::nullopt;
    freelocale(locale);
    return order;
}

// Always has an answer. For 0x0807 it tries "de_CH", then "de_DE", then the profile's iDate entry,
// and last month, day, year.
uint32_t DateOrderOfLocaleId(uint32_t localeId) {
    if (const std::optional<std::string> name = LocaleNameOfId(localeId)) {
        if (const std::optional<uint32_t> order = DateOrderOfLocale(*name)) {
            return *order;
        }
        // A region whose locale is not installed takes the order of its language's main region.
        const std::optional<std::string> languageName = LocaleNameOfId(localeId & kLanguageBits);
        // Skips a second try that cannot help: the user's own locale has no language to fall back
        // on, and a language's main region would just be opened again.
        if (!name->empty() && languageName && *languageName != *name) {
            if (const std::optional<uint32_t> order = DateOrderOfLocale(*languageName)) {
                return *order;
            }
        }
    }
    const SettingsStore profile = SettingsStore::ProfileFile("WIN.INI");
    if (const std::optional<uint32_t> number = profile.ReadNumber("intl", "iDate")) {
        return *number;
    }
    // Tried when the entry could not be had as a number; text that does not begin with digits,
    // leading spaces aside, counts as month, day, year.
    if (const std::optional<std::string> text = profile.ReadText("intl", "iDate")) {
        return ParseNumber(*text).value_or(kDateOrderMonthDayYear);
    }
    return kDateOrderMonthDayYear;
}

// Gives the name that applies to one category: LC_ALL overrides it and LANG stands in for it. The
// result is a copy, so later changes to the environment do not affect it.
std::string UserLocaleName(const char* categoryVariable) {
    const std::string_view name = FirstSet({"LC_ALL", categoryVariable, "LANG"});
    return name.empty() ? std::string("C") : std::string(name);
}

// The caller owns the result and must free it with freelocale; 0 means that no such locale could
// be opened.
locale_t OpenLocale(int categoryMask, const std::string& name) {
    locale_t locale = newlocale(categoryMask, name.c_str(), static_cast<locale_t>(0));
    // Many systems install a locale under its UTF-8 name alone. An empty name is not retried, as
    // it means the environment, nor is one that already states a code set.
    if (locale == static_cast<locale_t>(0) && !name.empty() && name.find('.') == std::string::npos) {
        std::string withCodeSet = name;
        // The code set belongs before the modifier: "de_DE@euro" becomes "de_DE.UTF-8@euro".
        // Without an "@" find gives npos, and min turns that into the end of the name.
        withCodeSet.insert(std::min(name.find('@'), name.size()), ".UTF-8");
        locale = newlocale(categoryMask, withCodeSet.c_str(), static_cast<locale_t>(0));
    }
    return locale;
}

std::optional<std::string> LocaleTextToUtf8(const std::string& text, const char* codeSet) {
    iconv_t converter = iconv_open("UTF-8", codeSet);
    // iconv_open reports an unknown code set with the value -1, not with a null handle.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string output(text.size() * 4 + 8, '\0');
    // iconv takes a non-const pointer but just reads the input, so the cast does not lead to
    // changes in the caller's text.
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* out = output.data();
    size_t outLeft = output.size();
    // Four bytes of UTF-8 per input byte always suffice, so one call converts everything or fails.
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    // Closed before the result is checked, so the failure path releases the converter too. Input
    // that is invalid or cut off in the middle of a character gives nullopt, not the part
    // converted so far.
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) {
        return std::nullopt;
    }
    // Cuts off the unused space: three ASCII letters get a buffer of 20 bytes, 17 are left over,
    // and the length becomes 3.
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace kx::platform
