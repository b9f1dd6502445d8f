#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type1/Logger1Instrument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The simulated type-1 logger's memory and scenario, through its own requests: the bytes below are written
// out by hand from the logger's item table, never taken from the simulator's code.
namespace kx::tools::logger1 {
namespace {

using hextest::Hex;
using hextest::HexOf;
using hextest::SumFramed;

Bytes Framed(const Bytes& payload) {
    return SumFramed(0xA5, payload);
}

Logger1Scenario Scenario(const std::string& text) {
    std::string error;
    const std::optional<Logger1Scenario> scenario = ReadLogger1Scenario(text, error);
    EXPECT_TRUE(scenario) << error << "\n" << text;
    return scenario.value_or(Logger1Scenario{});
}

// A memory read through the framing: the n bytes the reply carries after its echo.
Bytes Read(Logger1Instrument& logger, uint32_t address, uint8_t length, bool small) {
    const Bytes request = Framed({0xF1, length, static_cast<uint8_t>(small ? 0xA0 + 2 * (address / 256) : address >> 8),
                                  static_cast<uint8_t>(address)});
    const FrameScan scan = logger.Scan(request);
    EXPECT_EQ(scan.skip, 0u);
    EXPECT_EQ(scan.length, request.size());
    const Bytes reply = logger.Respond(request, 0).reply;
    if (reply.size() < 6) {
        ADD_FAILURE() << "no reply at " << address;
        return {};
    }
    return Bytes(reply.begin() + 5, reply.end() - 1);
}

// Each generation's configuration and data areas, read as the library reads them, hold every item the
// scenario sets at its place for the generation, with the logger's own sums: item 38 (byte 63) over item 37
// (bytes 64-95), the data-area record's byte 18 over its bytes 0-17.
TEST(Logger1Memory, EachAreaHoldsTheItemsAtTheirPlacesForEachGeneration) {
    // 2024-03-05 10:07:09 is minute 2196607 (21 84 7F) from 2020 (year offset 30 = 1E).
    const std::string common = "serial \"0512-34F\"\npassword \"12\"\ninterval 15\noption-byte 0x21\n"
                               "year-offset 30\nstart 2024-03-05T10:07:09\ndescription \"Cold room\"\n";
    struct Case {
        const char* name;
        std::string scenario;
        std::vector<std::pair<uint32_t, const char*>> config; // address, bytes
        std::vector<std::pair<uint32_t, const char*>> data;   // offset in the data area
    };
    const Case cases[] = {
        {"generation 1.0",
         "generation 1\nrevision 0\nlimits 0 -50 300\nchannel 0 sensor 5\ntime-zone 3600\n",
         {{0, "05 12 03 4F"},
          {4, "0F"},
          {7, "00 00"},
          {9, "21 84 7F"},
          {12, "21"},
          {16, "05"},
          {17, "00 0E 10"},
          {20, "1E"},
          {24, "12 FF"},
          {27, "FF CE 01 2C"},
          {32, "43 6F 6C 64 20 72 6F 6F 6D 20 20 20 20 20 20 20"}},
         {}},
        {"generation 2.1",
         "generation 2\nrevision 1\nchannel 1 range -400 1250\nalarm 0 5 3\n",
         {{0, "05 12 03 4F"},
          {4, "0F"},
          {9, "21 84 7F"},
          {12, "21"},
          {16, "F0"},
          {20, "1E"},
          {24, "12 FF"},
          {32, "43 6F 6C 64 20 72 6F 6F 6D 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"},
          {61, "0F 00 74 20"},
          {72, "FE 70 04 E2 00 00"}},
         {{0, "00 13 01 00 00 00 00 24 00 00 00 00 30 00 00 00 00 00 68"}}},
        {"generation 3.3",
         "generation 3\nrevision 3\nchannel 1 humidity\ncalibration 2005-06-07T00:00:00 1 2 3 0x0405\n"
         "point-table 1 -3 0 10 20 30 40 50 60 70 80 90 100\n",
         {{0, "05 12 03 4F"},
          {5, "0F"},
          {10, "09 21 84 7F"},
          {14, "21"},
          {20, "1E"},
          {24, "12 FF"},
          {61, "0F 00 44"},
          {64, "07 06 05 01 02 03 04 05 00 00 00 00 00 00 00 00 00 00 00 00"},
          {84, "FD 00 0A 14 1E 28 32 3C 46 50 5A 64"}},
         {{0, "00 13 01"}, {18, "14"}}},
        {"generation 4.0",
         "generation 4\nrevision 0\nchannel 1 counter 1000 10 20 7 2\n",
         {{4, "0F"}, {9, "21 84 7F"}, {12, "21"}, {20, "1E"}, {61, "0F 00 11 FF 00 00 00 03 E8 07 00 00 14 00 0A 02"}},
         {{0, "00 13 01"}, {18, "14"}}},
        {"generation 9.0",
         "generation 9\nrevision 0\nlimits 1 -50 300\nitem 54 0 200\n",
         {{0, "05 12 03 4F"},
          {4, "0F"},
          {7, "C8"},
          {11, "09 21 84 7F"},
          {15, "21"},
          {21, "1E"},
          {25, "12 FF"},
          {27, "FF CE 01 2C"},
          {32, "43 6F 6C 64 20 72 6F 6F 6D 20 20 20 20 20 20 20"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Logger1Instrument logger(Scenario(common + c.scenario), 0);
        const bool small = c.data.empty();
        const Bytes config = Read(logger, 0, small ? 48 : 96, small);
        ASSERT_EQ(config.size(), small ? 48u : 96u);
        for (const auto& [address, bytes] : c.config) {
            const Bytes expected = Hex(bytes);
            EXPECT_EQ(HexOf(Bytes(config.begin() + address, config.begin() + address + expected.size())), bytes)
                << "at " << address;
        }
        if (!small) {
            // The default memory word 0x0F00: 4096 bytes, the data area at 4064.
            const Bytes data = Read(logger, 4064, 32, false);
            ASSERT_EQ(data.size(), 32u);
            for (const auto& [offset, bytes] : c.data) {
                const Bytes expected = Hex(bytes);
                EXPECT_EQ(HexOf(Bytes(data.begin() + offset, data.begin() + offset + expected.size())), bytes)
                    << "at data offset " << offset;
            }
        }
    }
}

// Readings: one byte a logged channel (two for a counter, high byte first), channels in order, from the end
// of the configuration area; item 13 counts the bytes. Wrapped (option 7), item 13 is the write position and
// reading 0 starts a row after it; item 80 is the time of the newest reading.
TEST(Logger1Memory, ReadingsFollowTheConfigurationAreaOrWrapAroundTheirRing) {
    Logger1Instrument plain(
        Scenario("generation 4\nrevision 0\nchannel 1 counter 1000 10 20 7 2\nyear-offset 30\n"
                 "start 2024-03-05T10:00:00\ninterval 5\nreading 1 0x0203\nreading 4 0x0506\nreading 7 0x0809\n"),
        0);
    EXPECT_EQ(HexOf(Read(plain, 96, 10, false)), "01 02 03 04 05 06 07 08 09 00");
    EXPECT_EQ(HexOf(Read(plain, 7, 2, false)), "00 09");
    // The newest reading, 10 minutes after the start: minute 2196610, 21 84 82 (item 80 at 13).
    EXPECT_EQ(HexOf(Read(plain, 13, 3, false)), "21 84 82");

    // Generation 2, both channels logged, the memory word 0x0F00 (3840 bytes from 96): a ring of 1920 rows,
    // 1919 readings. 2000 rows written, the write position 100: reading 0 (row 81) at ring offset 102.
    std::string rows;
    for (int i = 0; i < 2000; ++i) {
        rows += "reading " + std::to_string(i % 256) + " " + std::to_string((i / 256) % 256) + "\n";
    }
    Logger1Instrument wrapped(Scenario("generation 2\nrevision 1\nchannel 1 sensor 3\nwrap 100\n" + rows), 0);
    EXPECT_EQ(HexOf(Read(wrapped, 7, 2, false)), "00 64");
    EXPECT_EQ(Read(wrapped, 12, 1, false)[0] & 0x0B, 0x0B) << "option 7 and both channels";
    EXPECT_EQ(HexOf(Read(wrapped, 96 + 100, 6, false)), "50 00 51 00 52 00") << "rows 80, 81 and 82";
    // The newest, row 1999 (CF 07), ends at the write position; the ring of 3840 bytes wraps at its end.
    EXPECT_EQ(HexOf(Read(wrapped, 96 + 98, 2, false)), "CF 07");
    EXPECT_EQ(HexOf(Read(wrapped, 96 + 3838, 2, false)), "9D 07") << "row 1949";
    EXPECT_EQ(HexOf(Read(wrapped, 96, 2, false)), "9E 07") << "row 1950";
}

// The saved state starts a logger with the same memory, identity, clock and counts still to come.
TEST(Logger1Scenario, TheSavedStateStartsTheSameLogger) {
    Logger1Instrument logger(Scenario("generation 3\nrevision 3\nmemory-word 0x1F00\nserial \"0512-34F\"\n"
                                      "clock 2024-03-05T10:07:09\nrecent-count 5 6 7\nreading 9 8\nreading 7 6\n"
                                      "fault F1 3 silence\n"),
                             0);
    const Bytes write = Framed(Hex("F0 03 00 20 41 42 43"));
    ASSERT_EQ(logger.Scan(write).length, write.size());
    EXPECT_EQ(HexOf(logger.Respond(write, 0).reply), "A5 00 A5");
    logger.Respond(Framed(Hex("A2 01")), 0);
    std::string error;
    const std::optional<Logger1Scenario> saved = ReadLogger1Scenario(logger.SavedState(61000), error);
    ASSERT_TRUE(saved) << error;
    Logger1Instrument again(*saved, 0);
    EXPECT_EQ(again.Memory().Image(), logger.Memory().Image());
    EXPECT_EQ(again.Memory().Image().size(), 8192u);
    EXPECT_EQ(again.Memory().Image()[0x20], 'A');
    EXPECT_EQ(again.Clock(0).minute, 8);
    EXPECT_EQ(saved->recentCounts, (std::vector<uint16_t>{6, 7}));
    EXPECT_EQ(saved->faults.size(), 1u);
    EXPECT_EQ(HexOf(again.StatusPayload(0)), HexOf(logger.StatusPayload(61000)));
}

TEST(Logger1Scenario, BadLinesNameTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"generation 5\n", "line 1: generation 5 is not 1, 2, 3, 4 or 9"},
        {"generation 1\nchannel 1 sensor 3\n", "line 2: generation 1 has no sensor channel 1"},
        {"generation 2\nrevision 1\nchannel 1 counter 1 2 3 4 0\n", "line 3: generation 2 has no counter channel 1"},
        {"generation 9\nitem 62 0 5\n", "line 2: item 62 of channel 0 has no place on generation 9 revision 1"},
        {"generation 2\nrevision 0\nitem 17 0 1\n",
         "line 3: item 17 of channel 0 has no place on generation 2 revision 0"},
        {"generation 1\nrevision 1\nitem 76 0 1\n",
         "line 3: item 76 of channel 0 has no place on generation 1 revision 1"},
        {"password \"12a\"\n", "line 1: a password is 0 to 4 digits"},
        {"generation 9\nrevision 0\nlimits 0 1 2\n",
         "line 3: item 62 of channel 0 has no place on generation 9 revision 0"},
        {"generation 3\nrevision 1\nalarm 0 1 1\n",
         "line 3: item 2 of channel 0 has no place on generation 3 revision 1"},
        {"generation 2\nrevision 1\nmemory-word 0xFF00\nalarm 1 1 1\n",
         "line 4: item 2 of channel 1 has no place on generation 2 revision 1"},
        {"generation 4\nalarm-value 0 300\n", "line 2: item 82 of channel 0 has no place on generation 4 revision 1"},
        {"generation 3\nrevision 3\nchannel-text 1 \"RH\"\n",
         "line 3: item 86 of channel 1 has no place on generation 3 revision 3"},
        {"serial \"0512+34F\"\n", "line 1: a serial number is two digits, two hex digits, '-' and three hex digits"},
        {"year-offset 0\nstart 2030-01-01T00:00:00\n", "line 2: start lies outside the minute counts from 1990"},
        {"area 2 00\n", "line 1: area 2 is no memory area: the areas are 1 (after the configuration area), 3 "
                        "(configuration) and 4 (data)"},
        {"generation 1\narea 4 00\n", "line 2: this logger has no data area"},
        {"fault A2 refuse\n", "line 1: only a command with a one-byte reply can be refused"},
        {"reading 1 2 3\n", "line 1: a reading line holds one value for each logged channel (1 or 2)"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(ReadLogger1Scenario(text, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

} // namespace
} // namespace kx::tools::logger1
