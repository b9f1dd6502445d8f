#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/loggers/type3/Logger3Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace kx::tools::logger3 {
namespace {

using programtest::ReadFile;
using programtest::ReadReply;

// kx-logger3 on a real pseudo-terminal at 1200 baud, paced: the status request, a bit-reversed read of the
// header's first bytes, a write, the end command; the request log, and the saved state that holds the write.
TEST(Logger3Program, AnswersOverThePtyLogsAndSavesItsState) {
    programtest::LoggerOnPty logger(KX_LOGGER3_PROGRAM, "logger3",
                                    "firmware 1.1\nmodel-id 2\nyear-offset 30\nclock 2024-03-05T10:07:09\n"
                                    "serial \"M12AB3456\"\nend-delay 50\n",
                                    true);
    ASSERT_TRUE(logger.Open(1200));
    platform::SerialDevice& device = logger.device;
    const auto send = [&](const Bytes& bytes) {
        ASSERT_EQ(device.Write(bytes.data(), bytes.size()).bytes, bytes.size());
    };
    send({0xA5, 0xA0, 0x45});
    const Bytes status = ReadReply(device, 15);
    ASSERT_EQ(status.size(), 15u);
    EXPECT_EQ(status[10], 0x11);
    EXPECT_EQ(status[11], 0x22);
    // E9 06 00 00 A0 10 (4 bytes at 16, the serial number), sum 0x44 (0x244): sent bit-reversed, lead byte kept.
    send({0xA5, 0x97, 0x60, 0x00, 0x00, 0x05, 0x08, 0x22});
    // Back reversed: E9 06 00 00 A0 10 0C AB 0D 80 and the sum 0x88 of them all with A5 (0x388).
    EXPECT_EQ(ReadReply(device, 12), (Bytes{0xA5, 0x97, 0x60, 0x00, 0x00, 0x05, 0x08, 0x30, 0xD5, 0xB0, 0x01, 0x11}));
    // "OK" at 0x120 (A2 20): E7 04 00 00 4F 4B A2 20, sum 0x2EC.
    send({0xA5, 0xE7, 0x04, 0x00, 0x00, 0x4F, 0x4B, 0xA2, 0x20, 0xEC});
    EXPECT_EQ(ReadReply(device, 3), (Bytes{0xA5, 0x00, 0xA5}));
    send({0xA5, 0xF0, 0x08, 0x01, 0x00, 0xFF, 0x9D});
    EXPECT_EQ(ReadReply(device, 3), (Bytes{0xA5, 0xF0, 0x95}));

    logger.program.Signal(SIGTERM);
    EXPECT_EQ(logger.program.Wait(), 0);
    EXPECT_THAT(ReadFile(logger.log),
                testing::MatchesRegex("[0-9]+ A0 request=status rate=1200 port=1200 reply=15 parameters=- fault=none\n"
                                      "[0-9]+ E9 reversed=1 address=16 length=4 rate=1200 port=1200 reply=12 "
                                      "parameters=060000A010 fault=none\n"
                                      "[0-9]+ E7 address=288 length=2 rate=1200 port=1200 reply=3 "
                                      "parameters=0400004F4BA220 fault=none\n"
                                      "[0-9]+ F0 delay=50 rate=1200 port=1200 reply=3 parameters=080100FF "
                                      "fault=none\n"));
    std::string error;
    const std::optional<Logger3Scenario> state = ReadLogger3Scenario(ReadFile(logger.saved), error);
    ASSERT_TRUE(state) << error;
    const Logger3Instrument again(*state, 0);
    EXPECT_EQ(again.Memory().Image()[0x120], 'O');
    EXPECT_EQ(again.Memory().Image()[0x121], 'K');
    EXPECT_EQ(again.Memory().SerialNumber(), "M12AB3456");
    EXPECT_EQ(again.Clock(0).year, 2024);
}

// A bad scenario: exit status 2 and a message naming the file's line.
TEST(Logger3Program, ABadScenarioNamesItsLine) {
    programtest::LoggerOnPty logger(KX_LOGGER3_PROGRAM, "logger3-bad", "firmware 1.0\ntime-zone 2\n", false);
    EXPECT_EQ(logger.program.Wait(), 2);
    EXPECT_THAT(logger.program.Errors(), testing::HasSubstr("line 2: item 38 has no place on layout 0"));
}

} // namespace
} // namespace kx::tools::logger3
