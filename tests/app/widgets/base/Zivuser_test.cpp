// The set's user data and its letters: the letters of code page 1252 checked against the C library's
// Unicode classes through the platform's code-page conversion, the default user sets, forced cases and
// substitution characters, and their setters.
#include "app/widgets/base/Zivuser.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <locale.h>
#include <string>
#include <vector>
#include <wctype.h>

namespace kx::widgets {
namespace {

// The Unicode character of a 1252 byte, 0 for the bytes the code page leaves undefined.
char16_t Unicode(int byte) {
    const auto text = platform::ToUtf16(std::string(1, static_cast<char>(byte)), 1252);
    return text && text->size() == 1 ? (*text)[0] : 0;
}

// The 1252 byte of a Unicode character, -1 when the code page has none.
int Byte(char16_t unicode) {
    const auto text = platform::FromUtf16(std::u16string(1, unicode), 1252);
    return text && text->size() == 1 && Unicode(static_cast<unsigned char>((*text)[0])) == unicode
               ? static_cast<unsigned char>((*text)[0])
               : -1;
}

TEST(ZivuserTest, TheLettersAreTheCodePagesAlphabeticCharactersLessFiveSymbols) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(utf8, static_cast<locale_t>(nullptr));
    const std::vector<int> symbols = {0x83, 0x88, 0xAA, 0xB5, 0xBA};
    for (int c = 0; c < 256; ++c) {
        const char16_t u = Unicode(c);
        const bool alphabetic = u != 0 && iswalpha_l(u, utf8);
        const bool symbol = std::find(symbols.begin(), symbols.end(), c) != symbols.end();
        EXPECT_EQ(AlphaCharSet().test(static_cast<size_t>(c)), alphabetic && !symbol) << "byte " << c;
        if (!AlphaCharSet().test(static_cast<size_t>(c))) {
            continue;
        }
        // A letter's other case, when it has one, is in the code page and is a letter too.
        for (const wint_t other : {towupper_l(u, utf8), towlower_l(u, utf8)}) {
            const int otherByte = Byte(static_cast<char16_t>(other));
            EXPECT_TRUE(otherByte >= 0 && AlphaCharSet().test(static_cast<size_t>(otherByte))) << "byte " << c;
        }
    }
    freelocale(utf8);
    EXPECT_EQ(AlphaCharSet().count(), 52u + 7u + 23u + 31u + 8u);
}

TEST(ZivuserTest, TheDefaultsHoldWhatTheHeaderSays) {
    const TZivUserData data;
    struct Case {
        char set;
        const char* accepted;
        const char* refused;
        TCaseChange forced;
    };
    const std::vector<Case> cases = {
        {'1', "aZ09\xe9\xc9\x9f", " -.\xaa", mcNoChange},
        {'2', "aZ09\xe9", " -.", mcUpperCase},
        {'3', "aZ09\xe9", " -.", mcLowerCase},
        {'4', "09afAF", "gG -", mcUpperCase},
        {'5', "01", "2a ", mcNoChange},
        {'6', "07", "89a", mcNoChange},
        {'7', "aZ -'.\xe9", "09,", mcMixedCase},
        {'8',
         " ~\x80\xff"
         "a9",
         "\x01\x1f\x7f", mcNoChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("set ") + c.set);
        const TCharSet& set = data.GetUserCharSet(c.set);
        for (const char* p = c.accepted; *p; ++p) {
            EXPECT_TRUE(set.test(static_cast<unsigned char>(*p))) << static_cast<int>(static_cast<unsigned char>(*p));
        }
        for (const char* p = c.refused; *p; ++p) {
            EXPECT_FALSE(set.test(static_cast<unsigned char>(*p))) << static_cast<int>(static_cast<unsigned char>(*p));
        }
        EXPECT_FALSE(set.test(0)) << "the null character";
        EXPECT_EQ(data.GetForceCase(c.set), c.forced);
    }
    TCharSet digits;
    for (char d = '0'; d <= '9'; ++d) {
        digits.set(static_cast<unsigned char>(d));
    }
    EXPECT_EQ(data.GetUserCharSet('1'), AlphaCharSet() | digits);

    const std::string substituted = "$,.#9AXc";
    for (int code = FirstSubstChar; code <= LastSubstChar; ++code) {
        EXPECT_EQ(data.GetSubstChar(static_cast<uint8_t>(code)),
                  substituted[static_cast<size_t>(code - FirstSubstChar)]);
    }
}

TEST(ZivuserTest, OnlyTheUserCharactersAndSubstitutionCodesCanBeSet) {
    TZivUserData data;
    const TCharSet vowels = TCharSet().set('a').set('e').set('i').set('o').set('u');
    data.SetUserCharSet('8', vowels);
    data.SetForceCase('8', mcLowerCase);
    data.SetSubstChar(248, '%');
    EXPECT_EQ(data.GetUserCharSet('8'), vowels);
    EXPECT_EQ(data.GetForceCase('8'), mcLowerCase);
    EXPECT_EQ(data.GetSubstChar(248), '%');
    // Another object keeps its own defaults.
    EXPECT_NE(ZivUserData().GetUserCharSet('8'), vowels);

    // Characters next to the ranges are not user characters or substitution codes.
    for (const char outside : {'0', '9', 'a', '\0'}) {
        data.SetUserCharSet(outside, vowels);
        data.SetForceCase(outside, mcUpperCase);
        EXPECT_TRUE(data.GetUserCharSet(outside).none()) << outside;
        EXPECT_EQ(data.GetForceCase(outside), mcNoChange) << outside;
    }
    for (const int code : {0, int{'A'}, 240, 249, 255}) {
        data.SetSubstChar(static_cast<uint8_t>(code), '%');
        EXPECT_EQ(data.GetSubstChar(static_cast<uint8_t>(code)), static_cast<char>(code)) << code;
    }
}

} // namespace
} // namespace kx::widgets
