/*
 * Keeps one set of channel defaults for the whole process behind a mutex, handing out copies so
 * that a reader never sees a half-written set. The scale is checked when it is read, not when it
 * is set.
 */
#include "core/ChannelDefaults.h"

#include "core/TemperatureUnits.h"

#include <mutex>

namespace kx {

namespace {

std::mutex defaultsMutex;
ChannelDefaults defaults;

} // namespace

ChannelDefaults GetChannelDefaults() {
    std::lock_guard lock(defaultsMutex);
    return defaults;
}

void SetChannelDefaults(const ChannelDefaults& newDefaults) {
    std::lock_guard lock(defaultsMutex);
    defaults = newDefaults;
}

uint16_t StartingTemperatureScale() {
    const uint16_t scale = GetChannelDefaults().temperatureScale;
    return IsTemperatureScale(scale) ? scale : kScaleCelsius;
}

} // namespace kx
