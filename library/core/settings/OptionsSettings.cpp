/*
 * Holds the library's one options record and moves it between memory and the settings. Load runs
 * in layers: compiled defaults first, then the values of the "Options" key with unusable numbers
 * replaced, then file paths built from the root key's folder for those still empty. Save writes
 * back four of the fields; the others return to their compiled defaults at each Load.
 */
#include "core/settings/OptionsSettings.h"

#include "core/settings/ApplicationContext.h"
#include "core/settings/RegistryKey.h"
#include "platform/Locale.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kx {

namespace {

constexpr OptionsSettings kDefaults = {
    {8, 5, kScaleCelsius},
    {0x400, 1, 15.0, 0, {}, {}, 0, 40.0},
};

// Initialised at compile time, so the record already holds usable defaults before any start-up
// code runs.
constinit OptionsSettings options = kDefaults;

constexpr uint16_t kDefaultRetryCount = 5;
constexpr const char* kOptionsKey = "Options";

// A caller may fill all 260 bytes without a terminator; the bounded length keeps the copy inside
// the field.
std::string BoundedText(const char (&field)[260]) {
    return std::string(field, strnlen(field, sizeof field));
}

// "<folder>/<name>" into the field when it fits; the field stays empty otherwise.
void SetPathIn(char (&field)[260], const std::string& folder, const char* name) {
    const std::string path = folder + '/' + name;
    // Strictly less, because the terminator is copied as well: a path of 259 characters fills the
    // field exactly.
    if (path.size() < sizeof field) {
        std::memcpy(field, path.c_str(), path.size() + 1);
    }
}

} // namespace

OptionsSettings& GetOptionsSettings() {
    return options;
}

uint16_t DefaultTemperatureScale() {
    switch (platform::UserMeasurementSystem()) {
    case platform::MeasurementSystem::Metric:
        return kScaleCelsius;
    case platform::MeasurementSystem::UnitedStates:
        return kScaleFahrenheit;
    case platform::MeasurementSystem::Unknown:
        break;
    }
    // Reached only when the locale gave no answer. Kinds 7 and 9, for example, end up with
    // Celsius.
    switch (GetProductLine()) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 12:
    case 13:
        return kScaleFahrenheit;
    default:
        return kScaleCelsius;
    }
}

void OptionsSettings::Load() {
    *this = kDefaults;
    const uint16_t defaultScale = DefaultTemperatureScale();

    RegistryKey key;
    key.Open(kOptionsKey, RegistryKey::kRead);
    const uint32_t retryCount = key.ReadNumber("ProductIdRetryCount", kDefaultRetryCount);
    // Capped before the cast, which would keep only the low 16 bits: a stored 70000 would become
    // 4464, and 65536 would become 0.
    api.productIdRetryCount =
        retryCount == 0 ? kDefaultRetryCount : static_cast<uint16_t>(std::min(retryCount, 0xFFFFu));
    const uint32_t scale = key.ReadNumber("TempScale", defaultScale);
    api.temperatureScale = IsTemperatureScale(scale) ? static_cast<uint16_t>(scale) : defaultScale;
    key.ReadString("LogCycleCatalogue", lib.logCycleCatalogue, sizeof lib.logCycleCatalogue, "");
    key.ReadString("FieldActiveLog", lib.activeLog, sizeof lib.activeLog, "");
    // With both paths stored there is nothing left to derive, so the root key is not opened.
    if (lib.logCycleCatalogue[0] != '\0' && lib.activeLog[0] != '\0') {
        return;
    }

    // Opening the root drops the values of "Options", so everything needed from that key has to be
    // read above this point.
    key.Open(nullptr, RegistryKey::kRead);
    // An empty folder counts as none: the paths would otherwise land at the root of the file system.
    char installDir[260];
    std::string folder = key.ReadString("InstallDir", installDir, sizeof installDir, "") > 0
                             ? std::string(installDir)
                             : platform::SettingsFolder();
    // SetPathIn puts its own '/' in between, so "/opt/kx/" and "/opt/kx" both give
    // "/opt/kx/Catalog.Dat".
    if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    if (lib.logCycleCatalogue[0] == '\0') {
        SetPathIn(lib.logCycleCatalogue, folder, "Catalog.Dat");
    }
    if (lib.activeLog[0] == '\0') {
        SetPathIn(lib.activeLog, folder, "Active.Dat");
    }
}

bool OptionsSettings::Save() const {
    RegistryKey key;
    key.Open(kOptionsKey, RegistryKey::kWrite);
    key.WriteNumber("ProductIdRetryCount", api.productIdRetryCount);
    key.WriteNumber("TempScale", api.temperatureScale);
    key.WriteString("LogCycleCatalogue", BoundedText(lib.logCycleCatalogue).c_str());
    key.WriteString("FieldActiveLog", BoundedText(lib.activeLog).c_str());
    return key.Close();
}

} // namespace kx
