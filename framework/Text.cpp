/*
 * Converts text between its single-byte form and Unicode, and compares, capitalises and strips it.
 * CodePointOf and CharacterOf share one 32-entry table for the bytes 0x80-0x9F, and the UTF-16 and
 * UTF-8 functions run each character through one of the two. No state is kept between calls.
 * Malformed or unmappable input becomes a question mark instead of an error.
 */
#include "framework/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace kx::fw {

namespace {

// Code points of 0x80-0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// A byte with a zero table entry, such as 0x81, comes back as its own number, which CharacterOf
// accepts again, so each of the 256 bytes survives a round trip.
char32_t CodePointOf(char character) {
    // Plain char may be signed, and a negative value would fail the range tests below.
    const auto byte = static_cast<uint8_t>(character);
    if (byte >= 0x80 && byte < 0xA0) {
        const char16_t mapped = kHighControls[byte - 0x80];
        return mapped ? mapped : byte;
    }
    return byte;
}

char CharacterOf(char32_t codePoint) {
    // Code points 0x80-0x9F are left out because the bytes of those numbers mean other characters:
    // 0x80 as a code point has no match and ends as a question mark.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<char>(codePoint);
    }
    // The five bytes the code page leaves unassigned stand for themselves.
    if (codePoint >= 0x80 && codePoint < 0xA0 && kHighControls[codePoint - 0x80] == 0) {
        return static_cast<char>(codePoint);
    }
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == codePoint) {
            // The table index gives the byte: 0x2122 stands at index 25, so the result is 0x99.
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

char UpperCaseOf(char character) {
    const auto byte = static_cast<uint8_t>(character);
    if (byte >= 'a' && byte <= 'z') {
        return static_cast<char>(byte - 0x20);
    }
    // Latin-1 letters: the small ones lie 0x20 above their capitals, except the division sign (0xF7) and
    // the sharp s (0xDF), which has no capital here.
    if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) {
        return static_cast<char>(byte - 0x20);
    }
    switch (byte) {
    case 0x9A: // s with caron
    case 0x9C: // oe
    case 0x9E: // z with caron
        return static_cast<char>(byte - 0x10);
    case 0xFF: // y with diaeresis
        return static_cast<char>(0x9F);
    default:
        return character;
    }
}

// Only the first single mark decides, even if another follows. In "A&&B&C" the doubled pair is
// stepped over and C is the accelerator. The loop bound keeps a character after the mark, so a
// trailing mark names no key.
bool IsAccel(char key, std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') {
            continue;
        }
        ++i;
        if (text[i] != '&') {
            return UpperCaseOf(text[i]) == UpperCaseOf(key);
        }
    }
    return false;
}

int CompareText(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast matters because tolower is undefined for negative values other than EOF.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    // With a common beginning the shorter text comes first: "ab" sorts before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string WithoutAccelMarks(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // A pair is consumed together, while a single or trailing mark just disappears:
            // "a&&b&c" becomes "a&bc".
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string TextFromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joining the surrogate pair makes one question mark instead of two: 0xD83D 0xDE00
            // becomes 0x1F600, which the code page lacks.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        out += CharacterOf(unit);
    }
    return out;
}

std::u16string TextToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) {
        out += static_cast<char16_t>(CodePointOf(c));
    }
    return out;
}

std::string TextFromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        // The number of continuation bytes the lead byte announces; -1 marks a stray continuation
        // byte.
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= text.size())) {
            out += '?';
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further
        // bytes. E2 82 AC builds 0x2, 0x82, then 0x20AC.
        char32_t codePoint = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            valid = valid && (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        out += valid ? CharacterOf(codePoint) : '?';
        // After a broken sequence only the lead is skipped, so the bytes behind it are read
        // afresh: C3 followed by "A" gives "?A".
        i += valid ? static_cast<size_t>(extra) + 1 : 1;
    }
    return out;
}

// Three bytes are enough, since the largest code point in the table is 0x2122. Byte 0xE9 becomes
// C3 A9.
std::string TextToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const char32_t codePoint = CodePointOf(c);
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return out;
}

} // namespace kx::fw
