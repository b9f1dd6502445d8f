/*
 * Constructs the type-3 logger device and hands it a new state object.
 */
#include "devices/loggers/type3/Type3Family.h"

#include <memory>

namespace kx {

Type3Device::Type3Device(ConnectionRecord* connection) : StandInDevice(connection, 3) {
    // The state receives the same connection pointer as the base class.
    InstallState(std::make_unique<Type3DeviceState>(connection));
}

} // namespace kx
