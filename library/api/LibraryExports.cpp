// Exports that report the library's version and languages and read or change its parameters.
#include "api/ExportGuard.h"
#include "api/VersionInfo.h"
#include "core/base/Language.h"
#include "core/settings/OptionsSettings.h"

using namespace kx;

namespace {

constexpr uint32_t kVersionRecordSize = 20;
static_assert(sizeof(KxDllVersionInfo) == kVersionRecordSize);
static_assert(sizeof(KxApiParams) == 8);

// Saves the options after a change; when they cannot be saved the change is undone, so that a failure
// leaves everything as it was.
int32_t SaveOrUndo(const OptionsSettings& before) {
    OptionsSettings& options = GetOptionsSettings();
    if (options.Save()) {
        return 1;
    }
    options = before;
    return 0;
}

} // namespace

extern "C" {

KX_API int32_t DllGetVersion(KxDllVersionInfo* version) {
    if (version == nullptr || version->size != kVersionRecordSize) {
        return 1;
    }
    version->major = VersionInfo::kMajor;
    version->minor = VersionInfo::kMinor;
    version->build = VersionInfo::kBuild;
    version->platform = VersionInfo::kPlatform;
    return 0;
}

KX_API int32_t IsLanguageSupported(uint32_t language) {
    return IsSupportedLanguage(language) ? 1 : 0;
}

KX_API int32_t GetApiParams(KxApiParams* params) {
    // The whole 8-byte record is written, so a size field below 8 is refused, not overrun.
    if (params == nullptr || params->size < sizeof(KxApiParams)) {
        return 0;
    }
    *params = GetOptionsSettings().api;
    return 1;
}

KX_API int32_t SetApiParams(const KxApiParams* params) {
    if (params == nullptr || params->size < sizeof(KxApiParams) || !IsTemperatureScale(params->temperatureScale)) {
        return 0;
    }
    return GuardExport(nullptr, int32_t{0}, [&] {
        OptionsSettings& options = GetOptionsSettings();
        const OptionsSettings before = options;
        options.api = *params;
        return SaveOrUndo(before);
    });
}

KX_API int32_t GetLibParams(uint32_t, KxLibParams* params) {
    if (params == nullptr) {
        return 0;
    }
    *params = GetOptionsSettings().lib;
    return 1;
}

KX_API int32_t SetLibParams(uint32_t, const KxLibParams* params) {
    if (params == nullptr) {
        return 0;
    }
    return GuardExport(nullptr, int32_t{0}, [&] {
        OptionsSettings& options = GetOptionsSettings();
        const OptionsSettings before = options;
        options.lib = *params;
        // The paths are used as texts: one that fills its field is cut to keep its terminator.
        options.lib.logCycleCatalogue[sizeof options.lib.logCycleCatalogue - 1] = '\0';
        options.lib.activeLog[sizeof options.lib.activeLog - 1] = '\0';
        return SaveOrUndo(before);
    });
}

} // extern "C"
