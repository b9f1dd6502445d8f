#include "framework/RegionalSettings.h"

#include "platform/CodePage.h"
#include "platform/DatePicture.h"
#include "platform/Locale.h"
#include "platform/SettingsStore.h"

#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <optional>

namespace kx::fw {
namespace {

constexpr uint32_t kWindows1252 = 1252;
constexpr const char* kInternationalKey = "Control Panel\\International";

// --- The C library's locale data ---------------------------------------------------------------------------

// The locale a category follows: LC_ALL, the category's own variable, then LANG; "C" when none is set.
std::string LocaleNameFor(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "C";
}

bool IsPlainCLocale(const std::string& name) {
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0 || name.rfind("C@", 0) == 0;
}

// One category of a locale, opened without touching the process's own locale; closed when it goes.
class LocaleData {
public:
    LocaleData(int categoryMask, const char* categoryVariable) {
        const std::string name = LocaleNameFor(categoryVariable);
        if (IsPlainCLocale(name)) {
            return;
        }
        // The character type category comes along because it names the code set of the texts.
        categoryMask |= LC_CTYPE_MASK;
        locale_ = newlocale(categoryMask, name.c_str(), static_cast<locale_t>(0));
        // Most systems install their locales with the UTF-8 code set in the name.
        if (locale_ == static_cast<locale_t>(0) && name.find('.') == std::string::npos) {
            std::string withCodeSet = name;
            withCodeSet.insert(std::min(name.find('@'), name.size()), ".UTF-8");
            locale_ = newlocale(categoryMask, withCodeSet.c_str(), static_cast<locale_t>(0));
        }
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

    // An item in Windows-1252; nothing as for Utf8 or when the set cannot hold it.
    std::optional<std::string> Text(nl_item item) const {
        const std::optional<std::string> utf8 = Utf8(item);
        return utf8 ? platform::ConvertText(*utf8, platform::kCodePageUtf8, kWindows1252) : std::nullopt;
    }

private:
    std::optional<std::string> ToUtf8(const std::string& text) const {
        if (codeSet_ == "UTF-8") {
            return text;
        }
        iconv_t converter = iconv_open("UTF-8", codeSet_.c_str());
        if (converter == reinterpret_cast<iconv_t>(-1)) {
            return std::nullopt;
        }
        std::string output(text.size() * 4 + 8, '\0');
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* out = output.data();
        size_t outLeft = output.size();
        // Four bytes of UTF-8 per input byte always suffice, so one call converts everything or fails.
        const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        iconv_close(converter);
        if (result == static_cast<size_t>(-1)) {
            return std::nullopt;
        }
        output.resize(output.size() - outLeft);
        return output;
    }

    locale_t locale_ = static_cast<locale_t>(0);
    std::string codeSet_;
};

// Text written in a picture as it stands: quoted when it holds a letter, which a picture would read as an element.
void AppendLiteral(std::string& picture, const std::string& text) {
    bool hasLetter = false;
    for (const char c : text) {
        hasLetter = hasLetter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c & 0x80) != 0;
    }
    if (!hasLetter) {
        picture += text;
    } else if (text.find('"') == std::string::npos) {
        picture += '"' + text + '"';
    } else {
        picture += '\'' + text + '\'';
    }
}

// A C library date or time format ("%d.%m.%Y", "%I:%M:%S %p", "%F") as a picture ("dd.mm.yyyy",
// "hh:nn:ss AMPM", "yyyy-mm-dd"), in Windows-1252. Nothing for a conversion a picture cannot say (era years,
// week numbers, time zones) or literal text the set cannot hold.
std::optional<std::string> PictureOfFormat(const std::string& format, int depth = 0) {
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
        AppendLiteral(picture, *converted);
        literal.clear();
        return true;
    };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            literal += format[i];
            continue;
        }
        // Flags, a width and the E and O modifiers change nothing a picture can show, except that '-' drops the
        // leading zero.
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
        const char conversion = format[i];
        const char* element = nullptr;
        const char* compound = nullptr;
        switch (conversion) {
        case 'd':
            element = noPadding ? "d" : "dd";
            break;
        case 'e':
            element = "d";
            break;
        case 'm':
            element = noPadding ? "m" : "mm";
            break;
        case 'y':
            element = "yy";
            break;
        case 'Y':
            element = "yyyy";
            break;
        case 'b':
        case 'h':
            element = "mmm";
            break;
        case 'B':
            element = "mmmm";
            break;
        case 'a':
            element = "ddd";
            break;
        case 'A':
            element = "dddd";
            break;
        case 'H':
        case 'I':
            element = noPadding ? "h" : "hh";
            break;
        case 'k':
        case 'l':
            element = "h";
            break;
        case 'M':
            element = noPadding ? "n" : "nn";
            break;
        case 'S':
            element = noPadding ? "s" : "ss";
            break;
        case 'p':
        case 'P':
            element = "AMPM";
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
            const std::optional<std::string> inner = PictureOfFormat(compound, depth + 1);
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

// A long date picture in the order of a short one, with the locale's names: the C library keeps no long date
// format of its own.
std::string LongDateInOrderOf(const std::string& shortDate, const std::string& fallback) {
    switch (platform::DateOrderOfFormat(shortDate).value_or(platform::kDateOrderMonthDayYear)) {
    case platform::kDateOrderDayMonthYear:
        return "dddd, d mmmm yyyy";
    case platform::kDateOrderYearMonthDay:
        return "yyyy mmmm d, dddd";
    default:
        return fallback;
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
        if (const std::optional<std::string> picture = PictureOfFormat(*dateFormat)) {
            rs.ShortDateFormat = *picture;
            rs.LongDateFormat = LongDateInOrderOf(*dateFormat, rs.LongDateFormat);
        }
        if (const std::optional<char> separator = SeparatorOf(platform::DateSeparatorOfFormat(*dateFormat))) {
            rs.DateSeparator = *separator;
        }
    }
    if (const std::optional<std::string> timeFormat = time.Utf8(T_FMT)) {
        if (const std::optional<std::string> picture = PictureOfFormat(*timeFormat)) {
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

} // namespace kx::fw
