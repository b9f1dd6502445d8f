// The simulated thermometer's scenario reader over any text: it never crashes, and a scenario it reads is
// written back to a text that reads to the same scenario, whose memory areas build the same bytes.
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) {
        return 0;
    }
    std::string error;
    const std::optional<kx::tools::ThermometerScenario> scenario =
        kx::tools::ReadThermometerScenario(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scenario) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string written = kx::tools::WriteThermometerScenario(*scenario);
    const std::optional<kx::tools::ThermometerScenario> again = kx::tools::ReadThermometerScenario(written, error);
    if (!again || kx::tools::WriteThermometerScenario(*again) != written ||
        kx::tools::BuildDatabaseArea(*again) != kx::tools::BuildDatabaseArea(*scenario) ||
        kx::tools::BuildPasswordArea(*again) != kx::tools::BuildPasswordArea(*scenario) ||
        kx::tools::BuildReadingsArea(*again) != kx::tools::BuildReadingsArea(*scenario)) {
        std::abort();
    }
    return 0;
}
