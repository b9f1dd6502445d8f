// Numbers written by format pictures and read back, by the regional separators and never by the C locale.
#include "framework/Exception.h"
#include "framework/FloatFormat.h"
#include "framework/RegionalSettings.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Checks number formatting, number reading and rounding to integers, mostly with tables whose rows
// are named in the failure message. The separators are shared settings that the functions under
// test look up themselves, so SetUp installs the defaults before each test and TearDown reloads
// them afterwards. Tests for other separators call UseGermanSeparators before the first
// conversion. Reading and writing are also joined in a round trip, to show that both sides use the
// same decimal separator.
class FloatFormatTest : public ::testing::Test {
protected:
    // The expected texts are written with "." for decimals and "," for thousands, so the settings
    // of the machine must not take part.
    void SetUp() override { SetRegionalSettings(DefaultRegionalSettings()); }
    // Googletest runs this after a failed ASSERT too, so German separators cannot reach the next
    // test.
    void TearDown() override { ReloadRegionalSettings(); }

    // Both separators change together. With the decimal one alone, "," would stand for decimals
    // and thousands at once.
    static void UseGermanSeparators() {
        RegionalSettings rs = DefaultRegionalSettings();
        rs.DecimalSeparator = ',';
        rs.ThousandSeparator = '.';
        SetRegionalSettings(rs);
    }
};

// The name is used only in failure messages. An empty format asks for the general format.
struct FormatCase {
    const char* name;
    const char* format;
    long double value;
    const char* expected;
};

// A "0" always writes a digit and a "#" only a needed one, but places to the right of a "0" are
// forced as well: "#0#.#" writes 5 as "05". Surplus digits go out before the first place, and a
// literal keeps its position among the digits, so 1234 in "00-00" gives "12-34". The sign is
// decided after rounding, which is why -0.04 shows as "0.0" without a minus.
TEST_F(FloatFormatTest, PicturesWriteTheRoundedDigits) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    // Up to three sections stand for positive, negative and zero. The negative one writes no minus
    // of its own, so -5 gives "(5.0)"; if it is empty, the first is used with the minus, so -3
    // gives "-3.0". The section follows the rounded value: -0.01 becomes zero and takes the third
    // section if there is one. A value such as 2.675 has no exact binary form, so it is the
    // decimal digits that must be rounded to get "2.68".
    const std::vector<FormatCase> cases = {
        // The readings' temperature format.
        {"temperature", "###0.0", 12.34L, "12.3"},
        {"temperature rounding to zero has no minus", "###0.0", -0.04L, "0.0"},
        {"temperature without grouping", "###0.0", 1234.56L, "1234.6"},
        {"temperature below zero", "###0.0", -12.34L, "-12.3"},
        {"temperature zero", "###0.0", 0, "0.0"},
        // Rounding on the digits a double shows, a half away from zero.
        {"0.15 rounds up", "0.0", 0.15L, "0.2"},
        {"2.675 rounds up", "0.00", 2.675L, "2.68"},
        {"1.005 rounds up", "0.00", 1.005L, "1.01"},
        {"half away from zero", "0", 2.5L, "3"},
        {"negative half away from zero", "0", -2.5L, "-3"},
        {"below a half", "0", 0.4L, "0"},
        {"negative below a half", "0", -0.4L, "0"},
        {"carry into a new digit", "0.00", 9.999L, "10.00"},
        // Grouping and optional digits.
        {"thousands", "#,##0.00", 1234567.891L, "1,234,567.89"},
        {"thousands below one", "#,##0.00", 0.5L, "0.50"},
        {"thousands negative", "#,##0.00", -1234.5L, "-1,234.50"},
        {"thousands after a carry", "#,##0.00", 999.999L, "1,000.00"},
        {"comma anywhere", "0.00,", 1234.5L, "1,234.50"},
        {"optional integer digit", "#.##", 0.5L, ".5"},
        {"no point without decimals", "#.##", 1, "1"},
        {"optional decimals trimmed", "0.##", 1.5L, "1.5"},
        {"optional decimals all trimmed", "0.##", 2, "2"},
        {"leading zeros", "00000", 42, "00042"},
        {"digits beyond the places", "0", 123456, "123456"},
        {"literal among digits", "00-00", 1234, "12-34"},
        {"zero left of a hash", "#0#.#", 5, "05"},
        // Scientific notation.
        {"E+ with two digits", "0.00E+00", 12345, "1.23E+04"},
        {"E+ negative exponent", "0.00E+00", 0.00012345L, "1.23E-04"},
        {"E- shows only a minus", "0.0E-0", 12345, "1.2E4"},
        {"E- negative exponent", "0.0E-0", 0.00012L, "1.2E-4"},
        {"lower-case e", "0.0e+000", 1.5L, "1.5e+000"},
        {"mantissa carry", "0.0E+00", 9.99L, "1.0E+01"},
        {"zero in scientific", "0.0E+00", 0, "0.0E+00"},
        {"negative scientific", "0.0E+00", -1500, "-1.5E+03"},
        {"literal after the exponent", "0.0E+0 'V'", 2000, "2.0E+3 V"},
        // Sections.
        {"negative section", "0.0;(0.0)", -5, "(5.0)"},
        {"positive in the first of two", "0.0;(0.0)", 5, "5.0"},
        {"zero in the first of two", "0.0;(0.0)", 0, "0.0"},
        {"zero section", "0.0;(0.0);\"zero\"", 0, "zero"},
        {"rounding to zero takes the zero section", "0.0;(0.0);\"zero\"", -0.01L, "zero"},
        {"rounding to zero without a zero section", "0.0;(0.0)", -0.01L, "0.0"},
        {"empty negative section", "0.0;;zero", -3, "-3.0"},
        {"quoted semicolon", "0.0' ; '", 1, "1.0 ; "},
        // Literals.
        {"quoted literals", "\"T=\"0.0' C'", 21.5L, "T=21.5 C"},
        {"plain literals", "0.0 kg", 1.5L, "1.5 kg"},
        // Large values and values that are no numbers.
        {"1e17 stays fixed", "0", 1e17L, "100000000000000000"},
        {"1e18 falls back to general", "0.0", 1e18L, "1E18"},
        {"-1e18 falls back to general", "0.0", -1e18L, "-1E18"},
        {"NaN", "0.0", nan, "NAN"},
        {"infinity", "0.0", inf, "INF"},
        {"minus infinity", "0.0", -inf, "-INF"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.name;
    }
}

// At most fifteen significant digits are written, without trailing zeros. Fixed notation holds up
// to fifteen integer digits, so 123456789012345 stays as it is and 1e15, with sixteen, becomes
// "1E15". At the small end 0.0001 is still fixed and 1e-5 becomes "1E-5". The exponent has neither
// a plus nor padding, and negative zero loses its sign.
TEST_F(FloatFormatTest, TheGeneralFormatIsTheShortestText) {
    const std::vector<FormatCase> cases = {
        {"zero", "", 0, "0"},
        {"negative zero", "", -0.0L, "0"},
        {"a half", "", 1.5L, "1.5"},
        {"negative", "", -2.25L, "-2.25"},
        {"a tenth as a double shows it", "", 0.1L, "0.1"},
        {"fifteen digits", "", 1.0L / 3, "0.333333333333333"},
        {"whole number", "", 100, "100"},
        {"fifteen integer digits", "", 123456789012345.0L, "123456789012345"},
        {"sixteen integer digits", "", 1e15L, "1E15"},
        {"large", "", 1.5e20L, "1.5E20"},
        {"smallest fixed", "", 0.0001L, "0.0001"},
        {"small", "", 1e-5L, "1E-5"},
        {"small with digits", "", -1.25e-7L, "-1.25E-7"},
        {"mixed", "", 12345.678L, "12345.678"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.name;
        // FloatToStr must agree with the empty picture in every row.
        EXPECT_EQ(FloatToStr(c.value), c.expected) << c.name;
    }
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<long double>::infinity()), "-INF");
}

TEST_F(FloatFormatTest, RegionalSeparatorsAreWritten) {
    UseGermanSeparators();
    // Inside a picture "." always marks the decimals and "," asks for grouping, whatever the
    // region; only the written text takes the regional characters.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5L), "1.234,50");
    EXPECT_EQ(FormatFloat("###0.0", -12.34L), "-12,3");
    EXPECT_EQ(FormatFloat("", 1.5L), "1,5");
    EXPECT_EQ(FormatFloat("", 2.5e-9L), "2,5E-9");
    EXPECT_EQ(FormatFloat("0.0E+00", 1234), "1,2E+03");
}

struct ReadCase {
    const char* text;
    long double expected;
};

// Blanks and tabs around the number are skipped, and digits may be missing on one side of the
// point but not on both: ".5" and "5." are read, "." is not.
TEST_F(FloatFormatTest, TextsReadAsNumbers) {
    for (const ReadCase& c : std::vector<ReadCase>{{"1.5", 1.5L},
                                                   {" -2.25 ", -2.25L},
                                                   {"+3", 3},
                                                   {"1e3", 1000},
                                                   {"1.5E-2", 0.015L},
                                                   {"2E+2", 200},
                                                   {".5", 0.5L},
                                                   {"5.", 5},
                                                   {"007", 7},
                                                   {"\t42\t", 42}}) {
        SCOPED_TRACE(c.text);
        long double value = 0;
        ASSERT_TRUE(TryStrToFloat(c.text, value));
        // An exact comparison, so "1.5E-2" has to give the very long double that the literal
        // 0.015L gives.
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(StrToFloat(c.text), c.expected);
    }
    // Grouped digits such as "1,5" are refused, and so are hexadecimal, "inf" and "nan", which the
    // C library's strtold would take. "1e5000" is well formed but beyond the range of a long
    // double.
    for (const char* text : {"", " ", "abc", "1,5", "1.2.3", "1e", "1e+", "--1", "1 000", "0x10", "inf", "nan", ".",
                             "-", "1.5x", "e5", "1e5000"}) {
        SCOPED_TRACE(text);
        // A mark that shows whether the variable was written: a failed read must leave 99 in it.
        long double value = 99;
        EXPECT_FALSE(TryStrToFloat(text, value));
        EXPECT_EQ(value, 99);
        // Caught by hand because the message is compared as well; it quotes the text as given,
        // blanks included.
        try {
            StrToFloat(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), std::string("'") + text + "' is not a valid floating point value");
        }
    }
}

TEST_F(FloatFormatTest, TextsReadWithTheRegionalDecimalSeparatorOnly) {
    UseGermanSeparators();
    EXPECT_EQ(StrToFloat("1,5"), 1.5L);
    EXPECT_EQ(StrToFloat("-0,25e1"), -2.5L);
    // The default separator is no longer accepted, and the German thousand separator is refused on
    // reading just as "," was before.
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
    EXPECT_THROW(StrToFloat("1.234,5"), EConvertError);
    // What is written reads back.
    EXPECT_EQ(StrToFloat(FloatToStr(-1234.5625L)), -1234.5625L);
}

// A half goes to the even neighbour, 12.5 to 12 and 13.5 to 14, unlike FormatFloat, which rounds
// halves away from zero. The last two rows are the ends of the int64_t range and must come through
// unchanged; the upper one needs a long double with a 64-bit mantissa, as a double would round it
// up to 2 to the power 63.
TEST_F(FloatFormatTest, HalvesRoundToTheEvenNeighbour) {
    struct Case {
        long double value;
        int64_t expected;
    };
    for (const Case& c : std::vector<Case>{{12.5L, 12},
                                           {13.5L, 14},
                                           {-2.5L, -2},
                                           {-3.5L, -4},
                                           {0.5L, 0},
                                           {1.5L, 2},
                                           {2.4L, 2},
                                           {2.6L, 3},
                                           {-2.6L, -3},
                                           {-0.4L, 0},
                                           {9223372036854775807.0L, std::numeric_limits<int64_t>::max()},
                                           {-9223372036854775808.0L, std::numeric_limits<int64_t>::min()}}) {
        EXPECT_EQ(RoundHalfEven(c.value), c.expected) << static_cast<double>(c.value);
    }
    // The first two values lie one beyond each end of the range. They, NaN and infinity must raise
    // an error, since converting them to int64_t directly is undefined in C++.
    for (const long double value :
         {9223372036854775808.0L, -9223372036854775809.0L, 1e30L, std::numeric_limits<long double>::quiet_NaN(),
          std::numeric_limits<long double>::infinity()}) {
        EXPECT_THROW(RoundHalfEven(value), EConvertError) << static_cast<double>(value);
    }
}

} // namespace
} // namespace kx::fw
