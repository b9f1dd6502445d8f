#pragma once

#include "tools/skeleton/LoggerProgram.h"

#include <string>
#include <sys/types.h>
#include <vector>

// A simulated instrument in a process of its own, for tests: a family's program started by its path, or
// a family's simulator run through the shared program in a child forked from the test (for a family that
// has no program, or to test the program itself). Its output and error streams are read through pipes; a
// child still running when the object goes is killed and waited for.
namespace kx::tools {

// What a test asks of the program, as its options.
struct LoggerRunOptions {
    bool pace = false;
    std::string logPath;  // --log; empty: no log
    std::string savePath; // --save-state; empty: no saved state
};

class LoggerProcess {
public:
    // The arguments of a program run on a scenario file with the options.
    static std::vector<std::string> Arguments(const std::string& scenarioPath, const LoggerRunOptions& options = {});

    // Starts the program at its path with the arguments.
    LoggerProcess(const std::string& program, std::vector<std::string> arguments);
    // Forks a child that runs RunLoggerProgram for the family with the arguments and ends with its status.
    // The child closes every descriptor it inherited but its output and error pipes.
    LoggerProcess(const std::string& programName, const LoggerFactory& make, const std::vector<std::string>& arguments);
    ~LoggerProcess();
    LoggerProcess(const LoggerProcess&) = delete;
    LoggerProcess& operator=(const LoggerProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // The path of the pseudo-terminal, the program's first line of output; empty when it printed none
    // (it failed, see Errors).
    const std::string& DevicePath();
    // Asks the program to end (SIGTERM) and waits for it: its exit status, -1 when it did not exit by itself.
    int Stop();
    // Waits for the program to end by itself: its exit status, -1 when it did not exit by itself.
    int Wait();
    // Everything the program wrote to standard error, once it has ended.
    std::string Errors();

    // The whole text of a file the program wrote (its log, its saved state); empty when there is none.
    static std::string FileText(const std::string& path);

private:
    void OpenPipes();
    std::string OutputLine();

    pid_t pid_ = -1;
    int out_[2] = {-1, -1};
    int err_[2] = {-1, -1};
    bool pathRead_ = false;
    std::string devicePath_;
};

} // namespace kx::tools
