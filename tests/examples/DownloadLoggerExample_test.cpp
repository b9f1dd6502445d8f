// The caller's example (examples/download_logger.c) run as a caller runs it: a program of its own that loads the
// library by name, talking to the simulated type-4 logger of a shipped scenario over a real pseudo-terminal, the
// port mapped to it through the settings store. What it prints is compared with what the library, loaded by name
// here, gives for the same logger.
#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tools/skeleton/LoggerProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPort = 61;
const std::string kScenario = std::string(KX_SOURCE_DIR) + "/tools/loggers/type4/scenarios/logger4-v13.txt";

struct ExampleRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string errors;
};

class DownloadLoggerExample : public testing::Test {
protected:
    // The simulated logger on the scenario file, with the test's port mapped to its pseudo-terminal.
    void StartLogger(const std::string& scenarioPath) {
        logger_ = std::make_unique<kx::tools::LoggerProcess>(KX_LOGGER4_PROGRAM,
                                                             kx::tools::LoggerProcess::Arguments(scenarioPath));
        const std::string device = logger_->DevicePath();
        ASSERT_FALSE(device.empty()) << logger_->Errors();
        MapPort(device);
    }

    static void MapPort(const std::string& device) {
        ASSERT_TRUE(
            kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort), device));
    }

    // The example run to its end with the port and the device type. It runs with the leak checker's own
    // settings, as a caller's program would, not with those this program needs for loading and unloading the
    // library test after test.
    static ExampleRun RunExample() {
        const kx::test::ScopedEnvironment plainLeakChecks("LSAN_OPTIONS", nullptr);
        kx::test::ChildProgram example(KX_DOWNLOAD_LOGGER_EXAMPLE, {std::to_string(kPort), "4"});
        ExampleRun run;
        if (!example.Started()) {
            ADD_FAILURE() << "the example did not start";
            return run;
        }
        for (std::string line = example.OutputLine(); !line.empty(); line = example.OutputLine()) {
            run.lines.push_back(line);
        }
        run.errors = example.Errors();
        run.status = example.Wait();
        return run;
    }

    kx::test::TempDir dir_{"download-logger-example"};
    std::unique_ptr<kx::tools::LoggerProcess> logger_;
};

// The reading lines as the example prints them: "  <n>  <date> <time>  <value or no value>  status 0x<status>".
std::string ReadingLine(uint32_t index, const uint8_t* entry) {
    double value = 0;
    uint16_t status = 0;
    KxDateTime time{};
    std::memcpy(&value, entry, sizeof value);
    std::memcpy(&status, entry + 8, sizeof status);
    std::memcpy(&time, entry + 10, sizeof time);
    char text[96];
    char shown[32];
    if ((status & 0xC000u) != 0) {
        std::snprintf(shown, sizeof shown, "no value");
    } else {
        std::snprintf(shown, sizeof shown, "%.2f", value);
    }
    std::snprintf(text, sizeof text, "  %5u  %04u-%02u-%02u %02u:%02u:%02u  %s  status 0x%04X", index, time.year,
                  time.month, time.day, time.hour, time.minute, time.second, shown, status);
    return text;
}

// The readings of channel 0 as the library gives them to a caller of its own, loaded by name in this process.
std::vector<std::string> LibraryReadings(uint32_t& count) {
    kx::test::LoadedLibrary library;
    std::vector<std::string> lines;
    if (!library.IsLoaded()) {
        ADD_FAILURE() << library.LoadError();
        return lines;
    }
    const auto create = KX_RESOLVE(library, Kestralogix_CreateDevice);
    const auto close = KX_RESOLVE(library, Kestralogix_CloseDevice);
    const auto initSerial = KX_RESOLVE(library, Kestralogix_InitSerialConnection);
    const auto identifyOrder = KX_RESOLVE(library, Kestralogix_SetIdentifyOrder);
    const auto getReadingsEx = KX_RESOLVE(library, Kestralogix_GetReadingsEx);
    const auto lastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    DeviceHandle* handle = create();
    const uint32_t type = 4;
    EXPECT_EQ(initSerial(handle, kPort, nullptr, 0), 1);
    EXPECT_EQ(identifyOrder(handle, &type, 1), 1);
    std::vector<uint8_t> entries(100 * KX_READINGS_KIND2_ENTRY_SIZE);
    KxReadingsRecord record{};
    record.size = sizeof record;
    record.timedScale = 1;
    record.timedEntries = entries.data();
    EXPECT_EQ(getReadingsEx(handle, 2, &record, 0, 0, 99, 0), 1) << std::hex << lastError(handle);
    count = record.count;
    for (uint32_t i = 0; i < record.count && i < 100; ++i) {
        lines.push_back(ReadingLine(i, entries.data() + size_t{i} * KX_READINGS_KIND2_ENTRY_SIZE));
    }
    close(handle);
    return lines;
}

TEST_F(DownloadLoggerExample, IdentifiesReadsAndDownloadsAShippedLogger) {
    ASSERT_NO_FATAL_FAILURE(StartLogger(kScenario));
    const ExampleRun run = RunExample();
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    // The scenario's logger: version 1.3, its text, 40 readings at 10 minutes, one temperature channel.
    const std::vector<std::string> expectedHead = {
        "device type 4, version 1.3",
        "serial number: DC161015",
        "description: Walk-in cooler",
        "model: HA-RA-B-2",
        "readings held: 40 per channel, every 600 s",
        "first reading: 2024-03-05 10:10:00",
        "channel 0: name \"\", unit \"\xC2\xB0"
        "C\", kind 8, logged",
        "  40 readings, temperatures in scale 1 (1 Celsius)",
    };
    ASSERT_GE(run.lines.size(), expectedHead.size());
    EXPECT_EQ(std::vector<std::string>(run.lines.begin(), run.lines.begin() + expectedHead.size()), expectedHead);

    // Every reading as the library gives it to a caller, in the same order, and nothing more.
    uint32_t count = 0;
    const std::vector<std::string> readings = LibraryReadings(count);
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(std::vector<std::string>(run.lines.begin() + expectedHead.size(), run.lines.end()), readings);
}

TEST_F(DownloadLoggerExample, SaysWhyWhenThePortCannotBeOpened) {
    const std::string missing = dir_.File("no-such-tty");
    ASSERT_NO_FATAL_FAILURE(MapPort(missing));
    const ExampleRun run = RunExample();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.lines.empty());
    // The system's own code (no such file) and the device path the port maps to.
    EXPECT_EQ(run.errors, "download_logger: Kestralogix_GetVersionInfo failed: error 0x00000002 (" + missing + ")\n");
}

TEST_F(DownloadLoggerExample, GivesUpOnALoggerThatStopsAnswering) {
    // The shipped logger, whose memory reads go unanswered: the library asks whether to start the attempts again,
    // and the example's answer ends the call instead of retrying for ever.
    const std::string path = dir_.File("silent.scenario");
    std::ofstream(path) << std::ifstream(kScenario).rdbuf() << "\nfault E9 silence\n";
    ASSERT_NO_FATAL_FAILURE(StartLogger(path));
    const ExampleRun run = RunExample();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("failed: error 0x20000024\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("download_logger: the logger stopped answering\n"), std::string::npos) << run.errors;
}

} // namespace
