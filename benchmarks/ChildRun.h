#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// The timed tools measure each side in a fresh process of their own, so that one side's memory and caches
// do not colour the other's: the program runs itself again with the side's arguments and reads what the
// child prints.
namespace kx::benchmarks {

struct ChildRun {
    // The child exited with status 0.
    bool ok = false;
    // The child's peak resident memory.
    long peakKiB = 0;
};

// Runs this program again as `program side rows`, hands the child's standard output to read and waits for
// the child. A pipe or process that cannot be made gives a run that is not ok.
inline ChildRun RunSelf(const char* program, const char* side, const char* rows,
                        const std::function<void(std::FILE* output)>& read) {
    ChildRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return run;
    }
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/proc/self/exe", program, side, rows, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    if (std::FILE* output = fdopen(pipeEnds[0], "r")) {
        read(output);
        std::fclose(output);
    } else {
        close(pipeEnds[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ok = true;
        run.peakKiB = usage.ru_maxrss;
    }
    return run;
}

} // namespace kx::benchmarks
