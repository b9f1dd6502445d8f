#include "devices/thermometer/Type7Device.h"

#include <memory>

namespace kx {

namespace {

constexpr uint32_t kType7DeviceFlags = 0x0003;

} // namespace

Type7Device::Type7Device(ConnectionRecord* connection) : StandInDevice(connection, 7, kType7DeviceFlags) {
    InstallState(std::make_unique<Type7DeviceState>(connection));
}

} // namespace kx
