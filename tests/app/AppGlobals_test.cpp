// The program's globals: its numbered strings as built into the binary (every line of the source table read
// back through the loader), a resource module placed before them, assertions that write a line and let the
// program go on, and the unit, rounding, name and counter routines on their edge cases.
#include "app/shared/AppGlobals.h"

#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Resources.h"
#include "framework/Text.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::app {
namespace {

// Collects the debug output for the life of the object.
class DebugLines {
public:
    // Puts its own handler in place and remembers the one before. The handler points to this
    // object, which is why the destructor must set the old one back before the lines are gone.
    DebugLines() : previous_(fw::SetDebugOutputHandler([this](const std::string& text) { lines.push_back(text); })) {}
    ~DebugLines() { fw::SetDebugOutputHandler(previous_); }
    std::vector<std::string> lines;

private:
    // Declared after lines on purpose of order: members are built as declared, so the vector
    // already exists when the handler that fills it is installed.
    fw::DebugOutputHandler previous_;
};

// A "STR0" image of (id, text) pairs in ascending id order, texts given as Latin-1 bytes.
std::vector<uint8_t> MakeStringImage(const std::vector<std::pair<uint32_t, std::string>>& strings) {
    // Layout: the four letters, a 32-bit count, one 12-byte entry per string (id, offset, length),
    // then the texts with two bytes to a character. Numbers are stored low byte first.
    std::vector<uint8_t> image = {'S', 'T', 'R', '0'};
    auto put32 = [&image](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            image.push_back(static_cast<uint8_t>(value >> shift));
        }
    };
    put32(static_cast<uint32_t>(strings.size()));
    // The texts start after the header and all entries. For two strings that is 8 + 2 * 12 = 32;
    // if the first is "Bas", it takes 6 bytes and the second starts at 38.
    uint32_t offset = 8 + 12 * static_cast<uint32_t>(strings.size());
    for (const auto& [id, text] : strings) {
        put32(id);
        put32(offset);
        // The length counts characters, while the offset moves on in bytes, two for each.
        put32(static_cast<uint32_t>(text.size()));
        offset += 2 * static_cast<uint32_t>(text.size());
    }
    for (const auto& entry : strings) {
        for (char character : entry.second) {
            // Latin-1 codes equal the first 256 of Unicode, so a zero high byte makes each one a
            // UTF-16 character. The cast keeps bytes above 0x7F from turning negative.
            image.push_back(static_cast<uint8_t>(character));
            image.push_back(0);
        }
    }
    return image;
}

TEST(AppStringsTest, TextsComeOutInTheSingleByteCodePage) {
    struct Case {
        uint32_t id;
        std::string text;
    };
    // The degree sign stands in a literal of its own because C and F are hex digits: written
    // together, "\xB0C" would be read as one escape. The last ids lie outside the table, 70000
    // even beyond 16 bits, and give an empty text instead of an error.
    const std::vector<Case> cases = {
        {1861, "\xB0"
               "C"},
        {1862, "\xB0"
               "F"},
        {1901, "Morvil Kestralogix"},
        {1207, "Kestralogix S/N "},
        {1231, "The following user(s) have blank Pin Codes:\n"},
        {1851, "Unable to locate \"%s\".  Unable to execute program."},
        {1883, "The following process(es)/location(s) have no products:\n%s\nThese process(es)/location(s) will be "
               "lost.  "},
        {1234, "Unable to upload database to Kestralogix."},
        // The open filter's first and last pieces.
        {1105, "Kestralogix files (*.%s;*.%s)|*.%s;*.%s"},
        {1106, "All files (*.*)|*.*"},
        // Ids outside the table.
        {0, ""},
        {1100, ""},
        {65535, ""},
        {70000, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadResourceString(c.id), c.text) << c.id;
    }
}

// Every line of the source table, escapes undone and converted to the code page, is what the loader gives.
TEST(AppStringsTest, EveryLineOfTheTableLoadsAsWritten) {
    std::ifstream table(std::string(KX_SOURCE_DIR) + "/app/strings/AppStrings.txt", std::ios::binary);
    ASSERT_TRUE(table);
    std::string line;
    int count = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The first tab ends the id; further tabs would belong to the text.
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(0, tab)));
        EXPECT_TRUE(id >= 1101 && id <= 1963) << id;
        std::string text;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] == '\\') {
                // Stepping i past the backslash uses up both characters of the escape, so a
                // doubled backslash followed by n gives one backslash and a plain n, not a line
                // break. Whatever follows other than n yields a backslash.
                text += line[++i] == 'n' ? '\n' : '\\';
            } else {
                text += line[i];
            }
        }
        // The table is in UTF-8, where a degree sign takes two bytes, and the loader returns the
        // code page's single byte, so the expected text is converted first.
        EXPECT_EQ(LoadResourceString(id), fw::TextFromUtf8(text)) << id;
        ++count;
    }
    // Without a lower limit, a table that was empty or cut short would pass, since the loop would
    // have little or nothing to compare.
    EXPECT_GT(count, 80);
}

class ResourceModuleTest : public testing::Test {
protected:
    // The resource module is a setting of the whole program. Resetting it here works even after a
    // test stopped at a failed ASSERT, so later tests see the program's own texts.
    void TearDown() override { SetResourceModule(""); }
};

TEST_F(ResourceModuleTest, TheModulesTextsComeFirstAndTheProgramsFillTheGaps) {
    // Static, because the registration is not undone at the end of the test and is given a pointer
    // to these bytes. Ids are in ascending order, as the image format asks.
    static const std::vector<uint8_t> first =
        MakeStringImage({{1201, ""}, {1241, "Bas"}, {1901, "Kestralogix (module)"}, {4000, std::string(600, 'x')}});
    static const std::vector<uint8_t> second = MakeStringImage({{1901, "Second module"}});
    fw::RegisterResource(fw::ResourceType::RCData, "TEST_MODULE", first.data(), first.size());
    SetResourceModule("TEST_MODULE");
    EXPECT_EQ(GetResourceModule(), "TEST_MODULE");

    EXPECT_EQ(LoadResourceString(1901), "Kestralogix (module)");
    EXPECT_EQ(LoadResourceString(1241), "Bas");
    TStatsArray stats;
    stats.Add("Bas");
    stats.Add("Low");
    // The level names are themselves numbered strings. With the module in place "Bas" is the low
    // level and "Low" is no level name, so just one of the two entries counts as low.
    EXPECT_EQ(stats.GetCount(-1), 1);
    // Missing from the module, or empty there: the program's own text.
    EXPECT_EQ(LoadResourceString(1242), "High");
    EXPECT_EQ(LoadResourceString(1201), "Number of Readings");
    // A module text is cut to what the loader's buffer holds.
    EXPECT_EQ(LoadResourceString(4000), std::string(511, 'x'));

    // The module's resource replaced under the same name: its new texts show.
    fw::RegisterResource(fw::ResourceType::RCData, "TEST_MODULE", second.data(), second.size());
    EXPECT_EQ(LoadResourceString(1901), "Second module");
    EXPECT_EQ(LoadResourceString(1241), "Low");

    SetResourceModule("");
    EXPECT_EQ(LoadResourceString(1901), "Morvil Kestralogix");
}

TEST_F(ResourceModuleTest, AModuleThatCannotBeReadIsPassedOverAndToldOnce) {
    static const std::vector<uint8_t> damaged = {'S', 'T', 'R', '1', 0, 0, 0, 0};
    // The letters are right, but the count promises 9 entries, 108 bytes, and the data ends right
    // after the 8-byte header.
    static const std::vector<uint8_t> runsPastTheEnd = {'S', 'T', 'R', '0', 9, 0, 0, 0};
    fw::RegisterResource(fw::ResourceType::RCData, "TEST_DAMAGED", damaged.data(), damaged.size());
    fw::RegisterResource(fw::ResourceType::RCData, "TEST_SHORT", runsPastTheEnd.data(), runsPastTheEnd.size());
    for (const char* name : {"TEST_NOT_REGISTERED", "TEST_DAMAGED", "TEST_SHORT"}) {
        // A fresh collector for each name, so the count below covers that name alone: two strings
        // are loaded and one line is written.
        DebugLines debug;
        SetResourceModule(name);
        EXPECT_EQ(LoadResourceString(1901), "Morvil Kestralogix") << name;
        EXPECT_EQ(LoadResourceString(1862), "\xB0"
                                            "F")
            << name;
        // An ASSERT, because the next line reads the first element and there must be one.
        ASSERT_EQ(debug.lines.size(), 1u) << name;
        EXPECT_NE(debug.lines[0].find(name), std::string::npos) << debug.lines[0];
    }

    // Registered after it was named: read from then on. A debug-output handler may itself load strings.
    static const std::vector<uint8_t> late = MakeStringImage({{1901, "Late module"}});
    std::string toldWith;
    // This handler calls the loader while the loader is reporting. The module must already be
    // marked as reported by then, or the inner load would report again and the two would call each
    // other without end.
    const auto previous =
        fw::SetDebugOutputHandler([&toldWith](const std::string&) { toldWith = LoadResourceString(1241); });
    SetResourceModule("TEST_LATE");
    EXPECT_EQ(LoadResourceString(1901), "Morvil Kestralogix");
    EXPECT_EQ(toldWith, "Low");
    // The failed load just before must not be final: once the resource exists under the name, the
    // next load finds it.
    fw::RegisterResource(fw::ResourceType::RCData, "TEST_LATE", late.data(), late.size());
    EXPECT_EQ(LoadResourceString(1901), "Late module");
    fw::SetDebugOutputHandler(previous);
}

TEST(AssertionTest, ProgrammingErrorsWriteALineAndTheProgramGoesOn) {
    DebugLines debug;
    // Kelvin is a known scale for conversion, yet has no unit text here: asking for one counts as
    // a programming error, just like the unknown scale 0.
    EXPECT_EQ(TemperatureUnitText(kScaleKelvin), "");
    EXPECT_EQ(TemperatureUnitText(0), "");
    // The target scale comes before the source. An unknown number on either side gives the value
    // back unchanged.
    EXPECT_EQ(ConvertTemperatureValue(21.5, 3, kScaleCelsius), 21.5);
    EXPECT_EQ(ConvertTemperatureValue(21.5, kScaleCelsius, 4), 21.5);
    TStatsArray stats;
    stats.Add("High");
    EXPECT_EQ(stats.GetCount(2), 0);
    EXPECT_EQ(stats.GetCount(-2), 0);
    // Null texts are accepted and printed as nothing, which leaves the bare frame in the last
    // expected line.
    ReportAssertion(nullptr, nullptr);

    // One line for each of the seven faulty calls above, in their order. The condition and unit
    // name are part of the text, so rewording an assertion means changing it here.
    const std::vector<std::string> expected = {
        "Assertion failed: false (uGlobals)",
        "Assertion failed: false (uGlobals)",
        "Assertion failed: false (uGlobals)",
        "Assertion failed: false (uGlobals)",
        "Assertion failed: (nLevel >= -1) && (nLevel <= 1) (uGlobals)",
        "Assertion failed: (nLevel >= -1) && (nLevel <= 1) (uGlobals)",
        "Assertion failed:  ()",
    };
    EXPECT_EQ(debug.lines, expected);
    // Still working after them.
    EXPECT_EQ(stats.GetCount(1), 1);
    EXPECT_EQ(TemperatureUnitText(kScaleCelsius), "\xB0"
                                                  "C");
}

TEST(TemperatureTest, ConvertsBetweenTheThreeScales) {
    struct Case {
        double value;
        uint16_t to;
        uint16_t from;
        double expected;
    };
    // Each row is value, target, source, result. For 212 Fahrenheit to Kelvin: (212 - 32) * 5 / 9
    // = 100, plus 273.15 gives 373.15. Equal scales return the value as it is, even with a number
    // such as 5 that names no scale.
    const std::vector<Case> cases = {
        {100, kScaleFahrenheit, kScaleCelsius, 212}, {100, kScaleKelvin, kScaleCelsius, 373.15},
        {32, kScaleCelsius, kScaleFahrenheit, 0},    {212, kScaleKelvin, kScaleFahrenheit, 373.15},
        {373.15, kScaleCelsius, kScaleKelvin, 100},  {273.15, kScaleFahrenheit, kScaleKelvin, 32},
        {-40, kScaleFahrenheit, kScaleCelsius, -40}, {-40, kScaleCelsius, kScaleFahrenheit, -40},
        {12.25, kScaleKelvin, kScaleKelvin, 12.25},  {12.25, 5, 5, 12.25},
    };
    for (const Case& c : cases) {
        // The conversions multiply and add fractions that a double cannot hold exactly, so a small
        // difference is allowed.
        EXPECT_NEAR(ConvertTemperatureValue(c.value, c.to, c.from), c.expected, 1e-9)
            << c.value << " from " << c.from << " to " << c.to;
    }
    EXPECT_EQ(TemperatureUnitText(kScaleFahrenheit), "\xB0"
                                                     "F");
}

TEST(RoundingTest, HalfAwayFromZeroAtAnyNumberOfDecimals) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    // Negative decimals round to tens and hundreds: 4567 at -2 becomes 45.67, then 46, then 4600.
    // The limit for the text form applies to the scaled value, so 21474836485 at -1 is taken as
    // 2147483648.5 and goes to the even 2147483648, giving 21474836480.
    const std::vector<Case> cases = {
        {2.345, 2, 2.35},
        {-2.345, 2, -2.35},
        {4567, -2, 4600},
        {-4567, -2, -4600},
        {4549, -2, 4500},
        {2.5, 0, 3},
        {-2.5, 0, -3},
        {0.0, 3, 0.0},
        {2147483646.5, 0, 2147483647},
        // From 2147483647 up the value is rounded through its text form, which takes exact halves to the
        // even neighbour.
        {2147483648.5, 0, 2147483648},
        {2147483649.5, 0, 2147483650},
        {4294967296.5, 0, 4294967296},
        {21474836485.0, -1, 21474836480.0},
        {1e20, 2, 1e20},
        // Below -2147483648 the same, instead of an integer conversion that would overflow.
        {-2147483648.5, 0, -2147483648},
        {-5000000000.25, 0, -5000000000},
        {-1e20, 2, -1e20},
        // Decimals beyond what a double holds: the value as it is, or 0 for that many tens.
        {1.5, 400, 1.5},
        {1e300, 20, 1e300},
        {4567, -400, 0},
    };
    for (const Case& c : cases) {
        // Compared exactly, so a rounded value must be the very double that its decimal text
        // stands for.
        EXPECT_EQ(RoundToDecimals(c.value, c.decimals), c.expected) << c.value << " at " << c.decimals;
    }
    // NaN is unequal even to itself and so could not stand in the table above.
    EXPECT_TRUE(std::isnan(RoundToDecimals(NAN, 2)));
    EXPECT_EQ(RoundToDecimals(INFINITY, -2), INFINITY);
}

TEST(ItemNameTest, NormalisedNamesAndCapitals) {
    struct Case {
        std::string text;
        std::string normalised;
        bool capital;
    };
    // Capitals and small letters mostly lie 0x20 apart, as 0xE9 and 0xC9 do, but not throughout:
    // moving 0xD7 or 0xDF by that step would give a division sign or an inverted question mark.
    const std::vector<Case> cases = {
        {"  apple  ", "Apple", false},
        {"Apple pie", "Apple pie", true},
        {"\tbanana \r\n", "Banana", false},
        {"    ", "", false},
        {"", "", false},
        {"\xE9"
         "clair",
         "\xC9"
         "clair",
         false},
        {"\xC9"
         "clair",
         "\xC9"
         "clair",
         true},
        {"1apple", "1apple", false},
        {"-apple", "-apple", false},
        // The multiplication sign and the sharp s have no case.
        {"\xD7", "\xD7", false},
        {"\xDF", "\xDF", false},
        {"\x8A", "\x8A", true},
    };
    for (const Case& c : cases) {
        // Both functions get the raw text, so neither result depends on the other having run.
        EXPECT_EQ(NormaliseItemName(c.text), c.normalised) << c.text;
        EXPECT_EQ(StartsWithCapital(c.text), c.capital) << c.text;
    }
}

TEST(FileNameTest, CharactersAFileNameCannotHoldAreLeftOut) {
    EXPECT_EQ(MakeFileNameSafe("a/b:c"), "abc");
    // A name made of nothing but forbidden characters comes out empty, which a caller has to be
    // ready for.
    EXPECT_EQ(MakeFileNameSafe("/:\\*?<>|\""), "");
    // Characters are dropped, not replaced, and the spaces around them stay: "S/N 1234:" becomes
    // "SN 1234".
    EXPECT_EQ(MakeFileNameSafe("S/N 1234: Kitchen <cold> \"B\"?"), "SN 1234 Kitchen cold B");
    EXPECT_EQ(MakeFileNameSafe("Caf\xE9 - 12.5"), "Caf\xE9 - 12.5");
}

TEST(DateTimeTest, DateAndTimeAreAdded) {
    const fw::TDateTime value = MakeDateTime(2024, 2, 29, 13, 30, 15, 500);
    // The date is a whole number of days and the time a fraction of one: 13:30:15.500 is 48615.5
    // of 86400 seconds, about 0.5627. The sum therefore holds both, and decoding must bring back
    // each part to the millisecond.
    EXPECT_DOUBLE_EQ(value, fw::EncodeDate(2024, 2, 29) + fw::EncodeTime(13, 30, 15, 500));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    fw::DecodeDate(value, year, month, day);
    fw::DecodeTime(value, hour, minute, second, millisecond);
    EXPECT_EQ((std::vector<int>{year, month, day, hour, minute, second, millisecond}),
              (std::vector<int>{2024, 2, 29, 13, 30, 15, 500}));
    // Parts that name no date or time are an error the caller sees, not a wrong value.
    EXPECT_THROW(MakeDateTime(2023, 2, 29, 0, 0, 0, 0), fw::EConvertError);
    // The date is valid here, so the hour alone causes the error: hours run from 0 to 23.
    EXPECT_THROW(MakeDateTime(2023, 2, 28, 24, 0, 0, 0), fw::EConvertError);
}

TEST(BitsTest, HighestBitAndVersionWords) {
    // The index counts from 0 at the lowest bit, so 0x0100 gives 8. Both 0 and 1 give 0; a caller
    // who must tell them apart has to test for 0 first.
    const std::vector<std::pair<uint16_t, int>> bits = {{0, 0},      {1, 0},       {2, 1},      {3, 1},
                                                        {0x0100, 8}, {0x8000, 15}, {0xFFFF, 15}};
    for (const auto& [value, index] : bits) {
        EXPECT_EQ(HighestBitIndex(value), index) << value;
    }
    uint16_t high = 0;
    uint16_t low = 0;
    // The upper 16 bits are 0x0002 and the lower ones 0x002C, which is 44.
    SplitVersionWord(0x0002002C, high, low);
    EXPECT_EQ(high, 2);
    EXPECT_EQ(low, 44);
    // With the top bit set the upper half must still come out as 0xFFFF, unaffected by any sign.
    SplitVersionWord(0xFFFF0001, high, low);
    EXPECT_EQ(high, 0xFFFF);
    EXPECT_EQ(low, 1);
}

TEST(StatsArrayTest, CountsLowHighAndEverythingElse) {
    TStatsArray stats;
    // Names must match to the letter: "low", "HIGH" and "Low " with its trailing space fall under
    // everything else, together with "Ok" and the empty text. That makes 2 low, 5 other and 2
    // high, all nine accounted for.
    for (const char* level : {"Low", "High", "Ok", "", "low", "HIGH", "Low ", "High", "Low"}) {
        stats.Add(level);
    }
    EXPECT_EQ(stats.GetCount(-1), 2);
    EXPECT_EQ(stats.GetCount(0), 5);
    EXPECT_EQ(stats.GetCount(1), 2);
}

} // namespace
} // namespace kx::app
