// The set's international settings: regional values read from a real settings file and from the C locale,
// the picture builders, dates and times to text and back, the primitives, the buffer forms' limits, and
// following a broadcast regional change.
#include "app/widgets/base/ZivIntlSup.h"

#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/RegionalSettings.h"
#include "framework/Windows.h"
#include "platform/SettingsStore.h"
#include "tests/support/RegionalStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestLocales.h"

#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx::widgets {
namespace {

using kx::test::kRegionalKey;
using kx::test::RegionalStoreTest;
using kx::test::ScopedEnvironment;
using kx::test::TestLocales;

// A settings folder of the test's own, the C locale, and the framework's values read under them (English
// names, the 24-hour clock).
class ZivIntlSupTest : public RegionalStoreTest {
protected:
    // The member locale_ is built before this body runs, so the framework reads its values with
    // the C locale already in force.
    ZivIntlSupTest() { fw::ReloadRegionalSettings(); }

    // Stays in force for the whole test; the test of installed locales lays another LC_ALL over it
    // block by block.
    ScopedEnvironment locale_{"LC_ALL", "C"};
};

TEST_F(ZivIntlSupTest, WithoutStoredValuesTheDefaultsHold) {
    TZivIntlSup intl;
    // Following changes is off at first, and the window for it exists only once it is turned on.
    EXPECT_FALSE(intl.GetAutoUpdate());
    EXPECT_EQ(intl.NotificationWindow(), 0u);
    EXPECT_EQ(intl.DecimalChar, '.');
    EXPECT_EQ(intl.CommaChar, ',');
    EXPECT_EQ(intl.CurrencyDigits, 2);
    EXPECT_EQ(intl.NegCurrencyFormat, 0);
    EXPECT_EQ(intl.ListChar, ',');
    EXPECT_EQ(intl.GetCountry(), "");
    // Both texts hold the symbol whatever the format. CurrencyFormat decides which of them a
    // picture uses and which one gets a space.
    EXPECT_EQ(intl.GetCurrencyLtStr(), "$");
    EXPECT_EQ(intl.GetCurrencyRtStr(), "$");
    EXPECT_EQ(intl.CurrencyFormat, 0);
    EXPECT_FALSE(intl.HourLeadingZero);
    EXPECT_FALSE(intl.TwelveHour);
    EXPECT_EQ(intl.TimeSepChar, ':');
    EXPECT_EQ(intl.SlashChar, '/');
    EXPECT_EQ(intl.AmString, "AM");
    EXPECT_EQ(intl.PmString, "PM");
    // Pictures use the set's own letters: n for month names, w for weekday names, and upper case
    // for a field padded with spaces.
    EXPECT_EQ(intl.ShortDatePicture, "MM/dd/yy");
    EXPECT_EQ(intl.LongDatePicture, "wwww, nnnn dd, yyyy");
    // The joined text is empty only if all three parts are.
    EXPECT_EQ(intl.LongDateSub1 + intl.LongDateSub2 + intl.LongDateSub3, "");
    EXPECT_EQ(std::string({intl.YesChar, intl.NoChar, intl.TrueChar, intl.FalseChar}), "YNTF");
}

TEST_F(ZivIntlSupTest, StoredValuesAreReadCutAndChecked) {
    // One row: the values to store and the checks to run on an object built after they are stored.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> values;
        std::function<void(const TZivIntlSup&)> check;
    };
    // Longer than any of the capacities checked below, so that each text built with it must be
    // cut.
    const std::string longText(300, 'x');
    const Case cases[] = {
        {"separators",
         {{"sDecimal", ",;"}, {"sThousand", "."}, {"sList", ";"}, {"sTime", "."}, {"sDate", "-"}},
         [](const TZivIntlSup& i) {
             // A separator is a single character, so only the comma of ",;" is taken.
             EXPECT_EQ(std::string({i.DecimalChar, i.CommaChar, i.ListChar, i.TimeSepChar, i.SlashChar}), ",.;.-");
         }},
        {"equal separators go back to the defaults",
         {{"sDecimal", ","}, {"sThousand", ","}},
         [](const TZivIntlSup& i) {
             // With one character for both jobs a number could not be read back, so the pair is
             // given up together: '.' and ',' return although ',' was stored for both.
             EXPECT_EQ(std::string({i.DecimalChar, i.CommaChar}), ".,");
         }},
        {"currency before the number with a space",
         {{"sCurrency", "$"}, {"iCurrency", "2"}},
         [](const TZivIntlSup& i) {
             // Format 2 puts the symbol before the number with a space, so the space is added to
             // the end of the left text only.
             EXPECT_EQ(i.GetCurrencyLtStr(), "$ ");
             EXPECT_EQ(i.GetCurrencyRtStr(), "$");
         }},
        {"currency after the number with a space",
         {{"sCurrency", "$"}, {"iCurrency", "3"}},
         [](const TZivIntlSup& i) {
             EXPECT_EQ(i.GetCurrencyLtStr(), "$");
             // Format 3 is the mirror of format 2: the space goes in front of the symbol, in the
             // right text only.
             EXPECT_EQ(i.GetCurrencyRtStr(), " $");
             EXPECT_EQ(i.CurrencyFormat, 3);
         }},
        {"texts cut to their capacity",
         {{"sCurrency", "EURO12"},
          {"iCurrency", "2"},
          {"s1159", "morning"},
          {"s2359", "afternoon"},
          {"sCountry", longText},
          {"sShortDate", "dd/MM/yyyy" + longText},
          {"sLongDate", "dddd, MMMM dd, yyyy" + longText}},
         [](const TZivIntlSup& i) {
             // The symbol is cut to five characters. Format 2 would add a space after it, but the
             // cut text already fills the capacity, so none appears.
             EXPECT_EQ(i.GetCurrencyLtStr(), "EURO1");
             EXPECT_EQ(i.GetCurrencyRtStr(), "EURO1");
             EXPECT_EQ(i.AmString, "morni");
             EXPECT_EQ(i.PmString, "after");
             // The limits differ by field: 255 characters for the country, 29 for the short date
             // and 39 for the long date.
             EXPECT_EQ(i.GetCountry().size(), 255u);
             EXPECT_EQ(i.ShortDatePicture.size(), 29u);
             EXPECT_EQ(i.LongDatePicture.size(), 39u);
         }},
        {"numbers in range",
         {{"iCurrDigits", "0"}, {"iNegCurr", "10"}, {"iCurrency", "1"}, {"iTLZero", "1"}},
         [](const TZivIntlSup& i) {
             // 0 decimals is a value of its own and must not be taken for a missing one. 10 is the
             // highest negative format accepted.
             EXPECT_EQ(i.CurrencyDigits, 0);
             EXPECT_EQ(i.NegCurrencyFormat, 10);
             EXPECT_EQ(i.CurrencyFormat, 1);
             EXPECT_TRUE(i.HourLeadingZero);
         }},
        {"numbers out of range or missing",
         {{"iCurrDigits", "x"}, {"iNegCurr", "11"}, {"iCurrency", "4"}, {"iTLZero", ""}},
         [](const TZivIntlSup& i) {
             // 11 and 4 are one above the highest format accepted, and "x" is no number. Each
             // field falls back to its own default, which is 2 for the digits and 0 for the
             // formats.
             EXPECT_EQ(i.CurrencyDigits, 2);
             EXPECT_EQ(i.NegCurrencyFormat, 0);
             EXPECT_EQ(i.CurrencyFormat, 0);
             EXPECT_FALSE(i.HourLeadingZero);
         }},
        {"negative numbers",
         {{"iNegCurr", "-1"}, {"iCurrency", "-3"}, {"iCurrDigits", "-2"}},
         [](const TZivIntlSup& i) {
             // Numbers below zero lead to the same defaults as those that are too high.
             EXPECT_EQ(i.NegCurrencyFormat, 0);
             EXPECT_EQ(i.CurrencyFormat, 0);
             EXPECT_EQ(i.CurrencyDigits, 2);
         }},
        {"empty texts",
         {{"sDecimal", ""}, {"sTime", ""}, {"sShortDate", ""}, {"sLongDate", ""}, {"s1159", ""}, {"sCurrency", ""}},
         [](const TZivIntlSup& i) {
             // An empty separator or picture cannot be used, so the default replaces it. An empty
             // morning text or currency symbol has a meaning, namely that nothing is shown, and is
             // therefore kept.
             EXPECT_EQ(i.DecimalChar, '.');
             EXPECT_EQ(i.TimeSepChar, ':');
             EXPECT_EQ(i.ShortDatePicture, "MM/dd/yy");
             EXPECT_EQ(i.LongDatePicture, "wwww, nnnn dd, yyyy");
             EXPECT_EQ(i.AmString, "");
             EXPECT_EQ(i.GetCurrencyLtStr(), "");
         }},
        {"short date written with the date separator",
         {{"sDate", "."}, {"sShortDate", "dd.MM.yyyy"}},
         [](const TZivIntlSup& i) { EXPECT_EQ(i.ShortDatePicture, "dd/MM/yyyy"); }},
        {"short date with month names",
         {{"sDate", "-"}, {"sShortDate", "dd-MMM-yy"}},
         [](const TZivIntlSup& i) { EXPECT_EQ(i.ShortDatePicture, "dd/nnn/yy"); }},
        {"long date separators get a space",
         {{"sLongDate", "d.M.yyyy"}},
         [](const TZivIntlSup& i) { EXPECT_EQ(i.LongDatePicture, "d. M. yyyy"); }},
        {"long date quoted texts",
         {{"sLongDate", "d 'de' MMMM 'de' yyyy"}},
         [](const TZivIntlSup& i) {
             // A quoted text leaves a run of the same length in the picture, f for the first and g
             // for the second, and the text itself goes to the matching LongDateSub field. The
             // month name's M turns to n.
             EXPECT_EQ(i.LongDatePicture, "d ff nnnn gg yyyy");
             EXPECT_EQ(i.LongDateSub1, "de");
             EXPECT_EQ(i.LongDateSub2, "de");
             EXPECT_EQ(i.LongDateSub3, "");
         }},
        {"long date quoted texts cut, a doubled quote kept",
         {{"sLongDate", "'Today''s'dd'a''b'yy'c'-'q'"}},
         [](const TZivIntlSup& i) {
             // A fourth quoted text stays as plain characters.
             EXPECT_EQ(i.LongDatePicture, "fffffddgggyyh-q");
             // "Today's" has seven characters and is cut to five, which gives the run fffff. The
             // doubled quote in the second text counts as one character, so a'b takes three
             // positions, ggg.
             EXPECT_EQ(i.LongDateSub1, "Today");
             EXPECT_EQ(i.LongDateSub2, "a'b");
             EXPECT_EQ(i.LongDateSub3, "c");
         }},
        {"pictures without date letters",
         {{"sShortDate", "--"}, {"sLongDate", "::"}},
         [](const TZivIntlSup& i) {
             // A picture is replaced only when it is empty; one without date letters is kept as it
             // stands.
             EXPECT_EQ(i.ShortDatePicture, "--");
             EXPECT_EQ(i.LongDatePicture, "::");
         }},
    };
    for (const Case& c : cases) {
        // The checks run inside lambdas, so without this trace a failure would not tell which row
        // it belongs to.
        SCOPED_TRACE(c.name);
        // Values left from the row before would otherwise be read again by this one.
        ClearStored();
        for (const auto& [name, value] : c.values) {
            Write(name, value);
        }
        // The constructor reads the store, so the object must be built after the values are
        // written.
        TZivIntlSup intl;
        c.check(intl);
    }
}

TEST_F(ZivIntlSupTest, NumbersStoredAsNumbersAndTheTwelveHourClock) {
    // The value is stored as a number here, not as text as in the table above, and both kinds must
    // be readable.
    ASSERT_TRUE(platform::SettingsStore::CurrentUser().WriteValue(kRegionalKey, "iNegCurr", uint32_t{5}));
    // The framework's long time format decides the clock.
    Write("sTimeFormat", "hh:nn:ss AMPM");
    // The clock comes from the framework's own copy of the settings, so that copy must be renewed
    // after the write and before the object is built.
    fw::ReloadRegionalSettings();
    TZivIntlSup intl;
    EXPECT_EQ(intl.NegCurrencyFormat, 5);
    EXPECT_TRUE(intl.TwelveHour);
    // No leading zero was stored, which gives "Hh", and the two-letter texts AM and PM give a run
    // of two t.
    EXPECT_EQ(intl.InternationalTime(true), "Hh:mm:ss tt");
}

TEST_F(ZivIntlSupTest, PictureBuilders) {
    TZivIntlSup intl;
    struct DateCase {
        const char* name;
        const char* shortPicture;
        bool forceCentury;
        const char* expected;
    };
    // Day and month runs of one letter grow to two, while a month name keeps its length. The year
    // gets four letters if the century is forced and two if not, so a long year is also shortened.
    for (const DateCase& c :
         {DateCase{"runs widened", "M/d/yy", false, "MM/dd/yy"}, DateCase{"century", "M/d/yy", true, "MM/dd/yyyy"},
          DateCase{"long year shortened", "dd/nnn/yyyy", false, "dd/nnn/yy"},
          DateCase{"year first", "yyyy/M/d", true, "yyyy/MM/dd"}, DateCase{"no date letters", "--", true, "--"}}) {
        // The builder works from the field as it stands now, so a picture can be set without going
        // through the store.
        intl.ShortDatePicture = c.shortPicture;
        EXPECT_EQ(intl.InternationalDate(c.forceCentury), c.expected) << c.name;
    }

    struct LongCase {
        const char* name;
        const char* longPicture;
        bool shortNames;
        bool excludeDOW;
        const char* expected;
    };
    // The longest English names, "Wednesday" and "September", have nine letters.
    for (const LongCase& c : {
             // Runs of four letters stand for full names and grow to the longest one, or shrink to
             // three for short names. Leaving out the weekday drops its run and the separator
             // after it, so "wwww, " goes. If the weekday comes last, the ", " before it stays. A
             // year of two letters is widened to four.
             LongCase{"full names", "wwww, nnnn dd, yyyy", false, false, "wwwwwwwww, nnnnnnnnn dd, yyyy"},
             LongCase{"short names", "wwww, nnnn dd, yyyy", true, false, "www, nnn dd, yyyy"},
             LongCase{"no weekday", "wwww, nnnn dd, yyyy", false, true, "nnnnnnnnn dd, yyyy"},
             LongCase{"short, no weekday", "wwww, nnnn dd, yyyy", true, true, "nnn dd, yyyy"},
             LongCase{"weekday last", "yyyy. nnnn d., wwww", false, true, "yyyy. nnnnnnnnn dd., "},
             LongCase{"numbers only", "d. M. yy", false, false, "dd. MM. yyyy"},
             LongCase{"names of three kept", "www nnn d", false, false, "www nnn dd"},
             LongCase{"quoted texts", "d ff nnnn gg yyyy", false, false, "dd ff nnnnnnnnn gg yyyy"},
         }) {
        intl.LongDatePicture = c.longPicture;
        EXPECT_EQ(intl.InternationalLongDate(c.shortNames, c.excludeDOW), c.expected) << c.name;
    }

    struct TimeCase {
        const char* name;
        bool leadingZero;
        bool twelveHour;
        const char* am;
        const char* pm;
        bool showSeconds;
        const char* expected;
    };
    // "hh" shows a leading zero and "Hh" leaves the tens blank. The run of t is as long as the
    // longer text, so "a.m." with "pm" gives four. With both texts empty the run and the space
    // before it are left out, even on a 12-hour clock.
    for (const TimeCase& c : {
             TimeCase{"24-hour", true, false, "AM", "PM", true, "hh:mm:ss"},
             TimeCase{"no leading zero", false, false, "AM", "PM", true, "Hh:mm:ss"},
             TimeCase{"no seconds", false, false, "AM", "PM", false, "Hh:mm"},
             TimeCase{"12-hour", true, true, "AM", "PM", false, "hh:mm tt"},
             TimeCase{"the longer text sets the width", true, true, "a.m.", "pm", true, "hh:mm:ss tttt"},
             TimeCase{"12-hour without texts", true, true, "", "", true, "hh:mm:ss"},
         }) {
        intl.HourLeadingZero = c.leadingZero;
        intl.TwelveHour = c.twelveHour;
        intl.AmString = c.am;
        intl.PmString = c.pm;
        EXPECT_EQ(intl.InternationalTime(c.showSeconds), c.expected) << c.name;
    }
}

TEST_F(ZivIntlSupTest, CurrencyPictures) {
    // places counts the digits before the point without the separators, so 7 places with commas
    // give "#,###,###".
    struct Case {
        const char* name;
        uint8_t places;
        bool floatCurrency;
        bool commas;
        bool negativeMarks;
        uint8_t digits;
        uint8_t format;
        uint8_t negative;
        const char* left;
        const char* right;
        std::string expected;
    };
    // In the results c stands for a symbol before the number and C for one after it, one letter
    // for each character of the text, so "kr " gives ccc and " $" gives CC. A floating symbol
    // shows as $ and needs a format with the symbol in front.
    const Case cases[] = {
        {"separators and decimals", 7, false, true, false, 2, 0, 0, "$", "$", "c#,###,###.##"},
        {"no places", 0, false, true, true, 2, 0, 0, "$", "$", ""},
        {"without separators", 7, false, false, false, 2, 0, 0, "$", "$", "c#######.##"},
        {"ten places", 10, false, true, false, 0, 0, 1, "$", "$", "c#,###,###,###"},
        {"floating symbol", 4, true, true, false, 2, 0, 1, "$", "$", "$#,###.##"},
        {"floating needs the symbol before", 4, true, true, false, 2, 1, 1, "$", "$", "#,###.##C"},
        {"symbol after with a space", 3, false, false, false, 2, 3, 1, "$", " $", "###.##CC"},
        {"wide symbol before", 3, false, false, false, 0, 2, 1, "kr ", "kr", "ccc###"},
        {"trailing minus of form 6", 3, false, false, false, 2, 0, 6, "$", "$", "c###.##g"},
        {"parentheses of form 0", 3, false, false, true, 2, 0, 0, "$", "$", "c###.##p"},
        {"parentheses of form 4", 3, false, false, true, 2, 1, 4, "$", "$", "###.##Cp"},
        {"trailing minus after the symbol", 3, false, false, true, 2, 1, 3, "$", "$", "###.##Cg"},
        {"no trailing minus with the symbol before", 3, false, false, true, 2, 0, 3, "$", "$", "c###.##"},
        {"other forms add nothing", 3, false, false, true, 2, 0, 1, "$", "$", "c###.##"},
        {"widest cut to 255", 255, false, true, true, 9, 0, 6, "$", "$", ""}, // checked below
    };
    // A new object for each row, so that no field carries over from the row before.
    for (const Case& c : cases) {
        TZivIntlSup intl;
        // The negative form decides the ending. Form 6 adds g even with negativeMarks off. With it
        // on, forms 0 and 4 add p, form 3 adds g only if the symbol stands after the number, and
        // form 1 adds nothing.
        intl.CurrencyDigits = c.digits;
        intl.CurrencyFormat = c.format;
        intl.NegCurrencyFormat = c.negative;
        intl.SetCurrencyLtStr(c.left);
        intl.SetCurrencyRtStr(c.right);
        const std::string picture =
            intl.InternationalCurrency('#', c.places, c.floatCurrency, c.commas, c.negativeMarks);
        // The full picture would have 1 + 247 + 1 + 9 + 1 = 259 characters, four too many.
        if (c.places == 255) {
            // 247 positions, the point, nine decimals, the mark and the symbol: cut to 255.
            EXPECT_EQ(picture.size(), 255u) << c.name;
            // The front is intact, so the cut falls on the right end.
            EXPECT_EQ(picture.substr(0, 6), "c###,#") << c.name;
            std::array<char, IntlBufferSize> buffer{};
            // The buffer form must give the same text, which needs room for 255 characters and the
            // terminator.
            intl.InternationalCurrencyPChar(buffer.data(), buffer.size(), '#', c.places, c.floatCurrency, c.commas,
                                            c.negativeMarks);
            EXPECT_EQ(std::string(buffer.data()), picture) << c.name;
            // This row's expected text is empty, so the comparison below would fail for it.
            continue;
        }
        EXPECT_EQ(picture, c.expected) << c.name;
    }
    TZivIntlSup intl;
    // The setter cuts to five characters, just as reading from the store does.
    intl.SetCurrencyLtStr("EURO12");
    EXPECT_EQ(intl.GetCurrencyLtStr(), "EURO1");
}

TEST_F(ZivIntlSupTest, DatesToText) {
    TZivIntlSup intl;
    struct Case {
        const char* name;
        const char* picture;
        int day;
        int month;
        int year;
        bool pack;
        int epoch;
        char slash;
        const char* expected;
    };
    // Upper-case fields are padded with spaces and lower-case ones with zeros, so July is " 7"
    // under MM and "07" under mm; packing removes the spaces. With epoch 1990, two-digit years
    // from 90 up fall in the 1900s and lower ones in the 2000s: 95 gives 1995 and 5 gives 2005.
    // Names are padded or cut to their run, and a month of 13 leaves its run blank.
    const Case cases[] = {
        {"upper-case month padded with a space", "dd/MM/yy", 5, 7, 1999, false, 0, '/', "05/ 7/99"},
        {"packed", "dd/MM/yy", 5, 7, 1999, true, 0, '/', "05/7/99"},
        {"date separator", "dd/mm/yy", 5, 7, 1999, false, 0, '.', "05.07.99"},
        {"epoch puts 95 in the 1900s", "mm/dd/yyyy", 5, 7, 95, false, 1990, '/', "07/05/1995"},
        {"epoch puts 5 in the 2000s", "mm/dd/yyyy", 5, 7, 5, false, 1990, '/', "07/05/2005"},
        {"epoch year itself", "mm/dd/yyyy", 5, 7, 90, false, 1990, '/', "07/05/1990"},
        {"names padded", "wwwwwwwww, nnnnnnnnn dd, yyyy", 5, 7, 1999, false, 0, '/', "Monday   , July      05, 1999"},
        {"names packed", "wwwwwwwww, nnnnnnnnn dd, yyyy", 5, 7, 1999, true, 0, '/', "Monday, July 05, 1999"},
        {"names in capitals, cut", "WWW NNN dd", 5, 7, 1999, false, 0, '/', "MON JUL 05"},
        {"no month of 13", "nnn dd", 5, 13, 1999, false, 0, '/', "    05"},
        {"quoted texts", "dd ff nnnnnnnnn gg yyyy", 5, 7, 1999, true, 0, '/', "05 de July de 1999"},
        {"no date letters", "--", 5, 7, 1999, true, 0, '/', "--"},
        {"upper-case year padded", "YYYYYY", 5, 7, 1999, false, 0, '/', "  1999"},
    };
    // Supplies the words for the runs f and g; rows without those letters are not affected.
    intl.LongDateSub1 = "de";
    intl.LongDateSub2 = "de";
    for (const Case& c : cases) {
        // Set for every row, because the picture's '/' is written as this character.
        intl.SlashChar = c.slash;
        EXPECT_EQ(intl.DMYtoDateString(c.picture, c.day, c.month, c.year, c.pack, c.epoch), c.expected) << c.name;
        std::array<char, IntlBufferSize> buffer{};
        // The string form and the buffer form must agree on each row.
        intl.DMYtoDatePChar(buffer.data(), buffer.size(), c.picture, c.day, c.month, c.year, c.pack, c.epoch);
        EXPECT_STREQ(buffer.data(), c.expected) << c.name;
    }

    intl.SlashChar = '/';
    // 0 is a real date, the first day of 1600, and must not be treated as a missing one.
    EXPECT_EQ(intl.DateToDateString("dd/mm/yyyy", 0, false), "01/01/1600");
    EXPECT_EQ(intl.DateToDateString("dd/mm/yy", DMYtoStDate(5, 7, 1999, 0), true), "05/07/99");
    // With no date the fields turn blank but the separators stay, and the blanks are not packed
    // away although packing is asked for.
    EXPECT_EQ(intl.DateToDateString("dd/mm/yy", BadDate, true), "  /  /  ");
    // The first number past the range is handled like BadDate.
    EXPECT_EQ(intl.DateToDateString("dd/mm/yy", MaxDate + 1, true), "  /  /  ");
    // The weekday, month and day runs and the spaces between them make 4 + 1 + 2 + 1 + 2 + 1 = 11
    // blanks. The quoted text does not depend on the date, so it is still written.
    EXPECT_EQ(intl.DateToDateString("WWWW nn dd ff", BadDate, false), "           de");
    intl.SlashChar = '.';
    EXPECT_EQ(intl.DateToDateString("dd/mm/yy", BadDate, false), "  .  .  ");

    EXPECT_EQ(intl.DayOfWeekToString(0), "Sunday");
    // Weekdays run from 0 to 6 and months from 1 to 12. A number outside gives an empty text.
    EXPECT_EQ(intl.DayOfWeekToString(7), "");
    EXPECT_EQ(intl.DayOfWeekToString(-1), "");
    EXPECT_EQ(intl.MonthToString(12), "December");
    EXPECT_EQ(intl.MonthToString(0), "");
    EXPECT_EQ(intl.MonthToString(13), "");
    // The year depends on the clock, so only its length can be compared.
    const std::string today = intl.CurrentDateString("yyyy", false);
    EXPECT_EQ(today.size(), 4u);
}

TEST_F(ZivIntlSupTest, TextToDates) {
    TZivIntlSup intl;
    // These two are globals that stand in for fields the picture lacks. They are saved because
    // other tests may read them.
    const int savedMonth = DefaultMonth;
    const int savedYear = DefaultYear;
    DefaultMonth = 6;
    DefaultYear = 2001;
    struct Case {
        const char* name;
        const char* picture;
        std::string text;
        int epoch;
        bool valid;
        int day;
        int month;
        int year;
    };
    // A field that cannot be read comes back as -1, and a missing one takes its default, which is
    // 1 for the day. Fields are still filled in when the date is refused, as with 31 February. The
    // year is returned as typed: with epoch 1950, 99 counts as valid but stays 99. Without an
    // epoch it is refused.
    const Case cases[] = {
        {"two-digit year in the epoch's window", "dd/MM/yy", "05/ 7/99", 1950, true, 5, 7, 99},
        {"full date", "dd/mm/yyyy", "31/12/1999", 0, true, 31, 12, 1999},
        {"no 31 February", "dd/mm/yyyy", "31/02/1999", 0, false, 31, 2, 1999},
        {"blank", "dd/mm/yyyy", "  /  /    ", 0, false, -1, -1, -1},
        {"wrong length", "dd/mm/yyyy", "1/1/2000", 0, false, 0, 0, 0},
        {"month name", "dd-nnn-yyyy", "05-jul-1999", 0, true, 5, 7, 1999},
        {"unknown month name", "dd-nnn-yyyy", "05-xyz-1999", 0, false, 5, -1, 1999},
        {"not a number", "dd/mm/yyyy", "ab/07/1999", 0, false, -1, 7, 1999},
        {"default year", "dd/mm", "05/07", 0, true, 5, 7, 2001},
        {"default month and day", "yyyy", "1999", 0, true, 1, 6, 1999},
        {"two-digit year without an epoch", "yy", "99", 0, false, 1, 6, 99},
        {"text over 255 characters", "dd", std::string(300, '1'), 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int day = 0;
        int month = 0;
        int year = 0;
        EXPECT_EQ(intl.DateStringToDMY(c.picture, c.text, day, month, year, c.epoch), c.valid) << c.name;
        // If the lengths of text and picture differ, only the result is checked, not the three
        // numbers.
        if (c.text.size() == std::strlen(c.picture)) {
            EXPECT_EQ(day, c.day) << c.name;
            EXPECT_EQ(month, c.month) << c.name;
            EXPECT_EQ(year, c.year) << c.name;
        }
        // The three variables still hold the first call's numbers here, so only the result is
        // compared.
        EXPECT_EQ(intl.DatePCharToDMY(c.picture, c.text.c_str(), day, month, year, c.epoch), c.valid) << c.name;
    }
    EXPECT_EQ(intl.DateStringToDate("dd/mm/yyyy", "01/01/1600", 0), 0);
    // Here the epoch does reach the result: 99 with epoch 1950 is the same date as one made from
    // 1999.
    EXPECT_EQ(intl.DatePCharToDate("dd/mm/yy", "05/07/99", 1950), DMYtoStDate(5, 7, 1999, 0));
    EXPECT_EQ(intl.DateStringToDate("dd/mm/yyyy", "31/02/1999", 0), BadDate);

    struct BlankCase {
        const char* name;
        const char* picture;
        const char* text;
        bool blank;
    };
    // Only positions under date letters count. Separators are passed over, positions past the end
    // of the text count as blank, and a picture without date letters is blank whatever the text
    // holds.
    for (const BlankCase& c :
         {BlankCase{"blanks", "dd/mm/yy", "  /  /  ", true},
          BlankCase{"one field filled", "dd/mm/yy", "05/  /  ", false},
          BlankCase{"shorter than the picture", "dd/mm/yy", "  /", true},
          BlankCase{"no date letters", "---", "---", true}, BlankCase{"month name filled", "nnn dd", "jul   ", false},
          BlankCase{"month name blank", "nnn yy", "      ", true}}) {
        EXPECT_EQ(intl.DateStringIsBlank(c.picture, c.text), c.blank) << c.name;
        EXPECT_EQ(intl.DatePCharIsBlank(c.picture, c.text), c.blank) << c.name;
    }

    struct MonthCase {
        const char* name;
        std::string text;
        int width;
        int month;
    };
    // width is the number of letters compared with each month name, ignoring case. "ma" with 2
    // fits both March and May, and the first one wins. "Jan" with 7 is compared with the whole of
    // "January" and fails. No match gives 0, which is no month number.
    for (const MonthCase& c : {MonthCase{"short name", "jan", 3, 1}, MonthCase{"unknown", "xyz", 3, 0},
                               MonthCase{"full name", "JANUARY", 7, 1}, MonthCase{"padded", "Jan", 7, 0},
                               MonthCase{"first match wins", "ma", 2, 3}, MonthCase{"no width", "jan", 0, 0},
                               MonthCase{"over 255 characters", std::string(300, 'j'), 300, 0}}) {
        EXPECT_EQ(intl.MonthStringToMonth(c.text, c.width), c.month) << c.name;
        EXPECT_EQ(intl.MonthPCharToMonth(c.text.c_str(), c.width), c.month) << c.name;
    }
    // A failed EXPECT does not leave the test, so the globals are put back in that case too.
    DefaultMonth = savedMonth;
    DefaultYear = savedYear;
}

TEST_F(ZivIntlSupTest, TimesToText) {
    TZivIntlSup intl;
    struct Case {
        const char* name;
        const char* picture;
        TStTime time;
        bool pack;
        const char* am;
        const char* pm;
        char separator;
        const char* expected;
    };
    // A time is the number of seconds since midnight: 22 * 3600 + 30 * 60 = 81000.
    const TStTime halfPastTen = HMStoStTime(22, 30, 0);
    // The hour changes to the 12-hour form only if the picture has a run of t and the texts are
    // not both empty. Thus 22:30 becomes 10:30 with PM, hour 0 becomes 12, and "hh:mm" alone keeps
    // 00. A text shorter than its run is padded, and packing removes a blank run with the space
    // before it. An invalid time blanks the fields and keeps the separators.
    const Case cases[] = {
        {"midnight", "hh:mm:ss", 0, false, "AM", "PM", ':', "00:00:00"},
        {"hour without its tens zero", "Hh:mm:ss", HMStoStTime(5, 3, 9), false, "AM", "PM", ':', " 5:03:09"},
        {"packed", "Hh:mm:ss", HMStoStTime(5, 3, 9), true, "AM", "PM", ':', "5:03:09"},
        {"both hour digits filled", "Hh:mm:ss", HMStoStTime(15, 0, 0), false, "AM", "PM", ':', "15:00:00"},
        {"afternoon", "hh:mm tt", halfPastTen, false, "AM", "PM", ':', "10:30 PM"},
        {"hour 0 shows 12", "hh:mm tt", HMStoStTime(0, 5, 0), false, "AM", "PM", ':', "12:05 AM"},
        {"noon", "hh:mm tt", HMStoStTime(12, 0, 0), false, "AM", "PM", ':', "12:00 PM"},
        {"no AM/PM run keeps the hour", "hh:mm", 0, false, "AM", "PM", ':', "00:00"},
        {"24 hours without texts", "hh:mm tt", halfPastTen, false, "", "", ':', "22:30   "},
        {"blank AM/PM run packed away", "hh:mm tt", halfPastTen, true, "", "", ':', "22:30"},
        {"text shorter than the run", "hh:mm ttt", HMStoStTime(9, 0, 0), false, "AM", "PM", ':', "09:00 AM "},
        {"longer texts", "hh:mm tttt", HMStoStTime(9, 0, 0), true, "a.m.", "p.m.", ':', "09:00 a.m."},
        {"time separator", "hh:mm", halfPastTen, false, "AM", "PM", '.', "22.30"},
        {"no time", "hh:mm:ss", BadTime, true, "AM", "PM", ':', "  :  :  "},
        {"no time, no morning text", "hh:mm tt", BadTime, false, "", "PM", ':', "  :     "},
        {"out of range", "hh:mm", SecondsInDay, false, "AM", "PM", ':', "  :  "},
    };
    for (const Case& c : cases) {
        // These three are set for every row, so the rows do not depend on their order.
        intl.AmString = c.am;
        intl.PmString = c.pm;
        intl.TimeSepChar = c.separator;
        EXPECT_EQ(intl.TimeToTimeString(c.picture, c.time, c.pack), c.expected) << c.name;
        std::array<char, IntlBufferSize> buffer{};
        intl.TimeToTimePChar(buffer.data(), buffer.size(), c.picture, c.time, c.pack);
        EXPECT_STREQ(buffer.data(), c.expected) << c.name;
    }
    intl.TimeSepChar = ':';
    intl.AmString = "vorm";
    intl.PmString = "nachm";
    // The object's own texts are passed over in favour of A and P. A picture without a run of t
    // gets one letter added at the end, and a run of two shows AM or PM in full.
    EXPECT_EQ(intl.TimeToAmPmString("hh:mm", halfPastTen, false), "10:30P");
    EXPECT_EQ(intl.TimeToAmPmString("hh:mm tt", HMStoStTime(9, 15, 0), false), "09:15 AM");
    // The time itself changes, but this picture gives eight characters at any hour.
    EXPECT_EQ(intl.CurrentTimeString("hh:mm:ss", false).size(), 8u);
}

TEST_F(ZivIntlSupTest, TextToTimes) {
    TZivIntlSup intl;
    struct Case {
        const char* name;
        const char* picture;
        const char* text;
        bool valid;
        int hours;
    };
    // With an AM/PM run the hour must lie between 1 and 12: 12 AM is read as 0, 12 PM stays 12,
    // and 13 PM and 0 AM are refused with -1. A run of one letter needs only the first letter.
    // Without the run, 25 is refused but still handed back in hours.
    const Case cases[] = {
        {"afternoon", "hh:mm tt", "10:30 PM", true, 22},
        {"midnight", "hh:mm tt", "12:00 AM", true, 0},
        {"noon", "hh:mm tt", "12:00 PM", true, 12},
        {"13 in the afternoon", "hh:mm tt", "13:00 PM", false, -1},
        {"0 in the morning", "hh:mm tt", "00:00 AM", false, -1},
        {"case ignored", "hh:mm tt", "10:30 pm", true, 22},
        {"unknown text", "hh:mm tt", "10:30 XM", false, -1},
        {"no text", "hh:mm tt", "10:30   ", false, -1},
        {"one letter", "hh:mm t", "10:30 P", true, 22},
        {"out of range", "hh:mm", "25:61", false, 25},
        {"blank", "hh:mm", "  :  ", false, -1},
        {"wrong length", "hh:mm", "1:30", false, 0},
        {"hour with a space", "Hh:mm", " 9:05", true, 9},
        {"seconds", "hh:mm:ss", "23:59:59", true, 23},
    };
    for (const Case& c : cases) {
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        EXPECT_EQ(intl.TimeStringToHMS(c.picture, c.text, hours, minutes, seconds), c.valid) << c.name;
        // As with dates, the hour is compared only if text and picture are equally long.
        if (std::strlen(c.text) == std::strlen(c.picture)) {
            EXPECT_EQ(hours, c.hours) << c.name;
        }
        EXPECT_EQ(intl.TimePCharToHMS(c.picture, c.text, hours, minutes, seconds), c.valid) << c.name;
    }
    EXPECT_EQ(intl.TimeStringToTime("hh:mm:ss", "01:00:00"), 3600);
    EXPECT_EQ(intl.TimePCharToTime("hh:mm tt", "10:30 PM"), HMStoStTime(22, 30, 0));
    // A refused text gives BadTime, so a caller must check for it before using the number.
    EXPECT_EQ(intl.TimeStringToTime("hh:mm", "25:61"), BadTime);
    // Without both texts the AM/PM run is not read.
    intl.AmString = "";
    // Read as a 12-hour text, both the hour 22 and the letters xx would be refused, so the valid
    // result shows that the run was skipped.
    EXPECT_EQ(intl.TimeStringToTime("hh:mm tt", "22:30 xx"), HMStoStTime(22, 30, 0));
}

TEST_F(ZivIntlSupTest, Primitives) {
    TZivIntlSup intl;
    struct MergeCase {
        const char* name;
        const char* picture;
        char letter;
        int value;
        const char* expected;
    };
    // The letter finds its run in either case, but the case of each position decides its padding:
    // in "Hh" the tens turn blank and the units keep their digit. Digits are placed from the
    // right, so 1999 in "yy" leaves 99. Names fill from the left and are cut or padded. Without
    // the letter the picture stays unchanged, and a second run is not touched.
    for (const MergeCase& c : {
             MergeCase{"tens blank, units zero-padded", "Hh", 'h', 5, " 5"},
             MergeCase{"both positions of a mixed run", "Hh", 'h', 15, "15"},
             MergeCase{"zeros", "hh", 'h', 5, "05"},
             MergeCase{"spaces", "HH", 'h', 5, " 5"},
             MergeCase{"rightmost digits kept", "yy", 'y', 1999, "99"},
             MergeCase{"year padded", "yyyy", 'y', 5, "0005"},
             MergeCase{"month name cut", "nnn", 'n', 2, "Feb"},
             MergeCase{"month name in capitals", "NNN", 'n', 2, "FEB"},
             MergeCase{"weekday name padded", "wwwwwwwwwww", 'w', 3, "Wednesday  "},
             MergeCase{"no such month", "nnn", 'n', 13, "   "},
             MergeCase{"letter missing", "xx", 'd', 5, "xx"},
             MergeCase{"only the first run", "dd dd", 'd', 7, "07 dd"},
         }) {
        std::string picture = c.picture;
        intl.isMergeIntoPicture(picture, c.letter, c.value);
        EXPECT_EQ(picture, c.expected) << c.name;
        std::array<char, 32> buffer{};
        // The text is changed in place, so the picture is copied into a writable buffer first.
        std::strcpy(buffer.data(), c.picture);
        intl.isMergeIntoPicture(buffer.data(), buffer.size(), c.letter, c.value);
        EXPECT_STREQ(buffer.data(), c.expected) << c.name;
    }

    struct PackCase {
        const char* name;
        const char* picture;
        const char* dest;
        const char* expected;
    };
    // The picture decides which blanks may go. A space under MM is padding and is removed, while
    // one under mm is kept. The padding after a name goes, but the space between the fields stays:
    // "July      05" becomes "July 05". A text shorter than the picture is accepted.
    for (const PackCase& c : {PackCase{"upper-case padding", "dd/MM/yy", "05/ 7/99", "05/7/99"},
                              PackCase{"lower-case spaces kept", "dd/mm/yy", " 5/ 7/99", " 5/ 7/99"},
                              PackCase{"blank AM/PM and its gap", "hh:mm tt", "10:30   ", "10:30"},
                              PackCase{"names", "nnnnnnnnn dd", "July      05", "July 05"},
                              PackCase{"destination shorter", "dd/MM", "05", "05"}}) {
        std::string dest = c.dest;
        intl.isPackResult(c.picture, dest);
        EXPECT_EQ(dest, c.expected) << c.name;
        std::array<char, 32> buffer{};
        std::strcpy(buffer.data(), c.dest);
        intl.isPackResult(c.picture, buffer.data(), buffer.size());
        EXPECT_STREQ(buffer.data(), c.expected) << c.name;
    }
    // Nothing here can be packed away, so the drop from 200 to 80 shows the length limit of the
    // result.
    std::string packed(200, 'x');
    intl.isPackResult(std::string(200, 'x'), packed);
    EXPECT_EQ(packed.size(), 80u);

    // The count is exact about case: "Hh" holds one h, and a null picture counts as 0.
    EXPECT_EQ(TZivIntlSup::isMaskCharCount("hh:mm tt", 't'), 2);
    EXPECT_EQ(TZivIntlSup::isMaskCharCount("hh:mm tt", 'T'), 0);
    EXPECT_EQ(TZivIntlSup::isMaskCharCount("Hh", 'h'), 1);
    EXPECT_EQ(TZivIntlSup::isMaskCharCount(nullptr, 'h'), 0);

    std::string subst = "MM/mm";
    // isSubstChar replaces both cases of the letter, while isSubstCharSim replaces only the exact
    // character and leaves MM alone.
    TZivIntlSup::isSubstChar(subst, 'm', ' ');
    EXPECT_EQ(subst, "  /  ");
    subst = "MM/mm";
    TZivIntlSup::isSubstCharSim(subst, 'm', 'x');
    EXPECT_EQ(subst, "MM/xx");
    // An array and not a pointer to the literal, since both calls write into it.
    char substBuffer[] = "Hh:mm";
    TZivIntlSup::isSubstChar(substBuffer, 'h', '-');
    TZivIntlSup::isSubstCharSim(substBuffer, ':', '.');
    EXPECT_STREQ(substBuffer, "--.mm");

    std::string dest = "dd ff gg";
    // The picture tells where the run lies and the text is written at the same place in dest. "d"
    // is padded to the run's two positions, and "abc" is cut to "ab".
    intl.isMergePictureSt("dd ff gg", dest, 'f', "d");
    intl.isMergePictureSt("dd ff gg", dest, 'g', "abc");
    EXPECT_EQ(dest, "dd d  ab");
    char stBuffer[] = "ffff";
    // sizeof counts the terminator too, so the buffer size passed is 5 for four letters.
    intl.isMergePictureSt("ffff", stBuffer, sizeof stBuffer, 'f', "de");
    EXPECT_STREQ(stBuffer, "de  ");

    // The last two arguments are the values for a blank field and for a field that is missing,
    // either because the picture lacks the letter or because the text ends too soon.
    int value = 0;
    intl.isExtractFromPicture("dd/mm", "05/07", 'M', value, -1, 0);
    EXPECT_EQ(value, 7);
    intl.isExtractFromPicture("dd/mm", "05/  ", 'm', value, -9, 0);
    EXPECT_EQ(value, -9);
    // The text is one character shorter than the picture, so the field is not read at all and the
    // last argument comes back.
    intl.isExtractFromPicture("dd/mm", "05/0", 'm', value, -9, 4);
    EXPECT_EQ(value, 4);
    intl.isExtractFromPicture("dd/mm", "05/07", 'y', value, -9, 3);
    EXPECT_EQ(value, 3);
    // A minus sign is read as part of the number, so callers must check the range themselves.
    intl.isExtractFromPicture("dd/mm", "05/-7", 'm', value, -9, 3);
    EXPECT_EQ(value, -7);
    intl.isExtractFromPicture(std::string(30, 'd'), std::string(30, '9'), 'd', value, -9, 3);
    // A field that is filled but unreadable gives -1, which is neither of the two values passed
    // in.
    EXPECT_EQ(value, -1); // twenty nines are no 32-bit number

    std::string timeText;
    // The texts come from the arguments, so "pm" appears although the object holds "PM".
    intl.isTimeToTimeStringPrim(timeText, "hh:mm tt", HMStoStTime(13, 0, 0), false, "am", "pm");
    EXPECT_EQ(timeText, "01:00 pm");
}

TEST_F(ZivIntlSupTest, BufferFormsNeverOverrun) {
    TZivIntlSup intl;
    std::array<char, 16> buffer;
    // A fill character that the functions do not write shows afterwards which bytes were left
    // alone.
    buffer.fill('\x7F');
    // The size passed is 8 although the array has 16, so seven characters and the terminator fit
    // and the rest of the year is lost.
    intl.DMYtoDatePChar(buffer.data(), 8, "dd/mm/yyyy", 5, 7, 1999, false, 0);
    EXPECT_STREQ(buffer.data(), "05/07/1");
    EXPECT_EQ(std::string(buffer.data() + 8, 8), std::string(8, '\x7F'));

    buffer.fill('\x7F');
    // With room for one character only the terminator is written. The return value is the buffer
    // itself, so calls can be nested.
    EXPECT_EQ(intl.InternationalTimePChar(buffer.data(), 1, true), buffer.data());
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '\x7F');
    buffer.fill('\x7F');
    // With size 0 not even the terminator may be written.
    intl.MonthToPChar(buffer.data(), 0, 1);
    EXPECT_EQ(buffer[0], '\x7F');
    EXPECT_EQ(intl.DayOfWeekToPChar(nullptr, 10, 1), nullptr);

    // Text arguments are read to 255 characters at most, even without a terminator.
    std::array<char, 255> unterminated;
    // The array is full to its last byte, so reading one character more would leave it.
    unterminated.fill('d');
    std::array<char, IntlBufferSize> out{};
    intl.DateToDatePChar(out.data(), out.size(), unterminated.data(), 0, false);
    // Date 0 is the first of a month, so the number is 1. The letters keep positions 0 to 214 and
    // the number's field takes 215 to 254.
    EXPECT_EQ(std::strlen(out.data()), 255u);
    // The day run takes the whole picture: the number's field of 40 fills its right end.
    EXPECT_EQ(std::string(out.data()).substr(210), std::string(5, 'd') + std::string(39, '0') + "1");
    // A null picture counts as an empty one.
    intl.TimeToTimePChar(out.data(), out.size(), nullptr, 0, false);
    EXPECT_STREQ(out.data(), "");

    // String arguments over 255 characters are cut.
    const std::string longPicture = std::string(300, 'x') + "dd";
    // The picture is cut before the date is written, so the "dd" behind the 300 letters is gone
    // and no day appears.
    EXPECT_EQ(intl.DMYtoDateString(longPicture, 5, 7, 1999, false, 0), std::string(255, 'x'));
    // This function adds an A or P when the picture has no run for it, but the cut picture leaves
    // no room for the letter.
    EXPECT_EQ(intl.TimeToAmPmString(std::string(300, ':'), 0, false), std::string(255, ':'));
    intl.LongDatePicture = std::string(300, 'w');
    // The result is limited as well, though the field was given 300 letters directly.
    EXPECT_EQ(intl.InternationalLongDate(false, false).size(), 255u);
}

TEST_F(ZivIntlSupTest, AutoUpdateFollowsABroadcastChange) {
    std::vector<std::string> failures;
    // The handler keeps a reference to the local list, so the previous one has to be put back at
    // the end.
    const fw::ExceptionHandler previous = fw::SetExceptionHandler([&](fw::Object* sender, const std::exception& error) {
        failures.push_back(error.what());
        EXPECT_NE(sender, nullptr);
    });
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto intl = std::make_unique<TZivIntlSup>();
    // Never told to follow changes, so it shows that a broadcast alone does not alter an object.
    TZivIntlSup fixed;
    intl->SetAutoUpdate(true);
    const fw::WindowHandle window = intl->NotificationWindow();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(fw::IsWindow(window));
    intl->SetAutoUpdate(true);
    // Turning it on twice keeps the same window and does not make a second one.
    EXPECT_EQ(intl->NotificationWindow(), window);

    // A change written and broadcast is read again by the object that follows changes only.
    Write("sDecimal", ",");
    // Both separators are written. With only the decimal comma stored, it would equal the default
    // thousands separator and both would go back to the defaults.
    Write("sThousand", ".");
    Write("sTimeFormat", "hh:nn:ss AMPM");
    fw::BroadcastRegionalChange();
    EXPECT_EQ(intl->DecimalChar, ',');
    EXPECT_EQ(intl->CommaChar, '.');
    // The clock is taken from the framework, so the broadcast must renew the framework's values
    // before the object reads them.
    EXPECT_TRUE(intl->TwelveHour);
    EXPECT_EQ(fixed.DecimalChar, '.');

    // A handler replaces the reset.
    std::vector<fw::Object*> senders;
    intl->OnIntlChange = [&](fw::Object* sender) { senders.push_back(sender); };
    Write("sDecimal", ";");
    fw::BroadcastRegionalChange();
    EXPECT_EQ(senders, std::vector<fw::Object*>{intl.get()});
    // The store holds ';' by now. The old ',' shows that with a handler set, reading again is left
    // to the handler.
    EXPECT_EQ(intl->DecimalChar, ',');

    // Other messages change nothing; a failing handler goes to the exception handler.
    EXPECT_EQ(fw::SendMessage(window, fw::WM_TIMER, 0, 0), 0);
    // Still the one call from the broadcast, so the timer message did not reach the handler.
    EXPECT_EQ(senders.size(), 1u);
    intl->OnIntlChange = [](fw::Object*) { throw fw::Exception("handler failed"); };
    // The exception must not pass through SendMessage. The call returns 0 as usual, and the error
    // arrives in the list instead.
    EXPECT_EQ(fw::SendMessage(window, fw::WM_WININICHANGE, 0, 0), 0);
    EXPECT_EQ(failures, std::vector<std::string>{"handler failed"});

    // Turned off, the window goes and nothing more is followed.
    intl->OnIntlChange = nullptr;
    intl->SetAutoUpdate(false);
    EXPECT_EQ(intl->NotificationWindow(), 0u);
    EXPECT_FALSE(fw::IsWindow(window));
    fw::BroadcastRegionalChange();
    // ';' is still stored, so an object that went on following would have changed to it.
    EXPECT_EQ(intl->DecimalChar, ',');

    // The object frees its window when it goes.
    intl->SetAutoUpdate(true);
    const fw::WindowHandle second = intl->NotificationWindow();
    intl.reset();
    EXPECT_FALSE(fw::IsWindow(second));
    // The list and the object that the handler could refer to end with this test.
    fw::SetExceptionHandler(previous);
}

TEST_F(ZivIntlSupTest, TheGlobalInstanceIsMadeAndFreedInOrder) {
    InitializeZivIntlSup();
    TZivIntlSup* first = &ZivIntlSup();
    // A second call must keep the existing object, because callers may hold its address.
    InitializeZivIntlSup();
    EXPECT_EQ(&ZivIntlSup(), first);
    first->SetAutoUpdate(true);
    const fw::WindowHandle window = first->NotificationWindow();
    // Freeing the instance takes its notification window along.
    FinalizeZivIntlSup();
    EXPECT_FALSE(fw::IsWindow(window));
    // Used again after the end, it is made anew.
    EXPECT_EQ(ZivIntlSup().DecimalChar, '.');
    // The use above made a new instance, so it has to be freed once more.
    FinalizeZivIntlSup();
}

TEST_F(ZivIntlSupTest, ValuesFromInstalledLocales) {
    TestLocales locales;
    int tried = 0;
    // A locale that cannot be made is skipped, and the test then passes without its checks.
    if (locales.Make("de_DE", "UTF-8", "de_DE.UTF-8")) {
        ++tried;
        ScopedEnvironment environment("LC_ALL", "de_DE.UTF-8");
        // The order matters: first the environment, then the framework's values, then the object
        // that reads them.
        fw::ReloadRegionalSettings();
        TZivIntlSup intl;
        EXPECT_EQ(std::string({intl.DecimalChar, intl.CommaChar, intl.ListChar, intl.SlashChar}), ",.;.");
        // The short date picture always holds '/' for the date separator. The real one is in
        // SlashChar and comes back only when a date is written.
        EXPECT_EQ(intl.ShortDatePicture, "dd/MM/yyyy");
        EXPECT_EQ(intl.LongDatePicture, "wwww, d nnnn yyyy");
        // Texts use one byte per character: \x80 is the euro sign in Windows-1252, so with its
        // space it counts as two positions, the CC in the currency picture below.
        EXPECT_EQ(intl.GetCurrencyLtStr(), "\x80");
        EXPECT_EQ(intl.GetCurrencyRtStr(), " \x80");
        EXPECT_EQ(intl.CurrencyFormat, 3);
        EXPECT_EQ(intl.NegCurrencyFormat, 8);
        EXPECT_TRUE(intl.HourLeadingZero);
        EXPECT_FALSE(intl.TwelveHour);
        EXPECT_EQ(intl.GetCountry(), "Deutschland");
        // "MM" is an upper-case run: the month is padded with a space.
        EXPECT_EQ(intl.DMYtoDateString(intl.InternationalDate(true), 5, 3, 2024, false, 0), "05. 3.2024");
        // Packing removes the padding after the weekday and month names. The escape \xE4 ends
        // before the r, which is no hexadecimal digit.
        EXPECT_EQ(intl.DMYtoDateString(intl.InternationalLongDate(false, false), 5, 3, 2024, true, 0),
                  "Dienstag, 05 M\xE4rz 2024");
        EXPECT_EQ(intl.InternationalCurrency('#', 4, false, true, true), "#,###.##CC");
        EXPECT_EQ(intl.TimeToTimeString(intl.InternationalTime(true), HMStoStTime(9, 5, 0), false), "09:05:00");
    }
    if (locales.Make("en_US", "UTF-8", "en_US.UTF-8")) {
        ++tried;
        ScopedEnvironment environment("LC_ALL", "en_US.UTF-8");
        // The framework still holds the values of the locale before, so they are read again here.
        fw::ReloadRegionalSettings();
        TZivIntlSup intl;
        EXPECT_TRUE(intl.TwelveHour);
        EXPECT_TRUE(intl.HourLeadingZero);
        EXPECT_EQ(intl.ShortDatePicture, "MM/dd/yyyy");
        EXPECT_EQ(intl.InternationalTime(false), "hh:mm tt");
        EXPECT_EQ(intl.TimeToTimeString("hh:mm tt", HMStoStTime(22, 30, 0), false), "10:30 PM");
        EXPECT_EQ(intl.GetCurrencyLtStr(), "$");
        EXPECT_EQ(intl.NegCurrencyFormat, 1);
    }
    // Puts into the test report how many of the two locales were really checked, since 0 passes as
    // well.
    RecordProperty("locales_tried", tried);
}

} // namespace
} // namespace kx::widgets
