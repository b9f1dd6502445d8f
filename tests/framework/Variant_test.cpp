// Variant values: every kind read as every other, the conversions that must fail and their messages, and
// equality across kinds, under exact regional values.
#include "framework/Variant.h"

#include "framework/DateTime.h"
#include "framework/Exception.h"
#include "framework/RegionalSettings.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// The text conversions depend on the regional settings, which are shared by the whole process.
// Starting each test from the defaults and reloading afterwards lets a test replace them, as the
// decimal separator test does, without putting anything back itself.
class VariantTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegionalSettings(DefaultRegionalSettings()); }
    void TearDown() override { ReloadRegionalSettings(); }
};

// Reads Value as the kind As. Text results are compared as text, everything else as a number (a Boolean as
// 1 or 0).
struct ReadCase {
    const char* name;
    Variant value;
    VarType as;
    // ExpectRead narrows this to the type being read, so it has to lie in that type's range. The
    // largest 64-bit case also needs a long double with at least 63 bits of precision: a 53-bit
    // one would round 9223372036854775807 up to 2^63, which no longer fits in int64_t.
    long double number;
    // Compared for varString alone; the numeric rows leave it empty.
    std::string text;
};

// Calls the one accessor that c.as names and catches nothing, so a conversion error passes through
// to the caller. The error test relies on this to reuse the same switch.
void ExpectRead(const ReadCase& c) {
    SCOPED_TRACE(c.name);
    switch (c.as) {
    case VarType::varBoolean:
        EXPECT_EQ(c.value.AsBoolean(), c.number != 0);
        break;
    case VarType::varInteger:
        EXPECT_EQ(c.value.AsInteger(), static_cast<int32_t>(c.number));
        break;
    case VarType::varInt64:
        EXPECT_EQ(c.value.AsInt64(), static_cast<int64_t>(c.number));
        break;
    case VarType::varDouble:
        // Compared without a tolerance. The rows that read a double expect 0, 3, -0.125 and 2.75,
        // which binary floating point holds exactly.
        EXPECT_EQ(c.value.AsDouble(), static_cast<double>(c.number));
        break;
    case VarType::varExtended:
        EXPECT_EQ(c.value.AsExtended(), c.number);
        break;
    case VarType::varDate:
        // Going from double to long double and back loses nothing, so the day number and its
        // fraction must match to the last bit.
        EXPECT_EQ(c.value.AsDateTime(), static_cast<double>(c.number));
        break;
    case VarType::varString:
        EXPECT_EQ(c.value.AsString(), c.text);
        break;
    case VarType::varEmpty:
        FAIL() << "nothing reads as empty";
    }
}

// The exact argument type picks the kind: int32_t and int64_t are spelled out because a bare 7
// would be an int, and the L suffix separates long double from double. A date-time needs the named
// function, since a plain 1.5 becomes varDouble.
TEST_F(VariantTest, EachKindKnowsItsType) {
    const struct {
        const char* name;
        Variant value;
        VarType type;
    } cases[] = {
        {"default", Variant(), VarType::varEmpty},
        {"Boolean", Variant(true), VarType::varBoolean},
        {"32-bit", Variant(int32_t{7}), VarType::varInteger},
        {"64-bit", Variant(int64_t{7}), VarType::varInt64},
        {"double", Variant(1.5), VarType::varDouble},
        {"long double", Variant(1.5L), VarType::varExtended},
        {"text", Variant("x"), VarType::varString},
        {"date-time", Variant::FromDateTime(2.5), VarType::varDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.Type(), c.type);
        EXPECT_EQ(c.value.IsEmpty(), c.type == VarType::varEmpty);
    }
}

TEST_F(VariantTest, ValuesReadAsOtherKinds) {
    // The date supplies whole days and the time a fraction of a day: 13:05:09 is 47109 of 86400
    // seconds, about 0.545. The same value serves for reading date text and for writing it.
    const TDateTime christmas = EncodeDate(2021, 12, 25) + EncodeTime(13, 5, 9, 0);
    // Reading a fraction as an integer takes the nearest one, and a tie goes to the even
    // neighbour: 2.5 gives 2, 3.5 gives 4 and the text 7.5 gives 8. True reads as -1, while 5,
    // 0.25 and the text 2 read as True, so a number read as a Boolean does not keep its value.
    const std::vector<ReadCase> cases = {
        // Empty.
        {"empty as text", Variant(), VarType::varString, 0, ""},
        {"empty as integer", Variant(), VarType::varInteger, 0, ""},
        {"empty as Boolean", Variant(), VarType::varBoolean, 0, ""},
        {"empty as date", Variant(), VarType::varDate, 0, ""},
        // Booleans.
        {"true as text", Variant(true), VarType::varString, 0, "True"},
        {"false as text", Variant(false), VarType::varString, 0, "False"},
        {"true as integer is all bits set", Variant(true), VarType::varInteger, -1, ""},
        {"false as double", Variant(false), VarType::varDouble, 0, ""},
        // Integers.
        {"integer as text", Variant(int32_t{-42}), VarType::varString, 0, "-42"},
        {"largest 64-bit as text", Variant(std::numeric_limits<int64_t>::max()), VarType::varString, 0,
         "9223372036854775807"},
        {"largest 64-bit keeps every digit", Variant(std::numeric_limits<int64_t>::max()), VarType::varInt64,
         static_cast<long double>(std::numeric_limits<int64_t>::max()), ""},
        {"integer as double", Variant(int32_t{3}), VarType::varDouble, 3, ""},
        {"zero as Boolean", Variant(int32_t{0}), VarType::varBoolean, 0, ""},
        {"non-zero as Boolean", Variant(int64_t{5}), VarType::varBoolean, 1, ""},
        {"integer as date", Variant(int32_t{2}), VarType::varDate, 2, ""},
        // Floats.
        {"double as text", Variant(1.5), VarType::varString, 0, "1.5"},
        {"large double as text", Variant(1.5e20), VarType::varString, 0, "1.5E20"},
        {"long double as text", Variant(0.1L), VarType::varString, 0, "0.1"},
        {"half rounds to even, down", Variant(2.5), VarType::varInteger, 2, ""},
        {"half rounds to even, up", Variant(3.5), VarType::varInt64, 4, ""},
        {"negative fraction rounds to nearest", Variant(-1.6), VarType::varInteger, -2, ""},
        {"fraction as Boolean", Variant(0.25), VarType::varBoolean, 1, ""},
        // Text.
        {"text as integer", Variant(" 12 "), VarType::varInteger, 12, ""},
        {"text with fraction as integer", Variant("7.5"), VarType::varInteger, 8, ""},
        {"text as double", Variant("-0.125"), VarType::varDouble, -0.125L, ""},
        {"text with exponent as long double", Variant("1E3"), VarType::varExtended, 1000, ""},
        {"True in any case", Variant("tRuE"), VarType::varBoolean, 1, ""},
        {"False in any case", Variant("FALSE"), VarType::varBoolean, 0, ""},
        {"number text as Boolean", Variant("2"), VarType::varBoolean, 1, ""},
        {"date text as date", Variant("12/25/2021 13:05:09"), VarType::varDate, christmas, ""},
        {"number text as date", Variant("2.5"), VarType::varDate, 2.5L, ""},
        // Date-times.
        {"date-time as text", Variant::FromDateTime(christmas), VarType::varString, 0, "12/25/2021 13:05:09"},
        {"midnight shows the date alone", Variant::FromDateTime(EncodeDate(2021, 12, 25)), VarType::varString, 0,
         "12/25/2021"},
        {"date-time as double", Variant::FromDateTime(2.75), VarType::varDouble, 2.75L, ""},
        {"date-time as integer rounds", Variant::FromDateTime(2.75), VarType::varInteger, 3, ""},
    };
    // A mismatch is recorded and the loop goes on, but a conversion that throws ends the test and
    // leaves the later rows unread.
    for (const ReadCase& c : cases) {
        ExpectRead(c);
    }
}

TEST_F(VariantTest, TextReadsThroughTheRegionalDecimalSeparator) {
    RegionalSettings rs = DefaultRegionalSettings();
    rs.DecimalSeparator = ',';
    rs.ThousandSeparator = '.';
    SetRegionalSettings(rs);
    EXPECT_EQ(Variant("2,5").AsDouble(), 2.5);
    EXPECT_EQ(Variant(2.5).AsString(), "2,5");
    // The point is now the thousand separator, yet the text is refused rather than read as 25.
    EXPECT_THROW(Variant("2.5").AsDouble(), EConvertError);
}

// Two kinds of failure have different messages. Text that is no number is quoted as text; a number
// outside the range is named as a value, even when it came from text: -2147483649 parses, but lies
// one below the smallest 32-bit integer.
TEST_F(VariantTest, ConversionsThatCannotBeMadeRaiseConvertErrorsThatSayWhy) {
    const struct {
        const char* name;
        Variant value;
        VarType as;
        // Null where the wording is left open; the message must then merely not be empty.
        const char* message;
    } cases[] = {
        {"word as integer", Variant("abc"), VarType::varInteger,
         "Cannot convert the text 'abc' to a value of type Integer"},
        {"word as double", Variant("abc"), VarType::varDouble,
         "Cannot convert the text 'abc' to a value of type Double"},
        {"empty text as double", Variant(""), VarType::varDouble,
         "Cannot convert the text '' to a value of type Double"},
        {"word as Boolean", Variant("yes"), VarType::varBoolean,
         "Cannot convert the text 'yes' to a value of type Boolean"},
        {"word as date", Variant("soon"), VarType::varDate, "Cannot convert the text 'soon' to a value of type Date"},
        {"too large for 32 bits", Variant(int64_t{3000000000}), VarType::varInteger,
         "The value 3000000000 does not fit in a value of type Integer"},
        {"too small for 32 bits", Variant("-2147483649"), VarType::varInteger,
         "The value -2147483649 does not fit in a value of type Integer"},
        {"too large for 64 bits", Variant(1e19), VarType::varInt64, nullptr},
        {"not a number as integer", Variant(std::nan("")), VarType::varInteger, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ExpectRead({c.name, c.value, c.as, 0, ""});
            // Reached when the accessor returned normally. ADD_FAILURE does not leave the
            // function, so the remaining rows are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            if (c.message) {
                EXPECT_EQ(e.Message(), c.message);
            } else {
                EXPECT_FALSE(e.Message().empty());
            }
        }
    }
    // The value that failed to convert is left as it was.
    const Variant word("abc");
    EXPECT_THROW(word.AsInteger(), EConvertError);
    EXPECT_EQ(word.Type(), VarType::varString);
    EXPECT_EQ(word.AsString(), "abc");
}

// Numbers compare by value, whatever their kind. 9007199254740993 is 2^53 + 1 and would round to
// its neighbour 2^53 as a double, so two integers must not be compared through double. Text
// against a number compares with the text the number writes: 5 writes "5", which equals "5" but
// not "5.0". True counts as -1, so it differs from 1.
TEST_F(VariantTest, EqualityComparesValuesAcrossKinds) {
    const struct {
        const char* name;
        Variant left;
        Variant right;
        bool equal;
    } cases[] = {
        {"two empties", Variant(), Variant(), true},
        {"empty and zero", Variant(), Variant(int32_t{0}), false},
        {"empty and empty text", Variant(), Variant(""), false},
        {"32- and 64-bit", Variant(int32_t{5}), Variant(int64_t{5}), true},
        {"integer and double", Variant(int32_t{5}), Variant(5.0), true},
        {"integer and fraction", Variant(int32_t{5}), Variant(5.5), false},
        {"large integers differing in the last digit", Variant(int64_t{9007199254740993}),
         Variant(int64_t{9007199254740992}), false},
        {"double and long double", Variant(0.5), Variant(0.5L), true},
        {"true and -1", Variant(true), Variant(int32_t{-1}), true},
        {"true and 1", Variant(true), Variant(int32_t{1}), false},
        {"same text", Variant("abc"), Variant(std::string("abc")), true},
        {"text in another case", Variant("abc"), Variant("ABC"), false},
        {"text and the number it writes", Variant("5"), Variant(int32_t{5}), true},
        {"text and a number it reads as", Variant("5.0"), Variant(int32_t{5}), false},
        {"text and a Boolean", Variant("True"), Variant(true), true},
        {"date and its day number", Variant::FromDateTime(2.5), Variant(2.5), true},
        {"dates a day apart", Variant::FromDateTime(2.5), Variant::FromDateTime(3.5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders are tried because the operands are of different kinds in many rows, and a
        // conversion that depended on the left one would show up here.
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.right == c.left, c.equal);
        EXPECT_EQ(c.left != c.right, !c.equal);
    }
}

} // namespace
} // namespace kx::fw
