#pragma once

#include "core/base/TemperatureUnits.h"
#include "kxapi32a.h"

#include <cstddef>
#include <cstdint>

// The library's options: the API parameters (8 bytes) followed by the library parameters (552 bytes),
// kept process-wide and persisted in the key "Options" of the product line's settings root.
namespace kx {

struct OptionsSettings {
    KxApiParams api;
    KxLibParams lib;

    // Resets the record to its defaults, then takes the stored values: "ProductIdRetryCount" (a stored 0
    // gives 5, more than 65535 gives 65535), "TempScale" (anything but 1, 2 or 8 gives the default),
    // "LogCycleCatalogue" and "FieldActiveLog"; an empty path becomes Catalog.Dat or Active.Dat in the
    // root's "InstallDir" folder (default: the settings folder).
    void Load();
    // Stores the retry count, the scale and the two paths; answers whether they were stored.
    bool Save() const;
};

static_assert(sizeof(KxApiParams) == 8);
static_assert(offsetof(KxApiParams, productIdRetryCount) == 4);
static_assert(offsetof(KxApiParams, temperatureScale) == 6);
static_assert(sizeof(KxLibParams) == 552);
static_assert(offsetof(KxLibParams, flags) == 4);
static_assert(offsetof(KxLibParams, deviceParameter) == 8);
static_assert(offsetof(KxLibParams, reserved1) == 16);
static_assert(offsetof(KxLibParams, logCycleCatalogue) == 20);
static_assert(offsetof(KxLibParams, activeLog) == 280);
static_assert(offsetof(KxLibParams, reserved2) == 540);
static_assert(offsetof(KxLibParams, secondDeviceParameter) == 544);
static_assert(sizeof(OptionsSettings) == 560);
static_assert(offsetof(OptionsSettings, lib) == 8);

// The process-wide record; holds the defaults (Celsius) until the library's start-up loads it.
OptionsSettings& GetOptionsSettings();

// Celsius (1) when the user's locale measures metric, Fahrenheit (2) when it does not; when the locale
// cannot tell, Fahrenheit for product-line kinds 2 to 6, 8, 12 and 13 and Celsius for the others.
uint16_t DefaultTemperatureScale();

} // namespace kx
