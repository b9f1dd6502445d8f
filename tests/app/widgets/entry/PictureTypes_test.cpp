/*
 * Checks the free functions behind a picture field: validating its text, turning the text into
 * stored bytes and back, and stepping the value up or down. Most tests walk a table whose rows
 * build a Field, which With turns into a context tied to the fixture's intl_. The context then
 * goes to ValidatePictureText, ToData, PictureDataToText or StepPictureText, and the result is
 * compared with the row's expectation. Limits and values travel as raw bytes in the machine's own
 * layout, so the helpers must copy the width that the type under test reads.
 */
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/Zivdate.h"
#include "app/widgets/entry/ZivPictureTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using T = TPictureDataType;

// Copies the first size bytes of the value into a range that starts as zeros, so the bytes past
// them stay zero. The copy is unchecked: size may exceed neither the value nor the range. A long
// double needs an explicit size of 10, because its sizeof can include padding bytes with no
// defined content.
template <typename V> TRangeType RangeOf(V value, size_t size = sizeof(V)) {
    TRangeType range{};
    std::memcpy(range.data(), &value, size);
    return range;
}

// A field's context as the picture field fills it, built up case by case.
struct Field {
    // Its intl pointer is not set here. With sets it, so a context has to go through With before
    // it is handed to the conversion functions.
    TPictureTypeContext context;

    // The length is taken from context.mask and not from the parameter, which has been moved from
    // by then. The field is therefore exactly as long as its mask: "999" gives a maxLength of 3.
    Field(T type, std::string mask) {
        context.type = type;
        context.mask = std::move(mask);
        context.maxLength = static_cast<int>(context.mask.size());
    }
    // Limits of whole-number types go in as 32-bit values even when the type is narrower, as with
    // the word and shortint cases; dates use day numbers and times use seconds. Each setter
    // returns the same object so that calls chain. On a temporary, the result must be copied
    // within the same expression, as the tables do.
    Field& Ints(int32_t low, int32_t high) {
        context.low = RangeOf(low);
        context.high = RangeOf(high);
        return *this;
    }
    // Limits in the 10-byte extended form. The double and comp cases use it too: a double's limits
    // are not stored as doubles, so calling Real for a pftDouble field would give bytes of the
    // wrong layout.
    Field& Extended(long double low, long double high) {
        context.low = RangeOf(low, 10);
        context.high = RangeOf(high, 10);
        return *this;
    }
    // Limits as 8-byte doubles, the form that the pftReal case needs although pftDouble takes
    // Extended.
    Field& Real(double low, double high) {
        context.low = RangeOf(low);
        context.high = RangeOf(high);
        return *this;
    }
    // Writes the first byte only and leaves the rest of both ranges as they were. Equal limits
    // mean no limit: with ' ' for both, "~" is still valid.
    Field& Chars(char low, char high) {
        context.low[0] = static_cast<uint8_t>(low);
        context.high[0] = static_cast<uint8_t>(high);
        return *this;
    }
    // A decimal point in the mask wins over this number: "#######.##" with Places(5) shows 7.5 as
    // "7.50".
    Field& Places(int places) {
        context.decimalPlaces = places;
        return *this;
    }
    Field& Hex() {
        context.hexadecimal = true;
        return *this;
    }
    Field& Octal() {
        context.octal = true;
        return *this;
    }
    Field& Binary() {
        context.binary = true;
        return *this;
    }
    Field& Epoch(int32_t epoch) {
        context.epoch = epoch;
        return *this;
    }
};

// The international support is the test's own: the C locale's defaults ("." decimal, "T"/"F", "Y"/"N").
class PictureTypesTest : public ::testing::Test {
protected:
    // Takes the field by value, so the table row stays as written and can be used again. The
    // context returned points at this fixture's intl_ and must not outlive the test.
    TPictureTypeContext With(Field field) {
        field.context.intl = &intl_;
        return field.context;
    }

    // The bytes the text converts to (empty when it does not convert).
    std::vector<uint8_t> ToData(const TPictureTypeContext& context, const std::string& text) {
        // A string needs one byte more than its length for the terminator; the other types share
        // 10 bytes, enough for the widest, the extended. The 0xCC fill makes a byte that the
        // conversion failed to write stand out, where a zero could pass for a real result.
        std::vector<uint8_t> data(context.type == T::pftString ? context.maxLength + 1 : 10, 0xCC);
        // Failure is reported as an empty vector. That cannot be confused with a success, since
        // even a string field of length 0 would give one byte.
        if (!PictureTextToData(context, text, text, data)) {
            return {};
        }
        return data;
    }

    // Contexts refer to this object by pointer, so a test may change it to alter how texts are
    // read. Each test gets a new fixture, so such a change does not reach the next test.
    TZivIntlSup intl_;
};

// One text with the code expected for it. 0 means valid; as the rows show, 256 is out of range,
// 257 not a number, 259 no such date, 260 no such time, 261 a blank among digits and 262 a date or
// time only partly filled.
struct ValidationCase {
    const char* name;
    Field field;
    const char* text;
    uint16_t code;
};

// Text that is well formed but too large counts as out of range, not as a bad number, even with
// twenty digits. Hexadecimal text is read as a bit pattern: "FFFF" in a smallint is -1 and passes
// limits of -32768 to 32767, though 65535 would not. A blank number, date or time is valid. A time
// is compared in seconds: "12:01" is 43260, above the limit of 43200.
TEST_F(PictureTypesTest, EachTypeGivesItsValidationCode) {
    // Date limits are day numbers counted from 01/01/1600 as day 0. The four centuries to
    // 01/01/2000 make 146097 days, and the leap year 2000 ends on day 146462, so "01/01/2001" is
    // one day too late.
    const int32_t y2000 = DMYtoStDate(1, 1, 2000, 0);
    const int32_t y2000End = DMYtoStDate(31, 12, 2000, 0);
    const ValidationCase cases[] = {
        {"string: anything", Field(T::pftString, "XXXXXX"), " a b ~", 0},
        {"boolean: anything", Field(T::pftBoolean, "B"), "Q", 0},
        {"char within limits", Field(T::pftChar, "X").Chars('a', 'z'), "m", 0},
        {"char below the low limit", Field(T::pftChar, "X").Chars('a', 'z'), "A", 256},
        {"char with the default (equal) limits", Field(T::pftChar, "X").Chars(' ', ' '), "~", 0},
        {"word blank is zero", Field(T::pftWord, "99999").Ints(0, 65535), "     ", 0},
        {"word", Field(T::pftWord, "99999").Ints(0, 65535), "  123", 0},
        {"word blank among digits", Field(T::pftWord, "99999").Ints(0, 65535), "1 23", 261},
        {"word not a number", Field(T::pftWord, "99999").Ints(0, 65535), "12a", 257},
        {"word sign alone", Field(T::pftWord, "iiiii").Ints(0, 65535), "  -", 257},
        {"word above its type", Field(T::pftWord, "99999").Ints(0, 65535), "65536", 256},
        {"word negative", Field(T::pftWord, "iiiii").Ints(0, 65535), "-1", 256},
        {"word at the high limit", Field(T::pftWord, "999").Ints(10, 20), " 20", 0},
        {"word above the high limit", Field(T::pftWord, "999").Ints(10, 20), " 21", 256},
        {"word below the low limit", Field(T::pftWord, "999").Ints(10, 20), "  9", 256},
        {"longint lowest", Field(T::pftLongInt, "iiiiiiiiiii").Ints(INT32_MIN, INT32_MAX), "-2147483648", 0},
        {"longint too high", Field(T::pftLongInt, "iiiiiiiiiii").Ints(INT32_MIN, INT32_MAX), "2147483648", 256},
        {"longint far too many digits", Field(T::pftLongInt, "iiiiiiiiiii"), "99999999999999999999", 256},
        {"shortint below its type", Field(T::pftShortInt, "iiii").Ints(-128, 127), "-129", 256},
        {"sign apart from the digits", Field(T::pftInteger, "iiiiii").Ints(-32768, 32767), "-  12", 0},
        {"hexadecimal word", Field(T::pftWord, "KKKK").Hex(), "FFFF", 0},
        {"hexadecimal with prefix", Field(T::pftWord, "KKKKKK").Hex(), "0x00ff", 0},
        {"hexadecimal wider than a word", Field(T::pftWord, "KKKKK").Hex(), "1FFFF", 256},
        {"hexadecimal bad digit", Field(T::pftWord, "KKKK").Hex(), "G", 257},
        {"hexadecimal has no sign", Field(T::pftWord, "KKKK").Hex(), "-1", 257},
        {"hexadecimal smallint all ones is -1", Field(T::pftInteger, "KKKK").Hex().Ints(-32768, 32767), "FFFF", 0},
        {"binary byte", Field(T::pftByte, "bbbbbbbb").Binary(), "11111111", 0},
        {"binary bad digit", Field(T::pftByte, "bbbbbbbb").Binary(), "2", 257},
        {"octal bad digit", Field(T::pftByte, "OOO").Octal(), "8", 257},
        {"double", Field(T::pftDouble, "######"), "  12.5", 0},
        {"double blank is zero", Field(T::pftDouble, "######"), "      ", 0},
        {"double with a trailing point", Field(T::pftDouble, "######"), "12.", 0},
        {"double with a leading point", Field(T::pftDouble, "######"), "  -.5", 0},
        {"double blank among digits", Field(T::pftDouble, "######"), "1 2.5", 261},
        {"double two points", Field(T::pftDouble, "######"), "1.2.3", 257},
        {"double infinity is no number", Field(T::pftDouble, "######"), "inf", 257},
        {"double not a number", Field(T::pftDouble, "######"), "nan", 257},
        {"double two signs", Field(T::pftDouble, "######"), "--5", 257},
        {"double above its type", Field(T::pftDouble, "EEEEEEEE"), "1E400", 256},
        {"double above the high limit", Field(T::pftDouble, "######").Extended(0, 100), "100.5", 256},
        {"double at the low limit", Field(T::pftDouble, "######").Extended(-10, 100), "-10", 0},
        {"single above its type", Field(T::pftSingle, "EEEEEEEE"), "1E39", 256},
        {"real above its double limit", Field(T::pftReal, "######").Real(0, 10), "10.01", 256},
        {"comp beyond its limit", Field(T::pftComp, "EEEEEEEE").Extended(-9.2e18L, 9.2e18L), "9.3E18", 256},
        {"date all blank", Field(T::pftDate, "dd/mm/yyyy"), "  /  /    ", 0},
        {"date partly filled", Field(T::pftDate, "dd/mm/yyyy"), "12/  /2020", 262},
        {"date not in the calendar", Field(T::pftDate, "dd/mm/yyyy"), "31/02/2020", 259},
        {"date of a leap year", Field(T::pftDate, "dd/mm/yyyy"), "29/02/2020", 0},
        {"date after the high limit", Field(T::pftDate, "dd/mm/yyyy").Ints(y2000, y2000End), "01/01/2001", 256},
        {"date within the limits", Field(T::pftDate, "dd/mm/yyyy").Ints(y2000, y2000End), "15/06/2000", 0},
        {"time all blank", Field(T::pftTime, "hh:mm:ss"), "  :  :  ", 0},
        {"time partly filled", Field(T::pftTime, "hh:mm:ss"), "12:  :00", 262},
        {"time not of the day", Field(T::pftTime, "hh:mm:ss"), "25:00:00", 260},
        {"time last second", Field(T::pftTime, "hh:mm:ss"), "23:59:59", 0},
        {"time after the high limit", Field(T::pftTime, "hh:mm").Ints(0, 12 * 3600), "12:01", 256},
    };
    for (const ValidationCase& c : cases) {
        // Adds the row's name to any failure message; without it, a failed check inside the loop
        // would not tell which row it came from.
        SCOPED_TRACE(c.name);
        const TPictureTypeContext context = With(c.field);
        EXPECT_EQ(ValidatePictureText(context, c.text, c.text), c.code);
        // A valid text always converts; the limits are the validation's, so only a text of the type converts.
        if (c.code == 0) {
            EXPECT_FALSE(ToData(context, c.text).empty());
        }
    }
}

// The expected display is separate from the input because showing a value puts it in a standard
// form: "  ff" comes back as "FF", and a blank word as "0".
struct RoundTripCase {
    const char* name;
    Field field;
    const char* text;
    const char* shown;
};

// Fixed places round halves away from zero: 12.25, which binary holds exactly, becomes "12.3" and
// -12.25 becomes "-12.3". A comp does not follow that rule, since 2.5 becomes 2. Rounding can
// lengthen the whole part (99.96 to "100.0"), and a result of zero loses its sign (-0.01 to
// "0.0"). Without fixed places the digits are cut to the field's width, so 3.14159265 in six
// characters is "3.1416".
TEST_F(PictureTypesTest, TextConvertsToDataAndBack) {
    const RoundTripCase cases[] = {
        {"string keeps its blanks", Field(T::pftString, "XXXXXX"), " a b ", " a b "},
        {"char", Field(T::pftChar, "X"), "q", "q"},
        {"char blank", Field(T::pftChar, "X"), "", " "},
        {"boolean true, any case", Field(T::pftBoolean, "B"), "t", "T"},
        {"boolean other is false", Field(T::pftBoolean, "B"), "x", "F"},
        {"yes", Field(T::pftYesNo, "Y"), "Y", "Y"},
        {"no", Field(T::pftYesNo, "Y"), "N", "N"},
        {"longint lowest", Field(T::pftLongInt, "iiiiiiiiiii"), "-2147483648", "-2147483648"},
        {"longint highest", Field(T::pftLongInt, "iiiiiiiiiii"), "2147483647", "2147483647"},
        {"word highest", Field(T::pftWord, "99999"), "65535", "65535"},
        {"word blank is zero", Field(T::pftWord, "999"), "   ", "0"},
        {"smallint lowest", Field(T::pftInteger, "iiiiii"), "-32768", "-32768"},
        {"byte highest", Field(T::pftByte, "999"), "255", "255"},
        {"shortint lowest", Field(T::pftShortInt, "iiii"), "-128", "-128"},
        {"hexadecimal word", Field(T::pftWord, "KKKK").Hex(), "  ff", "FF"},
        {"hexadecimal smallint -1", Field(T::pftInteger, "KKKK").Hex(), "FFFF", "FFFF"},
        {"hexadecimal longint lowest", Field(T::pftLongInt, "KKKKKKKK").Hex(), "80000000", "80000000"},
        {"octal byte", Field(T::pftByte, "OOO").Octal(), "377", "377"},
        {"binary shortint", Field(T::pftShortInt, "bbbbbbbb").Binary(), "10000000", "10000000"},
        {"double, one place", Field(T::pftDouble, "######").Places(1), "12.5", "12.5"},
        {"double, one place rounds half away from zero", Field(T::pftDouble, "######").Places(1), "12.25", "12.3"},
        {"double, negative half rounds away from zero", Field(T::pftDouble, "######").Places(1), "-12.25", "-12.3"},
        {"double, rounding carries into the whole part", Field(T::pftDouble, "######").Places(1), "99.96", "100.0"},
        {"double, negative", Field(T::pftDouble, "######").Places(1), "-3", "-3.0"},
        {"double, negative zero shows no sign", Field(T::pftDouble, "######").Places(1), "-0.01", "0.0"},
        {"double, two places", Field(T::pftDouble, "##########").Places(2), "-1234.5", "-1234.50"},
        {"double, no places: shortest", Field(T::pftDouble, "##########"), "0.1", "0.1"},
        {"double, no places: as many as fit", Field(T::pftDouble, "######"), "3.14159265", "3.1416"},
        {"places from the mask's point", Field(T::pftDouble, "#######.##").Places(5), "7.5", "7.50"},
        {"real", Field(T::pftReal, "##########").Places(3), "-0.125", "-0.125"},
        {"single keeps a single's value", Field(T::pftSingle, "##########"), "0.1", "0.1"},
        {"extended", Field(T::pftExtended, "####################"), "1234567890.0123456", "1234567890.0123456"},
        {"comp highest", Field(T::pftComp, "iiiiiiiiiiiiiiiiiiii"), "9223372036854775807", "9223372036854775807"},
        {"comp lowest", Field(T::pftComp, "iiiiiiiiiiiiiiiiiiii"), "-9223372036854775807", "-9223372036854775807"},
        {"comp rounds a fraction", Field(T::pftComp, "##########"), "2.5", "2"},
        {"date", Field(T::pftDate, "dd/mm/yyyy"), "29/02/2020", "29/02/2020"},
        {"date, first day", Field(T::pftDate, "dd/mm/yyyy"), "01/01/1600", "01/01/1600"},
        {"date, last day", Field(T::pftDate, "dd/mm/yyyy"), "31/12/3999", "31/12/3999"},
        {"date blank", Field(T::pftDate, "dd/mm/yyyy"), "  /  /    ", "  /  /    "},
        {"time", Field(T::pftTime, "hh:mm:ss"), "07:08:09", "07:08:09"},
        {"time blank", Field(T::pftTime, "hh:mm"), "  :  ", "  :  "},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TPictureTypeContext context = With(c.field);
        const std::vector<uint8_t> data = ToData(context, c.text);
        // A fatal check, because there is nothing to show when the conversion failed. It ends the
        // whole test, so the rows after a failing one are not run.
        ASSERT_FALSE(data.empty());
        const std::string shown = PictureDataToText(context, data);
        EXPECT_EQ(shown, c.shown);
        // What is shown reads back to the value it shows.
        EXPECT_EQ(PictureDataToText(context, ToData(context, shown)), shown);
    }
}

// The stored bytes are the entry field's buffer forms, which its value accessors read.
TEST_F(PictureTypesTest, DataIsTheEntryFieldsBufferForm) {
    // Keeps only the bytes that the type uses, since ToData hands back a 10-byte buffer for all
    // but strings. An empty result is passed on unchanged: cutting it to size would run past its
    // end, and as it is the comparison simply fails.
    auto bytes = [&](Field field, const char* text, size_t size) {
        std::vector<uint8_t> data = ToData(With(field), text);
        return data.empty() ? data : std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(size));
    };
    // Builds the expected bytes from a native value. As in RangeOf, the long double case passes 10
    // to leave its padding out of the comparison.
    auto of = [](auto value, size_t size = sizeof(value)) {
        std::vector<uint8_t> data(size);
        std::memcpy(data.data(), &value, size);
        return data;
    };
    EXPECT_EQ(bytes(Field(T::pftWord, "99999"), "65535", 2), of(uint16_t{65535}));
    // The four hexadecimal digits fill the 16 bits: FFFE is 65534, which as a signed value is
    // 65534 - 65536 = -2.
    EXPECT_EQ(bytes(Field(T::pftInteger, "KKKK").Hex(), "FFFE", 2), of(int16_t{-2}));
    EXPECT_EQ(bytes(Field(T::pftLongInt, "iiiiiiiiiii"), "-7", 4), of(int32_t{-7}));
    EXPECT_EQ(bytes(Field(T::pftDouble, "######").Places(1), "12.5", 8), of(12.5));
    EXPECT_EQ(bytes(Field(T::pftSingle, "######"), "0.1", 4), of(0.1f));
    EXPECT_EQ(bytes(Field(T::pftExtended, "######"), "-0.5", 10), of(-0.5L, 10));
    EXPECT_EQ(bytes(Field(T::pftComp, "iiiiiiiiii"), "-42", 8), of(int64_t{-42}));
    EXPECT_EQ(bytes(Field(T::pftDate, "dd/mm/yyyy"), "01/01/1600", 4), of(int32_t{0}));
    // A blank date is stored as -1 and not as 0, because 0 is a real day, 01/01/1600. Blank times
    // need the same mark, since 0 seconds is midnight.
    EXPECT_EQ(bytes(Field(T::pftDate, "dd/mm/yyyy"), "  /  /    ", 4), of(int32_t{-1}));
    // Times are seconds since midnight: 1 * 3600 + 1 = 3601.
    EXPECT_EQ(bytes(Field(T::pftTime, "hh:mm:ss"), "01:00:01", 4), of(int32_t{3601}));
    EXPECT_EQ(bytes(Field(T::pftTime, "hh:mm:ss"), "  :  :  ", 4), of(int32_t{-1}));
    EXPECT_EQ(bytes(Field(T::pftBoolean, "B"), "T", 1), of(uint8_t{1}));
    // A string is cut to its buffer and always terminated.
    EXPECT_EQ(bytes(Field(T::pftString, "XXX"), "abcdef", 4), of(std::array<char, 4>{'a', 'b', 'c', 0}));
    // Texts that do not convert leave zeros and say so.
    std::array<uint8_t, 10> data;
    // Filled with a nonzero pattern first, so the zeros checked below can only have been written
    // by the failing conversion.
    data.fill(0xCC);
    EXPECT_FALSE(PictureTextToData(With(Field(T::pftWord, "99999")), "70000", "70000", data));
    EXPECT_EQ(data, (std::array<uint8_t, 10>{}));
    EXPECT_FALSE(PictureTextToData(With(Field(T::pftDate, "dd/mm/yyyy")), "", "31/02/2020", data));
    EXPECT_FALSE(PictureTextToData(With(Field(T::pftDate, "dd/mm/yyyy")), "", "  /02/2020", data));
    // A buffer too small for the type is refused, not overrun.
    std::array<uint8_t, 4> small{};
    // A double takes 8 bytes and this buffer has 4. Both directions must check the size: writing
    // returns false and reading gives an empty text.
    EXPECT_FALSE(PictureTextToData(With(Field(T::pftDouble, "######")), "1", "1", small));
    EXPECT_EQ(PictureDataToText(With(Field(T::pftDouble, "######")), small), "");
}

// A value that does not fit is never shown cut short, which would look like a different number.
// With one fixed place, 12345.6 needs seven characters, and in six it becomes stars instead of
// dropping its decimal. The stars then fail validation with 257, so they cannot be read back as a
// value.
TEST_F(PictureTypesTest, AValueTooWideForTheFieldShowsStarsThatDoNotValidate) {
    struct Case {
        const char* name;
        Field field;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"word in three digits", Field(T::pftWord, "999"), "65535", "***"},
        {"negative in a short field", Field(T::pftShortInt, "ii"), "-10", "**"},
        {"hexadecimal in two digits", Field(T::pftWord, "KK").Hex(), "1234", "**"},
        {"fixed places do not fit", Field(T::pftDouble, "######").Places(1), "12345.6", "******"},
        {"whole part does not fit", Field(T::pftDouble, "####"), "12345", "****"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is read through a field wide enough for it, then shown in the narrow one.
        TPictureTypeContext wide = With(c.field);
        // Widens the field by repeating the mask's first character, which works because each mask
        // in this table is one character repeated. A mask with a decimal point would lose it here.
        // maxLength has to be changed along with the mask.
        wide.mask = std::string(20, wide.mask[0]);
        wide.maxLength = 20;
        // Built afresh from the row, so it keeps the short mask while the data comes from the wide
        // context.
        const TPictureTypeContext narrow = With(c.field);
        const std::vector<uint8_t> data = ToData(wide, c.text);
        ASSERT_FALSE(data.empty());
        const std::string shown = PictureDataToText(narrow, data);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(ValidatePictureText(narrow, shown, shown), 257);
    }
}

// With a decimal comma, both "-12,5" and "-12.5" are read as -12.5, while a second comma is
// refused just as a second point is. The value has an exact binary form, so it can be compared for
// equality.
TEST_F(PictureTypesTest, RegionalDecimalCommaIsReadAndThePointWritten) {
    // Reaches the conversions through the context's pointer to intl_; the context itself has no
    // decimal character set here.
    intl_.DecimalChar = ',';
    const TPictureTypeContext context = With(Field(T::pftDouble, "######").Places(2));
    EXPECT_EQ(ValidatePictureText(context, "-12,5", "-12,5"), 0);
    EXPECT_EQ(ValidatePictureText(context, "1,2,3", "1,2,3"), 257);
    for (const char* text : {"-12,5", "-12.5"}) {
        SCOPED_TRACE(text);
        const std::vector<uint8_t> data = ToData(context, text);
        // Stops before the copy below, which would otherwise read 8 bytes from an empty vector.
        ASSERT_FALSE(data.empty());
        double value = 0;
        std::memcpy(&value, data.data(), sizeof(value));
        EXPECT_EQ(value, -12.5);
        // The point is written; the picture merge shows it as the regional character.
        EXPECT_EQ(PictureDataToText(context, data), "-12.50");
    }
}

// The epoch is the first year of the hundred that two digits can name. With 1950 the span is 1950
// to 2049, so "50" is 1950 and "49" is 2049. The two years sit on either side of the turn, where
// an error of one would show.
TEST_F(PictureTypesTest, TwoDigitYearsFollowTheEpoch) {
    const TPictureTypeContext context = With(Field(T::pftDate, "dd/mm/yy").Epoch(1950));
    auto day = [&](const char* text) {
        const std::vector<uint8_t> data = ToData(context, text);
        // Stands for a text that did not convert. It is not -1, because that is the stored form of
        // a blank date.
        int32_t value = -2;
        if (!data.empty()) {
            std::memcpy(&value, data.data(), sizeof(value));
        }
        return value;
    };
    EXPECT_EQ(day("01/01/49"), DMYtoStDate(1, 1, 2049, 0));
    EXPECT_EQ(day("01/01/50"), DMYtoStDate(1, 1, 1950, 0));
    // Left non-const because the cast below to uint8_t* may not drop a const. The display has only
    // two digits for the year, so 2049 appears as "49".
    int32_t date = DMYtoStDate(31, 12, 2049, 0);
    EXPECT_EQ(PictureDataToText(context, std::span<const uint8_t>(reinterpret_cast<uint8_t*>(&date), 4)), "31/12/49");
}

// One step from a starting text. The empty optional means that the text cannot be stepped at all,
// which differs from a step stopped at a limit, where the unchanged text is returned.
struct StepCase {
    const char* name;
    Field field;
    const char* text;
    // Counted in the type's own unit: ones for numbers and characters, days for dates, seconds for
    // times. It is a double so that fractions such as 0.1 can be stepped.
    double delta;
    // Chooses what happens past a limit: false stays at that limit, true goes to the opposite one.
    bool wrap;
    std::optional<std::string> result;
};

// Wrapping lands on the other limit itself and does not carry the excess over: 19 + 5 = 24 passes
// the limit of 20 and gives 10, or 20 without wrapping. Booleans and yes/no flip whatever the sign
// of the delta or the wrap setting. The result is written in the field's display form, so "00FF"
// plus 1 is "100" and " 19" loses its blank. A blank number counts as 0, but a blank date has no
// day to start from.
TEST_F(PictureTypesTest, StepsStopAtALimitOrWrapToTheOther) {
    const StepCase cases[] = {
        {"word up", Field(T::pftWord, "99999").Ints(0, 65535), "41", 1, false, "42"},
        {"word at the top stops", Field(T::pftWord, "99999").Ints(0, 65535), "65535", 1, false, "65535"},
        {"word at the top wraps", Field(T::pftWord, "99999").Ints(0, 65535), "65535", 1, true, "0"},
        {"word at the bottom stops", Field(T::pftWord, "99999").Ints(0, 65535), "0", -1, false, "0"},
        {"word at the bottom wraps", Field(T::pftWord, "99999").Ints(0, 65535), "0", -1, true, "65535"},
        {"big step stops at the limit", Field(T::pftWord, "999").Ints(10, 20), " 19", 5, false, "20"},
        {"big step wraps to the other limit", Field(T::pftWord, "999").Ints(10, 20), " 19", 5, true, "10"},
        {"blank starts from zero", Field(T::pftInteger, "iiiiii"), "      ", -1, false, "-1"},
        {"hexadecimal", Field(T::pftWord, "KKKK").Hex(), "00FF", 1, false, "100"},
        {"double keeps its places", Field(T::pftDouble, "######").Places(1), "0.2", 0.1, false, "0.3"},
        {"double stops at the limit", Field(T::pftDouble, "######").Places(1).Extended(-100, 100), "99.9", 1, false,
         "100.0"},
        {"double wraps to the low limit", Field(T::pftDouble, "######").Places(1).Extended(-100, 100), "99.9", 1, true,
         "-100.0"},
        {"char wraps", Field(T::pftChar, "X").Chars('a', 'c'), "c", 1, true, "a"},
        {"char stops", Field(T::pftChar, "X").Chars('a', 'c'), "c", 1, false, "c"},
        {"boolean toggles", Field(T::pftBoolean, "B"), "T", 1, false, "F"},
        {"yes/no toggles", Field(T::pftYesNo, "Y"), "N", -1, false, "Y"},
        {"string does not step", Field(T::pftString, "XXX"), "abc", 1, false, std::nullopt},
        {"no number does not step", Field(T::pftWord, "999"), "1a", 1, false, std::nullopt},
        {"date across the year's end", Field(T::pftDate, "dd/mm/yyyy"), "31/12/1999", 1, false, "01/01/2000"},
        {"date into a leap day", Field(T::pftDate, "dd/mm/yyyy"), "28/02/2000", 1, false, "29/02/2000"},
        {"date back across a month's end", Field(T::pftDate, "dd/mm/yyyy"), "01/03/2021", -1, false, "28/02/2021"},
        {"date by a week", Field(T::pftDate, "dd/mm/yyyy"), "28/12/2020", 7, false, "04/01/2021"},
        {"blank date does not step", Field(T::pftDate, "dd/mm/yyyy"), "  /  /    ", 1, false, std::nullopt},
        {"time by seconds", Field(T::pftTime, "hh:mm:ss"), "10:00:00", 90, false, "10:01:30"},
        {"time stops at midnight", Field(T::pftTime, "hh:mm:ss"), "23:59:59", 1, false, "23:59:59"},
        {"time wraps past midnight", Field(T::pftTime, "hh:mm:ss"), "23:59:59", 1, true, "00:00:00"},
        {"time wraps back past midnight", Field(T::pftTime, "hh:mm:ss"), "00:00:00", -1, true, "23:59:59"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TPictureTypeContext context = With(c.field);
        EXPECT_EQ(StepPictureText(context, c.text, c.text, c.delta, c.wrap), c.result);
    }
}

} // namespace
} // namespace kx::widgets
