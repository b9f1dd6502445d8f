/*
 * Checks the text FileStream writes into report lines: the name of a time zone and the two limit
 * ranges of a channel. The fixtures build everything the formatters read, namely a connection, a
 * small zone directory with a fixed TZ, and a channel with a matching record. Each test then
 * creates a stream and compares the text, and often the returned length, with literals. The
 * environment, the options and the process locale are shared by the whole process, so they are
 * changed only for a test's duration. The environment must be set and the zone files written
 * before a stream is asked for names.
 */
#include "tests/library/core/channels/ChannelTesting.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/FileStream.h"
#include "core/base/Language.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/ChannelRecord.h"
#include "core/settings/FlagToIndex.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestLocales.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kx {
namespace {

class FileStreamTest : public testing::Test {
protected:
    void SetUp() override { connection = ConnectionRecord::Create(nullptr); }
    void TearDown() override { ConnectionRecord::Destroy(connection); }

    test::TempDir folder{"filestream"};
    ConnectionRecord* connection = nullptr;
};

// Replaces the system's zone data with four zones, so the expected names don't depend on the
// machine. Three have a standard time one hour east of Greenwich and one two hours east.
class FileStreamZoneTest : public FileStreamTest {
protected:
    void SetUp() override {
        FileStreamTest::SetUp();
        // The zone names contain a slash and an ofstream creates no directories, so without this
        // the zone files would silently not be written.
        mkdir(folder.File("Test").c_str(), 0755);
        std::ofstream table(folder.File("zone.tab"));
        // Gamma comes first here but last in the expected texts, which shows that names are listed
        // in sorted order and not in table order.
        for (const auto& [name, rule] :
             std::vector<std::pair<std::string, std::string>>{{"Test/Gamma", "CET-1CEST,M3.5.0,M10.5.0/3"},
                                                              {"Test/Alpha", "<+01>-1"},
                                                              {"Test/Beta", "<+01>-1"},
                                                              {"Test/East", "<+02>-2"}}) {
            table << "XX\t+0000+00000\t" << name << "\n";
            // The 5 characters and 39 zero bytes make up the 44 bytes of a TZif header whose
            // counts are all zero, so the offset can come only from the rule between the two
            // newlines. The temporary stream closes at the end of the statement, which puts the
            // file on disk.
            std::ofstream(folder.File(name), std::ios::binary) << "TZif2" << std::string(39, '\0') << "\n"
                                                               << rule << "\n";
        }
    }

    // The machine is one hour east of Greenwich, without daylight saving.
    kx::test::ScopedEnvironment zone{"TZ", "<+01>-1"};
    // The folder belongs to the base class and so exists before this member reads its path. The
    // variable is set while the folder is still empty; SetUp fills it before a test body runs.
    kx::test::ScopedEnvironment zones{"TZDIR", folder.Path().c_str()};
};

TEST_F(FileStreamZoneTest, NamesTheBiasOfAReport) {
    FileStream stream(connection, nullptr, 0);
    // The bias is in minutes from local time to Greenwich, so a zone to the east is negative: one
    // hour east gives -60.
    EXPECT_EQ(stream.TimeZoneBias(), -60);
    char text[128];
    // Mode 2 names the sender when the bias equals the machine's plus the reference: -60 + 30 =
    // -30. Modes 0 and 4 list zones even for the machine's own bias. A bias of 0 is "GMT" in mode
    // 1 but empty in mode 0, as no zone in the table has it; 300 matches none either.
    const struct {
        int32_t bias, reference;
        uint32_t zoneMode;
        const char* expected;
    } cases[] = {
        {0, 0, 1, "GMT"},
        {-60, 0, 2, "Sender Local"}, // the machine's bias plus a reference of 0
        {-60, 30, 3, "PC Local"},
        {-30, 30, 2, "Sender Local"},
        {-60, 0, 0, "(UTC+01:00) Test/Alpha, Test/Beta, Test/Gamma"},
        {-60, 0, 4, "(UTC+01:00) Test/Alpha, Test/Beta, Test/Gamma"},
        {-120, 0, 1, "(UTC+02:00) Test/East"},
        {0, 0, 0, ""},
        {300, 0, 1, ""},
    };
    for (const auto& c : cases) {
        const uint32_t length = stream.FormatTimeZoneName(text, sizeof text, c.bias, c.reference, c.zoneMode);
        EXPECT_STREQ(text, c.expected) << c.bias << " " << c.reference << " " << c.zoneMode;
        EXPECT_EQ(length, std::strlen(c.expected));
    }
    // Only whole names that fit, with their terminator.
    EXPECT_EQ(stream.FormatTimeZoneName(text, 34, -60, 0, 0), 33u);
    // The label, a space and two names take 12 + 10 + 2 + 9 = 33 characters, which with the
    // terminator fill the 34 bytes exactly. The third name is dropped whole, with its comma.
    EXPECT_STREQ(text, "(UTC+01:00) Test/Alpha, Test/Beta");
    // The label alone has 11 characters, so 10 bytes give an empty string and not a cut label.
    EXPECT_EQ(stream.FormatTimeZoneName(text, 10, -60, 0, 0), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(stream.FormatTimeZoneName(text, 0, -60, 0, 0), 0u);

    EXPECT_EQ(stream.FormatTimeZone(text, sizeof text, 0, 0, 1), 23u);
    EXPECT_STREQ(text, "Unsupported and unknown");
    // The offset is in seconds here, while the bias is in minutes: 3600 seconds east turn the
    // machine's -60 into -120.
    stream.FormatTimeZone(text, sizeof text, 1, 3600, 1);
    EXPECT_STREQ(text, "(UTC+02:00) Test/East") << "a sender an hour further east";
}

TEST_F(FileStreamZoneTest, DaylightSavingNeverEntersTheBias) {
    // Summer all year round: the clock runs two hours ahead of Greenwich, standard time one.
    kx::test::ScopedEnvironment summer("TZ", "CET-1CEST,J1/0,J365/25");
    FileStream stream(connection, nullptr, 0);
    // Counting daylight saving would give -120, and the list below would then name Test/East.
    EXPECT_EQ(stream.TimeZoneBias(), -60);
    char text[128];
    stream.FormatTimeZone(text, sizeof text, 1, 0, 0);
    EXPECT_STREQ(text, "(UTC+01:00) Test/Alpha, Test/Beta, Test/Gamma") << "the machine's own zone is named";
    stream.FormatTimeZoneName(text, sizeof text, -60, 30, 3);
    EXPECT_STREQ(text, "PC Local");
}

TEST_F(FileStreamZoneTest, TextsFollowTheReportLanguage) {
    std::vector<uint8_t> record(148, 0);
    // The record starts with its own size, 148, which fits in the first byte; byte 146 selects the
    // report language.
    record[0] = 148;
    record[146] = kLanguageGerman;
    FileStream stream(connection, record.data(), 0);
    char text[128];
    stream.FormatTimeZoneName(text, sizeof text, -60, 30, 1);
    EXPECT_STREQ(text, "Ortszeit PC");
}

// Range lines of the reports: a channel and its record with different limits in every entry, so that a
// line from the wrong entry or the wrong limit pair shows.
class FileStreamRangeTest : public FileStreamTest {
protected:
    void SetUp() override {
        FileStreamTest::SetUp();
        options->api.temperatureScale = kScaleCelsius;
        // Must come before the size and the entries are set, or it would wipe them.
        std::memset(&record, 0, sizeof record);
        record.size = ChannelRecord::kSize;
        for (int i = 0; i < ChannelRecord::kEntryCount; ++i) {
            ChannelRecordEntry& entry = record.entries[i];
            entry.scale = kScaleCelsius;
            entry.lowLimit = 1000.0 + i;
            entry.highLimit = 2000.0 + i;
            entry.secondLowLimit = 3000.0 + i;
            entry.secondHighLimit = 4000.0 + i;
        }
    }

    // Fills the entry of a channel type with a first (alarm) and a second (active) pair.
    void SetLimits(uint16_t type, uint16_t scale, double low, double high, double secondLow, double secondHigh) {
        // Overwrites the whole type word, so a test that adds further bits must do so after this
        // call. Only the entry of this type changes; the others keep the 1000 to 4000 values from
        // SetUp, which would stand out in a line.
        record.currentType = type;
        ChannelRecordEntry& entry = record.entries[FlagToIndex(type)];
        entry.scale = scale;
        entry.lowLimit = low;
        entry.highLimit = high;
        entry.secondLowLimit = secondLow;
        entry.secondHighLimit = secondHigh;
    }

    test::ScopedOptions options;
    ChannelRecord record;
};

// The entry's scale picks only the unit of a temperature; the numbers are not converted, and
// humidity ignores the scale. A precision of -1 prints whole numbers without rounding to tens, so
// 125 stays 125. The degree sign and the C are separate literals because C is a hex digit and
// would otherwise join the escape.
TEST_F(FileStreamRangeTest, LinesShowTheEntryOfTheChannelsType) {
    const struct Case {
        const char* what;
        uint16_t type;
        uint16_t kind;
        uint16_t nameId;
        int16_t precision;
        uint16_t entryScale;
        const char* ownUnit;
        const char* first;
        const char* second;
    } cases[] = {
        {"temperature", kChannelTemperature, 1, 1, 1, kScaleCelsius, nullptr,
         "Internal -20.0 to 50.5 \xB0"
         "C",
         "Internal -40.0 to 125.0 \xB0"
         "C"},
        {"limits on the entry's scale", kChannelTemperature, 1, 4, 2, kScaleFahrenheit, nullptr,
         "External -20.00 to 50.50 \xB0"
         "F",
         "External -40.00 to 125.00 \xB0"
         "F"},
        {"precision of tens", kChannelThermocouple, 1, 4, -1, kScaleCelsius, nullptr,
         "External -20 to 50 \xB0"
         "C",
         "External -40 to 125 \xB0"
         "C"},
        {"own unit text", kChannelRawCount, 1, 19, 0, 0, "mV", "Pulse 1 -20 to 50 mV", "Pulse 1 -40 to 125 mV"},
        {"humidity preset to a temperature scale", kChannelHumidity, 1, 3, 1, kScaleFahrenheit, nullptr,
         "Humidity -20.0 to 50.5 %RH", "Humidity -40.0 to 125.0 %RH"},
        {"raw counts without a unit text", kChannelRawCount, 1, 1, 0, 0, nullptr, "Internal -20 to 50 ",
         "Internal -40 to 125 "},
        {"no name", kChannelCounter, 1, 0, 0, 0, nullptr, " -20 to 50 ", " -40 to 125 "},
    };
    FileStream stream(connection, nullptr, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Channel> channel = ChannelFactory(connection, c.type, c.kind);
        ASSERT_NE(channel, nullptr);
        // Offset 6 holds the name's number and offset 4 the decimals. A name number of 0 leaves
        // the name empty, but its separating space stays.
        test::Put<uint16_t>(*channel, 6, c.nameId);
        test::Put<int16_t>(*channel, 4, c.precision);
        channel->SetUnitText(c.ownUnit);
        // The record's type word carries the channel's type among others: its lowest bit picks the entry.
        SetLimits(channel->GetChannelType(), c.entryScale, -20.0, 50.5, -40.0, 125.0);
        record.currentType |= 0x8000;
        // The placeholder makes a call that writes nothing fail the comparison.
        char text[128] = "?";
        EXPECT_EQ(stream.FormatFirstRange(text, sizeof text, *channel, record), std::strlen(c.first));
        EXPECT_STREQ(text, c.first);
        EXPECT_EQ(stream.FormatSecondRange(text, sizeof text, *channel, record), std::strlen(c.second));
        EXPECT_STREQ(text, c.second);
    }
}

TEST_F(FileStreamRangeTest, LinesFitTheirBufferInTheReportLanguage) {
    std::unique_ptr<Channel> channel = ChannelFactory(connection, kChannelTemperature, 1);
    test::Put<uint16_t>(*channel, 6, 1);
    // Written out, 1e300 has 301 digits, far more than either buffer here holds.
    SetLimits(kChannelTemperature, kScaleCelsius, 0.0, 1e300, -5.0, 5.0);
    FileStream stream(connection, nullptr, 0);
    char text[16] = "unchanged";
    // Unlike the zone list, a range line is cut at the character where the buffer ends: "Internal
    // " takes 9 characters and the terminator the tenth. The result is the length written, not the
    // length the full line would have.
    EXPECT_EQ(stream.FormatFirstRange(text, 10, *channel, record), 9u);
    EXPECT_STREQ(text, "Internal ");
    EXPECT_EQ(stream.FormatFirstRange(text, 0, *channel, record), 0u);
    EXPECT_EQ(stream.FormatFirstRange(nullptr, 10, *channel, record), 0u);

    std::vector<uint8_t> saveRecord(148, 0);
    saveRecord[0] = 148;
    saveRecord[146] = kLanguageGerman;
    FileStream german(connection, saveRecord.data(), 0);
    char line[64];
    german.FormatSecondRange(line, sizeof line, *channel, record);
    EXPECT_STREQ(line, "Internal -5.0 bis 5.0 \xB0"
                       "C")
        << "the name and unit in the library's language, the words of the line in the report's";
}

// A program whose GUI toolkit set a locale that writes a decimal comma still gets report lines with a point.
TEST_F(FileStreamRangeTest, NumbersIgnoreTheProcessLocale) {
    test::TestLocales locales;
    if (!locales.Make("de_DE", "UTF-8", "de_DE.UTF-8")) {
        GTEST_SKIP() << "no German locale can be made here (localedef or Debian's locales package missing)";
    }
    // Copied into a string because the returned pointer may refer to storage that the next
    // setlocale call overwrites.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    std::unique_ptr<Channel> channel = ChannelFactory(connection, kChannelTemperature, 1);
    test::Put<uint16_t>(*channel, 6, 1);
    test::Put<int16_t>(*channel, 4, 1);
    SetLimits(kChannelTemperature, kScaleCelsius, -20.0, 50.5, -40.0, 125.0);
    FileStream stream(connection, nullptr, 0);
    char text[128] = "?";
    stream.FormatFirstRange(text, sizeof text, *channel, record);
    // Restored before the check, and with no ASSERT since the switch that could return early, so
    // later tests don't inherit the decimal comma.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_STREQ(text, "Internal -20.0 to 50.5 \xB0"
                       "C");
}

} // namespace
} // namespace kx
