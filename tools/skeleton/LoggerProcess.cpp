/*
 * Runs a simulated logger in a child process and lets the parent talk to it through signals and
 * two pipes, one for its output and one for its errors. The child comes either from a program
 * started with posix_spawn or from a fork that calls RunLoggerProgram directly. The first output
 * line is taken as the device path, and reading it blocks until the child has written it or closed
 * its output. Wait reaps the child and resets pid_, which keeps later calls from signalling or
 * waiting for a process that is gone.
 */
#include "tools/skeleton/LoggerProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace kx::tools {

namespace {

// An output stream onto a file descriptor, unbuffered beyond what one write carries, for a forked child.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    // No buffer area is ever set, so single characters arrive here and go straight out. An eof
    // argument carries no character and counts as success.
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) {
            return traits_type::not_eof(c);
        }
        const char byte = static_cast<char>(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    // A write may take just part of the data, so the rest is retried; a short count tells the
    // stream that writing failed.
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        std::streamsize sent = 0;
        while (sent < count) {
            const ssize_t written = write(fd_, data + sent, static_cast<size_t>(count - sent));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                break;
            }
            sent += written;
        }
        return sent;
    }

private:
    int fd_;
};

} // namespace

std::vector<std::string> LoggerProcess::Arguments(const std::string& scenarioPath, const LoggerRunOptions& options) {
    std::vector<std::string> arguments{scenarioPath};
    if (options.pace) {
        arguments.push_back("--pace");
    }
    if (!options.logPath.empty()) {
        arguments.insert(arguments.end(), {"--log", options.logPath});
    }
    if (!options.savePath.empty()) {
        arguments.insert(arguments.end(), {"--save-state", options.savePath});
    }
    return arguments;
}

void LoggerProcess::OpenPipes() {
    // Close-on-exec keeps the pipe ends themselves out of a spawned program; the copies that dup2
    // makes on 1 and 2 lack the flag and survive.
    if (pipe2(out_, O_CLOEXEC) != 0 || pipe2(err_, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
}

LoggerProcess::LoggerProcess(const std::string& program, std::vector<std::string> arguments) {
    OpenPipes();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_[1], 2);
    // argv needs writable strings, hence the copy of the program name and the arguments taken by
    // value.
    std::string path = program;
    std::vector<char*> argv{path.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        // With no child, Stop and Wait return -1 and the destructor sends no signal.
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or its reads would never see end of file after the
    // child exits.
    close(out_[1]);
    close(err_[1]);
}

LoggerProcess::LoggerProcess(const std::string& programName, const LoggerFactory& make,
                             const std::vector<std::string>& arguments) {
    OpenPipes();
    pid_ = fork();
    if (pid_ == 0) {
        // The child: its output and error go to the pipes; nothing else the test held stays open here (a
        // pseudo-terminal's master held by the child would keep a hang-up from showing in the test).
        dup2(out_[1], 1);
        dup2(err_[1], 2);
        // Runs after the dup2 calls because it also closes the original pipe descriptors.
        close_range(3, ~0u, 0);
        int status = 2;
        {
            DescriptorBuffer outBuffer(1);
            DescriptorBuffer errBuffer(2);
            std::ostream out(&outBuffer);
            std::ostream errors(&errBuffer);
            try {
                status = RunLoggerProgram(programName, arguments, make, out, errors);
            } catch (const std::exception& fault) {
                errors << programName << ": " << fault.what() << "\n";
                status = 2;
            }
        }
        // Ends the child without running the exit handlers or flushing the stdio buffers it
        // inherited from the parent.
        _exit(status);
    }
    close(out_[1]);
    close(err_[1]);
}

LoggerProcess::~LoggerProcess() {
    // Still positive only if nobody has waited yet; the kill makes the following Wait short.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
    close(out_[0]);
    close(err_[0]);
}

// Reads one byte at a time so that nothing beyond the newline is consumed. At end of file it
// returns what it has, possibly an empty string.
std::string LoggerProcess::OutputLine() {
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t got = read(out_[0], &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    return line;
}

const std::string& LoggerProcess::DevicePath() {
    // The flag is set even if the line turns out empty, so a later call does not consume another
    // output line.
    if (!pathRead_) {
        pathRead_ = true;
        devicePath_ = OutputLine();
    }
    return devicePath_;
}

int LoggerProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
    }
    return Wait();
}

int LoggerProcess::Wait() {
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A child ended by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects until end of file, so it blocks while the child still holds its error stream open; call
// it once the child has ended or is about to.
std::string LoggerProcess::Errors() {
    std::string text;
    char chunk[256];
    for (;;) {
        const ssize_t got = read(err_[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

// A file that cannot be opened gives an empty string.
std::string LoggerProcess::FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace kx::tools
