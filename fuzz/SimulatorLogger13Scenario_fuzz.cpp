// The simulated type-13/14 logger's scenario reader over any text: it never crashes and a text it refuses gets
// a message; a scenario it reads is written back to a text that reads to the same scenario, and both build the
// same memory. The same bytes, heard on the line, go through the logger's request scanner and its answers:
// every request it cuts out is answered or logged as unanswered, never read past, and its saved state reads
// back to the same memory.
#include "fuzz/FixedClock.h"
#include "tools/Logger13Instrument.h"
#include "tools/Logger13Scenario.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kx::tools::logger13::Logger13Instrument;

// The requests the logger was handed.
size_t Hear(Logger13Instrument& logger, std::span<const uint8_t> heard) {
    size_t requests = 0;
    size_t at = 0;
    while (at < heard.size()) {
        const kx::tools::FrameScan scan = logger.Scan(heard.subspan(at));
        at += scan.skip;
        if (scan.length == 0 || at + scan.length > heard.size()) {
            break;
        }
        const kx::tools::LoggerAnswer answer = logger.Respond(heard.subspan(at, scan.length), 60000 * at);
        if (answer.reply.empty() && answer.log.fault.find("unanswered") == std::string::npos) {
            std::abort();
        }
        ++requests;
        at += scan.length;
    }
    return requests;
}

bool SameMemory(const Logger13Instrument& a, const Logger13Instrument& b, uint64_t nowMs) {
    return a.Memory().Main() == b.Memory().Main() && a.Region3At(nowMs) == b.Region3At(nowMs);
}

// A logger read from its saved state at `end` holds the same memory then.
void CheckSavedState(const Logger13Instrument& logger, uint64_t end) {
    using namespace kx::tools::logger13;
    std::string error;
    const std::optional<Logger13Scenario> saved = ReadLogger13Scenario(logger.SavedState(end), error);
    if (!saved || !SameMemory(Logger13Instrument(*saved, end), logger, end)) {
        std::abort();
    }
}

// The loggers that hear the bytes of a text that is no scenario. Built once; as built, each saves a state that
// reads back to it, at the start and after the longest input's minutes.
const std::vector<kx::tools::logger13::Logger13Scenario>& PlainLoggers() {
    using namespace kx::tools::logger13;
    static const std::vector<Logger13Scenario> loggers = [] {
        std::vector<Logger13Scenario> made;
        for (const char* wire : {"status 0x84\ninterval 1\nlimit 20\nreading 1 2 3\n",
                                 "type 14 3\nstatus 0xAC\nstart-delay 1\nwrap 2000\ngenerate 1900 5\n"}) {
            std::string error;
            std::optional<Logger13Scenario> plain = ReadLogger13Scenario(wire, error);
            if (!plain) {
                std::abort();
            }
            plain->clock = kx::tools::CalendarDate{2024, 3, 5, 10, 7, 9};
            const Logger13Instrument logger(*plain, 0);
            CheckSavedState(logger, 0);
            CheckSavedState(logger, 60000 * uint64_t{0x10000});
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
    using namespace kx::tools::logger13;
    // The time the last request can come (the bytes heard a minute apart), for the saved state.
    const uint64_t end = 60000 * uint64_t{size};
    std::string error;
    const std::optional<Logger13Scenario> scenario =
        ReadLogger13Scenario(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scenario) {
        if (error.empty()) {
            std::abort();
        }
        // A logger that was handed no request is as it was built, whose saved state was checked once.
        for (const Logger13Scenario& plain : PlainLoggers()) {
            Logger13Instrument logger(plain, 0);
            if (Hear(logger, std::span(data, size)) != 0) {
                CheckSavedState(logger, end);
            }
        }
        return 0;
    }
    const std::string written = WriteLogger13Scenario(*scenario);
    const std::optional<Logger13Scenario> again = ReadLogger13Scenario(written, error);
    if (!again || WriteLogger13Scenario(*again) != written) {
        std::abort();
    }
    Logger13Instrument first(kx::fuzz::WithFixedClock(*scenario), 0);
    const Logger13Instrument second(kx::fuzz::WithFixedClock(*again), 0);
    if (!SameMemory(first, second, 0) || first.Status() != second.Status()) {
        std::abort();
    }
    Hear(first, std::span(data, size));
    CheckSavedState(first, end);
    return 0;
}
