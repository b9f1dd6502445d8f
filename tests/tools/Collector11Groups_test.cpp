#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type11/Collector11Groups.h"
#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/loggers/type3/Logger3Scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The collector's data groups, each a type-3 logger built by kx-logger3's own code: the fixed parts are checked
// against what the type-3 simulator gives for the same scenario, the readings against the ones the scenario
// lists, the checksum against the published check values of CRC-16/KERMIT.
namespace kx::tools::collector11 {
namespace {

using hextest::HexOf;

constexpr uint64_t kNowMs = 1772705229000; // 2026-03-05T10:07:09 UTC

const CalendarDate kClock{2026, 3, 5, 10, 7, 9};

// The type-6 checksum is CRC-16/KERMIT, stored high byte first: "abc" 58 E9, "123456789" 21 89.
TEST(Collector11Groups, TheChecksumGivesThePublishedValues) {
    const std::string abc = "abc";
    EXPECT_EQ(Type6Crc(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()), 0x58E9);
    const std::string check = "123456789";
    EXPECT_EQ(Type6Crc(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x2189);
    EXPECT_EQ(Type6Crc(nullptr, 0), 0);
    // Laid behind a group high byte first: "abc" as a group's readings ends its group in a CRC of the rest.
    std::string error;
    const std::optional<Bytes> group = LayGroup({Bytes(12, 0), {}, {'a', 'b', 'c'}}, true, error);
    ASSERT_TRUE(group) << error;
    const uint16_t crc = Type6Crc(group->data(), group->size() - 2);
    EXPECT_EQ(HexOf(Bytes(group->end() - 2, group->end())),
              HexOf(Bytes{static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)}));
}

struct Built {
    Bytes group;
    Bytes status; // the type-3 simulator's status reply
    Bytes header; // and its header
};

Built Build(const std::string& text, bool checksum = true) {
    Built built;
    std::string error;
    const std::optional<Bytes> group = BuildGroup({text, kNowMs, kClock, checksum}, error);
    EXPECT_TRUE(group) << error << "\n" << text;
    built.group = group.value_or(Bytes{});
    std::optional<logger3::Logger3Scenario> scenario = logger3::ReadLogger3Scenario(text, error);
    EXPECT_TRUE(scenario) << error;
    if (scenario) {
        scenario->clock = scenario->clock.value_or(kClock);
        const logger3::Logger3Instrument logger(*scenario, kNowMs);
        built.status = logger.StatusPayload(kNowMs);
        built.header = logger.Memory().Header();
    }
    return built;
}

std::vector<uint8_t> Listed(size_t count, uint8_t step) {
    std::vector<uint8_t> readings;
    for (size_t i = 0; i < count; ++i) {
        readings.push_back(static_cast<uint8_t>(i * step + 1));
    }
    return readings;
}

std::string ReadingLines(const std::vector<uint8_t>& readings) {
    std::string text;
    for (size_t at = 0; at < readings.size(); at += 20) {
        text += "reading";
        for (size_t i = at; i < std::min(readings.size(), at + 20); ++i) {
            text += " " + std::to_string(readings[i]);
        }
        text += "\n";
    }
    return text;
}

// Kind 1, the length (low byte first) counting the whole group, the status reply after its command byte, the
// header of the layout's length, the readings oldest first and the CRC of all before it; without the checksum the
// group ends with its readings.
TEST(Collector11Groups, AGroupHoldsTheLoggersStatusHeaderAndReadings) {
    const struct {
        const char* firmware;
        size_t header;
    } layouts[] = {{"1.0", 48}, {"1.1", 52}, {"1.3", 52}};
    const std::vector<uint8_t> readings = Listed(45, 3);
    for (const auto& layout : layouts) {
        for (const bool checksum : {true, false}) {
            SCOPED_TRACE(std::string(layout.firmware) + (checksum ? " with" : " without") + " the checksum");
            const Built built =
                Build(std::string("firmware ") + layout.firmware +
                          "\nserial \"M12AB3456\"\ninterval 5\nfirst 2026-03-01T08:00:00\n" + ReadingLines(readings),
                      checksum);
            const Bytes& g = built.group;
            const size_t length = 16 + layout.header + readings.size() + (checksum ? 2 : 0);
            ASSERT_EQ(g.size(), length);
            EXPECT_EQ(g[0], 1);
            EXPECT_EQ(size_t{g[1]} | size_t{g[2]} << 8 | size_t{g[3]} << 16, length);
            ASSERT_EQ(built.status.size(), 13u);
            EXPECT_EQ(built.status[0], 0xA0);
            EXPECT_EQ(HexOf(Bytes(g.begin() + 4, g.begin() + 16)),
                      HexOf(Bytes(built.status.begin() + 1, built.status.end())));
            EXPECT_EQ(built.header.size(), layout.header);
            EXPECT_EQ(HexOf(Bytes(g.begin() + 16, g.begin() + 16 + static_cast<ptrdiff_t>(layout.header))),
                      HexOf(built.header));
            const auto from = g.begin() + 16 + static_cast<ptrdiff_t>(layout.header);
            EXPECT_EQ(Bytes(from, from + static_cast<ptrdiff_t>(readings.size())), readings);
            if (checksum) {
                const uint16_t crc = Type6Crc(g.data(), g.size() - 2);
                EXPECT_EQ(g[g.size() - 2], crc >> 8);
                EXPECT_EQ(g.back(), crc & 0xFF);
            }
        }
    }
}

// A wrapped logger's group keeps the wrapped count (the limit) less one of its newest readings, oldest first, and
// no more than its ring holds (the capacity less one); a count below 2 keeps none.
TEST(Collector11Groups, AWrappedLoggerKeepsItsNewestReadings) {
    const std::vector<uint8_t> readings = Listed(2100, 7); // more than the ring holds on every layout
    const struct {
        const char* firmware;
        size_t header;
        size_t capacity;
        const char* limit;
        size_t kept;
    } cases[] = {
        {"1.1", 52, 1988, "500", 499}, {"1.0", 48, 2000, "65535", 1999}, {"1.3", 52, 1996, "1996", 1995},
        {"1.3", 52, 1996, "1", 0},     {"1.3", 52, 1996, "2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + " limit " + c.limit);
        const Built built = Build(std::string("firmware ") + c.firmware + "\nlimit " + c.limit +
                                  "\nwrap 700\nfirst 2026-01-10T00:00:00\n" + ReadingLines(readings));
        const Bytes& g = built.group;
        ASSERT_EQ(g.size(), 16 + c.header + c.kept + 2);
        const auto from = g.begin() + 16 + static_cast<ptrdiff_t>(c.header);
        EXPECT_EQ(Bytes(from, from + static_cast<ptrdiff_t>(c.kept)),
                  Bytes(readings.end() - static_cast<ptrdiff_t>(c.kept), readings.end()));
        // The header says wrapped (status byte bit 3) and keeps the write position.
        EXPECT_NE(built.header[c.header == 48 ? 12 : 28] & 0x08, 0);
    }
}

// A raw status reply of the logger's scenario stands in for the built one, cut or padded to 12 bytes; a bad type-3
// scenario is refused with its reason.
TEST(Collector11Groups, ARawStatusReplyAndABadScenario) {
    const Built padded = Build("firmware 1.3\nreply A0 A0 01 02 03\n");
    EXPECT_EQ(HexOf(Bytes(padded.group.begin() + 4, padded.group.begin() + 16)), "01 02 03 00 00 00 00 00 00 00 00 00");
    const Built cut = Build("firmware 1.3\nreply A0 A0 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E\n");
    EXPECT_EQ(HexOf(Bytes(cut.group.begin() + 4, cut.group.begin() + 16)), "01 02 03 04 05 06 07 08 09 0A 0B 0C");

    std::string error;
    EXPECT_FALSE(BuildGroup({"firmware 1.3\nno-such-key 1\n", kNowMs, kClock}, error));
    EXPECT_TRUE(error.starts_with("line 2: ")) << error;
}

} // namespace
} // namespace kx::tools::collector11
