#include "devices/loggers/Type5Family.h"

#include <memory>

namespace kx {

Type5Device::Type5Device(ConnectionRecord* connection) : StandInDevice(connection, 5) {
    InstallState(std::make_unique<Type5DeviceState>(connection));
}

Type9Device::Type9Device(ConnectionRecord* connection) : StandInDevice(connection, 9) {
    InstallState(std::make_unique<Type9DeviceState>(connection));
}

Type13Device::Type13Device(ConnectionRecord* connection, uint32_t deviceType) : StandInDevice(connection, deviceType) {
    InstallState(std::make_unique<Type13DeviceState>(connection));
}

bool Type5SeriesModel::Init() {
    initialised_ = true;
    return true;
}

bool Type13Model::Init14() {
    type14_ = true;
    SetFamilyCode(14);
    return true;
}

} // namespace kx
