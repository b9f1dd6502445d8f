#pragma once

#include "kxapi32a.h"

#include <cstdint>

// The checks every export runs before it does any work.
namespace kx {

// The handle when it is valid; else records 0x2000002B as the thread's last error and answers null.
DeviceHandle* CheckDeviceHandle(DeviceHandle* handle);

// The call frame of the device exports: handle, connection, identification on a serial connection,
// then the presence ping. The handle when the device may be used, else null with the reason recorded.
DeviceHandle* CheckDeviceConnection(DeviceHandle* handle);

// The check of a caller's record after the frame: a non-null record must announce at least the
// minimum size in its leading u32, else 0x20000013 is reported and the answer is false.
bool CheckCallerRecord(DeviceHandle* handle, const void* record, uint32_t minimumSize);

// Records a failure of the frame: the thread's last error always takes the code; so does the handle's
// connection record when it is valid, so that Kestralogix_GetLastError on the handle tells the reason.
void ReportFrameError(DeviceHandle* handle, uint32_t code);

// The port as the export found it is how the export leaves it: every use of the device's link taken
// during the call (identification, the presence ping, single exchanges outside a block list) is given
// back when the scope ends, so the port closes behind the call unless an outer call holds it. A device
// object made during the call had no uses before it. Nothing is touched when the handle is gone.
class LinkUseScope {
public:
    explicit LinkUseScope(DeviceHandle* handle);
    ~LinkUseScope();
    LinkUseScope(const LinkUseScope&) = delete;
    LinkUseScope& operator=(const LinkUseScope&) = delete;

private:
    DeviceHandle* handle_;
    uint64_t serial_ = 0;
    const void* device_ = nullptr;
    const void* holder_ = nullptr;
    uint32_t uses_ = 0;
};

} // namespace kx
