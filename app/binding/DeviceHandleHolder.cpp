#include "app/binding/DeviceHandleHolder.h"

#include "app/binding/LibraryApi.h"

#include <utility>

namespace kx::app {

namespace {

// Closes a handle through the bound library; without a table there is no library left to close it with.
void CloseHandle(DeviceHandle* handle) {
    if (handle != nullptr && LibraryApi() != nullptr) {
        // The handle is gone whatever the close answers.
        static_cast<void>(LibCloseDevice(handle));
    }
}

} // namespace

DeviceHandleHolder::~DeviceHandleHolder() {
    CloseHandle(std::exchange(handle_, nullptr));
}

void DeviceHandleHolder::Reset(DeviceHandle* handle) {
    DeviceHandle* old = std::exchange(handle_, handle);
    if (old != handle) {
        CloseHandle(old);
    }
}

DeviceHandle* DeviceHandleHolder::Release() {
    return std::exchange(handle_, nullptr);
}

} // namespace kx::app
