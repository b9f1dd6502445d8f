// The harness itself: a private X server never outlives the process that started it, even when that process
// ends without running its destructors (a sanitizer's abort, the test runner's kill at its timeout), and a
// child that ends before reading its input fails the run it is in instead of ending the test program.
#include "tests/xserver/XTest.h"

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kx::test {
namespace {

using namespace std::chrono_literals;

class XServerHarnessTest : public XTest {};

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

TEST_F(XServerHarnessTest, ServerEndsWithAProcessThatDiesWithoutCleaningUp) {
    int pipeFds[2];
    // Close-on-exec, so that the child's server does not hold the write end open.
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        const PrivateXServer server;
        const std::string display = server.Problem().empty() ? server.Display() : std::string();
        const ssize_t written = write(pipeFds[1], display.data(), display.size());
        // Ends at once, skipping the server's destructor.
        _exit(written == static_cast<ssize_t>(display.size()) ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string display;
    char buffer[32];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        display.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(display.size(), 1u) << "the child's server did not start";

    // The server removes its socket when it ends on the signal it is sent.
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (Exists(socket) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(Exists(socket)) << "the X server on " << display << " outlived the process that started it";
}

TEST_F(XServerHarnessTest, ChildEndingBeforeItsInputIsReadFailsOnlyItsRun) {
    // 1 MiB does not fit the pipe, and "true" reads none of it: the write fails instead of ending the program.
    const ChildResult result = RunWhileHandlingEvents("true", {}, std::string(1 << 20, 'x'), 5s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "the input could not be written");
}

} // namespace
} // namespace kx::test
