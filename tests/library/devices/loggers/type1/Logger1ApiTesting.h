#pragma once

// What the tests of the type-1 logger through the loaded library share: the loggers' fixture on kx-logger1,
// identifying by type 1, with the information read's records of the type-1 sizes and the state the logger
// saved read by the simulator's own scenario reader.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tools/loggers/type1/Logger1Memory.h"
#include "tools/loggers/type1/Logger1Scenario.h"

#include <optional>

namespace kx::test::logger1api {

using namespace kx::test::loggerapi;

class Logger1ThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    Logger1ThroughTheLibrary() : LoggerThroughTheLibrary(KX_LOGGER1_PROGRAM, {1}, "logger1-api", 61) {}

    // The records of one information read, with the type-1 timing and display records.
    using InfoRecords = FamilyInfoRecords<106, 36>;

    // Ends the logger (the handle stays) and gives the state it saved as it ended.
    std::optional<kx::tools::logger1::Logger1Scenario> SavedState() {
        return SavedStateReadBy(kx::tools::logger1::ReadLogger1Scenario);
    }
};

} // namespace kx::test::logger1api
