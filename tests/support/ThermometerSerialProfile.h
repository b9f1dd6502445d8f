#pragma once

// The serial timing that tests talking to the simulated thermometer through the library's own classes store for
// type 7: three tries, 9600 baud, and replies awaited long enough for a loaded test machine.
#include "core/settings/CommProfile.h"
#include "tests/support/SerialTestProfile.h"

#include <cstdint>

namespace kx::test {

inline CommProfile ThermometerSerialProfile() {
    return SerialTestProfile(9600, 25);
}

// Stores that timing as the profile of type 7 on serial ports.
inline bool StoreThermometerSerialProfile() {
    return StoreCommProfile(ThermometerSerialProfile(), 7, kPortKindSerial);
}

} // namespace kx::test
