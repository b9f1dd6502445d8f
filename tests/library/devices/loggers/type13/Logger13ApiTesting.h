#pragma once

// What the tests of the type-13/14 logger through the loaded library share: the loggers' fixture on
// kx-logger13, identifying by type 13, with the information read's records of the type-13 sizes (the option
// record and the family's 34-byte record) and the state the logger saved read by the simulator's own scenario
// reader. Each test file takes its own port from 100 to 109.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tools/loggers/type13/Logger13Memory.h"
#include "tools/loggers/type13/Logger13Scenario.h"

#include <optional>

namespace kx::test::logger13api {

using namespace kx::test::loggerapi;

class Logger13ThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    Logger13ThroughTheLibrary() : LoggerThroughTheLibrary(KX_LOGGER13_PROGRAM, {13}, "logger13-api", 100) {}

    // The records of one information read, with the option (timing) record and the family's record.
    using InfoRecords = FamilyInfoRecords<106, 34>;

    // Ends the logger (the handle stays) and gives the state it saved as it ended.
    std::optional<kx::tools::logger13::Logger13Scenario> SavedState() {
        return SavedStateReadBy(kx::tools::logger13::ReadLogger13Scenario);
    }
};

} // namespace kx::test::logger13api
