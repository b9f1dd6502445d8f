#pragma once

#include <string>
#include <string_view>

// The program's text is single-byte, in the Western code page 1252 (characters 0x80-0x9F carry the
// typographic marks, 0xA0-0xFF match Latin-1). These convert it to and from Unicode at the edges: the
// screen, the clipboard, UTF-16 resources and UTF-8 file names. A character the code page cannot hold
// becomes "?".
namespace kx::fw {

char32_t CodePointOf(char character);
// The code-page character for a code point, or '?' when there is none.
char CharacterOf(char32_t codePoint);

// The capital of a code-page letter, accented ones included ("é" gives "É", "ÿ" gives "Ÿ"); any other
// character as it is.
char UpperCaseOf(char character);

// True when Text marks Key as its accelerator: the first "&" that is not doubled ("&&" shows one "&")
// stands before Key, compared without regard to case. Captions of labels, buttons and header sections
// share this test.
bool IsAccel(char key, std::string_view text);
// The text as the user reads it: each single "&" (an accelerator mark) left out, "&&" shown as one "&".
std::string WithoutAccelMarks(std::string_view text);

// Texts compared without regard to ASCII case (names of components, properties, fonts and list entries):
// below 0, 0 or above 0 as A sorts before, with or after B, and whether the two are the same.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

std::string TextFromUtf16(std::u16string_view text);
std::u16string TextToUtf16(std::string_view text);
std::string TextFromUtf8(std::string_view text);
std::string TextToUtf8(std::string_view text);

} // namespace kx::fw
