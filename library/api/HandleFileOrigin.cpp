/*
 * Keeps on a device handle a private copy of file items and a heap-held creation time with its
 * zone and daylight state, and lends both out for reading. Setting replaces what is held and
 * forgetting frees it, so a handle owns at most one item buffer and one time. The item pointer
 * lent out stays good only until the next change of items or the forget call. A null handle is
 * accepted throughout: reading clears the output and answers false, the others do nothing.
 */
#include "files/HandleFileOrigin.h"

#include "api/DeviceHandle.h"

#include <cstring>
#include <memory>

namespace kx {

bool GetHandleFileOrigin(const DeviceHandle* handle, HandleFileOrigin& origin) {
    origin = {};
    if (handle == nullptr) {
        return false;
    }
    if (handle->fileItemData != nullptr && handle->fileItemLength != 0) {
        origin.itemLength = handle->fileItemLength;
        origin.items = handle->fileItemData;
    }
    origin.creationTime = handle->creationTime;
    origin.creationTimeZone = handle->creationTimeZone;
    origin.creationDaylightState = handle->creationDaylightState;
    return true;
}

void SetHandleFileItems(DeviceHandle* handle, const uint8_t* items, uint32_t length) {
    if (handle == nullptr) {
        return;
    }
    // The copy is made before the old one goes, so that a failed allocation leaves the handle as it was.
    uint8_t* copy = nullptr;
    if (length != 0 && items != nullptr) {
        copy = new uint8_t[length];
        std::memcpy(copy, items, length);
    }
    delete[] handle->fileItemData;
    handle->fileItemData = copy;
    handle->fileItemLength = copy != nullptr ? length : 0;
}

void SetHandleCreationTime(DeviceHandle* handle, const SystemTime& time, int32_t zone, uint16_t daylightState) {
    if (handle == nullptr) {
        return;
    }
    // The time object is made once and then overwritten in place, so a time pointer lent out
    // earlier shows the new time instead of dangling.
    if (handle->creationTime == nullptr) {
        handle->creationTime = new SystemTime{};
    }
    *handle->creationTime = time;
    handle->creationTimeZone = zone;
    handle->creationDaylightState = daylightState;
}

void ForgetHandleFileOrigin(DeviceHandle* handle) {
    if (handle == nullptr) {
        return;
    }
    delete[] handle->fileItemData;
    handle->fileItemData = nullptr;
    handle->fileItemLength = 0;
    delete handle->creationTime;
    handle->creationTime = nullptr;
    handle->creationTimeZone = 0;
    handle->creationDaylightState = 0;
}

} // namespace kx
