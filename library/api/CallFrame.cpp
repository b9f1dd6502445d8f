#include "api/CallFrame.h"

#include "api/DeviceHandle.h"
#include "api/ExportGuard.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/ProductIdentification.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "platform/LastError.h"

#include <cstring>

namespace kx {

namespace {

// The version-information record the frame asks for: u32 size, u16 device type at byte 4.
constexpr uint32_t kFrameVersionRecordSize = 22;

// The retries the device's link allows an exchange; none without a link.
uint16_t LinkRetries(const DeviceBase* device) {
    const Connection* holder = device->Holder();
    const CommLink* link = holder != nullptr ? holder->Link() : nullptr;
    return link != nullptr ? link->RetryCount() : 0;
}

// Asks the device for its version (with a record) or only whether it is there (without one). A reply that
// came whole but failed its checksum is a spoilt reply, not a silent device: it is asked for again while
// the link's retry count lasts, as a list of blocks does, so that one bad reply does not fail the call.
// Stops as soon as the handle, or the device it holds, is gone.
bool AskVersion(DeviceHandle* handle, uint64_t handleSerial, DeviceBase* device, void* record) {
    uint16_t retries = 0;
    bool retriesKnown = false;
    for (;;) {
        if (device->GetVersionInfo(record, 0) != 0) {
            return true;
        }
        if (!IsLiveHandle(handle, handleSerial) || handle->device != device) {
            return false;
        }
        ConnectionRecord* connection = ValidConnection(handle);
        if (connection == nullptr || connection->errorCode != kErrorChecksum) {
            return false;
        }
        if (!retriesKnown) {
            retries = LinkRetries(device);
            retriesKnown = true;
        }
        if (retries == 0) {
            return false;
        }
        --retries;
        ReportError(connection, kErrorNone);
    }
}

// Identifies the device on a serial connection and stores the device object and its type in the handle.
bool IdentifyDevice(DeviceHandle* handle) {
    handle->stateFlags &= static_cast<uint16_t>(~kHandleStateFromFile);
    ForgetDevice(handle);

    ConnectionRecord* connection = handle->connection;
    const uint64_t handleSerial = HandleSerial(handle);
    const uint64_t connectionSerial = ConnectionSerial(connection);
    DeviceBase* device = ProductIdentify(connection);

    // The progress callback ran during identification and may have closed the handle, replaced its
    // connection, or made a device call of its own that identified the device already; a device object
    // made on a record that is gone, or in place of one the handle holds now, must not be kept.
    if (!IsLiveHandle(handle, handleSerial) || handle->connection != connection ||
        !IsLiveConnection(connection, connectionSerial) || handle->device != nullptr) {
        delete device;
        if (IsLiveHandle(handle, handleSerial)) {
            ReportFrameError(handle, kErrorCancelled);
        } else {
            platform::SetThreadLastError(kErrorCancelled);
        }
        return false;
    }
    if (device == nullptr) {
        // The reason is in the record, or in the thread's last error when the record stopped being a valid
        // context during the search (a callback that is no longer code). Identification that names no
        // reason still fails with one: no device was detected.
        const uint32_t code = PendingError(connection);
        if (code == kErrorNone) {
            ReportFrameError(handle, kErrorDeviceTypeNotSupported);
        } else {
            platform::SetThreadLastError(code);
        }
        return false;
    }
    handle->device = device;

    // The search found the device: what it recorded on the way (other types that did not answer) is no
    // longer the story, and must not pass for the reason of a failing version query.
    ReportError(connection, kErrorNone);
    uint8_t record[kFrameVersionRecordSize] = {};
    std::memcpy(record, &kFrameVersionRecordSize, sizeof kFrameVersionRecordSize);
    const bool answered = AskVersion(handle, handleSerial, device, record);
    if (!IsLiveHandle(handle, handleSerial)) {
        platform::SetThreadLastError(kErrorCancelled);
        return false;
    }
    // A callback that reset the device or replaced the connection during the query broke identification
    // off: the handle no longer holds this device object.
    if (handle->device != device) {
        ReportFrameError(handle, kErrorCancelled);
        return false;
    }
    if (!answered) {
        // The line's own reason (a bad checksum, no reply, ...) is the caller's to see; a query that failed
        // without one was broken off. The device is not kept without its type: the next call identifies
        // again.
        const ConnectionRecord* current = ValidConnection(handle);
        const uint32_t code = current != nullptr ? current->errorCode : kErrorNone;
        ForgetDevice(handle);
        if (code == kErrorNone) {
            ReportFrameError(handle, kErrorCancelled);
        } else {
            platform::SetThreadLastError(code);
        }
        return false;
    }
    uint16_t deviceType = 0;
    std::memcpy(&deviceType, record + 4, sizeof deviceType);
    handle->deviceType = deviceType;
    return true;
}

} // namespace

DeviceHandle* CheckDeviceHandle(DeviceHandle* handle) {
    if (IsBadDeviceHandle(handle)) {
        platform::SetThreadLastError(kErrorInvalidHandle);
        return nullptr;
    }
    return handle;
}

void ReportFrameError(DeviceHandle* handle, uint32_t code) {
    platform::SetThreadLastError(code);
    if (!IsBadDeviceHandle(handle)) {
        if (ConnectionRecord* connection = ValidConnection(handle)) {
            connection->errorCode = code;
            connection->extendedError = 0;
            SetConnectionErrorContext(connection, nullptr);
        }
    }
}

DeviceHandle* CheckDeviceConnection(DeviceHandle* handle) {
    if (CheckDeviceHandle(handle) == nullptr) {
        platform::SetThreadLastError(kSystemErrorInvalidHandle);
        return nullptr;
    }
    ConnectionRecord* connection = ValidConnection(handle);
    if (connection == nullptr || !connection->parameters.IsUsable()) {
        ReportFrameError(handle, kErrorInvalidHandle);
        return nullptr;
    }
    if ((connection->parameters.kind & kConnectionClassSerial) != 0) {
        if (handle->device == nullptr && !IdentifyDevice(handle)) {
            return nullptr;
        }
    } else if (handle->device == nullptr) {
        // A connection without a port and nothing loaded: there is no device to talk to.
        ReportFrameError(handle, kErrorInvalidHandle);
        return nullptr;
    }

    const uint64_t serial = HandleSerial(handle);
    DeviceBase* device = handle->device;
    const bool present = AskVersion(handle, serial, device, nullptr);
    if (!IsLiveHandle(handle, serial)) {
        platform::SetThreadLastError(kErrorCancelled);
        return nullptr;
    }
    // The callback may have reset the device during the ping: there is no device left to hand on to.
    if (handle->device != device) {
        ReportFrameError(handle, kErrorCancelled);
        return nullptr;
    }
    if (!present) {
        const ConnectionRecord* current = ValidConnection(handle);
        const uint32_t code = current != nullptr ? current->errorCode : kErrorNone;
        // A device that fails without saying why has not answered.
        if (code == kErrorNone) {
            ReportFrameError(handle, kErrorNoResponse);
        } else {
            platform::SetThreadLastError(code);
        }
        return nullptr;
    }
    return handle;
}

bool CheckCallerRecord(DeviceHandle* handle, const void* record, uint32_t minimumSize) {
    if (record == nullptr) {
        return true;
    }
    uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    if (size >= minimumSize) {
        return true;
    }
    ReportError(IsBadDeviceHandle(handle) ? nullptr : handle->connection, kErrorBadArgument);
    return false;
}

LinkUseScope::LinkUseScope(DeviceHandle* handle) : handle_(handle) {
    if (IsBadDeviceHandle(handle)) {
        return;
    }
    serial_ = HandleSerial(handle);
    if (const DeviceBase* device = handle->device) {
        device_ = device;
        if (const Connection* holder = device->Holder()) {
            holder_ = holder;
            uses_ = holder->UseCount();
        }
    }
}

LinkUseScope::~LinkUseScope() {
    if (serial_ == 0 || !IsLiveHandle(handle_, serial_) || handle_->device == nullptr) {
        return;
    }
    Connection* holder = handle_->device->Holder();
    if (holder == nullptr) {
        return;
    }
    const bool same = handle_->device == device_ && holder == holder_;
    const uint32_t keep = same ? uses_ : 0;
    while (holder->UseCount() > keep) {
        holder->Release();
    }
}

void ReportExportException(DeviceHandle* handle, uint32_t code, uint32_t extended) {
    ReportError(IsBadDeviceHandle(handle) ? nullptr : handle->connection, code, extended);
}

} // namespace kx
