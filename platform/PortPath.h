#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Serial port numbers and the devices they stand for.
namespace kx::platform {

// The device text configured for a port name ("COM3"), or nothing when the port has no entry.
using PortLookup = std::function<std::optional<std::string>(const std::string& portName)>;

// "COM<N>": the name a port number goes by in messages and in the settings.
std::string PortName(uint32_t port);

// The device path of port N: the configured text when the lookup has a non-empty one, else
// /dev/ttyS<N-1>. Port 0 names no device (empty text).
std::string PortDevicePath(uint32_t port, const PortLookup& lookup = nullptr);

} // namespace kx::platform
