#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Random bytes from the kernel's generator, for salts and one-time values.
namespace kx::platform {

// Fills the bytes whole, going on after short reads and interruptions; false (errno set) when the kernel
// cannot give them.
bool FillRandomBytes(std::span<uint8_t> bytes);

// A new buffer of count random bytes; nullopt when the kernel cannot give them.
std::optional<std::vector<uint8_t>> RandomBytes(size_t count);

} // namespace kx::platform
