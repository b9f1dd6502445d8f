#pragma once

// The serial timing that tests talking to a simulated instrument through the library's own classes store for
// its device type: the given baud rate and tries, replies awaited long enough for a loaded test machine, and no
// pauses between exchanges beyond a few milliseconds.
#include "core/settings/CommProfile.h"

#include <cstdint>

namespace kx::test {

inline CommProfile SerialTestProfile(uint32_t baudRate, uint16_t delayCount, uint16_t tries = 3) {
    CommProfile profile{};
    profile.portKind = kPortKindSerial;
    profile.retryCount = tries;
    profile.txMultiplier = 1;
    profile.rxDelay = 5;
    profile.rxMultiplier = 1;
    profile.tx2RxDelayCount = delayCount;
    for (uint16_t& wait : profile.tx2RxDelay) {
        wait = 1500;
    }
    profile.postMessageDelay = 5;
    profile.retryDelay = 3;
    profile.rxMaxIdlePeriod = 60;
    profile.baudRate = baudRate;
    profile.byteSize = 8;
    return profile;
}

// The type-2 logger's: 4800 baud, its 44 timing items.
inline CommProfile Logger2SerialProfile(uint16_t tries = 3) {
    return SerialTestProfile(4800, 44, tries);
}

} // namespace kx::test
