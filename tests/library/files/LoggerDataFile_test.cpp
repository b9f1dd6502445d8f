// The older logger data file on real files: fixtures written by tools/skeleton/fixtures/logger_data_file.py from the
// memories the type-1 and type-3 simulators build, opened and loaded by the library's reader, then forged field
// by field and cut at every length: each bad file is refused with its code and the file's path, never loaded
// with readings missing and never a crash.
#include "files/LoggerDataFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/settings/OptionsSettings.h"
#include "files/DataFile.h"
#include "link/DeviceBase.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/TempDir.h"
#include "tools/loggers/type1/Logger1Memory.h"
#include "tools/loggers/type1/Logger1Scenario.h"
#include "tools/loggers/type3/Logger3Memory.h"
#include "tools/loggers/type3/Logger3Scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ScopedConnection;

std::string Hex(const Bytes& bytes) {
    std::string text;
    char pair[3];
    for (uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The memory the type-1 simulator builds from the scenario.
std::string Type1Memory(const std::string& scenario) {
    std::string error;
    const std::optional<tools::logger1::Logger1Scenario> read = tools::logger1::ReadLogger1Scenario(scenario, error);
    EXPECT_TRUE(read) << error;
    return read ? Hex(tools::logger1::Logger1Memory(*read).Image()) : std::string();
}

std::string Type3Memory(const std::string& scenario) {
    std::string error;
    const std::optional<tools::logger3::Logger3Scenario> read = tools::logger3::ReadLogger3Scenario(scenario, error);
    EXPECT_TRUE(read) << error;
    return read ? Hex(tools::logger3::Logger3Memory(read->memory, read->clock).Image()) : std::string();
}

const std::string kType1Scenario = "generation 1\nrevision 0\nyear-offset 30\nclock 2024-06-03T09:41:27\n"
                                   "serial \"0512-34F\"\nchannel 0 sensor 1\ninterval 15\nstart 2024-06-01T08:00:00\n"
                                   "reading 100\nreading 101\nreading 102\n";
const std::string kType1State = "\"type\": 1, \"major\": 1, \"minor\": 0, \"year_offset\": 30, "
                                "\"clock\": \"2024-06-03T09:41:27\", \"start\": \"2024-06-01T08:00:00\", "
                                "\"channels\": [{\"kind\": 1, \"name\": \"Air\", \"unit\": \"\\u00b0C\"}]";
const std::string kType3Scenario = "firmware 1.3\nyear-offset 30\nclock 2024-06-03T09:41:27\nserial \"M12AB3456\"\n"
                                   "sensor 1\ninterval 10\nfirst 2024-06-03T06:00:00\nreading 100\nreading 120\n";
const std::string kType3State = "\"type\": 3, \"major\": 1, \"minor\": 3, \"year_offset\": 30, "
                                "\"clock\": \"2024-06-03T09:41:27\", \"channels\": [{\"kind\": 2}]";

class LoggerDataFileTest : public testing::Test {
protected:
    void SetUp() override {
        type1Memory_ = Type1Memory(kType1Scenario);
        type3Memory_ = Type3Memory(kType3Scenario);
        ASSERT_FALSE(type1Memory_.empty());
        ASSERT_FALSE(type3Memory_.empty());
        GetOptionsSettings().lib.flags |= 1;
    }
    void TearDown() override { GetOptionsSettings().lib.flags &= ~1u; }

    // The fixture writer's files, one from each state (JSON keys) and its family's memory (1 or 3), in one run of
    // the writer; their paths.
    std::vector<std::string> WriteAll(const std::vector<std::pair<std::string, int>>& states) {
        std::string command = "python3 '" KX_SOURCE_DIR "/tools/skeleton/fixtures/logger_data_file.py'";
        std::vector<std::string> paths;
        for (size_t n = 0; n < states.size(); ++n) {
            const std::string json = folder.File("state" + std::to_string(n) + ".json");
            paths.push_back(folder.File("log" + std::to_string(n) + ".ldf"));
            std::ofstream(json) << "{" << states[n].first << ", \"memory\": \""
                                << (states[n].second == 1 ? type1Memory_ : type3Memory_) << "\"}";
            command += " '" + json + "' '" + paths.back() + "'";
        }
        EXPECT_EQ(std::system((command + " 2>&1").c_str()), 0);
        return paths;
    }
    std::string Write(const std::string& state, int type = 1) { return WriteAll({{state, type}}).front(); }

    // Opens and loads the file: 1 with the device, else 0 with the code recorded (the device then none).
    int32_t OpenAndLoad(const std::string& path, std::unique_ptr<DeviceBase>& device, uint32_t logCycle = 0) {
        ReportError(connection.get(), kErrorNone);
        std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), FileStream::kOpenRead);
        if (!file) {
            return 0;
        }
        EXPECT_EQ(file->GetKind(), kKindLoggerDataFile);
        DeviceBase* loaded = nullptr;
        const int32_t result = file->LoadIntoDevice(&loaded, logCycle);
        device.reset(loaded);
        EXPECT_EQ(result != 0, loaded != nullptr);
        return result;
    }

    uint32_t Code() const { return PendingError(connection.get()); }
    std::string Context() const { return connection->errorContext; }

    // The version record's device type of a loaded device.
    static uint32_t DeviceType(DeviceBase& device) {
        uint8_t version[KX_VERSION_RECORD_SIZE] = {static_cast<uint8_t>(KX_VERSION_RECORD_SIZE)};
        EXPECT_NE(device.GetVersionInfo(version, 0), 0);
        return version[4];
    }

    test::TempDir folder{"logger-data-file"};
    ScopedConnection connection;
    std::string type1Memory_;
    std::string type3Memory_;
};

TEST_F(LoggerDataFileTest, TheFixturesLoadAsTheirFamily) {
    // The time the model keeps, and the first password option from the flag word.
    const std::string kept = ", \"kept\": \"2024-06-01T08:00:00\", \"flag\": 1";
    std::vector<std::pair<std::string, int>> states;
    for (int version = 0; version <= 3; ++version) {
        states.emplace_back(kType1State + kept + ", \"file_version\": " + std::to_string(version), 1);
    }
    states.emplace_back(kType3State + kept, 3);
    const std::vector<std::string> paths = WriteAll(states);
    for (size_t n = 0; n < paths.size(); ++n) {
        SCOPED_TRACE(states[n].first);
        std::unique_ptr<DeviceBase> device;
        ASSERT_EQ(OpenAndLoad(paths[n], device), 1) << std::hex << Code() << " " << Context();
        EXPECT_EQ(DeviceType(*device), static_cast<uint32_t>(states[n].second));
        DateTimeValue time{};
        ASSERT_TRUE(device->Model()->QueryCapability(37, &time));
        EXPECT_EQ(time.year, 2024);
        EXPECT_EQ(time.month, 6);
        EXPECT_EQ(time.day, 1);
        EXPECT_EQ(time.hour, 8);
        EXPECT_EQ(time.minute, 0);
        EXPECT_NE(device->State()->StatusBits() & 0x00010000u, 0u);
    }
}

// Bad headers, records and bodies: each refused with its code and the file's path; nothing loaded.
TEST_F(LoggerDataFileTest, ForgedFieldsAreRefusedWithTheirCode) {
    struct Case {
        const char* name;
        std::string state;
        int type;
        uint32_t code;
    };
    const Case cases[] = {
        {"file version 4", kType1State + ", \"file_version\": 4", 1, kErrorFileVersion},
        {"a reserved byte set", kType1State + ", \"reserved\": [0, 1]", 1, kErrorFileVersion},
        {"a version neither family reads", kType1State + ", \"device_version\": 165", 1, kErrorFileVersion},
        {"model words neither family reads", kType1State + ", \"major\": 16", 1, kErrorFileVersion},
        {"device type 2", kType1State + ", \"type\": 2, \"family\": 1", 1, kErrorDeviceTypeNotSupported},
        {"a loader's type unlike the device type", kType1State + ", \"loader_type\": 3", 1,
         kErrorDeviceTypeNotSupported},
        {"a channel of kind 4", kType1State + ", \"channels\": [{\"kind\": 4}]", 1, kErrorFileCorrupt},
        {"17 channels", kType1State + ", \"channel_count\": 17", 1, kErrorFileCorrupt},
        {"65535 channels", kType1State + ", \"channel_count\": 65535", 1, kErrorFileCorrupt},
        // Generation 9 in the words (a memory of generation 1's layout), generation 1 in the status answer.
        {"model words unlike the logger's status answer",
         kType1State + ", \"major\": 9, \"status_hex\": \"A01B0000000000000010020000\"", 1, kErrorFileCorrupt},
        {"a configuration area of another generation's size", kType1State + ", \"major\": 2, \"minor\": 1", 1,
         kErrorFileCorrupt},
        {"readings one byte short", kType1State + ", \"readings_length\": 1999", 1, kErrorFileCorrupt},
        {"readings one byte more than the memory", kType1State + ", \"readings_length\": 2001", 1, kErrorFileCorrupt},
        {"type-3 readings more than the ring", kType3State + ", \"readings_length\": 1997", 3, kErrorFileCorrupt},
        {"a wrong checksum", kType1State + ", \"checksum\": 7", 1, kErrorFileCorrupt},
        {"no status answer", kType1State + ", \"status_hex\": \"\"", 1, kErrorFileCorrupt},
        {"a status answer of 65 bytes", kType1State + ", \"status_hex\": \"" + std::string(130, 'A') + "\"", 1,
         kErrorFileCorrupt},
    };
    std::vector<std::pair<std::string, int>> states;
    for (const Case& c : cases) {
        states.emplace_back(c.state, c.type);
    }
    const std::vector<std::string> paths = WriteAll(states);
    ASSERT_EQ(paths.size(), std::size(cases));
    for (size_t n = 0; n < paths.size(); ++n) {
        const Case& c = cases[n];
        const std::string& path = paths[n];
        SCOPED_TRACE(c.name);
        std::unique_ptr<DeviceBase> device;
        EXPECT_EQ(OpenAndLoad(path, device), 0);
        EXPECT_EQ(Code(), c.code) << std::hex << Code();
        EXPECT_EQ(Context(), path);
    }
}

TEST_F(LoggerDataFileTest, AStatusAnswerTheFamilyCannotTakeGivesTheFamilysReason) {
    // 13 bytes led by B0 where the status answer's A0 belongs: the logger cannot be identified from it.
    const std::string path = Write(kType1State + ", \"status_hex\": \"B0000000000000000010000000\"");
    std::unique_ptr<DeviceBase> device;
    EXPECT_EQ(OpenAndLoad(path, device), 0);
    // The family finds no status answer to identify the logger by.
    EXPECT_EQ(Code(), kErrorObjectMissing) << std::hex << Code();
    EXPECT_EQ(Context(), path);
}

TEST_F(LoggerDataFileTest, AWrongChecksumLoadsWhenTheOptionsDoNotAskForIt) {
    GetOptionsSettings().lib.flags &= ~1u;
    std::unique_ptr<DeviceBase> device;
    EXPECT_EQ(OpenAndLoad(Write(kType1State + ", \"checksum\": 7"), device), 1) << std::hex << Code();
}

TEST_F(LoggerDataFileTest, OnlyLogCycleZeroExists) {
    std::unique_ptr<DeviceBase> device;
    const std::string path = Write(kType1State);
    EXPECT_EQ(OpenAndLoad(path, device, 1), 0);
    EXPECT_EQ(Code(), kErrorLogCycleMissing);
    EXPECT_EQ(connection->extendedError, 1u);
    EXPECT_EQ(Context(), path);
}

// A 100 MB tail after a valid file is refused before anything of it is read or allocated.
TEST_F(LoggerDataFileTest, AHugeTailIsRefusedWithoutAllocating) {
    const std::string path = Write(kType1State);
    const Bytes good = Contents(path);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, static_cast<long>(good.size()) + 100L * 1024 * 1024, SEEK_SET), 0);
    ASSERT_EQ(std::fputc(0, file), 0);
    std::fclose(file);
    std::unique_ptr<DeviceBase> device;
    EXPECT_EQ(OpenAndLoad(path, device), 0);
    EXPECT_EQ(Code(), kErrorFileCorrupt);
    EXPECT_EQ(Context(), path);
}

// Every prefix of each fixture is refused with a code and the path: a file too short to recognise as unknown,
// any other as corrupt.
TEST_F(LoggerDataFileTest, EveryPrefixIsRefused) {
    const std::vector<std::string> wholes = WriteAll({{kType1State, 1}, {kType3State, 3}});
    for (const std::string& whole : wholes) {
        SCOPED_TRACE(whole);
        const Bytes good = Contents(whole);
        ASSERT_GT(good.size(), 2000u);
        const std::string path = folder.File("prefix.ldf");
        for (size_t length = 0; length < good.size(); ++length) {
            Put(path, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
            std::unique_ptr<DeviceBase> device;
            ASSERT_EQ(OpenAndLoad(path, device), 0) << length;
            ASSERT_EQ(Code(), length < kDataFileProbeSize ? kErrorUnknownFileFormat : kErrorFileCorrupt)
                << std::hex << Code() << " at " << std::dec << length;
            ASSERT_EQ(Context(), path) << length;
        }
    }
}

} // namespace
} // namespace kx
