#pragma once

#include <chrono>
#include <string>
#include <vector>

// Tests under a real X server: a private Xvfb started for the test program, and other X programs (xclip)
// run as children while this process keeps handling its own events, since under X a program that owns the
// clipboard answers the others' requests for it from its event loop.
namespace kx::test {

// A private X server on a free display, for the life of the object. The display number comes from the
// server itself (-displayfd), so parallel runs never race for one. The server also ends when the process that
// started it ends without destroying the object (an abort, a kill at the test runner's timeout).
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Empty when the server runs; otherwise why it does not.
    const std::string& Problem() const { return problem_; }
    // ":N", for DISPLAY.
    const std::string& Display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
    std::string problem_;
};

struct ChildResult {
    int exitCode = -1;     // -1 when it did not exit by itself
    bool timedOut = false; // killed at the deadline
    std::string output;    // its standard output
    std::string errors;    // its standard error
};

// Runs Program with Arguments, Input written to its standard input (then closed), and handles this
// process's events until it exits or the deadline passes (then it is killed). Between looks it sleeps in
// poll(), never spinning.
ChildResult RunWhileHandlingEvents(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& input, std::chrono::milliseconds deadline);

// A child left running (xclip serving the clipboard) while the test goes on; killed when the object goes.
class BackgroundChild {
public:
    BackgroundChild(const std::string& program, const std::vector<std::string>& arguments, const std::string& input);
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;
    bool Started() const { return pid_ > 0; }
    // True while it runs.
    bool Running();

private:
    int pid_ = -1;
};

// Handles this process's events until Done answers true or the deadline passes; answers Done's last word.
template <class Predicate> bool HandleEventsUntil(Predicate done, std::chrono::milliseconds deadline);

// Handles pending events, then sleeps a little (for the loops above).
void HandleEventsAndWait(std::chrono::milliseconds pause);

// True when Program is found on PATH.
bool ProgramAvailable(const std::string& program);

template <class Predicate> bool HandleEventsUntil(Predicate done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        HandleEventsAndWait(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace kx::test
