/*
 * Loads the library, creates one device handle and closes it again, the shortest full path through
 * the exports.
 */
#include "kxapi32a.h"
#include "tests/support/LoadedLibrary.h"

#include <gtest/gtest.h>

namespace {
TEST(Smoke, Loads) {
    kx::test::LoadedLibrary library;
    auto create = KX_RESOLVE(library, Kestralogix_CreateDevice);
    auto close = KX_RESOLVE(library, Kestralogix_CloseDevice);
    DeviceHandle* handle = create();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(close(handle), 0);
}
} // namespace
