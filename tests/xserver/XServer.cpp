#include "tests/xserver/XServer.h"

#include "framework/Application.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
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

// Starts Program with the given descriptors as its standard input, output and error (-1: /dev/null); answers
// its process id, -1 when it could not start.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, int in, int out, int err) {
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
    // The test program ignores SIGPIPE (a child that ends before it has read its input must not end the test
    // with it); the child gets the default action back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv = Argv(program, arguments);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// The full path of Program on PATH; empty when it is not there.
std::string FindProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        const size_t colon = paths.find(':', start);
        const std::string folder = paths.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return {};
}

// Starts the X server at Path with descriptor DisplayFd as its descriptor 9 and everything else on /dev/null.
// Unlike the other children it is told to end when this process ends, however it ends (a sanitizer's abort,
// the test runner's kill at its timeout), so that no server outlives its test. Only system calls run between
// fork and exec.
int SpawnServer(const std::string& path, const std::vector<std::string>& arguments, int displayFd) {
    std::vector<char*> argv = Argv(path, arguments);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        return pid > 0 ? pid : -1;
    }
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) {
        _exit(127);
    }
    // Descriptor 9 first, so that /dev/null cannot take its number; a pipe end that already is 9 keeps its
    // close-on-exec flag through dup2 and loses it here.
    if (displayFd == 9 ? fcntl(9, F_SETFD, 0) < 0 : dup2(displayFd, 9) < 0) {
        _exit(127);
    }
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
        _exit(127);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &action, nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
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
    const std::string server = FindProgram("Xvfb");
    if (server.empty()) {
        problem_ = "Xvfb is not installed (Debian package xvfb; scripts/ensure-packages.sh installs it)";
        return;
    }
    Pipe displayPipe;
    // The server writes the display number it chose to descriptor 9 once it accepts connections.
    pid_ =
        SpawnServer(server, {"-displayfd", "9", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, displayPipe.write);
    displayPipe.CloseWrite();
    if (pid_ <= 0) {
        problem_ = "Xvfb could not be started";
        return;
    }
    std::string number;
    bool closed = false;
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
            closed = true; // the server closed it: it failed to start
            break;
        }
    }
    if (number.find('\n') == std::string::npos) {
        problem_ = closed ? "Xvfb ended without reporting a display (run \"Xvfb -displayfd 1\" to see why)"
                          : "Xvfb did not report a display within 15 seconds";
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
    return !FindProgram(program).empty();
}

} // namespace kx::test
