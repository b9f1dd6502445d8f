#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kx::test {

// A program run as a child with the given arguments; its standard output and error are read through
// pipes. A child still running when the object goes is killed and waited for.
class ChildProgram {
public:
    ChildProgram(std::string program, std::vector<std::string> arguments);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // The next line of standard output, without its line feed; empty at the end of the output.
    std::string OutputLine();
    // Everything the program writes to standard error until it closes it.
    std::string Errors();
    void Signal(int signal);
    // The exit status, -1 when the program did not exit by itself.
    int Wait();

private:
    pid_t pid_ = -1;
    int out_[2] = {-1, -1};
    int err_[2] = {-1, -1};
};

// The standard output of a shell command line; empty when the shell could not be started.
std::string CommandOutput(const std::string& command);

// Runs a tool of /usr/bin (a poppler tool, say) with its arguments; answers its standard output, failing the
// test when it does not start or does not succeed.
std::string ToolOutput(const std::string& tool, const std::vector<std::string>& arguments);

} // namespace kx::test
