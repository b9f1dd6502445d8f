// Every sample a new user is pointed at, started as the simulators' READMEs say (the program on the scenario file)
// and read through the loaded library: each scenario file shipped in the scenarios folder beside its simulator
// under tools/, each simulator on an empty scenario (its defaults) and the example scenario of the thermometer's
// README. Each is identified (version and about records, of the family the sample is), read (GetInfo) and
// downloaded (the first channel, every reading with its status and time; for a logger that keeps data groups, its
// first group read as the logger it holds; for the thermometer, its readings group). A sample meant to fail says
// so, with its code, in its opening comment, and fails with that code; a logger that keeps data groups holds none
// by default, and says so when its first is asked for.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tests/support/ExtendedInfo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx::test::loggerapi;

constexpr uint16_t kPort = 31; // used by no other test of this program
constexpr uint32_t kUnsupportedSensor = 0x2000001A;
constexpr uint32_t kNoSuchGroup = 0x20000036;

// How a sample's readings are had.
enum class Download {
    Channel,    // GetReadingsEx on the first channel
    DataGroup,  // the first data group's handle, read and downloaded as a logger
    Thermometer // the thermometer's readings group (GetExtendedInfo)
};

struct Sample {
    const char* name;    // the file's path under tools/; "" for an empty scenario; a README for its example
    const char* program; // the simulator
    uint32_t order;      // the device type the handle identifies by
    uint32_t family;     // the family code the version record gives
    Download download;
    uint32_t timingSize; // the family's timing and display records
    uint32_t displaySize;
    uint32_t channels; // channel records given to GetInfo
    uint32_t readings; // readings the download gives
    uint32_t error;    // 0, or the code the first call that fails gives
};

std::ostream& operator<<(std::ostream& out, const Sample& sample) {
    return out << (*sample.name != '\0' ? sample.name : "defaults") << " on "
               << std::filesystem::path(sample.program).filename().string();
}

const std::string kTools = std::string(KX_SOURCE_DIR) + "/tools/";
constexpr const char* kThermometerReadme = "thermometer/README-thermometer.md";

// The families' records: the timing and display records of each family's size.
constexpr Sample Logger1(const char* name, uint32_t readings, uint32_t error = 0) {
    return {name, KX_LOGGER1_PROGRAM, 1, 1, Download::Channel, 106, 36, 2, readings, error};
}
constexpr Sample Logger2(const char* name, uint32_t readings, uint32_t error = 0) {
    return {name, KX_LOGGER2_PROGRAM, 2, 2, Download::Channel, 64, 2132, 9, readings, error};
}
constexpr Sample Logger3(const char* name, uint32_t readings, uint32_t error = 0) {
    return {name, KX_LOGGER3_PROGRAM, 3, 3, Download::Channel, 106, 52, 1, readings, error};
}
constexpr Sample Logger4(const char* name, uint32_t readings, uint32_t family = 4) {
    return {name, KX_LOGGER4_PROGRAM, 4, family, Download::Channel, 106, 52, 1, readings, 0};
}
constexpr Sample Logger5(const char* name, uint32_t type, uint32_t readings, uint32_t error = 0) {
    return {name, KX_LOGGER5_PROGRAM, type, type, Download::DataGroup, 106, 1178, 0, readings, error};
}
constexpr Sample Logger10(const char* name, uint32_t readings) {
    return {name, KX_LOGGER10_PROGRAM, 10, 10, Download::Channel, 106, 60, 3, readings, 0};
}
constexpr Sample Logger13(const char* name, uint32_t family, uint32_t readings) {
    return {name, KX_LOGGER13_PROGRAM, 13, family, Download::Channel, 106, 34, 1, readings, 0};
}
constexpr Sample Collector11(const char* name, uint32_t readings, uint32_t error = 0) {
    return {name, KX_COLLECTOR11_PROGRAM, 11, 11, Download::DataGroup, 106, 1178, 0, readings, error};
}
constexpr Sample Thermometer(const char* name, uint32_t readings) {
    return {name, KX_THERMOMETER_PROGRAM, 7, 7, Download::Thermometer, 106, 46, 1, readings, 0};
}

// Every shipped scenario file, each simulator's defaults ("") and the thermometer README's example; the readings
// are those the sample's opening comment (or its README) gives for it.
const Sample kSamples[] = {
    Logger1("loggers/type1/scenarios/logger1-gen1-10e.txt", 24),
    Logger1("loggers/type1/scenarios/logger1-gen2-range.txt", 40),
    Logger1("loggers/type1/scenarios/logger1-gen3-humidity.txt", 30),
    Logger1("loggers/type1/scenarios/logger1-gen4-counter-wrapped.txt", 15017),
    Logger1("loggers/type1/scenarios/logger1-gen9.txt", 12),
    Logger1("", 0),
    Logger2("loggers/type2/scenarios/logger2-walk-in-301.txt", 96),
    Logger2("loggers/type2/scenarios/logger2-layout2-252.txt", 10),
    Logger2("loggers/type2/scenarios/logger2-full-301.txt",
            2221),  // the ring of 2222 rows less the one the logger writes next
    Logger2("", 0), // never started: no readings
    Logger3("loggers/type3/scenarios/logger3-v0.txt", 48),
    Logger3("loggers/type3/scenarios/logger3-v1.txt", 0, kUnsupportedSensor),
    Logger3("loggers/type3/scenarios/logger3-v3-wrapped.txt", 1995),
    Logger3("", 0),
    Logger4("loggers/type4/scenarios/logger4-v10.txt", 24),
    Logger4("loggers/type4/scenarios/logger4-v13.txt", 40),
    Logger4("loggers/type4/scenarios/logger4-v20.txt", 100, 3), // the variant: family code 3
    Logger4("loggers/type4/scenarios/logger4-v21-full.txt", 8000),
    Logger4("loggers/type4/scenarios/logger4-v21-wrapped.txt", 3999),
    Logger4("", 0),
    Logger5("loggers/type5/scenarios/logger5-three-groups.txt", 5, 40),
    Logger5("loggers/type5/scenarios/logger5-v21-log8736.txt", 5, 12),
    Logger5("loggers/type5/scenarios/logger9-two-groups.txt", 9, 100),
    Logger5("", 5, 0, kNoSuchGroup), // holds no data group: group 0 is none
    Logger10("loggers/type10/scenarios/logger10-v10.txt", 200),
    Logger10("loggers/type10/scenarios/logger10-v11.txt", 150),
    Logger10("loggers/type10/scenarios/logger10-v20.txt", 500),
    Logger10("loggers/type10/scenarios/logger10-v21-humidity.txt", 400),
    Logger10("loggers/type10/scenarios/logger10-v21-wrapped-32000.txt",
             10665), // the ring less the slot at the write position
    Logger10("", 0),
    Logger13("loggers/type13/scenarios/logger13-delayed.txt", 13, 0),
    Logger13("loggers/type13/scenarios/logger13-full-1868.txt", 13, 1868),
    Logger13("loggers/type13/scenarios/logger13-type13.txt", 13, 300),
    Logger13("loggers/type13/scenarios/logger13-type14-v1.txt", 14, 120),
    Logger13("loggers/type13/scenarios/logger13-wrapped-1000.txt", 13, 1868),
    Logger13("", 13, 0),
    Collector11("loggers/type11/scenarios/collector11-damaged.txt", 4), // the good group first
    Collector11("loggers/type11/scenarios/collector11-three-groups.txt", 120),
    Collector11("loggers/type11/scenarios/collector11-v11-main.txt", 60),
    Collector11("", 0, kNoSuchGroup), // holds no data group: group 0 is none
    Thermometer("thermometer/scenarios/database-deli-readings.txt", 300),
    Thermometer("thermometer/scenarios/database-editor-walk.txt", 0),
    Thermometer("thermometer/scenarios/database-walk-in.txt", 0),
    Thermometer("thermometer/scenarios/program-kitchen.txt", 400),
    Thermometer("thermometer/scenarios/readings-canteen.txt", 40),
    Thermometer("thermometer/scenarios/readings-large.txt", 3000),
    Thermometer("thermometer/scenarios/readings-none.txt", 0),
    Thermometer(kThermometerReadme, 50),
    Thermometer("", 0),
};

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The scenario lines of the first fenced block after the README's "## Example" heading.
std::string ReadmeExample(const std::string& readme) {
    const std::string text = FileText(kTools + readme);
    const size_t heading = text.find("\n## Example\n");
    const size_t open = heading == std::string::npos ? heading : text.find("```\n", heading);
    const size_t close = open == std::string::npos ? open : text.find("```", open + 4);
    return close == std::string::npos ? std::string() : text.substr(open + 4, close - open - 4);
}

// The comment lines a scenario opens with.
std::string OpeningComment(const std::string& scenario) {
    std::istringstream lines(scenario);
    std::string comment;
    std::string line;
    while (std::getline(lines, line) && line.rfind('#', 0) == 0) {
        comment += line + "\n";
    }
    return comment;
}

std::string Hex(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

class ShippedScenarios : public LoggerThroughTheLibrary, public testing::WithParamInterface<Sample> {
protected:
    ShippedScenarios() : LoggerThroughTheLibrary(GetParam().program, {GetParam().order}, "shipped-scenarios", kPort) {}

    // The simulator on the scenario file, as a user starts it; the handle on its line.
    void Start(const std::string& path) {
        logPath = dir.File("requests.log");
        kx::tools::LoggerRunOptions options;
        options.logPath = logPath;
        logger = std::make_unique<kx::tools::LoggerProcess>(GetParam().program,
                                                            kx::tools::LoggerProcess::Arguments(path, options));
        const std::string device = logger->DevicePath();
        ASSERT_FALSE(device.empty()) << logger->Errors();
        ASSERT_NO_FATAL_FAILURE(Open(device, {GetParam().order}));
    }

    // What a read of the sample came to: the family its version record gives and the readings downloaded, or
    // the code of the first call that failed.
    struct Outcome {
        uint32_t family = 0;
        uint32_t readings = 0;
        uint32_t error = 0;
    };

    // Identification, the information read and the download, in that order, up to the first call that fails.
    Outcome Read() {
        const Sample& sample = GetParam();
        Outcome out;
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        if (getVersionInfo(handle, version) != 1 || getAboutInfo(handle, about, 0) != 1) {
            out.error = LastError();
            return out;
        }
        out.family = LoadLE32(version + 4);
        InfoRecords records(sample.channels, sample.timingSize, sample.displaySize);
        if (ReadInfo(records) != 1) {
            out.error = LastError();
            return out;
        }
        switch (sample.download) {
        case Download::Channel:
            out.error = ReadFirstChannel(handle, out.readings);
            break;
        case Download::DataGroup: {
            DeviceHandle* group = nullptr;
            if (getDataGroup(handle, &group, 0, 1, 0) != 1) {
                out.error = LastError();
                break;
            }
            // A group is a type-1 or type-4 logger (types 5 and 9) or a type-3 one (type 11): records of the
            // larger of their sizes.
            InfoRecords groupRecords(2, 106, 52);
            out.error = getInfo(group, groupRecords.information.data(), groupRecords.memory.data(),
                                groupRecords.download.data(), 2, groupRecords.pointers.data(),
                                groupRecords.timing.data(), groupRecords.display.data(), 0) == 1
                            ? ReadFirstChannel(group, out.readings)
                            : getLastError(group);
            closeDevice(group);
            break;
        }
        case Download::Thermometer: {
            const kx::test::ExtendedInfo info = kx::test::ReadExtendedInfo(getExtendedInfo, handle, 7, 2, 2);
            out.error = info.read ? 0 : LastError();
            out.readings = info.count;
            break;
        }
        }
        return out;
    }

    // Every reading of the device's first channel, with its status and time: 0 and their count, or the code.
    uint32_t ReadFirstChannel(DeviceHandle* device, uint32_t& count) {
        std::vector<uint8_t> entries;
        KxReadingsRecord readings = ReadingsRecord(2, 1, entries, 40000);
        if (getReadingsEx(device, 2, &readings, 0, 0, 0xFFFFFFFFu, 0) != 1) {
            return getLastError(device);
        }
        count = readings.count;
        return 0;
    }

    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
};

TEST_P(ShippedScenarios, ReadsAsItsReadmeSays) {
    const Sample& sample = GetParam();
    std::string path = kTools + sample.name;
    std::string scenario;
    if (*sample.name == '\0' || std::string(sample.name) == kThermometerReadme) {
        scenario = *sample.name == '\0' ? std::string() : ReadmeExample(sample.name);
        ASSERT_TRUE(*sample.name == '\0' || !scenario.empty()) << "no example in " << sample.name;
        path = dir.File("sample.scenario");
        std::ofstream(path) << scenario;
    } else {
        scenario = FileText(path);
        ASSERT_FALSE(scenario.empty()) << path;
    }
    if (sample.error != 0 && *sample.name != '\0') {
        EXPECT_NE(OpeningComment(scenario).find(Hex(sample.error)), std::string::npos)
            << "a sample meant to fail says so, with its code, in its opening comment";
    }
    ASSERT_NO_FATAL_FAILURE(Start(path));

    const Outcome read = Read();
    EXPECT_EQ(Hex(read.error), Hex(sample.error)) << Why();
    if (read.family != 0 || sample.error == 0) {
        EXPECT_EQ(read.family, sample.family);
    }
    EXPECT_EQ(read.readings, sample.readings);
}

// The case's name: the sample's file name without its extension, or the simulator's defaults, in the characters
// a test name may hold.
std::string SampleName(const testing::TestParamInfo<Sample>& info) {
    const Sample& sample = info.param;
    std::string name = *sample.name != '\0' ? std::filesystem::path(sample.name).stem().string()
                                            : std::filesystem::path(sample.program).filename().string() + "_defaults";
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, ShippedScenarios, testing::ValuesIn(kSamples), SampleName);

// Every scenario file shipped (in the scenarios folder beside its simulator) is among the samples read.
TEST(ShippedScenarioFiles, EveryFileIsASample) {
    std::set<std::string> samples;
    for (const Sample& sample : kSamples) {
        samples.insert(sample.name);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kTools)) {
        if (entry.is_regular_file() && entry.path().parent_path().filename() == "scenarios") {
            EXPECT_TRUE(samples.count(entry.path().lexically_relative(kTools).string()) == 1) << entry.path();
        }
    }
}

} // namespace
