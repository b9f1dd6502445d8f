#include "platform/DatePicture.h"

#include "platform/CodePage.h"
#include "platform/Locale.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/unorm2.h>
#include <vector>

namespace kx::platform {

namespace {

constexpr uint32_t kWesternCodePage = 1252;
constexpr size_t kMaxSeparatorLength = 7;
constexpr uint32_t kLanguageBits = 0x03FF;

uint32_t EffectiveCodePage(uint32_t codePage) {
    return codePage == 0 ? kWesternCodePage : codePage;
}

// ---------------------------------------------------------------------------------------------------------
// Names of months, days and the halves of the day

constexpr const char* kEnglishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kEnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kEnglishDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kEnglishShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

} // namespace

// The names one picture may need, already in the code page asked. Days count from Sunday.
struct PictureNames {
    std::string months[12];
    std::string shortMonths[12];
    std::string days[7];
    std::string shortDays[7];
    std::string am = "AM";
    std::string pm = "PM";
    std::string amLetter = "A";
    std::string pmLetter = "P";

    PictureNames() {
        for (int i = 0; i < 12; ++i) {
            months[i] = kEnglishMonths[i];
            shortMonths[i] = kEnglishShortMonths[i];
        }
        for (int i = 0; i < 7; ++i) {
            days[i] = kEnglishDays[i];
            shortDays[i] = kEnglishShortDays[i];
        }
    }
};

namespace {

// The first character of a UTF-8 text (a lead byte and its continuation bytes).
std::string FirstCharacter(const std::string& text) {
    size_t end = text.empty() ? 0 : 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return text.substr(0, end);
}

// The name of the C library locale that gives a locale id its names: the id's own, or for the user's locale
// the first set of LC_ALL, LC_TIME and LANG ("C" when none is). Nothing for an id without a name.
std::optional<std::string> TimeLocaleName(uint32_t localeId) {
    std::optional<std::string> name = LocaleNameOfId(localeId);
    if (name && name->empty()) {
        return UserLocaleName("LC_TIME");
    }
    return name;
}

// Opens the time category of a locale id's locale; when the locale of its region is not installed, that of
// its language's main region ("de_DE" for Austrian German), whose names and formats are nearer than none.
// Null when neither is installed or the id has no name.
locale_t OpenTimeLocaleOfId(uint32_t localeId) {
    const std::optional<std::string> name = TimeLocaleName(localeId);
    if (!name) {
        return static_cast<locale_t>(0);
    }
    locale_t locale = OpenLocale(LC_TIME_MASK, *name);
    if (locale == static_cast<locale_t>(0) && !LocaleNameOfId(localeId)->empty()) {
        const std::optional<std::string> languageName = LocaleNameOfId(localeId & kLanguageBits);
        if (languageName && *languageName != *name) {
            locale = OpenLocale(LC_TIME_MASK, *languageName);
        }
    }
    return locale;
}

// Reads the names of a locale and converts them to the code page. What the locale lacks or what the code
// page cannot hold keeps its English name; a locale without AM and PM texts (many use the 24-hour clock
// only) has empty ones, as it says.
std::shared_ptr<const PictureNames> LoadNames(uint32_t localeId, uint32_t codePage) {
    auto names = std::make_shared<PictureNames>();
    const locale_t locale = OpenTimeLocaleOfId(localeId);
    if (locale == static_cast<locale_t>(0)) {
        return names;
    }
    const char* charset = nl_langinfo_l(_NL_TIME_CODESET, locale);
    // The item's text as UTF-8; nothing when it cannot be read.
    const auto read = [&](nl_item item) -> std::optional<std::string> {
        const char* text = nl_langinfo_l(item, locale);
        if (text == nullptr || charset == nullptr) {
            return std::nullopt;
        }
        return LocaleTextToUtf8(text, charset);
    };
    // The UTF-8 text in the code page; the name stays as it was when there is none or it cannot be converted.
    const auto store = [&](const std::optional<std::string>& text, std::string& name) {
        if (!text || text->empty()) {
            return;
        }
        if (std::optional<std::string> converted = ConvertText(*text, kCodePageUtf8, codePage)) {
            name = std::move(*converted);
        }
    };
    for (int i = 0; i < 12; ++i) {
        store(read(static_cast<nl_item>(MON_1 + i)), names->months[i]);
        store(read(static_cast<nl_item>(ABMON_1 + i)), names->shortMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        store(read(static_cast<nl_item>(DAY_1 + i)), names->days[i]);
        store(read(static_cast<nl_item>(ABDAY_1 + i)), names->shortDays[i]);
    }
    const std::optional<std::string> am = read(AM_STR);
    const std::optional<std::string> pm = read(PM_STR);
    // The AM and PM texts and their first letters are taken as pairs, so that "t" never mixes two locales.
    std::optional<std::string> amInCodePage = am ? ConvertText(*am, kCodePageUtf8, codePage) : std::nullopt;
    std::optional<std::string> pmInCodePage = pm ? ConvertText(*pm, kCodePageUtf8, codePage) : std::nullopt;
    std::optional<std::string> amLetter = am ? ConvertText(FirstCharacter(*am), kCodePageUtf8, codePage) : std::nullopt;
    std::optional<std::string> pmLetter = pm ? ConvertText(FirstCharacter(*pm), kCodePageUtf8, codePage) : std::nullopt;
    if (amInCodePage && pmInCodePage && amLetter && pmLetter) {
        names->am = std::move(*amInCodePage);
        names->pm = std::move(*pmInCodePage);
        names->amLetter = std::move(*amLetter);
        names->pmLetter = std::move(*pmLetter);
    }
    freelocale(locale);
    return names;
}

// The names a caller gave, in the code page; what is missing, empty or cannot be converted keeps its English
// name.
std::shared_ptr<const PictureNames> NamesInCodePage(const DateNames& given, uint32_t codePage, bool dayNumber) {
    auto names = std::make_shared<PictureNames>();
    const auto store = [&](const char* text, std::string& name) {
        if (text == nullptr || text[0] == '\0') {
            return;
        }
        if (std::optional<std::string> converted = ConvertText(text, kCodePageUtf8, codePage)) {
            name = std::move(*converted);
        }
    };
    for (int i = 0; i < 12; ++i) {
        const bool standalone = !dayNumber && given.standaloneMonths[i] != nullptr;
        store(standalone ? given.standaloneMonths[i] : given.months[i], names->months[i]);
        store(given.shortMonths[i], names->shortMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        store(given.days[i], names->days[i]);
        store(given.shortDays[i], names->shortDays[i]);
    }
    return names;
}

// Reading a locale and converting its names costs far more than formatting one date, and exports format
// a date and a time for every row; so the names are kept per locale name, locale path and code page. The
// locale path (LOCPATH) is part of the key because it decides which locales can be found.
std::shared_ptr<const PictureNames> NamesFor(uint32_t localeId, uint32_t codePage) {
    static const std::shared_ptr<const PictureNames> english = std::make_shared<PictureNames>();
    const std::optional<std::string> localeName = TimeLocaleName(localeId);
    if (!localeName) {
        return english;
    }
    const char* localePathVariable = std::getenv("LOCPATH");
    const std::string localePath = localePathVariable != nullptr ? localePathVariable : "";

    struct Entry {
        std::string localeName;
        std::string localePath;
        uint32_t codePage;
        std::shared_ptr<const PictureNames> names;
    };
    constexpr size_t kMaxEntries = 16;
    static std::mutex mutex;
    static std::vector<Entry> entries;

    std::lock_guard<std::mutex> lock(mutex);
    for (const Entry& entry : entries) {
        if (entry.codePage == codePage && entry.localeName == *localeName && entry.localePath == localePath) {
            return entry.names;
        }
    }
    if (entries.size() >= kMaxEntries) {
        entries.erase(entries.begin());
    }
    entries.push_back({*localeName, localePath, codePage, LoadNames(localeId, codePage)});
    return entries.back().names;
}

// ---------------------------------------------------------------------------------------------------------
// Pictures

void AppendNumber(std::string& out, uint32_t value, size_t minDigits) {
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = count; i < minDigits; ++i) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

// The day of the week of a Gregorian date, 0 for Sunday; nothing when the month is not 1 to 12.
std::optional<unsigned> DayOfWeek(const CalendarTime& time) {
    if (time.month < 1 || time.month > 12) {
        return std::nullopt;
    }
    static constexpr unsigned kMonthOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before; 400 years more keep year 0 positive and the weekday.
    const unsigned year = time.year + 400u - (time.month < 3 ? 1u : 0u);
    return (year + year / 4 - year / 100 + year / 400 + kMonthOffsets[time.month - 1] + time.day) % 7;
}

// True for the first byte of a two-byte character in the double-byte code pages.
bool IsLeadByte(uint32_t codePage, unsigned char byte) {
    switch (codePage) {
    case 932: // Shift-JIS
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936: // GBK
    case 949: // Unified Hangul
    case 950: // Big5
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

// Writes one element: a run of `count` equal letters (counts above four are taken as four).
void AppendElement(std::string& out, char letter, size_t count, const CalendarTime& time, const PictureNames* names) {
    const size_t digits = count >= 2 ? 2 : 1;
    switch (letter) {
    case 'd':
        if (count <= 2) {
            AppendNumber(out, time.day, digits);
        } else if (const std::optional<unsigned> day = DayOfWeek(time)) {
            out += count == 3 ? names->shortDays[*day] : names->days[*day];
        }
        break;
    case 'M':
        if (count <= 2) {
            AppendNumber(out, time.month, digits);
        } else if (time.month >= 1 && time.month <= 12) {
            out += count == 3 ? names->shortMonths[time.month - 1] : names->months[time.month - 1];
        }
        break;
    case 'y':
        if (count <= 2) {
            AppendNumber(out, time.year % 100, digits);
        } else {
            AppendNumber(out, time.year, 4);
        }
        break;
    case 'h': {
        const unsigned hour = time.hour % 12;
        AppendNumber(out, hour == 0 ? 12 : hour, digits);
        break;
    }
    case 'H':
        AppendNumber(out, time.hour, digits);
        break;
    case 'm':
        AppendNumber(out, time.minute, digits);
        break;
    case 's':
        AppendNumber(out, time.second, digits);
        break;
    case 't': {
        const bool afternoon = time.hour >= 12;
        if (count == 1) {
            out += afternoon ? names->pmLetter : names->amLetter;
        } else {
            out += afternoon ? names->pm : names->am;
        }
        break;
    }
    default:
        break;
    }
}

// Reads a picture: calls `literal` with each piece of text written as it stands and `element` with each
// element's letter and run length (runs above four taken as four).
template <typename Literal, typename Element>
void ParsePicture(PreparedPicture::Kind kind, std::string_view picture, uint32_t codePage, Literal&& literal,
                  Element&& element) {
    const auto isElement = [kind](char c) {
        if (kind == PreparedPicture::Kind::Date) {
            return c == 'd' || c == 'M' || c == 'y';
        }
        return c == 'h' || c == 'H' || c == 'm' || c == 's' || c == 't';
    };
    bool quoted = false;
    size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (IsLeadByte(codePage, static_cast<unsigned char>(c)) && i + 1 < picture.size()) {
            literal(picture.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '\'') {
            // Two quotes give one, inside quoted text or out of it; one quote opens quoted text, which runs to
            // the next single quote or to the end of the picture.
            if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                literal("'");
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (quoted || !isElement(c)) {
            literal(picture.substr(i, 1));
            ++i;
            continue;
        }
        size_t count = 1;
        while (i + count < picture.size() && picture[i + count] == c) {
            ++count;
        }
        i += count;
        element(c, std::min<size_t>(count, 4));
    }
}

bool WritesName(char letter, size_t count) {
    return letter == 't' || ((letter == 'd' || letter == 'M') && count >= 3);
}

// A picture applied to one time in one pass, looking names up only when an element writes one.
std::string FormatOnce(PreparedPicture::Kind kind, std::string_view picture, const CalendarTime& time,
                       uint32_t localeId, uint32_t codePage) {
    codePage = EffectiveCodePage(codePage);
    std::shared_ptr<const PictureNames> names;
    std::string out;
    out.reserve(picture.size() + 16);
    ParsePicture(
        kind, picture, codePage, [&](std::string_view text) { out.append(text); },
        [&](char letter, size_t count) {
            if (!names && WritesName(letter, count)) {
                names = NamesFor(localeId, codePage);
            }
            AppendElement(out, letter, count, time, names.get());
        });
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// UTF-16 with decomposed accents

// True for the code pages whose bytes 0 to 0x7F are ASCII: the Windows code pages of the 8-bit text the
// library writes, the East Asian double-byte pages among them, and UTF-8.
bool KeepsAscii(uint32_t codePage) {
    return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           (codePage >= 1250 && codePage <= 1258) || codePage == kCodePageUtf8;
}

// The UTF-16 unit of every byte of a single-byte code page, -1 for a byte the code page does not define.
using SingleByteTable = std::array<int32_t, 256>;

// The table of a single-byte code page (Thai 874 and the Windows pages 1250 to 1258), made once through the code page
// converter, so that the text of every cell does not open a converter of its own; null for other code pages and for one
// that the converter does not know.
const SingleByteTable* SingleByteTableOf(uint32_t codePage) {
    const bool singleByte = codePage == 874 || (codePage >= 1250 && codePage <= 1258);
    if (!singleByte) {
        return nullptr;
    }
    static std::mutex mutex;
    static std::map<uint32_t, std::unique_ptr<SingleByteTable>> tables;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = tables.find(codePage);
    if (found == tables.end()) {
        auto table = std::make_unique<SingleByteTable>();
        bool known = false;
        for (int byte = 0; byte < 256; ++byte) {
            const std::optional<std::u16string> unit = ToUtf16(std::string(1, static_cast<char>(byte)), codePage);
            (*table)[byte] = unit && unit->size() == 1 ? (*unit)[0] : -1;
            known = known || (*table)[byte] >= 0;
        }
        found = tables.emplace(codePage, known ? std::move(table) : nullptr).first;
    }
    return found->second.get();
}

// ---------------------------------------------------------------------------------------------------------
// Separators

// What the short forms of the C library's formats stand for, where they name fields a separator lies between.
std::string_view ExpandedConversion(char conversion) {
    switch (conversion) {
    case 'D':
        return "%m/%d/%y";
    case 'F':
        return "%Y-%m-%d";
    case 'T':
        return "%H:%M:%S";
    case 'R':
        return "%H:%M";
    case 'r':
        return "%I:%M:%S %p";
    default:
        return {};
    }
}

bool IsDateField(char conversion) {
    switch (conversion) {
    case 'd':
    case 'e':
    case 'm':
    case 'b':
    case 'B':
    case 'h':
    case 'y':
    case 'Y':
    case 'G':
    case 'g':
        return true;
    default:
        return false;
    }
}

bool IsTimeField(char conversion) {
    switch (conversion) {
    case 'H':
    case 'I':
    case 'k':
    case 'l':
    case 'M':
    case 'S':
        return true;
    default:
        return false;
    }
}

// The format as a sequence of items: a conversion (its letter, after '%', flags, width and modifiers) or one
// literal byte ('%' for "%%"); the short forms are replaced by what they stand for.
struct FormatItem {
    bool conversion;
    char value;
};

void ParseFormat(std::string_view format, std::vector<FormatItem>& items, bool expand) {
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            items.push_back({false, format[i]});
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() &&
               (format[j] == '-' || format[j] == '_' || format[j] == '0' || format[j] == '^' || format[j] == '#' ||
                (format[j] >= '1' && format[j] <= '9') || format[j] == 'E' || format[j] == 'O')) {
            ++j;
        }
        if (j >= format.size()) {
            return;
        }
        if (format[j] == '%') {
            items.push_back({false, '%'});
        } else if (const std::string_view expanded = ExpandedConversion(format[j]); expand && !expanded.empty()) {
            ParseFormat(expanded, items, false);
        } else {
            items.push_back({true, format[j]});
        }
        i = j;
    }
}

std::optional<std::string> SeparatorOfFormat(std::string_view format, bool (*isField)(char)) {
    std::vector<FormatItem> items;
    ParseFormat(format, items, true);
    size_t first = 0;
    while (first < items.size() && !(items[first].conversion && isField(items[first].value))) {
        ++first;
    }
    if (first + 1 >= items.size() || items[first + 1].conversion) {
        return std::nullopt;
    }
    const char separator = items[first + 1].value;
    // A second field must follow somewhere, or the character only ends the format ("%d." alone).
    bool secondField = false;
    for (size_t k = first + 2; k < items.size() && !secondField; ++k) {
        secondField = items[k].conversion && isField(items[k].value);
    }
    const bool letterOrDigit = (separator >= 'a' && separator <= 'z') || (separator >= 'A' && separator <= 'Z') ||
                               (separator >= '0' && separator <= '9');
    if (!secondField || separator < 0x20 || separator > 0x7E || letterOrDigit || separator == '\'') {
        return std::nullopt;
    }
    return std::string(1, separator);
}

std::optional<std::string> SeparatorOfLocale(uint32_t localeId, nl_item item, bool (*isField)(char)) {
    const locale_t locale = OpenTimeLocaleOfId(localeId);
    if (locale == static_cast<locale_t>(0)) {
        return std::nullopt;
    }
    const char* format = nl_langinfo_l(item, locale);
    std::optional<std::string> separator = format != nullptr ? SeparatorOfFormat(format, isField) : std::nullopt;
    freelocale(locale);
    return separator;
}

// The separator kept in the settings in place of the profile's "intl" section; nothing when it is not there
// or empty.
std::optional<std::string> SeparatorOfSettings(std::string_view name) {
    const SettingsStore profile = SettingsStore::ProfileFile("WIN.INI");
    std::optional<std::string> text = profile.ReadText("intl", name);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    text->resize(std::min(text->size(), kMaxSeparatorLength));
    return text;
}

} // namespace

bool PreparedPicture::Parse(Kind kind, std::string_view picture, uint32_t codePage) {
    bool needsNames = false;
    ParsePicture(
        kind, picture, codePage,
        [this](std::string_view text) {
            // Literal text is gathered into one string; consecutive literal bytes make one item.
            if (items_.empty() || items_.back().letter != 0) {
                items_.push_back({0, 0, static_cast<uint32_t>(literals_.size()), 0});
            }
            literals_.append(text);
            items_.back().length += static_cast<uint32_t>(text.size());
        },
        [&](char letter, size_t count) {
            needsNames = needsNames || WritesName(letter, count);
            items_.push_back({letter, static_cast<uint8_t>(count), 0, 0});
        });
    return needsNames;
}

PreparedPicture::PreparedPicture(Kind kind, std::string_view picture, uint32_t localeId, uint32_t codePage) {
    codePage = EffectiveCodePage(codePage);
    // Names are looked up only when the picture writes one, so that numeric pictures cost no locale look-up.
    if (Parse(kind, picture, codePage)) {
        names_ = NamesFor(localeId, codePage);
    }
}

PreparedPicture::PreparedPicture(Kind kind, std::string_view picture, const DateNames& names, uint32_t codePage) {
    codePage = EffectiveCodePage(codePage);
    if (Parse(kind, picture, codePage)) {
        const bool dayNumber = kind == Kind::Date && std::any_of(items_.begin(), items_.end(), [](const Item& item) {
                                   return item.letter == 'd' && item.count <= 2;
                               });
        names_ = NamesInCodePage(names, codePage, dayNumber);
    }
}

void PreparedPicture::AppendTo(std::string& out, const CalendarTime& time) const {
    for (const Item& item : items_) {
        if (item.letter == 0) {
            out.append(literals_, item.offset, item.length);
        } else {
            AppendElement(out, item.letter, item.count, time, names_.get());
        }
    }
}

std::string PreparedPicture::Format(const CalendarTime& time) const {
    std::string out;
    AppendTo(out, time);
    return out;
}

std::string FormatDatePicture(std::string_view picture, const CalendarTime& time, uint32_t localeId,
                              uint32_t codePage) {
    return FormatOnce(PreparedPicture::Kind::Date, picture, time, localeId, codePage);
}

std::string FormatTimePicture(std::string_view picture, const CalendarTime& time, uint32_t localeId,
                              uint32_t codePage) {
    return FormatOnce(PreparedPicture::Kind::Time, picture, time, localeId, codePage);
}

std::optional<std::string> DateSeparatorOfFormat(std::string_view format) {
    return SeparatorOfFormat(format, IsDateField);
}

std::optional<std::string> TimeSeparatorOfFormat(std::string_view format) {
    return SeparatorOfFormat(format, IsTimeField);
}

std::string DateSeparatorOfLocaleId(uint32_t localeId) {
    if (std::optional<std::string> separator = SeparatorOfLocale(localeId, D_FMT, IsDateField)) {
        return *separator;
    }
    return SeparatorOfSettings("sDate").value_or("/");
}

std::string TimeSeparatorOfLocaleId(uint32_t localeId) {
    if (std::optional<std::string> separator = SeparatorOfLocale(localeId, T_FMT, IsTimeField)) {
        return *separator;
    }
    return SeparatorOfSettings("sTime").value_or(":");
}

std::string UserLongDatePicture() {
    switch (DateOrderOfLocaleId(0)) {
    case kDateOrderDayMonthYear:
        return "dddd, d MMMM yyyy";
    case kDateOrderYearMonthDay:
        return "yyyy MMMM d, dddd";
    default:
        return "dddd, MMMM d, yyyy";
    }
}

std::string UserShortDatePicture() {
    const std::string separator = DateSeparatorOfLocaleId(0);
    switch (DateOrderOfLocaleId(0)) {
    case kDateOrderDayMonthYear:
        return "dd" + separator + "MM" + separator + "yyyy";
    case kDateOrderYearMonthDay:
        return "yyyy" + separator + "MM" + separator + "dd";
    default:
        return "MM" + separator + "dd" + separator + "yyyy";
    }
}

std::string UserTimePicture(bool withSeconds) {
    bool twelveHours = false;
    const locale_t locale = OpenTimeLocaleOfId(0);
    if (locale != static_cast<locale_t>(0)) {
        const char* format = nl_langinfo_l(T_FMT, locale);
        const std::string_view text = format != nullptr ? format : "";
        twelveHours = text.find("%I") != std::string_view::npos || text.find("%l") != std::string_view::npos ||
                      text.find("%r") != std::string_view::npos;
        freelocale(locale);
    }
    const std::string separator = TimeSeparatorOfLocaleId(0);
    std::string picture = (twelveHours ? "h" : "HH") + separator + "mm";
    if (withSeconds) {
        picture += separator + "ss";
    }
    return twelveHours ? picture + " tt" : picture;
}

std::optional<std::u16string> ToUtf16Decomposed(std::string_view text, uint32_t codePage) {
    codePage = EffectiveCodePage(codePage);
    // Exports convert every cell, most of them numbers: ASCII text in a code page that holds ASCII as it is
    // needs no converter and has nothing to decompose.
    const bool plainAscii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (plainAscii && KeepsAscii(codePage)) {
        return std::u16string(text.begin(), text.end());
    }
    std::optional<std::u16string> units;
    if (const SingleByteTable* table = SingleByteTableOf(codePage)) {
        units.emplace(text.size(), u'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            const int32_t unit = (*table)[static_cast<unsigned char>(text[i])];
            if (unit < 0) {
                return std::nullopt;
            }
            (*units)[i] = static_cast<char16_t>(unit);
        }
    } else {
        units = ToUtf16(text, codePage);
    }
    if (!units) {
        return std::nullopt;
    }
    // Nothing below U+00C0 has a decomposition, so plain text is returned as it is.
    bool plain = true;
    for (const char16_t unit : *units) {
        plain = plain && unit < 0xC0;
    }
    if (plain) {
        return units;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* decomposer = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // A character decomposes into at most four units; the size is checked all the same.
    std::u16string decomposed(units->size() * 4 + 4, u'\0');
    const int32_t length = unorm2_normalize(decomposer, units->data(), static_cast<int32_t>(units->size()),
                                            decomposed.data(), static_cast<int32_t>(decomposed.size()), &status);
    if (U_FAILURE(status) || length < 0 || static_cast<size_t>(length) > decomposed.size()) {
        return std::nullopt;
    }
    decomposed.resize(static_cast<size_t>(length));
    return decomposed;
}

} // namespace kx::platform
