// The simulated type-11 collector's scenario reader over any text (its stored type-3 loggers' scenarios
// included): it never crashes and a text it refuses gets a message; a scenario it reads is written back to a
// text that reads to the same scenario, and both build the same memory. The same bytes, heard on the line, go
// through the collector's request scanner and its answers: every request it cuts out is answered or logged as
// unanswered, and its saved state reads back to the same memory.
#include "fuzz/FixedClock.h"
#include "tools/loggers/type11/Collector11Instrument.h"
#include "tools/loggers/type11/Collector11Scenario.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kx::tools::collector11::Collector11Instrument;
using kx::tools::collector11::Collector11Scenario;

// The requests the collector was handed.
size_t Hear(Collector11Instrument& collector, std::span<const uint8_t> heard) {
    size_t requests = 0;
    size_t at = 0;
    while (at < heard.size()) {
        const kx::tools::FrameScan scan = collector.Scan(heard.subspan(at));
        at += scan.skip;
        if (scan.length == 0 || at + scan.length > heard.size()) {
            break;
        }
        const kx::tools::LoggerAnswer answer = collector.Respond(heard.subspan(at, scan.length), 0);
        if (answer.reply.empty() && answer.log.fault.find("unanswered") == std::string::npos) {
            std::abort();
        }
        ++requests;
        at += scan.length;
    }
    return requests;
}

bool SameMemory(const Collector11Instrument& a, const Collector11Instrument& b) {
    return a.Memory().Main() == b.Memory().Main() && a.Memory().DataArea() == b.Memory().DataArea() &&
           a.StatusBody() == b.StatusBody();
}

// The saved state reads back to a collector of the same memory.
void CheckSavedState(const Collector11Instrument& collector) {
    std::string error;
    const std::optional<Collector11Scenario> saved =
        kx::tools::collector11::ReadCollector11Scenario(collector.SavedState(0), error);
    if (!saved || !SameMemory(Collector11Instrument(*saved, 0), collector)) {
        std::abort();
    }
}

// The collectors that hear the bytes of a text that is no scenario. Built once; as built, each saves a state that
// reads back to it.
const std::vector<Collector11Scenario>& PlainCollectors() {
    using namespace kx::tools::collector11;
    static const std::vector<Collector11Scenario> collectors = [] {
        std::vector<Collector11Scenario> made;
        for (const char* wire : {"hardware 2.0\ndata-size 600\ngroup raw\n01 06 00 00 AA BB\nend-group\n",
                                 "hardware 1.1\ndata-size 300\nshort-status 2+ 6\n"}) {
            std::string error;
            std::optional<Collector11Scenario> plain = ReadCollector11Scenario(wire, error);
            if (!plain) {
                std::abort();
            }
            plain->clock = kx::tools::CalendarDate{2026, 3, 5, 10, 7, 9};
            CheckSavedState(Collector11Instrument(*plain, 0));
            made.push_back(std::move(*plain));
        }
        return made;
    }();
    return collectors;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) {
        return 0;
    }
    using namespace kx::tools::collector11;
    std::string error;
    std::optional<Collector11Scenario> scenario =
        ReadCollector11Scenario(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scenario) {
        if (error.empty()) {
            std::abort();
        }
        // A collector that was handed no request is as it was built, whose saved state was checked once.
        for (const Collector11Scenario& plain : PlainCollectors()) {
            Collector11Instrument collector(plain, 0);
            if (Hear(collector, std::span(data, size)) != 0) {
                CheckSavedState(collector);
            }
        }
        return 0;
    }
    // A fixed clock, so that stored loggers without one of their own build the same status reply each time.
    if (!scenario->clock) {
        scenario->clock = kx::tools::CalendarDate{2026, 3, 5, 10, 7, 9};
    }
    const std::string written = WriteCollector11Scenario(*scenario);
    const std::optional<Collector11Scenario> again = ReadCollector11Scenario(written, error);
    if (!again || WriteCollector11Scenario(*again) != written) {
        std::abort();
    }
    Collector11Instrument first(kx::fuzz::WithFixedClock(*scenario), 0);
    const Collector11Instrument second(kx::fuzz::WithFixedClock(*again), 0);
    if (!SameMemory(first, second)) {
        std::abort();
    }
    Hear(first, std::span(data, size));
    CheckSavedState(first);
    return 0;
}
