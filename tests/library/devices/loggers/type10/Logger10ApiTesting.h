#pragma once

// What the tests of the type-10 logger through the loaded library share: the loggers' fixture on
// kx-logger10, identifying by type 10, with the information read's records of the type-10 sizes and the state
// the logger saved read by the simulator's own scenario reader.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tools/loggers/type10/Logger10Memory.h"
#include "tools/loggers/type10/Logger10Scenario.h"

#include <optional>

namespace kx::test::logger10api {

using namespace kx::test::loggerapi;

class Logger10ThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    Logger10ThroughTheLibrary() : LoggerThroughTheLibrary(KX_LOGGER10_PROGRAM, {10}, "logger10-api", 90) {}

    // The records of one information read, with the type-10 option (timing) and display records.
    using InfoRecords = FamilyInfoRecords<106, 60>;

    // Ends the logger (the handle stays) and gives the state it saved as it ended.
    std::optional<kx::tools::logger10::Logger10Scenario> SavedState() {
        return SavedStateReadBy(kx::tools::logger10::ReadLogger10Scenario);
    }
};

} // namespace kx::test::logger10api
