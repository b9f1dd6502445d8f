#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/loggers/type1/Logger1Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace kx::tools::logger1 {
namespace {

using programtest::ReadFile;
using programtest::ReadReply;

// The program on a real pseudo-terminal at 1200 baud: a status request and a memory write, the request
// log, and the saved state that holds what was written.
TEST(Logger1Program, AnswersOverThePtyLogsAndSavesItsState) {
    programtest::LoggerOnPty logger(KX_LOGGER1_PROGRAM, "logger1",
                                    "generation 1\nrevision 0\nmodel-id 2\nclock 2024-03-05T10:07:09\n", false);
    ASSERT_TRUE(logger.Open(1200));
    test::ChildProgram& program = logger.program;
    platform::SerialDevice& device = logger.device;
    const std::string& log = logger.log;
    const std::string& saved = logger.saved;
    const Bytes status{0xA5, 0xA0, 0x45};
    ASSERT_EQ(device.Write(status.data(), status.size()).bytes, status.size());
    const Bytes reply = ReadReply(device, 15);
    ASSERT_EQ(reply.size(), 15u);
    EXPECT_EQ(reply[10], 0x10);
    EXPECT_EQ(reply[11], 0x22);
    // Two bytes at address 0x120 (A2 20): 'O', 'K'; the sum of the seven bytes before it is 0x2F3.
    const Bytes write{0xA5, 0xF0, 0x02, 0xA2, 0x20, 0x4F, 0x4B, 0xF3};
    ASSERT_EQ(device.Write(write.data(), write.size()).bytes, write.size());
    EXPECT_EQ(ReadReply(device, 3), (Bytes{0xA5, 0x00, 0xA5}));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_THAT(ReadFile(log),
                testing::MatchesRegex("[0-9]+ A0 request=status rate=1200 port=1200 reply=15 parameters=- fault=none\n"
                                      "[0-9]+ F0 address=288 length=2 rate=1200 port=1200 reply=3 parameters=02A2"
                                      "204F4B fault=none\n"));
    std::string error;
    const std::optional<Logger1Scenario> state = ReadLogger1Scenario(ReadFile(saved), error);
    ASSERT_TRUE(state) << error;
    const Logger1Instrument again(*state, 0);
    EXPECT_EQ(again.Memory().Image()[0x120], 'O');
    EXPECT_EQ(again.Memory().Image()[0x121], 'K');
    EXPECT_EQ(again.Clock(0).year, 2024);
}

// The scenario files the library's tests use start a logger with their readings.
TEST(Logger1Program, TheScenarioFilesAreGood) {
    // Bytes of readings item 13 counts (unwrapped), or the wrapped write position.
    const std::pair<const char*, uint16_t> files[] = {{"logger1-gen1-10e.txt", 24},
                                                      {"logger1-gen2-range.txt", 80},
                                                      {"logger1-gen3-humidity.txt", 60},
                                                      {"logger1-gen4-counter-wrapped.txt", 3000},
                                                      {"logger1-gen9.txt", 24}};
    for (const auto& [name, count] : files) {
        std::string error;
        const std::optional<Logger1Scenario> scenario =
            ReadLogger1Scenario(ReadFile(std::string(KX_SOURCE_DIR "/tools/loggers/type1/scenarios/") + name), error);
        ASSERT_TRUE(scenario) << name << ": " << error;
        const Logger1Memory memory(*scenario);
        EXPECT_EQ(memory.ItemValue(13, 0), count) << name;
    }
}

} // namespace
} // namespace kx::tools::logger1
