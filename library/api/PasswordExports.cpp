// Exports that confirm, set and read a device's passwords, and the one that grants password levels on a
// connection without asking the device.
#include "api/DeviceFront.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/EntryTable.h"
#include "core/base/ErrorCodes.h"
#include "platform/LastError.h"

#include <cstring>

using namespace kx;

namespace {

// What PasswordCount answers when the device cannot say (it has no model).
constexpr uint32_t kUnknownPasswordCount = 0xFFFF;

// A caller's password length: -1 stands for the text's own length (0 for no text). Any other negative
// length, or a positive one without a text, is refused: the device would read what is not there.
bool PasswordLength(DeviceHandle* handle, const char* text, int16_t length, int32_t& out) {
    if (length == -1) {
        out = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
        return true;
    }
    if (length < 0 || (length > 0 && text == nullptr)) {
        ReportFrontError(handle, kErrorBadArgument);
        return false;
    }
    out = length;
    return true;
}

} // namespace

extern "C" {

KX_API int32_t Kestralogix_ConfirmPassword(DeviceHandle* handle, const char* text, int16_t length, uint32_t levels) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        int32_t textLength = 0;
        if (!PasswordLength(handle, text, length, textLength)) {
            return 0;
        }
        return device.ConfirmPassword(text, textLength, levels);
    });
}

KX_API int32_t Kestralogix_SetPassword(DeviceHandle* handle, const char* text, int16_t length, uint32_t which,
                                       uint32_t level) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        int32_t textLength = 0;
        if (!PasswordLength(handle, text, length, textLength)) {
            return 0;
        }
        return device.SetPassword(text, textLength, which, level);
    });
}

KX_API int32_t Kestralogix_GetPassword(DeviceHandle* handle, char* text, uint16_t level, uint32_t capacity) {
    return DeviceFront(handle, int32_t{0},
                       [&](DeviceBase& device) -> int32_t { return device.GetPassword(text, level, capacity, 0); });
}

KX_API int32_t Kestralogix_HasPassword(DeviceHandle* handle) {
    return DeviceFront(handle, int32_t{-1}, [&](DeviceBase& device) -> int32_t {
        return static_cast<int32_t>(device.HasPassword() & 0xFFFFu);
    });
}

KX_API int32_t Kestralogix_LogOn(DeviceHandle* handle, const char* name, const char* password) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        return static_cast<int32_t>(device.LogOn(name, password) & 0xFFFFu);
    });
}

KX_API int32_t Kestralogix_PasswordCount(DeviceHandle* handle) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        const uint64_t serial = HandleSerial(handle);
        const uint32_t count = device.PasswordCount() & 0xFFFFu;
        // A device without a model cannot say how many passwords it has: that is a failure with its reason,
        // not a device with passwords.
        if (count == kUnknownPasswordCount) {
            ReportError(IsLiveHandle(handle, serial) ? ValidConnection(handle) : nullptr, kErrorObjectMissing);
            return 0;
        }
        return count != 0 ? 1 : 0;
    });
}

KX_API int32_t Kestralogix_PasswordProtection(DeviceHandle* handle, void* record, uint32_t index) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        if (record == nullptr) {
            ReportFrontError(handle, kErrorBadArgument);
            return 0;
        }
        return device.PasswordProtection(record, index);
    });
}

KX_API int32_t Kestralogix_SetPasswordState(DeviceHandle* handle, uint16_t levels, uint32_t set) {
    if (CheckDeviceHandle(handle) == nullptr) {
        return 0;
    }
    if (IsInvalidContext(handle->connection)) {
        platform::SetThreadLastError(kErrorBadArgument);
        return 0;
    }
    EntryTable& table = handle->connection->entries;
    if (set == 0) {
        return table.Update(nullptr, 0, levels);
    }
    if (table.Add(levels, nullptr, 0, nullptr) == 0) {
        ReportError(handle->connection, kErrorOutOfMemory, sizeof(PasswordEntry));
        return 0;
    }
    return 1;
}

} // extern "C"
