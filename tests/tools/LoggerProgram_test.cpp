/*
 * Runs simulated loggers as child processes and checks what shows from outside: the bytes on the
 * terminal, the exit status, the error text and the files left behind. A scenario file in a
 * temporary folder goes in on the command line, and the program's device path comes back, empty
 * when it refused to start. The log and the saved state are read only after Stop has ended the
 * program, and the state is then parsed as a scenario again.
 */
#include "platform/SerialDevice.h"
#include "tests/support/TempDir.h"
#include "tests/tools/EchoLogger.h"
#include "tools/skeleton/LoggerProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace kx::tools::echo {
namespace {

// The temporary stream closes at the end of its statement, so the whole text is in the file before
// the path reaches a program.
std::string WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    return path;
}

// The echo logger's program: the shared one, run in a child of the test.
class EchoProgram : public LoggerProcess {
public:
    explicit EchoProgram(const std::vector<std::string>& arguments)
        : LoggerProcess("kx-echo-logger", MakeEchoLogger, arguments) {}
};

TEST(LoggerProgram, AnswersThroughARealTerminalLogsAndSavesItsState) {
    // Declared before the program, so the folder object is destroyed after it.
    test::TempDir dir("logger-program");
    const std::string scenario = WriteFile(dir.File("start.scenario"), "name \"Echo\"\nclock 2024-03-05T10:07:09\n");
    LoggerRunOptions options;
    options.logPath = dir.File("requests.log");
    options.savePath = dir.File("saved.scenario");
    EchoProgram program(LoggerProcess::Arguments(scenario, options));
    const std::string path = program.DevicePath();
    ASSERT_FALSE(path.empty()) << program.Errors();

    platform::SerialDevice device;
    ASSERT_TRUE(device.Open(path)) << device.LastErrorText();
    ASSERT_TRUE(device.Configure({}));
    const Bytes request = Frame({kEcho, 'h', 'i'});
    ASSERT_EQ(device.Write(request.data(), request.size()).bytes, request.size());
    Bytes reply;
    // A terminal may deliver the reply in pieces, so reading goes on until the full length has
    // come or three seconds pass in silence; a short reply then fails the comparison.
    while (reply.size() < request.size() && device.WaitReadable(3000) == platform::SerialWait::Readable) {
        uint8_t chunk[64];
        reply.insert(reply.end(), chunk, chunk + device.Read(chunk, sizeof chunk).bytes);
    }
    EXPECT_EQ(reply, request);

    EXPECT_EQ(program.Stop(), 0);
    // The reply is 6 bytes: the command 45, the two payload bytes and three of framing. The
    // parameters leave the command out, so "hi" is logged as 6869.
    EXPECT_THAT(LoggerProcess::FileText(options.logPath),
                testing::MatchesRegex("[0-9]+ 45 rate=9600 port=9600 reply=6 parameters=6869 fault=none\n"));
    std::string error;
    const std::optional<EchoScenario> saved = ReadEchoScenario(LoggerProcess::FileText(options.savePath), error);
    ASSERT_TRUE(saved) << error;
    // The starting scenario has no area line, so these bytes can only come from the echo request.
    EXPECT_EQ(saved->rawAreas.at(1), (Bytes{'h', 'i'}));
    EXPECT_EQ(saved->name, (Bytes{'E', 'c', 'h', 'o'}));
}

TEST(LoggerProgram, RefusesABadScenarioOrCommandLineAndSaysWhenTheStateIsNotSaved) {
    test::TempDir dir("logger-program");
    const std::string faulty = WriteFile(dir.File("faulty.scenario"), "name \"Echo\"\nfault 45 melt\n");
    const std::string good = WriteFile(dir.File("good.scenario"), "");
    const std::string nowhere = dir.File("no/such/folder/file");
    // Status 2 means refused before any terminal exists; status 1 means the program ran and failed
    // only in saving its state at the end.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string error;
    } cases[] = {
        {"bad scenario", {faulty}, 2, faulty + ": line 2: unknown fault 'melt'"},
        {"no scenario file", {dir.File("absent")}, 2, "kx-echo-logger: cannot read " + dir.File("absent")},
        {"no scenario", {}, 2, "usage: kx-echo-logger SCENARIO [--pace] [--log FILE] [--save-state FILE]"},
        {"unknown option", {good, "--fast"}, 2, "usage: kx-echo-logger SCENARIO"},
        {"option without its file", {good, "--save-state"}, 2, "usage: kx-echo-logger SCENARIO"},
        {"log that cannot be written", {good, "--log", nowhere}, 2, "cannot write the log " + nowhere},
        {"state that cannot be saved", {good, "--save-state", nowhere}, 1, "kx-echo-logger: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EchoProgram program(c.arguments);
        const bool runs = c.status != 2;
        EXPECT_EQ(program.DevicePath().empty(), !runs);
        // A refused program ends by itself and is only waited for; a running one has to be
        // stopped.
        EXPECT_EQ(runs ? program.Stop() : program.Wait(), c.status);
        EXPECT_THAT(program.Errors(), testing::HasSubstr(c.error));
    }
}

TEST(LoggerProgram, AFamilysOwnProgramRunsTheSameWay) {
    test::TempDir dir("logger-program");
    const std::string scenario = WriteFile(dir.File("thermometer.scenario"), "link-word 0x2222\n");
    LoggerRunOptions options;
    options.pace = true;
    // This constructor takes the path of a built executable, where EchoProgram passes a name and a
    // factory.
    LoggerProcess program(KX_THERMOMETER_PROGRAM, LoggerProcess::Arguments(scenario, options));
    const std::string path = program.DevicePath();
    ASSERT_FALSE(path.empty()) << program.Errors();
    platform::SerialDevice device;
    EXPECT_TRUE(device.Open(path)) << device.LastErrorText();
    EXPECT_EQ(program.Stop(), 0);
}

} // namespace
} // namespace kx::tools::echo
