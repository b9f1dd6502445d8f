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

} // namespace kx
