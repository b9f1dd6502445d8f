// kx-thermometer: a simulated handheld thermometer on a pseudo-terminal, started from a scenario file
// (tools/thermometer/README-thermometer.md); the program is the shared one of tools/skeleton/LoggerProgram.h.
#include "tools/skeleton/LoggerProgram.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <memory>
#include <optional>

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram(
        "kx-thermometer", argc, argv,
        [](std::string_view text, uint64_t startMs, std::string& error) -> std::unique_ptr<kx::tools::SimulatedLogger> {
            const std::optional<kx::tools::ThermometerScenario> scenario =
                kx::tools::ReadThermometerScenario(text, error);
            if (!scenario) {
                return nullptr;
            }
            return std::make_unique<kx::tools::ThermometerInstrument>(*scenario, startMs);
        });
}
