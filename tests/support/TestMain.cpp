// The main() of every test program: a settings folder of its own (removed afterwards) and the offscreen
// Qt platform, so that no test touches the user's settings or needs a display.
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kx::test::TempDir configDir("config");
    setenv("KESTRALOGIX_CONFIG_DIR", configDir.Path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return RUN_ALL_TESTS();
}
