#pragma once

#include "devices/loggers/LoggerChannelState.h"

#include <cstdint>

// What a type-3 device handle keeps of its logger between exported calls: the password text and its
// switches, and the two objects the model hands it (index 0 and 1: the sensor channel the decode builds,
// and a second one the model may keep beside it).
//
// The base's status word: bit 16 and bit 17 are the password switches given to SetPassword (bit 17 the
// password-set flag item 30, bit 16 the protection flag item 14); bit 31 marks a password given through the
// library that is not yet written (the decode then leaves the text alone; the encoder writes it, the switches
// set or cleared as they stand, and clears the bit).
namespace kx {

enum : uint32_t {
    kType3PasswordItem14 = 0x00010000,
    kType3PasswordItem30 = 0x00020000,
    kType3PasswordPending = 0x80000000,
};

class Type3DeviceState final : public LoggerChannelState {
public:
    static constexpr uint32_t kOwnedSlots = 2;

    explicit Type3DeviceState(ConnectionRecord* owner);
    ~Type3DeviceState() override;
};

} // namespace kx
