// A Plumastine file through the loaded library: one logger state is served by kx-logger4 and written into a
// Plumastine file by the format's fixture writer (tools/loggers/type4/fixtures/plumastine_file.py). The handle that
// read the logger over the line and the handle that loaded the file answer the same records and readings; the loaded
// file exports as comma-separated text whose readings Python's csv module reads back, and saved as a compact
// data file and loaded again it answers the same once more.
#include "tests/library/devices/loggers/type4/Logger4ApiTesting.h"
#include "tests/library/files/ExportedReadings.h"
#include "tests/library/files/PlumastineFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger4api;
using kx::test::exported::EnabledColumns;
using kx::test::exported::ExpectExportedReadings;

constexpr uint16_t kCelsius = 1;

// One logger state, said twice: as kx-logger4's scenario and as the fixture writer's JSON.
struct LoggerState {
    const char* name;
    std::string scenario;
    std::string json;
    uint32_t count;
    const char* firstText = "";
    const char* secondText = "";
};

std::string ReadingList(uint32_t count, uint32_t seed) {
    std::string list;
    for (uint32_t i = 0; i < count; ++i) {
        list += (i == 0 ? "" : " ") + std::to_string((seed + i * 7) % 200 + 20);
    }
    return list;
}

std::string JsonList(const std::string& readings) {
    std::string json = "[";
    for (char c : readings) {
        json += c == ' ' ? ',' : c;
    }
    return json + "]";
}

std::vector<LoggerState> States() {
    const std::string ten = ReadingList(10, 3);
    const std::string forty = ReadingList(40, 11);
    return {
        {"2.1 with a password, ten readings",
         "version 2.1\ncapacity 2000\nyear-offset 30\ninterval 10\nserial 0C 12 30 45\ntext16 \"Walk-in\"\n"
         "password \"12\"\npassword-flags 3\noption-byte 0x24\nclock 2024-03-06T08:03:00\n"
         "start 2024-03-06T06:20:00\nlatest 2024-03-06T08:00:00\nsensor 0 2\nlimits 0 350 450\n"
         "hysteresis 0 10\nreading " +
             ten + "\n",
         R"({"version": "2.1", "capacity": 2000, "year_offset": 30, "interval": 10, "serial": "0C 12 30 45",
             "text16": "Walk-in", "password": "12", "password_flags": 3, "option_byte": 36,
             "clock": "2024-03-06T08:03:00", "start": "2024-03-06T06:20:00", "latest": "2024-03-06T08:00:00",
             "channels": [{"sensor": 2, "low": 350, "high": 450, "hysteresis": 10, "unit": "°F",
                           "name": "Walk-in"}],
             "readings": )" +
             JsonList(ten) + R"(, "texts": ["Checked by", "Kitchen 2"]})",
         10, "Checked by", "Kitchen 2"},
        {"1.2 with item 18, a start delay and the interval in seconds",
         "version 1.2\nserial 17 0A 10 0F\ntext16 \"Dairy\"\ntext18 \"Bay 4\"\noption-byte 0x40\ninterval 15\n"
         "delay 45\nyear-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-03-05T10:00:00\n"
         "latest 2024-03-05T20:00:00\nsensor 0 10\nlimits 0 -40 80\nhysteresis 0 5\nreading " +
             forty + "\n",
         R"({"version": "1.2", "serial": "17 0A 10 0F", "text16": "Dairy", "text18": "Bay 4", "option_byte": 64,
             "interval": 15, "interval_unit": 2, "delay": 45, "year_offset": 30, "clock": "2024-03-06T08:00:00",
             "start": "2024-03-05T10:00:00", "latest": "2024-03-05T20:00:00",
             "channels": [{"sensor": 10, "low": -40, "high": 80, "hysteresis": 5, "unit": "°F"}],
             "readings": )" +
             JsonList(forty) + "}",
         40},
    };
}

class PlumastineThroughTheLibrary : public Logger4ThroughTheLibrary {
protected:
    PlumastineThroughTheLibrary() { port = 124; }

    struct Answers {
        InfoRecords records{1};
        std::vector<Reading> readings;
    };

    // The information read and every reading (record kind 2, in Celsius) of the handle.
    void Read(Answers& a, uint32_t count) {
        ASSERT_EQ(getInfo(handle, a.records.information.data(), a.records.memory.data(), a.records.download.data(), 1,
                          a.records.pointers.data(), a.records.timing.data(), a.records.display.data(), 0),
                  1)
            << Why();
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(2, kCelsius, entries, count + 2);
        ASSERT_EQ(getReadingsEx(handle, 2, &record, 0, 0, 0xFFFFFFFFu, 0), 1) << Why();
        a.readings = Entries(2, record, entries);
    }
    void LoadNew(const std::string& path) {
        Close();
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << Why();
    }
    // Field by field: every record but the logger's clock (bytes 28 to 43 of the status record), which ran on
    // while the logger was read; every reading's value, status and time.
    static void ExpectSame(const Answers& got, const Answers& want) {
        const Bytes& info = got.records.information;
        const Bytes& wantInfo = want.records.information;
        EXPECT_EQ(Bytes(info.begin(), info.begin() + 28), Bytes(wantInfo.begin(), wantInfo.begin() + 28));
        EXPECT_EQ(Bytes(info.begin() + 44, info.end()), Bytes(wantInfo.begin() + 44, wantInfo.end()));
        EXPECT_EQ(got.records.memory, want.records.memory);
        EXPECT_EQ(got.records.download, want.records.download);
        EXPECT_EQ(got.records.display, want.records.display);
        EXPECT_EQ(got.records.channels[0], want.records.channels[0]);
        ASSERT_EQ(got.readings.size(), want.readings.size());
        for (size_t i = 0; i < got.readings.size(); ++i) {
            EXPECT_EQ(got.readings[i].value, want.readings[i].value) << "reading " << i;
            EXPECT_EQ(got.readings[i].status, want.readings[i].status) << "reading " << i;
            EXPECT_EQ(got.readings[i].time, want.readings[i].time) << "reading " << i;
        }
    }
    std::string Why() {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", LastError());
        return std::string("error ") + text + " '" + Context() + "'";
    }

    decltype(&Kestralogix_GetCustomData) getCustomData = KX_RESOLVE(library, Kestralogix_GetCustomData);
};

TEST_F(PlumastineThroughTheLibrary, TheFileAnswersAsTheLoggerItWasWrittenFrom) {
    int run = 0;
    for (const LoggerState& state : States()) {
        SCOPED_TRACE(state.name);
        ++run;
        ASSERT_NO_FATAL_FAILURE(Connect(state.scenario));
        Answers live;
        ASSERT_NO_FATAL_FAILURE(Read(live, state.count));
        ASSERT_EQ(live.readings.size(), state.count);
        uint8_t none[8] = {};
        EXPECT_EQ(getCustomData(handle, none, sizeof none), 4) << "the logger has no custom data";

        const std::string path = dir.File("logger.plm");
        ASSERT_TRUE(kx::test::plumastine::WriteFile(state.json, path));
        ASSERT_NO_FATAL_FAILURE(LoadNew(path));
        Answers loaded;
        ASSERT_NO_FATAL_FAILURE(Read(loaded, state.count));
        ExpectSame(loaded, live);
        ExpectExportedReadings(library, handle, dir.File("logger" + std::to_string(run) + ".csv"),
                               EnabledColumns(loaded.records, {loaded.readings}));

        // The two texts, as the custom-data record.
        uint8_t custom[518] = {};
        ASSERT_EQ(getCustomData(handle, custom, sizeof custom), 518);
        EXPECT_EQ(LoadLE32(custom), 518u);
        EXPECT_EQ(LoadLE16(custom + 4), 2);
        EXPECT_EQ(Text(custom + 6), state.firstText);
        EXPECT_EQ(Text(custom + 6 + 256), state.secondText);

        // Saved as a compact data file and loaded again: the same answers.
        const std::string compact = dir.File("logger.kxd");
        ASSERT_EQ(saveFile(handle, compact.c_str(), nullptr, 1, 0), 1) << Why();
        ASSERT_NO_FATAL_FAILURE(LoadNew(compact));
        Answers reloaded;
        ASSERT_NO_FATAL_FAILURE(Read(reloaded, state.count));
        ExpectSame(reloaded, live);
        EXPECT_EQ(getCustomData(handle, custom, sizeof custom), 518);
    }
}

// Loading a file that is no whole Plumastine file fails with the path, and the handle keeps no device of it.
TEST_F(PlumastineThroughTheLibrary, ACorruptFileFailsWithItsPath) {
    const std::string path = dir.File("forged.plm");
    ASSERT_TRUE(kx::test::plumastine::WriteFile(
        R"({"channels": [{"sensor": 2}], "readings": [1, 2, 3], "forge": {"marker": 0}})", path));
    handle = create();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 0);
    EXPECT_EQ(LastError(), 0x20000009u);
    EXPECT_EQ(Context(), path);
    EXPECT_EQ(loadFile(handle, path.c_str(), nullptr, 1), 0);
    EXPECT_EQ(LastError(), 0x2000000Au) << "one log cycle";
}

} // namespace
