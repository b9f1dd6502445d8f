/*
 * Expands a printf-like pattern against a list of typed arguments. One scan from left to right
 * copies plain text and, at a percent sign, reads flag, width, precision and conversion letter in
 * that order, then renders the next argument and pads it. One cursor walks the arguments, so a
 * star uses up its argument before the value is taken. Integers are rendered by hand; only
 * floating-point numbers go through snprintf. A missing or wrongly typed argument throws, so no
 * partial text is returned, while surplus arguments are ignored.
 */
#include "framework/Format.h"

#include "framework/Exception.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace kx::fw {

namespace {

[[noreturn]] void badFormat(const std::string& pattern) {
    throw EConvertError("Format '" + pattern + "' invalid or incompatible with argument");
}

// Widths count bytes, not characters, and text already wider than the field is kept whole. A zero
// or negative width means no padding.
std::string pad(std::string text, int width, bool leftAlign) {
    if (width > 0 && static_cast<int>(text.size()) < width) {
        const std::string fill(static_cast<size_t>(width) - text.size(), ' ');
        text = leftAlign ? text + fill : fill + text;
    }
    return text;
}

// Digits come out lowest first, so each goes in front of the last. The do loop runs once even for
// zero, which gives "0" rather than empty text. Precision counts digits without the sign: -5 with
// precision 3 gives -005.
std::string integerText(uint64_t magnitude, bool negative, int base, int precision) {
    std::string digits;
    do {
        const auto digit = static_cast<int>(magnitude % static_cast<uint64_t>(base));
        digits.insert(digits.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
        magnitude /= static_cast<uint64_t>(base);
    } while (magnitude != 0);
    if (precision > static_cast<int>(digits.size())) {
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    }
    return negative ? "-" + digits : digits;
}

} // namespace

std::string Format(const std::string& pattern, std::initializer_list<FormatArg> args) {
    const std::vector<FormatArg> arguments(args);
    size_t next = 0;
    auto take = [&]() -> const FormatArg& {
        if (next >= arguments.size()) {
            badFormat(pattern);
        }
        return arguments[next++];
    };
    auto takeInteger = [&]() -> int64_t {
        const auto* value = std::get_if<int64_t>(&take().Value());
        if (!value) {
            badFormat(pattern);
        }
        return *value;
    };

    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (++i >= pattern.size()) {
            badFormat(pattern);
        }
        if (pattern[i] == '%') {
            out += '%';
            continue;
        }
        bool leftAlign = false;
        if (pattern[i] == '-') {
            leftAlign = true;
            ++i;
        }
        // Without digits this returns 0, so "%.s" has precision 0 and yields empty text. The loop
        // stops once the value reaches 100000, which keeps it below a million and clear of int
        // overflow. A negative star value acts as no width or no precision.
        auto readNumber = [&]() -> int {
            if (i < pattern.size() && pattern[i] == '*') {
                ++i;
                return static_cast<int>(takeInteger());
            }
            int value = 0;
            while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && value < 100000) {
                value = value * 10 + (pattern[i++] - '0');
            }
            return value;
        };
        const int width = readNumber();
        int precision = -1;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            precision = readNumber();
        }
        if (i >= pattern.size()) {
            badFormat(pattern);
        }
        std::string field;
        switch (pattern[i]) {
        case 'd': {
            const int64_t value = takeInteger();
            // Negating as unsigned also covers the lowest int64_t, whose magnitude,
            // 9223372036854775808, has no signed form.
            const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            field = integerText(magnitude, value < 0, 10, precision);
            break;
        }
        case 'u':
            field = integerText(static_cast<uint32_t>(takeInteger()), false, 10, precision);
            break;
        case 'x':
            // The argument was widened with its sign, so an int of -1 prints as sixteen F digits.
            field = integerText(static_cast<uint64_t>(takeInteger()), false, 16, precision);
            break;
        case 's': {
            const auto* value = std::get_if<std::string>(&take().Value());
            if (!value) {
                badFormat(pattern);
            }
            field = precision >= 0 ? value->substr(0, static_cast<size_t>(precision)) : *value;
            break;
        }
        case 'p': {
            const auto* value = std::get_if<const void*>(&take().Value());
            if (!value) {
                badFormat(pattern);
            }
            field = integerText(reinterpret_cast<uintptr_t>(*value), false, 16, 2 * static_cast<int>(sizeof(void*)));
            break;
        }
        case 'f':
        case 'e':
        case 'g': {
            const auto& value = take().Value();
            double number = 0;
            if (const auto* d = std::get_if<double>(&value)) {
                number = *d;
            } else if (const auto* n = std::get_if<int64_t>(&value)) {
                number = static_cast<double>(*n);
            } else {
                badFormat(pattern);
            }
            // The cap of 100 digits keeps the largest double within the buffer: sign, 309 integer
            // digits, point and 100 decimals make 411 characters.
            const int digits = precision >= 0 ? std::min(precision, 100)
                                              : (pattern[i] == 'f'   ? 2
                                                 : pattern[i] == 'e' ? 6
                                                                     : 15);
            const char conversion[] = {'%', '.', '*', pattern[i], '\0'};
            char buffer[512];
            std::snprintf(buffer, sizeof buffer, conversion, digits, number);
            field = buffer;
            break;
        }
        default:
            badFormat(pattern);
        }
        out += pad(std::move(field), width, leftAlign);
    }
    return out;
}

} // namespace kx::fw
