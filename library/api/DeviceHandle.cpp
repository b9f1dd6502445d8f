#include "api/DeviceHandle.h"

#include "core/base/ConnectionRecord.h"
#include "files/HandleFileOrigin.h"
#include "link/DeviceBase.h"
#include "platform/LiveRegistry.h"

#include <memory>

namespace kx {

namespace {

platform::LiveRegistry& Registry() {
    static platform::LiveRegistry registry;
    return registry;
}

} // namespace

DeviceHandle* NewDeviceHandle(void* userPointer) {
    auto handle = std::make_unique<DeviceHandle>();
    handle->size = DeviceHandle::kSize;
    handle->version = DeviceHandle::kVersion;
    handle->userPointer = userPointer;
    Registry().Add(handle.get());
    return handle.release();
}

void DeleteDeviceHandle(DeviceHandle* handle) {
    if (IsBadDeviceHandle(handle)) {
        return;
    }
    // Out of the registry first: whatever runs while the parts are freed sees a dead handle.
    Registry().Remove(handle);
    delete[] handle->fileItemData;
    delete handle->creationTime;
    delete handle->device;
    ConnectionRecord::Destroy(handle->connection);
    handle->size = 0;
    delete handle;
}

bool IsBadDeviceHandle(const DeviceHandle* handle) {
    if (!Registry().Contains(handle)) {
        return true;
    }
    return handle->size != DeviceHandle::kSize || handle->version != DeviceHandle::kVersion ||
           handle->stateFlags >= kHandleStateLimit;
}

uint64_t HandleSerial(const DeviceHandle* handle) {
    return Registry().SerialOf(handle);
}

bool IsLiveHandle(const DeviceHandle* handle, uint64_t serial) {
    return Registry().Contains(handle, serial) && !IsBadDeviceHandle(handle);
}

void CreateConnection(DeviceHandle* handle, void* userPointer) {
    if (userPointer != nullptr) {
        handle->userPointer = userPointer;
    }
    ConnectionRecord::Destroy(handle->connection);
    handle->connection = nullptr;
    handle->connection = ConnectionRecord::Create(handle->userPointer);
}

void EnsureConnection(DeviceHandle* handle) {
    if (handle->connection == nullptr) {
        CreateConnection(handle, nullptr);
    }
}

bool AllocInfoRecord(DeviceHandle* handle, InfoRecordPtr& record, int32_t deviceType) {
    EnsureConnection(handle);
    const uint32_t type = deviceType == -1 ? handle->deviceType : static_cast<uint32_t>(deviceType);
    return AllocInfoRecord(handle->connection, record, type);
}

void ForgetDevice(DeviceHandle* handle) {
    DeviceBase* device = handle->device;
    handle->device = nullptr;
    handle->deviceType = 0;
    delete device;
    // What the handle kept of a file it was loaded from (its items, its creation time) goes with that file's
    // device: readings the handle holds later, from an instrument or another file, never take them on.
    ForgetHandleFileOrigin(handle);
}

ConnectionRecord* ValidConnection(const DeviceHandle* handle) {
    return IsInvalidContext(handle->connection) ? nullptr : handle->connection;
}

} // namespace kx
