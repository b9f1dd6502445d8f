#include "framework/RegionalSettings.h"

#include "platform/CodePage.h"
#include "platform/DatePicture.h"
#include "platform/Locale.h"
#include "platform/SettingsStore.h"

#include <climits>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <optional>

namespace kx::fw {
namespace {

constexpr uint32_t kWindows1252 = 1252;
constexpr const char* kInternationalKey = "Control Panel\\International";

// --- The C library's locale data ---------------------------------------------------------------------------

bool IsPlainCLocale(const std::string& name) {
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0 || name.rfind("C@", 0) == 0;
}

// One category of a locale, opened without touching the process's own locale; closed when it goes.
class LocaleData {
public:
    LocaleData(int categoryMask, const char* categoryVariable) {
        const std::string name = platform::UserLocaleName(categoryVariable);
        if (IsPlainCLocale(name)) {
            return;
        }
        // The character type category comes along because it names the code set of the texts.
        locale_ = platform::OpenLocale(categoryMask | LC_CTYPE_MASK, name);
        if (locale_ != static_cast<locale_t>(0)) {
            const char* codeSet = nl_langinfo_l(CODESET, locale_);
            codeSet_ = codeSet != nullptr ? codeSet : "";
        }
    }
    ~LocaleData() {
        if (locale_ != static_cast<locale_t>(0)) {
            freelocale(locale_);
        }
    }
    LocaleData(const LocaleData&) = delete;
    LocaleData& operator=(const LocaleData&) = delete;

    bool Present() const { return locale_ != static_cast<locale_t>(0); }

    // An item as UTF-8; nothing when the locale is not there, the item is empty or does not convert.
    std::optional<std::string> Utf8(nl_item item) const {
        if (!Present()) {
            return std::nullopt;
        }
        const char* text = nl_langinfo_l(item, locale_);
        if (text == nullptr || text[0] == '\0') {
            return std::nullopt;
        }
        return ToUtf8(text);
    }

    // A one-byte number item of the monetary category; nothing when the locale leaves it unset (CHAR_MAX).
    std::optional<int> Number(nl_item item) const {
        if (!Present()) {
            return std::nullopt;
        }
        const char* text = nl_langinfo_l(item, locale_);
        if (text == nullptr || static_cast<signed char>(text[0]) == CHAR_MAX || static_cast<signed char>(text[0]) < 0) {
            return std::nullopt;
        }
        return static_cast<signed char>(text[0]);
    }

    // An item in Windows-1252; nothing as for Utf8 or when the set cannot hold it.
    std::optional<std::string> Text(nl_item item) const {
        const std::optional<std::string> utf8 = Utf8(item);
        return utf8 ? platform::ConvertText(*utf8, platform::kCodePageUtf8, kWindows1252) : std::nullopt;
    }

private:
    std::optional<std::string> ToUtf8(const std::string& text) const {
        return codeSet_ == "UTF-8" ? std::optional<std::string>(text)
                                   : platform::LocaleTextToUtf8(text, codeSet_.c_str());
    }

    locale_t locale_ = static_cast<locale_t>(0);
    std::string codeSet_;
};

// Whether a text holds a letter; a byte above 127 counts as one.
bool HasLetter(const std::string& text) {
    bool hasLetter = false;
    for (const char c : text) {
        hasLetter = hasLetter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c & 0x80) != 0;
    }
    return hasLetter;
}

// Text written in a picture as it stands: quoted when it holds a letter, which a picture would read as an element.
void AppendLiteral(std::string& picture, const std::string& text) {
    if (!HasLetter(text)) {
        picture += text;
    } else if (text.find('"') == std::string::npos) {
        picture += '"' + text + '"';
    } else {
        picture += '\'' + text + '\'';
    }
}

// Literal text of a picture in the letters of IntlPictureOfFormat: quoted when it holds a letter, a quote
// always doubled.
void AppendIntlLiteral(std::string& picture, const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c;
        if (c == '\'') {
            escaped += '\'';
        }
    }
    picture += HasLetter(text) ? '\'' + escaped + '\'' : escaped;
}

// The letters of one kind of picture where the kinds differ: the month, the 24-hour clock, the minutes, the
// half of the day and the way literal text is written. Pairs hold the form without and with a leading zero.
struct PictureLetters {
    const char* month[2];
    const char* monthName[2]; // abbreviated, full
    const char* hour24[2];
    const char* minute[2];
    const char* amPm;
    void (*appendLiteral)(std::string& picture, const std::string& text);
    // The long date for a short date's order: day-month-year, year-month-day, month-day-year.
    const char* longDate[3];
};

// The pictures of the framework's own date and time formatting ("dd.mm.yyyy", "hh:nn:ss AMPM").
constexpr PictureLetters kFrameworkLetters = {{"m", "mm"},
                                              {"mmm", "mmmm"},
                                              {"h", "hh"},
                                              {"n", "nn"},
                                              "AMPM",
                                              AppendLiteral,
                                              {"dddd, d mmmm yyyy", "yyyy mmmm d, dddd", "dddd, mmmm d, yyyy"}};

// The pictures of the raw "intl" values ("dd.MM.yyyy", "HH:mm:ss tt").
constexpr PictureLetters kIntlLetters = {{"M", "MM"},
                                         {"MMM", "MMMM"},
                                         {"H", "HH"},
                                         {"m", "mm"},
                                         "tt",
                                         AppendIntlLiteral,
                                         {"dddd, d MMMM yyyy", "yyyy MMMM d, dddd", "dddd, MMMM d, yyyy"}};

// A C library date or time format ("%d.%m.%Y", "%I:%M:%S %p", "%F") as a picture in the given letters
// ("dd.mm.yyyy", "hh:nn:ss AMPM", "yyyy-mm-dd"), in Windows-1252. Nothing for a conversion a picture cannot
// say (era years, week numbers, time zones) or literal text the set cannot hold.
std::optional<std::string> PictureOfFormat(std::string_view format, const PictureLetters& letters, int depth = 0) {
    std::string picture;
    std::string literal;
    const auto flush = [&]() -> bool {
        if (literal.empty()) {
            return true;
        }
        const std::optional<std::string> converted =
            platform::ConvertText(literal, platform::kCodePageUtf8, kWindows1252);
        if (!converted) {
            return false;
        }
        letters.appendLiteral(picture, *converted);
        literal.clear();
        return true;
    };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            literal += format[i];
            continue;
        }
        // Flags, a width and the E and O modifiers change nothing a picture can show, except that '-' and '_'
        // drop the leading zero.
        bool noPadding = false;
        ++i;
        while (i < format.size() &&
               (format[i] == '-' || format[i] == '_' || format[i] == '0' || format[i] == '^' || format[i] == '#')) {
            noPadding = noPadding || format[i] == '-' || format[i] == '_';
            ++i;
        }
        while (i < format.size() && ((format[i] >= '1' && format[i] <= '9') || format[i] == 'E' || format[i] == 'O')) {
            ++i;
        }
        if (i >= format.size()) {
            return std::nullopt;
        }
        const int padded = noPadding ? 0 : 1;
        const char* element = nullptr;
        const char* compound = nullptr;
        switch (format[i]) {
        case 'd':
            element = noPadding ? "d" : "dd";
            break;
        case 'e':
            element = "d";
            break;
        case 'm':
            element = letters.month[padded];
            break;
        case 'y':
            element = "yy";
            break;
        case 'Y':
            element = "yyyy";
            break;
        case 'b':
        case 'h':
            element = letters.monthName[0];
            break;
        case 'B':
            element = letters.monthName[1];
            break;
        case 'a':
            element = "ddd";
            break;
        case 'A':
            element = "dddd";
            break;
        case 'H':
            element = letters.hour24[padded];
            break;
        case 'k':
            element = letters.hour24[0];
            break;
        case 'I':
            element = noPadding ? "h" : "hh";
            break;
        case 'l':
            element = "h";
            break;
        case 'M':
            element = letters.minute[padded];
            break;
        case 'S':
            element = noPadding ? "s" : "ss";
            break;
        case 'p':
        case 'P':
            element = letters.amPm;
            break;
        case 'D':
            compound = "%m/%d/%y";
            break;
        case 'F':
            compound = "%Y-%m-%d";
            break;
        case 'T':
            compound = "%H:%M:%S";
            break;
        case 'R':
            compound = "%H:%M";
            break;
        case 'r':
            compound = "%I:%M:%S %p";
            break;
        case '%':
            literal += '%';
            continue;
        case 't':
            literal += '\t';
            continue;
        case 'n':
            literal += ' ';
            continue;
        default:
            return std::nullopt;
        }
        if (!flush()) {
            return std::nullopt;
        }
        if (compound != nullptr) {
            if (depth > 0) {
                return std::nullopt;
            }
            const std::optional<std::string> inner = PictureOfFormat(compound, letters, depth + 1);
            if (!inner) {
                return std::nullopt;
            }
            picture += *inner;
        } else {
            picture += element;
        }
    }
    if (!flush()) {
        return std::nullopt;
    }
    return picture;
}

// The short time picture of a long one: without its seconds and the separator before them.
std::string WithoutSeconds(const std::string& picture) {
    size_t at = picture.find("ss");
    if (at == std::string::npos) {
        at = picture.find('s');
        if (at == std::string::npos) {
            return picture;
        }
    }
    const size_t end = picture[at + 1] == 's' ? at + 2 : at + 1;
    const size_t begin = at > 0 && picture[at - 1] != 'n' && picture[at - 1] != 'h' ? at - 1 : at;
    return picture.substr(0, begin) + picture.substr(end);
}

// A long date picture in the order of a short date format, with the locale's names: the C library keeps no long
// date format of its own.
std::string LongDateInOrderOf(const std::string& shortDateFormat, const PictureLetters& letters) {
    switch (platform::DateOrderOfFormat(shortDateFormat).value_or(platform::kDateOrderMonthDayYear)) {
    case platform::kDateOrderDayMonthYear:
        return letters.longDate[0];
    case platform::kDateOrderYearMonthDay:
        return letters.longDate[1];
    default:
        return letters.longDate[2];
    }
}

// The single character of a separator text in Windows-1252; nothing for an empty or longer one.
std::optional<char> SeparatorOf(const std::optional<std::string>& text) {
    if (!text || text->size() != 1) {
        return std::nullopt;
    }
    return (*text)[0];
}

void ApplyLocale(RegionalSettings& rs) {
    const LocaleData numeric(LC_NUMERIC_MASK, "LC_NUMERIC");
    if (const std::optional<char> decimal = SeparatorOf(numeric.Text(RADIXCHAR))) {
        rs.DecimalSeparator = *decimal;
    }
    if (const std::optional<char> thousand = SeparatorOf(numeric.Text(THOUSEP))) {
        rs.ThousandSeparator = *thousand;
    }

    const LocaleData time(LC_TIME_MASK, "LC_TIME");
    if (!time.Present()) {
        return;
    }
    if (const std::optional<std::string> dateFormat = time.Utf8(D_FMT)) {
        if (const std::optional<std::string> picture = PictureOfFormat(*dateFormat, kFrameworkLetters)) {
            rs.ShortDateFormat = *picture;
            rs.LongDateFormat = LongDateInOrderOf(*dateFormat, kFrameworkLetters);
        }
        if (const std::optional<char> separator = SeparatorOf(platform::DateSeparatorOfFormat(*dateFormat))) {
            rs.DateSeparator = *separator;
        }
    }
    if (const std::optional<std::string> timeFormat = time.Utf8(T_FMT)) {
        if (const std::optional<std::string> picture = PictureOfFormat(*timeFormat, kFrameworkLetters)) {
            rs.LongTimeFormat = *picture;
            rs.ShortTimeFormat = WithoutSeconds(*picture);
        }
        if (const std::optional<char> separator = SeparatorOf(platform::TimeSeparatorOfFormat(*timeFormat))) {
            rs.TimeSeparator = *separator;
        }
    }
    // The AM and PM texts go together, so that a clock never mixes two languages.
    const std::optional<std::string> am = time.Text(AM_STR);
    const std::optional<std::string> pm = time.Text(PM_STR);
    if (am && pm) {
        rs.TimeAMString = *am;
        rs.TimePMString = *pm;
    }
    for (int i = 0; i < 12; ++i) {
        if (std::optional<std::string> name = time.Text(static_cast<nl_item>(MON_1 + i))) {
            rs.LongMonthNames[static_cast<size_t>(i)] = std::move(*name);
        }
        if (std::optional<std::string> name = time.Text(static_cast<nl_item>(ABMON_1 + i))) {
            rs.ShortMonthNames[static_cast<size_t>(i)] = std::move(*name);
        }
    }
    for (int i = 0; i < 7; ++i) {
        if (std::optional<std::string> name = time.Text(static_cast<nl_item>(DAY_1 + i))) {
            rs.LongDayNames[static_cast<size_t>(i)] = std::move(*name);
        }
        if (std::optional<std::string> name = time.Text(static_cast<nl_item>(ABDAY_1 + i))) {
            rs.ShortDayNames[static_cast<size_t>(i)] = std::move(*name);
        }
    }
}

// --- The user's settings -----------------------------------------------------------------------------------

void ApplyStore(RegionalSettings& rs) {
    const platform::SettingsTree tree = platform::SettingsStore::CurrentUser().Read();
    const platform::SettingsTree::Values* values = tree.FindKey(kInternationalKey);
    if (values == nullptr) {
        return;
    }
    const auto text = [&](std::string_view name) -> std::optional<std::string> {
        const platform::SettingsValue* value = tree.FindValue(kInternationalKey, name);
        if (value == nullptr) {
            return std::nullopt;
        }
        const std::string* stored = std::get_if<std::string>(value);
        return stored != nullptr && !stored->empty() ? std::optional<std::string>(*stored) : std::nullopt;
    };
    const auto character = [&](std::string_view name, char& target) {
        if (const std::optional<std::string> value = text(name)) {
            target = (*value)[0];
        }
    };
    const auto string = [&](std::string_view name, std::string& target) {
        if (std::optional<std::string> value = text(name)) {
            target = std::move(*value);
        }
    };
    character("sDecimal", rs.DecimalSeparator);
    character("sThousand", rs.ThousandSeparator);
    character("sDate", rs.DateSeparator);
    character("sTime", rs.TimeSeparator);
    string("sShortDate", rs.ShortDateFormat);
    string("sLongDate", rs.LongDateFormat);
    string("sShortTime", rs.ShortTimeFormat);
    string("sTimeFormat", rs.LongTimeFormat);
    string("s1159", rs.TimeAMString);
    string("s2359", rs.TimePMString);
}

RegionalSettings ReadRegionalSettings() {
    RegionalSettings rs = DefaultRegionalSettings();
    ApplyLocale(rs);
    ApplyStore(rs);
    if (rs.DecimalSeparator == rs.ThousandSeparator) {
        rs.DecimalSeparator = '.';
        rs.ThousandSeparator = ',';
    }
    return rs;
}

// --- The raw "intl" values -----------------------------------------------------------------------------------

// The negative amount's form number of the monetary category's symbol place, separation and sign place.
std::optional<int> NegativeCurrencyForm(int precedes, int separated, int signPlace) {
    // Rows: symbol after without a space, before without, after with a space, before with; columns: the
    // sign place 0 (parentheses), 1 (before all), 2 (after all), 3 (just before the symbol), 4 (just after).
    static constexpr int kForms[4][5] = {
        {4, 5, 7, 6, 7},
        {0, 1, 3, 1, 2},
        {15, 8, 10, 13, 10},
        {14, 9, 11, 9, 12},
    };
    if (precedes > 1 || separated > 2 || signPlace > 4) {
        return std::nullopt;
    }
    return kForms[(separated != 0 ? 2 : 0) + precedes][signPlace];
}

std::optional<std::string> StoredIntlValue(const std::string& key) {
    const platform::SettingsTree tree = platform::SettingsStore::CurrentUser().Read();
    const platform::SettingsValue* value = tree.FindValue(kInternationalKey, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const std::string* text = std::get_if<std::string>(value)) {
        return *text;
    }
    if (const uint32_t* number = std::get_if<uint32_t>(value)) {
        return std::to_string(*number);
    }
    return std::nullopt;
}

std::optional<std::string> LocaleIntlValue(const std::string& key) {
    if (key == "sDecimal" || key == "sThousand" || key == "sList") {
        const LocaleData numeric(LC_NUMERIC_MASK, "LC_NUMERIC");
        if (key == "sDecimal") {
            return numeric.Text(RADIXCHAR);
        }
        if (key == "sThousand") {
            return numeric.Text(THOUSEP);
        }
        // The C library keeps no list separator; where the comma is the decimal point, lists take ";".
        const std::optional<std::string> decimal = numeric.Text(RADIXCHAR);
        return decimal && *decimal == "," ? std::optional<std::string>(";") : std::nullopt;
    }
    if (key == "sCurrency" || key == "iCurrDigits" || key == "iCurrency" || key == "iNegCurr") {
        const LocaleData monetary(LC_MONETARY_MASK, "LC_MONETARY");
        if (key == "sCurrency") {
            return monetary.Text(CURRENCY_SYMBOL);
        }
        if (key == "iCurrDigits") {
            const std::optional<int> digits = monetary.Number(FRAC_DIGITS);
            return digits ? std::optional<std::string>(std::to_string(*digits)) : std::nullopt;
        }
        if (key == "iCurrency") {
            const std::optional<int> precedes = monetary.Number(P_CS_PRECEDES);
            const std::optional<int> separated = monetary.Number(P_SEP_BY_SPACE);
            if (!precedes || !separated || *precedes > 1) {
                return std::nullopt;
            }
            return std::to_string((*precedes != 0 ? 0 : 1) + (*separated != 0 ? 2 : 0));
        }
        const std::optional<int> precedes = monetary.Number(N_CS_PRECEDES);
        const std::optional<int> separated = monetary.Number(N_SEP_BY_SPACE);
        const std::optional<int> signPlace = monetary.Number(N_SIGN_POSN);
        if (!precedes || !separated || !signPlace) {
            return std::nullopt;
        }
        const std::optional<int> form = NegativeCurrencyForm(*precedes, *separated, *signPlace);
        return form ? std::optional<std::string>(std::to_string(*form)) : std::nullopt;
    }
    if (key == "sCountry") {
        const LocaleData address(LC_ADDRESS_MASK, "LC_ADDRESS");
        return address.Text(_NL_ADDRESS_COUNTRY_NAME);
    }
    const LocaleData time(LC_TIME_MASK, "LC_TIME");
    if (!time.Present()) {
        return std::nullopt;
    }
    if (key == "s1159") {
        return time.Text(AM_STR);
    }
    if (key == "s2359") {
        return time.Text(PM_STR);
    }
    if (key == "sTime" || key == "iTLZero") {
        const std::optional<std::string> format = time.Utf8(T_FMT);
        if (!format) {
            return std::nullopt;
        }
        if (key == "sTime") {
            return platform::TimeSeparatorOfFormat(*format);
        }
        const std::optional<std::string> picture = PictureOfFormat(*format, kIntlLetters);
        const size_t hour = picture ? picture->find_first_of("hH") : std::string::npos;
        if (hour == std::string::npos) {
            return std::nullopt;
        }
        return hour + 1 < picture->size() && (*picture)[hour + 1] == (*picture)[hour] ? "1" : "0";
    }
    if (key == "sDate" || key == "sShortDate" || key == "sLongDate") {
        const std::optional<std::string> format = time.Utf8(D_FMT);
        if (!format) {
            return std::nullopt;
        }
        if (key == "sDate") {
            return platform::DateSeparatorOfFormat(*format);
        }
        if (key == "sShortDate") {
            return PictureOfFormat(*format, kIntlLetters);
        }
        // The C library keeps no long date format: the short date's order with the full names.
        return LongDateInOrderOf(*format, kIntlLetters);
    }
    return std::nullopt;
}

std::mutex& SettingsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<RegionalSettings>& Current() {
    static std::optional<RegionalSettings> current;
    return current;
}

} // namespace

RegionalSettings DefaultRegionalSettings() {
    RegionalSettings rs;
    rs.DecimalSeparator = '.';
    rs.ThousandSeparator = ',';
    rs.DateSeparator = '/';
    rs.TimeSeparator = ':';
    rs.ShortDateFormat = "m/d/yyyy";
    rs.LongDateFormat = "dddd, mmmm d, yyyy";
    rs.ShortTimeFormat = "h:nn";
    rs.LongTimeFormat = "h:nn:ss";
    rs.TimeAMString = "AM";
    rs.TimePMString = "PM";
    rs.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    rs.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
    rs.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    rs.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return rs;
}

const RegionalSettings& CurrentRegionalSettings() {
    const std::lock_guard<std::mutex> lock(SettingsMutex());
    if (!Current()) {
        Current() = ReadRegionalSettings();
    }
    return *Current();
}

void ReloadRegionalSettings() {
    RegionalSettings fresh = ReadRegionalSettings();
    const std::lock_guard<std::mutex> lock(SettingsMutex());
    Current() = std::move(fresh);
}

void SetRegionalSettings(const RegionalSettings& settings) {
    const std::lock_guard<std::mutex> lock(SettingsMutex());
    Current() = settings;
}

std::optional<std::string> IntlProfileValue(const std::string& key) {
    if (std::optional<std::string> stored = StoredIntlValue(key)) {
        return stored;
    }
    return LocaleIntlValue(key);
}

std::optional<std::string> IntlPictureOfFormat(std::string_view format) {
    return PictureOfFormat(format, kIntlLetters);
}

} // namespace kx::fw
