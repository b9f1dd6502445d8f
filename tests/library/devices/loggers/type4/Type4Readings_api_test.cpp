// The type-4 readings through the loaded library: kx-logger4 in a process of its own, its memory built by its
// own code from the scenario. Each logger's readings are listed in the scenario, oldest first; the library's
// readings are the ones the logger holds (all of them, or round a wrapped ring the newest capacity - 1), each
// the temperature of its byte, and reading i lies i intervals after the first one held, which lies (held - 1)
// intervals before the newest reading's time (item 19).
//
// The expected values are worked out here from the scenario alone. Sensor code 3 is the fourteen-type set's
// "B" sensor, whose 256-step table runs in a straight line from -22.2 °C (step 0) to 61.3 °C (step 255), each
// step rounded to a whole tenth; a one-byte reading is its table step. Scale 1 is Celsius, 2 Fahrenheit, 8
// Kelvin; any other scale asks for the channel's own (Celsius here: the library's parameters say so).
#include "tests/library/devices/loggers/type4/Logger4ApiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger4api;

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Tenths of a degree Celsius of table step `step` of the "B" sensor: -222 + 835 x step / 255 rounded half away
// from zero (no step falls on a half).
int32_t TenthsCelsius(uint8_t step) {
    const int32_t n = 835 * int32_t{step} - 222 * 255;
    return n >= 0 ? (2 * n + 255) / 510 : -((-2 * n + 255) / 510);
}

double Celsius(uint8_t step) {
    return TenthsCelsius(step) / 10.0;
}

// Fahrenheit to the tenth: the tenths are 1.8 x C + 320 = (18 x tenths + 3200) / 10, which never falls on a
// half, since 18 x tenths is even.
double Fahrenheit(uint8_t step) {
    const int32_t n = 18 * TenthsCelsius(step) + 3200;
    return (n >= 0 ? (n + 5) / 10 : -((-n + 5) / 10)) / 10.0;
}

// One logger: its scenario, the readings the library should give (oldest first) and the time of the first.
struct Logger {
    std::string name;
    bool edge = false; // a case of the ring's edges: the calls of kEdgeCalls
    std::string scenario;
    std::vector<uint8_t> held;
    When first{};
    int64_t interval = 0; // seconds
};

// A logger of a version and capacity, sensor "B" with limits of 32.0 and 100.0 °F, `count` readings at
// `minutes` apart whose newest was taken at `newest`; wrapped at a write position or not.
Logger MakeLogger(const std::string& name, const std::string& version, uint32_t capacity, uint32_t count,
                  uint32_t minutes, const When& newest, std::optional<uint32_t> wrap) {
    Logger logger;
    logger.name = name;
    logger.interval = int64_t{minutes} * 60;
    std::string text = "version " + version + "\n";
    if (version[0] == '2') {
        text += "capacity " + std::to_string(capacity) + "\n";
    }
    text += "clock 2024-06-03T09:41:27\nsensor 0 3\nlimits 0 320 1000\ninterval " + std::to_string(minutes) +
            "\nlatest " + DateText(newest) + "\n";
    if (wrap) {
        text += "wrap " + std::to_string(*wrap) + "\n";
    }
    std::vector<uint8_t> all;
    for (uint32_t i = 0; i < count; ++i) {
        // Both ends of the table among a walk over the steps.
        all.push_back(i == 3 ? 0 : i == 4 ? 255 : static_cast<uint8_t>((i * 53 + 7) % 256));
    }
    for (uint32_t i = 0; i < count; i += 20) {
        text += "reading";
        for (uint32_t j = i; j < count && j < i + 20; ++j) {
            text += " " + std::to_string(all[j]);
        }
        text += "\n";
    }
    logger.scenario = text;
    const uint32_t held = wrap ? std::min(count, capacity - 1) : std::min(count, capacity);
    logger.held.assign(all.end() - held, all.end());
    logger.first = After(newest, -int64_t{held - 1} * logger.interval);
    return logger;
}

Logger Edge(Logger logger) {
    logger.edge = true;
    return logger;
}

const std::vector<Logger>& Loggers() {
    static const std::vector<Logger> loggers = {
        MakeLogger("2.1 not wrapped", "2.1", 2000, 150, 10, When{2024, 6, 3, 9, 30, 0}, std::nullopt),
        // Written round more than once: the write position inside the ring, at its start and at its last byte.
        MakeLogger("2.1 wrapped at 700", "2.1", 2000, 2300, 5, When{2024, 6, 3, 8, 0, 0}, 700),
        Edge(MakeLogger("1.2 wrapped at 0", "1.2", 1990, 2100, 1, When{2024, 6, 1, 23, 59, 0}, 0)),
        Edge(MakeLogger("2.0 wrapped at its last byte", "2.0", 4000, 4100, 15, When{2024, 5, 20, 6, 45, 0}, 3999)),
    };
    return loggers;
}

// Every call on the two loggers written round inside the ring or not at all; the ring's edge cases (the write
// position at either end) by the call that gives every reading with its time, and the most recent ones.
const Call kCalls[] = {
    {"all, values in C", Door::Range, 0, 1, 1, 0, kAll},
    {"a range with status in F", Door::Range, 1, 2, 2, 5, 14},
    {"all with times in K", Door::Range, 2, 8, 8, 0, kAll},
    {"a range past the end with times in F", Door::Range, 2, 2, 2, 140, 5000},
    {"no scale: the channel's own", Door::Range, 1, 0, 1, 0, kAll},
    {"the recent 12 with times in C", Door::Recent, 2, 1, 1, 0, 12},
    {"more recent than held in K", Door::Recent, 0, 8, 8, 0, 100000},
    {"plain: a range in F", Door::PlainRange, 0, 2, 2, 3, 40},
    {"plain: the recent 5 in C", Door::PlainRecent, 0, 1, 1, 0, 5},
};
const Call kEdgeCalls[] = {
    {"all with times in C", Door::Range, 2, 1, 1, 0, kAll},
    {"the recent 30 with status in F", Door::Recent, 1, 2, 2, 0, 30},
};

class Type4Readings : public Logger4ThroughTheLibrary {
protected:
    Type4Readings() { port = 82; }

    // The readings one call gives, the scale it answered and the call's result.
    std::vector<Reading> Download(const Call& call, uint16_t& scaleOut, int32_t& result) {
        KxReadingsRecord record = ReadingsRecord(call.kind, call.scale, entries_, 4200);
        result = CallThroughDoor(call, record, 0);
        scaleOut = call.kind == 2 ? record.timedScale : record.scale;
        return Entries(call.kind, record, entries_);
    }

    std::vector<uint8_t> entries_;
};

class Type4ReadingsOf : public Type4Readings, public testing::WithParamInterface<size_t> {};

TEST_P(Type4ReadingsOf, EveryFormGivesTheLoggersReadings) {
    const Logger& logger = Loggers()[GetParam()];
    {
        SCOPED_TRACE(logger.name);
        ASSERT_NO_FATAL_FAILURE(Connect(logger.scenario));
        const auto held = static_cast<uint32_t>(logger.held.size());

        // The readings header first: the count, the interval and the first reading's time.
        InfoRecords r(1);
        ASSERT_EQ(getInfo(handle, nullptr, nullptr, r.download.data(), 1, r.pointers.data(), nullptr, nullptr, 0), 1)
            << std::hex << LastError() << " " << Context();
        EXPECT_EQ(LoadLE32(r.download.data() + 12), held);
        EXPECT_EQ(LoadLE32(r.download.data() + 16), logger.interval);
        EXPECT_EQ(TimeAt(r.download.data() + 20), logger.first);

        for (const Call& call : logger.edge ? std::span<const Call>(kEdgeCalls) : std::span<const Call>(kCalls)) {
            SCOPED_TRACE(call.name);
            // The indexes the call covers.
            uint32_t first = 0;
            uint32_t last = held - 1;
            if (call.door == Door::Range || call.door == Door::PlainRange) {
                first = call.first;
                last = std::min(call.last, held - 1);
            } else if (call.last < held) {
                first = held - call.last;
            }
            uint16_t scale = 0;
            int32_t result = 0;
            const std::vector<Reading> readings = Download(call, scale, result);
            ASSERT_EQ(result, 1) << std::hex << LastError() << " " << Context();
            EXPECT_EQ(scale, call.scaleOut);
            ASSERT_EQ(readings.size(), last - first + 1);
            EXPECT_EQ(entries_[readings.size() * (call.kind == 0   ? 8
                                                  : call.kind == 1 ? 10
                                                                   : 26)],
                      0xEE)
                << "nothing past the readings";
            for (uint32_t i = first; i <= last; ++i) {
                const Reading& reading = readings[i - first];
                const uint8_t step = logger.held[i];
                const double celsius = Celsius(step);
                SCOPED_TRACE("reading " + std::to_string(i) + ", step " + std::to_string(step));
                switch (call.scaleOut) {
                case 1:
                    EXPECT_NEAR(reading.value, celsius, 1e-9);
                    break;
                case 2:
                    EXPECT_NEAR(reading.value, Fahrenheit(step), 1e-9);
                    break;
                default:
                    // 273.15 as a single-precision number lies just below it: every value rounds down to its tenth.
                    EXPECT_NEAR(reading.value, (TenthsCelsius(step) + 2731) / 10.0, 1e-9);
                    break;
                }
                if (call.kind > 0) {
                    // Above the high limit (100.0 F), below the low one (32.0 F: 0 C), whatever the scale.
                    const uint16_t limits = reading.status & 0x000A;
                    EXPECT_EQ(limits, (celsius > 37.7778 ? 0x0002 : 0) | (celsius < 0.0 ? 0x0008 : 0))
                        << "status " << std::hex << reading.status;
                }
                if (call.kind == 2) {
                    EXPECT_EQ(reading.time, After(logger.first, int64_t{i} * logger.interval));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loggers, Type4ReadingsOf, testing::Range(size_t{0}, size_t{4}),
                         [](const testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char c : Loggers()[info.param].name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

// A record without its array stores nothing and counts what the same call with an array would store.
TEST_F(Type4Readings, WithoutAnArrayOnlyTheCount) {
    const Logger& logger = Loggers()[1];
    ASSERT_NO_FATAL_FAILURE(Connect(logger.scenario));
    const auto held = static_cast<uint32_t>(logger.held.size());
    struct Case {
        uint32_t kind;
        bool recent;
        uint32_t first, last;
        uint32_t count;
    };
    const Case cases[] = {{0, false, 0, kAll, held}, {1, false, 10, 19, 10}, {2, true, 0, 25, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.recent ? " recent " : " range ") << c.first << " " << c.last);
        KxReadingsRecord none{};
        none.size = sizeof none;
        none.scale = 1;
        none.timedScale = 1;
        const int32_t result = c.recent ? getRecentEx(handle, c.kind, &none, 0, c.last, 0)
                                        : getReadingsEx(handle, c.kind, &none, 0, c.first, c.last, 0);
        ASSERT_EQ(result, 1) << std::hex << LastError() << " " << Context();
        EXPECT_EQ(none.count, c.count);
    }
}

// The logger has one channel: another index, a kind past 2 and a record without room are refused with the
// code of a bad argument, and nothing is written.
TEST_F(Type4Readings, OnlyChannelZeroAndKnownKinds) {
    ASSERT_NO_FATAL_FAILURE(Connect(Loggers()[0].scenario));
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t channel;
        uint32_t size;
    };
    const Case cases[] = {{"channel 1", 0, 1, sizeof(KxReadingsRecord)},
                          {"kind 3", 3, 0, sizeof(KxReadingsRecord)},
                          {"a record of 8 bytes", 0, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KxReadingsRecord record = ReadingsRecord(c.kind, 1, entries_, 200);
        record.size = c.size;
        EXPECT_EQ(getReadingsEx(handle, c.kind, &record, c.channel, 0, kAll, 0), 0);
        EXPECT_EQ(LastError(), 0x20000013u) << std::hex << LastError();
        EXPECT_EQ(record.count, 0u);
        EXPECT_EQ(entries_[0], 0xEE);
    }
}

} // namespace
