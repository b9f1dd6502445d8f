// Current readings and the password of a type-1 logger through the loaded library, kx-logger1 at the far end
// of the line. A current reading of a sensor is the value of the status reply's raw byte for its channel: the
// value a downloaded reading of the same byte has. The password is what the logger keeps as packed digits.
#include "tests/library/devices/loggers/type1/Logger1ApiTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kx::test::logger1api;
namespace sim = kx::tools::logger1;

constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kRefused = 0x20000019;
constexpr uint32_t kCorrupt = 0x20000004;

// Two sensors; reading 0 holds the raw bytes the status reply gives as the current ones (130 and 100),
// reading 1 other bytes.
std::string TwoSensors(const std::string& more = "") {
    return "generation 2\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\nserial \"0512-34F\"\n"
           "channel 0 sensor 1\nchannel 1 sensor 2\ninterval 5\nstart 2024-06-02T10:30:00\nraw-values 130 100\n"
           "reading 130 100\nreading 90 140\n" +
           more;
}

double Value(const uint8_t* record) {
    double value = 0;
    std::memcpy(&value, record + 16, 8);
    return value;
}

class Type1Current : public Logger1ThroughTheLibrary {
protected:
    // The current readings of the channels in mask, each asked in `unit`; the mask as answered.
    std::vector<double> Current(uint32_t& mask, uint16_t unit = 1, std::vector<uint16_t>* kinds = nullptr) {
        uint8_t records[3 * 24] = {};
        for (int n = 0; n < 3; ++n) {
            kx::platform::StoreLE32(records + 24 * n, 24);
            kx::platform::StoreLE16(records + 24 * n + 6, unit);
        }
        EXPECT_EQ(getCurrentReadings(handle, records, &mask), 1) << std::hex << LastError() << " " << Context();
        std::vector<double> values;
        for (int n = 0; n < 2; ++n) {
            if ((mask >> n) & 1) {
                const uint8_t* record = records + 24 * values.size();
                if (kinds != nullptr) {
                    kinds->push_back(LoadLE16(record + 4));
                }
                values.push_back(Value(record));
            }
        }
        return values;
    }
    double Downloaded(uint32_t channel, uint32_t index) {
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(0, 1, entries, 4);
        EXPECT_EQ(getReadingsEx(handle, 0, &record, channel, index, index, 0), 1) << std::hex << LastError();
        const std::vector<Reading> readings = Entries(0, record, entries);
        return readings.empty() ? -999.0 : readings[0].value;
    }
};

// Masks 1 and 3: the records packed in channel order, each the value of its channel's raw byte.
TEST_F(Type1Current, EachMaskGivesItsChannelsPacked) {
    port = 64;
    ASSERT_NO_FATAL_FAILURE(Connect(TwoSensors()));
    const double first = Downloaded(0, 0);
    const double second = Downloaded(1, 0);
    EXPECT_NE(first, Downloaded(0, 1));
    struct Case {
        uint32_t mask;
        std::vector<double> values;
    };
    const Case cases[] = {{1, {first}}, {3, {first, second}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        uint32_t mask = c.mask;
        std::vector<uint16_t> kinds;
        const std::vector<double> values = Current(mask, 1, &kinds);
        EXPECT_EQ(mask, c.mask);
        ASSERT_EQ(values.size(), c.values.size());
        for (size_t n = 0; n < values.size(); ++n) {
            EXPECT_DOUBLE_EQ(values[n], c.values[n]);
            EXPECT_EQ(kinds[n], 8);
        }
    }
    // In Fahrenheit.
    uint32_t mask = 1;
    const std::vector<double> fahrenheit = Current(mask, 2);
    ASSERT_EQ(fahrenheit.size(), 1u);
    EXPECT_NEAR(fahrenheit[0], first * 1.8 + 32.0, 0.051);
}

// A counter's current value is a rate: the count since the last probe (9990 then 20 is 30, the four-digit
// count running round at 10000; 20 then 100 is 80; 100 then 130 is 30) over the whole seconds between the two
// probes, in thousands (scale values 1 and 1, exponent 0).
TEST_F(Type1Current, ACounterCountsRoundTheFourDigits) {
    port = 64;
    ASSERT_NO_FATAL_FAILURE(
        Connect("generation 4\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\n"
                "channel 0 sensor 1\nchannel 1 counter 1000 1 1 0 0\nrecent-count 9990 20 100 130\n"));
    std::vector<double> counts;
    for (int call = 0; call < 4; ++call) {
        // The logger's clock is set to the second: probes a second apart or more (see the note below).
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        uint32_t mask = 3;
        std::vector<uint16_t> kinds;
        const std::vector<double> values = Current(mask, 0, &kinds);
        ASSERT_EQ(values.size(), 2u) << LogText();
        EXPECT_EQ(kinds[1], 4);
        counts.push_back(values[1]);
    }
    EXPECT_EQ(CountOf(0xA2), 4u) << "the probe is asked afresh every time";
    const double differences[] = {30, 80, 30};
    for (int call = 1; call < 4; ++call) {
        SCOPED_TRACE(call);
        ASSERT_GT(counts[call], 0.0);
        const double seconds = differences[call - 1] / 1000.0 / counts[call];
        EXPECT_NEAR(seconds, std::round(seconds), 1e-6) << "whole seconds";
        EXPECT_GE(std::round(seconds), 1.0);
        EXPECT_LE(std::round(seconds), 3.0);
    }
}

// Mask 2 alone: the second channel's record comes first.
TEST_F(Type1Current, TheSecondChannelAlone) {
    port = 64;
    ASSERT_NO_FATAL_FAILURE(Connect(TwoSensors()));
    const double second = Downloaded(1, 0);
    uint32_t mask = 2;
    std::vector<uint16_t> kinds;
    const std::vector<double> values = Current(mask, 1, &kinds);
    EXPECT_EQ(mask, 2u);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_DOUBLE_EQ(values[0], second);
    EXPECT_EQ(kinds[0], 8);
}

// The humidity channel of a generation-3 logger gives its value beside the temperature.
TEST_F(Type1Current, HumidityBesideTheTemperature) {
    port = 64;
    ASSERT_NO_FATAL_FAILURE(Connect("generation 3\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\n"
                                    "channel 0 sensor 1\nchannel 1 humidity\n"
                                    "calibration 2023-05-04T00:00:00 1 0 0 0\nraw-values 130 120\n"));
    uint32_t mask = 3;
    std::vector<uint16_t> kinds;
    const std::vector<double> values = Current(mask, 0, &kinds);
    ASSERT_EQ(values.size(), 2u) << LogText();
    EXPECT_EQ(kinds[0], 8);
    EXPECT_EQ(kinds[1], 2);
    EXPECT_GE(values[1], 0.0);
    EXPECT_LE(values[1], 100.0);
}

// A relative humidity is one value whatever temperature scale the caller asks for: the humidity channel corrects
// its reading by the temperature beside it, taken as the logger measured it, not as the caller's scale shows it.
// The current reading (asked with the temperature and alone) and the downloaded readings of the humidity channel,
// asked in Celsius, Fahrenheit, kelvin and the channel's own scale, each against the same asked in Celsius; the
// temperature beside it converts.
TEST_F(Type1Current, HumidityIsTheSameInEveryScale) {
    port = 64;
    ASSERT_NO_FATAL_FAILURE(Connect("generation 3\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\n"
                                    "option-byte 0x03\ninterval 5\nstart 2024-06-02T10:30:00\n"
                                    "channel 0 sensor 1\nchannel 1 humidity\n"
                                    "calibration 2023-05-04T00:00:00 1 0 0 0\n"
                                    "point-table 0 -3 0 25 50 75 100 125 150 175 200 225 250\n"
                                    "point-table 1 -2 0 24 49 74 99 124 149 174 199 224 249\n"
                                    "raw-values 0x70 0xF0\ngenerate 30 3\n"));
    const auto downloaded = [&](uint32_t channel, uint16_t scale) {
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(0, scale, entries, 40);
        EXPECT_EQ(getReadingsEx(handle, 0, &record, channel, 0, 0xFFFFFFFFu, 0), 1) << std::hex << LastError();
        std::vector<double> values;
        for (const Reading& reading : Entries(0, record, entries)) {
            values.push_back(reading.value);
        }
        return values;
    };
    uint32_t mask = 3;
    const std::vector<double> current = Current(mask, 1);
    ASSERT_EQ(current.size(), 2u) << LogText();
    const std::vector<double> humidity = downloaded(1, 1);
    const std::vector<double> temperature = downloaded(0, 1);
    ASSERT_EQ(humidity.size(), 30u);
    ASSERT_EQ(temperature.size(), 30u);
    struct Case {
        uint16_t scale;
        double (*fromCelsius)(double);
    };
    const Case cases[] = {
        {2, [](double c) { return c * 1.8 + 32.0; }},
        {8, [](double c) { return c + 273.15; }},
        {0, [](double c) { return c; }}, // the channel's own scale: Celsius
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        mask = 3;
        const std::vector<double> values = Current(mask, c.scale);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_NEAR(values[0], c.fromCelsius(current[0]), 0.051);
        EXPECT_DOUBLE_EQ(values[1], current[1]);
        mask = 2;
        const std::vector<double> alone = Current(mask, c.scale);
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_DOUBLE_EQ(alone[0], current[1]) << "the humidity asked alone";
        EXPECT_EQ(downloaded(1, c.scale), humidity);
        const std::vector<double> temperatures = downloaded(0, c.scale);
        ASSERT_EQ(temperatures.size(), temperature.size());
        for (size_t n = 0; n < temperature.size(); ++n) {
            EXPECT_NEAR(temperatures[n], c.fromCelsius(temperature[n]), 0.051) << n;
        }
    }
}

// The password: the logger's packed digits read back; texts the logger cannot keep refused before anything is
// written; a stored password that is no digits read as "9482" with its code; a size of 0 refused.
TEST_F(Type1Current, PasswordsAsTheLoggerKeepsThem) {
    port = 64;
    ASSERT_NO_FATAL_FAILURE(Connect(TwoSensors("password \"1234\"\n")));
    char text[16] = {};
    ASSERT_EQ(getPassword(handle, text, 0, sizeof text), 1) << std::hex << LastError();
    EXPECT_STREQ(text, "1234");
    EXPECT_NE(hasPassword(handle), -1);
    EXPECT_EQ(getPassword(handle, text, 0, 0), 0);
    EXPECT_EQ(LastError(), kBadArgument);

    for (const char* bad : {"A1", "123456", "12 4"}) {
        SCOPED_TRACE(bad);
        const size_t writes = CountOf(0xF0) + CountOf(0xE7);
        EXPECT_EQ(setPassword(handle, bad, -1, 1, 0), 0);
        EXPECT_EQ(LastError(), kRefused) << std::hex << LastError();
        EXPECT_EQ(CountOf(0xF0) + CountOf(0xE7), writes) << "nothing written";
    }
    ASSERT_EQ(getPassword(handle, text, 0, sizeof text), 1);
    EXPECT_STREQ(text, "1234");

    // A new password goes to the logger as its packed digits; the logger's memory holds them.
    ASSERT_EQ(setPassword(handle, "987", -1, 1, 0), 1) << std::hex << LastError() << " " << Context() << "\n"
                                                       << LogText();
    ASSERT_EQ(getPassword(handle, text, 0, sizeof text), 1);
    EXPECT_STREQ(text, "987");
    const std::optional<sim::Logger1Scenario> saved = SavedState();
    ASSERT_TRUE(saved);
    const sim::Logger1Memory memory(*saved);
    EXPECT_EQ(memory.ItemBytes(66, 0), sim::PackedPassword({'9', '8', '7'}));

    // A password stored as bytes no digits make.
    ASSERT_NO_FATAL_FAILURE(Connect(TwoSensors("item 66 0 bytes A5 12\n")));
    ASSERT_EQ(getPassword(handle, text, 0, sizeof text), 1) << std::hex << LastError();
    EXPECT_STREQ(text, "9482");
    EXPECT_EQ(LastError(), kCorrupt) << std::hex << LastError();
}

} // namespace
