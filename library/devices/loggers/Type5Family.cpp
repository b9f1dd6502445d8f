/*
 * Builds the type 5 and type 9 devices, each installing its own state on the connection it is
 * given; the series model's Init just marks it initialised.
 */
#include "devices/loggers/Type5Family.h"

#include <memory>

namespace kx {

Type5Device::Type5Device(ConnectionRecord* connection) : StandInDevice(connection, 5) {
    InstallState(std::make_unique<Type5DeviceState>(connection));
}

Type9Device::Type9Device(ConnectionRecord* connection) : StandInDevice(connection, 9) {
    InstallState(std::make_unique<Type9DeviceState>(connection));
}

bool Type5SeriesModel::Init() {
    initialised_ = true;
    return true;
}

} // namespace kx
