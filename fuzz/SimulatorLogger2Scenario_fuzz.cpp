// The simulated type-2 logger's scenario reader over any text: it never crashes and a text it refuses gets a
// message; a scenario it reads is written back to a text that reads to the same scenario, and both build the
// same memory, readings and tag answers.
#include "fuzz/FixedClock.h"
#include "tools/loggers/type2/Logger2Instrument.h"
#include "tools/loggers/type2/Logger2Scenario.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The tags a status read asks for, and the channel tags.
constexpr uint8_t kTags[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 20, 21, 29, 110, 111, 81, 85, 89};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) {
        return 0;
    }
    using namespace kx::tools::logger2;
    std::string error;
    const std::optional<Logger2Scenario> scenario =
        ReadLogger2Scenario(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scenario) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string written = WriteLogger2Scenario(*scenario);
    const std::optional<Logger2Scenario> again = ReadLogger2Scenario(written, error);
    if (!again || WriteLogger2Scenario(*again) != written) {
        std::abort();
    }
    // A fixed moment, so that the clock tags of the two agree.
    const Logger2Instrument first(kx::fuzz::WithFixedClock(*scenario), 0);
    const Logger2Instrument second(kx::fuzz::WithFixedClock(*again), 0);
    if (first.Memory() != second.Memory() || first.Readings() != second.Readings()) {
        std::abort();
    }
    for (const uint8_t code : kTags) {
        if (first.TagData(code, 0) != second.TagData(code, 0)) {
            std::abort();
        }
    }
    return 0;
}
