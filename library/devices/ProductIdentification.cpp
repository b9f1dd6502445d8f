#include "devices/ProductIdentification.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"

namespace kx {

DeviceBase* ProductIdentify(ConnectionRecord* connection) {
    // No device type talks to its instrument yet: each answers the version query with "device type not
    // supported", so a search through the types would end with that code whatever the line says.
    ReportError(connection, kErrorDeviceTypeNotSupported);
    return nullptr;
}

} // namespace kx
