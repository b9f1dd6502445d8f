// The stored user database block: any bytes are refused or give a path that a block built again holds
// unchanged.
#include "core/settings/UserManagement.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = kx::ParseUserDatabaseBlock(std::span<const uint8_t>(data, size));
    if (!path) {
        return 0;
    }
    if (path->size() >= kx::kUserPathCharacters || size != kx::kUserBlockSize) {
        std::abort();
    }
    const auto block = kx::BuildUserDatabaseBlock(*path);
    if (!block || kx::ParseUserDatabaseBlock(*block) != path) {
        std::abort();
    }
    return 0;
}
