/*
 * Turns floating-point values into text by a picture, reads them back, and rounds them to 64-bit
 * integers. For output, FormatFloat picks a section, ToDecimal turns the double into decimal
 * digits and a point position, the rounding functions shorten those digits, and ApplyPicture
 * writes them. Rounding therefore works on decimal digits and not on the binary value. ReadPicture
 * and ApplyPicture scan the same section one after the other and must agree on what is quoted
 * text, a digit place or an exponent.
 */
#include "framework/FloatFormat.h"

#include "framework/Exception.h"
#include "framework/RegionalSettings.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace kx::fw {
namespace {

// The significant digits a double shows.
constexpr int kPrecision = 15;

// A value's magnitude as decimal digits: value = 0.<digits> * 10^pointPosition. No leading zeros; no digits for
// zero.
struct Decimal {
    std::string digits;
    // May be negative or exceed the digit count: 1234.5 is "12345" with 4, 0.05 is "5" with -1,
    // 1200 is "12" with 4.
    int pointPosition = 0;
    // Read by GeneralFormat; ApplyPicture takes its minus as an argument, because a negative value
    // in its own section shows none.
    bool negative = false;

    bool IsZero() const { return digits.empty(); }
};

// Keeps the digit count equal to the significant digits. pointPosition counts from the left end,
// so it needs no change.
void StripTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
}

// The value to 15 significant digits (std::to_chars rounds correctly and ignores the process locale).
Decimal ToDecimal(double value) {
    Decimal d;
    // signbit is true for -0.0 too, so a zero can be marked negative; callers test IsZero before
    // they write a minus.
    d.negative = std::signbit(value);
    if (value == 0) {
        return d;
    }
    // fabs leaves no sign, so the digit is at index 0 and the point at index 1, as the substr
    // calls below expect. The text needs at most 21 characters.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, kPrecision - 1);
    const std::string text(buffer, result.ptr);
    // "d.ddddddddddddddde+XX"
    const size_t e = text.find('e');
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    // The printed point stands after the first digit, Decimal's before it, hence the added one:
    // 1234.5 prints with e+03 and gets 4.
    d.pointPosition = std::stoi(text.substr(e + 1)) + 1;
    StripTrailingZeros(d);
    return d;
}

// Keeps `keep` digits, rounding the rest a half away from zero; keep <= 0 rounds into the first digit's place or
// below it.
void RoundToDigits(Decimal& d, int keep) {
    if (d.IsZero() || keep >= static_cast<int>(d.digits.size())) {
        return;
    }
    // The value is less than a tenth of the rounding place and cannot reach a half: 0.004 to one
    // decimal has pointPosition -2, so keep is -1 and the result is zero.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    // With keep 0 the first digit decides: 0.07 to one decimal is "7" with pointPosition -1, and
    // the carry below makes it "1" with 0, which is 0.1.
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            // The carry ran past the first digit, so the number gains a place: 9.96 to one decimal
            // goes from "99" to "00" to "100" with pointPosition 2, and stripping leaves "1",
            // which is 10.
            d.digits.insert(d.digits.begin(), '1');
            ++d.pointPosition;
        }
    }
    StripTrailingZeros(d);
}

// pointPosition counts the digits before the point, so 2.675 to two decimals keeps 1 + 2 = 3
// digits and "2675" becomes "268".
void RoundToDecimals(Decimal& d, int decimals) {
    RoundToDigits(d, d.pointPosition + decimals);
}

std::string GeneralFormat(double value, const RegionalSettings& rs) {
    Decimal d = ToDecimal(value);
    if (d.IsZero()) {
        return "0";
    }
    std::string out = d.negative ? "-" : "";
    const int digitCount = static_cast<int>(d.digits.size());
    // 1e15 has pointPosition 16 and becomes "1E15"; 0.0001 has -3 and stays fixed, while 0.00001
    // has -4 and becomes "1E-5".
    if (d.pointPosition > kPrecision || d.pointPosition < -3) {
        out += d.digits[0];
        if (digitCount > 1) {
            out += rs.DecimalSeparator;
            out.append(d.digits, 1);
        }
        out += 'E';
        out += std::to_string(d.pointPosition - 1);
        return out;
    }
    if (d.pointPosition <= 0) {
        out += '0';
        out += rs.DecimalSeparator;
        out.append(static_cast<size_t>(-d.pointPosition), '0');
        out += d.digits;
        return out;
    }
    // Places past the last stored digit are zeros that were stripped earlier: "12" with
    // pointPosition 4 is written 1200.
    for (int i = 0; i < d.pointPosition; ++i) {
        out += i < digitCount ? d.digits[static_cast<size_t>(i)] : '0';
    }
    if (digitCount > d.pointPosition) {
        out += rs.DecimalSeparator;
        out.append(d.digits, static_cast<size_t>(d.pointPosition));
    }
    return out;
}

// The sections of a format, split at ';' outside quoted text.
std::vector<std::string> SplitSections(const std::string& format) {
    // Starts with one section, so sections[0] exists even for an empty format; a trailing ';' adds
    // an empty section.
    std::vector<std::string> sections(1);
    char quote = 0;
    for (const char c : format) {
        if (quote != 0) {
            // Only the same quote character closes the text, and an unclosed one runs to the end
            // of the format, ';' included. The quotes stay in the section because the later scans
            // look for them again.
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// What a section's picture asks for.
struct Picture {
    int integerPlaces = 0;     // digit places before the decimal point
    int firstZero = -1;        // the leftmost '0' before the point, counted from the point (1 = next to it)
    int decimalPlaces = 0;     // digit places after the point
    int lastZero = 0;          // the rightmost '0' after the point (1 = next to it), 0 for none
    bool thousands = false;    // group the integer digits
    bool scientific = false;   // an exponent element
    char exponentLetter = 'E'; // as written
    bool exponentSignAlways = false;
    int exponentDigits = 0;
};

// The exponent element at a position ("E+00"): its length, 0 for none.
size_t ExponentLength(const std::string& section, size_t at) {
    // Without a sign after it, the letter is ordinary text.
    if ((section[at] != 'E' && section[at] != 'e') || at + 1 >= section.size() ||
        (section[at + 1] != '+' && section[at + 1] != '-')) {
        return 0;
    }
    size_t length = 2;
    while (at + length < section.size() && section[at + length] == '0' && length < 6) {
        ++length;
    }
    return length;
}

// Counts both quotes; an unclosed text reaches to the section's end. The character at the position
// must be the opening quote.
size_t QuotedLength(const std::string& section, size_t at) {
    const size_t close = section.find(section[at], at + 1);
    return (close == std::string::npos ? section.size() : close + 1) - at;
}

// Runs before any output because ApplyPicture must know at the first digit place how many more
// follow.
Picture ReadPicture(const std::string& section) {
    Picture p;
    bool afterPoint = false;
    int zeroBeforePoint = -1; // index among the integer places
    for (size_t i = 0; i < section.size();) {
        const char c = section[i];
        if (c == '"' || c == '\'') {
            i += QuotedLength(section, i);
            continue;
        }
        // Digit characters after the exponent are no places; ApplyPicture copies them as text.
        if (p.scientific) {
            ++i;
            continue;
        }
        if (const size_t length = ExponentLength(section, i); length != 0) {
            p.scientific = true;
            p.exponentLetter = c;
            p.exponentSignAlways = section[i + 1] == '+';
            p.exponentDigits = static_cast<int>(length) - 2;
            i += length;
            continue;
        }
        if (c == '0' || c == '#') {
            if (afterPoint) {
                ++p.decimalPlaces;
                if (c == '0') {
                    p.lastZero = p.decimalPlaces;
                }
            } else {
                if (c == '0' && zeroBeforePoint < 0) {
                    zeroBeforePoint = p.integerPlaces;
                }
                ++p.integerPlaces;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            p.thousands = true;
        }
        ++i;
    }
    // Turns an index from the left into a count from the point: "#,##0" has 4 places with its zero
    // at index 3, giving 1, and "0##" gives 3.
    p.firstZero = zeroBeforePoint < 0 ? -1 : p.integerPlaces - zeroBeforePoint;
    return p;
}

// Writes one section's picture with the digits of a value already rounded for it. exponent is written by the
// exponent element (scientific pictures only).
std::string ApplyPicture(const std::string& section, const Picture& p, const Decimal& d, bool minus, int exponent,
                         const RegionalSettings& rs) {
    // The digits of the integer part and of the fraction.
    std::string integerDigits;
    for (int i = 0; i < d.pointPosition; ++i) {
        integerDigits += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
    }
    std::string fractionDigits;
    // A negative index stands for a zero between the point and the first digit: 0.05 gives "05".
    for (int i = d.pointPosition; i < static_cast<int>(d.digits.size()); ++i) {
        fractionDigits += i < 0 ? '0' : d.digits[static_cast<size_t>(i)];
    }
    // The fraction shows at least up to the last '0' and at most its places.
    const int fractionShown = std::max(p.lastZero, std::min(p.decimalPlaces, static_cast<int>(fractionDigits.size())));
    const int integerCount = static_cast<int>(integerDigits.size());

    std::string out = minus ? "-" : "";
    int integerPlace = p.integerPlaces; // places left to the point, counting down
    int fractionPlace = 0;
    bool afterPoint = false;
    bool pointWritten = false;
    bool scientificDone = false;
    bool anyIntegerDigit = false;
    const auto appendIntegerDigit = [&](int position) { // position: digits to the right of it before the point
        out += integerDigits[static_cast<size_t>(integerCount - 1 - position)];
        anyIntegerDigit = true;
        // The separator follows the digits that have 3, 6, 9 and so on to their right: in 1234567
        // these are the 4 and the 1.
        if (p.thousands && position > 0 && position % 3 == 0) {
            out += rs.ThousandSeparator;
        }
    };
    for (size_t i = 0; i < section.size();) {
        const char c = section[i];
        if (c == '"' || c == '\'') {
            const size_t length = QuotedLength(section, i);
            // The length test keeps a lone quote at the end of the section from being taken as its
            // own closing quote.
            const size_t textLength = length >= 2 && section[i + length - 1] == c ? length - 2 : length - 1;
            out.append(section, i + 1, textLength);
            i += length;
            continue;
        }
        if (!scientificDone && p.scientific) {
            if (const size_t length = ExponentLength(section, i); length != 0) {
                out += p.exponentLetter;
                if (exponent < 0) {
                    out += '-';
                } else if (p.exponentSignAlways) {
                    out += '+';
                }
                const std::string expDigits = std::to_string(exponent < 0 ? -exponent : exponent);
                // The zeros set a minimum, not a limit: an exponent of 120 by "E+00" is still
                // "E+120".
                if (static_cast<int>(expDigits.size()) < p.exponentDigits) {
                    out.append(static_cast<size_t>(p.exponentDigits) - expDigits.size(), '0');
                }
                out += expDigits;
                scientificDone = true;
                i += length;
                continue;
            }
        }
        if (!scientificDone && (c == '0' || c == '#')) {
            if (!afterPoint) {
                --integerPlace;
                if (integerPlace == p.integerPlaces - 1) {
                    // The first place also takes the digits the picture has no places for.
                    for (int position = integerCount - 1; position > integerPlace; --position) {
                        appendIntegerDigit(position);
                    }
                }
                if (integerPlace < integerCount) {
                    // By "0,000" the value 7 is "0,007", since places the value does not reach
                    // show zeros and their separator; by "#,##0" it is just "7".
                    appendIntegerDigit(integerPlace);
                } else if (c == '0' || (p.firstZero >= 0 && integerPlace < p.firstZero)) {
                    out += '0';
                    anyIntegerDigit = true;
                    if (p.thousands && integerPlace > 0 && integerPlace % 3 == 0) {
                        out += rs.ThousandSeparator;
                    }
                }
            } else {
                ++fractionPlace;
                if (fractionPlace <= fractionShown) {
                    // The separator waits for the first fraction digit that is shown, so 3 by
                    // "0.##" is "3" and by "0.0#" is "3.0".
                    if (!pointWritten) {
                        out += rs.DecimalSeparator;
                        pointWritten = true;
                    }
                    out += fractionPlace <= static_cast<int>(fractionDigits.size())
                               ? fractionDigits[static_cast<size_t>(fractionPlace - 1)]
                               : '0';
                }
            }
            ++i;
            continue;
        }
        if (!scientificDone && c == '.' && !afterPoint) {
            afterPoint = true;
            // By ".00", 12.5 is "12.50" and 0.5 is ".50".
            if (p.integerPlaces == 0 || integerPlace == p.integerPlaces) {
                // No integer places before the point: the integer digits go here.
                for (int position = integerCount - 1; position >= 0; --position) {
                    appendIntegerDigit(position);
                }
                integerPlace = 0;
            }
            ++i;
            continue;
        }
        if (!scientificDone && c == ',') {
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    (void)anyIntegerDigit;
    return out;
}

// roundsToZero tells FormatFloat that no digit survived the rounding, so that it can turn to the
// section for zero.
std::string FormatSection(const std::string& section, double value, bool writeMinus, const RegionalSettings& rs,
                          bool& roundsToZero) {
    const Picture p = ReadPicture(section);
    Decimal d = ToDecimal(value);
    int exponent = 0;
    if (p.scientific) {
        if (!d.IsZero()) {
            // All places together set the precision; at least one digit is kept so that a nonzero
            // value never becomes zero here.
            RoundToDigits(d, std::max(1, p.integerPlaces + p.decimalPlaces));
            const int integerPlaces = p.integerPlaces;
            // Taken after rounding, so that a carry reaches the exponent: 9.996 by "0.00E+00"
            // rounds to "1" with pointPosition 2, giving exponent 1 and "1.00E+01".
            exponent = d.pointPosition - integerPlaces;
            d.pointPosition = integerPlaces;
        }
    } else {
        RoundToDecimals(d, p.decimalPlaces);
    }
    roundsToZero = d.IsZero();
    return ApplyPicture(section, p, d, writeMinus && !d.IsZero(), exponent, rs);
}

} // namespace

std::string FormatFloat(const std::string& format, long double longValue) {
    const RegionalSettings& rs = CurrentRegionalSettings();
    const double value = static_cast<double>(longValue);
    // NaN and the infinities must leave before ToDecimal, which searches for an exponent that
    // their text lacks.
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (format.empty()) {
        return GeneralFormat(value, rs);
    }
    const std::vector<std::string> sections = SplitSections(format);
    const auto sectionOr = [&](size_t index) -> const std::string& {
        return index < sections.size() && !sections[index].empty() ? sections[index] : sections[0];
    };
    const bool negative = value < 0;
    // Must agree with sectionOr(1) below: -5 by "0;(0)" is "(5)", but by "0;" it falls back to the
    // first section and needs its minus, "-5".
    const bool ownNegativeSection = negative && sections.size() >= 2 && !sections[1].empty();
    const std::string& section = value == 0 ? sectionOr(2) : negative ? sectionOr(1) : sections[0];
    if (std::fabs(value) >= 1e18 && !ReadPicture(section).scientific) {
        return GeneralFormat(value, rs);
    }
    bool roundsToZero = false;
    std::string out =
        FormatSection(section, ownNegativeSection ? -value : value, negative && !ownNegativeSection, rs, roundsToZero);
    // -0.004 by "0.00;(0.00)" first gives "(0.00)" and is then written again as "0.00", because
    // zero without a third section uses the first.
    if (roundsToZero && value != 0 && sections.size() >= 2) {
        // A value too small for its section's decimals shows as zero does.
        out = FormatSection(sectionOr(2), 0.0, false, rs, roundsToZero);
    }
    return out;
}

// Digits past the fifteenth are lost, so reading the text back may give a slightly different
// value.
std::string FloatToStr(long double value) {
    return FormatFloat("", value);
}

bool TryStrToFloat(const std::string& text, long double& out) {
    const char decimal = CurrentRegionalSettings().DecimalSeparator;
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    // The number rewritten with '.' for the locale-independent reader, after checking its form here.
    std::string number;
    size_t i = begin;
    // A leading plus is dropped because from_chars does not accept one; it does accept a plus in
    // the exponent.
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            number += '-';
        }
        ++i;
    }
    int digits = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        number += text[i++];
        ++digits;
    }
    if (i < end && text[i] == decimal) {
        number += '.';
        ++i;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            number += text[i++];
            ++digits;
        }
    }
    // Digits on either side of the separator are enough, as in "5." or ".5" where that is '.'.
    // This also turns away "inf" and "nan", which from_chars would read.
    if (digits == 0) {
        return false;
    }
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        number += 'e';
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            number += text[i++];
        }
        int exponentDigits = 0;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            number += text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    if (i != end) {
        return false;
    }
    long double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // A well-formed number too large for a long double, such as "1e99999", fails here.
    if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
        return false;
    }
    out = value;
    return true;
}

long double StrToFloat(const std::string& text) {
    long double value = 0;
    if (!TryStrToFloat(text, value)) {
        throw EConvertError("'" + text + "' is not a valid floating point value");
    }
    return value;
}

int64_t RoundHalfEven(long double value) {
    // 2^63, exact in a long double.
    constexpr long double kLimit = 9223372036854775808.0L;
    // floor goes down for negative values too, so the fraction is never negative: -2.5 gives -3
    // and 0.5, and as -3 is odd the result is -2.
    long double rounded = std::floor(value);
    const long double fraction = value - rounded;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(rounded, 2.0L) != 0)) {
        rounded += 1;
    }
    // Written as a negation so that NaN, which fails both comparisons, also throws. The upper
    // bound is exclusive because 2^63 does not fit, while -2^63 does.
    if (!(rounded >= -kLimit && rounded < kLimit)) {
        throw EConvertError("'" + FloatToStr(value) + "' is out of the range of a 64-bit integer");
    }
    return static_cast<int64_t>(rounded);
}

} // namespace kx::fw
