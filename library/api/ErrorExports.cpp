// Exports that read back the last failure.
#include "api/CallFrame.h"
#include "api/DeviceHandle.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "platform/LastError.h"

using namespace kx;

extern "C" {

// A valid connection record's code is returned as it stands, 0 included; the thread's code answers
// only when the handle or its connection record is invalid.
KX_API uint32_t Kestralogix_GetLastError(DeviceHandle* handle) {
    if (CheckDeviceHandle(handle) != nullptr) {
        if (const ConnectionRecord* connection = ValidConnection(handle)) {
            return connection->errorCode;
        }
    }
    const uint32_t code = platform::GetThreadLastError();
    // Reached with 0 when a valid handle has no valid connection record and the thread has
    // recorded nothing, so this path never answers 0.
    return code != 0 ? code : kErrorInvalidHandle;
}

KX_API uint32_t Kestralogix_GetLastErrorEx(DeviceHandle* handle) {
    if (CheckDeviceHandle(handle) == nullptr) {
        return 0;
    }
    // A 0 may mean no valid connection record as well as no extended code.
    const ConnectionRecord* connection = ValidConnection(handle);
    return connection != nullptr ? connection->extendedError : 0;
}

KX_API char* Kestralogix_GetLastErrorContext(DeviceHandle* handle, char* buffer, uint32_t size) {
    // A bad handle is recorded as the thread's error; the global text then answers.
    if (CheckDeviceHandle(handle) != nullptr) {
        if (const ConnectionRecord* connection = ValidConnection(handle)) {
            return CopyContextText(connection->errorContext, buffer, size);
        }
    }
    return GetErrorContext(buffer, size);
}

// Takes no handle and checks none, so reading leaves the thread's code unchanged; 0 is passed
// through.
KX_API uint32_t GetLastError(void) {
    return platform::GetThreadLastError();
}

} // extern "C"
