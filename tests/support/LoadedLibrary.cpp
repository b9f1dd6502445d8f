/*
 * Loads a shared library, resolves its exports by name and closes it again, reporting what is
 * missing as a test failure.
 */
#include "tests/support/LoadedLibrary.h"

namespace kx::test {

LoadedLibrary::LoadedLibrary(const char* name) {
    // RTLD_NOW binds undefined functions here, so a missing dependency fails the load and not a
    // later call.
    handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* message = dlerror();
        error_ = message != nullptr ? message : "dlopen failed";
        ADD_FAILURE() << "cannot load " << name << ": " << error_;
    }
}

LoadedLibrary::~LoadedLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* LoadedLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        ADD_FAILURE() << "the library does not export " << name;
    }
    return address;
}

} // namespace kx::test
