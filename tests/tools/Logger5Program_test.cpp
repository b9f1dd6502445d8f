#include "tests/tools/LoggerProgramTesting.h"
#include "tools/Logger5Instrument.h"
#include "tools/Logger5Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

// kx-logger5 as a program on a real pseudo-terminal, paced at its 9600 baud: requests framed here by hand (the
// lead byte, the body, the CRC-16/KERMIT of both, high byte first).
namespace kx::tools::logger5 {
namespace {

using programtest::ReadFile;
using programtest::ReadReply;

// The status request, a read of the configuration's first bytes, a log read, a write, a request with a bad
// CRC that goes unanswered; the request log and the saved state that holds what was written.
TEST(Logger5Program, AnswersOverThePtyLogsAndSavesItsState) {
    programtest::LoggerOnPty logger(KX_LOGGER5_PROGRAM, "logger5",
                                    "type 5\nhardware 3.0\nmodel-id 2\nsupply 60\nserial 52 17 03 98\n"
                                    "group raw\n01 08 00 00 AA BB\n54 65\nend-group\n",
                                    true);
    ASSERT_TRUE(logger.Open(9600));
    test::ChildProgram& program = logger.program;
    platform::SerialDevice& device = logger.device;
    const std::pair<Bytes, size_t> exchanges[] = {
        {StatusRequest(kLead5), 13},
        {MemoryRequest(kLead5, kRead, 0, 4), 12},
        {MemoryRequest(kLead5, kLogRead, 0, 8), 16},
        {MemoryRequest(kLead5, kWrite, 82, 2, Bytes{0x41, 0x42}), 8},
    };
    std::vector<Bytes> replies;
    for (const auto& [request, length] : exchanges) {
        ASSERT_EQ(device.Write(request.data(), request.size()).bytes, request.size());
        replies.push_back(ReadReply(device, length));
    }
    // 15, the status body (hardware 3.0, model id 2, status bits 1, 60 = 3.0 V, the count 1), the CRC.
    EXPECT_EQ(replies[0], Frame(kLead5, Bytes{0x11, 3, 0, 2, 1, 60, 0, 0, 0, 1}));
    EXPECT_EQ(replies[1], Frame(kLead5, Bytes{0x22, 0, 0, 0, 3, 0x52, 0x17, 0x03, 0x98}));
    EXPECT_EQ(replies[2], Frame(kLead5, Bytes{0xDD, 0, 0, 0, 7, 0x01, 0x08, 0, 0, 0xAA, 0xBB, 0x54, 0x65}));
    EXPECT_EQ(replies[3], Frame(kLead5, Bytes{0x33, 0, 0, 82, 1}));
    Bytes badCrc = StatusRequest(kLead5);
    badCrc[2] ^= 0x10;
    ASSERT_EQ(device.Write(badCrc.data(), badCrc.size()).bytes, badCrc.size());
    EXPECT_EQ(device.WaitReadable(500), platform::SerialWait::TimedOut);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_THAT(ReadFile(logger.log),
                testing::MatchesRegex("[0-9]+ 11 request=status rate=9600 port=9600 reply=13 parameters=- fault=none\n"
                                      "[0-9]+ 22 request=read address=0 count=4 rate=9600 port=9600 reply=12 "
                                      "parameters=00000003 fault=none\n"
                                      "[0-9]+ DD request=log-read address=0 count=8 rate=9600 port=9600 reply=16 "
                                      "parameters=00000007 fault=none\n"
                                      "[0-9]+ 33 request=write address=82 count=2 rate=9600 port=9600 reply=8 "
                                      "parameters=00005201 fault=none\n"
                                      "[0-9]+ 11 request=status rate=9600 port=9600 reply=0 parameters=- "
                                      "fault=bad checksum, unanswered\n"));
    std::string error;
    const std::optional<Logger5Scenario> state = ReadLogger5Scenario(ReadFile(logger.saved), error);
    ASSERT_TRUE(state) << error;
    const Logger5Instrument again(*state, 0);
    EXPECT_EQ(again.Memory().Main()[82], 0x41);
    EXPECT_EQ(again.Memory().Log()[4], 0xAA);
    EXPECT_EQ(again.StatusBody()[9], 1);
}

// A bad scenario: exit status 2, the message naming the file's line, an embedded logger's line included.
TEST(Logger5Program, ABadScenarioNamesItsLine) {
    test::TempDir dir("logger5-bad");
    const std::string path = dir.File("bad.scenario");
    std::ofstream(path) << "type 5\ngroup\ngeneration 2\nchannel 3 sensor 1\nend-group\n";
    test::ChildProgram program(KX_LOGGER5_PROGRAM, {path});
    EXPECT_THAT(program.Errors(), testing::HasSubstr("line 4: in the group: "));
    EXPECT_EQ(program.Wait(), 2);
}

} // namespace
} // namespace kx::tools::logger5
