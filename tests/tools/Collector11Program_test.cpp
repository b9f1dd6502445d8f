#include "tests/tools/LoggerProgramTesting.h"
#include "tools/Collector11Groups.h"
#include "tools/Collector11Instrument.h"
#include "tools/Collector11Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

// kx-collector11 as a program on a real pseudo-terminal, paced at its 9600 baud: requests framed here by hand
// (the lead byte AB, the body, the CRC-16/KERMIT of both, high byte first).
namespace kx::tools::collector11 {
namespace {

using programtest::ReadFile;
using programtest::ReadReply;

Bytes Framed(const Bytes& body) {
    Bytes frame{kLead11};
    frame.insert(frame.end(), body.begin(), body.end());
    const uint16_t crc = Type6Crc(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc));
    return frame;
}

// The status request, a read of the configuration's first bytes, a data read, a write, a request with a bad
// CRC that goes unanswered; the request log and the saved state that holds what was written.
TEST(Collector11Program, AnswersOverThePtyLogsAndSavesItsState) {
    programtest::LoggerOnPty collector(KX_COLLECTOR11_PROGRAM, "collector11",
                                       "hardware 2.0\nmodel-id 2\nserial 52 17 03 98\n"
                                       "group raw\n01 08 00 00 AA BB\n54 65\nend-group\n",
                                       true);
    ASSERT_TRUE(collector.Open(9600));
    test::ChildProgram& program = collector.program;
    platform::SerialDevice& device = collector.device;
    const std::pair<Bytes, size_t> exchanges[] = {
        {Framed({0x11}), 13},
        {Framed({0x22, 0, 0, 0, 3}), 12},
        {Framed({0xDD, 0, 0, 0, 7}), 16},
        {Framed({0x33, 0, 0, 82, 1, 0x41, 0x42}), 8},
    };
    std::vector<Bytes> replies;
    for (const auto& [request, length] : exchanges) {
        ASSERT_EQ(device.Write(request.data(), request.size()).bytes, request.size());
        replies.push_back(ReadReply(device, length));
    }
    EXPECT_EQ(replies[0], Framed({0x11, 2, 0, 2, 1, 60, 0, 0, 0, 1}));
    EXPECT_EQ(replies[1], Framed({0x22, 0, 0, 0, 3, 0x52, 0x17, 0x03, 0x98}));
    EXPECT_EQ(replies[2], Framed({0xDD, 0, 0, 0, 7, 0x01, 0x08, 0, 0, 0xAA, 0xBB, 0x54, 0x65}));
    EXPECT_EQ(replies[3], Framed({0x33, 0, 0, 82, 1}));
    Bytes badCrc = Framed({0x11});
    badCrc[2] ^= 0x10;
    ASSERT_EQ(device.Write(badCrc.data(), badCrc.size()).bytes, badCrc.size());
    EXPECT_EQ(device.WaitReadable(500), platform::SerialWait::TimedOut);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_THAT(ReadFile(collector.log),
                testing::MatchesRegex("[0-9]+ 11 request=status rate=9600 port=9600 reply=13 parameters=- fault=none\n"
                                      "[0-9]+ 22 request=read address=0 count=4 rate=9600 port=9600 reply=12 "
                                      "parameters=00000003 fault=none\n"
                                      "[0-9]+ DD request=data-read address=0 count=8 rate=9600 port=9600 reply=16 "
                                      "parameters=00000007 fault=none\n"
                                      "[0-9]+ 33 request=write address=82 count=2 rate=9600 port=9600 reply=8 "
                                      "parameters=00005201 fault=none\n"
                                      "[0-9]+ 11 request=status rate=9600 port=9600 reply=0 parameters=- "
                                      "fault=bad checksum, unanswered\n"));
    std::string error;
    const std::optional<Collector11Scenario> state = ReadCollector11Scenario(ReadFile(collector.saved), error);
    ASSERT_TRUE(state) << error;
    const Collector11Instrument again(*state, 0);
    EXPECT_EQ(again.Memory().Main()[82], 0x41);
    EXPECT_EQ(again.Memory().DataArea()[4], 0xAA);
    EXPECT_EQ(again.StatusBody()[9], 1);
}

// A bad scenario: exit status 2, the message naming the file's line, a stored logger's line included.
TEST(Collector11Program, ABadScenarioNamesItsLine) {
    test::TempDir dir("collector11-bad");
    const std::string path = dir.File("bad.scenario");
    std::ofstream(path) << "hardware 2.0\ngroup\nfirmware 1.3\ninterval x\nend-group\n";
    test::ChildProgram program(KX_COLLECTOR11_PROGRAM, {path});
    EXPECT_THAT(program.Errors(), testing::HasSubstr("line 4: in the group: "));
    EXPECT_EQ(program.Wait(), 2);
}

} // namespace
} // namespace kx::tools::collector11
