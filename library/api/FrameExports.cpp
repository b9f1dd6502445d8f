// Exports that create, connect, reset and free device handles.
#include "api/CallFrame.h"
#include "api/DeviceHandle.h"
#include "api/ExportGuard.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "platform/LastError.h"

#include <new>

using namespace kx;

namespace {

// A template handle may not make or drop a connection. The refusal goes to the thread's last error only:
// an error the connection still holds from earlier work stays there for the caller to read.
bool RefuseTemplate(const DeviceHandle* handle) {
    if ((handle->stateFlags & kHandleStateTemplate) == 0) {
        return false;
    }
    platform::SetThreadLastError(kErrorTemplateConnection);
    return true;
}

} // namespace

extern "C" {

KX_API DeviceHandle* Kestralogix_CreateDeviceEx(void* userPointer) {
    try {
        return NewDeviceHandle(userPointer);
    } catch (...) {
        // Out of memory while making a handle: the caller sees null and no code is recorded.
        return nullptr;
    }
}

KX_API DeviceHandle* Kestralogix_CreateDevice(void) {
    return Kestralogix_CreateDeviceEx(nullptr);
}

KX_API int32_t Kestralogix_CloseDevice(DeviceHandle* handle) {
    if (CheckDeviceHandle(handle) != nullptr) {
        DeleteDeviceHandle(handle);
    }
    return 0;
}

KX_API int32_t Kestralogix_InitCallback(DeviceHandle* handle, KxProgressCallback callback, uintptr_t userData) {
    if (CheckDeviceHandle(handle) == nullptr) {
        return 0;
    }
    try {
        EnsureConnection(handle);
    } catch (...) {
        return 0;
    }
    handle->connection->callback = callback;
    handle->connection->callbackUserData = userData;
    return 1;
}

KX_API int32_t Kestralogix_InitSerialConnection(DeviceHandle* handle, uint16_t port, KxProgressCallback callback,
                                                uintptr_t userData) {
    if (CheckDeviceHandle(handle) == nullptr) {
        return 0;
    }
    if (RefuseTemplate(handle)) {
        return 0;
    }
    ForgetDevice(handle);

    // What the old record held (callback, user data, parameters) moves into a holding place, so that
    // nothing is owned twice when the old record is freed.
    ConnectionRecord* holding = nullptr;
    try {
        holding = ConnectionRecord::Create(nullptr);
    } catch (...) {
        return 0;
    }
    if (handle->connection != nullptr) {
        handle->connection->MoveSettingsTo(*holding);
        holding->parameters.options &= kConnectionOptionPulseDialling;
    } else {
        holding->callback = callback;
        holding->callbackUserData = userData;
    }

    try {
        CreateConnection(handle, nullptr);
    } catch (...) {
        ConnectionRecord::Destroy(holding);
        return 0;
    }
    ConnectionRecord* connection = handle->connection;
    holding->MoveSettingsTo(*connection);
    ConnectionRecord::Destroy(holding);

    connection->parameters.kind = kConnectionKindSerial;
    connection->parameters.SetPort(port);
    connection->parameters.mode = 2;
    connection->parameters.text1.clear();
    if (!connection->parameters.IsUsable()) {
        ReportError(connection, kErrorBadArgument);
        return 0;
    }
    return 1;
}

KX_API int32_t Kestralogix_CloseConnection(DeviceHandle* handle) {
    if (CheckDeviceHandle(handle) == nullptr) {
        return 0;
    }
    if (RefuseTemplate(handle)) {
        return 0;
    }
    if (handle->connection == nullptr) {
        platform::SetThreadLastError(kErrorInvalidHandle);
        return 0;
    }
    handle->connection->callback = nullptr;
    handle->connection->parameters.kind = kConnectionKindNoPort;
    return 1;
}

KX_API int32_t Kestralogix_ResetDevice(DeviceHandle* handle) {
    if (CheckDeviceHandle(handle) == nullptr) {
        return 0;
    }
    ForgetDevice(handle);
    return 1;
}

KX_API int32_t Kestralogix_SetIdentifyOrder(DeviceHandle* handle, const uint32_t* deviceTypes, uint32_t count) {
    if (CheckDeviceHandle(handle) == nullptr) {
        return 0;
    }
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        EnsureConnection(handle);
        handle->connection->parameters.SetIdentifyOrder(deviceTypes, count);
        return 1;
    });
}

} // extern "C"
