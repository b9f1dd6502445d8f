#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type10/Logger10Instrument.h"
#include "tools/loggers/type10/Logger10Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

// kx-logger10 as a program on a real pseudo-terminal: messages framed here by hand (82 00, the command, the
// count, the body, and the pair that brings both running sums to 0 modulo 255).
namespace kx::tools::logger10 {
namespace {

using programtest::ReadFile;
using programtest::ReadReply;

// Paced at 9600 baud: the identification request, a memory write and a tag write, the request log, and the
// saved state that holds what was written.
TEST(Logger10Program, AnswersOverThePtyLogsAndSavesItsState) {
    programtest::LoggerOnPty logger(KX_LOGGER10_PROGRAM, "logger10",
                                    "version 1.1\nmodel-id 27\nstatus 0x90\ncheck-flag 1\nclock 2024-03-05T10:07:09\n",
                                    true);
    ASSERT_TRUE(logger.Open(9600));
    test::ChildProgram& program = logger.program;
    platform::SerialDevice& device = logger.device;
    const std::string& log = logger.log;
    const std::string& saved = logger.saved;
    const std::pair<Bytes, Bytes> exchanges[] = {
        {{0x82, 0x00, 0xA0, 0x00, 0x00, 0x6E, 0x6E},
         {0x82, 0x00, 0xA1, 0x00, 0x05, 0x11, 0x1B, 0x90, 0x00, 0x01, 0x60, 0xB8}},
        {{0x82, 0x00, 0xE4, 0x00, 0x08, 0x01, 0xA0, 0x00, 0x10, 0x00, 0x02, 0x4F, 0x4B, 0xD6, 0x6B},
         {0x82, 0x00, 0xE5, 0x00, 0x06, 0x01, 0xA0, 0x00, 0x10, 0x00, 0x02, 0xA7, 0x36}},
        // The start flags 0x30 (tag 34).
        {{0x82, 0x00, 0xD8, 0x00, 0x03, 0x22, 0x01, 0x30, 0x80, 0xCD}, {0x82, 0x00, 0xD9, 0x00, 0x00, 0x89, 0x1A}},
    };
    for (const auto& [request, reply] : exchanges) {
        ASSERT_EQ(device.Write(request.data(), request.size()).bytes, request.size());
        EXPECT_EQ(ReadReply(device, reply.size()), reply);
    }

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_THAT(ReadFile(log), testing::MatchesRegex(
                                   "[0-9]+ A0 request=identify rate=9600 port=9600 reply=12 parameters=- fault=none\n"
                                   "[0-9]+ E4 select=A0 address=16 length=2 rate=9600 port=9600 reply=13 "
                                   "parameters=01A0001000024F4B fault=none\n"
                                   "[0-9]+ D8 tags=34 rate=9600 port=9600 reply=7 parameters=220130 fault=none\n"));
    std::string error;
    const std::optional<Logger10Scenario> state = ReadLogger10Scenario(ReadFile(saved), error);
    ASSERT_TRUE(state) << error;
    const Logger10Instrument again(*state, 0);
    EXPECT_EQ(again.Memory().Image()[16], 'O');
    EXPECT_EQ(again.Memory().Image()[17], 'K');
    EXPECT_EQ(again.Memory().Image()[40], 0x30);
    EXPECT_EQ(again.Clock(0).year, 2024);
    EXPECT_EQ(again.Status(), 0x90);
}

// The scenario files the library's tests use start a logger with their readings.
TEST(Logger10Program, TheScenarioFilesAreGood) {
    struct File {
        const char* name;
        uint32_t memory;
        uint64_t writePosition;
        uint8_t status;
    };
    const File files[] = {
        {"logger10-v10.txt", 8192, 200, 0x00},
        {"logger10-v11.txt", 16384, 300, 0x10},
        {"logger10-v20.txt", 24576, 1000, 0x00},
        {"logger10-v21-humidity.txt", 16384, 1200, 0x00},
        {"logger10-v21-wrapped-32000.txt", 65536, 12000, 0x08},
    };
    for (const File& f : files) {
        std::string error;
        const std::optional<Logger10Scenario> scenario = ReadLogger10Scenario(
            ReadFile(std::string(KX_SOURCE_DIR "/tools/loggers/type10/scenarios/") + f.name), error);
        ASSERT_TRUE(scenario) << f.name << ": " << error;
        const Logger10Instrument logger(*scenario, 0);
        EXPECT_EQ(logger.Memory().Image().size(), f.memory) << f.name;
        EXPECT_EQ(logger.Memory().ItemValue(13, 0), f.writePosition) << f.name;
        EXPECT_EQ(logger.Status(), f.status) << f.name;
    }
}

} // namespace
} // namespace kx::tools::logger10
