// A type-2 logger below version 2.5 names no year on the line (it has no tag 29): the library takes the year
// of its clock from the date it reads, and a data file saved from it must answer with that same year.
#include "tests/library/devices/loggers/type2/Logger2ApiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace kx::test::logger2api;

class Logger2OldYear : public Logger2ThroughTheLibrary {
protected:
    Logger2OldYear() { port = 56; }
};

// Version 2.4 on firmware 2.52, its clock in 2025 (the second year of its four-year cycle), read over the line,
// saved, loaded and read from the file: the clock, start and first reading keep their year.
TEST_F(Logger2OldYear, ASavedFileKeepsTheYearTheLoggerWasReadIn) {
    std::string scenario =
        Common("2.4", "2.52") +
        "table-channel 0 1 0 80 -200 0\ntable-channel 1 5 0 950 100 0\nbattery 180\n"
        "status-word 1000\nsample-width 0\ngenerate 10 5\ncalibration 0 28000000\npoint 0 110 113 1\n"
        "point 0 750 748 2\n";
    for (size_t at = scenario.find("2024"); at != std::string::npos; at = scenario.find("2024", at)) {
        scenario.replace(at, 4, "2025");
    }
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    InfoRecords live(2);
    ASSERT_EQ(getInfo(handle, live.information.data(), live.memory.data(), live.download.data(), 2,
                      live.pointers.data(), nullptr, live.display.data(), 0),
              1)
        << std::hex << getLastError(handle) << " " << Context() << "\n"
        << LogText();
    EXPECT_EQ(TimeAt(live.information.data() + 28).year, 2025);
    EXPECT_EQ(TimeAt(live.download.data() + 36), (When{2025, 3, 4, 10, 0, 0}));
    for (const Heard& entry : Log()) {
        if (entry.command == 0xD1) {
            EXPECT_EQ(std::count(entry.parameters.begin(), entry.parameters.end(), 29), 0)
                << "the logger is not asked for a year it does not have\n"
                << LogText();
        }
    }

    const std::string path = dir.File("old-year.kxd");
    ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(handle) << " " << Context();
    Close();
    handle = create();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << std::hex << getLastError(handle) << " " << Context();
    InfoRecords loaded(2);
    ASSERT_EQ(getInfo(handle, loaded.information.data(), loaded.memory.data(), loaded.download.data(), 2,
                      loaded.pointers.data(), nullptr, loaded.display.data(), 0),
              1)
        << std::hex << getLastError(handle) << " " << Context();
    // The logger's clock runs on while it is read; the file keeps the moment it was read.
    const When clock = TimeAt(loaded.information.data() + 28);
    EXPECT_EQ((When{clock.year, clock.month, clock.day, clock.hour, clock.minute, 0}), (When{2025, 3, 5, 10, 7, 0}));
    EXPECT_EQ(loaded.download, live.download);
    EXPECT_EQ(loaded.memory, live.memory);
}

} // namespace
