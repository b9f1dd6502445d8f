/*
 * Builds the type 4 device and installs its state on the same connection.
 */
#include "devices/loggers/Type2Family.h"

#include <memory>

namespace kx {

Type4Device::Type4Device(ConnectionRecord* connection) : StandInDevice(connection, 4) {
    InstallState(std::make_unique<Type4DeviceState>(connection));
}

} // namespace kx
