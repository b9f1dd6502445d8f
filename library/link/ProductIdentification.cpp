#include "link/ProductIdentification.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"

namespace kx {

DeviceBase* ProductIdentify(ConnectionRecord* connection) {
    // No device family is built in yet: nothing on a connection can be identified.
    ReportError(connection, kErrorDeviceTypeNotSupported);
    return nullptr;
}

} // namespace kx
