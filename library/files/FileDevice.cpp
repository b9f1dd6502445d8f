#include "files/FileDevice.h"

#include "devices/DeviceFactories.h"

#include <memory>

namespace kx {

FileDevice::FileDevice(ConnectionRecord* connection) : StandInDevice(connection, kFileDeviceType) {
    InstallState(std::make_unique<FileDeviceState>(connection));
}

int32_t FileDevice::CreateInfoObject() {
    return 1;
}

int32_t FileDevice::CreateModel() {
    return 1;
}

} // namespace kx
