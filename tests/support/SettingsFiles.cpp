/*
 * Reads and writes whole files in binary mode, diverts settings problems into one static list, and
 * runs Python with its script and output kept in a scratch folder.
 */
#include "tests/support/SettingsFiles.h"

#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace kx::test {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

namespace {
void Capture(const std::string& message) {
    SettingsProblemRecorder::Messages().push_back(message);
}
} // namespace

SettingsProblemRecorder::SettingsProblemRecorder() {
    // The list is shared by all recorders, so it is emptied before the handler goes in; a nested
    // recorder also drops what the outer one gathered.
    Messages().clear();
    previous_ = platform::SetSettingsProblemHandler(&Capture);
}

SettingsProblemRecorder::~SettingsProblemRecorder() {
    platform::SetSettingsProblemHandler(previous_);
}

std::vector<std::string>& SettingsProblemRecorder::Messages() {
    static std::vector<std::string> messages;
    return messages;
}

std::optional<std::string> RunPython(const std::string& program, const std::string& argument, int* status) {
    const TempDir scratch("python");
    const std::string script = scratch.File("program.py");
    const std::string output = scratch.File("output.txt");
    WriteWholeFile(script, program);
    // The order of the redirections matters: 2>&1 after > sends errors to the file too.
    const std::string command = "python3 '" + script + "' '" + argument + "' > '" + output + "' 2>&1";
    const int result = std::system(command.c_str());
    if (status) {
        *status = result;
    }
    // The shell exits with 127 when it finds no python3, and -1 means system itself failed; a
    // script that fails otherwise still has its output returned.
    if (result == -1 || WEXITSTATUS(result) == 127) {
        return std::nullopt;
    }
    return ReadWholeFile(output);
}

} // namespace kx::test
