// The simulated type-10 logger's scenario reader over any text: it never crashes and a text it refuses gets a
// message; a scenario it reads is written back to a text that reads to the same scenario, and both build the
// same memory. The same bytes, heard on the line, go through the logger's request scanner and its answers:
// every request it cuts out is answered or logged as unanswered, never read past, and its saved state reads
// back to the same memory.
#include "fuzz/FixedClock.h"
#include "tools/Logger10Instrument.h"
#include "tools/Logger10Scenario.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The requests the logger was handed.
size_t Hear(kx::tools::logger10::Logger10Instrument& logger, std::span<const uint8_t> heard) {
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

// A logger read from its saved state holds the same memory.
void CheckSavedState(const kx::tools::logger10::Logger10Instrument& logger, uint64_t end) {
    using namespace kx::tools::logger10;
    std::string error;
    const std::optional<Logger10Scenario> saved = ReadLogger10Scenario(logger.SavedState(end), error);
    if (!saved || Logger10Instrument(*saved, end).Memory().Image() != logger.Memory().Image()) {
        std::abort();
    }
}

// The loggers that hear the bytes of a text that is no scenario, with small memories: a logger's whole memory
// goes into its saved state. Built once.
const std::vector<kx::tools::logger10::Logger10Scenario>& PlainLoggers() {
    using namespace kx::tools::logger10;
    static const std::vector<Logger10Scenario> loggers = [] {
        std::vector<Logger10Scenario> made;
        for (const char* wire : {"version 2.1\nmemory-size 0\ncapacity 200\nchannel 1 1\nstart-flags 0x10\n",
                                 "version 1.0\nmemory-size 2\ncapacity 200\nstart-flags 0x20\n"}) {
            std::string error;
            std::optional<Logger10Scenario> plain = ReadLogger10Scenario(wire, error);
            if (!plain) {
                std::abort();
            }
            plain->clock = kx::tools::CalendarDate{2024, 3, 5, 10, 7, 9};
            // As built, each saves a state that reads back to it.
            CheckSavedState(Logger10Instrument(*plain, 0), 0);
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
    using namespace kx::tools::logger10;
    // The time the last request can come (the bytes heard a minute apart), for the saved state.
    const uint64_t end = 60000 * uint64_t{size};
    std::string error;
    const std::optional<Logger10Scenario> scenario =
        ReadLogger10Scenario(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scenario) {
        if (error.empty()) {
            std::abort();
        }
        // A logger that was handed no request is as it was built, whose saved state was checked once.
        for (const Logger10Scenario& plain : PlainLoggers()) {
            Logger10Instrument logger(plain, 0);
            if (Hear(logger, std::span(data, size)) != 0) {
                CheckSavedState(logger, end);
            }
        }
        return 0;
    }
    const std::string written = WriteLogger10Scenario(*scenario);
    const std::optional<Logger10Scenario> again = ReadLogger10Scenario(written, error);
    if (!again || WriteLogger10Scenario(*again) != written) {
        std::abort();
    }
    Logger10Instrument first(kx::fuzz::WithFixedClock(*scenario), 0);
    const Logger10Instrument second(kx::fuzz::WithFixedClock(*again), 0);
    if (first.Memory().Image() != second.Memory().Image() || first.Status() != second.Status()) {
        std::abort();
    }
    Hear(first, std::span(data, size));
    CheckSavedState(first, end);
    return 0;
}
