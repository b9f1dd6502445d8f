// The program's own path: the running test binary, or what a test set in its place until it clears it.
#include "framework/Application.h"

#include <gtest/gtest.h>
#include <string>

namespace kx::fw {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ProgramPathTest, TheRunningProgramOrATestsChoice) {
    const std::string real = ProgramPath();
    EXPECT_EQ(real.front(), '/') << real;
    EXPECT_TRUE(EndsWith(real, "/framework_tests")) << real;

    SetProgramPath("/opt/meter/Meter.exe");
    EXPECT_EQ(ProgramPath(), "/opt/meter/Meter.exe");
    SetProgramPath("");
    EXPECT_EQ(ProgramPath(), real);
}

} // namespace
} // namespace kx::fw
