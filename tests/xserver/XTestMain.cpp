// The main() of the tests that need a real X server: it starts a private Xvfb, points the program at it
// and selects Qt's X platform. Where the server cannot run, each test says so: it fails on a continuous
// integration run (CI set) and is skipped, with the reason, elsewhere.
#include "tests/support/TempDir.h"
#include "tests/xserver/XTest.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace kx::test {

namespace {
std::string& Problem() {
    static std::string problem = "the X server was not started";
    return problem;
}
} // namespace

std::string XTestProblem() {
    if (!Problem().empty()) {
        return Problem();
    }
    if (!ProgramAvailable("xclip")) {
        return "xclip is not installed (Debian package xclip; scripts/ensure-packages.sh installs it)";
    }
    return {};
}

void XTest::SetUp() {
    const std::string problem = XTestProblem();
    if (problem.empty()) {
        return;
    }
    if (std::getenv("CI")) {
        FAIL() << "No X server for this test: " << problem;
    }
    GTEST_SKIP() << "No X server for this test: " << problem;
}

} // namespace kx::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // A child that ends before reading the input written to it must fail its test, not end the program
    // (which would leave no report).
    std::signal(SIGPIPE, SIG_IGN);
    kx::test::TempDir configDir("config");
    setenv("KESTRALOGIX_CONFIG_DIR", configDir.Path().c_str(), 1);
    const auto server = std::make_unique<kx::test::PrivateXServer>();
    kx::test::Problem() = server->Problem();
    if (server->Problem().empty()) {
        setenv("DISPLAY", server->Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    return RUN_ALL_TESTS();
}
