/*
 * Runs the thermometer simulator as a child process and judges it from outside, by its serial
 * replies, exit status, log, saved state and error output. One test writes a scenario, takes the
 * device path from the program's output, exchanges a frame and stops the program with a signal
 * before reading the files it leaves. The other starts it with bad scenarios or arguments and
 * expects a refusal.
 */
#include "platform/ByteOrder.h"
#include "platform/SerialDevice.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"
#include "tools/thermometer/ThermometerFrame.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx::tools {
namespace {

// kx-thermometer run with the given arguments.
class ThermometerProgram : public test::ChildProgram {
public:
    explicit ThermometerProgram(std::vector<std::string> arguments)
        : ChildProgram(KX_THERMOMETER_PROGRAM, std::move(arguments)) {}
};

// The unnamed stream is destroyed at the end of its statement, so the text is flushed and the file
// closed before the path is handed on. Empty text still creates the file.
std::string WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    return path;
}

// A file that cannot be opened gives an empty string, so the caller's own expectations have to
// catch it.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Gathers chunks until the length field at bytes 4 and 5 says the frame is whole: 48 00 there
// means 72 payload bytes plus kThermometerOverhead. A timeout or a read error ends it early, and
// the partial bytes are left for the parser to reject.
Bytes ReadFrame(platform::SerialDevice& device) {
    Bytes bytes;
    while (device.WaitReadable(5000) == platform::SerialWait::Readable) {
        uint8_t chunk[256];
        const platform::SerialTransfer got = device.Read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + got.bytes);
        // The header size is tested first, so the length field is not read before it has arrived.
        if (got.error != 0 || (bytes.size() >= kThermometerHeader &&
                               bytes.size() >= kThermometerOverhead + platform::LoadLE16(&bytes[4]))) {
            break;
        }
    }
    return bytes;
}

TEST(ThermometerProgram, AnswersLogsAndSavesItsStateWhenStopped) {
    test::TempDir dir("thermometer");
    const std::string scenario = WriteFile(dir.File("start.scenario"), "link-word 0x2222\nclock 2024-03-05T10:07:09\n"
                                                                       "entry \"Soup\"\nuser \"Anna\" pin 12\n");
    const std::string log = dir.File("requests.log");
    const std::string saved = dir.File("saved.scenario");
    ThermometerProgram program({scenario, "--log", log, "--save-state", saved});
    const std::string path = program.OutputLine();
    ASSERT_FALSE(path.empty());

    platform::SerialDevice device;
    ASSERT_TRUE(device.Open(path)) << device.LastErrorText();
    ASSERT_TRUE(device.Configure({}));
    // Sent with link word 0, not the scenario's 0x2222: the reply is what tells the caller the
    // word.
    const Bytes request = BuildThermometerFrame(0, 0xA0, {});
    ASSERT_EQ(device.Write(request.data(), request.size()).bytes, request.size());
    const std::optional<ThermometerFrame> reply = ParseThermometerFrame(ReadFrame(device));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 0xA1);
    EXPECT_EQ(platform::LoadLE16(&reply->payload[10]), 0x2222);

    // The exit must be awaited before the log and the saved state are read, or they might be
    // incomplete.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    // The pattern has to match the whole file, so a second logged request would fail it too.
    EXPECT_THAT(ReadFile(log), testing::MatchesRegex("[0-9]+ A0 link=0000 rate=9600 port=9600 reply=72 "
                                                     "parameters=- fault=none\n"));
    std::string error;
    const std::optional<ThermometerScenario> state = ReadThermometerScenario(ReadFile(saved), error);
    ASSERT_TRUE(state) << error;
    EXPECT_EQ(state->linkWord, 0x2222);
    ASSERT_EQ(state->entries.size(), 1u);
    ASSERT_EQ(state->users.size(), 1u);
    EXPECT_EQ(state->users[0].pin, "12");
    // The state was saved as entry and user lines, with no area dumped as raw bytes.
    EXPECT_TRUE(state->rawAreas.empty());
}

TEST(ThermometerProgram, RefusesABadScenarioOrCommandLine) {
    test::TempDir dir("thermometer");
    const std::string faulty = WriteFile(dir.File("faulty.scenario"), "firmware 1.20\nfault A0 melt\n");
    // An empty scenario is valid, so the cases that use it can fail only through their options.
    const std::string good = WriteFile(dir.File("good.scenario"), "");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {"bad scenario", {faulty}, faulty + ": line 2: unknown fault 'melt'"},
        {"no scenario file", {dir.File("absent")}, "cannot read " + dir.File("absent")},
        {"no scenario", {}, "usage: kx-thermometer SCENARIO"},
        {"unknown option", {good, "--fast"}, "usage: kx-thermometer SCENARIO"},
        {"option without its file", {good, "--log"}, "usage: kx-thermometer SCENARIO"},
        {"log that cannot be written",
         {good, "--log", dir.File("no/such/folder/log")},
         "cannot write the log " + dir.File("no/such/folder/log")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerProgram program(c.arguments);
        EXPECT_EQ(program.Wait(), 2);
        EXPECT_THAT(program.Errors(), testing::HasSubstr(c.error));
        EXPECT_TRUE(program.OutputLine().empty());
    }
}

} // namespace
} // namespace kx::tools
