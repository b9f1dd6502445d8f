#include "framework/RegionalSettings.h"

namespace kx::fw {

RegionalSettings DefaultRegionalSettings() {
    return {};
}
namespace {
RegionalSettings& Current() {
    static RegionalSettings settings = DefaultRegionalSettings();
    return settings;
}
} // namespace
const RegionalSettings& CurrentRegionalSettings() {
    return Current();
}
void ReloadRegionalSettings() {
    Current() = DefaultRegionalSettings();
}
void SetRegionalSettings(const RegionalSettings& settings) {
    Current() = settings;
}

} // namespace kx::fw
