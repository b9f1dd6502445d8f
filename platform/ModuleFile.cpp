/*
 * dladdr looks the address up, and a null address or a miss becomes an empty string.
 */
#include "platform/ModuleFile.h"

#include <dlfcn.h>

namespace kx::platform {

std::string ModuleFileOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

} // namespace kx::platform
