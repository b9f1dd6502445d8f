/*
 * Sets up the type-11 device object with its own state and answers firmware version requests with
 * an error.
 */
#include "devices/loggers/type11/Type11Family.h"

#include "core/base/ErrorCodes.h"

#include <memory>

namespace kx {

Type11Device::Type11Device(ConnectionRecord* connection) : StandInDevice(connection, 11) {
    InstallState(std::make_unique<Type11DeviceState>(connection));
}

// The argument is never touched, so what it points to stays as the caller left it.
bool Type11Model::FormatFirmwareVersion(void*) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
