#include "tests/tools/Logger5SeriesTesting.h"
#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type5/Logger5Instrument.h"
#include "tools/loggers/type5/Logger5Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

// kx-logger5 as a program on a real pseudo-terminal, paced at its 9600 baud: requests framed here by hand (the
// lead byte, the body, the CRC-16/KERMIT of both, high byte first).
namespace kx::tools::logger5 {
namespace {

// The status request, a read of the configuration's first bytes, a log read, a write, a request with a bad
// CRC that goes unanswered; the request log and the saved state that holds what was written.
TEST(Logger5Program, AnswersOverThePtyLogsAndSavesItsState) {
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(seriestest::AnswersOverThePty(
        KX_LOGGER5_PROGRAM, "logger5",
        "type 5\nhardware 3.0\nmodel-id 2\nsupply 60\nserial 52 17 03 98\n"
        "group raw\n01 08 00 00 AA BB\n54 65\nend-group\n",
        3, "log-read", [](const Bytes& body) { return Frame(kLead5, body); }, saved));
    std::string error;
    const std::optional<Logger5Scenario> state = ReadLogger5Scenario(saved, error);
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
