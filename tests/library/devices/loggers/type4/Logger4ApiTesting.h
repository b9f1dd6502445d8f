#pragma once

// What the tests of the type-4 logger through the loaded library share: the loggers' fixture on kx-logger4,
// identifying by type 4, with the information read's records of the type-4 sizes and the state the logger
// saved read by the simulator's own scenario reader.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tools/loggers/type4/Logger4Memory.h"
#include "tools/loggers/type4/Logger4Scenario.h"

#include <optional>

namespace kx::test::logger4api {

using namespace kx::test::loggerapi;

class Logger4ThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    Logger4ThroughTheLibrary() : LoggerThroughTheLibrary(KX_LOGGER4_PROGRAM, {4}, "logger4-api", 80) {}

    // The records of one information read, with the type-4 timing and display records.
    using InfoRecords = FamilyInfoRecords<106, 52>;

    // Ends the logger (the handle stays) and gives the state it saved as it ended.
    std::optional<kx::tools::logger4::Logger4Scenario> SavedState() {
        return SavedStateReadBy(kx::tools::logger4::ReadLogger4Scenario);
    }
};

} // namespace kx::test::logger4api
