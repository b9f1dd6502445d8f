// Picture masks: the sample masks merged and stripped back (integers, negatives, fractions, currency), under a
// null thousands separator and under a comma decimal with the currency after the number; the filler rule's
// edge cases; what each picture character accepts and how it changes case; widths and places; tidying a
// number; taking the semi-literals out for editing and putting them back; long masks and long values.
#include "app/widgets/entry/ZivPictureMask.h"

#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/base/Zivuser.h"
#include "tests/support/RegionalStore.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace kx::widgets {
namespace {

using kx::test::RegionalStoreTest;
using kx::test::ScopedEnvironment;

// A merge and its strip: the mask as a picture field takes it (as long as the mask), the field's state flags,
// the bare value, the edit string it gives, and what stripping that edit string gives back.
struct MergeCase {
    const char* name;
    const char* mask;
    TsefOptionSet sef;
    const char* value;
    const char* merged;
    const char* stripped;
};

TCharSet Chars(std::string_view chars) {
    TCharSet set;
    for (const char c : chars) {
        set.set(static_cast<unsigned char>(c));
    }
    return set;
}

// A field of its own international values ("." decimal, "," separator, "$" on both sides) and user data, in a
// settings folder of the test's own where a test may store regional values.
class PictureMaskTest : public RegionalStoreTest {
protected:
    PictureMaskTest() {
        intl_.DecimalChar = '.';
        intl_.CommaChar = ',';
        intl_.SetCurrencyLtStr("$");
        intl_.SetCurrencyRtStr("$");
        state_.intlSupport = &intl_;
        state_.userData = &user_;
    }

    // The field takes Mask as a picture field does and becomes as long as it.
    TZivPictureMask& Use(std::string_view mask, TsefOptionSet sef = 0) {
        state_.sefOptions = kSefDefOptions | sef;
        state_.options = kDefaultEntryFieldOptions;
        mask_.SetMaxLength(0);
        EXPECT_TRUE(mask_.ChangeMask(mask, TZivFieldClass::fcPicture, false));
        return mask_;
    }

    void CheckMerges(const MergeCase* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const MergeCase& c = cases[i];
            SCOPED_TRACE(c.name);
            TZivPictureMask& mask = Use(c.mask, c.sef);
            const std::string merged = mask.pbMergePicture(c.value);
            EXPECT_EQ(merged, c.merged);
            EXPECT_EQ(mask.pbStripPicture(merged), c.stripped);
            // The stripped value merges into the same edit string again.
            EXPECT_EQ(mask.pbMergePicture(mask.pbStripPicture(merged)), merged);
        }
    }

    TZivIntlSup intl_;
    TZivUserData user_;
    TPictureFieldState state_;
    TZivPictureMask mask_{state_};
};

TEST_F(PictureMaskTest, SampleMasksMergeAndStripBack) {
    const TsefOptionSet numeric = Sef(sefNumeric);
    const MergeCase cases[] = {
        {"floating currency", "$##,###.##", 0, "1234.5", " $1,234.50", " 1234.50"},
        {"floating currency, negative", "$##,###.##", 0, "-12.5", "   -$12.50", "   -12.50"},
        {"floating currency, no integer digits", "$##,###.##", 0, "-.05", "    -$0.05", "    -0.05"},
        {"digits", "9999999999", numeric, "12345", "     12345", "     12345"},
        {"digits and minus", "iiiiiiiiii", numeric, "-42", "       -42", "       -42"},
        {"separators as needed, full", "ii,iii,iii", 0, "-1234567", "-1,234,567", "-1234567"},
        {"separators as needed, four digits", "ii,iii,iii", 0, "1234", "     1,234", "     1234"},
        {"currency then digits", "$iiiiiiiii", 0, "-500", "     -$500", "     -500"},
        {"real text without a point in the mask", "##########", Sef(sefRealVar), "-3.25", "-3.25     ", "-3.25     "},
        {"fixed decimal, too many places", "#######.##", 0, "1234567.891", "1234567.89", "1234567.89"},
        {"fixed decimal, minus three", "#######.##", 0, "-3", "     -3.00", "     -3.00"},
        {"fixed decimal, empty", "#######.##", 0, "", "      0.00", "      0.00"},
        {"separators and places", "###,###.##", 0, "-12345.67", "-12,345.67", "-12345.67"},
        {"currency, fixed decimal", "$######.##", 0, "-1.5", "    -$1.50", "    -1.50"},
        {"negative amounts flag dropped", "##########p", numeric, "-7", "        -7", "        -7"},
        {"currency at right", "###,###.##C", 0, "1234.5", "  1,234.50$", "  1234.50"},
        {"hexadecimal, eight", "KKKKKKKK", Sef(sefHexadecimal), "1F", "      1F", "      1F"},
        {"hexadecimal, four", "KKKK", Sef(sefHexadecimal), "FF", "  FF", "  FF"},
        {"hexadecimal, two", "KK", Sef(sefHexadecimal), "A", " A", " A"},
        {"octal, eight", "OOOOOOOO", Sef(sefOctal), "777", "     777", "     777"},
        {"octal, four", "OOOO", Sef(sefOctal), "17", "  17", "  17"},
        {"binary, sixteen", "bbbbbbbbbbbbbbbb", Sef(sefBinary), "101", "             101", "             101"},
        {"binary, eight", "bbbbbbbb", Sef(sefBinary), "1", "       1", "       1"},
        {"any character", "XXXXXXXXXX", 0, "Hello", "Hello     ", "Hello     "},
        {"any character, upper case", "!!!!!!!!!!", 0, "hello", "HELLO     ", "HELLO     "},
    };
    CheckMerges(cases, std::size(cases));
}

// The sample masks the set offers are its strings 34493-34510, 34518 and 34519, in the order they are listed;
// each is a mask a picture field takes whole (a numeric one keeps the "p").
TEST_F(PictureMaskTest, SampleMasksAreTheSetsStrings) {
    struct Case {
        uint16_t id;
        const char* mask;
    };
    const Case cases[] = {
        {34493, "$##,###.##"},
        {34494, "9999999999"},
        {34495, "iiiiiiiiii"},
        {34496, "ii,iii,iii"},
        {34497, "$iiiiiiiii"},
        {34498, "##########"},
        {34499, "#######.##"},
        {34500, "###,###.##"},
        {34501, "$######.##"},
        {34502, "##########p"},
        {34503, "###,###.##C"},
        {34504, "KKKKKKKK"},
        {34505, "KKKK"},
        {34506, "KK"},
        {34507, "OOOOOOOO"},
        {34508, "OOOO"},
        {34509, "bbbbbbbbbbbbbbbb"},
        {34510, "bbbbbbbb"},
        {34518, "XXXXXXXXXX"},
        {34519, "!!!!!!!!!!"},
    };
    for (const Case& c : cases) {
        const std::string text = GetZivStr(c.id);
        EXPECT_EQ(text, c.mask) << c.id;
        mask_.SetMaxLength(0);
        EXPECT_TRUE(mask_.ChangeMask(text, TZivFieldClass::fcNumeric, false)) << c.id;
        EXPECT_EQ(mask_.Mask(), text) << c.id;
        EXPECT_EQ(mask_.MaxLength(), static_cast<int>(text.size())) << c.id;
    }
    // The ids between them hold no sample mask.
    EXPECT_EQ(GetZivStr(34492), "Unknown");
    EXPECT_EQ(GetZivStr(34511), "Unknown");
}

TEST_F(PictureMaskTest, FillerRuleEdges) {
    intl_.SetCurrencyLtStr("EUR");
    const MergeCase cases[] = {
        // The currency is cut to the "$" run; it stands next to the digits with the minus sign before it.
        {"currency cut to its run", "$$##,###.##", 0, "-12.5", "   -EU12.50", "   -12.50"},
        {"currency run full", "$$$###", 0, "7", "  EUR7", "  7"},
        // Room for the sign but not for the sign and the currency: the sign is kept.
        {"the minus sign wins", "$##", 0, "-12", "-12", "-12"},
        {"room for both", "$###", 0, "-12", "-E12", "-12"},
        // Separators only between digits; a "," left of the digits is a blank like the others.
        {"separator left of the digits", "#,###", 0, "-12", "  -12", "  -12"},
        {"separator between digits", "#,###", 0, "1234", "1,234", "1234"},
        // More digits than places: the digits left of the last place go, and no separator stands before the
        // digits that are shown.
        {"separator with no place left of it", "$,###", 0, "-1234", "-E234", "-234"},
        {"separator with only the run left of it", "$$,##", 0, "1234", " EU34", " 34"},
        // Literals keep their place and are skipped by the strip.
        {"literal among the digits", "###-###.##", 0, "12345.6", " 12-345.60", " 12345.60"},
        {"literal among the blanks", "$###/###", 0, "-5", "    /-E5", "    -5"},
        // A "c" run shows the left currency text from its right end; a longer text loses its first characters.
        {"currency run at left", "ccc####.##", 0, "12.5", "EUR  12.50", "  12.50"},
        {"currency text longer than its run", "cc#####", 0, "7", "UR    7", "    7"},
        // Codes 241 to 248 show the user data's characters: 241 shows "$" without being a currency position.
        {"substituted literal", "\xF1####", 0, "12", "$12  ", "12  "},
        {"substituted literal after the places", "####.##\xF2", 0, "3.5", "   3.50,", "   3.50"},
        // Too many digits: the leftmost go.
        {"digits beyond the mask", "#####", Sef(sefNumeric), "1234567", "34567", "34567"},
    };
    CheckMerges(cases, std::size(cases));
}

TEST_F(PictureMaskTest, NullThousandsSeparatorLeavesOutItsPositions) {
    intl_.CommaChar = '\0';
    const MergeCase cases[] = {
        {"two separators", "ii,iii,iii", 0, "1234567", " 1234567", " 1234567"},
        {"one separator between digits", "ii,iii,iii", 0, "1234", "     1234", "     1234"},
        {"currency and sign", "$##,###.##", 0, "-1234.5", "-$1234.50", "-1234.50"},
        {"no digits beyond the separator", "###,###.##", 0, "12", "     12.00", "     12.00"},
    };
    CheckMerges(cases, std::size(cases));

    // A text shorter than the separators can explain is no edit string of the field.
    TZivPictureMask& mask = Use("ii,iii,iii");
    EXPECT_EQ(mask.pbStripPicture("1234567"), "1234567");
}

TEST_F(PictureMaskTest, StripReturnsTextsOfAnotherLengthUnchanged) {
    TZivPictureMask& mask = Use("$##,###.##");
    EXPECT_EQ(mask.pbStripPicture("$1,2"), "$1,2");
    EXPECT_EQ(mask.pbStripPicture("  $1,234.500"), "  $1,234.500");
    EXPECT_EQ(mask.pbStripPicture(""), "");
}

TEST_F(PictureMaskTest, FloatFieldWithoutNumberMaskCopiesFromTheLeft) {
    intl_.DecimalChar = ',';
    intl_.CommaChar = '.';
    TZivPictureMask& mask = Use("######", Sef(sefRealVar));
    EXPECT_FALSE(mask.pbIsNumber());
    EXPECT_EQ(mask.pbMergePicture("12.5"), "12,5  ");
    // A longer value loses its trailing zeros first, then is cut.
    EXPECT_EQ(mask.pbMergePicture("1.500000"), "1,5   ");
    // Right-justified, the value's end stands at the field's end.
    state_.options |= EfOption(efoRightJustify);
    EXPECT_EQ(mask.pbMergePicture("12.5"), "  12,5");
}

TEST_F(PictureMaskTest, MaskShorterThanTheFieldRepeatsItsLastCharacter) {
    TZivPictureMask& mask = Use("AB9");
    mask.SetMaxLength(6);
    EXPECT_EQ(mask.efNthMaskChar(2), '9');
    EXPECT_EQ(mask.efNthMaskChar(5), '9');
    EXPECT_EQ(mask.pbMergePicture("xyz123"), "XYz123");
    EXPECT_EQ(mask.efEditEnd(), 5);

    // A literal repeated: the positions beyond the mask keep showing it.
    TZivPictureMask& dotted = Use("(99)-");
    dotted.SetMaxLength(8);
    EXPECT_EQ(dotted.pbMergePicture("12"), "(12)----");
    EXPECT_EQ(dotted.pbStripPicture("(12)----"), "12");
}

TEST_F(PictureMaskTest, CommaDecimalAndCurrencyAfterTheNumberFromTheRegionalValues) {
    ScopedEnvironment locale("LC_ALL", "C");
    Write("sDecimal", ",");
    Write("sThousand", ".");
    Write("sCurrency", "kr");
    Write("iCurrency", "1");
    TZivIntlSup swedish;
    ASSERT_EQ(swedish.DecimalChar, ',');
    ASSERT_EQ(swedish.GetCurrencyRtStr(), "kr");
    state_.intlSupport = &swedish;
    const MergeCase cases[] = {
        {"currency run at right", "###,###.##CC", 0, "1234.5", "  1.234,50kr", "  1234.50"},
        {"floating currency, negative", "$$##,###.##", 0, "-12.5", "   -kr12,50", "   -12.50"},
        {"separators", "ii,iii,iii", 0, "-1234567", "-1.234.567", "-1234567"},
    };
    CheckMerges(cases, std::size(cases));
}

TEST_F(PictureMaskTest, PictureCharactersAcceptAndFixCase) {
    user_.SetUserCharSet('1', Chars("*+"));
    struct Case {
        const char* name;
        char pic;
        char ch;
        char prev;
        bool ok;
        char fixed;
    };
    const Case cases[] = {
        {"X any character", 'X', '~', 0, true, '~'},
        {"null never accepted", 'X', '\0', 0, false, '\0'},
        {"! upper", '!', 'q', 0, true, 'Q'},
        {"! upper y diaeresis", '!', '\xFF', 0, true, '\x9F'},
        {"L lower accented", 'L', '\xC4', 0, true, '\xE4'},
        {"x upper after a space", 'x', 'a', ' ', true, 'A'},
        {"x upper after a minus", 'x', 'a', '-', true, 'A'},
        {"x kept elsewhere", 'x', 'a', 'b', true, 'a'},
        {"a letter", 'a', '\xE9', 0, true, '\xE9'},
        {"a no digit", 'a', '1', 0, false, '1'},
        {"A lower case accepted as upper", 'A', 'q', 0, true, 'Q'},
        {"A accented upper", 'A', '\xE9', 0, true, '\xC9'},
        {"l lower", 'l', 'Q', 0, true, 'q'},
        {"9 space", '9', ' ', 0, true, ' '},
        {"9 no minus", '9', '-', 0, false, '-'},
        {"i minus", 'i', '-', 0, true, '-'},
        {"i no point", 'i', '.', 0, false, '.'},
        {"# point", '#', '.', 0, true, '.'},
        {"# no plus", '#', '+', 0, false, '+'},
        {"E exponent upper", 'E', 'e', 0, true, 'E'},
        {"E plus", 'E', '+', 0, true, '+'},
        {"K a-f as A-F", 'K', 'f', 0, true, 'F'},
        {"K no g", 'K', 'g', 0, false, 'G'},
        {"O seven", 'O', '7', 0, true, '7'},
        {"O no eight", 'O', '8', 0, false, '8'},
        {"b one", 'b', '1', 0, true, '1'},
        {"b no two", 'b', '2', 0, false, '2'},
        {"B true upper", 'B', 't', 0, true, 'T'},
        {"B no other letter", 'B', 'x', 0, false, 'X'},
        {"Y no upper", 'Y', 'n', 0, true, 'N'},
        {"D digit", 'D', '5', 0, true, '5'},
        {"N month letter upper", 'N', 'j', 0, true, 'J'},
        {"n month letter kept", 'n', 'j', 0, true, 'j'},
        {"t any", 't', '!', 0, true, '!'},
        {"$ digit while editing", '$', '5', 0, true, '5'},
        {", minus while editing", ',', '-', 0, true, '-'},
        {"user 1 set changed", '1', '*', 0, true, '*'},
        {"user 1 refuses others", '1', 'a', 0, false, 'a'},
        {"user 2 upper", '2', 'a', 0, true, 'A'},
        {"user 3 lower", '3', 'A', 0, true, 'a'},
        {"user 4 hex upper", '4', 'f', 0, true, 'F'},
        {"user 4 no g", '4', 'g', 0, false, 'G'},
        {"user 5 binary", '5', '2', 0, false, '2'},
        {"user 6 octal", '6', '7', 0, true, '7'},
        {"user 7 mixed", '7', 'o', ' ', true, 'O'},
        {"user 8 printable", '8', '\x7F', 0, false, '\x7F'},
    };
    TZivPictureMask& mask = Use("X");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mask.efFixCase(c.pic, c.ch, c.prev), c.fixed);
        char ch = c.ch;
        EXPECT_EQ(mask.efCharOK(c.pic, ch, c.prev, false), c.ok);
        EXPECT_EQ(ch, c.ch);
        EXPECT_EQ(mask.efCharOK(c.pic, ch, c.prev, true), c.ok);
        EXPECT_EQ(ch, c.fixed);
    }
    // The true and false characters follow the regional values.
    intl_.TrueChar = 'W';
    char w = 'w';
    EXPECT_TRUE(mask.efCharOK('B', w, 0, true));
    char t = 't';
    EXPECT_FALSE(mask.efCharOK('B', t, 0, true));
}

TEST_F(PictureMaskTest, CharacterSets) {
    EXPECT_EQ(PictureChars().count(), 36u);
    EXPECT_EQ(SimplePictureChars().count(), 24u);
    EXPECT_TRUE((SimplePictureChars() & ~PictureChars()).none());
    for (const char c : std::string_view("DHMNSdhmnsty")) {
        EXPECT_TRUE(PictureChars().test(static_cast<unsigned char>(c))) << c;
        EXPECT_FALSE(SimplePictureChars().test(static_cast<unsigned char>(c))) << c;
    }
    for (const char c : std::string_view("$,.cCpg-()")) {
        EXPECT_FALSE(PictureChars().test(static_cast<unsigned char>(c))) << c;
    }
    EXPECT_EQ(IntegerCharSet().count(), 11u);
    EXPECT_EQ(RealCharSet(), IntegerCharSet() | Chars("-."));
}

TEST_F(PictureMaskTest, FlagsFollowTheMaskAndTheNoLiteralsState) {
    TZivPictureMask& mask = Use("$9,9.x");
    TPictureFlags flags{};
    mask.pbGetPictureFlags(flags);
    EXPECT_EQ(std::vector<int>(flags.begin(), flags.begin() + 8),
              (std::vector<int>{2, 1, 2, 1, 0, 1, kPictureFlagEnd, 0}));
    EXPECT_EQ(mask.SemiLiteralCount(), 2);
    EXPECT_TRUE(mask.pbIsSemiLiteral(0));
    EXPECT_TRUE(mask.pbIsLiteral(4));
    EXPECT_FALSE(mask.pbIsLiteral(6));
    EXPECT_EQ(state_.sefOptions & Sef(sefNoLiterals), 0u);
    // Literals clear the options that would move them.
    EXPECT_EQ(state_.options & (EfOption(efoTrimBlanks) | EfOption(efoRightJustify)), 0u);

    // Only picture characters: no literals, and the options stay.
    state_.options |= EfOption(efoRightJustify);
    mask.ChangeMask("XXXX", TZivFieldClass::fcPicture, false);
    EXPECT_NE(state_.sefOptions & Sef(sefNoLiterals), 0u);
    EXPECT_NE(state_.options & EfOption(efoRightJustify), 0u);
    // With sefNoLiterals every position is editable, whatever its character.
    mask.SetMask("(9)");
    mask.pbGetPictureFlags(flags);
    EXPECT_EQ(std::vector<int>(flags.begin(), flags.begin() + 7),
              (std::vector<int>{1, 1, 1, 1, 1, 1, kPictureFlagEnd}));
    mask.pbOptimizeInitPictureFlags();
    EXPECT_EQ(state_.sefOptions & Sef(sefNoLiterals), 0u);
    EXPECT_TRUE(mask.pbIsLiteral(0));
}

TEST_F(PictureMaskTest, WhatCountsAsANumberMask) {
    struct Case {
        const char* mask;
        TsefOptionSet sef;
        bool number;
    };
    const Case cases[] = {
        {"######", 0, false},
        {"######", Sef(sefNumeric), true},
        {"KKKK", Sef(sefHexadecimal), true},
        {"OOOO", Sef(sefOctal), true},
        {"bbbb", Sef(sefBinary), true},
        {"###.##", 0, true},
        {"$###", 0, true},
        {"#,###", 0, true},
        {"c###", 0, true},
        {"###C", 0, true},
        {"XXXX", Sef(sefRealVar), false},
        {"(999)", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Use(c.mask, c.sef).pbIsNumber(), c.number) << c.mask;
    }
}

TEST_F(PictureMaskTest, ChangeMaskDropsFlagsAndSetsTheLength) {
    mask_.ChangeMask("##g##p#p", TZivFieldClass::fcPicture, false);
    EXPECT_EQ(mask_.Mask(), "#####p");
    EXPECT_EQ(mask_.MaxLength(), 6);
    // A longer field keeps its length; a numeric field takes the mask's, flags and all.
    mask_.ChangeMask("###", TZivFieldClass::fcPicture, false);
    EXPECT_EQ(mask_.MaxLength(), 6);
    mask_.ChangeMask("###p", TZivFieldClass::fcNumeric, false);
    EXPECT_EQ(mask_.Mask(), "###p");
    EXPECT_EQ(mask_.MaxLength(), 4);
    // While loading the length stays; an empty mask is refused.
    mask_.ChangeMask("##########", TZivFieldClass::fcPicture, true);
    EXPECT_EQ(mask_.MaxLength(), 4);
    EXPECT_FALSE(mask_.ChangeMask("", TZivFieldClass::fcPicture, false));
    EXPECT_EQ(mask_.Mask(), "##########");
}

TEST_F(PictureMaskTest, EditBoundsLengthAndEmptiness) {
    TZivPictureMask& phone = Use("(999) 999-9999");
    EXPECT_EQ(phone.efEditBegin(), 1);
    EXPECT_EQ(phone.efEditEnd(), 13);
    EXPECT_TRUE(phone.efFieldIsEmpty("(   )    -    "));
    EXPECT_TRUE(phone.efFieldIsEmpty("(   )"));
    EXPECT_FALSE(phone.efFieldIsEmpty("(   )  1 -    "));
    EXPECT_EQ(phone.pbCalcLength("(12 ) 4  -    "), 7);
    EXPECT_EQ(phone.pbCalcLength("(   )    -    "), 0);
    EXPECT_EQ(phone.pbCalcLength("(12 ) 456-7890"), 14);
    EXPECT_EQ(phone.pbCalcLength("(1"), 2);

    // The semi-literals count in the edit's beginning: while editing they are blanks in front.
    TZivPictureMask& money = Use("$##,###.##");
    EXPECT_EQ(money.efEditBegin(), 2);
    EXPECT_EQ(money.efEditEnd(), 9);

    TZivPictureMask& literals = Use("---");
    EXPECT_EQ(literals.efEditBegin(), 2);
    EXPECT_EQ(literals.efEditEnd(), 0);
    EXPECT_EQ(literals.pbCalcLength("---"), 0);
}

TEST_F(PictureMaskTest, WidthAndPlaces) {
    struct Case {
        const char* mask;
        int decimalPlaces;
        int width;
        int places;
    };
    const Case cases[] = {
        {"$##,###.##", 0, 8, 2}, {"#######.##", 5, 10, 2}, {"##########", 3, 10, 3},
        {"ii,iii,iii", 0, 8, 0}, {"(999) 999", 0, 3, 0},   {"###.", 2, 3, 0},
        {"##.#X-", 0, 5, 2},     {"---", 0, 0, 0},         {"-.KK", 0, 3, 2},
    };
    for (const Case& c : cases) {
        TZivPictureMask& mask = Use(c.mask);
        state_.decimalPlaces = c.decimalPlaces;
        int width = -1;
        int places = -1;
        mask.pbCalcWidthAndPlaces(width, places);
        EXPECT_EQ(width, c.width) << c.mask;
        EXPECT_EQ(places, c.places) << c.mask;
    }
}

TEST_F(PictureMaskTest, FixNumberTidiesTheWholePartAndTheFraction) {
    struct Case {
        const char* name;
        const char* mask;
        const char* edit;
        int dotPos;
        bool whole;
        bool fraction;
        const char* fixed;
    };
    const Case cases[] = {
        {"both parts", "#######.##", "1 2    . 5", 7, true, true, "     12.50"},
        {"blank number", "#######.##", "       .  ", 7, true, true, "      0.00"},
        {"trailing blank of the fraction", "#######.##", "  -3   .5 ", 7, true, true, "     -3.50"},
        {"whole part only", "#######.##", "1 2    . 5", 7, true, false, "     12. 5"},
        {"fraction only", "#######.##", "1 2    . 5", 7, false, true, "1 2    .50"},
        {"no point", "iiiiii", "1 2   ", -1, true, true, "    12"},
        {"run ends at a literal", "ii-iii", "1 -2 3", -1, true, true, "1 - 23"},
        {"literal before the point", "###-.##", "1 2-.  ", 4, true, true, "1 2-.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZivPictureMask& mask = Use(c.mask);
        std::string edit = c.edit;
        mask.pbFixNumber(edit, c.dotPos, 0, mask.MaxLength() - 1, c.whole, c.fraction);
        EXPECT_EQ(edit, c.fixed);
    }
    // Bounds beyond the text are cut to it; a point beyond it leaves nothing to tidy.
    TZivPictureMask& mask = Use("#######.##");
    std::string shortEdit = "1 2";
    mask.pbFixNumber(shortEdit, 7, -5, 300, true, true);
    EXPECT_EQ(shortEdit, "1 2");
    mask.pbFixNumber(shortEdit, -1, -5, 300, true, true);
    EXPECT_EQ(shortEdit, " 12");
}

TEST_F(PictureMaskTest, SemiLiteralsComeOutForEditingAndBack) {
    struct Case {
        const char* name;
        const char* mask;
        char comma;
        const char* value;
        const char* merged;
        const char* editing;
    };
    const Case cases[] = {
        {"currency and separator", "$##,###.##", ',', "-1234.5", "-$1,234.50", "  -1234.50"},
        {"separators", "ii,iii,iii", ',', "1234567", " 1,234,567", "   1234567"},
        {"no currency shown", "$iiiiiiiii", ',', "42", "       $42", "        42"},
        {"null separator", "$##,###.##", '\0', "-1234.5", "-$1234.50", "  -1234.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        intl_.CommaChar = c.comma;
        TZivPictureMask& mask = Use(c.mask);
        std::string edit = mask.pbMergePicture(c.value);
        ASSERT_EQ(edit, c.merged);
        mask.pbRemoveSemiLits(edit);
        EXPECT_EQ(edit, c.editing);
        EXPECT_NE(state_.sefOptions & Sef(sefFixSemiLits), 0u);
        EXPECT_TRUE(mask.pbRestoreSemiLits(edit));
        EXPECT_EQ(edit, c.merged);
        EXPECT_EQ(state_.sefOptions & Sef(sefFixSemiLits), 0u);
        EXPECT_FALSE(mask.pbRestoreSemiLits(edit));
    }
    intl_.CommaChar = ',';

    // Digits typed into the semi-literal positions: the separators come back between them, and the sign
    // takes the one blank left.
    TZivPictureMask& money = Use("$##,###.##");
    std::string edit = money.pbMergePicture("-1234.5");
    money.pbRemoveSemiLits(edit);
    edit[1] = '-';
    edit[2] = '9';
    money.pbRestoreSemiLits(edit);
    EXPECT_EQ(edit, "-91,234.50");

    // Without semi-literals only the hexadecimal, octal and binary fields are marked.
    TZivPictureMask& hex = Use("KKKK", Sef(sefHexadecimal));
    std::string hexEdit = "  1F";
    hex.pbRemoveSemiLits(hexEdit);
    EXPECT_EQ(hexEdit, "  1F");
    EXPECT_NE(state_.sefOptions & Sef(sefFixSemiLits), 0u);
    TZivPictureMask& plain = Use("9999");
    plain.pbRemoveSemiLits(hexEdit);
    EXPECT_EQ(state_.sefOptions & Sef(sefFixSemiLits), 0u);
}

TEST_F(PictureMaskTest, LongMasksAndValuesStayWithinTheField) {
    const std::string longMask = std::string(250, '#') + ".####";
    TZivPictureMask& mask = Use(longMask + "######");
    EXPECT_EQ(mask.Mask().size(), 255u);
    EXPECT_EQ(mask.MaxLength(), 255);
    const std::string value = "-" + std::string(300, '7') + ".5";
    const std::string merged = mask.pbMergePicture(value);
    ASSERT_EQ(merged.size(), 255u);
    // The value is read up to 255 characters: 254 sevens of which 250 fit, and no room for the sign.
    EXPECT_EQ(merged, std::string(250, '7') + ".0000");
    const std::string fits = "-" + std::string(240, '1') + ".25";
    EXPECT_EQ(mask.pbStripPicture(mask.pbMergePicture(fits)), std::string(9, ' ') + fits + "00");

    // A value longer than the field is cut at its end.
    TZivPictureMask& text = Use("XXXXX");
    EXPECT_EQ(text.pbMergePicture("abcdefgh"), "abcde");
    mask_.SetMaxLength(1000);
    EXPECT_EQ(mask_.MaxLength(), 255);
    EXPECT_EQ(text.pbMergePicture(std::string(400, 'q')), std::string(255, 'q'));
    EXPECT_EQ(text.pbStripLiterals(std::string(400, 'q')).size(), 255u);
}

TEST_F(PictureMaskTest, StripLiteralsAndDecimalPoint) {
    intl_.DecimalChar = ',';
    TZivPictureMask& phone = Use("(999) 999-9999");
    EXPECT_EQ(phone.pbStripLiterals("(555) 123-4567"), "5551234567");
    EXPECT_EQ(phone.pbStripLiterals("(55"), "55");
    std::string s = "1.5.2";
    phone.pbFixDecimalPoint(s);
    EXPECT_EQ(s, "1,5.2");
}

} // namespace
} // namespace kx::widgets
