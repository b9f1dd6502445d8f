#pragma once

#include "platform/SettingsStore.h"

#include <optional>
#include <string>
#include <vector>

// Helpers for tests of settings and INI files on disk.
namespace kx::test {

// The whole file as bytes ("" when it cannot be read), and a file replaced by exactly these bytes.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// Collects the problems the settings layer reports while the object lives, instead of printing them.
class SettingsProblemRecorder {
public:
    SettingsProblemRecorder();
    ~SettingsProblemRecorder();
    SettingsProblemRecorder(const SettingsProblemRecorder&) = delete;
    SettingsProblemRecorder& operator=(const SettingsProblemRecorder&) = delete;

    // The messages reported since the recorder was made.
    static std::vector<std::string>& Messages();

private:
    platform::SettingsProblemHandler previous_ = nullptr;
};

// Runs a Python program (the text of a script) with one argument; answers what it printed to its output and
// error, or nothing when python3 cannot be run. Status receives the shell's status.
std::optional<std::string> RunPython(const std::string& program, const std::string& argument, int* status = nullptr);

} // namespace kx::test
