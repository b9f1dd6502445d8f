/*
 * Builds the type 3 and type 11 devices, each installing its own state object on the connection it
 * is given; the type 11 model refuses to format a firmware version.
 */
#include "devices/loggers/Type1Family.h"

#include "core/base/ErrorCodes.h"

#include <memory>

namespace kx {

Type3Device::Type3Device(ConnectionRecord* connection) : StandInDevice(connection, 3) {
    InstallState(std::make_unique<Type3DeviceState>(connection));
}

Type11Device::Type11Device(ConnectionRecord* connection) : StandInDevice(connection, 11) {
    InstallState(std::make_unique<Type11DeviceState>(connection));
}

bool Type11Model::FormatFirmwareVersion(void*) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
