/*
 * Turns dates and times into text and back by way of pictures, strings whose letter runs mark
 * where each field sits, and builds such pictures for dates, times and currency.
 * ResetInternationalInfo fills the settings from the regional profile, the builders derive
 * fixed-width pictures from them, and the conversions merge values into a picture or extract them
 * from a text of equal length. Positions in picture and text correspond one to one, so packing,
 * which drops blanks, has to come last. The buffer forms, apart from the in-place substitutions,
 * work through strings and cut text results to the buffer.
 */
#include "app/widgets/base/ZivIntlSup.h"

#include "app/widgets/base/ZivStrings.h"
#include "framework/Application.h"
#include "framework/RegionalSettings.h"
#include "framework/Text.h"
#include "framework/Windows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace kx::widgets {

namespace {

constexpr size_t kMaxText = IntlBufferSize - 1;
constexpr size_t kShortTextCapacity = 5;
constexpr size_t kCountryCapacity = 255;
constexpr size_t kShortDateCapacity = 29;
constexpr size_t kLongDateCapacity = 39;
constexpr size_t kNameCapacity = 40;
// Numbers are right-aligned in this many positions before merging, so that a run wider than the
// number finds blanks to copy in front of the digits.
constexpr size_t kNumberField = 40;
constexpr size_t kPackedCapacity = 80;
constexpr size_t kExtractCapacity = 20;
constexpr size_t kCurrencyWidthLimit = 247;

// --- Reading and writing the buffer forms -------------------------------------------------------------------

// A text argument of a buffer form: up to its terminator, at most 255 characters; null reads as empty.
std::string Arg(const char* text) {
    return text == nullptr ? std::string() : std::string(text, strnlen(text, kMaxText));
}

// A text argument of a string form: at most 255 characters.
std::string Cut(const std::string& text) {
    return text.size() > kMaxText ? text.substr(0, kMaxText) : text;
}

// Writes as much of the text as fits and ends it with a terminator: "12:30" into a buffer of 4
// becomes "12:". A null or zero-sized destination is left alone, and dest is returned either way
// so that callers can pass it on.
char* Put(char* dest, size_t destSize, const std::string& text) {
    if (dest == nullptr || destSize == 0) {
        return dest;
    }
    const size_t length = std::min(text.size(), destSize - 1);
    std::memcpy(dest, text.data(), length);
    dest[length] = '\0';
    return dest;
}

// --- Characters ------------------------------------------------------------------------------------------------

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsUpperAscii(char c) {
    return c >= 'A' && c <= 'Z';
}

bool SameLetter(char a, char b) {
    return LowerAscii(a) == LowerAscii(b);
}

std::string UpperText(std::string text) {
    for (char& c : text) {
        c = fw::UpperCaseOf(c);
    }
    return text;
}

std::string FitTo(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// --- Runs ---------------------------------------------------------------------------------------------------

struct Run {
    // The range is half-open. When nothing is found both ends stay 0, so Width gives 0 and callers
    // that only need a count can skip the found test.
    size_t start = 0;
    size_t end = 0; // one past the last position
    bool found = false;
    size_t Width() const { return end - start; }
};

// The first run of exactly Letter.
Run ExactRun(const std::string& picture, char letter) {
    Run run;
    const size_t at = picture.find(letter);
    if (at == std::string::npos) {
        return run;
    }
    run.found = true;
    run.start = at;
    run.end = at;
    while (run.end < picture.size() && picture[run.end] == letter) {
        ++run.end;
    }
    return run;
}

// The run a field is merged into: around the first Letter in the given case, else in upper case, as far as
// the letter goes either way in either case (so that "Hh" is one run of two hour positions).
Run MergeRun(const std::string& picture, char letter) {
    Run run;
    size_t at = picture.find(letter);
    if (at == std::string::npos) {
        at = picture.find(UpperAscii(letter));
    }
    if (at == std::string::npos) {
        return run;
    }
    run.found = true;
    run.start = at;
    while (run.start > 0 && SameLetter(picture[run.start - 1], letter)) {
        --run.start;
    }
    run.end = at;
    while (run.end < picture.size() && SameLetter(picture[run.end], letter)) {
        ++run.end;
    }
    return run;
}

// The run a field is read from: from the earlier first occurrence of Letter in either case, onwards.
Run ExtractRun(const std::string& picture, char letter) {
    Run run;
    const size_t lower = picture.find(LowerAscii(letter));
    const size_t upper = picture.find(UpperAscii(letter));
    const size_t at = std::min(lower, upper);
    if (at == std::string::npos) {
        return run;
    }
    run.found = true;
    run.start = at;
    run.end = at;
    while (run.end < picture.size() && SameLetter(picture[run.end], letter)) {
        ++run.end;
    }
    return run;
}

// The first run of Letter (either case) set to Width positions of the letter its first position holds.
void SetRunWidth(std::string& picture, char letter, size_t width) {
    // In "M/d/yy" the letter 'm' with width 2 gives "MM/d/yy": the case of the first position
    // carries over, since it later decides between blank and zero padding. A second run of the
    // letter stays as it is.
    Run run;
    for (size_t i = 0; i < picture.size() && !run.found; ++i) {
        if (SameLetter(picture[i], letter)) {
            run.found = true;
            run.start = i;
        }
    }
    if (!run.found) {
        return;
    }
    run.end = run.start;
    while (run.end < picture.size() && SameLetter(picture[run.end], letter)) {
        ++run.end;
    }
    picture.replace(run.start, run.Width(), std::string(width, picture[run.start]));
}

// --- Regional values ----------------------------------------------------------------------------------------

std::string ProfileText(const char* key, const std::string& defaultValue, size_t capacity) {
    const std::optional<std::string> value = fw::IntlProfileValue(key);
    const std::string& text = value ? *value : defaultValue;
    return text.substr(0, capacity);
}

// A picture: an empty one says nothing.
std::string ProfilePicture(const char* key, const std::string& defaultValue, size_t capacity) {
    std::string text = ProfileText(key, defaultValue, capacity);
    return text.empty() ? defaultValue : text;
}

char ProfileChar(const char* key, char defaultValue) {
    const std::optional<std::string> value = fw::IntlProfileValue(key);
    return value && !value->empty() && (*value)[0] != '\0' ? (*value)[0] : defaultValue;
}

// The number at the text's start (after spaces and a sign); the default when there is none or it lies
// outside Low..High.
int ProfileInt(const char* key, int defaultValue, int low, int high) {
    const std::optional<std::string> value = fw::IntlProfileValue(key);
    if (!value) {
        return defaultValue;
    }
    size_t i = 0;
    while (i < value->size() && (*value)[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < value->size() && ((*value)[i] == '-' || (*value)[i] == '+')) {
        negative = (*value)[i] == '-';
        ++i;
    }
    long long number = 0;
    bool digits = false;
    // Leaving the loop as soon as the number exceeds high keeps a long digit string from
    // overflowing; the range test below then rejects it. With high 9, "25" stops at 25 and yields
    // the default.
    while (i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9' && number <= high) {
        number = number * 10 + ((*value)[i] - '0');
        digits = true;
        ++i;
    }
    if (negative) {
        number = -number;
    }
    return digits && number >= low && number <= high ? static_cast<int>(number) : defaultValue;
}

// Quoted text of a long date picture taken out into up to three literal texts, the markers "f", "g" and
// "h" standing for them (as many as the text has characters, at most 5). Other characters stay as they are:
// the separators of the picture are part of it. A doubled quote is one quote; quoted text that is not closed
// runs to the end. Quoted text past the third is kept as plain characters.
void ExtractLiterals(std::string& picture, std::string (&subs)[3]) {
    // The picture "d 'de' MMMM 'de' yyyy" becomes "d ff MMMM gg yyyy" with "de" in the first two
    // texts. One marker per character keeps a position in the picture for each character MergeSub
    // puts back.
    static constexpr char kMarkers[3] = {'f', 'g', 'h'};
    std::string out;
    size_t used = 0;
    for (size_t i = 0; i < picture.size();) {
        if (picture[i] != '\'') {
            out += picture[i++];
            continue;
        }
        std::string text;
        ++i;
        while (i < picture.size()) {
            if (picture[i] == '\'') {
                if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                    text += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            text += picture[i++];
        }
        if (text.empty()) {
            continue;
        }
        if (used < 3) {
            subs[used] = text.substr(0, kShortTextCapacity);
            out.append(subs[used].size(), kMarkers[used]);
            ++used;
        } else {
            out += text;
        }
    }
    picture = out;
}

// The first run of exactly From that begins at the first occurrence of Pattern becomes To letters.
void RenameRunAt(std::string& picture, const char* pattern, char from, char to) {
    // Three letters in a row tell a name from a number: "dddd" is turned into "wwww", while "dd"
    // does not match and stays a day number.
    const size_t at = picture.find(pattern);
    if (at == std::string::npos) {
        return;
    }
    for (size_t i = at; i < picture.size() && picture[i] == from; ++i) {
        picture[i] = to;
    }
}

const fw::RegionalSettings& Names() {
    return fw::CurrentRegionalSettings();
}

std::string DayName(int day) {
    return day >= 0 && day <= 6 ? Names().LongDayNames[static_cast<size_t>(day)].substr(0, kNameCapacity)
                                : std::string();
}

std::string MonthName(int month) {
    return month >= 1 && month <= 12 ? Names().LongMonthNames[static_cast<size_t>(month - 1)].substr(0, kNameCapacity)
                                     : std::string();
}

size_t LongestName(const std::array<std::string, 7>& days) {
    // Starting at 1 keeps the run alive: a width of 0 passed to SetRunWidth would remove the field
    // from the picture.
    size_t width = 1;
    for (const std::string& name : days) {
        width = std::max(width, std::min(name.size(), kNameCapacity));
    }
    return width;
}

size_t LongestName(const std::array<std::string, 12>& months) {
    size_t width = 1;
    for (const std::string& name : months) {
        width = std::max(width, std::min(name.size(), kNameCapacity));
    }
    return width;
}

// A decimal integer with an optional minus sign; nothing for any other text or one out of range.
std::optional<int> ParseInteger(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= text.size()) {
        return std::nullopt;
    }
    long long number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        number = number * 10 + (text[i] - '0');
        if (number > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<int>(negative ? -number : number);
}

// Writes the value of Letter into Dest at the run of Letter in Template (a picture of Dest's length).
void MergeInto(const std::string& templ, std::string& dest, char letter, int value) {
    // The case of each picture letter decides the padding of a number: month 3 gives "03" for "mm"
    // and " 3" for "MM". The run is located in templ because dest may already hold merged names
    // whose letters look like fields.
    const Run run = MergeRun(templ, letter);
    if (!run.found || run.end > dest.size()) {
        return;
    }
    const char lower = LowerAscii(letter);
    const bool isName = lower == 'w' || lower == 'n';
    std::string text;
    if (isName) {
        text = FitTo(lower == 'w' ? DayName(value) : MonthName(value), run.Width());
    } else {
        text = std::to_string(value);
        text.insert(0, kNumberField > text.size() ? kNumberField - text.size() : 0, ' ');
    }
    // Filling runs from the right, so a run narrower than the number keeps its last digits: 2026
    // in "yy" gives "26". Names were fitted to the run's width before, so for them both ends line
    // up.
    size_t from = text.size();
    for (size_t at = run.end; at > run.start && from > 0;) {
        --at;
        --from;
        char c = text[from];
        const bool upper = IsUpperAscii(templ[at]);
        if (isName && upper) {
            c = fw::UpperCaseOf(c);
        } else if (!isName && !upper && c == ' ') {
            c = '0';
        }
        dest[at] = c;
    }
}

// Reads the run from the picture and writes to the same positions of dest, so both must still be
// aligned. A text shorter than its run is filled up with blanks, a longer one is cut, and the
// length of dest does not change.
void MergeSub(const std::string& picture, std::string& dest, char letter, const std::string& sub) {
    const Run run = ExactRun(picture, letter);
    if (!run.found) {
        return;
    }
    for (size_t at = run.start, from = 0; at < run.end && at < dest.size(); ++at, ++from) {
        dest[at] = from < sub.size() ? sub[from] : ' ';
    }
}

// In positions with these letters a blank is padding that packing may drop. Lower-case number
// letters are absent because MergeInto fills them with zeros.
bool IsPackedLetter(char c) {
    return c == 'D' || c == 'H' || c == 'M' || c == 'N' || c == 'S' || c == 'W' || c == 'n' || c == 'w';
}

} // namespace

// --- Object -----------------------------------------------------------------------------------------------

TZivIntlSup::TZivIntlSup()
    : currencyLtStr_(DefaultIntlData.CurrencyLtStr), currencyRtStr_(DefaultIntlData.CurrencyRtStr) {
    ResetInternationalInfo();
}

TZivIntlSup::~TZivIntlSup() {
    // The window's callback refers to this object, so the window has to go first.
    if (window_ != 0) {
        fw::DeallocateHWnd(window_);
    }
}

// Reads the settings with defaults to fall back on, then brings the date pictures into the letters
// the merge methods use: 'w' for weekday names, 'n' for month names, 'f', 'g' and 'h' for quoted
// text. Settings changed by hand before the call, such as the currency texts, are overwritten.
void TZivIntlSup::ResetInternationalInfo() {
    DecimalChar = ProfileChar("sDecimal", '.');
    CommaChar = ProfileChar("sThousand", ',');
    CurrencyDigits = static_cast<uint8_t>(ProfileInt("iCurrDigits", 2, 0, 9));
    if (CommaChar == DecimalChar) {
        DecimalChar = '.';
        CommaChar = ',';
    }
    NegCurrencyFormat = static_cast<uint8_t>(ProfileInt("iNegCurr", 0, 0, 10));
    ListChar = ProfileChar("sList", ',');
    country_ = ProfileText("sCountry", "", kCountryCapacity);
    currencyLtStr_ = ProfileText("sCurrency", DefaultIntlData.CurrencyLtStr, kShortTextCapacity);
    currencyRtStr_ = currencyLtStr_;
    CurrencyFormat = static_cast<uint8_t>(ProfileInt("iCurrency", 0, 0, 3));
    // Format 2 puts a space after the text in front of the amount and format 3 one before the text
    // behind it: "USD" becomes "USD " or " USD". The cut to 5 characters comes after the space is
    // added, so the result keeps the limit.
    if (CurrencyFormat == 2) {
        currencyLtStr_ = (currencyLtStr_ + ' ').substr(0, kShortTextCapacity);
    } else if (CurrencyFormat == 3) {
        currencyRtStr_ = (' ' + currencyRtStr_).substr(0, kShortTextCapacity);
    }
    HourLeadingZero = ProfileInt("iTLZero", 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()) != 0;
    const std::string& longTime = fw::CurrentRegionalSettings().LongTimeFormat;
    TwelveHour = !longTime.empty() && longTime.back() == 'M';
    TimeSepChar = ProfileChar("sTime", ':');
    SlashChar = ProfileChar("sDate", DefaultIntlData.SlashChar);
    AmString = ProfileText("s1159", "AM", kShortTextCapacity);
    PmString = ProfileText("s2359", "PM", kShortTextCapacity);

    ShortDatePicture = ProfilePicture("sShortDate", "MM/dd/yy", kShortDateCapacity);
    // The regional separator is stored as '/' and put back from SlashChar when a date is written,
    // so "dd.MM.yyyy" with '.' is kept as "dd/MM/yyyy" and follows a later change of SlashChar.
    isSubstCharSim(ShortDatePicture, SlashChar, '/');
    LongDatePicture = ProfilePicture("sLongDate", "dddd, MMMM dd, yyyy", kLongDateCapacity);
    std::string subs[3];
    // Has to run before the renaming below, which would otherwise take letters inside quoted text
    // for day or month fields.
    ExtractLiterals(LongDatePicture, subs);
    LongDateSub1 = subs[0];
    LongDateSub2 = subs[1];
    LongDateSub3 = subs[2];
    RenameRunAt(LongDatePicture, "ddd", 'd', 'w');
    RenameRunAt(ShortDatePicture, "MMM", 'M', 'n');
    RenameRunAt(LongDatePicture, "MMM", 'M', 'n');
    // A separator written straight before the next field gets a space after it ("d.M.yyyy" reads
    // "d. M. yyyy").
    for (size_t i = 0; i + 1 < LongDatePicture.size(); ++i) {
        if ((LongDatePicture[i] == ',' || LongDatePicture[i] == '.') && LongDatePicture[i + 1] != ' ') {
            LongDatePicture.insert(i + 1, 1, ' ');
        }
    }
    LongDatePicture.resize(std::min(LongDatePicture.size(), kLongDateCapacity));

    // A string of any length other than one leaves the target as it was.
    const auto single = [](uint16_t id, char& target) {
        const std::string text = GetZivStr(id);
        if (text.size() == 1) {
            target = text[0];
        }
    };
    single(30368, YesChar);
    single(30369, NoChar);
    single(30370, TrueChar);
    single(30371, FalseChar);
}

// The hidden window exists while the flag is on, and its callback captures this, so the object
// must stay at its address meanwhile. Setting the present value again returns early, which keeps a
// second window from being allocated.
void TZivIntlSup::SetAutoUpdate(bool value) {
    if (value == autoUpdate_) {
        return;
    }
    autoUpdate_ = value;
    if (value) {
        window_ = fw::AllocateHWnd([this](fw::Message& msg) { isIntlWndProc(msg); });
    } else {
        fw::DeallocateHWnd(window_);
        window_ = 0;
    }
}

void TZivIntlSup::SetCurrencyLtStr(const std::string& value) {
    currencyLtStr_ = value.substr(0, kShortTextCapacity);
}

void TZivIntlSup::SetCurrencyRtStr(const std::string& value) {
    currencyRtStr_ = value.substr(0, kShortTextCapacity);
}

// A handler in OnIntlChange replaces the reset: it has to call ResetInternationalInfo itself when
// the new values are wanted. Exceptions go to the framework's handler here so that they do not
// unwind through the window procedure.
void TZivIntlSup::isIntlWndProc(fw::Message& msg) {
    if (autoUpdate_ && msg.Msg == fw::WM_WININICHANGE) {
        try {
            if (OnIntlChange) {
                OnIntlChange(this);
            } else {
                ResetInternationalInfo();
            }
        } catch (...) {
            fw::HandleException(this);
        }
        msg.Result = 0;
        return;
    }
    // A hidden window has nothing else to do with a message.
    msg.Result = 0;
}

// --- Picture builders -----------------------------------------------------------------------------------------

std::string TZivIntlSup::InternationalDate(bool forceCentury) {
    // Works on a copy, so ShortDatePicture keeps its own widths. "M/d/yyyy" comes out as
    // "MM/dd/yy", or as "MM/dd/yyyy" with forceCentury; a month name run of 'n' is not widened.
    std::string picture = ShortDatePicture.substr(0, kMaxText);
    SetRunWidth(picture, 'd', 2);
    SetRunWidth(picture, 'm', 2);
    SetRunWidth(picture, 'y', forceCentury ? 4 : 2);
    return picture;
}

char* TZivIntlSup::InternationalDatePChar(char* dest, size_t destSize, bool forceCentury) {
    return Put(dest, destSize, InternationalDate(forceCentury));
}

// Widens the fields of LongDatePicture to fixed widths: runs of exactly four 'w' or 'n' mean full
// names and grow to the longest regional name, while shortNames sets both to 3. For the weekday,
// excludeDOW takes precedence over shortNames.
std::string TZivIntlSup::InternationalLongDate(bool shortNames, bool excludeDOW) {
    std::string picture = LongDatePicture.substr(0, kMaxText);
    if (excludeDOW) {
        const size_t at = picture.find('w');
        if (at != std::string::npos) {
            size_t end = at;
            // Takes away the weekday with the separators behind it, up to the next date field:
            // "wwww, nnnn dd, yyyy" becomes "nnnn dd, yyyy". With no field after it, everything to
            // the end goes.
            while (end < picture.size()) {
                const char c = LowerAscii(picture[end]);
                if (c == 'd' || c == 'm' || c == 'n' || c == 'y') {
                    break;
                }
                ++end;
            }
            picture.erase(at, end - at);
        }
    } else if (shortNames) {
        SetRunWidth(picture, 'w', 3);
    } else if (ExactRun(picture, 'w').Width() == 4) {
        SetRunWidth(picture, 'w', LongestName(Names().LongDayNames));
    }
    if (shortNames) {
        SetRunWidth(picture, 'n', 3);
    } else if (ExactRun(picture, 'n').Width() == 4) {
        SetRunWidth(picture, 'n', LongestName(Names().LongMonthNames));
    }
    SetRunWidth(picture, 'd', 2);
    SetRunWidth(picture, 'm', 2);
    SetRunWidth(picture, 'y', 4);
    return picture.substr(0, kMaxText);
}

char* TZivIntlSup::InternationalLongDatePChar(char* dest, size_t destSize, bool shortNames, bool excludeDOW) {
    return Put(dest, destSize, InternationalLongDate(shortNames, excludeDOW));
}

// With HourLeadingZero off, TwelveHour on and two-letter AM/PM texts the picture is "Hh:mm:ss tt".
// The capital 'H' makes MergeInto leave a blank before a single-digit hour, while the 'h' after it
// still belongs to the same run.
std::string TZivIntlSup::InternationalTime(bool showSeconds) {
    std::string picture = "hh:mm:ss";
    if (!HourLeadingZero) {
        picture[0] = 'H';
    }
    if (!showSeconds) {
        picture.resize(5);
    }
    // The longer of the two texts sets the width so that either fits; when both are empty the
    // picture has no 't' run and times stay in 24-hour form.
    const size_t amPmWidth = std::min(std::max(AmString.size(), PmString.size()), kShortTextCapacity);
    if (TwelveHour && amPmWidth != 0) {
        picture += ' ';
        picture.append(amPmWidth, 't');
    }
    return picture;
}

char* TZivIntlSup::InternationalTimePChar(char* dest, size_t destSize, bool showSeconds) {
    return Put(dest, destSize, InternationalTime(showSeconds));
}

// Starts with the digits and commas and adds decimals, currency letters and sign marks around
// them. With fillCh '#', 5 places, commas, 2 decimals, "$" in front and no marks it gives
// "c##,###.##", or "$##,###.##" with floatCurrency. Zero places give an empty picture.
std::string TZivIntlSup::InternationalCurrency(char fillCh, uint8_t places, bool floatCurrency, bool commas,
                                               bool negativeMarks) {
    if (places == 0) {
        return {};
    }
    size_t width = places;
    if (commas) {
        // 5 places need 4 / 3 = 1 comma and 3 places need 2 / 3 = 0, so none stands in front of
        // the first digit.
        width += (places - 1) / 3;
    }
    width = std::min(width, kCurrencyWidthLimit);
    std::string picture(width, fillCh);
    if (commas) {
        size_t fills = 0;
        // Counting from the right, each fourth position becomes a comma: a width of 6 gives
        // "##,###".
        for (size_t at = width; at > 0;) {
            --at;
            if (fills == 3) {
                picture[at] = ',';
                fills = 0;
            } else {
                ++fills;
            }
        }
    }
    if (CurrencyDigits > 0) {
        picture += '.';
        picture.append(CurrencyDigits, fillCh);
    }
    if (NegCurrencyFormat == 6) {
        picture += IntlTrailingMinusMark;
    }
    const bool textBefore = CurrencyFormat % 2 == 0;
    if (floatCurrency && textBefore) {
        picture.insert(0, currencyLtStr_.size(), '$');
    } else if (textBefore) {
        picture.insert(0, currencyLtStr_.size(), 'c');
    } else {
        picture.append(currencyRtStr_.size(), 'C');
    }
    if (negativeMarks) {
        switch (NegCurrencyFormat) {
        case 0:
        case 4:
            picture += IntlNegParensMark;
            break;
        case 3:
        case 7:
        case 10:
            if (!textBefore) {
                picture += IntlTrailingMinusMark;
            }
            break;
        default:
            break;
        }
    }
    return picture.substr(0, kMaxText);
}

char* TZivIntlSup::InternationalCurrencyPChar(char* dest, size_t destSize, char fillCh, uint8_t places,
                                              bool floatCurrency, bool commas, bool negativeMarks) {
    return Put(dest, destSize, InternationalCurrency(fillCh, places, floatCurrency, commas, negativeMarks));
}

// --- Primitives ------------------------------------------------------------------------------------------------

void TZivIntlSup::isExtractFromPicture(const std::string& picture, const std::string& s, char letter, int& value,
                                       int blank, int defaultValue) {
    // Set first, so that a missing field or a length mismatch leaves a defined result. Callers
    // tell the cases apart by the numbers they pass: blank for an empty field, defaultValue for an
    // absent one, against -1 for contents that cannot be read.
    value = defaultValue;
    const Run run = ExtractRun(picture, letter);
    if (!run.found || s.size() != picture.size()) {
        return;
    }
    std::string text;
    for (size_t at = run.start; at < run.end && text.size() < kExtractCapacity; ++at) {
        if (s[at] != ' ') {
            text += s[at];
        }
    }
    if (text.empty()) {
        value = blank;
    } else if (LowerAscii(letter) == 'n') {
        // The run's width tells how many letters of the month name to compare; 0, meaning no
        // match, becomes -1 to keep it apart from an absent field, for which the date readers pass
        // 0.
        const int month = MonthStringToMonth(text, static_cast<int>(run.Width()));
        value = month == 0 ? -1 : month;
    } else {
        value = ParseInteger(text).value_or(-1);
    }
}

void TZivIntlSup::isExtractFromPicture(const char* picture, const char* s, char letter, int& value, int blank,
                                       int defaultValue) {
    isExtractFromPicture(Arg(picture), Arg(s), letter, value, blank, defaultValue);
}

void TZivIntlSup::isMergeIntoPicture(std::string& picture, char letter, int value) {
    // MergeInto needs the picture letters for their case while it overwrites them, hence the copy.
    // After the call the letters are gone from the run, so a field can be merged into the same
    // string only once.
    const std::string templ = picture;
    MergeInto(templ, picture, letter, value);
}

void TZivIntlSup::isMergeIntoPicture(char* picture, size_t pictureSize, char letter, int value) {
    if (picture == nullptr || pictureSize == 0) {
        return;
    }
    std::string text(picture, strnlen(picture, std::min(pictureSize - 1, kMaxText)));
    isMergeIntoPicture(text, letter, value);
    Put(picture, pictureSize, text);
}

void TZivIntlSup::isMergePictureSt(const std::string& picture, std::string& dest, char letter, const std::string& sub) {
    MergeSub(picture, dest, letter, sub);
}

void TZivIntlSup::isMergePictureSt(const char* picture, char* dest, size_t destSize, char letter, const char* sub) {
    if (dest == nullptr || destSize == 0) {
        return;
    }
    std::string text(dest, strnlen(dest, std::min(destSize - 1, kMaxText)));
    MergeSub(Arg(picture), text, letter, Arg(sub));
    Put(dest, destSize, text);
}

// Drops padding from a merged text: "wwwwwwwww, nnnnnnnnn dd, yyyy" holding Monday, 4 May 2026
// packs to "Monday, May 04, 2026". Characters are matched with the picture by position, so this
// must be the last step; packing a second time would compare the wrong positions.
void TZivIntlSup::isPackResult(const std::string& picture, std::string& dest) {
    std::string out;
    for (size_t at = 0; at < picture.size() && at < dest.size(); ++at) {
        const char p = picture[at];
        const char c = dest[at];
        if (IsPackedLetter(p)) {
            if (c != ' ') {
                out += c;
            }
        } else if (p == 't') {
            if (c != ' ') {
                // An empty AM/PM field takes the space before it along, so "Hh:mm tt" filled with
                // 9:05 and no AM/PM text ends as "9:05" without a trailing blank. The test on the
                // picture limits this to the first 't'.
                out += c;
            } else if (at > 0 && picture[at - 1] == ' ' && !out.empty() && out.back() == ' ') {
                out.pop_back();
            }
        } else {
            out += c;
        }
    }
    out.resize(std::min(out.size(), kPackedCapacity));
    dest = out;
}

void TZivIntlSup::isPackResult(const char* picture, char* dest, size_t destSize) {
    if (dest == nullptr || destSize == 0) {
        return;
    }
    std::string text(dest, strnlen(dest, std::min(destSize - 1, kMaxText)));
    isPackResult(Arg(picture), text);
    Put(dest, destSize, text);
}

void TZivIntlSup::isSubstChar(std::string& dest, char letter, char ch) {
    for (char& c : dest) {
        if (SameLetter(c, letter)) {
            c = ch;
        }
    }
}

void TZivIntlSup::isSubstChar(char* dest, char letter, char ch) {
    for (char* c = dest; c != nullptr && *c != '\0'; ++c) {
        if (SameLetter(*c, letter)) {
            *c = ch;
        }
    }
}

void TZivIntlSup::isSubstCharSim(std::string& dest, char from, char to) {
    std::replace(dest.begin(), dest.end(), from, to);
}

void TZivIntlSup::isSubstCharSim(char* dest, char from, char to) {
    for (char* c = dest; c != nullptr && *c != '\0'; ++c) {
        if (*c == from) {
            *c = to;
        }
    }
}

int TZivIntlSup::isMaskCharCount(const std::string& picture, char letter) {
    return static_cast<int>(ExactRun(picture, letter).Width());
}

int TZivIntlSup::isMaskCharCount(const char* picture, char letter) {
    return isMaskCharCount(Arg(picture), letter);
}

// Converts the hour, merges the number fields, replaces the separators and writes the AM/PM text
// last, so that no replacement touches that text. Fields are located in picture throughout because
// dest loses its letters along the way.
void TZivIntlSup::isTimeToTimeStringPrim(std::string& dest, const std::string& picture, TStTime time, bool pack,
                                         const std::string& amText, const std::string& pmText) {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    const bool blank = !StTimeToHMS(time, hours, minutes, seconds);
    dest = picture;
    const bool hasAmPm = dest.find('t') != std::string::npos;
    std::string amPm;
    if (hasAmPm) {
        amPm = hours >= 12 ? pmText : amText;
        // Twelve-hour form needs both texts, or the halves of the day could not be told apart: 0
        // becomes 12, 15 becomes 3 and 12 stays. Otherwise the hour remains in 24-hour form.
        if (!amText.empty() && !pmText.empty()) {
            if (hours == 0) {
                hours = 12;
            } else if (hours >= 13) {
                hours -= 12;
            }
        }
    }
    if (blank) {
        isSubstChar(dest, 'h', ' ');
        isSubstChar(dest, 'm', ' ');
        isSubstChar(dest, 's', ' ');
    } else {
        MergeInto(picture, dest, 'h', hours);
        MergeInto(picture, dest, 'm', minutes);
        MergeInto(picture, dest, 's', seconds);
    }
    isSubstCharSim(dest, ':', TimeSepChar);
    if (hasAmPm) {
        const Run run = ExactRun(picture, 't');
        const bool spaces = (amText.empty() && pmText.empty()) || (blank && amText.empty());
        for (size_t at = run.start, from = 0; at < run.end; ++at, ++from) {
            dest[at] = !spaces && from < amPm.size() ? amPm[from] : ' ';
        }
    }
    // A blank time stays at the picture's full width, which keeps it aligned with the picture for
    // reading back.
    if (pack && !blank) {
        isPackResult(picture, dest);
    }
}

void TZivIntlSup::isTimeToTimeStringPrim(char* dest, size_t destSize, const char* picture, TStTime time, bool pack,
                                         const char* amText, const char* pmText) {
    std::string text;
    isTimeToTimeStringPrim(text, Arg(picture), time, pack, Arg(amText), Arg(pmText));
    Put(dest, destSize, text);
}

// --- Dates -----------------------------------------------------------------------------------------------------

std::string TZivIntlSup::DMYtoDateString(const std::string& picture, int day, int month, int year, bool pack,
                                         int epoch) {
    // The template stays untouched while dest is filled: a merged name such as "December" holds
    // letters that a search in dest would take for fields.
    const std::string templ = Cut(picture);
    std::string dest = templ;
    // Two-digit years fall into the hundred years starting at epoch: with 1950, year 30 gives 1900
    // + 100 + 30 = 2030 and year 70 gives 1970. With epoch 0 the year is left as it is.
    if (year >= 0 && year < 100) {
        const int century = (epoch / 100) * 100;
        year += epoch % 100 > year ? century + 100 : century;
    }
    const int weekday = DayOfWeekDMY(day, month, year, 0);
    MergeInto(templ, dest, 'm', month);
    MergeInto(templ, dest, 'd', day);
    MergeInto(templ, dest, 'y', year);
    MergeInto(templ, dest, 'n', month);
    MergeInto(templ, dest, 'w', weekday);
    // Comes before the quoted texts so that a '/' inside one of them survives.
    isSubstCharSim(dest, '/', SlashChar);
    MergeSub(templ, dest, 'f', LongDateSub1);
    MergeSub(templ, dest, 'g', LongDateSub2);
    MergeSub(templ, dest, 'h', LongDateSub3);
    if (pack) {
        isPackResult(templ, dest);
    }
    return dest;
}

char* TZivIntlSup::DMYtoDatePChar(char* dest, size_t destSize, const char* picture, int day, int month, int year,
                                  bool pack, int epoch) {
    return Put(dest, destSize, DMYtoDateString(Arg(picture), day, month, year, pack, epoch));
}

std::string TZivIntlSup::DateToDateString(const std::string& picture, TStDate date, bool pack) {
    int day = 0;
    int month = 0;
    int year = 0;
    if (StDateToDMY(date, day, month, year)) {
        // Epoch 0 makes the year go in just as StDateToDMY returned it, without a shift to another
        // century.
        return DMYtoDateString(picture, day, month, year, pack, 0);
    }
    // No date (or a day number outside the calendar): the fields are blank.
    const std::string templ = Cut(picture);
    std::string dest = templ;
    // The letters are blanked before the quoted texts go in, as those could contain the same
    // letters. This path does not pack, so a blank date keeps the picture's length.
    for (const char letter : {'m', 'n', 'd', 'y', 'w'}) {
        isSubstChar(dest, letter, ' ');
    }
    MergeSub(templ, dest, 'f', LongDateSub1);
    MergeSub(templ, dest, 'g', LongDateSub2);
    MergeSub(templ, dest, 'h', LongDateSub3);
    isSubstCharSim(dest, '/', SlashChar);
    return dest;
}

char* TZivIntlSup::DateToDatePChar(char* dest, size_t destSize, const char* picture, TStDate date, bool pack) {
    return Put(dest, destSize, DateToDateString(Arg(picture), date, pack));
}

std::string TZivIntlSup::CurrentDateString(const std::string& picture, bool pack) {
    return DateToDateString(picture, CurrentDate(), pack);
}

char* TZivIntlSup::CurrentDatePChar(char* dest, size_t destSize, const char* picture, bool pack) {
    return Put(dest, destSize, CurrentDateString(Arg(picture), pack));
}

// A blank or malformed field becomes -1 and is left for ValidDate to judge, while a field the
// picture lacks takes its default, day 1 for instance. Different lengths return false before any
// of the outputs is written.
bool TZivIntlSup::DateStringToDMY(const std::string& picture, const std::string& s, int& day, int& month, int& year,
                                  int epoch) {
    const std::string p = Cut(picture);
    const std::string text = Cut(s);
    if (p.size() != text.size()) {
        return false;
    }
    isExtractFromPicture(p, text, 'n', month, -1, 0);
    // 0 means that the picture has no month name, so the numeric month is tried; a blank or
    // unknown name is -1 and does not fall through.
    if (month == 0) {
        isExtractFromPicture(p, text, 'm', month, -1, DefaultMonth);
    }
    isExtractFromPicture(p, text, 'd', day, -1, 1);
    isExtractFromPicture(p, text, 'y', year, -1, DefaultYear);
    return ValidDate(day, month, year, epoch);
}

bool TZivIntlSup::DatePCharToDMY(const char* picture, const char* s, int& day, int& month, int& year, int epoch) {
    return DateStringToDMY(Arg(picture), Arg(s), day, month, year, epoch);
}

TStDate TZivIntlSup::DateStringToDate(const std::string& picture, const std::string& s, int epoch) {
    int day = 0;
    int month = 0;
    int year = 0;
    if (!DateStringToDMY(picture, s, day, month, year, epoch)) {
        return BadDate;
    }
    return DMYtoStDate(day, month, year, epoch);
}

TStDate TZivIntlSup::DatePCharToDate(const char* picture, const char* s, int epoch) {
    return DateStringToDate(Arg(picture), Arg(s), epoch);
}

// -2 marks both a blank field and one the picture lacks, and differs from the -1 of unreadable
// contents. In a text of the picture's length, one digit in a day, month or year field is
// therefore enough to answer false.
bool TZivIntlSup::DateStringIsBlank(const std::string& picture, const std::string& s) {
    const std::string p = Cut(picture);
    const std::string text = Cut(s);
    int month = 0;
    int day = 0;
    int year = 0;
    isExtractFromPicture(p, text, 'n', month, -2, 0);
    if (month == 0) {
        isExtractFromPicture(p, text, 'm', month, -2, -2);
    }
    isExtractFromPicture(p, text, 'd', day, -2, -2);
    isExtractFromPicture(p, text, 'y', year, -2, -2);
    return month == -2 && day == -2 && year == -2;
}

bool TZivIntlSup::DatePCharIsBlank(const char* picture, const char* s) {
    return DateStringIsBlank(Arg(picture), Arg(s));
}

std::string TZivIntlSup::DayOfWeekToString(int day) {
    return DayName(day);
}

char* TZivIntlSup::DayOfWeekToPChar(char* dest, size_t destSize, int day) {
    return Put(dest, destSize, DayOfWeekToString(day));
}

std::string TZivIntlSup::MonthToString(int month) {
    return MonthName(month);
}

char* TZivIntlSup::MonthToPChar(char* dest, size_t destSize, int month) {
    return Put(dest, destSize, MonthToString(month));
}

// Compares the first width characters in upper case, both sides padded to that width, and returns
// the first match or 0: with width 3 "jun" finds 6 and "jul" 7 among English names. At small
// widths several months can match and the earliest wins, as "J" gives 1.
int TZivIntlSup::MonthStringToMonth(const std::string& s, int width) {
    if (width < 1) {
        return 0;
    }
    const size_t w = std::min(static_cast<size_t>(width), kMaxText);
    const std::string wanted = FitTo(UpperText(Cut(s)), w);
    for (int month = 1; month <= 12; ++month) {
        if (FitTo(UpperText(MonthName(month)), w) == wanted) {
            return month;
        }
    }
    return 0;
}

int TZivIntlSup::MonthPCharToMonth(const char* s, int width) {
    return MonthStringToMonth(Arg(s), width);
}

// --- Times -----------------------------------------------------------------------------------------------------

std::string TZivIntlSup::TimeToTimeString(const std::string& picture, TStTime time, bool pack) {
    std::string dest;
    isTimeToTimeStringPrim(dest, Cut(picture), time, pack, AmString, PmString);
    return dest;
}

char* TZivIntlSup::TimeToTimePChar(char* dest, size_t destSize, const char* picture, TStTime time, bool pack) {
    return Put(dest, destSize, TimeToTimeString(Arg(picture), time, pack));
}

// Uses fixed texts whatever AmString and PmString hold. A picture without a 't' gets one, wide
// enough for the first letter: 13:05 under "hh:mm" gives "01:05P".
std::string TZivIntlSup::TimeToAmPmString(const std::string& picture, TStTime time, bool pack) {
    std::string p = Cut(picture);
    if (p.find('t') == std::string::npos) {
        p = (p + 't').substr(0, kMaxText);
    }
    std::string dest;
    isTimeToTimeStringPrim(dest, p, time, pack, "AM", "PM");
    return dest;
}

char* TZivIntlSup::TimeToAmPmPChar(char* dest, size_t destSize, const char* picture, TStTime time, bool pack) {
    return Put(dest, destSize, TimeToAmPmString(Arg(picture), time, pack));
}

std::string TZivIntlSup::CurrentTimeString(const std::string& picture, bool pack) {
    return TimeToTimeString(picture, CurrentTime(), pack);
}

char* TZivIntlSup::CurrentTimePChar(char* dest, size_t destSize, const char* picture, bool pack) {
    return Put(dest, destSize, CurrentTimeString(Arg(picture), pack));
}

// Reads the three numbers first, absent ones as 0, and then shifts the hour by the AM/PM field. A
// blank or unreadable number returns false at once; a blank or unknown AM/PM text turns the hour
// into -1, which is no hour of the day.
bool TZivIntlSup::TimeStringToHMS(const std::string& picture, const std::string& s, int& hours, int& minutes,
                                  int& seconds) {
    const std::string p = Cut(picture);
    const std::string text = Cut(s);
    if (p.size() != text.size()) {
        return false;
    }
    isExtractFromPicture(p, text, 'h', hours, -1, 0);
    isExtractFromPicture(p, text, 'm', minutes, -1, 0);
    isExtractFromPicture(p, text, 's', seconds, -1, 0);
    if (hours == -1 || minutes == -1 || seconds == -1) {
        return false;
    }
    const Run run = ExactRun(p, 't');
    if (run.found && !AmString.empty() && !PmString.empty()) {
        std::string given = text.substr(run.start, run.Width());
        while (!given.empty() && given.back() == ' ') {
            given.pop_back();
        }
        given = UpperText(given);
        // Both texts are cut to the run's width because writing cuts them too: "PM" under a single
        // 't' is compared as "P".
        const std::string pm = UpperText(PmString.substr(0, run.Width()));
        const std::string am = UpperText(AmString.substr(0, run.Width()));
        if (given.empty()) {
            hours = -1;
        } else if (given == pm) {
            // 3 PM becomes 15 and 12 PM stays 12, while 13 PM turns into -1.
            hours = hours < 12 ? hours + 12 : hours == 12 ? 12 : -1;
        } else if (given == am) {
            hours = hours == 12 ? 0 : hours >= 1 && hours <= 11 ? hours : -1;
        } else {
            hours = -1;
        }
    }
    return ValidTime(hours, minutes, seconds);
}

bool TZivIntlSup::TimePCharToHMS(const char* picture, const char* s, int& hours, int& minutes, int& seconds) {
    return TimeStringToHMS(Arg(picture), Arg(s), hours, minutes, seconds);
}

TStTime TZivIntlSup::TimeStringToTime(const std::string& picture, const std::string& s) {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (!TimeStringToHMS(picture, s, hours, minutes, seconds)) {
        return BadTime;
    }
    return HMStoStTime(hours, minutes, seconds);
}

TStTime TZivIntlSup::TimePCharToTime(const char* picture, const char* s) {
    return TimeStringToTime(Arg(picture), Arg(s));
}

// --- The global instance -----------------------------------------------------------------------------------------

namespace {

// A plain pointer, so that nothing is made or freed by static initialisation or at exit.
TZivIntlSup* globalIntlSup = nullptr;

} // namespace

void InitializeZivIntlSup() {
    if (globalIntlSup == nullptr) {
        globalIntlSup = new TZivIntlSup;
    }
}

void FinalizeZivIntlSup() {
    // References obtained from ZivIntlSup end here. Clearing the pointer lets a later call build a
    // new object, which starts from the regional values again and not from earlier changes.
    delete globalIntlSup;
    globalIntlSup = nullptr;
}

TZivIntlSup& ZivIntlSup() {
    InitializeZivIntlSup();
    return *globalIntlSup;
}

} // namespace kx::widgets
