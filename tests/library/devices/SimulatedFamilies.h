#pragma once

// Each family's device talking to its simulated instrument without a line: the device's own exchanges (its
// identification, the transfer that completes it, the read list for every record) run as the block engine runs
// them (fuzz/DeviceReplyRun.h), each answered by the simulator's own code (tools/).
#include "fuzz/DeviceReplyFamilies.h"
#include "fuzz/DeviceReplyInput.h"
#include "fuzz/DeviceReplyRun.h"
#include "tools/Collector11Instrument.h"
#include "tools/Logger10Instrument.h"
#include "tools/Logger13Instrument.h"
#include "tools/Logger1Instrument.h"
#include "tools/Logger2Instrument.h"
#include "tools/Logger3Instrument.h"
#include "tools/Logger4Instrument.h"
#include "tools/Logger5Instrument.h"
#include "tools/ThermometerInstrument.h"
#include "tools/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

using MakeSimulator = std::function<std::unique_ptr<tools::SimulatedLogger>(std::string_view, std::string&)>;

struct SimulatedFamily {
    const char* name;        // the seeds' name
    const char* replyTarget; // the fuzz target of the device-level replies it seeds (null: none)
    uint32_t deviceType;
    const char* scenario; // the simulator's scenario
    MakeSimulator make;
    // A request answered by a bare acknowledgement, which the device takes only inside its own ReadBlock (0: none).
    uint8_t acknowledged = 0;
};

template <auto Make> MakeSimulator SimulatorFrom() {
    return [](std::string_view text, std::string& error) { return Make(text, 0, error); };
}

inline std::unique_ptr<tools::SimulatedLogger> SimulatedThermometer(std::string_view text, std::string& error) {
    const std::optional<tools::ThermometerScenario> scenario = tools::ReadThermometerScenario(text, error);
    return scenario ? std::make_unique<tools::ThermometerInstrument>(*scenario, 0) : nullptr;
}

inline const std::vector<SimulatedFamily>& SimulatedFamilies() {
    static const std::vector<SimulatedFamily> families = {
        {"type1-generation2", "DeviceReplies", 1, "generation 2\ngenerate 40 7\n",
         SimulatorFrom<tools::logger1::MakeLogger1>()},
        {"type1-generation4", "DeviceReplies", 1,
         "generation 4\nchannel 0 sensor 3\nchannel 1 counter 1000 1 1 1 0\ngenerate 40 7\n",
         SimulatorFrom<tools::logger1::MakeLogger1>()},
        {"type3", "DeviceReplies", 3, "generate 40 7\n", SimulatorFrom<tools::logger3::MakeLogger3>()},
        {"type4-2.1", "DeviceReplies", 4, "version 2.1\ngenerate 300 7\n",
         SimulatorFrom<tools::logger4::MakeLogger4>()},
        {"type4-1.1", "DeviceReplies", 4, "version 1.1\ngenerate 40 7\n", SimulatorFrom<tools::logger4::MakeLogger4>()},
        {"type5", "DeviceReplies", 5, "type 5\n", SimulatorFrom<tools::logger5::MakeLogger5>()},
        {"type9", "DeviceReplies", 9, "type 9\n", SimulatorFrom<tools::logger5::MakeLogger5>()},
        {"type7", "DeviceReplies", 7, "", SimulatedThermometer},
        // The control write of a status read is acknowledged by one byte.
        {"type13", "DeviceReplies", 13, "type 13\ngenerate 40 7\n", SimulatorFrom<tools::logger13::MakeLogger13>(),
         0x07},
        {"type14", "DeviceReplies", 14, "type 14\ngenerate 40 7\n", SimulatorFrom<tools::logger13::MakeLogger13>(),
         0x07},
        {"type2-3.1", "DeviceRepliesType2", 2, "version 3.1\ngenerate 40 7\n",
         SimulatorFrom<tools::logger2::MakeLogger2>()},
        {"type2-2.5", "DeviceRepliesType2", 2, "version 2.5\ngenerate 40 7\n",
         SimulatorFrom<tools::logger2::MakeLogger2>()},
        {"type10", nullptr, 10, "version 2.0\ncapacity 8000\nchannel 0 3\nchannel 1 3\ngenerate 40 7\n",
         SimulatorFrom<tools::logger10::MakeLogger10>()},
        {"type11", nullptr, 11, "", SimulatorFrom<tools::collector11::MakeCollector11>()},
    };
    return families;
}

// The family's simulator on a clock of its own, so that it answers the same bytes every run.
inline std::unique_ptr<tools::SimulatedLogger> MakeSimulated(const SimulatedFamily& family) {
    std::string error;
    const std::string scenario = std::string(family.scenario) + "clock 2024-03-05T10:07:09\n";
    std::unique_ptr<tools::SimulatedLogger> simulator = family.make(scenario, error);
    EXPECT_NE(simulator, nullptr) << error;
    return simulator;
}

// Runs the device's exchanges against the simulator, each once in order (the identification first, then the
// read list it leads to), into the input of the device-level reply targets; checks that every request's frame
// comes off as it went on and every reply the simulator framed is taken. The exchanges that went over the line.
inline size_t RunAgainst(const SimulatedFamily& family, tools::SimulatedLogger& simulator, fuzz::DeviceReplyRun& run,
                         fuzz::DeviceReplyInput& input) {
    size_t taken = 0;
    for (size_t index = 0; index == 0 || index < run.Count(); ++index) {
        SCOPED_TRACE("exchange " + std::to_string(index));
        const std::vector<uint8_t> request = run.Send(index);
        if (request.empty()) {
            continue; // skipped by the model, as the engine skips it
        }
        EXPECT_TRUE(run.RequestUnframed()) << "the request's frame comes off as it went on";
        const tools::LoggerAnswer answer = simulator.Respond(request, 1000 * (index + 1));
        EXPECT_FALSE(answer.reply.empty()) << answer.log.fault;
        const bool heard = run.Hear(answer.reply);
        if (family.acknowledged == 0 || request.front() != family.acknowledged) {
            EXPECT_TRUE(heard) << "a reply the simulator framed is taken";
        }
        input.Add(index, answer.reply);
        ++taken;
    }
    return taken;
}

} // namespace kx::test
