#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type2/Logger2Instrument.h"
#include "tools/loggers/type2/Logger2Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

namespace kx::tools::logger2 {
namespace {

using programtest::ReadFile;
using programtest::ReadReply;

// The program on a real pseudo-terminal at 4800 baud: the version query, a clock write through tag 4, the
// request log, and the saved state that holds the new clock.
TEST(Logger2Program, AnswersOverThePtyLogsAndSavesItsState) {
    programtest::LoggerOnPty logger(KX_LOGGER2_PROGRAM, "logger2", "version 2.5\nclock 2024-03-05T10:07:09\n", false);
    ASSERT_TRUE(logger.Open(4800));
    test::ChildProgram& program = logger.program;
    platform::SerialDevice& device = logger.device;
    const std::string& log = logger.log;
    const std::string& saved = logger.saved;
    const Bytes query{0x02, 0x01, 0xA8};
    ASSERT_EQ(device.Write(query.data(), query.size()).bytes, query.size());
    EXPECT_EQ(ReadReply(device, 8), (Bytes{0x02, 0x01, 0xA8, 0x03, 0x25, 0x75, 0x30, 0x60}));

    // 2027-12-31 23:59:50: year 3 of its cycle.
    const Bytes write{0x02, 0x01, 0xD0, 0x09, 0x04, 0x03, 0x50, 0x59, 0x23, 0xF1, 0x12, 0x00, 0x00, 0x00};
    Bytes request = write;
    request[12] = 0x04 ^ 0x03 ^ 0x50 ^ 0x59 ^ 0x23 ^ 0xF1 ^ 0x12;
    ASSERT_EQ(device.Write(request.data(), request.size()).bytes, request.size());
    EXPECT_EQ(ReadReply(device, 6), (Bytes{0x02, 0x01, 0xD0, 0x01, 0x00, 0x00}));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_THAT(ReadFile(log), testing::MatchesRegex("[0-9]+ A8 rate=4800 port=4800 reply=8 parameters=- fault=none\n"
                                                     "[0-9]+ D0 rate=4800 port=4800 reply=6 parameters=[0-9A-F ]+ "
                                                     "fault=none\n"));
    std::string error;
    const std::optional<Logger2Scenario> state = ReadLogger2Scenario(ReadFile(saved), error);
    ASSERT_TRUE(state) << error;
    ASSERT_TRUE(state->clock);
    EXPECT_EQ(state->clock->year, 2027);
    EXPECT_EQ(state->clock->month, 12);
}

// The scenario files the library's tests use start the program.
TEST(Logger2Program, TheScenarioFilesAreGood) {
    // 96 readings of four 12-bit channels, packed; ten readings of two 8-bit channels.
    const std::pair<const char*, size_t> files[] = {{"logger2-walk-in-301.txt", 576}, {"logger2-layout2-252.txt", 20}};
    for (const auto& [name, bytes] : files) {
        std::string error;
        const std::optional<Logger2Scenario> scenario =
            ReadLogger2Scenario(ReadFile(std::string(KX_SOURCE_DIR "/tools/loggers/type2/scenarios/") + name), error);
        ASSERT_TRUE(scenario) << name << ": " << error;
        EXPECT_EQ(Logger2Instrument(*scenario, 0).Readings().size(), bytes) << name;
    }
}

} // namespace
} // namespace kx::tools::logger2
