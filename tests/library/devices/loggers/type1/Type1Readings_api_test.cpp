// The type-1 readings through the loaded library: kx-logger1 in a process of its own, its memory built by its
// own code. Every form of the call (values, with their status, with their times; a range and the most
// recent ones; Celsius, Fahrenheit and Kelvin) gives the same readings, reading i taken i intervals after the
// first one held, each the value of the byte the simulator keeps for it: the bytes the library read are the
// simulator's, in the simulator's order round the ring.
#include "tests/library/devices/loggers/type1/Logger1ApiTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger1api;
namespace sim = kx::tools::logger1;

constexpr uint32_t kRows = 120;

// Unwrapped: a generation-2 logger with two sensors, 120 rows. Wrapped: a generation-4 logger (which keeps
// the wrap option) with a sensor and a counter, a ring of 768 bytes (256 rows of three bytes) written round
// more than once, item 13 at 99.
std::string Scenario(bool wrapped) {
    std::string text = std::string("generation ") + (wrapped ? "4" : "2") +
                       "\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\nserial \"0512-34F\"\n"
                       "channel 0 sensor 1\nlimits 0 -50 150\ninterval 5\nstart 2024-06-02T10:30:00\n";
    if (wrapped) {
        text += "channel 1 counter 1000 1 1 0 0\nmemory-word 0x0300\nwrap 99\nnewest 2024-06-03T08:00:00\n";
    } else {
        text += "channel 1 sensor 2\nlimits 1 100 400\nmemory-word 0x0F00\n";
    }
    const uint32_t rows = wrapped ? 300 : kRows;
    for (uint32_t i = 0; i < rows; ++i) {
        text += "reading " + std::to_string(70 + (i * 37) % 120) + " " + std::to_string(90 + (i * 11) % 80) + "\n";
    }
    return text;
}

class Type1Readings : public Logger1ThroughTheLibrary {
protected:
    // The raw byte of reading i of a channel as the simulator keeps it: unwrapped from the ring's start;
    // wrapped from the row after the write position (item 13) round the ring.
    std::vector<uint8_t> RawBytes(const std::string& text, uint32_t channel, uint32_t count) {
        std::string error;
        const std::optional<sim::Logger1Scenario> scenario = sim::ReadLogger1Scenario(text, error);
        EXPECT_TRUE(scenario) << error;
        if (!scenario) {
            return {};
        }
        const sim::Logger1Memory memory(*scenario);
        const uint32_t config = sim::ConfigAreaSize(scenario->generation);
        const uint32_t ring = memory.Word();
        const uint32_t row = memory.RowBytes();
        const uint32_t oldest = scenario->wrapPosition ? (*scenario->wrapPosition + row) % ring : 0;
        std::vector<uint8_t> raw;
        for (uint32_t i = 0; i < count; ++i) {
            raw.push_back(memory.Image()[config + (oldest + i * row + channel) % ring]);
        }
        return raw;
    }

    std::vector<Reading> Download(uint32_t kind, uint16_t scale, uint32_t channel, uint32_t first, uint32_t last,
                                  uint32_t room, uint16_t* scaleOut = nullptr) {
        KxReadingsRecord record = ReadingsRecord(kind, scale, entries_, room);
        EXPECT_EQ(getReadingsEx(handle, kind, &record, channel, first, last, 0), 1)
            << std::hex << LastError() << " " << Context();
        if (scaleOut != nullptr) {
            *scaleOut = kind == 2 ? record.timedScale : record.scale;
        }
        return Entries(kind, record, entries_);
    }
    std::vector<Reading> Recent(uint32_t kind, uint16_t scale, uint32_t channel, uint32_t count, uint32_t room) {
        KxReadingsRecord record = ReadingsRecord(kind, scale, entries_, room);
        EXPECT_EQ(getRecentEx(handle, kind, &record, channel, count, 0), 1)
            << std::hex << LastError() << " " << Context();
        return Entries(kind, record, entries_);
    }

    std::vector<uint8_t> entries_;
};

TEST_F(Type1Readings, EveryFormGivesTheSimulatorsReadings) {
    port = 63;
    for (const bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "wrapped" : "unwrapped");
        const std::string text = Scenario(wrapped);
        ASSERT_NO_FATAL_FAILURE(Connect(text));

        // The size first: the readings header's count.
        InfoRecords r(2);
        ASSERT_EQ(getInfo(handle, nullptr, nullptr, r.download.data(), 2, r.pointers.data(), nullptr, nullptr, 0), 1)
            << std::hex << LastError() << "\n"
            << LogText();
        const uint32_t count = LoadLE32(r.download.data() + 12);
        EXPECT_EQ(count, wrapped ? 0x300u / 3 - 1 : kRows);
        const uint32_t interval = LoadLE32(r.download.data() + 16);
        std::string error;
        EXPECT_EQ(interval, sim::IntervalSecondsOf(*sim::ReadLogger1Scenario(text, error)));
        const When firstTime = TimeAt(r.download.data() + 20);
        const When expectedFirst =
            wrapped ? After(When{2024, 6, 3, 8, 0, 0}, -int64_t{count - 1} * interval) : When{2024, 6, 2, 10, 30, 0};
        EXPECT_EQ(firstTime, expectedFirst);
        // A record without its array stores nothing and counts what the same call with an array would store.
        KxReadingsRecord none{};
        none.size = sizeof none;
        EXPECT_EQ(getReadingsEx(handle, 0, &none, 0, 0, 0xFFFFFFFFu, 0), 1);
        EXPECT_EQ(none.count, count);

        // The temperature channels (the counter of the wrapped logger has its own tests).
        for (uint32_t channel = 0; channel < (wrapped ? 1u : 2u); ++channel) {
            SCOPED_TRACE(channel);
            const std::vector<uint8_t> raw = RawBytes(text, channel, count);
            uint16_t scale = 0;
            const std::vector<Reading> celsius = Download(0, 1, channel, 0, 0xFFFFFFFFu, count + 4, &scale);
            ASSERT_EQ(celsius.size(), count);
            EXPECT_EQ(scale, 1);
            EXPECT_EQ(entries_[size_t{count} * 8], 0xEE) << "nothing past the readings";
            // Each value is the value of its byte: equal bytes equal values, a higher byte a value no lower.
            std::map<uint8_t, double> valueOf;
            for (uint32_t i = 0; i < count; ++i) {
                const auto found = valueOf.emplace(raw[i], celsius[i].value).first;
                EXPECT_EQ(found->second, celsius[i].value) << "reading " << i << " byte " << int{raw[i]};
            }
            for (auto it = valueOf.begin(); it != valueOf.end() && std::next(it) != valueOf.end(); ++it) {
                EXPECT_LE(it->second, std::next(it)->second) << "byte " << int{it->first};
            }

            // With their status and in Fahrenheit: a range. The limit status of a reading follows from its byte
            // (the limits are the channel's), and every reading is within the limits or past one of them.
            const std::vector<Reading> fahrenheit = Download(1, 2, channel, 5, 14, 16, &scale);
            ASSERT_EQ(fahrenheit.size(), 10u);
            EXPECT_EQ(scale, 2);
            std::map<uint8_t, uint16_t> statusOf;
            for (uint32_t i = 0; i < 10; ++i) {
                EXPECT_NEAR(fahrenheit[i].value, celsius[5 + i].value * 1.8 + 32.0, 0.051) << "reading " << 5 + i;
                const auto found = statusOf.emplace(raw[5 + i], fahrenheit[i].status).first;
                EXPECT_EQ(found->second, fahrenheit[i].status) << "reading " << 5 + i;
                EXPECT_FALSE((fahrenheit[i].status & 0x3) != 0 && (fahrenheit[i].status & 0xC) != 0);
            }

            // With their times and in Kelvin: every reading, i intervals after the first one.
            const std::vector<Reading> kelvin = Download(2, 8, channel, 0, 0xFFFFFFFFu, count + 4, &scale);
            ASSERT_EQ(kelvin.size(), count);
            EXPECT_EQ(scale, 8);
            for (uint32_t i = 0; i < count; ++i) {
                EXPECT_NEAR(kelvin[i].value, celsius[i].value + 273.15, 0.051) << "reading " << i;
                EXPECT_EQ(kelvin[i].time, After(firstTime, int64_t{i} * interval)) << "reading " << i;
            }

            // With their status in Celsius, from both kinds that carry one: the same statuses.
            const std::vector<Reading> statuses = Download(1, 1, channel, 0, 0xFFFFFFFFu, count + 4);
            const std::vector<Reading> timedCelsius = Download(2, 1, channel, 0, 0xFFFFFFFFu, count + 4);
            ASSERT_EQ(statuses.size(), count);
            ASSERT_EQ(timedCelsius.size(), count);
            for (uint32_t i = 0; i < count; ++i) {
                EXPECT_EQ(statuses[i].status, timedCelsius[i].status) << "reading " << i;
            }

            // The most recent ones: the last of the same readings, with the same times; never more than held.
            const std::vector<Reading> recent = Recent(2, 1, channel, 7, 8);
            ASSERT_EQ(recent.size(), 7u);
            for (uint32_t i = 0; i < 7; ++i) {
                EXPECT_DOUBLE_EQ(recent[i].value, celsius[count - 7 + i].value);
                EXPECT_EQ(recent[i].time, kelvin[count - 7 + i].time);
            }
            EXPECT_EQ(Recent(0, 1, channel, count + 50, count + 60).size(), count);
        }
    }
}

// The limit status of a reading says where its value lies against the channel's limits: the same whatever
// scale the values are given in.
TEST_F(Type1Readings, TheLimitStatusDoesNotDependOnTheScale) {
    port = 63;
    ASSERT_NO_FATAL_FAILURE(Connect(Scenario(false)));
    for (uint32_t channel = 0; channel < 2; ++channel) {
        const std::vector<Reading> celsius = Download(1, 1, channel, 0, 0xFFFFFFFFu, kRows + 4);
        const std::vector<Reading> fahrenheit = Download(1, 2, channel, 0, 0xFFFFFFFFu, kRows + 4);
        const std::vector<Reading> kelvin = Download(1, 8, channel, 0, 0xFFFFFFFFu, kRows + 4);
        ASSERT_EQ(celsius.size(), kRows);
        ASSERT_EQ(fahrenheit.size(), kRows);
        ASSERT_EQ(kelvin.size(), kRows);
        for (uint32_t i = 0; i < kRows; ++i) {
            EXPECT_EQ(fahrenheit[i].status, celsius[i].status) << "channel " << channel << " reading " << i;
            EXPECT_EQ(kelvin[i].status, celsius[i].status) << "channel " << channel << " reading " << i;
        }
    }
}

} // namespace
