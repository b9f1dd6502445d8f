// The older logger data file through the loaded library: a logger of type 1 or 3 downloaded from its simulator,
// then the file the fixture writer (tools/skeleton/fixtures/logger_data_file.py) makes from the same logger state
// loaded on a new handle without a port: it answers the same records and readings field by field, exports as
// comma-separated text whose readings Python's csv module reads back, and saves as a compact file that reloads the
// same.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tests/library/files/ExportedReadings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx::test::loggerapi;
using kx::test::exported::EnabledColumns;
using kx::test::exported::ExpectExportedReadings;

// Runs the fixture writer on the state (JSON) into the path; true when it wrote the file.
bool WriteFixture(const std::string& state, const std::string& statePath, const std::string& path) {
    std::ofstream(statePath) << state;
    const std::string command = "python3 '" KX_SOURCE_DIR "/tools/skeleton/fixtures/logger_data_file.py' '" +
                                statePath + "' '" + path + "' 2>&1";
    return std::system(command.c_str()) == 0;
}

// The logger's whole memory as its saved state gives it: the `area 3` lines (from address 0), then the `area 1`
// lines (the memory behind them), as hex.
std::string MemoryHex(const std::string& saved) {
    std::string front;
    std::string back;
    std::istringstream lines(saved);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        std::string area;
        words >> key >> area;
        if (key != "area") {
            continue;
        }
        std::string byte;
        while (words >> byte) {
            (area == "3" ? front : back) += byte;
        }
    }
    return front + back;
}

// What one information read and the readings of every channel answered.
struct Answers {
    Answers(size_t channels, uint32_t displaySize) : records(channels, 106, displaySize) {}
    InfoRecords records;
    std::vector<std::vector<Reading>> readings;
    uint8_t version[64] = {};
    uint8_t custom[16] = {};
};

class LoggerFileThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    LoggerFileThroughTheLibrary(std::string program, uint32_t type, uint16_t portNumber, uint32_t displaySize)
        : LoggerThroughTheLibrary(std::move(program), {type}, "logger-data-file-api", portNumber),
          displaySize_(displaySize) {}

    // The handle's answers: the version record, every record of an information read, every channel's readings
    // with their times, and the custom data.
    void Read(Answers& a, uint16_t channels, uint32_t readings) {
        kx::platform::StoreLE32(a.version, sizeof a.version);
        ASSERT_EQ(getVersionInfo(handle, a.version), 1) << std::hex << LastError() << " " << Context();
        InfoRecords& r = a.records;
        ASSERT_EQ(getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), channels, r.pointers.data(),
                          r.timing.data(), r.display.data(), 0),
                  1)
            << std::hex << LastError() << " " << Context();
        std::vector<uint8_t> entries;
        for (uint16_t n = 0; n < channels; ++n) {
            KxReadingsRecord record = ReadingsRecord(2, 1, entries, readings + 2);
            ASSERT_EQ(getReadingsEx(handle, 2, &record, n, 0, 0xFFFFFFFFu, 0), 1) << std::hex << LastError();
            a.readings.push_back(Entries(2, record, entries));
            EXPECT_EQ(a.readings.back().size(), readings) << "channel " << n;
        }
        EXPECT_EQ(getCustomData(handle, a.custom, sizeof a.custom), 4);
    }

    // Field by field; the information record's clock (bytes 28 to 43) is the moment the logger was read.
    static void ExpectSame(const Answers& got, const Answers& want) {
        EXPECT_EQ(Bytes(got.version, got.version + sizeof got.version),
                  Bytes(want.version, want.version + sizeof want.version));
        const InfoRecords& g = got.records;
        const InfoRecords& w = want.records;
        EXPECT_EQ(Bytes(g.information.begin(), g.information.begin() + 28),
                  Bytes(w.information.begin(), w.information.begin() + 28));
        EXPECT_EQ(Bytes(g.information.begin() + 44, g.information.end()),
                  Bytes(w.information.begin() + 44, w.information.end()));
        EXPECT_EQ(g.memory, w.memory);
        EXPECT_EQ(g.download, w.download);
        EXPECT_EQ(g.timing, w.timing);
        EXPECT_EQ(g.display, w.display);
        ASSERT_EQ(g.channels.size(), w.channels.size());
        for (size_t n = 0; n < g.channels.size(); ++n) {
            EXPECT_EQ(g.channels[n], w.channels[n]) << "channel " << n;
        }
        ASSERT_EQ(got.readings.size(), want.readings.size());
        for (size_t n = 0; n < got.readings.size(); ++n) {
            ASSERT_EQ(got.readings[n].size(), want.readings[n].size()) << "channel " << n;
            for (size_t i = 0; i < got.readings[n].size(); ++i) {
                EXPECT_EQ(got.readings[n][i].value, want.readings[n][i].value) << "channel " << n << " reading " << i;
                EXPECT_EQ(got.readings[n][i].status, want.readings[n][i].status) << "channel " << n << " reading " << i;
                EXPECT_EQ(got.readings[n][i].time, want.readings[n][i].time) << "channel " << n << " reading " << i;
            }
        }
        EXPECT_EQ(Bytes(got.custom, got.custom + sizeof got.custom),
                  Bytes(want.custom, want.custom + sizeof want.custom));
    }

    // A new handle on the file, without a port.
    void LoadOnNewHandle(const std::string& path) {
        Close();
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << std::hex << LastError() << " " << Context();
    }

    // The logger on the scenario downloaded; then for each state (the fixture's JSON keys besides the memory) the
    // file written from the logger's saved memory, loaded, answers as the logger did and exports its readings as
    // comma-separated text; saved as a compact file and reloaded, the same again.
    void DownloadThenLoad(const std::string& scenario, const std::vector<std::string>& states, uint16_t channels,
                          uint32_t readings) {
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        Answers live(channels, displaySize_);
        ASSERT_NO_FATAL_FAILURE(Read(live, channels, readings));
        const std::string memory = MemoryHex(SavedStateText());
        ASSERT_FALSE(memory.empty());
        for (size_t s = 0; s < states.size(); ++s) {
            SCOPED_TRACE(states[s]);
            const std::string path = dir.File("log" + std::to_string(s) + ".ldf");
            ASSERT_TRUE(WriteFixture("{" + states[s] + ", \"memory\": \"" + memory + "\"}",
                                     dir.File("state" + std::to_string(s) + ".json"), path));
            ASSERT_NO_FATAL_FAILURE(LoadOnNewHandle(path));
            Answers loaded(channels, displaySize_);
            ASSERT_NO_FATAL_FAILURE(Read(loaded, channels, readings));
            ExpectSame(loaded, live);
            ExpectExportedReadings(library, handle, dir.File("log" + std::to_string(s) + ".csv"),
                                   EnabledColumns(loaded.records, loaded.readings));

            const std::string compact = dir.File("log" + std::to_string(s) + ".kxd");
            ASSERT_EQ(saveFile(handle, compact.c_str(), nullptr, 1, 0), 1)
                << std::hex << LastError() << " " << Context();
            ASSERT_NO_FATAL_FAILURE(LoadOnNewHandle(compact));
            Answers reloaded(channels, displaySize_);
            ASSERT_NO_FATAL_FAILURE(Read(reloaded, channels, readings));
            ExpectSame(reloaded, live);
        }
    }

    decltype(&Kestralogix_GetCustomData) getCustomData = KX_RESOLVE(library, Kestralogix_GetCustomData);

private:
    uint32_t displaySize_;
};

class Logger1File : public LoggerFileThroughTheLibrary {
protected:
    Logger1File() : LoggerFileThroughTheLibrary(KX_LOGGER1_PROGRAM, 1, 71, 36) {}
};

class Logger3File : public LoggerFileThroughTheLibrary {
protected:
    Logger3File() : LoggerFileThroughTheLibrary(KX_LOGGER3_PROGRAM, 3, 72, 52) {}
};

std::string Rows(int count, int channels) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "reading " + std::to_string(100 + i % 50);
        if (channels == 2) {
            text += " " + std::to_string(60 + i % 30);
        }
        text += "\n";
    }
    return text;
}

// Two channel descriptions as the fixture writes them from the logger's channels.
const char* const kTwoChannels =
    "\"channels\": [{\"kind\": 1, \"name\": \"Air\", \"unit\": \"\\u00b0C\", \"sensor\": 1, \"limits\": [-20, 40, 0], "
    "\"decimals\": 1}, {\"kind\": 1, \"name\": \"Product\", \"unit\": \"\\u00b0C\", \"sensor\": 2, \"limits\": [-20, "
    "40, "
    "0], \"decimals\": 1}]";

TEST_F(Logger1File, EachFileVersionAnswersAsTheLoggerDid) {
    const std::string scenario =
        "generation 2\nrevision 1\nmodel-id 0\nyear-offset 30\nclock 2024-06-03T09:41:27\nserial \"0512-34F\"\n"
        "description \"Cold store 4\"\nmemory-word 0x0F00\nchannel 0 sensor 1\nchannel 1 sensor 2\ninterval 5\n"
        "start 2024-06-02T10:30:00\n" +
        Rows(30, 2);
    const std::string common =
        std::string("\"type\": 1, \"major\": 2, \"minor\": 1, \"model_id\": 0, \"year_offset\": 30, "
                    "\"serial\": \"0512-34F\", \"clock\": \"2024-06-03T09:41:27\", "
                    "\"start\": \"2024-06-02T10:30:00\", \"kept\": \"2024-06-02T10:30:00\", "
                    "\"end\": \"2024-06-02T12:55:00\", ") +
        kTwoChannels;
    std::vector<std::string> states;
    for (int version = 0; version <= 3; ++version) {
        states.push_back(common + ", \"file_version\": " + std::to_string(version));
    }
    DownloadThenLoad(scenario, states, 2, 30);
}

TEST_F(Logger1File, AFirstGenerationLoggerLoads) {
    const std::string scenario = "generation 1\nrevision 0\nmodel-id 0\nyear-offset 30\nclock 2024-06-03T09:41:27\n"
                                 "serial \"0512-34F\"\ndescription \"Cold store 4\"\nchannel 0 sensor 1\ninterval 15\n"
                                 "start 2024-06-01T08:00:00\n" +
                                 Rows(40, 1);
    DownloadThenLoad(
        scenario,
        {"\"type\": 1, \"major\": 1, \"minor\": 0, \"year_offset\": 30, \"clock\": \"2024-06-03T09:41:27\", "
         "\"start\": \"2024-06-01T08:00:00\", \"channels\": [{\"kind\": 1, \"name\": \"Air\"}], "
         "\"file_version\": 1"},
        1, 40);
}

TEST_F(Logger3File, AType3FileAnswersAsTheLoggerDid) {
    const std::string scenario = "firmware 1.1\nmodel-id 1\nyear-offset 30\nclock 2024-06-03T09:41:27\n"
                                 "serial \"M21A05678\"\ndescription \"Walk-in freezer\"\nsensor 2\ninterval 5\n"
                                 "first 2024-06-03T08:00:00\nstart 2024-06-03T08:00:00\n" +
                                 Rows(20, 1);
    DownloadThenLoad(scenario,
                     {"\"type\": 3, \"major\": 1, \"minor\": 1, \"model_id\": 1, \"year_offset\": 30, "
                      "\"clock\": \"2024-06-03T09:41:27\", \"start\": \"2024-06-03T08:00:00\", "
                      "\"channels\": [{\"kind\": 1, \"name\": \"Freezer\"}], \"file_version\": 3",
                      "\"type\": 3, \"major\": 1, \"minor\": 1, \"model_id\": 1, \"year_offset\": 30, "
                      "\"clock\": \"2024-06-03T09:41:27\", \"start\": \"2024-06-03T08:00:00\", "
                      "\"channels\": [{\"kind\": 1, \"name\": \"Freezer\"}], \"file_version\": 0"},
                     1, 20);
}

// A file that says type 1 of a version the type-1 family does not read (generation 5) is read as type 3: the
// loaded device is a type-3 logger and answers as the type-3 logger of that version did.
TEST_F(Logger3File, AType1FileOfAVersionType1DoesNotReadIsReadAsType3) {
    const std::string scenario = "firmware 5.2\nmodel-id 0\nyear-offset 30\nclock 2024-06-03T09:41:27\n"
                                 "serial \"M12AB3456\"\nsensor 1\ninterval 10\nfirst 2024-06-03T06:00:00\n"
                                 "start 2024-06-03T06:00:00\n" +
                                 Rows(12, 1);
    DownloadThenLoad(scenario,
                     {"\"type\": 1, \"family\": 3, \"device_version\": 52, \"major\": 5, \"minor\": 2, "
                      "\"year_offset\": 30, \"clock\": \"2024-06-03T09:41:27\", \"start\": \"2024-06-03T06:00:00\", "
                      "\"channels\": [{\"kind\": 1}], \"file_version\": 3"},
                     1, 12);
}

} // namespace
