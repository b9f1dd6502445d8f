#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/loggers/type1/Logger1Scenario.h"
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/loggers/type4/Logger4Scenario.h"
#include "tools/loggers/type5/Logger5Groups.h"

#include <gtest/gtest.h>

#include <string>

// The data groups of the simulated type-5/9 logger: each is checked against the embedded logger's own
// simulator (its memory and identity reply as that simulator builds them) and against the readings its
// scenario lists, so that the group's layout is the one the library's model must agree with.
namespace kx::tools::logger5 {
namespace {

constexpr uint64_t kNow = 1000;

Bytes Part(const Bytes& bytes, size_t from, size_t count) {
    EXPECT_LE(from + count, bytes.size());
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(from + count));
}

Bytes Build(uint32_t type, const std::string& scenario) {
    std::string error;
    const std::optional<Bytes> group = BuildGroup({type, scenario, kNow}, error);
    EXPECT_TRUE(group) << error;
    return group.value_or(Bytes{});
}

// Kind 1, the length (low byte first) that of the whole group, and the CRC-16/KERMIT of the bytes before it,
// high byte first.
void ExpectFrame(const Bytes& group) {
    ASSERT_GE(group.size(), 6u);
    EXPECT_EQ(group[0], 1);
    EXPECT_EQ(group[1] | group[2] << 8 | group[3] << 16, static_cast<int>(group.size()));
    const uint16_t crc = Crc16Kermit(group.data(), group.size() - 2);
    EXPECT_EQ(group[group.size() - 2], crc >> 8);
    EXPECT_EQ(group[group.size() - 1], crc & 0xFF);
}

// The published check value, and the values of the status requests of both lead bytes.
TEST(Logger5Groups, Crc16KermitCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(Crc16Kermit(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x2189);
    EXPECT_EQ(Crc16Kermit(nullptr, 0), 0);
    const uint8_t status[] = {0x15, 0x11};
    EXPECT_EQ(Crc16Kermit(status, 2), 0xEA21);
}

// Logger1Scenario readings flattened as the logger logs them: one byte a channel value (rows of two channels
// without a counter).
Bytes RowBytes(const std::vector<std::vector<uint16_t>>& rows, size_t first, size_t channels) {
    Bytes bytes;
    for (size_t r = first; r < rows.size(); ++r) {
        for (size_t c = 0; c < channels; ++c) {
            bytes.push_back(static_cast<uint8_t>(c < rows[r].size() ? rows[r][c] : 0));
        }
    }
    return bytes;
}

// A type-1 group, unwrapped and wrapped, with and without the data area: identity, configuration, readings
// (oldest first), data area, each where the layout puts it.
TEST(Logger5Groups, TypeOneGroups) {
    struct Case {
        const char* name;
        std::string scenario;
        uint32_t config;
        bool dataArea;
        size_t channels;
    };
    const std::string common = "year-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-03-05T10:00:00\n";
    const Case cases[] = {
        {"generation 2, two channels, data area",
         "generation 2\nrevision 4\nmemory-word 0x1F00\noption-byte 0x03\nchannel 0 sensor 2\nchannel 1 sensor 3\n"
         "generate 40 11\n" +
             common,
         96, true, 2},
        {"generation 1, one channel, no data area", "generation 1\nrevision 0\nmodel-id 2\ngenerate 24 7\n" + common,
         48, false, 1},
        {"generation 9",
         "generation 9\noption-byte 0x03\nchannel 0 sensor 1\nchannel 1 sensor 4\ngenerate 12 9\n" + common, 48, false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<logger1::Logger1Scenario> scenario = logger1::ReadLogger1Scenario(c.scenario, error);
        ASSERT_TRUE(scenario) << error;
        const logger1::Logger1Instrument logger(*scenario, kNow);
        const Bytes& image = logger.Memory().Image();
        const Bytes group = Build(1, c.scenario);
        ExpectFrame(group);
        const Bytes status = logger.StatusPayload(kNow);
        EXPECT_EQ(Part(group, 4, 12), Part(status, 1, 12));
        EXPECT_EQ(Part(group, 16, c.config), Part(image, 0, c.config));
        const Bytes readings = RowBytes(scenario->readings, 0, c.channels);
        EXPECT_EQ(Part(group, 16 + c.config, readings.size()), readings);
        const size_t tail = c.dataArea ? 32 : 0;
        EXPECT_EQ(group.size(), 16 + c.config + readings.size() + tail + 2);
        if (c.dataArea) {
            EXPECT_EQ(Part(group, group.size() - 34, 32), Part(image, image.size() - 32, 32));
        }
    }
}

// Wrapped: the ring of the memory word's bytes read from one row after the write position, word - c bytes (c
// the channels logged): the newest readings the ring keeps, oldest first; the row at the write position (the
// one before the oldest) is not in the group.
TEST(Logger5Groups, TypeOneWrappedReadingsOldestFirst) {
    const struct {
        const char* options;
        size_t channels;
    } cases[] = {{"option-byte 0x03\nchannel 0 sensor 2\nchannel 1 sensor 2\n", 2},
                 {"option-byte 0x01\nchannel 0 sensor 2\n", 1}};
    for (const auto& c : cases) {
        const std::string text = std::string("generation 2\nrevision 4\nmemory-word 0x0700\n") + c.options +
                                 "wrap 600\ngenerate 2000 3\nclock 2024-03-06T08:00:00\n";
        SCOPED_TRACE(text);
        std::string error;
        const std::optional<logger1::Logger1Scenario> scenario = logger1::ReadLogger1Scenario(text, error);
        ASSERT_TRUE(scenario) << error;
        const Bytes group = Build(1, text);
        ExpectFrame(group);
        // A ring of 0x700 = 1792 bytes: 1792 / c - 1 readings, the last of the 2000.
        const size_t kept = 1792 / c.channels - 1;
        const Bytes readings = RowBytes(scenario->readings, 2000 - kept, c.channels);
        ASSERT_EQ(readings.size(), 1792 - c.channels);
        EXPECT_EQ(Part(group, 16 + 96, readings.size()), readings);
        EXPECT_EQ(group.size(), 16 + 96 + readings.size() + 32 + 2);
    }
    // Without the wrap option (generation 2 revision 1, model id 0) the readings are item 13's bytes as logged, the
    // data area after them.
    const Bytes plain = Build(1, "generation 2\nrevision 1\nmemory-word 0x0700\noption-byte 0x09\ngenerate 10 3\n"
                                 "item 13 0 5\n");
    EXPECT_EQ(plain.size(), 16 + 96 + 5 + 32 + 2u);
}

// A type-4 group: identity, configuration by version, the readings oldest first (wrapped: capacity - 1 of
// them, from one byte after the write position), no data area.
TEST(Logger5Groups, TypeFourGroups) {
    const struct {
        const char* name;
        std::string scenario;
        uint32_t config;
        size_t first; // the first of the scenario's readings in the group
    } cases[] = {
        {"2.0, 100 readings", "version 2.0\ncapacity 4000\ngenerate 100 3\n", 96, 0},
        {"1.3, 40 readings", "version 1.3\ngenerate 40 2\n", 60, 0},
        {"2.1 wrapped, capacity 2000", "version 2.1\ncapacity 2000\nwrap 1500\ngenerate 2500 11\n", 96, 2500 - 1999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.scenario + "clock 2024-03-06T08:00:00\nstart 2024-02-28T00:00:00\nyear-offset 30\n";
        std::string error;
        const std::optional<logger4::Logger4Scenario> scenario = logger4::ReadLogger4Scenario(text, error);
        ASSERT_TRUE(scenario) << error;
        const logger4::Logger4Instrument logger(*scenario, kNow);
        const Bytes group = Build(4, text);
        ExpectFrame(group);
        EXPECT_EQ(Part(group, 4, 12), Part(logger.IdentityPayload(kNow), 1, 12));
        EXPECT_EQ(Part(group, 16, c.config), Part(logger.Memory().Image(), 0, c.config));
        const std::vector<uint8_t>& all = scenario->memory.readings;
        const Bytes readings(all.begin() + static_cast<ptrdiff_t>(c.first), all.end());
        EXPECT_EQ(group.size(), 16 + c.config + readings.size() + 2);
        EXPECT_EQ(Part(group, 16 + c.config, readings.size()), readings);
    }
}

// A `reply` line of the embedded logger stands in for its identity; a scenario its reader refuses, or an
// embedded type other than 1 and 4, builds no group.
TEST(Logger5Groups, IdentityFromARawReplyAndRefusals) {
    const Bytes group = Build(1, "generation 1\nreply A0 A0 01 02 03\n");
    EXPECT_EQ(Part(group, 4, 12), Bytes({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::string error;
    EXPECT_FALSE(BuildGroup({1, "generation 7\n", 0}, error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    EXPECT_FALSE(BuildGroup({4, "generation 2\n", 0}, error));
    EXPECT_NE(error.find("unknown key 'generation'"), std::string::npos) << error;
    EXPECT_FALSE(BuildGroup({2, "", 0}, error));
    EXPECT_EQ(error, "embedded logger type 2 is neither 1 nor 4");
}

} // namespace
} // namespace kx::tools::logger5
