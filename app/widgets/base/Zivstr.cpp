/*
 * Trims, quotes, splits, compares and normalises byte strings. The word routines share one rule,
 * that a word starts where a non-delimiter follows a delimiter or the start of the text, and
 * ExtractWord builds on WordPosition. The routines keep no state; FixRealPrim rewrites its
 * argument in place, while the others return new values.
 */
#include "app/widgets/base/Zivstr.h"

#include <algorithm>
#include <cctype>

namespace kx::widgets {

namespace {

bool blank(char c) {
    // Without the cast, characters above 127 would be negative where char is signed and would be
    // trimmed as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

bool isDelimiter(char c, std::string_view delimiters) {
    return delimiters.find(c) != std::string_view::npos;
}

} // namespace

std::string TrimLeft(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    return std::string(first, text.end());
}

std::string TrimRight(const std::string& text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank);
    // base() points just past the last kept character; for a text of blanks alone it equals
    // begin(), which gives an empty string.
    return std::string(text.begin(), last.base());
}

std::string Trim(const std::string& text) {
    return TrimLeft(TrimRight(text));
}

std::string QuotedStr(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

int WordCount(const std::string& text, std::string_view delimiters) {
    int count = 0;
    bool inWord = false;
    for (char c : text) {
        const bool delimiter = isDelimiter(c, delimiters);
        if (!delimiter && !inWord) {
            ++count;
        }
        inWord = !delimiter;
    }
    return count;
}

int WordPosition(int n, const std::string& text, std::string_view delimiters) {
    int count = 0;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool delimiter = isDelimiter(text[i], delimiters);
        // The count goes up only at the start of a word, because the tests before it must hold
        // first. In "ab, cd" with delimiters ", " word 2 starts at index 4, so the result is 5. An
        // n below 1 is never matched and gives 0.
        if (!delimiter && !inWord && ++count == n) {
            return static_cast<int>(i) + 1;
        }
        inWord = !delimiter;
    }
    return 0;
}

std::string ExtractWord(int n, const std::string& text, std::string_view delimiters) {
    const int position = WordPosition(n, text, delimiters);
    if (position == 0) {
        return {};
    }
    std::string word;
    for (size_t i = static_cast<size_t>(position - 1); i < text.size() && !isDelimiter(text[i], delimiters); ++i) {
        word += text[i];
    }
    return word;
}

bool PartialCompare(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        // toupper is undefined for negative values other than EOF, hence the casts.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string FixTextBuffer(const std::string& source, size_t maxLength) {
    std::string out;
    for (size_t i = 0; i < source.size() && out.size() < maxLength; ++i) {
        if (source[i] == '\0') {
            break;
        }
        // The test looks at the source, not at the output, so an existing CR LF pair is not given
        // a second carriage return.
        if (source[i] == '\n' && (i == 0 || source[i - 1] != '\r')) {
            out += '\r';
            // The inserted character counts towards the limit. Without this check the line feed
            // would go one past it: "a\nb" with limit 2 ends as "a" and a carriage return.
            if (out.size() == maxLength) {
                break;
            }
        }
        out += source[i];
    }
    return out;
}

void FixRealPrim(std::string& text, char decimalChar) {
    // Each step appends to a new string instead of inserting into the old one: GCC's overlap analysis of
    // std::string::insert and assign gives false alarms at -O2 and above.
    std::string number;
    number.reserve(text.size());
    for (const char c : text) {
        if (c != ' ') {
            number.push_back(c);
        }
    }
    if (number.empty()) {
        text.clear();
        text.push_back('0');
        return;
    }
    // With ',' as the decimal character "5," becomes "5" here, while "5." passes through and gets
    // its zero further down.
    if (number.back() == decimalChar) {
        number.pop_back();
    }
    size_t point = number.find(decimalChar);
    if (point != std::string::npos && point > 0) {
        number[point] = '.';
    } else {
        point = number.find('.');
    }

    // A bare point gets a zero before it ("-.5" "-0.5") and after it ("5." "5.0").
    std::string fixed;
    fixed.reserve(number.size() + 2);
    // For "-.5" the sign is copied, then "0", then ".5". The point moves from index 1 to 2, and
    // the later steps need that new index.
    if (point == 0 || (point == 1 && number[0] == '-')) {
        fixed.append(number, 0, point);
        fixed.push_back('0');
        fixed.append(number, point, std::string::npos);
        ++point;
    } else {
        fixed.swap(number);
    }
    // The npos test must come first, since npos + 1 wraps round to 0.
    if (point != std::string::npos && point + 1 == fixed.size()) {
        fixed.push_back('0');
    }

    // A mantissa before an exponent gets a point if it has none, and padding when its fraction is short.
    const size_t exponent = fixed.find('E');
    std::string_view padding;
    // The zeros go at the end of the fraction, so the value stays the same: "5E3" becomes
    // "5.00000E3" and "1.5E3" becomes "1.500000E3". A fraction of 11 or more digits is left alone,
    // and only a capital E counts as an exponent.
    if (exponent != std::string::npos && exponent > 0) {
        if (point == std::string::npos) {
            padding = ".00000";
        } else if (point < exponent && exponent - point < 12) {
            padding = "00000";
        }
    }
    if (padding.empty()) {
        text.swap(fixed);
        return;
    }
    text.clear();
    text.reserve(fixed.size() + padding.size());
    text.append(fixed, 0, exponent);
    text.append(padding);
    text.append(fixed, exponent, std::string::npos);
}

} // namespace kx::widgets
