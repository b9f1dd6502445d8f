#pragma once

#include <cstdint>

// The calling thread's last-error value, the slot that failures without a connection report into.
namespace kx::platform {

uint32_t GetThreadLastError();
void SetThreadLastError(uint32_t code);

} // namespace kx::platform
