/*
 * Checks how a port number becomes a device path: a non-empty path from the lookup wins, and
 * otherwise port n falls back to /dev/ttyS(n-1). Port 0 has no such device and gives an empty
 * path, with or without a lookup.
 */
#include "platform/PortPath.h"

#include <gtest/gtest.h>

namespace kx::platform {
namespace {

TEST(PortPath, ConfiguredDeviceElseTheNumberedSerialDevice) {
    const PortLookup settings = [](const std::string& name) -> std::optional<std::string> {
        if (name == "COM3") {
            return "/dev/ttyUSB0";
        }
        // An empty setting counts as no setting, so port 4 still expects /dev/ttyS3.
        if (name == "COM4") {
            return std::string();
        }
        return std::nullopt;
    };
    const struct {
        uint32_t port;
        PortLookup lookup;
        std::string path;
    } cases[] = {
        {1, nullptr, "/dev/ttyS0"},
        {12, nullptr, "/dev/ttyS11"},
        {3, settings, "/dev/ttyUSB0"},
        {4, settings, "/dev/ttyS3"},
        {5, settings, "/dev/ttyS4"},
        {0, nullptr, ""},
        {0, settings, ""},
        {4294967295u, nullptr, "/dev/ttyS4294967294"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(PortDevicePath(c.port, c.lookup), c.path);
    }
    EXPECT_EQ(PortName(7), "COM7");
}

} // namespace
} // namespace kx::platform
