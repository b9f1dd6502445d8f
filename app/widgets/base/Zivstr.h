#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// String routines of the component set. Delimiter sets are given as the characters they hold.
namespace kx::widgets {

// Without leading / trailing characters of code 32 or below (spaces and control characters).
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
// Both ends.
std::string Trim(const std::string& text);
// Every single quote doubled, the whole enclosed in single quotes.
std::string QuotedStr(const std::string& text);

// Words are maximal runs of characters that are not delimiters.
int WordCount(const std::string& text, std::string_view delimiters);
// The 1-based position of the N-th word's first character; 0 when there are fewer words.
int WordPosition(int n, const std::string& text, std::string_view delimiters);
// The N-th word; empty when there are fewer words.
std::string ExtractWord(int n, const std::string& text, std::string_view delimiters);

// Case-insensitive equality of the first L characters, L the shorter length; false when either is empty.
bool PartialCompare(const std::string& a, const std::string& b);

// The text with a carriage return before every line feed that does not already follow one, cut after
// MaxLength characters.
std::string FixTextBuffer(const std::string& source, size_t maxLength);

// Normalises a number text for conversion: spaces removed (empty becomes "0"), a trailing decimal
// character dropped, the decimal character (after the first position) made ".", zeros added around a bare
// point ("5." "5.0", ".5" "0.5", "-.5" "-0.5"), and a mantissa given a point and padding before an "E"
// exponent.
void FixRealPrim(std::string& text, char decimalChar);

} // namespace kx::widgets
