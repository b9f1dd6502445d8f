#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace kx::test {

// A private print scheduler (cupsd) for tests of printing through a real print queue. It runs as a child
// process in the foreground, with its whole configuration, spool, state and logs in a scratch folder of its
// own, and listens only on a Unix socket in that folder: no network port, no browsing, no sharing. While the
// object lives, CUPS_SERVER points this process (and the tools it starts) at that socket.
//
// A queue added here prints into a plain file in the folder. The scheduler does not write raw jobs to a file
// device by itself, so each queue has a small printer description whose only filter copies the PDF it is
// given unchanged: the file holds exactly the document the client sent.
//
// The constructor throws std::runtime_error, saying what is missing or what the scheduler logged, when the
// scheduler is not installed or does not answer within a bounded time. The destructor stops it (SIGTERM, then
// SIGKILL after a bound) and removes the folder.
class CupsScheduler {
public:
    CupsScheduler();
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    const std::string& Folder() const { return folder_.Path(); }
    const std::string& Socket() const { return socket_; }
    pid_t Pid() const { return pid_; }

    // Adds an enabled queue that accepts jobs and prints into OutputFile(name); throws std::runtime_error when
    // the scheduler refuses it.
    void AddQueue(const std::string& name);
    // Deletes the queue; throws std::runtime_error when the scheduler refuses.
    void RemoveQueue(const std::string& name);
    std::string OutputFile(const std::string& name) const { return folder_.File("out-" + name); }

    // Waits, sleeping between polls, until the queue shows at least `count` finished jobs (completed, cancelled
    // or aborted); false when that takes longer than timeoutMs.
    bool WaitForFinishedJobs(const std::string& queue, int count, int timeoutMs) const;

    // What a failed check should show: the scheduler's job list and the end of its log.
    std::string Diagnostics() const;

    // The result of one client tool run.
    struct ToolRun {
        int status = -1;    // exit status; -1 when the tool did not exit by itself or could not start
        std::string output; // standard output and error together
    };
    // Runs a client tool (lp, lpstat, lpadmin, ...) against this scheduler: "-h <socket>" comes first.
    ToolRun RunTool(const std::string& tool, const std::vector<std::string>& arguments) const;

private:
    void WriteConfiguration() const;
    void Start();
    void WaitUntilAnswering();
    void Stop();
    std::string LogTail() const;

    // The scheduler's folder: in the build folder's scratch area when every folder above it is open to the
    // scheduler's own user (run as root, it runs the filter as the system's print user) and the socket's path
    // fits, else in the system's temporary folder. Removed with everything in it.
    class ScratchFolder {
    public:
        ScratchFolder();
        ~ScratchFolder();
        ScratchFolder(const ScratchFolder&) = delete;
        ScratchFolder& operator=(const ScratchFolder&) = delete;
        const std::string& Path() const { return path_; }
        std::string File(const std::string& name) const { return path_ + "/" + name; }

    private:
        std::string path_;
    };

    ScratchFolder folder_;
    std::string socket_;
    pid_t pid_ = -1;
    ScopedEnvironment environment_;
};

// One scheduler for the whole test program, started on first use and stopped when the program ends. Tests that
// print through the print service inside this process use it: the print client library reads CUPS_SERVER once
// and keeps that server for the rest of the process, so a second scheduler on another socket would not be seen.
// Throws std::runtime_error (the same message on every call) when it could not start.
CupsScheduler& SharedCupsScheduler();

// The full path of a program found in PATH or in the system's administration folders (/usr/sbin, /sbin);
// empty when there is none.
std::string FindProgram(const std::string& name);

} // namespace kx::test
