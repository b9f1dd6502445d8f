// Current readings and the password of a type-4 logger through the loaded library, kx-logger4 at the far end
// of the line. The current value of the one channel is the identification reply's byte 11, a reading byte like
// any other: sensor code 3 is the fourteen-type set's "B" sensor, whose 256-step table runs in a straight line
// from -22.2 °C (step 0) to 61.3 °C (step 255), each step rounded to a whole tenth. The password is what the
// logger keeps in item 31 as packed digits, high nibble first, F after the last one.
#include "tests/library/devices/loggers/type4/Logger4ApiTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger4api;
namespace sim = kx::tools::logger4;

constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kRefused = 0x20000019;
constexpr uint32_t kCorrupt = 0x20000004;

// The library converts with 1.8 and 273.15 as single-precision numbers.
constexpr double kFahrenheitFactor = 1.7999999523162842;
constexpr double kKelvinOffset = 273.1499938964844;

double Celsius(uint8_t step) {
    const int32_t n = 835 * int32_t{step} - 222 * 255;
    return (n >= 0 ? (2 * n + 255) / 510 : -((-2 * n + 255) / 510)) / 10.0;
}

std::string Logger(const std::string& more) {
    return "version 2.1\ncapacity 2000\nclock 2024-06-03T09:41:27\nsensor 0 3\ninterval 10\n"
           "start 2024-06-02T10:30:00\nreading 10 20 30\n" +
           more;
}

class Type4Current : public Logger4ThroughTheLibrary {
protected:
    Type4Current() { port = 83; }

    struct Current {
        uint16_t kind = 0;
        uint16_t unit = 0;
        double value = 0;
    };

    // The current readings of the channels in mask, each asked in `unit`; the mask as answered. The records
    // past those answered stay as they were.
    std::vector<Current> Read(uint32_t& mask, uint16_t unit) {
        uint8_t records[2 * 24] = {};
        for (int n = 0; n < 2; ++n) {
            kx::platform::StoreLE32(records + 24 * n, 24);
            kx::platform::StoreLE16(records + 24 * n + 6, unit);
            std::memset(records + 24 * n + 16, 0xEE, 8);
        }
        EXPECT_EQ(getCurrentReadings(handle, records, &mask), 1) << std::hex << LastError() << " " << Context();
        std::vector<Current> out;
        for (int n = 0; n < 2; ++n) {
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

    std::string Password(uint32_t capacity = 16) {
        char text[16] = {};
        EXPECT_EQ(getPassword(handle, text, 0, capacity), 1) << std::hex << LastError() << " " << Context();
        return text;
    }
};

// The identification reply's byte 11 in each unit: Celsius to the tenth, the others converted from it; a unit
// that is no temperature scale gives the channel's own (Celsius: the library's parameters). Byte 12 is no
// channel of a one-channel logger: a mask of 3 gives the first channel alone, a mask of 2 nothing.
TEST_F(Type4Current, TheIdentificationsValueInEachUnit) {
    struct Unit {
        uint16_t asked;
        uint16_t given;
        double (*value)(double celsius);
    };
    const Unit units[] = {
        {1, 1, [](double c) { return c; }},
        {2, 2, [](double c) { return c * kFahrenheitFactor + 32.0; }},
        {8, 8, [](double c) { return c + kKelvinOffset; }},
        {0, 1, [](double c) { return c; }},
    };
    for (const uint8_t step : {uint8_t{150}, uint8_t{3}}) {
        SCOPED_TRACE(int{step});
        ASSERT_NO_FATAL_FAILURE(Connect(Logger("current " + std::to_string(step) + " 77\n")));
        for (const Unit& unit : units) {
            SCOPED_TRACE(unit.asked);
            uint32_t mask = 1;
            const std::vector<Current> current = Read(mask, unit.asked);
            EXPECT_EQ(mask, 1u);
            ASSERT_EQ(current.size(), 1u);
            EXPECT_EQ(current[0].kind, 8);
            EXPECT_EQ(current[0].unit, unit.given);
            EXPECT_NEAR(current[0].value, unit.value(Celsius(step)), 1e-9);
        }
        uint32_t mask = 3;
        const std::vector<Current> both = Read(mask, 1);
        EXPECT_EQ(mask, 1u);
        ASSERT_EQ(both.size(), 1u);
        EXPECT_NEAR(both[0].value, Celsius(step), 1e-9);
        mask = 2;
        EXPECT_TRUE(Read(mask, 1).empty());
        EXPECT_EQ(mask, 0u);
    }
    EXPECT_GE(CountOf(0xA0), 2u) << "the logger is asked afresh";
}

// The password as the logger keeps it, cut to the caller's buffer; a buffer of no size refused; texts the
// logger cannot keep refused before anything goes over the line, the logger keeping its password.
TEST_F(Type4Current, PasswordsTheLoggerCannotKeepAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger("password \"1234\"\npassword-flags 1\n")));
    EXPECT_EQ(Password(), "1234");
    EXPECT_EQ(Password(3), "12");
    EXPECT_EQ(hasPassword(handle), 1);
    char text[8] = {'x'};
    EXPECT_EQ(getPassword(handle, text, 0, 0), 0);
    EXPECT_EQ(LastError(), kBadArgument) << std::hex << LastError();
    EXPECT_EQ(text[0], 'x');

    struct Bad {
        const char* text;
        int16_t length;
    };
    const Bad bad[] = {{"A1", -1}, {"12345", -1}, {"12 4", -1}, {"1a", 2}, {"-12", -1}, {"98765", 5}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        const size_t writes = CountOf(0xE0) + CountOf(0xE7) + CountOf(0xF0);
        EXPECT_EQ(setPassword(handle, b.text, b.length, 2, 0), 0);
        EXPECT_EQ(LastError(), kRefused) << std::hex << LastError();
        EXPECT_EQ(CountOf(0xE0) + CountOf(0xE7) + CountOf(0xF0), writes) << "nothing written";
        EXPECT_EQ(Password(), "1234");
        EXPECT_EQ(hasPassword(handle), 1);
    }
    const std::optional<sim::Logger4Scenario> saved = SavedState();
    ASSERT_TRUE(saved);
    const sim::Logger4Memory memory(saved->memory, saved->clock);
    EXPECT_EQ(memory.ItemValue(31, 0), 0x1234u);
    EXPECT_EQ(memory.ItemValue(32, 0), 1u);
    EXPECT_EQ(memory.ItemValue(15, 0), 0u);
}

// A password set goes to the logger as its packed digits with its two options (the digits end at the first
// nibble of F: an empty password ends in the first byte, and the second is left as it was), and reads back.
// The write restarts the logger on the computer's time, counted from the year its offset (item 42) names.
TEST_F(Type4Current, APasswordSetReadsBack) {
    struct Case {
        const char* text;
        int16_t length;
        uint32_t which;
        const char* kept;
        uint16_t stored; // item 31's two bytes, as far as `mask` goes
        uint16_t mask;
    };
    const Case cases[] = {{"987", -1, 2, "987", 0x987F, 0xFFFF},
                          {"98765", 3, 1, "987", 0x987F, 0xFFFF},
                          {"0000", -1, 3, "0000", 0x0000, 0xFFFF},
                          {"5", -1, 1, "5", 0x5F00, 0xFF00},
                          {"", -1, 0, "", 0xFF00, 0xFF00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger("password \"1234\"\npassword-flags 1\n")));
        ASSERT_EQ(setPassword(handle, c.text, c.length, c.which, 0), 1)
            << std::hex << LastError() << " " << Context() << "\n"
            << LogText();
        EXPECT_EQ(Password(), c.kept);
        EXPECT_EQ(hasPassword(handle), static_cast<int32_t>(c.which));

        const std::optional<sim::Logger4Scenario> saved = SavedState();
        const auto now = std::chrono::system_clock::now();
        ASSERT_TRUE(saved);
        const sim::Logger4Memory memory(saved->memory, saved->clock);
        EXPECT_EQ(memory.ItemValue(31, 0).value_or(0) & c.mask, c.stored);
        EXPECT_EQ(memory.ItemValue(32, 0), c.which & 1u);
        EXPECT_EQ(memory.ItemValue(15, 0), (c.which >> 1) & 1u);
        ASSERT_TRUE(saved->clock);
        const int64_t utc = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        EXPECT_NEAR(static_cast<double>(kx::tools::CalendarSeconds(*saved->clock)), static_cast<double>(utc), 60.0)
            << "the logger's clock";
    }
}

// Item 31 as the logger may hold it: digits end at a byte of F0 or more or after a low nibble of F; any other
// nibble of 10 to 14 is a damaged password, read as the library's default one (no product line configured:
// "QUILTA") with its code. A damaged password can be replaced.
TEST_F(Type4Current, PasswordBytesAsStored) {
    struct Case {
        const char* bytes;
        const char* text;
        bool damaged;
    };
    const Case cases[] = {
        {"12 3F", "123", false},   {"F0 12", "", false},      {"4F 12", "4", false},     {"90 09", "9009", false},
        {"A5 00", "QUILTA", true}, {"1C 00", "QUILTA", true}, {"E1 23", "QUILTA", true}, {"12 3A", "QUILTA", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(std::string("item 31 0 bytes ") + c.bytes + "\n")));
        char text[16] = {};
        ASSERT_EQ(getPassword(handle, text, 0, sizeof text), 1) << std::hex << LastError() << " " << Context();
        EXPECT_STREQ(text, c.text);
        if (c.damaged) {
            EXPECT_EQ(LastError(), kCorrupt) << std::hex << LastError();
        }
    }
    // The last logger's damaged password replaced.
    ASSERT_EQ(setPassword(handle, "2468", -1, 1, 0), 1) << std::hex << LastError() << " " << Context();
    EXPECT_EQ(Password(), "2468");
    const std::optional<sim::Logger4Scenario> saved = SavedState();
    ASSERT_TRUE(saved);
    const sim::Logger4Memory memory(saved->memory, saved->clock);
    EXPECT_EQ(memory.ItemValue(31, 0), 0x2468u);
}

} // namespace
