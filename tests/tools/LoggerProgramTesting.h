#pragma once

// What the tests of the simulated loggers as programs share (Logger1Program_test.cpp and its kin): a file's
// text, a reply read from the far end of the pseudo-terminal, and the program started on a scenario with a
// request log and a saved state, the far end of its terminal open at the logger's rate.
#include "platform/SerialDevice.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"
#include "tools/skeleton/LinkFraming.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx::tools::programtest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Reads until `length` bytes have come, or none come for 5 seconds.
inline Bytes ReadReply(platform::SerialDevice& device, size_t length) {
    Bytes bytes;
    while (bytes.size() < length && device.WaitReadable(5000) == platform::SerialWait::Readable) {
        uint8_t chunk[256];
        const platform::SerialTransfer got = device.Read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + got.bytes);
        if (got.error != 0) {
            break;
        }
    }
    return bytes;
}

// The program on a scenario written from `scenarioText` into a folder of its own, with its request log
// (`log`) and its saved state (`saved`) in that folder, paced or not.
class LoggerOnPty {
public:
    LoggerOnPty(const char* program, const char* folder, const std::string& scenarioText, bool paced)
        : dir(folder), log(dir.File("requests.log")), saved(dir.File("saved.scenario")),
          program(program, Arguments(dir, scenarioText, paced, log, saved)) {}

    // The far end of the program's terminal, opened at the rate.
    testing::AssertionResult Open(uint32_t baudRate) {
        const std::string path = program.OutputLine();
        if (path.empty()) {
            return testing::AssertionFailure() << "no terminal: " << program.Errors();
        }
        if (!device.Open(path)) {
            return testing::AssertionFailure() << device.LastErrorText();
        }
        platform::SerialSettings line;
        line.baudRate = baudRate;
        if (!device.Configure(line)) {
            return testing::AssertionFailure() << "cannot set the rate " << baudRate;
        }
        return testing::AssertionSuccess();
    }

    test::TempDir dir;
    const std::string log;
    const std::string saved;
    test::ChildProgram program;
    platform::SerialDevice device;

private:
    static std::vector<std::string> Arguments(const test::TempDir& dir, const std::string& scenarioText, bool paced,
                                              const std::string& log, const std::string& saved) {
        const std::string scenario = dir.File("start.scenario");
        std::ofstream(scenario) << scenarioText;
        std::vector<std::string> arguments{scenario};
        if (paced) {
            arguments.push_back("--pace");
        }
        arguments.insert(arguments.end(), {"--log", log, "--save-state", saved});
        return arguments;
    }
};

} // namespace kx::tools::programtest
