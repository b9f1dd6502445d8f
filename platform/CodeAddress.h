#pragma once

// Whether an address lies in executable memory of this process: the stand-in for the platform's probe
// of a callback pointer. Reads the process's memory map, cached and refreshed when an address is not
// found in it (libraries come and go).
namespace kx::platform {

bool IsExecutableAddress(const void* address);

} // namespace kx::platform
