#pragma once

#include <string>

// The file a piece of code was loaded from: the program or the shared library that holds the address.
namespace kx::platform {

// The path of the loaded file that holds the address, as the dynamic loader knows it; empty when no
// loaded file holds it.
std::string ModuleFileOf(const void* address);

} // namespace kx::platform
