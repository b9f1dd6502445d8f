#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace kx::test {

// The device library as a caller sees it: loaded by name with dlopen, names resolved one by one.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* name = "libKXAPI32A.so");
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    const std::string& LoadError() const { return error_; }

    // The address of an exported name, or null (with a test failure) when it is not exported.
    void* Symbol(const char* name) const;

    template <typename Function> Function Resolve(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// Resolves an export into a function pointer of the declared type: KX_RESOLVE(lib, Kestralogix_CreateDevice).
#define KX_RESOLVE(library, name) (library).Resolve<decltype(&name)>(#name)

} // namespace kx::test
