#pragma once

// What the tests of the type-2 logger through the loaded library share: the loggers' fixture on kx-logger2,
// identifying by type 2, with room for a simulated thermometer on a line of its own; the information read's
// records of the type-2 sizes; the state the logger saved read by the simulator's own scenario reader; and the
// scenario text the tests build their loggers from.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tools/loggers/type2/Logger2Scenario.h"
#include "tools/thermometer/ThermometerPeer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx::test::logger2api {

using namespace kx::test::loggerapi;

class Logger2ThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    Logger2ThroughTheLibrary() : LoggerThroughTheLibrary(KX_LOGGER2_PROGRAM, {2}, "logger2-api", 52) {}

    // The records of one information read, with the type-2 timing and display records.
    using InfoRecords = FamilyInfoRecords<64, 2132>;

    void Close() override {
        LoggerThroughTheLibrary::Close();
        thermometer.reset();
    }

    // Ends the logger (the handle stays) and gives the state it saved as it ended: its memory, the tags
    // written to it and its clock, as the simulator's own scenario reader reads them.
    kx::tools::logger2::Logger2Scenario SavedState() {
        return SavedStateReadBy(kx::tools::logger2::ReadLogger2Scenario)
            .value_or(kx::tools::logger2::Logger2Scenario{});
    }

    std::unique_ptr<kx::tools::ThermometerPeer> thermometer;
};

inline std::string Common(const char* version, const char* firmware) {
    return std::string("version ") + version + "\nfirmware " + firmware +
           "\nclock 2024-03-05T10:07:09\nserial \"2301-044\"\npassword \"FROST\"\ntitle \"Walk-in cold room\"\n"
           "text 0 \"Kitchen east\"\ntext 1 \"Shelf A\"\nnote 0 \"Checked daily\"\ninterval 15 3\n"
           "start 2024-03-04T10:00:00\nstart-at 2024-03-04T09:30:00\nyear 2024\nmode 2 1\n";
}

// The names of the scenarios' channels, in channel order.
inline constexpr const char* kChannelNames[] = {"Air",  "Shelf top", "Shelf low", "Door", "Floor",
                                                "Back", "Fan",       "Coil",      "Drain"};

inline std::string TagChannels(int count) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += "channel " + std::to_string(n) + " 16 exp 1 range -400 1250 values -400 1250 0 current " +
                std::to_string(800 + n) + " name \"" + kChannelNames[n] + "\" unit \"\\xB0C\"\n";
    }
    return text;
}

inline std::vector<std::string> Names(int count) {
    return std::vector<std::string>(kChannelNames, kChannelNames + count);
}

} // namespace kx::test::logger2api
