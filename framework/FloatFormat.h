#pragma once

#include <cstdint>
#include <string>

// Floating-point numbers to and from text, by the regional decimal and thousand separators
// (framework/RegionalSettings.h) and never by the process's C locale.
namespace kx::fw {

// Writes a value by a format picture.
//
// Sections separated by ';': one section serves every value; with two, the first serves positive values and
// zero and the second negative ones; with three, positive, negative and zero. A negative value in its own
// section is written without a minus sign (the section says how to show it). An empty section takes the
// first one's picture.
//
// Elements of a section:
//   0          a digit, or zero where the value has none
//   #          a digit, or nothing where the value has none
//   .          the first one: where the decimal separator goes (written as the regional one)
//   ,          anywhere among the digit places: group the thousands with the regional thousand separator
//   E+ E- e+ e- followed by up to four 0: scientific notation; E+ always writes the exponent's sign, E- only
//              a minus; the zeros give the exponent's least number of digits
//   "x" 'x'    text written as it stands
// Any other character is written as it stands.
//
// The value is rounded to the decimals shown, a half away from zero, on its decimal digits as a double shows
// them (15 significant digits): 0.15 by "0.0" is "0.2" and 2.675 by "0.00" is "2.68". A negative value that
// rounds to zero shows no minus sign.
//
// An empty format gives the general form: the shortest text of at most 15 significant digits, without
// trailing zeros, in scientific notation ("1.5E20", "1E-5") when the decimal exponent is 15 or more (the
// integer digits would not fit in 15) or -5 or less; "0.0001" and "123456789012345" stay fixed.
// NaN is "NAN", the infinities "INF" and "-INF". A value of 1e18 or more (either sign) by a fixed picture
// is written in the general form.
std::string FormatFloat(const std::string& format, long double value);

// The general form: FormatFloat("", value).
std::string FloatToStr(long double value);

// Reads a number: blanks around, an optional sign, digits with the regional decimal separator (no other
// separator, no thousand separators), an optional exponent (e or E, optional sign, digits). Anything else,
// and an empty text, raises EConvertError "'<text>' is not a valid floating point value"; the Try form
// answers false instead and leaves out unchanged.
long double StrToFloat(const std::string& text);
bool TryStrToFloat(const std::string& text, long double& out);

// The nearest integer, a half going to the even neighbour (12.5 is 12, 13.5 is 14, -2.5 is -2). A value
// outside the 64-bit range, and NaN, raise EConvertError.
int64_t RoundHalfEven(long double value);

} // namespace kx::fw
