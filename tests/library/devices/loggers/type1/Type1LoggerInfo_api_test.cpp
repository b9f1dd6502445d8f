// What a caller reads of a type-1 logger through the loaded library: the about record and every record of
// the information read, over the five generations and every kind of channel, each field against what the
// scenario gave kx-logger1 (sizes and counts worked out by the simulator's own memory builder).
#include "tests/library/devices/loggers/type1/Logger1ApiTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger1api;
namespace sim = kx::tools::logger1;

// A logger as a scenario describes it, and what the caller's records must then say besides what the
// simulator's memory builder works out from it.
struct InfoCase {
    const char* name;
    std::string scenario;
    uint16_t channels;           // channels the logger has
    std::vector<uint16_t> kinds; // each channel record's current kind
    uint32_t readings;           // readings per channel held
    bool wrapped;
    When start; // item 48
    When first; // the first reading held
    // Each channel record's name: the logger's channel text (item 86) where it keeps one, else empty so that
    // readers name the channel by its kind.
    std::vector<std::string> names;
};

std::string Common(int generation, int revision, const std::string& more) {
    return "generation " + std::to_string(generation) + "\nrevision " + std::to_string(revision) +
           "\nmodel-id 0\nclock 2024-06-03T09:41:27\nserial \"0512-34F\"\ndescription \"Cold store 4\"\n" + more;
}

std::string Rows(int count, int channels) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "reading " + std::to_string(100 + i % 50);
        if (channels == 2) {
            text += " " + std::to_string(60 + i % 30);
        }
        text += "\n";
    }
    return text;
}

std::vector<InfoCase> Cases() {
    return {
        {"generation 1, one sensor",
         Common(1, 0, "channel 0 sensor 1\ninterval 15\nstart 2024-06-01T08:00:00\n" + Rows(40, 1)),
         1,
         {8},
         40,
         false,
         {2024, 6, 1, 8, 0, 0},
         {2024, 6, 1, 8, 0, 0},
         {""}},
        {"generation 2, a linear channel and a range channel in Fahrenheit",
         Common(2, 1,
                "memory-word 0x0F00\nchannel 0 linear -1000 1000 -1\nchannel 1 range -400 1200 fahrenheit\ninterval 5\n"
                "channel-text 0 \"Tank\"\nchannel-text 1 \"Air\"\nstart 2024-06-02T10:30:00\n" +
                    Rows(30, 2)),
         2,
         {1, 16},
         30,
         false,
         {2024, 6, 2, 10, 30, 0},
         {2024, 6, 2, 10, 30, 0},
         {"Tank", "Air"}},
        // The point tables fill bytes 72 to 95, where generation 2 keeps its channel texts (79 to 88): here
        // those bytes read "MOQSU" and "ABDFH", which must not come out as the channels' names.
        {"generation 3, sensor and humidity with its calibration and point tables",
         Common(3, 1,
                "memory-word 0x1000\nchannel 0 sensor 1\nchannel 1 humidity\ncalibration 2023-05-04T00:00:00 1 0 0 "
                "0\npoint-table 0 -3 65 67 69 71 73 75 77 79 81 83 85\n"
                "point-table 1 65 66 68 70 72 74 76 78 80 82 84 86\ninterval 10\nstart 2024-06-02T00:00:00\n" +
                    Rows(25, 2)),
         2,
         {8, 2},
         25,
         false,
         {2024, 6, 2, 0, 0, 0},
         {2024, 6, 2, 0, 0, 0},
         {"", ""}},
        {"generation 4, a sensor and a counter, wrapped",
         Common(4, 1,
                "memory-word 0x1000\nchannel 0 sensor 1\nchannel 1 counter 1000 1 1 0 0\ninterval 1\n"
                "channel-text 0 \"Mains\"\nstart 2024-06-01T00:00:00\nnewest 2024-06-03T09:00:00\nwrap 300\n" +
                    Rows(2000, 2)),
         2,
         {8, 4},
         0x1000 / 3 - 1,
         true,
         {2024, 6, 1, 0, 0, 0},
         {2024, 6, 3, 9, 0, 0},
         {"Mains", "Mains"}}, // one text for both channels
        {"generation 9, two sensors",
         Common(9, 0, "channel 0 sensor 1\nchannel 1 sensor 2\ninterval 30\nstart 2024-06-03T00:00:00\n" + Rows(12, 2)),
         2,
         {8, 8},
         12,
         false,
         {2024, 6, 3, 0, 0, 0},
         {2024, 6, 3, 0, 0, 0},
         {"", ""}},
    };
}

// The time `seconds` before a time.
When Before(const When& at, int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds t = sys_days{year{at.year} / at.month / at.day} + hours{at.hour} + minutes{at.minute} +
                          std::chrono::seconds{at.second} - std::chrono::seconds{seconds};
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> clock{t - day};
    return {static_cast<uint16_t>(int{date.year()}),        static_cast<uint16_t>(unsigned{date.month()}),
            static_cast<uint16_t>(unsigned{date.day()}),    static_cast<uint16_t>(clock.hours().count()),
            static_cast<uint16_t>(clock.minutes().count()), static_cast<uint16_t>(clock.seconds().count())};
}

// The about record and every record of the information read, each field as the scenario says.
TEST_F(Logger1ThroughTheLibrary, InformationEqualsTheScenario) {
    port = 62;
    for (InfoCase c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<sim::Logger1Scenario> scenario = sim::ReadLogger1Scenario(c.scenario, error);
        ASSERT_TRUE(scenario) << error;
        const sim::Logger1Memory memory(*scenario);
        const uint32_t interval = sim::IntervalSecondsOf(*scenario);
        if (c.wrapped) {
            // The newest reading is the last one; the first held lies (count - 1) intervals before it.
            c.first = Before({2024, 6, 3, 9, 0, 0}, int64_t{c.readings - 1} * interval);
        }
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));

        uint8_t about[152] = {152};
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << std::hex << LastError() << "\n" << LogText();
        EXPECT_EQ(Text(about + 8), "0512-34F");
        EXPECT_EQ(Text(about + 24), "Cold store 4");

        InfoRecords r(c.channels);
        ASSERT_EQ(getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), c.channels,
                          r.pointers.data(), r.timing.data(), r.display.data(), 0),
                  1)
            << std::hex << LastError() << " " << Context() << "\n"
            << LogText();
        // The information record.
        const uint8_t* info = r.information.data();
        EXPECT_EQ(LoadLE32(info + 4), 1u);
        EXPECT_EQ(LoadLE16(info + 8), 8u);
        EXPECT_EQ(LoadLE16(info + 10), c.channels);
        EXPECT_EQ(LoadLE32(info + 12), c.channels == 2 ? 3u : 1u);
        EXPECT_EQ(LoadLE32(info + 20), memory.Word());
        EXPECT_EQ(Text(info + 52), "0512-34F");
        EXPECT_EQ(Text(info + 68), "Cold store 4");
        const When clock = TimeAt(info + 28);
        EXPECT_EQ(clock.year, 2024);
        EXPECT_EQ(clock.month, 6);
        EXPECT_EQ(clock.day, 3);
        EXPECT_EQ(clock.hour, 9);
        EXPECT_GE(clock.minute, 41);
        EXPECT_LE(clock.minute, 43);
        EXPECT_EQ(LoadLE16(info + 26) != 0, true) << "the supply reported good";
        EXPECT_FALSE(Text(info + 196).empty()) << "the model code";

        // The settings record.
        const uint8_t* settings = r.memory.data();
        EXPECT_EQ(LoadLE32(settings + 4), memory.Word());
        EXPECT_EQ(LoadLE32(settings + 20), interval);
        EXPECT_EQ(LoadLE32(settings + 34), memory.Word() / memory.RowBytes());

        // The readings header.
        const uint8_t* header = r.download.data();
        EXPECT_EQ(LoadLE16(header + 4) & 2, c.wrapped ? 2 : 0);
        EXPECT_EQ(LoadLE16(header + 6), c.channels);
        EXPECT_EQ(LoadLE32(header + 12), c.readings);
        EXPECT_EQ(LoadLE32(header + 16), interval);
        EXPECT_EQ(TimeAt(header + 36), c.start);
        EXPECT_EQ(TimeAt(header + 20), c.first);

        // The channel records: each channel's kind, logged, and its name.
        for (uint16_t n = 0; n < c.channels; ++n) {
            SCOPED_TRACE(n);
            const uint8_t* channel = r.channels[n].data();
            EXPECT_EQ(LoadLE16(channel + 6), c.kinds[n]);
            EXPECT_EQ(channel[8] & 1, 1);
            EXPECT_EQ(Text(channel + 1804), c.names[n]);
        }
        // The memory record: the memory's size.
        EXPECT_EQ(LoadLE32(r.display.data() + 12), memory.Image().size());
    }
}

// A logger saved to a data file (kind 1) and loaded on a new handle answers as the logger did: the same
// records, the same readings of every channel with their times.
TEST_F(Logger1ThroughTheLibrary, ALoadedFileAnswersAsTheLogger) {
    port = 62;
    const std::vector<InfoCase> cases = Cases();
    for (const InfoCase& c : {cases[2], cases[3]}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        InfoRecords live(c.channels);
        ASSERT_EQ(getInfo(handle, live.information.data(), live.memory.data(), live.download.data(), c.channels,
                          live.pointers.data(), nullptr, live.display.data(), 0),
                  1)
            << std::hex << LastError();
        std::vector<std::vector<Reading>> liveReadings;
        std::vector<uint8_t> entries;
        for (uint16_t n = 0; n < c.channels; ++n) {
            KxReadingsRecord record = ReadingsRecord(2, 1, entries, c.readings + 2);
            ASSERT_EQ(getReadingsEx(handle, 2, &record, n, 0, 0xFFFFFFFFu, 0), 1) << std::hex << LastError();
            liveReadings.push_back(Entries(2, record, entries));
            EXPECT_EQ(liveReadings.back().size(), c.readings);
        }
        const std::string path = dir.File("saved.kxd");
        ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, 1, 0), 1) << std::hex << LastError() << " " << Context();
        Close();

        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << std::hex << LastError() << " " << Context();
        InfoRecords loaded(c.channels);
        ASSERT_EQ(getInfo(handle, loaded.information.data(), loaded.memory.data(), loaded.download.data(), c.channels,
                          loaded.pointers.data(), nullptr, loaded.display.data(), 0),
                  1)
            << std::hex << LastError() << " " << Context();
        // The logger's clock runs on while it is read; the file keeps the moment it was read.
        EXPECT_EQ(Bytes(loaded.information.begin(), loaded.information.begin() + 28),
                  Bytes(live.information.begin(), live.information.begin() + 28));
        EXPECT_EQ(Bytes(loaded.information.begin() + 44, loaded.information.end()),
                  Bytes(live.information.begin() + 44, live.information.end()));
        EXPECT_EQ(loaded.memory, live.memory);
        EXPECT_EQ(loaded.download, live.download);
        EXPECT_EQ(loaded.display, live.display);
        for (uint16_t n = 0; n < c.channels; ++n) {
            EXPECT_EQ(loaded.channels[n], live.channels[n]) << "channel " << n;
            KxReadingsRecord record = ReadingsRecord(2, 1, entries, c.readings + 2);
            ASSERT_EQ(getReadingsEx(handle, 2, &record, n, 0, 0xFFFFFFFFu, 0), 1) << std::hex << LastError();
            const std::vector<Reading> readings = Entries(2, record, entries);
            ASSERT_EQ(readings.size(), liveReadings[n].size()) << "channel " << n;
            for (size_t i = 0; i < readings.size(); ++i) {
                EXPECT_EQ(readings[i].value, liveReadings[n][i].value) << "channel " << n << " reading " << i;
                EXPECT_EQ(readings[i].status, liveReadings[n][i].status) << "channel " << n << " reading " << i;
                EXPECT_EQ(readings[i].time, liveReadings[n][i].time) << "channel " << n << " reading " << i;
            }
        }
    }
}

} // namespace
