#pragma once

#include <string>

// A shared library loaded at run time by name, its functions found by name, and unloaded when the object
// goes. Every failure keeps the dynamic loader's own text (which names the file or the symbol), so a caller
// can say what is missing.
namespace kx::platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the library by name (searched as the dynamic loader searches) or by path, binding all its
    // symbols now so that a missing dependency shows here rather than at the first call. A library already
    // open is closed first. False, with the error text set, when it cannot be loaded.
    bool Open(const std::string& name);
    // The address of the named symbol; null, with the error text set, when the library is not open or does
    // not export the name.
    void* Symbol(const std::string& name);
    // Unloads the library; false, with the error text set, when the loader refuses.
    bool Close();

    bool IsOpen() const { return handle_ != nullptr; }
    const std::string& Name() const { return name_; }
    // The full path of the file the loader opened (a name is resolved through the loader's search); empty when
    // no library is open.
    std::string FilePath() const;
    // What went wrong in the last call that failed; empty after a call that succeeded.
    const std::string& Error() const { return error_; }

    // A function of the library cast to its type; null when it is missing.
    template <typename Function> Function SymbolAs(const std::string& name) {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    void* handle_ = nullptr;
    std::string name_;
    std::string error_;
};

} // namespace kx::platform
