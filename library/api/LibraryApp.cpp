#include "api/LibraryApp.h"

#include "core/base/Language.h"
#include "core/settings/CommProfile.h"
#include "core/settings/InterfaceRegistry.h"
#include "core/settings/OptionsSettings.h"
#include "core/settings/UserManagement.h"
#include "platform/Locale.h"

#include <algorithm>

namespace kx {

namespace {
constinit LibraryApp app;
}

bool LibraryApp::InitInstance() {
    startupCount_ = 0;
    const uint16_t language = platform::UserPrimaryLanguage();
    SetCurrentLanguage(IsSupportedLanguage(language) ? language : kLanguageEnglish);
    GetOptionsSettings().Load();
    LoadAllCommProfiles();
    // The interface list starts empty; its file path is formed once here, its answer not needed.
    GetInterfaceFilePath();
    // The outside user-management library, the user database path and the user profile.
    GetUserManagement().Start();
    ++startupCount_;
    return true;
}

void LibraryApp::ExitInstance() {
    if (startupCount_ > 0) {
        --startupCount_;
    }
}

LibraryApp& GetLibraryApp() {
    return app;
}

void StartLibrary() {
    try {
        app.InitInstance();
    } catch (...) {
        // Out of memory while reading the settings: the library runs on its defaults.
    }
}

void StopLibrary() {
    app.ExitInstance();
    GetInterfaceRegistry().Clear();
    GetUserManagement().Stop();
}

void GetSupportedLanguages(uint16_t* languages, uint16_t* count) {
    if (count == nullptr) {
        return;
    }
    constexpr uint16_t kCount = std::size(kSupportedLanguages);
    if (languages == nullptr) {
        *count = kCount;
        return;
    }
    const uint16_t copied = std::min(*count, kCount);
    std::copy_n(kSupportedLanguages, copied, languages);
    if (copied == kCount) {
        *count = kCount;
    }
}

} // namespace kx
