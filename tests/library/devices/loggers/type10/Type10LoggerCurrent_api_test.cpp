// Current readings and the password of a type-10 logger through the loaded library, kx-logger10 at the far end
// of the line.
//
// Current values: the logger answers tag 112 with the raw values of channels 0 and 1 and tag 128 with the
// third (the custom probe's humidity count). A temperature channel's raw value is a step of its probe's
// sensor table, looked up directly: probe code 3 is the "B" sensor, whose table runs in a straight line from
// -22.2 °C (step 0) to 61.3 °C (step 255), each step rounded to a whole tenth. The custom probe's block
// gives, for a temperature (a segment's key, in tenths of a degree), the counts of 0, 10, ... 100 %RH: at
// the key's temperature a listed count reads its percentage exactly.
//
// The password is item 37, eight bytes at 152; items 15 and 40 (byte 128, bits 7 and 6) are its two switches.
#include "tests/library/devices/loggers/type10/Logger10ApiTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger10api;
namespace sim = kx::tools::logger10;

constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kRefused = 0x20000019;
constexpr uint16_t kTemperature = 8;
constexpr uint16_t kHumidityKind = 2;
constexpr uint16_t kCelsius = 1;
constexpr uint16_t kFahrenheit = 2;
constexpr uint16_t kKelvin = 8;
constexpr uint16_t kHumidity = 4;
constexpr double kFahrenheitFactor = 1.7999999523162842;
constexpr double kKelvinOffset = 273.1499938964844;

double SensorB(uint32_t raw) {
    const uint32_t k = raw < 255 ? raw : 255;
    return std::round(-222 + 835 * static_cast<double>(k) / 255.0) / 10.0;
}

// Three channels: B sensors on channels 0 and 1, the custom probe on channel 2 with segments at 20.0 °C and
// 40.0 °C. Step 129 of the B table is 20.0 °C, step 135 22.0 °C.
std::string Logger(const std::string& current) {
    return "version 2.1\nmodel-id 4\ncapacity 600\nclock 2024-03-06T08:00:00\ninterval 1 minutes\n"
           "start 2024-03-06T07:00:00\nchannel 0 3\nchannel 1 3\nchannel 2 240\ncustom-probe 15 01 24\n"
           "probe-segment 200 0 100 200 300 400 500 600 700 800 900 1000\n"
           "probe-segment 400 10 110 210 310 410 510 610 710 810 910 1010\ngenerate 20 4\ncurrent " +
           current + "\n";
}

class Type10Current : public Logger10ThroughTheLibrary {
protected:
    Type10Current() { port = 93; }

    struct Current {
        uint16_t kind = 0;
        uint16_t unit = 0;
        double value = 0;
    };

    // The current readings of the channels in mask, each asked in `unit`; the mask as answered. The records
    // past those answered stay as they were.
    std::vector<Current> Read(uint32_t& mask, uint16_t unit, int32_t expected = 1) {
        uint8_t records[3 * 24] = {};
        for (int n = 0; n < 3; ++n) {
            kx::platform::StoreLE32(records + 24 * n, 24);
            kx::platform::StoreLE16(records + 24 * n + 6, unit);
            std::memset(records + 24 * n + 16, 0xEE, 8);
        }
        EXPECT_EQ(getCurrentReadings(handle, records, &mask), expected)
            << std::hex << LastError() << " " << Context() << "\n"
            << LogText();
        std::vector<Current> out;
        for (int n = 0; n < 3; ++n) {
            const uint8_t* record = records + 24 * n;
            if (record[16] == 0xEE && record[23] == 0xEE) {
                break;
            }
            Current current;
            current.kind = LoadLE16(record + 4);
            current.unit = LoadLE16(record + 6);
            std::memcpy(&current.value, record + 16, 8);
            out.push_back(current);
        }
        return out;
    }

    size_t CurrentTagReads() const {
        size_t count = 0;
        for (const Heard& entry : Log()) {
            count += entry.command == 0xD0 && entry.line.find("tags=112,128") != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::string Password(uint32_t capacity = 16) {
        char text[16] = {};
        EXPECT_EQ(getPassword(handle, text, 0, capacity), 1) << std::hex << LastError() << " " << Context();
        return text;
    }

    size_t Writes() const { return CountOf(0xE4) + CountOf(0xD8) + CountOf(0xEE); }
};

// Asked twice, the current values are read from the logger twice (a tag read of 112 and 128 each time: the
// logger keeps measuring) and are the scenario's: the two temperatures of tag 112 and the humidity of tag 128
// at channel 0's temperature, on the custom probe's segment of that temperature.
TEST_F(Type10Current, TwiceBothReachTheLine) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger("129 135 500")));
    ASSERT_DOUBLE_EQ(SensorB(129), 20.0);
    ASSERT_DOUBLE_EQ(SensorB(135), 22.0);
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        uint32_t mask = 7;
        const std::vector<Current> current = Read(mask, kCelsius);
        EXPECT_EQ(mask, 7u);
        ASSERT_EQ(current.size(), 3u);
        EXPECT_EQ(current[0].kind, kTemperature);
        EXPECT_EQ(current[0].unit, kCelsius);
        EXPECT_DOUBLE_EQ(current[0].value, 20.0);
        EXPECT_EQ(current[1].kind, kTemperature);
        EXPECT_EQ(current[1].unit, kCelsius);
        EXPECT_DOUBLE_EQ(current[1].value, 22.0);
        EXPECT_EQ(current[2].kind, kHumidityKind);
        EXPECT_EQ(current[2].unit, kHumidity);
        EXPECT_NEAR(current[2].value, 50.0, 1e-9);
        EXPECT_EQ(CurrentTagReads(), static_cast<size_t>(call)) << LogText();
    }
}

// Each temperature in the unit asked (Celsius, Fahrenheit, Kelvin; a unit that is no temperature scale gives
// Celsius, the library's default), steps at both ends of the table and beyond it, and the channels of the mask
// packed from the caller's first record in channel order.
TEST_F(Type10Current, ValuesInEachUnitAndTheChannelsAsked) {
    struct Unit {
        uint16_t asked;
        uint16_t given;
        double (*value)(double celsius);
    };
    const Unit units[] = {
        {kCelsius, kCelsius, [](double c) { return c; }},
        {kFahrenheit, kFahrenheit, [](double c) { return c * kFahrenheitFactor + 32.0; }},
        {kKelvin, kKelvin, [](double c) { return c + kKelvinOffset; }},
        {0, kCelsius, [](double c) { return c; }},
    };
    struct Values {
        uint32_t first, second;
    };
    for (const Values v : {Values{0, 255}, Values{77, 1023}}) {
        SCOPED_TRACE(std::to_string(v.first) + " " + std::to_string(v.second));
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(std::to_string(v.first) + " " + std::to_string(v.second) + " 0")));
        for (const Unit& unit : units) {
            SCOPED_TRACE(unit.asked);
            uint32_t mask = 3;
            const std::vector<Current> current = Read(mask, unit.asked);
            EXPECT_EQ(mask & 3u, 3u);
            ASSERT_GE(current.size(), 2u);
            EXPECT_EQ(current[0].unit, unit.given);
            EXPECT_NEAR(current[0].value, unit.value(SensorB(v.first)), 1e-6);
            EXPECT_EQ(current[1].unit, unit.given);
            EXPECT_NEAR(current[1].value, unit.value(SensorB(v.second)), 1e-6);
        }
        // Channel 1 alone comes back in the first record.
        uint32_t mask = 2;
        const std::vector<Current> second = Read(mask, kCelsius);
        EXPECT_EQ(mask & 1u, 0u);
        EXPECT_NE(mask & 2u, 0u);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_DOUBLE_EQ(second[0].value, SensorB(v.second));
    }
}

// A mask with channels and no records to put them in is refused before anything goes over the line.
TEST_F(Type10Current, AMaskWithoutRecordsIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger("129 135 500")));
    uint32_t mask = 1;
    EXPECT_EQ(getCurrentReadings(handle, nullptr, &mask), 0);
    EXPECT_EQ(LastError(), kBadArgument) << std::hex << LastError();
    EXPECT_EQ(CurrentTagReads(), 0u);
}

// The password as the logger keeps it, cut to the caller's buffer, and its switches (items 40 and 15: bits 0
// and 1 of HasPassword). A buffer of no size is refused.
TEST_F(Type10Current, ThePasswordTheLoggerKeeps) {
    struct Case {
        const char* scenario;
        const char* text;
        int32_t switches;
    };
    const Case cases[] = {
        {"password \"1234\"\npassword-switches 1 0\n", "1234", 2},
        {"password \"ABCDEFGH\"\npassword-switches 0 1\n", "ABCDEFGH", 1},
        {"password \"a b\"\npassword-switches 1 1\n", "a b", 3},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger("129 135 500\n") + c.scenario));
        EXPECT_EQ(Password(), c.text);
        EXPECT_EQ(Password(3), std::string(c.text).substr(0, 2));
        EXPECT_EQ(hasPassword(handle), c.switches);
    }
    char text[8] = {'x'};
    EXPECT_EQ(getPassword(handle, text, 0, 0), 0);
    EXPECT_EQ(LastError(), kBadArgument) << std::hex << LastError();
    EXPECT_EQ(text[0], 'x');
}

// A password set goes to the logger (item 37, padded as the logger keeps texts) with its switches (option bit 0
// item 40, bit 1 item 15), and reads back, from the library and from the logger's saved memory.
TEST_F(Type10Current, APasswordSetIsTheLoggersPassword) {
    struct Case {
        const char* text;
        int16_t length;
        uint32_t which;
        const char* kept;
    };
    const Case cases[] = {
        {"2468", -1, 1, "2468"},
        {"ABCDEFGH", -1, 3, "ABCDEFGH"},
        {"98765", 3, 2, "987"},
        {"", -1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger("129 135 500\npassword \"1234\"\npassword-switches 1 0")));
        ASSERT_EQ(setPassword(handle, c.text, c.length, c.which, 0), 1)
            << std::hex << LastError() << " " << Context() << "\n"
            << LogText();
        EXPECT_EQ(Password(), c.kept);
        EXPECT_EQ(hasPassword(handle), static_cast<int32_t>(c.which));
        EXPECT_GT(CountOf(0xE4), 0u) << "the password is written to the logger's memory";

        const std::optional<sim::Logger10Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger10Memory memory(saved->memory);
        const Bytes& image = memory.Image();
        ASSERT_GE(image.size(), 160u);
        // The logger's text: up to its end or a zero, trailing blanks not part of it.
        std::string stored(image.begin() + 152, image.begin() + 160);
        stored = stored.substr(0, stored.find('\0'));
        stored = stored.substr(0, stored.find_last_not_of(' ') + 1);
        EXPECT_EQ(stored, c.kept);
        EXPECT_EQ(memory.ItemValue(40, 0), c.which & 1u);
        EXPECT_EQ(memory.ItemValue(15, 0), (c.which >> 1) & 1u);
    }
}

// Passwords the logger cannot keep (more than 8 characters) and lengths that are no length are refused with
// their codes before anything is written; the logger and the library keep the password they had.
TEST_F(Type10Current, PasswordsTheLoggerCannotKeepAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger("129 135 500\npassword \"1234\"\npassword-switches 1 0")));
    ASSERT_EQ(Password(), "1234");
    struct Bad {
        const char* text;
        int16_t length;
        uint32_t error;
    };
    const Bad bad[] = {
        {"123456789", -1, kRefused}, {"12345678901234567890123456789012345", -1, kRefused},
        {"1234567890", 9, kRefused}, {"1234", -2, kBadArgument},
        {nullptr, 3, kBadArgument},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text != nullptr ? b.text : "(none)");
        const size_t writes = Writes();
        EXPECT_EQ(setPassword(handle, b.text, b.length, 3, 0), 0);
        EXPECT_EQ(LastError(), b.error) << std::hex << LastError();
        EXPECT_EQ(Writes(), writes) << "nothing written";
        EXPECT_EQ(Password(), "1234");
        EXPECT_EQ(hasPassword(handle), 2);
    }
    const std::optional<sim::Logger10Scenario> saved = SavedState();
    ASSERT_TRUE(saved);
    const sim::Logger10Memory memory(saved->memory);
    EXPECT_EQ(std::string(memory.Image().begin() + 152, memory.Image().begin() + 160), "1234    ");
    EXPECT_EQ(memory.ItemValue(15, 0), 1u);
    EXPECT_EQ(memory.ItemValue(40, 0), 0u);
}

} // namespace
