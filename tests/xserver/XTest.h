#pragma once

#include "tests/xserver/XServer.h"

#include <gtest/gtest.h>
#include <string>

namespace kx::test {

// Why the X tests cannot run here (no server, no xclip); empty when they can.
std::string XTestProblem();

// The fixture of every test that needs the X server and xclip: it fails on a continuous integration run
// (CI set) when they are missing, and skips with the reason elsewhere.
class XTest : public ::testing::Test {
protected:
    void SetUp() override;
};

} // namespace kx::test
