/*
 * Gives the base state two owned slots and adds no data members.
 */
#include "devices/loggers/type3/Type3DeviceState.h"

namespace kx {

Type3DeviceState::Type3DeviceState(ConnectionRecord* owner) : LoggerChannelState(owner, kOwnedSlots) {}

Type3DeviceState::~Type3DeviceState() = default;

} // namespace kx
