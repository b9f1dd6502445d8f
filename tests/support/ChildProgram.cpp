/*
 * Runs other programs for tests and collects what they print. ChildProgram spawns a program with
 * one pipe for each output stream, and its readers block on those pipes until data or the end
 * comes. The two free functions build on popen and on ChildProgram to gather a whole output at
 * once.
 */
#include "tests/support/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kx::test {

ChildProgram::ChildProgram(std::string program, std::vector<std::string> arguments) {
    if (pipe2(out_, O_CLOEXEC) != 0 || pipe2(err_, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe ends are close-on-exec, but the copies made by dup2 are not, so the program keeps
    // just descriptors 1 and 2 of them.
    posix_spawn_file_actions_adddup2(&actions, out_[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_[1], 2);
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, the readers would never see the end of the output.
    close(out_[1]);
    close(err_[1]);
}

ChildProgram::~ChildProgram() {
    if (pid_ > 0) {
        // Killing comes before waiting, since a program that is still running would otherwise
        // block the destructor.
        kill(pid_, SIGKILL);
        Wait();
    }
    close(out_[0]);
    close(err_[0]);
}

std::string ChildProgram::OutputLine() {
    std::string line;
    char c = 0;
    while (read(out_[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

std::string ChildProgram::Errors() {
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(err_[0], chunk, sizeof chunk)) > 0;) {
        text.append(chunk, size_t(got));
    }
    return text;
}

void ChildProgram::Signal(int signal) {
    kill(pid_, signal);
}

int ChildProgram::Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    // Marks the child as reaped, so the destructor does not signal a process number that may have
    // been reused.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CommandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
            text.append(chunk, got);
        }
        pclose(pipe);
    }
    return text;
}

std::string ToolOutput(const std::string& tool, const std::vector<std::string>& arguments) {
    ChildProgram child("/usr/bin/" + tool, arguments);
    EXPECT_TRUE(child.Started()) << tool;
    std::string output;
    for (std::string line = child.OutputLine(); !line.empty(); line = child.OutputLine()) {
        output += line + "\n";
    }
    const std::string errors = child.Errors();
    EXPECT_EQ(child.Wait(), 0) << tool << ": " << errors;
    return output;
}

} // namespace kx::test
