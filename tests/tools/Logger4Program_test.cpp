#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/loggers/type4/Logger4Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace kx::tools::logger4 {
namespace {

using programtest::ReadFile;
using programtest::ReadReply;

// The program on a real pseudo-terminal at 1200 baud, paced: the identification request and a memory write,
// the request log, and the saved state that holds what was written.
TEST(Logger4Program, AnswersOverThePtyLogsAndSavesItsState) {
    programtest::LoggerOnPty logger(KX_LOGGER4_PROGRAM, "logger4",
                                    "version 1.2\nmodel-id 2\nclock 2024-03-05T10:07:09\n", true);
    ASSERT_TRUE(logger.Open(1200));
    test::ChildProgram& program = logger.program;
    platform::SerialDevice& device = logger.device;
    const std::string& log = logger.log;
    const std::string& saved = logger.saved;
    const Bytes identify{0xB3, 0xA0, 0x53};
    ASSERT_EQ(device.Write(identify.data(), identify.size()).bytes, identify.size());
    const Bytes reply = ReadReply(device, 15);
    ASSERT_EQ(reply.size(), 15u);
    EXPECT_EQ(reply[10], 0x12);
    EXPECT_EQ(reply[11], 0x22);
    // Two bytes at address 0x120 (A2 20): 'O', 'K'; the sum of the seven bytes before it is 0x2FA.
    const Bytes write{0xB3, 0xE7, 0x04, 0xA2, 0x20, 0x4F, 0x4B, 0xFA};
    ASSERT_EQ(device.Write(write.data(), write.size()).bytes, write.size());
    EXPECT_EQ(ReadReply(device, 8), write);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_THAT(ReadFile(log), testing::MatchesRegex(
                                   "[0-9]+ A0 request=identify rate=1200 port=1200 reply=15 parameters=- fault=none\n"
                                   "[0-9]+ E7 address=288 length=2 rate=1200 port=1200 reply=8 parameters=04A2"
                                   "204F4B fault=none\n"));
    std::string error;
    const std::optional<Logger4Scenario> state = ReadLogger4Scenario(ReadFile(saved), error);
    ASSERT_TRUE(state) << error;
    const Logger4Instrument again(*state, 0);
    EXPECT_EQ(again.Memory().Image()[0x120], 'O');
    EXPECT_EQ(again.Memory().Image()[0x121], 'K');
    EXPECT_EQ(again.Clock(0).year, 2024);
    EXPECT_EQ(again.IdentityPayload(0)[9], 0x12);
}

// The scenario files the library's tests use start a logger with their readings.
TEST(Logger4Program, TheScenarioFilesAreGood) {
    // Item 13: readings stored, or the wrapped write position.
    const std::pair<const char*, uint64_t> files[] = {{"logger4-v10.txt", 24},
                                                      {"logger4-v13.txt", 40},
                                                      {"logger4-v20.txt", 100},
                                                      {"logger4-v21-full.txt", 8000},
                                                      {"logger4-v21-wrapped.txt", 1500}};
    for (const auto& [name, count] : files) {
        std::string error;
        const std::optional<Logger4Scenario> scenario =
            ReadLogger4Scenario(ReadFile(std::string(KX_SOURCE_DIR "/tools/loggers/type4/scenarios/") + name), error);
        ASSERT_TRUE(scenario) << name << ": " << error;
        const Logger4Memory memory(scenario->memory, scenario->clock);
        EXPECT_EQ(memory.ItemValue(13, 0), count) << name;
    }
}

} // namespace
} // namespace kx::tools::logger4
