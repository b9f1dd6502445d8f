// Exports that read, reset and store the comm profile of a model.
#include "api/ExportGuard.h"
#include "core/settings/CommProfile.h"

using namespace kx;

extern "C" {

KX_API int32_t GetCommProfile(uint32_t, KxCommProfile* profile, uint16_t modelId, uint16_t portKind, uint32_t) {
    if (profile == nullptr || !IsCommProfileSlot(modelId, portKind)) {
        return 0;
    }
    return GetStoredCommProfile(*profile, modelId, portKind) ? 1 : 0;
}

KX_API int32_t RestoreCommProfileDefaults(uint32_t, uint16_t modelId, uint16_t portKind, uint32_t) {
    CommProfile profile;
    return DefaultCommProfile(profile, modelId, portKind) ? 1 : 0;
}

KX_API int32_t SetCommProfile(uint32_t, const KxCommProfile* profile, uint16_t modelId) {
    if (profile == nullptr || !IsCommProfileSlot(modelId, profile->portKind)) {
        return 0;
    }
    // Written first and taken into the table only when stored, so that a failure changes nothing.
    return GuardExport(nullptr, int32_t{0}, [&] {
        const CommProfile copy = *profile;
        if (!SaveCommProfile(copy, modelId)) {
            return 0;
        }
        return StoreCommProfile(copy, modelId, copy.portKind) ? 1 : 0;
    });
}

} // extern "C"
