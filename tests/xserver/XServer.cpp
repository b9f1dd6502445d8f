#include "tests/xserver/XServer.h"

#include "framework/Application.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kx::test {

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (read >= 0) {
            close(read);
            read = -1;
        }
    }
    void CloseWrite() {
        if (write >= 0) {
            close(write);
            write = -1;
        }
    }
};

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Starts Program with the given descriptors as its standard input, output and error (-1: /dev/null) and
// Extra mapped to descriptor ExtraTarget when given; answers its process id, -1 when it could not start.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, int in, int out, int err,
          int extra = -1, int extraTarget = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int fds[3] = {in, out, err};
    for (int target = 0; target < 3; ++target) {
        if (fds[target] >= 0) {
            posix_spawn_file_actions_adddup2(&actions, fds[target], target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    if (extra >= 0) {
        posix_spawn_file_actions_adddup2(&actions, extra, extraTarget);
    }
    std::vector<char*> argv = Argv(program, arguments);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// Reads what is ready on Fd into Text; answers false at the end of the output.
bool ReadReady(int fd, std::string& text) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        text.append(buffer, static_cast<size_t>(got));
        return true;
    }
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// Ends a child: a polite signal first, a kill if it does not go within a second.
void EndChild(int pid) {
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    const auto end = Clock::now() + std::chrono::seconds(1);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

PrivateXServer::PrivateXServer() {
    if (!ProgramAvailable("Xvfb")) {
        problem_ = "Xvfb is not installed (Debian package xvfb; scripts/ensure-packages.sh installs it)";
        return;
    }
    Pipe displayPipe;
    // The server writes the display number it chose to descriptor 9 once it accepts connections.
    pid_ = Spawn("Xvfb", {"-displayfd", "9", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, -1, -1, -1,
                 displayPipe.write, 9);
    displayPipe.CloseWrite();
    if (pid_ <= 0) {
        problem_ = "Xvfb could not be started";
        return;
    }
    std::string number;
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd p{displayPipe.read, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0 && !ReadReady(displayPipe.read, number)) {
            break; // the server closed it: it failed to start
        }
    }
    if (number.find('\n') == std::string::npos) {
        problem_ = "Xvfb did not report a display within 15 seconds";
        EndChild(pid_);
        pid_ = -1;
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
}

PrivateXServer::~PrivateXServer() {
    EndChild(pid_);
}

ChildResult RunWhileHandlingEvents(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& input, std::chrono::milliseconds deadline) {
    ChildResult result;
    Pipe in;
    Pipe out;
    Pipe err;
    const int pid = Spawn(program, arguments, in.read, out.write, err.write);
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();
    if (pid <= 0) {
        result.errors = program + " could not be started";
        return result;
    }
    // Short inputs only: they fit the pipe, so writing cannot wait for the child.
    if (!input.empty() && write(in.write, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        result.errors = "the input could not be written";
    }
    in.CloseWrite();

    const auto end = Clock::now() + deadline;
    int status = 0;
    bool exited = false;
    while (!exited || out.read >= 0 || err.read >= 0) {
        if (!exited && Clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            result.timedOut = true;
            return result;
        }
        pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        if (poll(fds, 2, 10) > 0) {
            if ((fds[0].revents & (POLLIN | POLLHUP)) && !ReadReady(out.read, result.output)) {
                out.CloseRead();
            }
            if ((fds[1].revents & (POLLIN | POLLHUP)) && !ReadReady(err.read, result.errors)) {
                err.CloseRead();
            }
        }
        fw::ProcessMessages();
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // The output of an exited child ends once it is read; a grandchild holding it open is not waited for.
        if (exited && Clock::now() >= end) {
            break;
        }
    }
    return result;
}

BackgroundChild::BackgroundChild(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& input) {
    Pipe in;
    pid_ = Spawn(program, arguments, in.read, -1, -1);
    in.CloseRead();
    if (pid_ > 0 && !input.empty()) {
        if (write(in.write, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
            EndChild(pid_);
            pid_ = -1;
        }
    }
}

BackgroundChild::~BackgroundChild() {
    EndChild(pid_);
}

bool BackgroundChild::Running() {
    if (pid_ <= 0) {
        return false;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void HandleEventsAndWait(std::chrono::milliseconds pause) {
    fw::ProcessMessages();
    std::this_thread::sleep_for(pause);
}

bool ProgramAvailable(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        const size_t colon = paths.find(':', start);
        const std::string folder = paths.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return false;
}

} // namespace kx::test
