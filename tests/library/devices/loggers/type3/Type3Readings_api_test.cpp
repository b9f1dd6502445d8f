// The type-3 readings through the loaded library, kx-logger3 in a process of its own, its memory built by its
// own code: the size asked first, then every record kind (values, with their status, with their times), a
// range and the most recent ones, in Celsius, Fahrenheit and Kelvin, wrapped or not. Each reading is the value
// of the byte the simulator keeps for it, in the simulator's order round the ring, reading i taken i intervals
// after the first one held. The current reading is the value of the status reply's raw byte: the value a
// downloaded reading of the same byte has.
#include "tests/library/devices/loggers/type3/Logger3ApiTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger3api;

struct ReadingsCase {
    const char* name;
    std::string scenario;
    uint32_t held;
    bool wrapped;
    uint32_t interval; // seconds
    When first;        // the oldest reading held
};

std::vector<ReadingsCase> Cases() {
    return {
        {"layout 0, not wrapped",
         "firmware 1.0\nserial \"V07C31234\"\nsensor 3\ninterval 10\nfirst 2020-06-01T06:00:00\n"
         "clock 2020-06-01T14:05:30\nreading 120 125 128 131 140 150 160 170 131 120 99 200\n"
         "generate 36 4\n",
         48,
         false,
         600,
         {2020, 6, 1, 6, 0, 0}},
        {"layout 1, not wrapped",
         "firmware 1.1\nserial \"M21A05678\"\nsensor 2\ninterval 5\nfirst 2025-02-10T07:00:00\n"
         "time-zone -2 standard\nclock 2025-02-12T09:30:00\ngenerate 90 1\n",
         90,
         false,
         300,
         {2025, 2, 10, 7, 0, 0}},
        {"layout 3, wrapped",
         "firmware 2.3\nserial \"M05FF0042\"\nsensor 1\ninterval 15\nyear-offset 34\nfirst 2025-09-01T00:00:00\n"
         "clock 2025-09-21T18:40:00\ngenerate 1995 2026\nwrap 700\n",
         1995,
         true,
         900,
         {2025, 9, 1, 0, 0, 0}},
    };
}

class Type3Readings : public Logger3ThroughTheLibrary {
protected:
    Type3Readings() : Logger3ThroughTheLibrary(121) {}

    std::vector<Reading> Download(uint32_t kind, uint16_t scale, uint32_t first, uint32_t last, uint32_t room,
                                  uint16_t* scaleOut = nullptr) {
        KxReadingsRecord record = ReadingsRecord(kind, scale, entries_, room);
        EXPECT_EQ(getReadingsEx(handle, kind, &record, 0, first, last, 0), 1) << Why();
        if (scaleOut != nullptr) {
            *scaleOut = kind == 2 ? record.timedScale : record.scale;
        }
        return Entries(kind, record, entries_);
    }
    std::vector<Reading> Recent(uint32_t kind, uint16_t scale, uint32_t count, uint32_t room) {
        KxReadingsRecord record = ReadingsRecord(kind, scale, entries_, room);
        EXPECT_EQ(getRecentEx(handle, kind, &record, 0, count, 0), 1) << Why();
        return Entries(kind, record, entries_);
    }
    // The current reading asked in the unit; the unit it came in.
    double Current(uint16_t unit, uint16_t& unitOut) {
        uint8_t record[24] = {};
        kx::platform::StoreLE32(record, sizeof record);
        kx::platform::StoreLE16(record + 6, unit);
        uint32_t mask = 1;
        EXPECT_EQ(getCurrentReadings(handle, record, &mask), 1) << Why();
        EXPECT_EQ(mask, 1u);
        unitOut = LoadLE16(record + 6);
        double value = 0;
        std::memcpy(&value, record + 16, sizeof value);
        return value;
    }

    std::vector<uint8_t> entries_;
};

TEST_F(Type3Readings, EveryFormGivesTheSimulatorsReadings) {
    for (const ReadingsCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::optional<sim::Logger3Memory> memory = MemoryOf(c.scenario);
        ASSERT_TRUE(memory);
        const std::vector<uint8_t> raw = memory->Readings();
        ASSERT_EQ(raw.size(), c.held) << "the simulator's own reading";
        // The status reply's raw byte (the current reading) is the byte reading 3 holds.
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario + "raw-values " + std::to_string(raw[3]) + " 0\n"));

        // The size first: a record without its array stores nothing and counts what the same call with one
        // would store.
        KxReadingsRecord none{};
        none.size = sizeof none;
        ASSERT_EQ(getReadingsEx(handle, 0, &none, 0, 0, 0xFFFFFFFFu, 0), 1) << Why();
        const uint32_t count = none.count;
        ASSERT_EQ(count, c.held);

        // Values in Celsius, all of them: each the value of its byte (equal bytes equal values, the values
        // ordered as the bytes are, one way or the other).
        uint16_t scale = 0;
        const std::vector<Reading> celsius = Download(0, 1, 0, 0xFFFFFFFFu, count + 4, &scale);
        ASSERT_EQ(celsius.size(), count);
        EXPECT_EQ(scale, 1);
        EXPECT_EQ(entries_[size_t{count} * 8], 0xEE) << "nothing past the readings";
        std::map<uint8_t, double> valueOf;
        for (uint32_t i = 0; i < count; ++i) {
            const auto found = valueOf.emplace(raw[i], celsius[i].value).first;
            EXPECT_EQ(found->second, celsius[i].value) << "reading " << i << " byte " << int{raw[i]};
        }
        ASSERT_GE(valueOf.size(), 3u) << "readings of more than one byte";
        const bool rising = valueOf.begin()->second <= valueOf.rbegin()->second;
        for (auto it = valueOf.begin(); std::next(it) != valueOf.end(); ++it) {
            EXPECT_EQ(it->second <= std::next(it)->second, rising) << "byte " << int{it->first};
        }

        // With their status, in Fahrenheit, a range: the same readings converted; the status a function of the
        // byte.
        const std::vector<Reading> fahrenheit = Download(1, 2, 5, 14, 16, &scale);
        ASSERT_EQ(fahrenheit.size(), 10u);
        EXPECT_EQ(scale, 2);
        std::map<uint8_t, uint16_t> statusOf;
        for (uint32_t i = 0; i < 10; ++i) {
            EXPECT_NEAR(fahrenheit[i].value, celsius[5 + i].value * 1.8 + 32.0, 0.051) << "reading " << 5 + i;
            const auto found = statusOf.emplace(raw[5 + i], fahrenheit[i].status).first;
            EXPECT_EQ(found->second, fahrenheit[i].status) << "reading " << 5 + i;
        }

        // With their times, in Kelvin: every reading, i intervals after the first one.
        const std::vector<Reading> kelvin = Download(2, 8, 0, 0xFFFFFFFFu, count + 4, &scale);
        ASSERT_EQ(kelvin.size(), count);
        EXPECT_EQ(scale, 8);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_NEAR(kelvin[i].value, celsius[i].value + 273.15, 0.051) << "reading " << i;
            EXPECT_EQ(kelvin[i].time, After(c.first, int64_t{i} * c.interval)) << "reading " << i;
        }

        // A range that starts inside and ends past the readings is cut to them; its times are those of its own
        // readings (reading n at n intervals), not counted from the range's start.
        const std::vector<Reading> tail = Download(2, 1, count - 3, count + 40, 50);
        ASSERT_EQ(tail.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(tail[i].value, celsius[count - 3 + i].value);
            EXPECT_EQ(tail[i].time, kelvin[count - 3 + i].time);
        }

        // The most recent ones, more than held: all of them, with the same times.
        const std::vector<Reading> recent = Recent(2, 1, count + 50, count + 60);
        ASSERT_EQ(recent.size(), count);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_DOUBLE_EQ(recent[i].value, celsius[i].value) << "reading " << i;
            EXPECT_EQ(recent[i].time, kelvin[i].time) << "reading " << i;
        }

        // The current reading: the status reply's raw byte, the value of a downloaded reading of that byte, in
        // each scale asked.
        const double current = valueOf.at(raw[3]);
        const struct {
            uint16_t unit;
            double value;
        } scales[] = {{1, current}, {2, current * 1.8 + 32.0}, {8, current + 273.15}};
        for (const auto& s : scales) {
            SCOPED_TRACE(s.unit);
            uint16_t unit = 0;
            EXPECT_NEAR(Current(s.unit, unit), s.value, 0.051);
            EXPECT_EQ(unit, s.unit);
        }
    }
}

} // namespace
