#pragma once

// The serial timing that tests talking to the simulated thermometer through the library's own classes store for
// type 7: three tries, 9600 baud, and replies awaited long enough for a loaded test machine.
#include "core/settings/CommProfile.h"

#include <cstdint>

namespace kx::test {

inline CommProfile ThermometerSerialProfile() {
    CommProfile profile{};
    profile.portKind = kPortKindSerial;
    profile.retryCount = 3;
    profile.txMultiplier = 1;
    profile.rxDelay = 5;
    profile.rxMultiplier = 1;
    profile.tx2RxDelayCount = 25;
    for (uint16_t& wait : profile.tx2RxDelay) {
        wait = 1500;
    }
    profile.postMessageDelay = 5;
    profile.retryDelay = 3;
    profile.rxMaxIdlePeriod = 60;
    profile.baudRate = 9600;
    profile.byteSize = 8;
    return profile;
}

// Stores that timing as the profile of type 7 on serial ports.
inline bool StoreThermometerSerialProfile() {
    return StoreCommProfile(ThermometerSerialProfile(), 7, kPortKindSerial);
}

} // namespace kx::test
