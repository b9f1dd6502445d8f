#pragma once

// Whether an address lies in executable memory of this process: the stand-in for the platform's probe
// of a callback pointer. Reads the process's memory map, cached and read again when an address is not
// found in it or when libraries were loaded or unloaded since (code of an unloaded library is gone).
namespace kx::platform {

bool IsExecutableAddress(const void* address);

} // namespace kx::platform
