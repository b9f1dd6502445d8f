#pragma once

// What the tests of the type-1 logger through the loaded library share: the loggers' fixture on kx-logger1,
// identifying by type 1, and the state the logger saved read by the simulator's own scenario reader.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tools/Logger1Memory.h"
#include "tools/Logger1Scenario.h"

#include <optional>
#include <string>

namespace kx::test::logger1api {

using namespace kx::test::loggerapi;

class Logger1ThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    Logger1ThroughTheLibrary() : LoggerThroughTheLibrary(KX_LOGGER1_PROGRAM, {1}, "logger1-api", 61) {}

    // Ends the logger (the handle stays) and gives the state it saved as it ended, as the simulator's own
    // scenario reader reads it.
    std::optional<kx::tools::logger1::Logger1Scenario> SavedState() {
        std::string error;
        std::optional<kx::tools::logger1::Logger1Scenario> saved =
            kx::tools::logger1::ReadLogger1Scenario(SavedStateText(), error);
        if (!saved) {
            ADD_FAILURE() << "saved state: " << error;
        }
        return saved;
    }
};

} // namespace kx::test::logger1api
