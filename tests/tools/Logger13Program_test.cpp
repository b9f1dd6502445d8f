#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type13/Logger13Instrument.h"
#include "tools/loggers/type13/Logger13Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

// kx-logger13 as a program on a real pseudo-terminal, paced at its 2400 baud: requests framed here by hand (the
// request's bytes, A3, the sum of all before it).
namespace kx::tools::logger13 {
namespace {

using programtest::ReadFile;
using programtest::ReadReply;

// The identity read, a read of the configuration, a write of the status byte and one of the control register,
// a request with a bad sum that goes unanswered; the request log and the saved state that holds what was
// written.
TEST(Logger13Program, AnswersOverThePtyLogsAndSavesItsState) {
    programtest::LoggerOnPty logger(KX_LOGGER13_PROGRAM, "logger13",
                                    "firmware 1.1\nstatus 0x84\ncontrol-bits 0x03\nclock 2024-03-05T10:00:00\n"
                                    "interval 1\n",
                                    true);
    ASSERT_TRUE(logger.Open(2400));
    test::ChildProgram& program = logger.program;
    platform::SerialDevice& device = logger.device;
    const std::pair<Bytes, Bytes> exchanges[] = {
        // 9B, the identity block (byte 1 the status 84, byte 2 the control bits 03, byte 6 the firmware 11),
        // the sum 9B + 84 + 03 + 11 = 0x133.
        {{0x86, 0xA0, 0x80, 0x08, 0xA3, 0x51}, {0x9B, 0x00, 0x84, 0x03, 0x00, 0x00, 0x00, 0x11, 0x00, 0x33}},
        // Bytes 16-23: the interval 1, then zeros up to the limit's low byte (1868 = 074C).
        {{0x86, 0x10, 0x00, 0x08, 0xA3, 0x41}, {0x9B, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4C, 0xE8}},
        {{0x07, 0x1B, 0x00, 0x01, 0xAC, 0xA3, 0x72}, {0x13}},
        {{0x07, 0xA4, 0x80, 0x01, 0x00, 0xA3, 0xCF}, {0x13}},
    };
    for (const auto& [request, reply] : exchanges) {
        ASSERT_EQ(device.Write(request.data(), request.size()).bytes, request.size());
        EXPECT_EQ(ReadReply(device, reply.size()), reply);
    }
    const Bytes badSum{0x86, 0x00, 0x00, 0x08, 0xA3, 0x30};
    ASSERT_EQ(device.Write(badSum.data(), badSum.size()).bytes, badSum.size());
    EXPECT_EQ(device.WaitReadable(500), platform::SerialWait::TimedOut);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_THAT(ReadFile(logger.log),
                testing::MatchesRegex("[0-9]+ 86 request=read region=3 address=160 length=8 rate=2400 port=2400 "
                                      "reply=10 parameters=A08008 fault=none\n"
                                      "[0-9]+ 86 request=read region=4 address=16 length=8 rate=2400 port=2400 "
                                      "reply=10 parameters=100008 fault=none\n"
                                      "[0-9]+ 07 request=write region=4 address=27 length=1 rate=2400 port=2400 "
                                      "reply=1 parameters=1B0001AC fault=none\n"
                                      "[0-9]+ 07 request=write region=3 address=164 length=1 rate=2400 "
                                      "port=2400 reply=1 parameters=A4800100 fault=none\n"
                                      "[0-9]+ 86 request=read region=4 address=0 length=8 rate=2400 port=2400 "
                                      "reply=0 parameters=000008 fault=bad sum, unanswered\n"));
    std::string error;
    const std::optional<Logger13Scenario> state = ReadLogger13Scenario(ReadFile(logger.saved), error);
    ASSERT_TRUE(state) << error;
    const Logger13Instrument again(*state, 0);
    // The run the control register started: running, the arm used up.
    EXPECT_EQ(again.Status(), 0x8E);
    EXPECT_TRUE(again.RunSince());
    EXPECT_EQ(again.Clock(0).year, 2024);
    EXPECT_EQ(again.Rate(), 2400u);
}

// The scenario files the library's tests use start a logger with their readings.
TEST(Logger13Program, TheScenarioFilesAreGood) {
    struct File {
        const char* name;
        uint8_t variant;
        uint64_t end;
        uint64_t count;
        uint8_t status;
    };
    const File files[] = {
        {"logger13-type13.txt", 0, 480, 300, 0x8C},         {"logger13-type14-v1.txt", 1, 300, 120, 0x0C},
        {"logger13-wrapped-1000.txt", 0, 1000, 2500, 0xCC}, {"logger13-full-1868.txt", 0, 2048, 1868, 0x8C},
        {"logger13-delayed.txt", 0, 180, 0, 0xAC},
    };
    for (const File& f : files) {
        std::string error;
        const std::optional<Logger13Scenario> scenario = ReadLogger13Scenario(
            ReadFile(std::string(KX_SOURCE_DIR "/tools/loggers/type13/scenarios/") + f.name), error);
        ASSERT_TRUE(scenario) << f.name << ": " << error;
        const Logger13Instrument logger(*scenario, 0);
        EXPECT_EQ(logger.Memory().ItemValue(11), f.variant) << f.name;
        EXPECT_EQ(logger.Memory().ItemValue(12), f.end) << f.name;
        EXPECT_EQ(logger.Memory().ItemValue(24), f.count) << f.name;
        EXPECT_EQ(logger.Status(), f.status) << f.name;
    }
}

} // namespace
} // namespace kx::tools::logger13
