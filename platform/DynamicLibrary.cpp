#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <utility>

namespace kx::platform {

namespace {

// The loader's text for the last failure on this thread, read once (reading it clears it).
std::string LoaderError(const std::string& fallback) {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

} // namespace

DynamicLibrary::~DynamicLibrary() {
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), name_(std::move(other.name_)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        name_ = std::move(other.name_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::Open(const std::string& name) {
    Close();
    name_ = name;
    if (name.empty()) {
        error_ = "no library name given";
        return false;
    }
    dlerror();
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error_ = LoaderError(name + ": cannot be loaded");
        return false;
    }
    error_.clear();
    return true;
}

void* DynamicLibrary::Symbol(const std::string& name) {
    if (handle_ == nullptr) {
        error_ = name + ": no library is loaded";
        return nullptr;
    }
    // A symbol may legitimately sit at address 0 only in theory; a null result is a failure for every caller
    // here, with the loader's text when it has one.
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (address == nullptr) {
        error_ = LoaderError(name_ + ": undefined symbol: " + name);
        return nullptr;
    }
    error_.clear();
    return address;
}

std::string DynamicLibrary::FilePath() const {
    if (handle_ == nullptr) {
        return {};
    }
    // The loader's own record of the module names the file it mapped, found by the search when only a name
    // was given.
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        dlerror();
        return {};
    }
    // A name given with a relative path was opened from the working folder; made absolute here, it still names
    // the same file after the folder changes.
    const std::string loaded = map->l_name;
    if (loaded.empty() || loaded.front() == '/') {
        return loaded;
    }
    char resolved[PATH_MAX];
    return realpath(loaded.c_str(), resolved) != nullptr ? std::string(resolved) : loaded;
}

bool DynamicLibrary::Close() {
    if (handle_ == nullptr) {
        return true;
    }
    dlerror();
    const int result = dlclose(std::exchange(handle_, nullptr));
    if (result != 0) {
        error_ = LoaderError(name_ + ": cannot be unloaded");
        return false;
    }
    error_.clear();
    return true;
}

} // namespace kx::platform
