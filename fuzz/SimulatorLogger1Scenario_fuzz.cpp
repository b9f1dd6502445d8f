// The simulated type-1 logger's scenario reader over any text: it never crashes and a text it refuses gets a
// message; a scenario it reads is written back to a text that reads to the same scenario, and both build the
// same memory and status reply. The same bytes, heard on the line, go through the logger's request scanner
// and its answers: every request it cuts out is answered or logged as unanswered, never read past.
#include "fuzz/FixedClock.h"
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/loggers/type1/Logger1Scenario.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

void Hear(kx::tools::logger1::Logger1Instrument& logger, std::span<const uint8_t> heard) {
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
        at += scan.length;
    }
}

// The logger that hears the bytes of a text that is no scenario: the default one, built once and copied for
// each input.
const kx::tools::logger1::Logger1Instrument& PlainLogger() {
    static const kx::tools::logger1::Logger1Instrument logger(kx::tools::logger1::Logger1Scenario{}, 0);
    return logger;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) {
        return 0;
    }
    using namespace kx::tools::logger1;
    std::string error;
    const std::optional<Logger1Scenario> scenario =
        ReadLogger1Scenario(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scenario) {
        if (error.empty()) {
            std::abort();
        }
        Logger1Instrument plain = PlainLogger();
        Hear(plain, std::span(data, size));
        return 0;
    }
    const std::string written = WriteLogger1Scenario(*scenario);
    const std::optional<Logger1Scenario> again = ReadLogger1Scenario(written, error);
    if (!again || WriteLogger1Scenario(*again) != written) {
        std::abort();
    }
    Logger1Instrument first(kx::fuzz::WithFixedClock(*scenario), 0);
    const Logger1Instrument second(kx::fuzz::WithFixedClock(*again), 0);
    if (first.Memory().Image() != second.Memory().Image() || first.StatusPayload(0) != second.StatusPayload(0)) {
        std::abort();
    }
    Hear(first, std::span(data, size));
    return 0;
}
