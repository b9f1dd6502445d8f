#include "app/widgets/entry/ZivPictureTypes.h"
#include "app/widgets/entry/ZivefData.h"

#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/Zivdate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// Number texts are the C locale's digits. A float's text is written with "." for its decimal point (the
// picture merge shows it as the regional decimal character) and read with either "." or the regional decimal
// character. No thousands separators are written or read: the picture strip has removed them.
//
// A value that the field cannot show in full is not cut: its text is the field's width of "*", which no
// validation accepts, so that a wrong number is never shown nor read back. A float field with fixed places
// (DecimalPlaces, or places after the mask's ".") shows exactly that many; one without shows the shortest text
// that reads back to the same value, or, when that is too wide, the value rounded to as many places as fit.
//
// Equal range limits are the unset range (the picture field replaces them by the type's default range when
// its window is made): they limit nothing beyond the type's own bounds.
namespace kx::widgets {

namespace {

using T = TPictureDataType;

constexpr uint16_t kOk = 0;
constexpr uint16_t kOutOfRange = 256;
constexpr uint16_t kInvalidNumber = 257;
constexpr uint16_t kBadDate = 259;
constexpr uint16_t kBadTime = 260;
constexpr uint16_t kBlanks = 261;
constexpr uint16_t kPartialEntry = 262;

// A number text is never longer than an edit string, also in a field without a mask.
constexpr int kNoWidthLimit = kMaxEditLength;
// The editable characters of a mask.
constexpr std::string_view kPictureChars = "!#123456789ABDEHKLMNOSXYabdhilmnstxy";

using efdata::kExtendedSize;
using efdata::Load;
using efdata::LoadExtended;
using efdata::Store;
using efdata::StoreExtended;

TZivIntlSup& Intl(const TPictureTypeContext& context) {
    return context.intl != nullptr ? *context.intl : ZivIntlSup();
}

// The bytes of a type's stored value (String: at least its terminator).
size_t StoredSize(T type) {
    switch (type) {
    case T::pftString:
    case T::pftChar:
    case T::pftBoolean:
    case T::pftYesNo:
    case T::pftByte:
    case T::pftShortInt:
        return 1;
    case T::pftWord:
    case T::pftInteger:
        return 2;
    case T::pftLongInt:
    case T::pftSingle:
    case T::pftDate:
    case T::pftTime:
        return 4;
    case T::pftReal:
    case T::pftDouble:
    case T::pftComp:
        return 8;
    case T::pftExtended:
        return kExtendedSize;
    }
    return 0;
}

bool IsSignedInteger(T type) {
    return type == T::pftLongInt || type == T::pftInteger || type == T::pftShortInt;
}

// An integer type's own bounds.
struct IntBounds {
    int64_t low;
    int64_t high;
};

IntBounds TypeBounds(T type) {
    switch (type) {
    case T::pftLongInt:
        return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case T::pftWord:
        return {0, 65535};
    case T::pftInteger:
        return {-32768, 32767};
    case T::pftByte:
        return {0, 255};
    case T::pftShortInt:
        return {-128, 127};
    case T::pftDate:
        return {MinDate, MaxDate};
    case T::pftTime:
        return {0, SecondsInDay - 1};
    default:
        return {0, 0};
    }
}

// The limits that apply to an integer, date or time: the range form's 32-bit limits within the type's own
// bounds; equal limits are the unset range.
IntBounds IntLimits(const TPictureTypeContext& context) {
    const IntBounds own = TypeBounds(context.type);
    const int64_t low = Load<int32_t>(context.low.data());
    const int64_t high = Load<int32_t>(context.high.data());
    if (low == high) {
        return own;
    }
    return {std::max(low, own.low), std::min(high, own.high)};
}

// A float type's own bound (its largest finite magnitude).
long double FloatTypeMax(T type) {
    switch (type) {
    case T::pftSingle:
        return std::numeric_limits<float>::max();
    case T::pftReal:
    case T::pftDouble:
        return std::numeric_limits<double>::max();
    case T::pftComp:
        return 0x1p63L;
    default:
        return std::numeric_limits<long double>::max();
    }
}

// Whether the type can hold the value at all (Comp: as a whole 64-bit number).
bool FitsFloatType(T type, long double value) {
    if (type == T::pftComp) {
        return std::fabs(std::nearbyint(value)) < 0x1p63L;
    }
    return std::fabs(value) <= FloatTypeMax(type);
}

struct FloatBounds {
    long double low;
    long double high;
};

// The float limits: Real keeps a double in the range form, the other float types an extended.
FloatBounds FloatLimits(const TPictureTypeContext& context) {
    const long double own = FloatTypeMax(context.type);
    long double low = 0;
    long double high = 0;
    if (context.type == T::pftReal) {
        low = Load<double>(context.low.data());
        high = Load<double>(context.high.data());
    } else {
        low = LoadExtended(context.low.data());
        high = LoadExtended(context.high.data());
    }
    if (low == high || std::isnan(low) || std::isnan(high)) {
        return {-own, own};
    }
    return {std::max(low, -own), std::min(high, own)};
}

// --- Field geometry ---

char MaskCharAt(const std::string& mask, int pos) {
    // Positions beyond the mask repeat its last character, as the merge fills them.
    return pos < static_cast<int>(mask.size()) ? mask[pos] : mask.back();
}

int FieldLength(const TPictureTypeContext& context) {
    const int length = context.maxLength > 0 ? context.maxLength : static_cast<int>(context.mask.size());
    return std::min(length, kMaxEditLength);
}

bool IsPictureChar(char c) {
    return kPictureChars.find(c) != std::string_view::npos;
}

// The position of the mask's "." within the field, or -1.
int DotPosition(const TPictureTypeContext& context) {
    if (context.mask.empty()) {
        return -1;
    }
    const int length = FieldLength(context);
    for (int pos = 0; pos < length; ++pos) {
        if (MaskCharAt(context.mask, pos) == '.') {
            return pos;
        }
    }
    return -1;
}

// How many characters of a number the field shows: its picture positions and its ".".
int NumberWidth(const TPictureTypeContext& context) {
    if (context.mask.empty()) {
        return kNoWidthLimit;
    }
    const int length = FieldLength(context);
    int width = 0;
    for (int pos = 0; pos < length; ++pos) {
        if (IsPictureChar(MaskCharAt(context.mask, pos))) {
            ++width;
        }
    }
    if (width == 0) {
        return kNoWidthLimit;
    }
    return std::min(width + (DotPosition(context) >= 0 ? 1 : 0), kMaxEditLength);
}

// A float's fixed places: the picture positions right after the mask's "." , else DecimalPlaces; -1 when the
// field has none fixed.
int FixedPlaces(const TPictureTypeContext& context) {
    const int dot = DotPosition(context);
    if (dot < 0) {
        return context.decimalPlaces > 0 ? std::min(context.decimalPlaces, kMaxEditLength) : -1;
    }
    const int length = FieldLength(context);
    int places = 0;
    for (int pos = dot + 1; pos < length && IsPictureChar(MaskCharAt(context.mask, pos)); ++pos) {
        ++places;
    }
    return places;
}

std::string Overflow(int width) {
    return std::string(static_cast<size_t>(std::clamp(width, 1, kMaxEditLength)), '*');
}

// --- Number text ---

enum class Parsed { ok, blanks, invalid, tooWide };

// The validation code of a number read with that outcome.
uint16_t CodeOf(Parsed parsed) {
    switch (parsed) {
    case Parsed::blanks:
        return kBlanks;
    case Parsed::invalid:
        return kInvalidNumber;
    case Parsed::tooWide:
        return kOutOfRange;
    case Parsed::ok:
        break;
    }
    return kOk;
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The sign and the body of a number: a leading "-" or "+" may stand apart from the digits (a number mask puts
// the minus sign in a blank position left of them); a blank among the digits is refused.
Parsed SplitSign(std::string_view text, bool& negative, std::string_view& body) {
    body = Trimmed(text);
    negative = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body = Trimmed(body.substr(1));
        if (body.empty()) {
            return Parsed::invalid;
        }
    }
    return body.find(' ') != std::string_view::npos ? Parsed::blanks : Parsed::ok;
}

using efdata::DigitValue;

int IntegerBase(const TPictureTypeContext& context) {
    if (context.binary) {
        return 2;
    }
    if (context.octal) {
        return 8;
    }
    return context.hexadecimal ? 16 : 10;
}

// An integer of the type's notation. Hexadecimal, octal and binary digits are the stored bits of the type's
// width (two's complement for the signed types), as the field writes them; a leading "$" or "0x" may mark
// hexadecimal digits. Blank text is 0.
Parsed ParseInteger(const TPictureTypeContext& context, std::string_view text, int64_t& value) {
    value = 0;
    bool negative = false;
    std::string_view body;
    if (Trimmed(text).empty()) {
        return Parsed::ok;
    }
    const Parsed split = SplitSign(text, negative, body);
    if (split != Parsed::ok) {
        return split;
    }
    const int base = IntegerBase(context);
    if (base != 10) {
        if (negative || text.find('+') != std::string_view::npos) {
            return Parsed::invalid;
        }
        if (base == 16 && !body.empty() && body[0] == '$') {
            body.remove_prefix(1);
        } else if (base == 16 && body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
            body.remove_prefix(2);
        }
        if (body.empty()) {
            return Parsed::invalid;
        }
    }
    uint64_t total = 0;
    bool wide = false;
    for (const char c : body) {
        const int digit = DigitValue(c);
        if (digit >= base) {
            return Parsed::invalid;
        }
        if (total > (uint64_t{1} << 40)) {
            wide = true;
        } else {
            total = total * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        }
    }
    if (wide) {
        return Parsed::tooWide;
    }
    if (base != 10) {
        const int bits = 8 * static_cast<int>(StoredSize(context.type));
        if (total >> bits != 0) {
            return Parsed::tooWide;
        }
        const bool signBit = IsSignedInteger(context.type) && ((total >> (bits - 1)) & 1u) != 0;
        value = signBit ? static_cast<int64_t>(total) - (int64_t{1} << bits) : static_cast<int64_t>(total);
        return Parsed::ok;
    }
    value = negative ? -static_cast<int64_t>(total) : static_cast<int64_t>(total);
    return Parsed::ok;
}

// A float in the C locale's digits with "." or the regional decimal character; blank text is 0.
Parsed ParseFloat(const TPictureTypeContext& context, std::string_view text, long double& value) {
    value = 0;
    if (Trimmed(text).empty()) {
        return Parsed::ok;
    }
    bool negative = false;
    std::string_view body;
    const Parsed split = SplitSign(text, negative, body);
    if (split != Parsed::ok) {
        return split;
    }
    if (body[0] == '-' || body[0] == '+') {
        return Parsed::invalid;
    }
    std::string number(body);
    const char decimal = Intl(context).DecimalChar;
    if (decimal != '.' && decimal != '\0') {
        std::replace(number.begin(), number.end(), decimal, '.');
    }
    // Only digits, one point and an exponent are a number here ("inf" and "nan" are not).
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '-' ||
                   c == '+';
        })) {
        return Parsed::invalid;
    }
    long double parsed = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (result.ptr != number.data() + number.size()) {
        return Parsed::invalid;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to be told from 0 (a negative exponent), or beyond an extended's range: a number, but no
        // value of any type.
        const size_t exponent = number.find_first_of("eE");
        if (exponent == std::string::npos || exponent + 1 >= number.size() || number[exponent + 1] != '-') {
            return Parsed::tooWide;
        }
        parsed = 0;
    } else if (result.ec != std::errc() || !std::isfinite(parsed)) {
        return Parsed::invalid;
    }
    value = parsed;
    // Doubles and singles are read in their own precision, so that the shortest text of a value reads back to
    // exactly that value (a detour through the extended could round twice).
    if (context.type == T::pftReal || context.type == T::pftDouble) {
        double exact = 0;
        if (std::from_chars(number.data(), number.data() + number.size(), exact).ec == std::errc()) {
            value = exact;
        }
    } else if (context.type == T::pftSingle) {
        float exact = 0;
        if (std::from_chars(number.data(), number.data() + number.size(), exact).ec == std::errc()) {
            value = exact;
        }
    }
    if (negative) {
        value = -value;
    }
    return Parsed::ok;
}

// A float as the type keeps it (Single rounded to a single, Comp to a whole number).
long double AsStored(T type, long double value) {
    switch (type) {
    case T::pftReal:
    case T::pftDouble:
        return static_cast<double>(value);
    case T::pftSingle:
        return static_cast<float>(value);
    case T::pftComp:
        return std::nearbyint(value);
    default:
        return value;
    }
}

// The shortest fixed-notation text that reads back to the value.
template <typename V> std::string ShortestText(V value) {
    std::array<char, 6000> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return result.ec == std::errc() ? std::string(buffer.data(), result.ptr) : std::string();
}

// A decimal text rounded to Places places, half away from zero (so 12.25 shows as 12.3 with one place, as
// it was typed, and not by the binary value's exact digits); a value that rounds to zero shows no sign.
std::string RoundedText(const std::string& text, int places) {
    if (text.empty()) {
        return text;
    }
    const bool negative = text[0] == '-';
    const std::string body = negative ? text.substr(1) : text;
    const size_t point = body.find('.');
    std::string digits = body.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : body.substr(point + 1);
    const bool up = static_cast<int>(fraction.size()) > places && fraction[static_cast<size_t>(places)] >= '5';
    fraction.resize(static_cast<size_t>(places), '0');
    std::string all = digits + fraction;
    if (up) {
        size_t at = all.size();
        while (at > 0 && all[at - 1] == '9') {
            all[--at] = '0';
        }
        if (at == 0) {
            all.insert(all.begin(), '1');
        } else {
            ++all[at - 1];
        }
    }
    std::string result = all.substr(0, all.size() - static_cast<size_t>(places));
    if (places > 0) {
        result += '.' + all.substr(all.size() - static_cast<size_t>(places));
    }
    if (negative && all.find_first_not_of('0') != std::string::npos) {
        result.insert(result.begin(), '-');
    }
    return result;
}

// The value in fixed notation with Places places (-1: the shortest that reads back), in the type's own
// precision.
std::string TypedFixedText(T type, long double value, int places) {
    std::string shortest;
    switch (type) {
    case T::pftReal:
    case T::pftDouble:
        shortest = ShortestText(static_cast<double>(value));
        break;
    case T::pftSingle:
        shortest = ShortestText(static_cast<float>(value));
        break;
    case T::pftComp:
        shortest = std::to_string(static_cast<int64_t>(value));
        break;
    default:
        shortest = ShortestText(value);
        break;
    }
    if (places < 0) {
        // All its places: only a negative zero loses its sign.
        const size_t point = shortest.find('.');
        places = point == std::string::npos ? 0 : static_cast<int>(shortest.size() - point - 1);
    }
    return RoundedText(shortest, places);
}

std::string FloatText(const TPictureTypeContext& context, long double value) {
    const int width = NumberWidth(context);
    if (!std::isfinite(value)) {
        return Overflow(width);
    }
    if (!FitsFloatType(context.type, value)) {
        return Overflow(width);
    }
    const int places = FixedPlaces(context);
    if (places >= 0) {
        std::string text = TypedFixedText(context.type, value, places);
        return static_cast<int>(text.size()) <= width ? text : Overflow(width);
    }
    std::string text = TypedFixedText(context.type, value, -1);
    if (static_cast<int>(text.size()) <= width) {
        return text;
    }
    // Too long to show in full: rounded to the places that fit beside the whole part.
    const std::string whole = TypedFixedText(context.type, value, 0);
    if (static_cast<int>(whole.size()) > width) {
        return Overflow(width);
    }
    const int room = width - static_cast<int>(whole.size()) - 1;
    if (room <= 0) {
        return whole;
    }
    text = TypedFixedText(context.type, value, room);
    if (static_cast<int>(text.size()) > width) {
        return whole;
    }
    // Without its trailing zeros, it is the text that the value read back shows again.
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

std::string IntegerText(const TPictureTypeContext& context, int64_t value) {
    const int width = NumberWidth(context);
    const int base = IntegerBase(context);
    std::string text;
    if (base == 10) {
        text = std::to_string(value);
    } else {
        const int bits = 8 * static_cast<int>(StoredSize(context.type));
        const uint64_t bitsMask = (uint64_t{1} << bits) - 1u;
        std::array<char, 72> buffer{};
        const auto result =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<uint64_t>(value) & bitsMask, base);
        text.assign(buffer.data(), result.ptr);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    }
    return static_cast<int>(text.size()) <= width ? text : Overflow(width);
}

using efdata::LoadFloat;
using efdata::LoadInteger;
using efdata::StoreInteger;

// Comp rounds to the nearest whole value.
void StoreFloat(T type, uint8_t* data, long double value) {
    efdata::StoreFloat(type, data, type == T::pftComp ? std::nearbyint(value) : value);
}

// --- Dates and times ---

std::string DateTimeMask(const TPictureTypeContext& context) {
    if (!context.mask.empty()) {
        return context.mask.substr(0, kMaxEditLength);
    }
    return context.type == T::pftDate ? Intl(context).InternationalDate(true) : Intl(context).InternationalTime(false);
}

// The edit string read under the mask: cut or filled with blanks to the mask's length.
std::string UnderMask(const std::string& mask, std::string_view edit) {
    std::string text(edit.substr(0, mask.size()));
    text.resize(mask.size(), ' ');
    return text;
}

enum class Filled { none, partly, fully };

// Whether the date or time fields of the text are blank, some of them, or none. The fields are the mask's
// runs of the letters that the conversions read (either case): day, month, month name and year for dates;
// hours, minutes, seconds and the AM/PM text for times. Other letters (a weekday name) are only shown.
Filled FieldsFilled(T type, const std::string& mask, const std::string& text) {
    const std::string_view fields = type == T::pftDate ? "dmny" : "hmst";
    std::array<int, 26> state{}; // per letter: 0 absent, 1 blank so far, 2 holds a character
    for (size_t pos = 0; pos < mask.size(); ++pos) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(mask[pos])));
        if (fields.find(c) == std::string_view::npos) {
            continue;
        }
        int& letter = state[static_cast<size_t>(c - 'a')];
        if (text[pos] != ' ') {
            letter = 2;
        } else if (letter == 0) {
            letter = 1;
        }
    }
    const bool anyBlank = std::find(state.begin(), state.end(), 1) != state.end();
    const bool anyFilled = std::find(state.begin(), state.end(), 2) != state.end();
    if (!anyFilled) {
        return Filled::none;
    }
    return anyBlank ? Filled::partly : Filled::fully;
}

// The date or time of the edit string: BadDate (-1) with Filled::none when blank; -1 also when it does not
// convert.
int32_t ReadDateTime(const TPictureTypeContext& context, std::string_view edit, Filled& filled) {
    const std::string mask = DateTimeMask(context);
    const std::string text = UnderMask(mask, edit);
    filled = FieldsFilled(context.type, mask, text);
    if (filled != Filled::fully) {
        return -1;
    }
    if (context.type == T::pftDate) {
        return Intl(context).DateStringToDate(mask, text, context.epoch);
    }
    return Intl(context).TimeStringToTime(mask, text);
}

std::string DateTimeText(const TPictureTypeContext& context, int32_t value) {
    const std::string mask = DateTimeMask(context);
    const IntBounds own = TypeBounds(context.type);
    const int32_t shown = value < own.low || value > own.high ? -1 : value;
    if (context.type == T::pftDate) {
        return Intl(context).DateToDateString(mask, shown, false);
    }
    return Intl(context).TimeToTimeString(mask, shown, false);
}

// --- Logical and character values ---

bool IsTrueText(const TPictureTypeContext& context, std::string_view stripped) {
    const std::string_view text = Trimmed(stripped);
    const char wanted = context.type == T::pftBoolean ? Intl(context).TrueChar : Intl(context).YesChar;
    return !text.empty() &&
           std::toupper(static_cast<unsigned char>(text[0])) == std::toupper(static_cast<unsigned char>(wanted));
}

std::string LogicalText(const TPictureTypeContext& context, bool value) {
    const TZivIntlSup& intl = Intl(context);
    if (context.type == T::pftBoolean) {
        return std::string(1, value ? intl.TrueChar : intl.FalseChar);
    }
    return std::string(1, value ? intl.YesChar : intl.NoChar);
}

uint8_t CharOf(std::string_view stripped) {
    return stripped.empty() ? static_cast<uint8_t>(' ') : static_cast<uint8_t>(stripped[0]);
}

// The Char limits: equal limits (the default is space .. space) stand for every character from space up.
IntBounds CharLimits(const TPictureTypeContext& context) {
    if (context.low[0] == context.high[0]) {
        return {' ', 255};
    }
    return {context.low[0], context.high[0]};
}

// A step of a value within Bounds: with Wrap past one limit to the other, else stopping at the limit.
template <typename V> V Stepped(V value, V step, V low, V high, bool wrap) {
    const V next = value + step;
    if (next > high) {
        return wrap ? low : high;
    }
    if (next < low) {
        return wrap ? high : low;
    }
    return next;
}

int64_t WholeStep(double delta) {
    if (!std::isfinite(delta)) {
        return 0;
    }
    return static_cast<int64_t>(std::clamp(std::nearbyint(delta), -1e15, 1e15));
}

} // namespace

// Which code each type gives, and when (the text is the stripped value; Date and Time read the edit string):
//   - String, Boolean, YesNo: always 0.
//   - Char: 0 for a character within the limits (a blank reads as a space); 256 below the low or above the
//     high limit.
//   - Integer types (4-8): 0 for a blank (read as 0) or an integer within the limits; 261 for a blank among
//     the digits; 257 for text that is no integer of the mask's notation; 256 beyond the limits or the
//     type's own bounds.
//   - Float types (9-13): 0 for a blank (read as 0) or a number within the limits; 261 for a blank among the
//     digits; 257 for text that is no finite number; 256 beyond the limits or the type's own bounds.
//   - Date: 0 when all blank (no date) or a date within the limits; 262 when some of its fields are blank;
//     259 for no date of the calendar; 256 beyond the limits.
//   - Time: 0 when all blank (no time) or a time within the limits; 262 when some of its fields are blank;
//     260 for no time of the day; 256 beyond the limits.
//
// A required field left blank (258) is the entry field's own check, made before this one. Hexadecimal, octal
// and binary digits wider than the type give 256 (a number, but not one the type holds).
uint16_t ValidatePictureText(const TPictureTypeContext& context, std::string_view stripped, std::string_view edit) {
    const T type = context.type;
    if (type == T::pftString || type == T::pftBoolean || type == T::pftYesNo) {
        return kOk;
    }
    if (type == T::pftChar) {
        const IntBounds limits = CharLimits(context);
        const int64_t c = CharOf(stripped);
        return c < limits.low || c > limits.high ? kOutOfRange : kOk;
    }
    if (IsIntegerType(type)) {
        int64_t value = 0;
        if (const uint16_t code = CodeOf(ParseInteger(context, stripped, value)); code != kOk) {
            return code;
        }
        const IntBounds limits = IntLimits(context);
        return value < limits.low || value > limits.high ? kOutOfRange : kOk;
    }
    if (IsFloatType(type)) {
        long double value = 0;
        if (const uint16_t code = CodeOf(ParseFloat(context, stripped, value)); code != kOk) {
            return code;
        }
        const FloatBounds limits = FloatLimits(context);
        const long double stored = AsStored(type, value);
        return !FitsFloatType(type, value) || stored < limits.low || stored > limits.high ? kOutOfRange : kOk;
    }
    if (type == T::pftDate || type == T::pftTime) {
        Filled filled = Filled::none;
        const int32_t value = ReadDateTime(context, edit, filled);
        if (filled == Filled::none) {
            return kOk;
        }
        if (filled == Filled::partly) {
            return kPartialEntry;
        }
        if (value < 0) {
            return type == T::pftDate ? kBadDate : kBadTime;
        }
        const IntBounds limits = IntLimits(context);
        return value < limits.low || value > limits.high ? kOutOfRange : kOk;
    }
    return kInvalidNumber;
}

// Values outside the limits but within the type's own bounds are stored (the limits are the validation's
// business); values the type cannot hold are not.
bool PictureTextToData(const TPictureTypeContext& context, std::string_view stripped, std::string_view edit,
                       std::span<uint8_t> data) {
    std::fill(data.begin(), data.end(), uint8_t{0});
    const T type = context.type;
    if (static_cast<int>(type) >= kPictureDataTypeCount || data.size() < StoredSize(type)) {
        return false;
    }
    switch (type) {
    case T::pftString: {
        const size_t room = std::min<size_t>(data.size() - 1, kMaxEditLength);
        const size_t count = std::min(stripped.size(), room);
        std::copy_n(stripped.begin(), count, data.begin());
        return true;
    }
    case T::pftChar:
        data[0] = CharOf(stripped);
        return true;
    case T::pftBoolean:
    case T::pftYesNo:
        data[0] = IsTrueText(context, stripped) ? 1 : 0;
        return true;
    case T::pftDate:
    case T::pftTime: {
        Filled filled = Filled::none;
        const int32_t value = ReadDateTime(context, edit, filled);
        if (filled == Filled::fully && value < 0) {
            return false;
        }
        if (filled == Filled::partly) {
            return false;
        }
        Store<int32_t>(data.data(), filled == Filled::none ? -1 : value);
        return true;
    }
    default:
        break;
    }
    if (IsIntegerType(type)) {
        int64_t value = 0;
        const IntBounds own = TypeBounds(type);
        if (ParseInteger(context, stripped, value) != Parsed::ok || value < own.low || value > own.high) {
            return false;
        }
        StoreInteger(type, data.data(), value);
        return true;
    }
    long double value = 0;
    if (ParseFloat(context, stripped, value) != Parsed::ok || !FitsFloatType(type, value)) {
        return false;
    }
    StoreFloat(type, data.data(), value);
    return true;
}

std::string PictureDataToText(const TPictureTypeContext& context, std::span<const uint8_t> data) {
    const T type = context.type;
    if (static_cast<int>(type) >= kPictureDataTypeCount || data.size() < StoredSize(type)) {
        return {};
    }
    switch (type) {
    case T::pftString: {
        const auto end = std::find(data.begin(), data.end(), uint8_t{0});
        const size_t count = std::min<size_t>(static_cast<size_t>(end - data.begin()), kMaxEditLength);
        return std::string(reinterpret_cast<const char*>(data.data()), count);
    }
    case T::pftChar:
        return std::string(1, data[0] == 0 ? ' ' : static_cast<char>(data[0]));
    case T::pftBoolean:
    case T::pftYesNo:
        return LogicalText(context, data[0] != 0);
    case T::pftDate:
    case T::pftTime:
        return DateTimeText(context, Load<int32_t>(data.data()));
    default:
        break;
    }
    if (IsIntegerType(type)) {
        return IntegerText(context, LoadInteger(type, data.data()));
    }
    return FloatText(context, LoadFloat(type, data.data()));
}

// Steps start from the value the text holds (blank numbers from 0); a blank date or time, and a text that
// does not convert, give nothing. A value already beyond a limit comes back within it.
std::optional<std::string> StepPictureText(const TPictureTypeContext& context, std::string_view stripped,
                                           std::string_view edit, double delta, bool wrap) {
    const T type = context.type;
    switch (type) {
    case T::pftString:
        return std::nullopt;
    case T::pftChar: {
        const IntBounds limits = CharLimits(context);
        if (limits.low > limits.high) {
            return std::nullopt;
        }
        const int64_t c = std::clamp<int64_t>(CharOf(stripped), limits.low, limits.high);
        const int64_t next = Stepped<int64_t>(c, WholeStep(delta), limits.low, limits.high, wrap);
        return std::string(1, static_cast<char>(static_cast<uint8_t>(next)));
    }
    case T::pftBoolean:
    case T::pftYesNo:
        return LogicalText(context, !IsTrueText(context, stripped));
    case T::pftDate:
    case T::pftTime: {
        Filled filled = Filled::none;
        const int32_t value = ReadDateTime(context, edit, filled);
        if (filled != Filled::fully || value < 0) {
            return std::nullopt;
        }
        const IntBounds limits = IntLimits(context);
        if (limits.low > limits.high) {
            return std::nullopt;
        }
        const int64_t start = std::clamp<int64_t>(value, limits.low, limits.high);
        const int64_t next = Stepped<int64_t>(start, WholeStep(delta), limits.low, limits.high, wrap);
        return DateTimeText(context, static_cast<int32_t>(next));
    }
    default:
        break;
    }
    if (IsIntegerType(type)) {
        int64_t value = 0;
        if (ParseInteger(context, stripped, value) != Parsed::ok) {
            return std::nullopt;
        }
        const IntBounds limits = IntLimits(context);
        if (limits.low > limits.high) {
            return std::nullopt;
        }
        const int64_t start = std::clamp(value, limits.low, limits.high);
        return IntegerText(context, Stepped<int64_t>(start, WholeStep(delta), limits.low, limits.high, wrap));
    }
    long double value = 0;
    if (ParseFloat(context, stripped, value) != Parsed::ok || !std::isfinite(delta)) {
        return std::nullopt;
    }
    const FloatBounds limits = FloatLimits(context);
    if (limits.low > limits.high) {
        return std::nullopt;
    }
    const long double step = type == T::pftComp ? std::nearbyint(static_cast<long double>(delta)) : delta;
    const long double start = std::clamp(value, limits.low, limits.high);
    // The result as the type keeps it, and within the limits after that rounding.
    long double next = AsStored(type, Stepped<long double>(start, step, limits.low, limits.high, wrap));
    next = std::clamp(next, limits.low, limits.high);
    return FloatText(context, next);
}

} // namespace kx::widgets
