#pragma once

#include <utility>

// A process-wide object of the library that its unload hook takes down, never the runtime.
//
// A process that exits with the library still loaded ends its statics (in reverse order of construction)
// before the dynamic loader runs the library's unload hook; a process that unloads the library first runs the
// hook before them. An object the hook still uses must therefore outlive every static destructor: it is built
// in place and never destroyed, and the hook releases what it holds (heap blocks, loaded modules) by hand, so
// that nothing is freed twice and nothing is left behind when the library's own memory goes.
namespace kx {

template <typename T> class UnloadedByHook {
public:
    template <typename... Arguments>
    constexpr explicit UnloadedByHook(Arguments&&... arguments) : value_(std::forward<Arguments>(arguments)...) {}
    // Deliberately leaves the object alone.
    ~UnloadedByHook() {}
    UnloadedByHook(const UnloadedByHook&) = delete;
    UnloadedByHook& operator=(const UnloadedByHook&) = delete;

    T& Get() { return value_; }

private:
    union {
        T value_;
    };
};

} // namespace kx
