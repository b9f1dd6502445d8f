#pragma once

#include <array>
#include <bitset>
#include <cstdint>

// The set's user data: what the picture masks' user characters "1" to "8" accept and the case they force,
// and the substitution characters that the literal codes 241 to 248 of a mask show.
//
// Defaults (the picture masks only need that they exist; these are chosen to be useful):
//   "1" letters and digits, case kept       "5" binary digits 0 1
//   "2" letters and digits, upper case      "6" octal digits 0-7
//   "3" letters and digits, lower case      "7" letters, space, "-", "'" and ".", mixed case (names)
//   "4" hexadecimal digits, upper case      "8" every printable character (32-126, 128-255), case kept
// Letters are those of AlphaCharSet. The substitution codes 241 to 248 stand for "$", ",", ".", "#", "9",
// "A", "X" and "c": mask characters that a mask can then show as plain text.
//
// Characters are the 8-bit characters of code page 1252.
namespace kx::widgets {

using TCharSet = std::bitset<256>;

// The case a user character forces; mixed case upper-cases a character after a space or a "-".
enum TCaseChange : uint8_t { mcNoChange, mcUpperCase, mcLowerCase, mcMixedCase };

constexpr char FirstUserSet = '1';
constexpr char LastUserSet = '8';
constexpr uint8_t FirstSubstChar = 241;
constexpr uint8_t LastSubstChar = 248;

// The letters of code page 1252: A-Z, a-z, the accented and other Latin letters 0x8A (S caron), 0x8C (OE),
// 0x8E (Z caron), 0x9A, 0x9C, 0x9E (their small forms), 0x9F (Y diaeresis), 0xC0-0xD6, 0xD8-0xF6 and
// 0xF8-0xFF. Left out, as symbols rather than letters of words although Unicode counts them as letters:
// 0x83 (the function sign), 0x88 (the spacing circumflex), 0xAA and 0xBA (the ordinal indicators) and 0xB5
// (the micro sign); none of them has its other case in the code page.
const TCharSet& AlphaCharSet();

class TZivUserData {
public:
    TZivUserData();

    // The set of user character Ch ("1" to "8"); an empty set for any other character.
    const TCharSet& GetUserCharSet(char ch) const;
    // Ignored for a character outside "1" to "8".
    void SetUserCharSet(char ch, const TCharSet& set);
    // The forced case of user character Ch; mcNoChange for any other character.
    TCaseChange GetForceCase(char ch) const;
    void SetForceCase(char ch, TCaseChange caseChange);
    // The character that code Code (241 to 248) shows; any other code shows itself.
    char GetSubstChar(uint8_t code) const;
    // Ignored for a code outside 241 to 248.
    void SetSubstChar(uint8_t code, char ch);

private:
    static constexpr size_t kSets = LastUserSet - FirstUserSet + 1;
    static constexpr size_t kSubsts = LastSubstChar - FirstSubstChar + 1;
    std::array<TCharSet, kSets> sets_;
    std::array<TCaseChange, kSets> cases_;
    std::array<char, kSubsts> substs_;
};

// The set's global instance, which entry fields use unless given their own.
TZivUserData& ZivUserData();

} // namespace kx::widgets
