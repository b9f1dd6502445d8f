// Exports that keep the list of named connection interfaces and the interface folder.
#include "api/ExportGuard.h"
#include "core/settings/InterfaceRegistry.h"

#include <cstring>

using namespace kx;

namespace {

bool IsNonEmpty(const char* text) {
    return text != nullptr && text[0] != '\0';
}

} // namespace

extern "C" {

KX_API int32_t AddInterface(const char* name, const char* text) {
    if (!IsNonEmpty(name)) {
        return 0;
    }
    return GuardExport(nullptr, int32_t{0}, [&] {
        GetInterfaceRegistry().Add(name, text);
        return GetInterfaceFilePath().empty() ? 0 : 1;
    });
}

KX_API int32_t CreateInterface(const char* name, uint32_t, uint32_t) {
    return IsNonEmpty(name) ? 1 : 0;
}

KX_API int32_t ExportInterface(const char* name) {
    return IsNonEmpty(name) ? 1 : 0;
}

KX_API int32_t ImportInterface(const char* name) {
    return IsNonEmpty(name) ? 1 : 0;
}

KX_API int32_t GetRegisteredInterface(char* buffer, uint32_t flag, uint32_t, uint32_t, uint32_t) {
    if (flag != 0 && buffer != nullptr) {
        buffer[0] = '\0';
    }
    return 0;
}

KX_API int32_t GetInterfaceRegistrationPath(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    return GuardExport(nullptr, int32_t{0}, [&] {
        // A folder that does not fit is refused rather than cut or written past the buffer.
        const std::string folder = GetInterfaceFolder();
        if (folder.size() >= size) {
            return 0;
        }
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        return 1;
    });
}

KX_API int32_t SetInterfaceRegistrationPath(const char* folder) {
    return GuardExport(nullptr, int32_t{0}, [&] { return SetInterfaceFolder(folder) ? 1 : 0; });
}

} // extern "C"
