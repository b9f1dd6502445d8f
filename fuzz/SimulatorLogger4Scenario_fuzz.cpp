// The simulated type-4 logger's scenario reader over any text: it never crashes and a text it refuses gets a
// message; a scenario it reads is written back to a text that reads to the same scenario, and both build the
// same memory and identification reply. The same bytes, heard on the line, go through the logger's request
// scanner and its answers: every request it cuts out is answered or logged as unanswered, never read past,
// and its saved state reads back to the same memory.
#include "fuzz/FixedClock.h"
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/loggers/type4/Logger4Scenario.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

void Hear(kx::tools::logger4::Logger4Instrument& logger, std::span<const uint8_t> heard) {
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
        at += scan.length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) {
        return 0;
    }
    using namespace kx::tools::logger4;
    std::string error;
    const std::optional<Logger4Scenario> scenario =
        ReadLogger4Scenario(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scenario) {
        if (error.empty()) {
            std::abort();
        }
        for (const char* wire : {"version 2.1\n", "version 1.1\nbit-reversal after-prefix\nacknowledge status\n"}) {
            std::optional<Logger4Scenario> plain = ReadLogger4Scenario(wire, error);
            if (!plain) {
                std::abort();
            }
            plain->clock = kx::tools::CalendarDate{2024, 3, 5, 10, 7, 9};
            Logger4Instrument logger(*plain, 0);
            Hear(logger, std::span(data, size));
        }
        return 0;
    }
    const std::string written = WriteLogger4Scenario(*scenario);
    const std::optional<Logger4Scenario> again = ReadLogger4Scenario(written, error);
    if (!again || WriteLogger4Scenario(*again) != written) {
        std::abort();
    }
    Logger4Instrument first(kx::fuzz::WithFixedClock(*scenario), 0);
    const Logger4Instrument second(kx::fuzz::WithFixedClock(*again), 0);
    if (first.Memory().Image() != second.Memory().Image() || first.IdentityPayload(0) != second.IdentityPayload(0)) {
        std::abort();
    }
    Hear(first, std::span(data, size));
    const std::optional<Logger4Scenario> saved = ReadLogger4Scenario(first.SavedState(0), error);
    if (!saved || Logger4Instrument(*saved, 0).Memory().Image() != first.Memory().Image()) {
        std::abort();
    }
    return 0;
}
