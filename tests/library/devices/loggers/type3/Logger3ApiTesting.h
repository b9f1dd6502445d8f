#pragma once

// What the tests of the type-3 logger through the loaded library share: the loggers' fixture on kx-logger3,
// identifying by type 3, with the information read's records of this family's sizes, the logger's memory as
// the simulator's own builder makes it from a scenario, and the state the logger saved read back by the
// simulator's own scenario reader and memory builder. Each test file takes its own port from 120 to 129.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tools/loggers/type3/Logger3Memory.h"
#include "tools/loggers/type3/Logger3Scenario.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kx::test::logger3api {

using namespace kx::test::loggerapi;
namespace sim = kx::tools::logger3;

constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kInvalidItem = 0x20000019;
constexpr uint32_t kNoReply = 0x20000021;
constexpr uint32_t kCancelled = 0x20000024;
constexpr uint32_t kInitialisedVersion = 0x20000033;

// The logger's commands as its request log names them (a reversed request is logged by its own command).
constexpr uint8_t kStatus = 0xA0; // the status request, and the start command
constexpr uint8_t kClock = 0xE0;
constexpr uint8_t kWrite = 0xE7;
constexpr uint8_t kRead = 0xE9;
constexpr uint8_t kEnd = 0xF0;
constexpr uint8_t kType1Read = 0xF1;

// Where the records of an information read hold what this logger gives (offsets from the record's start).
namespace at {
// the information (status) record, 264 bytes
constexpr size_t kType = 4;
constexpr size_t kChannelCount = 10;
constexpr size_t kMemory = 20; // the readings capacity
constexpr size_t kFlags = 24;
constexpr size_t kLevel = 26;
constexpr size_t kClock = 28;
constexpr size_t kSerial = 52;
constexpr size_t kDescription = 68;
constexpr size_t kModelName = 196;
// the settings record, 74 bytes
constexpr size_t kLogFlags = 10;
constexpr size_t kInterval = 20;
constexpr size_t kStateWord = 24;
constexpr size_t kStartFlags = 28;
constexpr size_t kLimit = 30;
constexpr size_t kCapacity = 34;
constexpr size_t kStartTime = 38;
constexpr size_t kPercentage = 66;
// the readings header, 56 bytes
constexpr size_t kHeaderFlags = 4;
constexpr size_t kCount = 12;
constexpr size_t kHeaderInterval = 16;
constexpr size_t kFirstReading = 20;
constexpr size_t kStart = 36;
} // namespace at

constexpr uint16_t kStartGiven = 0x0002;
constexpr uint16_t kByPercentage = 0x0020;

// The records of one information read: the clock-capability record and the family's 52-byte record.
using Logger3InfoRecords = FamilyInfoRecords<106, 52>;

class Logger3ThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    explicit Logger3ThroughTheLibrary(uint16_t portNumber)
        : LoggerThroughTheLibrary(KX_LOGGER3_PROGRAM, {3}, "logger3-api", portNumber) {}

    using InfoRecords = Logger3InfoRecords;

    // The scenario as the simulator reads it (a failure when it refuses the text).
    static std::optional<sim::Logger3Scenario> Scenario(const std::string& text) {
        std::string error;
        std::optional<sim::Logger3Scenario> scenario = sim::ReadLogger3Scenario(text, error);
        EXPECT_TRUE(scenario) << error;
        return scenario;
    }
    // The memory the simulator builds from a scenario.
    static std::optional<sim::Logger3Memory> MemoryOf(const std::string& text) {
        const std::optional<sim::Logger3Scenario> scenario = Scenario(text);
        if (!scenario) {
            return std::nullopt;
        }
        return sim::Logger3Memory(scenario->memory, scenario->clock);
    }

    // Ends the logger (the handle stays) and gives the memory it saved as it ended, built again from the saved
    // state by the simulator's own reader and builder.
    std::optional<sim::Logger3Memory> SavedMemory() {
        const std::optional<sim::Logger3Scenario> saved = SavedStateReadBy(sim::ReadLogger3Scenario);
        if (!saved) {
            return std::nullopt;
        }
        return sim::Logger3Memory(saved->memory, saved->clock);
    }

    // The writes the logger heard (address, length), in order, and every command it heard after `from`.
    std::vector<std::pair<uint32_t, uint32_t>> Writes(size_t from = 0) const {
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        const std::vector<Heard> log = Log();
        for (size_t i = from; i < log.size(); ++i) {
            if (log[i].command == kWrite) {
                writes.emplace_back(log[i].Word("address").value_or(9999), log[i].Word("length").value_or(0));
            }
        }
        return writes;
    }
    std::vector<uint8_t> Commands(size_t from = 0) const {
        std::vector<uint8_t> commands;
        const std::vector<Heard> log = Log();
        for (size_t i = from; i < log.size(); ++i) {
            commands.push_back(log[i].command);
        }
        return commands;
    }
};

} // namespace kx::test::logger3api
