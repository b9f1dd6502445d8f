// String routines of the component set.
#include "app/widgets/base/Zivstr.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

TEST(ZivstrTest, TrimmingAndQuoting) {
    // Each function trims its own end only. TrimRight also removes control characters such as 0x01
    // and 0x1F.
    EXPECT_EQ(TrimLeft(" \t\r\n abc \t"), "abc \t");
    EXPECT_EQ(TrimRight(" \t abc \x01\x1f "), " \t abc");
    EXPECT_EQ(TrimLeft("    "), "");
    // 0xE9 is negative where char is signed, so a plain signed comparison with the space would
    // trim this letter away.
    EXPECT_EQ(TrimRight("\xe9 "), "\xe9");
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
}

TEST(ZivstrTest, WordsAreRunsOfNonDelimiters) {
    struct Case {
        std::string text;
        const char* delimiters;
        int count;
        int positionOf2;
        std::string word2;
        std::string word3;
    };
    // Positions count from 1, and 0 means there is no such word. In the second row the comma is 1,
    // alpha takes 2 to 6, the semicolon and space are 7 and 8, so beta starts at 9. Without
    // delimiters the whole text is one word.
    const std::vector<Case> cases = {
        {"a,,b", ",", 2, 4, "b", ""}, {",alpha; beta ;gamma", ",; ", 3, 9, "beta", "gamma"},
        {"", ",", 0, 0, "", ""},      {",,,", ",", 0, 0, "", ""},
        {"one", "", 1, 0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordCount(c.text, c.delimiters), c.count) << c.text;
        EXPECT_EQ(WordPosition(2, c.text, c.delimiters), c.positionOf2) << c.text;
        EXPECT_EQ(ExtractWord(2, c.text, c.delimiters), c.word2) << c.text;
        EXPECT_EQ(ExtractWord(3, c.text, c.delimiters), c.word3) << c.text;
    }
    EXPECT_EQ(WordPosition(1, "a,,b", ","), 1);
    EXPECT_EQ(ExtractWord(0, "a,,b", ","), "");
}

TEST(ZivstrTest, PartialCompareComparesTheShorterLengthWithoutCase) {
    EXPECT_TRUE(PartialCompare("abc", "ABCD"));
    EXPECT_TRUE(PartialCompare("ABCD", "abc"));
    EXPECT_FALSE(PartialCompare("abd", "ABCD"));
    // An empty text would match everything over a length of zero, so it is refused on either side.
    EXPECT_FALSE(PartialCompare("", "a"));
    EXPECT_FALSE(PartialCompare("a", ""));
}

TEST(ZivstrTest, FixTextBufferPutsCarriageReturnsBeforeBareLineFeeds) {
    EXPECT_EQ(FixTextBuffer("a\nb\r\nc\n", 255), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(FixTextBuffer("\n", 255), "\r\n");
    EXPECT_EQ(FixTextBuffer("abcdef", 4), "abcd");
    // The limit applies to the result, inserted characters included, so the cut can fall between a
    // carriage return and its line feed.
    EXPECT_EQ(FixTextBuffer("abc\ndef", 4), "abc\r");
    // The explicit length 5 keeps the null character in the string; the result ends before it.
    EXPECT_EQ(FixTextBuffer(std::string("ab\0cd", 5), 255), "ab");
}

TEST(ZivstrTest, FixRealPrimNormalisesNumberTexts) {
    struct Case {
        const char* text;
        char decimal;
        const char* fixed;
    };
    const std::vector<Case> cases = {
        {" 12,5 ", ',', "12.5"},
        {"5,", ',', "5"},
        {",5", ',', ",5"},
        {"-.5", '.', "-0.5"},
        {".5", '.', "0.5"},
        {"5.", ',', "5.0"},
        {"", '.', "0"},
        {"   ", ',', "0"},
        {"1 234,75", ',', "1234.75"},
        {"3E5", '.', "3.00000E5"},
        {"2.5E-3", '.', "2.500000E-3"},
        {"1.23456789012E4", '.', "1.23456789012E4"},
        {"E5", '.', "E5"},
    };
    for (const Case& c : cases) {
        // FixRealPrim changes its argument in place, so each case works on a copy.
        std::string text = c.text;
        FixRealPrim(text, c.decimal);
        EXPECT_EQ(text, c.fixed) << '"' << c.text << '"';
    }
}

} // namespace
} // namespace kx::widgets
