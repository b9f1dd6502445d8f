#pragma once

#include <cstdint>

// What channels take from the library's options: the temperature scale a new temperature channel starts
// on, and the reference temperature (degrees Celsius) of humidity calibrations when a caller names none.
// The options record sets them when it loads or changes; until then Celsius and 15 °C.
namespace kx {

struct ChannelDefaults {
    uint16_t temperatureScale = 1;
    double referenceTemperature = 15.0;
};

ChannelDefaults GetChannelDefaults();
void SetChannelDefaults(const ChannelDefaults& defaults);

// The scale a new temperature channel starts on: the library's, or Celsius when that is not 1, 2 or 8.
uint16_t StartingTemperatureScale();

} // namespace kx
