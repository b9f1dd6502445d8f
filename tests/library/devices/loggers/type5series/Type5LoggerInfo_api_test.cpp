// What an information read of a type-5 or type-9 logger gives through the loaded library: the about record, the
// status record with the supply level and the model name, the option record and the family's 1178-byte record
// (options, flags and their masks, the interval, the selection, the unit, the voltage and the texts), each from
// the configuration kx-logger5 built with its own item table; and the channel descriptors of the extended
// information, with a size that holds their names.
#include "tests/library/devices/loggers/type5series/Logger5ApiTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kx::test::logger5api;

constexpr uint8_t kLogRead = 0xDD;
constexpr uint8_t kWrite = 0x33;

class Type5LoggerInfo : public Logger5ThroughTheLibrary {
protected:
    Type5LoggerInfo() : Logger5ThroughTheLibrary(111) {}
};

double DoubleAt(const uint8_t* at) {
    double value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::string Setting(const char* key, const char* value) {
    return std::string(key) + " " + value + "\n";
}

// Every record of one information read, over a table of loggers: the serial number "5217-398" (item 40's four
// bytes 52 17 03 98), item 7's text in the about and status records, the model name by type, model word and
// memory option, the unit in the option record and the family's record, and that record's fields with the masks
// the hardware version gives (items 8, 10 and 13 only from hardware 3.0 on type 5, 2.0 on type 9; the second
// option's bit 1 likewise). Item 8 is held to 1-600 in the plain mode and, scaled by 0.38, to 3-24903 in the
// scaled mode (item 13 = 1). Nothing is written, and no log is read.
TEST_F(Type5LoggerInfo, RecordsOverOneTableOfLoggers) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string settings;
        const char* modelName;
        uint16_t unit;    // 1 Celsius, 2 Fahrenheit
        uint16_t flags;   // the family's record at 10
        uint16_t options; // at 30
        uint16_t optionsMask;
        uint16_t second; // at 34
        uint16_t secondMask;
        uint32_t interval;
        uint16_t plainLimits[2];
        uint16_t scaledLimits[2];
        uint32_t selection;
        uint16_t count;
    };
    const std::string common = "serial 52 17 03 98\ntext1 \"Kitchen probe\"\ntext7 \"Main kitchen walk-in cooler\"\n"
                               "user-text 0 \"Shift A\"\nuser-text 3 \"Night\"\nsupply 58\n";
    const Case cases[] = {
        // byte 23 0x92: items 9, 14 and 11 set, item 13 0 (bit 2: item 13 is not 1); byte 15 0x14: items 26 and 36
        // set, item 3 clear (bit 0); byte 22 0x90: items 20 and 21.
        {"type 5, hardware 3.0, memory option 1",
         5,
         common + "hardware 3.0\nmodel-word 1\nmemory-option 1\noptions 0x92\nflags 0x14\noptions2 0x90\n"
                  "interval 60\nitem 35 0 2\nitem 2 0 12\n",
         "KF-WO-DAD",
         1,
         0x07,
         0x0F,
         0xFF,
         0x03,
         0x03,
         60,
         {1, 600},
         {3, 24903},
         4,
         12},
        // item 13 = 1 (byte 23 0x20): the scaled mode, 100 x 0.38 = 38; item 10 (0x08): bit 7; item 3 set.
        {"type 5, the scaled mode, Fahrenheit, memory option 2",
         5,
         common + "hardware 3.0\nmodel-word 4\nmemory-option 2\noptions 0x28\nflags 0x08\ninterval 100\n"
                  "unit fahrenheit\n",
         "GAWO",
         2,
         0x00,
         0xC0,
         0xFF,
         0x00,
         0x03,
         38,
         {1, 600},
         {3, 24903},
         1,
         1},
        {"type 5, the scaled mode held at its smallest",
         5,
         common + "hardware 3.0\nmodel-word 2\noptions 0x20\ninterval 5\n",
         "VN-WO",
         1,
         0x01,
         0x40,
         0xFF,
         0,
         0x03,
         3,
         {1, 600},
         {3, 24903},
         1,
         1},
        {"type 5, the plain mode held at its largest",
         5,
         common + "hardware 3.0\nmodel-word 3\ninterval 700\n",
         "AB-WO",
         1,
         0x01,
         0x04,
         0xFF,
         0,
         0x03,
         600,
         {1, 600},
         {3, 24903},
         1,
         1},
        // Hardware 2.0: no item 8, 10 or 13, no second option bit 1, no memory option.
        {"type 5, hardware 2.0",
         5,
         common + "hardware 2.0\nmodel-word 1\noptions 0x92\noptions2 0x90\ninterval 60\n",
         "KF-WO",
         1,
         0x01,
         0x0B,
         0x3B,
         0x01,
         0x01,
         0,
         {0, 0},
         {0, 0},
         1,
         1},
        {"type 9, hardware 2.0, memory option 1",
         9,
         common + "hardware 2.0\nmodel-word 2\nmemory-option 1\noptions 0x01\ninterval 10\n",
         "HA-WO-DAD",
         1,
         0x01,
         0x24,
         0xFF,
         0,
         0x03,
         10,
         {1, 600},
         {3, 24903},
         1,
         1},
        {"type 9, hardware 1.1",
         9,
         common + "hardware 1.1\nmodel-word 1\ninterval 10\nunit fahrenheit\n",
         "HA-WO",
         2,
         0x01,
         0x04,
         0xFF,
         0,
         0x03,
         10,
         {1, 600},
         {3, 24903},
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(std::string("type ") + std::to_string(c.type) + "\n" + c.settings, {c.type}));
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(LoadLE32(about + 4), c.type);
        EXPECT_EQ(Text(about + 8), "5217-398");
        EXPECT_EQ(Text(about + 24), "Main kitchen walk-in cooler");

        InfoRecords r(0);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        const uint8_t* status = r.information.data();
        EXPECT_EQ(LoadLE32(status + at::kFamily), c.type);
        EXPECT_EQ(Text(status + at::kSerial), "5217-398");
        EXPECT_EQ(Text(status + at::kText), "Main kitchen walk-in cooler");
        EXPECT_EQ(Text(status + at::kModelName), c.modelName);
        EXPECT_EQ(LoadLE16(r.timing.data() + at::kOptionUnit), c.unit);

        const uint8_t* info = r.display.data();
        EXPECT_EQ(LoadLE32(info + 4), c.type);
        EXPECT_EQ(LoadLE16(info + at::kFlags), c.flags);
        EXPECT_EQ(LoadLE16(info + at::kFlagsMask), 0x1F);
        EXPECT_EQ(LoadLE16(info + at::kCount), c.count);
        EXPECT_EQ(LoadLE32(info + at::kInterval), c.interval);
        EXPECT_EQ(LoadLE16(info + at::kPlainLimits), c.plainLimits[0]);
        EXPECT_EQ(LoadLE16(info + at::kPlainLimits + 2), c.plainLimits[1]);
        EXPECT_EQ(LoadLE16(info + at::kScaledLimits), c.scaledLimits[0]);
        EXPECT_EQ(LoadLE16(info + at::kScaledLimits + 2), c.scaledLimits[1]);
        EXPECT_EQ(LoadLE16(info + at::kOptions), c.options);
        EXPECT_EQ(LoadLE16(info + at::kOptionsMask), c.optionsMask);
        EXPECT_EQ(LoadLE16(info + at::kSecond), c.second);
        EXPECT_EQ(LoadLE16(info + at::kSecondMask), c.secondMask);
        EXPECT_EQ(LoadLE32(info + at::kSelection), c.selection);
        EXPECT_EQ(LoadLE32(info + at::kSelectionMask), 3u);
        EXPECT_EQ(LoadLE16(info + at::kUnit), c.unit);
        EXPECT_DOUBLE_EQ(DoubleAt(info + at::kVoltage), 58 * 0.05);
        EXPECT_EQ(Text(info + at::kText1), "Kitchen probe");
        EXPECT_EQ(LoadLE16(info + at::kUserTextCount), 4);
        EXPECT_EQ(Text(info + at::kUserText), "Shift A");
        EXPECT_EQ(Text(info + at::kUserText + at::kUserTextStride), "");
        EXPECT_EQ(Text(info + at::kUserText + 3 * at::kUserTextStride), "Night");

        EXPECT_EQ(CountOf(kWrite), 0u) << LogText();
        EXPECT_EQ(CountOf(kLogRead), 0u) << LogText();
    }
}

// The supply level of the status record from the status reply's voltage (byte 5, x 0.05 V) against the
// thresholds items 0, 39 and 25 (low, middle, high): with 2.0, 2.6 and 3.0 V, 100 from 2.8667 V, 75 from 2.45 V,
// then 50, 25 and 0 in steps of a third of the low-to-middle span; the level bit of the status flags is set from 25.
// The family's record carries the voltage and the status reply's supply flag (status bit 0) in its mode bits 0-1.
TEST_F(Type5LoggerInfo, SupplyLevelsFromTheStatusReply) {
    struct Case {
        const char* thresholds;
        uint8_t supply;
        uint8_t statusBits;
        uint16_t level;
    };
    const Case cases[] = {
        {"20 26 30", 58, 1, 100}, // 2.9 V
        {"20 26 30", 56, 1, 75},  // 2.8 V
        {"20 26 30", 50, 1, 75},  // 2.5 V
        {"20 32 40", 57, 0, 50},  // 2.85 V: 50 from 2.8 V, 75 from 2.9 V
        {"20 26 30", 46, 1, 25},  // 2.3 V
        {"20 26 30", 42, 0, 0},   // 2.1 V
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.thresholds) + ", supply " + std::to_string(c.supply));
        ASSERT_NO_FATAL_FAILURE(Connect("type 5\nthresholds " + std::string(c.thresholds) + "\nsupply " +
                                        std::to_string(c.supply) + "\nstatus-bits " + std::to_string(c.statusBits) +
                                        "\n"));
        InfoRecords r(0);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        EXPECT_EQ(LoadLE16(r.information.data() + at::kLevel), c.level);
        EXPECT_EQ(LoadLE16(r.information.data() + at::kStatusFlags) & 1, c.level >= 25 ? 1 : 0);
        EXPECT_DOUBLE_EQ(DoubleAt(r.display.data() + at::kVoltage), c.supply * 0.05);
        EXPECT_EQ(LoadLE16(r.display.data() + at::kModeBits) & 3, c.statusBits);
    }
}

// The extended information of kind 1: one channel descriptor a channel (twelve on type 5, one on type 9), each
// 28 bytes (size, flags 0x03, the unit of item 43, the range in that unit: the same channels' ranges in Celsius
// and Fahrenheit agree, to the channels' single precision; the offset of its name), the names
// after them, two zero bytes at the end. The size answered holds the names: a buffer of that size takes the
// whole group, a byte less gets the size and a count of 0 and nothing written, as does a buffer without room
// for the descriptors or no buffer. Other kinds are not supported (0x20000036).
TEST_F(Type5LoggerInfo, ChannelDescriptorsAndASizeThatHoldsTheirNames) {
    struct Case {
        uint32_t type;
        const char* unit;
        uint32_t count;
        uint16_t unitCode;
    };
    const Case cases[] = {{5, "celsius", 12, 1}, {5, "fahrenheit", 12, 2}, {9, "celsius", 1, 1}};
    std::vector<std::pair<double, double>> celsius; // the type-5 ranges in Celsius
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.unit);
        ASSERT_NO_FATAL_FAILURE(Connect("type " + std::to_string(c.type) + "\n" + Setting("unit", c.unit), {c.type}));
        uint32_t size = 0;
        uint32_t count = 77;
        ASSERT_EQ(getExtendedInfo(handle, c.type, 0, 1, nullptr, 0, &size, &count, 0), 1) << Why();
        EXPECT_EQ(count, 0u);
        ASSERT_GT(size, c.count * 28 + 2) << "the names are counted";

        for (const uint32_t room : {size - 1, c.count * 28 + 1, c.count * 28 + 2}) {
            SCOPED_TRACE(room);
            std::vector<uint8_t> small(room, 0xEE);
            uint32_t smallSize = 0;
            uint32_t smallCount = 77;
            EXPECT_EQ(getExtendedInfo(handle, c.type, 0, 1, small.data(), room, &smallSize, &smallCount, 0), 1)
                << Why();
            EXPECT_EQ(smallSize, size);
            EXPECT_EQ(smallCount, 0u);
            EXPECT_EQ(small, std::vector<uint8_t>(room, 0xEE)) << "nothing written";
        }

        // Room for exactly the size, and a guard byte behind it.
        std::vector<uint8_t> buffer(size + 1, 0xEE);
        uint32_t fullSize = 0;
        ASSERT_EQ(getExtendedInfo(handle, c.type, 0, 1, buffer.data(), size, &fullSize, &count, 0), 1) << Why();
        EXPECT_EQ(fullSize, size);
        ASSERT_EQ(count, c.count);
        EXPECT_EQ(buffer[size], 0xEE) << "nothing past the size";
        uint32_t namesEnd = c.count * 28;
        for (uint32_t i = 0; i < c.count; ++i) {
            SCOPED_TRACE(i);
            const uint8_t* d = buffer.data() + size_t{i} * 28;
            EXPECT_EQ(LoadLE32(d), 28u);
            EXPECT_EQ(d[4] & 3, 3);
            EXPECT_EQ(LoadLE16(d + 6), c.unitCode);
            const double low = DoubleAt(d + 8);
            const double high = DoubleAt(d + 16);
            EXPECT_TRUE(std::isfinite(low) && std::isfinite(high));
            EXPECT_LT(low, high);
            if (c.type == 5 && c.unitCode == 1) {
                celsius.emplace_back(low, high);
            } else if (c.type == 5 && i < celsius.size()) {
                EXPECT_NEAR(low, celsius[i].first * 1.8 + 32, 1e-4) << "the Celsius range in Fahrenheit";
                EXPECT_NEAR(high, celsius[i].second * 1.8 + 32, 1e-4);
            }
            const uint32_t name = LoadLE32(d + 24);
            EXPECT_EQ(name, namesEnd) << "the names one after another behind the descriptors";
            ASSERT_LT(name, size);
            const size_t length = strnlen(reinterpret_cast<const char*>(buffer.data() + name), size - name);
            ASSERT_LT(name + length, size) << "the name ends inside the size";
            EXPECT_GT(length, 0u);
            namesEnd = static_cast<uint32_t>(name + length + 1);
        }
        EXPECT_EQ(namesEnd + 2, size) << "the names and the two closing bytes make up the size";
        EXPECT_EQ(buffer[size - 2], 0);
        EXPECT_EQ(buffer[size - 1], 0);

        for (const uint32_t kind : {2u, 0x100u}) {
            SCOPED_TRACE(kind);
            uint32_t otherSize = 1;
            uint32_t otherCount = 1;
            EXPECT_EQ(getExtendedInfo(handle, c.type, 0, kind, buffer.data(), size, &otherSize, &otherCount, 0), 0);
            EXPECT_EQ(LastError(), kNotSupported) << Why();
            EXPECT_EQ(otherCount, 0u);
        }
        EXPECT_EQ(CountOf(kWrite), 0u);
    }
}

} // namespace
