#pragma once

#include "kxapi32a.h"

// Owns one library handle (a device or a template) and closes it with "Kestralogix_CloseDevice" when it is
// destroyed or given another handle. The close's result is not looked at: the handle is gone either way.
namespace kx::app {

class DeviceHandleHolder {
public:
    DeviceHandleHolder() = default;
    explicit DeviceHandleHolder(DeviceHandle* handle) : handle_(handle) {}
    ~DeviceHandleHolder();
    DeviceHandleHolder(const DeviceHandleHolder&) = delete;
    DeviceHandleHolder& operator=(const DeviceHandleHolder&) = delete;

    DeviceHandle* Handle() const { return handle_; }
    // Closes the held handle (when there is one) and holds the new one.
    void Reset(DeviceHandle* handle = nullptr);
    // Gives the handle up without closing it.
    DeviceHandle* Release();

private:
    DeviceHandle* handle_ = nullptr;
};

} // namespace kx::app
