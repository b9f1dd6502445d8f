/*
 * Scenario text goes through ReadLogger3Scenario, which gives either a scenario or a message in
 * the caller's error string. An accepted scenario is handed to a Logger3Instrument, whose memory
 * and status payload are then compared with hand-written values or with those of a second
 * instrument. The refusal cases stop at the reader and compare its message in full. The round trip
 * also goes through WriteLogger3Scenario, so reader and writer have to change together whenever a
 * key is added or renamed.
 */
#include "tests/tools/HexBytesTesting.h"
#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/loggers/type3/Logger3Scenario.h"

#include <gtest/gtest.h>

#include <string>

// The type-3 logger's scenario files: the samples the library's tests start from, the refusals (naming their
// line), and a scenario written back that reads to the same logger.
namespace kx::tools::logger3 {
namespace {

using hextest::HexOf;
using programtest::ReadFile;

// The sample files build what their comments say, read back through the memory's own reading of its items.
TEST(Logger3Scenario, TheSampleFilesBuildWhatTheySay) {
    struct Sample {
        const char* file;
        uint8_t minor;
        const char* serial;
        const char* description;
        const char* password;
        // Empty where the layout has no time zone: item 38 has no place on layout 0. Otherwise
        // half hours west of UTC, so -2 is UTC+1 and -11 is UTC+5:30.
        std::optional<int> zone;
        size_t readings;
        bool wrapped;
        // Item 12 has two meanings: the number of readings while unwrapped, the write position
        // once wrapped. The wrapped sample therefore expects 700 here beside 1995 readings, one
        // less than layout 3's ring of 1996 bytes.
        uint16_t item12;
    };
    const Sample samples[] = {
        {"logger3-v0.txt", 0, "V07C31234", "Dairy chiller", "42", std::nullopt, 48, false, 48},
        {"logger3-v1.txt", 1, "M21A05678", "Walk-in freezer", "1234", -2, 600, false, 600},
        {"logger3-v3-wrapped.txt", 3, "M05FF0042", "", "9876", -11, 1995, true, 700},
    };
    for (const Sample& s : samples) {
        std::string error;
        // KX_SOURCE_DIR has to expand to a string literal, as it is joined to the path by literal
        // concatenation.
        const std::optional<Logger3Scenario> scenario =
            ReadLogger3Scenario(ReadFile(std::string(KX_SOURCE_DIR "/tools/loggers/type3/scenarios/") + s.file), error);
        // A sample that fails to read ends the whole test here, because the next line dereferences
        // the scenario; the samples after it are not tried.
        ASSERT_TRUE(scenario) << s.file << ": " << error;
        const Logger3Instrument logger(*scenario, 0);
        const Logger3Memory& memory = logger.Memory();
        EXPECT_EQ(memory.Minor(), s.minor) << s.file;
        EXPECT_EQ(memory.SerialNumber(), s.serial) << s.file;
        EXPECT_EQ(memory.Description(), s.description) << s.file;
        EXPECT_EQ(memory.Password(), std::string(s.password)) << s.file;
        EXPECT_EQ(memory.ZoneHalfHours(), s.zone) << s.file;
        EXPECT_EQ(memory.Readings().size(), s.readings) << s.file;
        EXPECT_EQ(memory.Wrapped(), s.wrapped) << s.file;
        EXPECT_EQ(memory.ItemValue(12), s.item12) << s.file;
        // Every minute count fits from the year offset: the clock's (bytes 2-4 of the status reply) is not 0.
        const Bytes status = logger.StatusPayload(0);
        EXPECT_NE(HexOf(Bytes(status.begin() + 2, status.begin() + 5)), "00 00 00") << s.file;
    }
}

TEST(Logger3Scenario, BadLinesNameTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"firmware 1.16\n", "line 1: bad firmware version '1.16' (MAJOR.MINOR, each 0 to 15)"},
        {"firmware 1.3\ndescription \"Cold room\"\n", "line 2: item 15 has no place on layout 3"},
        {"description \"seventeen bytes!!\"\n", "line 1: description is longer than 16 bytes"},
        {"firmware 1.0\ntime-zone -11\n", "line 2: item 38 has no place on layout 0"},
        {"firmware 1.0\nitem 34 1\n", "line 2: item 34 has no place on layout 0"},
        {"item 16 1\n", "line 1: item 16 has no place on layout 3"},
        {"item 10 bytes 00\n", "line 1: item 10 has no place on layout 3"},
        {"item 29 bytes 12 34 56\n", "line 1: item 29 holds 2 bytes"},
        {"serial \"X12AB3456\"\n",
         "line 1: a serial number is M or V, two digits, two hex digits (upper case) and four "
         "digits: \"M12AB3456\""},
        {"password \"12a4\"\n", "line 1: a password is 0 to 4 digits"},
        {"status-ids 3\n", "line 1: the status ids are 0, 1, 2, 4, 5, 6 and 7"},
        {"end-delay 4501\n", "line 1: end-command delay 4501 is above 4500"},
        {"f1-read sometimes\n", "line 1: F1 reads is answered or unanswered, not 'sometimes'"},
        {"year-offset 0\nfirst 2030-01-01T00:00:00\n", "line 2: first lies outside the minute counts from 1990"},
        {"year-offset 0\nclock 2020-01-01T00:00:00\nstart 2022-01-01T00:00:00\n",
         "line 3: start lies outside the minute counts from 1990"},
        {"firmware 1.1\nwrap 1988\n", "line 2: the write position lies past the readings area (1988 bytes)"},
        {"firmware 1.1\ngenerate 1989 5\n", "line 2: the readings area holds 1988 readings unwrapped"},
        {"area 2 00\n", "line 1: area 2 is no memory area: the areas are 1 (behind the header) and 3 (the header)"},
        {"firmware 1.0\narea 3 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
         "line 2: the header holds 48 bytes"},
        {"fault E9 refuse\n", "line 1: only a command with a one-byte reply can be refused"},
        {"reading\n", "line 1: a reading line holds one raw value or more (0-255)"},
        {"reading 256\n", "line 1: reading 256 is above 255"},
    };
    // Each case starts with an empty error string and uses only non-fatal checks, so one wrong
    // message does not hide the others.
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(ReadLogger3Scenario(text, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

// A scenario of every key written back reads to the same scenario text and the same logger.
TEST(Logger3Scenario, AWrittenScenarioReadsBackToTheSameLogger) {
    // Layout 2 is needed here: the description has no place above it, and items 34 and 38 have
    // none on layout 0. The 3 listed and 40 generated readings end just before write position 100,
    // filling ring places 57 to 99 (bytes 109 to 151). The ring's first two bytes would thus be 0
    // without the area line.
    const std::string text = "firmware 2.2\nmodel-id 5\nserial \"V12AB3456\"\ndescription \"Deli \\\"A\\\"\"\n"
                             "password \"987\"\nstatus-ids 0 4\nstatus-byte 0x02\ninterval 30\nlimit 900\n"
                             "year-offset 30\nfirst 2021-05-01T10:00:00\nlast 2021-05-20T10:00:00\n"
                             "time-zone 4 daylight\nsensor 9\ninitialised 1\nitem 11 high 3\nitem 26 -55\n"
                             "item 34 bytes 07\nreading 1 2 3\ngenerate 40 17\nwrap 100\nstart 2021-05-01T09:50:00\n"
                             "status-bits 6\nraw-values 1 2\nend-delay 300\nf1-read answered\n"
                             "clock 2021-05-21T00:00:00\nstart-rate 2400\nreply-delay 5\nreply E8 00\n"
                             "fault F0 2+ late\narea 1 AA BB\n";
    std::string error;
    const std::optional<Logger3Scenario> first = ReadLogger3Scenario(text, error);
    ASSERT_TRUE(first) << error;
    const std::string written = WriteLogger3Scenario(*first);
    const std::optional<Logger3Scenario> second = ReadLogger3Scenario(written, error);
    ASSERT_TRUE(second) << error << "\n" << written;
    // The written text is compared with its own second writing, not with the input, whose form the
    // writer need not keep.
    EXPECT_EQ(WriteLogger3Scenario(*second), written);
    const Logger3Instrument a(*first, 0);
    const Logger3Instrument b(*second, 0);
    // Equal texts alone would also result if the writer left out the same key both times, so the
    // built memory and the status payload are compared as well.
    EXPECT_EQ(a.Memory().Image(), b.Memory().Image());
    EXPECT_EQ(a.StatusPayload(0), b.StatusPayload(0));
    // The V form's bit 7 counts as part of the serial number only on layout 0, so on layout 2 the
    // number reads back with M.
    EXPECT_EQ(a.Memory().SerialNumber(), "M12AB3456");
    EXPECT_EQ(a.Memory().Description(), "Deli \"A\"");
    // Area 1 lies over the ring's first two bytes.
    EXPECT_EQ(a.Memory().Image()[52], 0xAA);
    EXPECT_EQ(a.Rate(), 2400u);
}

} // namespace
} // namespace kx::tools::logger3
