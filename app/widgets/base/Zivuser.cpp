/*
 * Holds the tables that say which characters a mask's user characters accept, which case they
 * force and what the substitution codes show. The constructor fills three arrays with defaults;
 * getters and setters turn a character or code into an index after a range check, so values out of
 * range never reach the arrays. ZivUserData hands out one shared, changeable object.
 */
#include "app/widgets/base/Zivuser.h"

namespace kx::widgets {

namespace {

TCharSet Range(int first, int last) {
    TCharSet set;
    // The counter is an int so that a range ending at 255 can finish; an 8-bit one would wrap to
    // 0.
    for (int c = first; c <= last; ++c) {
        set.set(static_cast<size_t>(c));
    }
    return set;
}

TCharSet Chars(const char* chars) {
    TCharSet set;
    for (; *chars; ++chars) {
        // The cast keeps codes above 127 within 128..255, since a negative char would become a
        // huge index.
        set.set(static_cast<unsigned char>(*chars));
    }
    return set;
}

TCharSet MakeAlpha() {
    // The gaps at 0xD7 and 0xF7 are the multiplication and division signs.
    TCharSet set = Range('A', 'Z') | Range('a', 'z') | Range(0xC0, 0xD6) | Range(0xD8, 0xF6) | Range(0xF8, 0xFF);
    for (const int c : {0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F}) {
        set.set(static_cast<size_t>(c));
    }
    return set;
}

bool IsUserSet(char ch) {
    return ch >= FirstUserSet && ch <= LastUserSet;
}

} // namespace

const TCharSet& AlphaCharSet() {
    static const TCharSet set = MakeAlpha();
    return set;
}

TZivUserData::TZivUserData() {
    const TCharSet digits = Range('0', '9');
    const TCharSet alphaNumeric = AlphaCharSet() | digits;
    // Position 0 belongs to "1" and position 7 to "8"; cases_ follows the same order.
    sets_ = {
        alphaNumeric,
        alphaNumeric,
        alphaNumeric,
        digits | Range('A', 'F') | Range('a', 'f'),
        Chars("01"),
        Range('0', '7'),
        AlphaCharSet() | Chars(" -'."),
        Range(32, 126) | Range(128, 255),
    };
    cases_ = {mcNoChange, mcUpperCase, mcLowerCase, mcUpperCase, mcNoChange, mcNoChange, mcMixedCase, mcNoChange};
    substs_ = {'$', ',', '.', '#', '9', 'A', 'X', 'c'};
}

const TCharSet& TZivUserData::GetUserCharSet(char ch) const {
    // The result is a reference, so the empty set has to outlive the call.
    static const TCharSet empty;
    return IsUserSet(ch) ? sets_[static_cast<size_t>(ch - FirstUserSet)] : empty;
}

void TZivUserData::SetUserCharSet(char ch, const TCharSet& set) {
    if (IsUserSet(ch)) {
        sets_[static_cast<size_t>(ch - FirstUserSet)] = set;
    }
}

TCaseChange TZivUserData::GetForceCase(char ch) const {
    return IsUserSet(ch) ? cases_[static_cast<size_t>(ch - FirstUserSet)] : mcNoChange;
}

void TZivUserData::SetForceCase(char ch, TCaseChange caseChange) {
    if (IsUserSet(ch)) {
        cases_[static_cast<size_t>(ch - FirstUserSet)] = caseChange;
    }
}

char TZivUserData::GetSubstChar(uint8_t code) const {
    if (code < FirstSubstChar || code > LastSubstChar) {
        return static_cast<char>(code);
    }
    // Code 241 reads index 0 and code 248 index 7.
    return substs_[code - FirstSubstChar];
}

void TZivUserData::SetSubstChar(uint8_t code, char ch) {
    if (code >= FirstSubstChar && code <= LastSubstChar) {
        substs_[code - FirstSubstChar] = ch;
    }
}

TZivUserData& ZivUserData() {
    // Built on the first call; a change made through the reference is seen by every user of this
    // instance.
    static TZivUserData instance;
    return instance;
}

} // namespace kx::widgets
