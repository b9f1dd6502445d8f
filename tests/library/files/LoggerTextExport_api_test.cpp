// A logger's readings exported as delimited text through the loaded library: the simulated logger of each
// family (kx-loggerN, its memory built by its own code from a scenario) read over a pseudo-terminal, then
// Kestralogix_SaveFile and Kestralogix_SaveFileEx of kind 2 write a comma-separated file that Python's csv
// module reads back. Every enabled channel's column holds the readings GetReadingsEx gives for that channel,
// row by row with their times, and the header carries the serial number and the description the information
// read gives. The same export from a handle that loaded the logger's compact data file (no line at all)
// writes the same readings.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tests/library/files/ExportedReadings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace kx::test::loggerapi;
using namespace kx::test::exported;

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kDataFile = 1;
constexpr uint32_t kTabSeparated = 5;
constexpr size_t kChannelRecords = 16;

struct Case {
    const char* name;
    const char* program;
    uint32_t type;
    const char* scenario; // a scenario file by its path under tools/, or the scenario's text
    uint16_t port;
    // The enabled channels' column headings, where the case checks them.
    std::vector<std::string> headings = {};
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case kCases[] = {
    // The second generation's channel texts head the columns. The third keeps none (its point tables lie
    // where the second keeps them): its headings are left as for the loggers that have none, never the
    // tables' bytes.
    {"type 1, two channels",
     KX_LOGGER1_PROGRAM,
     1,
     "loggers/type1/scenarios/logger1-gen2-range.txt",
     140,
     {"Air", "Flow"}},
    {"type 1, humidity", KX_LOGGER1_PROGRAM, 1, "loggers/type1/scenarios/logger1-gen3-humidity.txt", 141, {"", ""}},
    {"type 3", KX_LOGGER3_PROGRAM, 3, "loggers/type3/scenarios/logger3-v0.txt", 142},
    {"type 3, wrapped", KX_LOGGER3_PROGRAM, 3, "loggers/type3/scenarios/logger3-v3-wrapped.txt", 143},
    {"type 4, two channels", KX_LOGGER4_PROGRAM, 4, "loggers/type4/scenarios/logger4-v20.txt", 144},
    {"type 4, wrapped", KX_LOGGER4_PROGRAM, 4, "loggers/type4/scenarios/logger4-v21-wrapped.txt", 145},
    {"type 2, four channels", KX_LOGGER2_PROGRAM, 2,
     "version 2.6\nfirmware 3.01\nclock 2024-06-03T09:41:27\nserial \"2601-052\"\ntitle \"Walk-in\"\n"
     "channel 0 16 exp 1 range -400 1250 values -400 1250 0 name \"T0\" unit \"\\xB0C\"\n"
     "channel 1 16 exp 1 range -400 1250 values -400 1250 0 name \"T1\" unit \"\\xB0C\"\n"
     "channel 2 16 exp 1 range -400 1250 values -400 1250 0 name \"T2\" unit \"\\xB0C\"\n"
     "channel 3 16 exp 1 range -400 1250 values -400 1250 0 name \"T3\" unit \"\\xB0C\"\n"
     "sample-width 0 8\ninterval 15 3\nstart 2024-03-04T10:00:00\nstart-at 2024-03-04T10:00:00\nyear 2024\n"
     "reading 60 61 62 63\nreading 65 66 67 68\nreading 70 71 72 73\nreading 75 76 77 78\n"
     "reading 80 81 82 83\nreading 85 86 87 88\nreading 90 91 92 93\nreading 95 96 97 98\n",
     146},
    {"type 10, humidity", KX_LOGGER10_PROGRAM, 10, "loggers/type10/scenarios/logger10-v21-humidity.txt", 147},
    {"type 13", KX_LOGGER13_PROGRAM, 13, "loggers/type13/scenarios/logger13-type13.txt", 148},
    {"type 14", KX_LOGGER13_PROGRAM, 14, "loggers/type13/scenarios/logger13-type14-v1.txt", 149},
};

// What the logger gave through the information read and the readings download.
struct Expected {
    std::string serial;
    std::string description;
    std::vector<Column> channels; // the enabled ones, in channel order
};

class LoggerTextExport : public LoggerThroughTheLibrary, public testing::WithParamInterface<Case> {
protected:
    LoggerTextExport()
        : LoggerThroughTheLibrary(GetParam().program, {GetParam().type}, "logger-export-api", GetParam().port) {}

    // The serial number and description of the information read, and every reading of each enabled channel
    // with its status and time, in Celsius.
    Expected Collect() {
        Expected expected;
        InfoRecords r(kChannelRecords, 106, 64);
        const int32_t read = getInfo(handle, r.information.data(), r.memory.data(), r.download.data(),
                                     static_cast<uint16_t>(kChannelRecords), r.pointers.data(), nullptr, nullptr, 0);
        EXPECT_EQ(read, 1) << Why();
        expected.serial = Text(r.information.data() + 52);
        expected.description = Text(r.information.data() + 68);
        for (uint32_t channel = 0; channel < kChannelRecords; ++channel) {
            if (!ChannelEnabled(r.channels[channel])) {
                continue;
            }
            std::vector<uint8_t> entries;
            KxReadingsRecord record = ReadingsRecord(2, kCelsius, entries, LoadLE32(r.download.data() + 12) + 1);
            EXPECT_EQ(getReadingsEx(handle, 2, &record, channel, 0, kAll, 0), 1) << "channel " << channel << Why();
            expected.channels.push_back({Entries(2, record, entries), ChannelDecimals(r.channels[channel])});
        }
        return expected;
    }

    // Kestralogix_SaveFileEx of a delimited kind (2 unless given) in English and Celsius, dates as yyyy-MM-dd
    // and times as HH:mm:ss.
    int32_t SaveWithPatterns(const std::string& path, uint32_t kind = kCommaSeparated) {
        const std::vector<uint8_t> record = PatternedSaveRecord(kind);
        return saveFileEx(handle, path.c_str(), nullptr, record.data());
    }

    // The exported file against what the logger gave: the header's serial and description lines, then one
    // row per reading with the reading number, its date and time (when the patterns are known) and the value
    // of each enabled channel.
    void ExpectFile(const std::string& path, const Expected& expected, bool withTimes, bool tab = false) {
        SCOPED_TRACE(path);
        const Rows rows = ReadWithPython(path, tab);
        const size_t heading = HeadingRow(rows);
        ASSERT_LT(heading, rows.size()) << FileText(path);
        auto headerHolds = [&](const std::string& value) {
            for (size_t r = 0; r < heading; ++r) {
                if (rows[r].size() >= 2 && rows[r][1] == value) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_FALSE(expected.serial.empty());
        EXPECT_TRUE(headerHolds(expected.serial)) << "serial " << expected.serial << "\n" << FileText(path);
        if (!expected.description.empty()) {
            EXPECT_TRUE(headerHolds(expected.description)) << "description " << expected.description << "\n"
                                                           << FileText(path);
        }
        // The specification lines count the readings out of specification as a whole number.
        for (size_t r = 0; r < heading; ++r) {
            const std::string value = rows[r].size() >= 2 ? rows[r][1] : std::string();
            const size_t at = value.find(", Out of Spec = ");
            if (at != std::string::npos) {
                const size_t digits = at + 16;
                const size_t end = value.find_first_not_of("0123456789", digits);
                EXPECT_TRUE(end > digits && end != std::string::npos && value.compare(end, 3, " ( ") == 0) << value;
            }
        }
        ExpectReadingsTable(rows, expected.channels, withTimes, path);
        const std::vector<std::string>& headings = GetParam().headings;
        if (!headings.empty() && rows[heading].size() >= 4) {
            EXPECT_EQ(std::vector<std::string>(rows[heading].begin() + 4, rows[heading].end()), headings);
        }
    }

    std::string Why() {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", LastError());
        return std::string(" error ") + code + " '" + Context() + "'";
    }

    decltype(&Kestralogix_SaveFileEx) saveFileEx = KX_RESOLVE(library, Kestralogix_SaveFileEx);
};

TEST_P(LoggerTextExport, TheFileHoldsTheLoggersReadings) {
    const Case& c = GetParam();
    const std::string scenario = c.scenario;
    ASSERT_NO_FATAL_FAILURE(Connect(scenario.find('\n') != std::string::npos
                                        ? scenario
                                        : FileText(std::string(KX_SOURCE_DIR "/tools/") + scenario)));
    const Expected expected = Collect();
    ASSERT_FALSE(HasFailure());

    // Over the line: the plain call (the library's scale, Celsius here, and the locale's date pattern) and the
    // one with patterns.
    const std::string plain = dir.File("plain.csv");
    ASSERT_EQ(saveFile(handle, plain.c_str(), nullptr, kCommaSeparated, 0), 1) << Why();
    ExpectFile(plain, expected, false);
    const std::string patterned = dir.File("patterned.csv");
    ASSERT_EQ(SaveWithPatterns(patterned), 1) << Why();
    ExpectFile(patterned, expected, true);

    // From the compact data file, on a handle without a line.
    const std::string compact = dir.File("saved.kxd");
    ASSERT_EQ(saveFile(handle, compact.c_str(), nullptr, kDataFile, 0), 1) << Why();
    Close();
    handle = create();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(loadFile(handle, compact.c_str(), nullptr, 0), 1) << Why();
    const std::string loaded = dir.File("loaded.csv");
    ASSERT_EQ(SaveWithPatterns(loaded), 1) << Why();
    ExpectFile(loaded, expected, true);

    // The other text exports of the same handle: the tab-separated one holds the same table; the formatted
    // text, the SYLK file and the variants without some columns or sections are written too.
    const std::string tabbed = dir.File("loaded.tab");
    ASSERT_EQ(SaveWithPatterns(tabbed, kTabSeparated), 1) << Why();
    ExpectFile(tabbed, expected, true, true);
    for (uint32_t kind = 3; kind <= 11; ++kind) {
        if (kind == kTabSeparated) {
            continue;
        }
        SCOPED_TRACE("kind " + std::to_string(kind));
        const std::string path = dir.File("kind" + std::to_string(kind) + ".txt");
        ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, kind, 0), 1) << Why();
        const std::string text = FileText(path);
        if (kind == 8 || kind == 9) {
            // SYLK without the header block: the table, then the end record.
            EXPECT_TRUE(text.ends_with("E\r\n")) << text.substr(0, 2000);
        } else {
            EXPECT_NE(text.find(expected.serial), std::string::npos) << text.substr(0, 2000);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, LoggerTextExport, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

} // namespace
