/*
 * Notes a connection's kind so it can be restored, leaving the change itself to Switch(), and
 * screens file calls by handle, then path.
 */
#include "api/NoPortFile.h"

#include "api/CallFrame.h"
#include "api/DeviceFront.h"
#include "core/base/ErrorCodes.h"

namespace kx {

NoPortKind::NoPortKind(DeviceHandle* handle) {
    // Must be asked before EnsureConnection, after which a new record looks like an old one.
    const bool had = ValidConnection(handle) != nullptr;
    EnsureConnection(handle);
    connection_ = handle->connection;
    serial_ = ConnectionSerial(connection_);
    previous_ = had ? connection_->parameters.kind : kConnectionKindNoPort;
}

bool RefuseNoPath(DeviceHandle* handle, const char* path) {
    if (path != nullptr && path[0] != '\0') {
        return false;
    }
    ReportFrontError(handle, kErrorBadArgument);
    return true;
}

bool AcceptFileCall(DeviceHandle* handle, const char* path) {
    // A bad handle stops here, so RefuseNoPath never reports on it.
    return CheckDeviceHandle(handle) != nullptr && !RefuseNoPath(handle, path);
}

} // namespace kx
