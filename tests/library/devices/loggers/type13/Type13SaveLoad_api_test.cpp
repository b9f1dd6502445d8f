// A type-13/14 logger read through the loaded library, saved to a data file and loaded on a new handle that has
// no line: the loaded file answers as the logger did, from what was read off the line alone: the same records
// (the status record's present time apart, which runs on), the same about texts and the same readings with their
// statuses and times. The loggers are the scenario files of tools/loggers/type13/scenarios: a type-13 logger with a
// password and a use limit, a type-14 one in Fahrenheit with a zone, a wrapped memory (whose readings the file must
// keep in the ring's order) and a logger armed for a delayed start with no readings (whose delay the file must keep).
#include "tests/library/devices/loggers/type13/Logger13ApiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger13api;
namespace sim = kx::tools::logger13;

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kDataFile = 1;

std::string ScenarioFile(const char* name) {
    std::ifstream file(std::string(KX_SOURCE_DIR "/tools/loggers/type13/scenarios/") + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class Type13SaveLoad : public Logger13ThroughTheLibrary {
protected:
    Type13SaveLoad() { port = 103; }

    // Every reading with its status and time.
    std::vector<Reading> AllReadings() {
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(2, 1, entries, 1900);
        EXPECT_EQ(getReadingsEx(handle, 2, &record, 0, 0, kAll, 0), 1) << Why();
        return Entries(2, record, entries);
    }

    std::string Why() {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", LastError());
        return std::string("error ") + code + " '" + Context() + "'";
    }
};

// Each file, and the start mode (4 at once, 32 delayed) and delay in minutes of its settings record.
struct Case {
    const char* file;
    uint16_t startMode;
    uint16_t delay;
};
const Case kCases[] = {{"logger13-type13.txt", 4, 0},
                       {"logger13-type14-v1.txt", 4, 0},
                       {"logger13-wrapped-1000.txt", 4, 0},
                       {"logger13-delayed.txt", 32, 45}};

class Type13SaveLoadOf : public Type13SaveLoad, public testing::WithParamInterface<Case> {};

TEST_P(Type13SaveLoadOf, ALoadedFileAnswersAsTheLogger) {
    const Case& c = GetParam();
    const std::string scenario = ScenarioFile(c.file);
    ASSERT_FALSE(scenario.empty());
    // The readings the logger keeps, by the simulator's own memory: item 24, at most the 1868 of the memory.
    std::string error;
    const std::optional<sim::Logger13Scenario> read = sim::ReadLogger13Scenario(scenario, error);
    ASSERT_TRUE(read) << error;
    const sim::Logger13Memory memory(read->memory);
    const auto kept = static_cast<uint32_t>(std::clamp<int32_t>(memory.Signed16(24), 0, sim::kReadingsCapacity));

    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    InfoRecords live(1);
    ASSERT_EQ(ReadInfo(live), 1) << Why() << "\n" << LogText();
    uint8_t liveAbout[KX_ABOUT_RECORD_SIZE] = {};
    kx::platform::StoreLE32(liveAbout, KX_ABOUT_RECORD_SIZE);
    ASSERT_EQ(getAboutInfo(handle, liveAbout, 0), 1) << Why();
    const std::vector<Reading> liveReadings = AllReadings();
    EXPECT_EQ(liveReadings.size(), kept);
    EXPECT_EQ(LoadLE32(live.download.data() + 12), kept);
    EXPECT_EQ(LoadLE16(live.memory.data() + 24), c.startMode);
    EXPECT_EQ(LoadLE16(live.memory.data() + 48), c.delay);

    const std::string path = dir.File("saved.kxd");
    ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, kDataFile, 0), 1) << Why();
    Close();

    // A new handle on no line at all: whatever it answers comes from the file.
    handle = create();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << Why();
    InfoRecords loaded(1);
    ASSERT_EQ(ReadInfo(loaded), 1) << Why();
    // The logger's present time (bytes 28 to 43 of the status record) runs on in the file as in the logger.
    EXPECT_EQ(Bytes(loaded.information.begin(), loaded.information.begin() + 28),
              Bytes(live.information.begin(), live.information.begin() + 28));
    EXPECT_EQ(Bytes(loaded.information.begin() + 44, loaded.information.end()),
              Bytes(live.information.begin() + 44, live.information.end()));
    EXPECT_EQ(loaded.memory, live.memory);
    EXPECT_EQ(loaded.download, live.download);
    EXPECT_EQ(loaded.timing, live.timing);
    EXPECT_EQ(loaded.display, live.display);
    EXPECT_EQ(loaded.channels[0], live.channels[0]);
    uint8_t loadedAbout[KX_ABOUT_RECORD_SIZE] = {};
    kx::platform::StoreLE32(loadedAbout, KX_ABOUT_RECORD_SIZE);
    ASSERT_EQ(getAboutInfo(handle, loadedAbout, 0), 1) << Why();
    EXPECT_EQ(Text(loadedAbout + 8), Text(liveAbout + 8));
    EXPECT_EQ(Text(loadedAbout + 24), Text(liveAbout + 24));

    const std::vector<Reading> loadedReadings = AllReadings();
    ASSERT_EQ(loadedReadings.size(), liveReadings.size());
    for (size_t i = 0; i < loadedReadings.size(); ++i) {
        const Reading& was = liveReadings[i];
        const Reading& is = loadedReadings[i];
        ASSERT_EQ(is.value, was.value) << "reading " << i;
        ASSERT_EQ(is.status, was.status) << "reading " << i;
        ASSERT_EQ(is.time, was.time) << "reading " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Type13SaveLoadOf, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.file)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                             }
                             return name;
                         });

} // namespace
