// The simulated type-5/9 logger's scenario reader over any text (its embedded loggers' scenarios included): it
// never crashes and a text it refuses gets a message; a scenario it reads is written back to a text that reads
// to the same scenario, and both build the same memory. The same bytes, heard on the line, go through the
// logger's request scanner and its answers: every request it cuts out is answered or logged as unanswered,
// and its saved state reads back to the same memory.
#include "fuzz/FixedClock.h"
#include "tools/loggers/type5/Logger5Instrument.h"
#include "tools/loggers/type5/Logger5Scenario.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kx::tools::logger5::Logger5Instrument;
using kx::tools::logger5::Logger5Scenario;

// The requests the logger was handed.
size_t Hear(Logger5Instrument& logger, std::span<const uint8_t> heard) {
    size_t requests = 0;
    size_t at = 0;
    while (at < heard.size()) {
        const kx::tools::FrameScan scan = logger.Scan(heard.subspan(at));
        at += scan.skip;
        if (scan.length == 0 || at + scan.length > heard.size()) {
            break;
        }
        const kx::tools::LoggerAnswer answer = logger.Respond(heard.subspan(at, scan.length), 0);
        if (answer.reply.empty() && answer.log.fault.find("unanswered") == std::string::npos) {
            std::abort();
        }
        ++requests;
        at += scan.length;
    }
    return requests;
}

bool SameMemory(const Logger5Instrument& a, const Logger5Instrument& b) {
    return a.Memory().Main() == b.Memory().Main() && a.Memory().Log() == b.Memory().Log() &&
           a.StatusBody() == b.StatusBody();
}

// The saved state reads back to a logger of the same memory.
void CheckSavedState(const Logger5Instrument& logger) {
    std::string error;
    const std::optional<Logger5Scenario> saved = kx::tools::logger5::ReadLogger5Scenario(logger.SavedState(0), error);
    if (!saved || !SameMemory(Logger5Instrument(*saved, 0), logger)) {
        std::abort();
    }
}

// The loggers that hear the bytes of a text that is no scenario. Built once; as built, each saves a state that
// reads back to it.
const std::vector<Logger5Scenario>& PlainLoggers() {
    using namespace kx::tools::logger5;
    static const std::vector<Logger5Scenario> loggers = [] {
        std::vector<Logger5Scenario> made;
        for (const char* wire : {"type 5\nhardware 3.0\nlog-size 600\ngroup raw\n01 06 00 00 AA BB\nend-group\n",
                                 "type 9\nhardware 1.1\nlog-size 300\nshort-status 2+ 6\n"}) {
            std::string error;
            std::optional<Logger5Scenario> plain = ReadLogger5Scenario(wire, error);
            if (!plain) {
                std::abort();
            }
            plain->clock = kx::tools::CalendarDate{2024, 3, 5, 10, 7, 9};
            CheckSavedState(Logger5Instrument(*plain, 0));
            made.push_back(std::move(*plain));
        }
        return made;
    }();
    return loggers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) {
        return 0;
    }
    using namespace kx::tools::logger5;
    std::string error;
    std::optional<Logger5Scenario> scenario =
        ReadLogger5Scenario(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scenario) {
        if (error.empty()) {
            std::abort();
        }
        // A logger that was handed no request is as it was built, whose saved state was checked once.
        for (const Logger5Scenario& plain : PlainLoggers()) {
            Logger5Instrument logger(plain, 0);
            if (Hear(logger, std::span(data, size)) != 0) {
                CheckSavedState(logger);
            }
        }
        return 0;
    }
    // A fixed clock, so that embedded loggers without one of their own build the same identity each time.
    if (!scenario->clock) {
        scenario->clock = kx::tools::CalendarDate{2024, 3, 5, 10, 7, 9};
    }
    const std::string written = WriteLogger5Scenario(*scenario);
    const std::optional<Logger5Scenario> again = ReadLogger5Scenario(written, error);
    if (!again || WriteLogger5Scenario(*again) != written) {
        std::abort();
    }
    Logger5Instrument first(kx::fuzz::WithFixedClock(*scenario), 0);
    const Logger5Instrument second(kx::fuzz::WithFixedClock(*again), 0);
    if (!SameMemory(first, second)) {
        std::abort();
    }
    Hear(first, std::span(data, size));
    CheckSavedState(first);
    return 0;
}
