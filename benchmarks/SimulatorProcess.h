#pragma once

#include <csignal>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// What the download benchmarks share: a simulated instrument as a process of its own, so that the time and
// CPU measured are the caller's alone, and a clock's seconds.
namespace kx::bench {

// Seconds of a clock (CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID, ...).
inline double ClockSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A simulated instrument's program (kx-thermometer unless named) run as SCENARIO --pace --log FILE, stopped
// with SIGTERM. Its first line of output is the terminal's path.
struct SimulatorProcess {
    pid_t pid = -1;
    std::string devicePath;

    bool Start(const std::string& scenarioPath, const std::string& logPath,
               const char* program = KX_THERMOMETER_PROGRAM) {
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(program, program, scenarioPath.c_str(), "--pace", "--log", logPath.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            devicePath += c;
        }
        close(out[0]);
        return pid > 0 && !devicePath.empty();
    }

    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~SimulatorProcess() { Stop(); }
};

} // namespace kx::bench
