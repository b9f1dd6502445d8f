#include "tests/tools/Logger5SeriesTesting.h"
#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type11/Collector11Groups.h"
#include "tools/loggers/type11/Collector11Instrument.h"
#include "tools/loggers/type11/Collector11Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

// kx-collector11 as a program on a real pseudo-terminal, paced at its 9600 baud: requests framed here by hand
// (the lead byte AB, the body, the CRC-16/KERMIT of both, high byte first).
namespace kx::tools::collector11 {
namespace {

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
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(seriestest::AnswersOverThePty(KX_COLLECTOR11_PROGRAM, "collector11",
                                                          "hardware 2.0\nmodel-id 2\nserial 52 17 03 98\n"
                                                          "group raw\n01 08 00 00 AA BB\n54 65\nend-group\n",
                                                          2, "data-read", Framed, saved));
    std::string error;
    const std::optional<Collector11Scenario> state = ReadCollector11Scenario(saved, error);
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
