#pragma once

#include "api/CallFrame.h"
#include "api/DeviceHandle.h"
#include "api/ExportGuard.h"
#include "core/base/ErrorReport.h"
#include "link/DeviceBase.h"

#include <cstdint>

// The shape of the device exports: the export boundary, the call frame, then one call of the handle's
// device object. The body gets the device and answers the export's result; it returns the device's answer
// at once, because a progress callback inside the device call may have closed the handle.
namespace kx {

template <typename Result, typename Body>
Result DeviceFront(DeviceHandle* handle, Result failure, Body&& body) noexcept {
    return GuardExport(handle, failure, [&]() -> Result {
        const LinkUseScope uses(handle);
        if (CheckDeviceConnection(handle) == nullptr) {
            return failure;
        }
        return body(*handle->device);
    });
}

// A check of a front failed after the frame passed: the code goes to the handle's connection when it is
// valid, else to the thread's last error.
inline void ReportFrontError(DeviceHandle* handle, uint32_t code) {
    ReportError(IsBadDeviceHandle(handle) ? nullptr : handle->connection, code);
}

} // namespace kx
