// Each family's device takes what its simulated instrument answers to the device's own requests, exchange by
// exchange as the block engine runs them on a line (fuzz/DeviceReplyRun.h): the identification, then the read
// list for every record. The simulators frame their replies with their own code (tools/), so the device's
// un-framing, checksum check and splitting are checked against an independent framing, and the request frames
// against an independent reading of them. The exchanges are the seeds of the fuzz targets of the device-level
// reply handling (fuzz/corpus/DeviceReplies, and DeviceRepliesType2 for the type-2 logger): with
// KX_WRITE_FUZZ_SEEDS set the test writes them, else it checks that the files there are still what the
// simulators answer.
#include "fuzz/DeviceReplyFamilies.h"
#include "fuzz/DeviceReplyInput.h"
#include "fuzz/DeviceReplyRun.h"
#include "tests/library/devices/loggers/FuzzSeedTesting.h"
#include "tests/support/ScopedConnection.h"
#include "tools/Logger13Instrument.h"
#include "tools/Logger1Instrument.h"
#include "tools/Logger2Instrument.h"
#include "tools/Logger3Instrument.h"
#include "tools/Logger4Instrument.h"
#include "tools/Logger5Instrument.h"
#include "tools/ThermometerInstrument.h"
#include "tools/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using MakeSimulator = std::function<std::unique_ptr<tools::SimulatedLogger>(std::string_view, std::string&)>;

struct Family {
    const char* name;   // the seed's name
    const char* target; // the fuzz target it seeds
    uint32_t deviceType;
    const char* scenario; // the simulator's scenario
    MakeSimulator make;
    // A request answered by a bare acknowledgement, which the device takes only inside its own ReadBlock (0: none).
    uint8_t acknowledged = 0;
};

template <auto Make> MakeSimulator From() {
    return [](std::string_view text, std::string& error) { return Make(text, 0, error); };
}

std::unique_ptr<tools::SimulatedLogger> Thermometer(std::string_view text, std::string& error) {
    const std::optional<tools::ThermometerScenario> scenario = tools::ReadThermometerScenario(text, error);
    return scenario ? std::make_unique<tools::ThermometerInstrument>(*scenario, 0) : nullptr;
}

const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"type1-generation2", "DeviceReplies", 1, "generation 2\ngenerate 40 7\n", From<tools::logger1::MakeLogger1>()},
        {"type1-generation4", "DeviceReplies", 1, "generation 4\ngenerate 40 7\n", From<tools::logger1::MakeLogger1>()},
        {"type3", "DeviceReplies", 3, "generate 40 7\n", From<tools::logger3::MakeLogger3>()},
        {"type4-2.1", "DeviceReplies", 4, "version 2.1\ngenerate 300 7\n", From<tools::logger4::MakeLogger4>()},
        {"type4-1.1", "DeviceReplies", 4, "version 1.1\ngenerate 40 7\n", From<tools::logger4::MakeLogger4>()},
        {"type5", "DeviceReplies", 5, "type 5\n", From<tools::logger5::MakeLogger5>()},
        {"type9", "DeviceReplies", 9, "type 9\n", From<tools::logger5::MakeLogger5>()},
        {"type7", "DeviceReplies", 7, "", Thermometer},
        // The control write of a status read is acknowledged by one byte.
        {"type13", "DeviceReplies", 13, "type 13\ngenerate 40 7\n", From<tools::logger13::MakeLogger13>(), 0x07},
        {"type14", "DeviceReplies", 14, "type 14\ngenerate 40 7\n", From<tools::logger13::MakeLogger13>(), 0x07},
        {"type2-3.1", "DeviceRepliesType2", 2, "version 3.1\ngenerate 40 7\n", From<tools::logger2::MakeLogger2>()},
        {"type2-2.5", "DeviceRepliesType2", 2, "version 2.5\ngenerate 40 7\n", From<tools::logger2::MakeLogger2>()},
    };
    return families;
}

TEST(DeviceReplies, EachDeviceTakesWhatItsSimulatedInstrumentAnswers) {
    const bool write = test::fuzzseeds::Writing();
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        std::string error;
        // On a clock of their own the simulators answer the same bytes every run.
        const std::string scenario = std::string(family.scenario) + "clock 2024-03-05T10:07:09\n";
        std::unique_ptr<tools::SimulatedLogger> simulator = family.make(scenario, error);
        ASSERT_NE(simulator, nullptr) << error;
        test::ScopedConnection connection;
        fuzz::DeviceReplyRun run(connection.get(), family.deviceType, *fuzz::IdentificationOf(family.deviceType));
        ASSERT_NE(run.Device(), nullptr);
        fuzz::DeviceReplyInput input(static_cast<uint8_t>(family.deviceType));
        // The identification, then each exchange of the read list it leads to.
        size_t taken = 0;
        for (size_t index = 0; index == 0 || index < run.Count(); ++index) {
            SCOPED_TRACE("exchange " + std::to_string(index));
            const Bytes request = run.Send(index);
            if (request.empty()) {
                continue; // skipped by the model, as the engine skips it
            }
            EXPECT_TRUE(run.RequestUnframed()) << "the request's frame comes off as it went on";
            const tools::LoggerAnswer answer = simulator->Respond(request, 1000 * (index + 1));
            ASSERT_FALSE(answer.reply.empty()) << answer.log.fault;
            const bool heard = run.Hear(answer.reply);
            if (family.acknowledged == 0 || request.front() != family.acknowledged) {
                EXPECT_TRUE(heard) << "a reply the simulator framed is taken";
            }
            input.Add(index, answer.reply);
            ++taken;
        }
        EXPECT_GT(run.Count(), 1u) << "the identity taken, the read list is built";
        test::fuzzseeds::Seed(family.target, family.name, input.Bytes(), write);
    }
}

} // namespace
} // namespace kx
