#include "tools/Logger4Instrument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The simulated type-4 logger's memory and scenario, through its own requests: the bytes below are written
// out by hand from the logger's layout table, never taken from the simulator's code.
namespace kx::tools::logger4 {
namespace {

Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 3) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string HexOf(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (const uint8_t byte : bytes) {
        std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", byte);
        text += two;
    }
    return text;
}

uint8_t Flip(uint8_t byte) {
    uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (byte & (1 << bit)) {
            out = static_cast<uint8_t>(out | (0x80 >> bit));
        }
    }
    return out;
}

// B3, the payload, the sum of both; the bytes from `from` on (0: none) bit by bit reversed.
Bytes Framed(const Bytes& payload, size_t from = 0) {
    Bytes frame{0xB3};
    unsigned sum = 0xB3;
    for (const uint8_t byte : payload) {
        frame.push_back(byte);
        sum += byte;
    }
    frame.push_back(static_cast<uint8_t>(sum));
    for (size_t i = from == 0 ? frame.size() : from; i < frame.size(); ++i) {
        frame[i] = Flip(frame[i]);
    }
    return frame;
}

Logger4Scenario Scenario(const std::string& text) {
    std::string error;
    const std::optional<Logger4Scenario> scenario = ReadLogger4Scenario(text, error);
    EXPECT_TRUE(scenario) << error << "\n" << text;
    return scenario.value_or(Logger4Scenario{});
}

// A memory read through the framing (reversed after the lead byte both ways): the bytes after the echo.
Bytes Read(Logger4Instrument& logger, uint32_t address, uint8_t length) {
    const bool small = logger.Memory().Ver().major <= 1;
    const Bytes request =
        Framed({0xE9, static_cast<uint8_t>(length + 2),
                static_cast<uint8_t>(small ? 0xA0 | (address >> 8) << 1 : address >> 8), static_cast<uint8_t>(address)},
               1);
    const FrameScan scan = logger.Scan(request);
    EXPECT_EQ(scan.skip, 0u);
    EXPECT_EQ(scan.length, request.size());
    Bytes reply = logger.Respond(request, 0).reply;
    if (reply.size() < 7) {
        ADD_FAILURE() << "no reply at " << address;
        return {};
    }
    for (size_t i = 1; i < reply.size(); ++i) {
        reply[i] = Flip(reply[i]);
    }
    // The echo of the request's head in its plain bit order.
    const Bytes head{0xB3, 0xE9, static_cast<uint8_t>(length + 2), Flip(request[3]), Flip(request[4])};
    EXPECT_EQ(HexOf(Bytes(reply.begin(), reply.begin() + 5)), HexOf(head));
    return Bytes(reply.begin() + 5, reply.end() - 1);
}

// Each layout's configuration region holds every item the scenario sets at its place for the version: texts
// padded with zeros and reversed where the version keeps them so, the password two digits a byte with F after
// the end, numbers high byte first.
TEST(Logger4Memory, EachLayoutHoldsTheItemsAtTheirPlaces) {
    // 2024-03-05 10:07:09 is minute 2196607 (21 84 7F) from 2020 (year offset 30 = 1E).
    const std::string common = "serial 12 34 56 78\npassword \"12\"\ninterval 15\noption-byte 0x21\nyear-offset 30\n"
                               "start 2024-03-05T10:07:09\ntext16 \"Cold room\"\nsensor 0 5\nlimits 0 -50 300\n"
                               "hysteresis 0 15\n";
    struct Case {
        const char* name;
        std::string scenario;
        uint8_t configLength;
        std::vector<std::pair<uint32_t, const char*>> places;
    };
    const Case cases[] = {
        {"1.0: item 16 plain at 32, configured word 0",
         "version 1.0\n",
         48,
         {{0, "12 34 56 78 0F 07 D0 00 00 00 00 00 21 21 84 7F 05 00 00 00 1E 00 00 00 12 FF 00 FF CE 01 2C 0F"},
          {32, "43 6F 6C 64 20 72 6F 6F 6D 00 00 00 00 00 00 00"}}},
        {"1.3: item 16 reversed at 0, configured word 1, capacity 1988",
         "version 1.3\ndelay 30\ntext18 \"Lab\"\nzone-byte 0x3E\n",
         60,
         {{0, "00 00 00 00 00 00 00 6D 6F 6F 72 20 64 6C 6F 43 12 34 56 78 0F 07 C4 00 00"},
          {28, "21 21 84 7F 05 1E 00 00 00 00 1E 00 00 01 12 FF 00 FF CE 01 2C 0F 3E"},
          // Item 18 plain on major 1 at 52.
          {52, "4C 61 62 00 00 00 00 00"}}},
        {"2.0: channel 1 at its own places",
         "version 2.0\ncapacity 4000\nsensor 1 3\nlimits 1 100 200\nhysteresis 1 7\nalarm 1 0x1E 3 0\n"
         "alarm-values 1 0x40 0x50\n",
         96,
         {{32, "12 34 56 78 0F 0F A0 00 00 00 00 00 21 21 84 7F 35"},
          {52, "00"},
          // Channel 1's first alarm threshold (item 6) at 64, where items 20 and 21 lie too.
          {56, "2F 50 00 1E 00 00 0F A0 40 00 12 FF FF CE 01 2C 0F 00 64 00 C8 07"}}},
        {"2.1: texts reversed, the zone byte after channel 1's low limit",
         "version 2.1\ncapacity 8000\ntext18 \"Lab\"\nrecord-text 1\nvariant 2\nsensor 1 9\nlimits 1 -10 10\n"
         "zone-byte 0xC2\ncounter 0x0105 7\npassword-flags 3\nalarm 0 0x12 2 4\nalarm-values 0 0x44 0x55\n",
         96,
         {{16, "00 00 00 00 00 00 00 6D 6F 6F 72 20 64 6C 6F 43 12 34 56 78 0F 1F 40 00 00"},
          {44, "21 21 84 7F 95"},
          // Items 0, 3, 4 and 5 at 50 (bits 3, 4, 5, 2): 0x08 + 0x10 + 0x20 + 0x04; items 1 and 2 at 51.
          {50, "3C 31 55 44"},
          {58, "02 1E 01 05 1F 40 87 E0 12 FF FF CE 01 2C 0F"},
          // The zone byte wins over channel 1's low limit's first byte; its second byte stays.
          {73, "C2 F6 00 0A"},
          {88, "00 00 00 00 00 62 61 4C"}}},
    };
    for (const Case& c : cases) {
        Logger4Instrument logger(Scenario(c.scenario + common), 0);
        EXPECT_EQ(logger.Memory().Config(), c.configLength) << c.name;
        const Bytes config = Read(logger, 0, c.configLength);
        ASSERT_EQ(config.size(), c.configLength) << c.name;
        for (const auto& [address, bytes] : c.places) {
            const Bytes expected = Hex(bytes);
            EXPECT_EQ(HexOf(Bytes(config.begin() + address, config.begin() + address + expected.size())),
                      HexOf(expected))
                << c.name << " at " << address;
        }
    }
}

// Memory sizes by version and memory size word; words that name no capacity still get a memory.
TEST(Logger4Memory, SizesFollowTheVersionAndTheWord) {
    struct Case {
        const char* scenario;
        uint32_t size;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"version 1.1\n", 2048, 2000},
        {"version 1.2\n", 2048, 1990},
        {"version 1.3\n", 2048, 1988},
        {"version 2.0\ncapacity 2000\n", 2048, 2000},
        {"version 2.1\ncapacity 4000\n", 4096, 4000},
        {"version 2.1\ncapacity 8000\n", 8192, 8000},
        {"version 2.1\nmemory-word 3000\n", 4096, 0},
        {"version 2.1\nmemory-word 0\n", 2048, 0},
        {"version 1.4\n", 2048, 1988},
        {"version 3.0\ncapacity 4000\n", 4096, 4000},
    };
    for (const Case& c : cases) {
        const Logger4Instrument logger(Scenario(c.scenario), 0);
        EXPECT_EQ(logger.Memory().Image().size(), c.size) << c.scenario;
        EXPECT_EQ(logger.Memory().Capacity(), c.capacity) << c.scenario;
    }
}

// The identification reply: A0, seconds, the clock's minute count from 1990 + item 42, the delayed start's,
// the option byte, the version, model id and status bits, the two current values; 12 bytes by setting.
TEST(Logger4Instrument, TheIdentificationReplyCarriesClockVersionAndCurrentValues) {
    Logger4Instrument logger(Scenario("version 1.2\nmodel-id 2\nyear-offset 30\nclock 2024-03-05T10:07:09\n"
                                      "delayed-start 2024-03-05T10:00:00\noption-byte 0x21\ncurrent 0x41 0x7F\n"),
                             0);
    // 10:00 is minute 2196600 (21 84 78).
    EXPECT_EQ(HexOf(logger.IdentityPayload(0)), "A0 09 21 84 7F 21 84 78 21 12 22 41 7F");
    EXPECT_EQ(HexOf(logger.Respond(Hex("B3 A0 53"), 0).reply),
              HexOf(Framed(Hex("A0 09 21 84 7F 21 84 78 21 12 22 41 7F"))));
    Logger4Instrument shorter(Scenario("version 2.1\nidentity-length 12\nclock 2024-03-05T10:07:09\n"), 0);
    EXPECT_EQ(shorter.IdentityPayload(0).size(), 12u);
    // A clock before the base year: the count's 24-bit two's complement (one minute before: FF FF FF).
    Logger4Instrument early(Scenario("version 2.1\nyear-offset 30\nclock 2019-12-31T23:59:30\n"), 0);
    const Bytes before = early.IdentityPayload(0);
    EXPECT_EQ(HexOf(Bytes(before.begin() + 1, before.begin() + 5)), "1E FF FF FF");
}

} // namespace
} // namespace kx::tools::logger4
