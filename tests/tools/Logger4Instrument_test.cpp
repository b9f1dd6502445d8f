#include "tests/tools/HexBytesTesting.h"
#include "tools/Logger4Instrument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

// The simulated type-4 logger's memory and scenario, through its own requests: the bytes below are written
// out by hand from the logger's layout table, never taken from the simulator's code.
namespace kx::tools::logger4 {
namespace {

using hextest::Flip;
using hextest::Hex;
using hextest::HexOf;
using hextest::SumFramed;

// B3, the payload, the sum of both; the bytes from `from` on (0: none) bit by bit reversed.
Bytes Framed(const Bytes& payload, size_t from = 0) {
    return SumFramed(0xB3, payload, from);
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
        {"version 2.0\ncapacity 2000\n", 3072, 2000},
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

// Without a clock of its own the logger runs on the computer's time, and item 42 counts from a year its
// minute count can hold (one more than 2^24 - 1 minutes after 1990 from late 2021 on).
TEST(Logger4Instrument, WithoutAClockTheYearOffsetFollowsTheComputersTime) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    Logger4Instrument logger(Scenario("version 2.1\n"), 0);
    const uint8_t offset = Read(logger, 59, 1).at(0);
    EXPECT_EQ(offset, utc.tm_year + 1900 - 1990);
    std::tm base{};
    base.tm_year = 90 + offset;
    base.tm_mday = 1;
    const Bytes identity = logger.IdentityPayload(0);
    const int64_t minutes = (int64_t{identity[2]} << 16) | (identity[3] << 8) | identity[4];
    EXPECT_NEAR(static_cast<double>(timegm(&base) + minutes * 60 + identity[1]), static_cast<double>(now), 120.0);
}

// Readings: one byte each, oldest first from the readings region's start, item 13 counting them and item 19
// the latest one's time (the first comes one interval after the start). Wrapped (option 7, bit 3 of the
// option byte): item 13 is the write position of a ring of the region's bytes holding one reading less, the
// oldest one byte after the write position.
TEST(Logger4Memory, ReadingsUnwrappedAndWrapped) {
    Logger4Instrument plain(Scenario("version 2.1\nyear-offset 30\nstart 2024-03-05T10:00:00\ninterval 10\n"
                                     "reading 5 6 7\n"),
                            0);
    // Item 13 at 39, item 19 at 41: 10:30 is minute 2196630 (21 84 96).
    EXPECT_EQ(HexOf(Read(plain, 39, 5)), "00 03 21 84 96");
    EXPECT_EQ(HexOf(Read(plain, 96, 4)), "05 06 07 00");

    // The walk of `generate`: seed = seed x 1103515245 + 12345 (32 bits), the reading is bits 16-23.
    std::vector<uint8_t> walk;
    uint32_t seed = 7;
    for (int i = 0; i < 2500; ++i) {
        seed = seed * 1103515245u + 12345u;
        walk.push_back(static_cast<uint8_t>(seed >> 16));
    }
    Logger4Instrument wrapped(Scenario("version 1.1\nwrap 10\ngenerate 2500 7\n"), 0);
    // Version 1.1: item 13 at 23, the option byte at 28, the region of 2000 bytes from 48.
    EXPECT_EQ(HexOf(Read(wrapped, 23, 2)), "00 0A");
    EXPECT_EQ(Read(wrapped, 28, 1)[0] & 0x08, 0x08);
    const Bytes around = Read(wrapped, 48 + 9, 3);
    // 1999 readings kept, the newest (2499) just before the write position, the oldest kept (501) after it,
    // the one before it (500) at the write position.
    EXPECT_EQ(HexOf(around), HexOf(Bytes{walk[2499], walk[500], walk[501]}));
    EXPECT_EQ(Read(wrapped, 48, 1)[0], walk[2499 - 9]);
}

// Once started, the logger logs the first current value one interval after its start and then one each
// interval of its running clock, after the start delay (item 35) as the memory holds it, until it holds the
// bytes to keep; item 19 follows the latest reading.
TEST(Logger4Instrument, AStartedLoggerLogsAReadingEachInterval) {
    const std::string scenario = "version 2.1\nyear-offset 30\nclock 2024-03-05T10:07:09\ncurrent 0x41 0\n";
    // The clock 10:07:00 (minute 2196607, 21 84 7F), 2 minutes, 3 bytes to keep.
    const Bytes start = Framed(Hex("E0 00 21 84 7F 00 00 00 00 02 00 03"));
    Logger4Instrument logger(Scenario(scenario), 0);
    EXPECT_EQ(HexOf(logger.Respond(start, 0).reply), HexOf(start));
    logger.Accrue(119000);
    EXPECT_EQ(HexOf(Read(logger, 39, 5)), "00 00 00 00 00");
    logger.Accrue(120000);
    EXPECT_EQ(HexOf(Read(logger, 39, 5)), "00 01 21 84 81");
    logger.Accrue(3600000);
    EXPECT_EQ(HexOf(Read(logger, 39, 5)), "00 03 21 84 85");
    EXPECT_EQ(HexOf(Read(logger, 96, 4)), "41 41 41 00");

    // A start delay of 5 minutes written after the start command (item 35 at 49).
    Logger4Instrument delayed(Scenario(scenario), 0);
    delayed.Respond(start, 0);
    EXPECT_EQ(HexOf(delayed.Respond(Framed(Hex("E7 03 00 31 05")), 1000).reply), HexOf(Framed(Hex("E7 03 00 31 05"))));
    delayed.Accrue(120000);
    EXPECT_EQ(HexOf(Read(delayed, 39, 2)), "00 00");
    delayed.Accrue(420000);
    EXPECT_EQ(HexOf(Read(delayed, 39, 5)), "00 01 21 84 86");
}

// The saved state starts a logger in the same place: the same memory byte for byte, the same identification
// reply, and a logging run that goes on as it would have.
TEST(Logger4Instrument, TheSavedStateStartsTheLoggerInTheSamePlace) {
    Logger4Instrument logger(Scenario("version 1.3\nmodel-id 3\nyear-offset 30\nclock 2024-03-05T10:07:09\n"
                                      "current 0x22 0x33\nstatus-bits 1\nidentity-length 12\n"
                                      "bit-reversal after-prefix\nacknowledge status\nfault E9 3 silence\n"
                                      "text16 \"Freezer 2\"\nsensor 0 4\ngenerate 40 3\n"),
                             0);
    logger.Respond(Framed(Hex("E0 00 21 84 7F 00 00 00 00 01 07 C4")), 0);
    logger.Respond(Framed(Hex("E7 04 A0 34 0A 0B")), 0);
    logger.Accrue(180000);
    std::string error;
    const std::optional<Logger4Scenario> saved = ReadLogger4Scenario(logger.SavedState(180000), error);
    ASSERT_TRUE(saved) << error << "\n" << logger.SavedState(180000);
    Logger4Instrument again(*saved, 180000);
    EXPECT_EQ(again.Memory().Image(), logger.Memory().Image());
    EXPECT_EQ(HexOf(again.IdentityPayload(180000)), HexOf(logger.IdentityPayload(180000)));
    EXPECT_EQ(saved->reversal, Reversal::AfterPrefix);
    EXPECT_EQ(saved->acknowledge, Acknowledge::Status);
    ASSERT_EQ(saved->faults.size(), 1u);
    logger.Accrue(600000);
    again.Accrue(600000);
    EXPECT_EQ(again.Memory().Image(), logger.Memory().Image());
    EXPECT_EQ(again.Memory().ItemValue(13, 0), 10u);
}

// A run whose memory filled long ago counts on with the intervals though it logs no more: its saved state reads
// back, to the same memory and a run that goes on as it would have.
TEST(Logger4Instrument, ASavedRunPastAFullMemoryReadsBack) {
    Logger4Instrument logger(Scenario("version 2.1\nyear-offset 30\nclock 2024-03-05T10:07:09\ncurrent 0x41 0\n"), 0);
    // Started at 10:07:00, one minute, 3 bytes to keep; ten days on, 14400 intervals have passed.
    logger.Respond(Framed(Hex("E0 00 21 84 7F 00 00 00 00 01 00 03")), 0);
    const uint64_t tenDays = 10ull * 24 * 3600 * 1000;
    logger.Accrue(tenDays);
    EXPECT_EQ(HexOf(Read(logger, 39, 2)), "00 03");
    std::string error;
    const std::optional<Logger4Scenario> saved = ReadLogger4Scenario(logger.SavedState(tenDays), error);
    ASSERT_TRUE(saved) << error << "\n" << logger.SavedState(tenDays);
    EXPECT_GT(saved->accrued, 8192u);
    Logger4Instrument again(*saved, tenDays);
    EXPECT_EQ(again.Memory().Image(), logger.Memory().Image());
    logger.Accrue(2 * tenDays);
    again.Accrue(2 * tenDays);
    EXPECT_EQ(again.Memory().Image(), logger.Memory().Image());
}

// A scenario the logger cannot be built from names its line and what is wrong.
TEST(Logger4Scenario, BadLinesAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"version 1.0\ndelay 5\n", "line 2: item 35 of channel 0 has no place on version 1.0"},
        {"version 1.3\nlimits 1 0 10\n", "line 2: item 27 of channel 1 has no place on version 1.3"},
        {"version 2.1\nitem 22 0 1\n", "line 2: item 22 of channel 0 has no place on version 2.1"},
        {"capacity 3000\n", "line 1: a capacity is 2000, 4000 or 8000"},
        {"capacity 2000\nmemory-word 4000\n", "line 2: give a capacity or a memory size word, not both"},
        {"area 2 00\n", "line 1: area 2 is no memory area"},
        {"area 3 00 00\narea 3 00\n", ""},
        {"password \"12a\"\n", "line 1: a password is 0 to 4 digits"},
        {"serial 01 02 03\n", "line 1: a serial number is four hex bytes"},
        {"identity-length 11\n", "line 1: the identification reply is 12 or 13 bytes"},
        {"bit-reversal sideways\n", "line 1: bit reversal is after-lead or after-prefix"},
        {"version 2.1\nyear-offset 0\nstart 2030-01-01T00:00:00\n",
         "line 3: start lies outside the minute counts from 1990"},
        {"version 2.1\nwrap 2000\n", "line 2: the write position lies past the readings region"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        const std::optional<Logger4Scenario> scenario = ReadLogger4Scenario(text, error);
        if (std::string(message).empty()) {
            EXPECT_TRUE(scenario) << text << error;
            continue;
        }
        EXPECT_FALSE(scenario) << text;
        EXPECT_EQ(error.substr(0, std::string(message).size()), message) << text;
    }
}

// Raw replies stand in place of the built ones (framed, and reversed where the wire reverses them); refused
// start and closing commands keep their reply's length and spoil its second byte, or give the refusal byte.
TEST(Logger4Instrument, RawRepliesAndRefusals) {
    const Bytes start = Hex("E0 05 00 00 3C 00 00 00 21 02 00 05");
    const Bytes close = Hex("F0 08 01 00 FF");
    struct Case {
        const char* name;
        const char* scenario;
        Bytes request;
        Bytes reply;
    };
    Bytes refusedStart = start;
    refusedStart[1] = 0xFF;
    const Case cases[] = {
        {"a raw identification reply", "reply A0 A0 01 02\n", Hex("A0"), Framed(Hex("A0 01 02"))},
        {"a raw read reply, reversed", "reply E9 E9 03 00 00 77\n", Hex("E9 03 00 00"),
         Framed(Hex("E9 03 00 00 77"), 1)},
        {"a refused start command", "fault E0 refuse\n", start, Framed(refusedStart)},
        {"a refused start command, status byte", "fault E0 refuse 4\nacknowledge status\n", start, Framed(Hex("04"))},
        {"a start command, status byte", "acknowledge status\n", start, Framed(Hex("00"))},
        {"a refused closing command", "fault F0 refuse 2\n", close, Framed(Hex("02"))},
    };
    for (const Case& c : cases) {
        Logger4Instrument logger(Scenario(std::string("version 2.1\n") + c.scenario), 0);
        const Bytes request = Framed(c.request, c.request[0] == 0xE9 ? 1 : 0);
        EXPECT_EQ(HexOf(logger.Respond(request, 0).reply), HexOf(c.reply)) << c.name;
        if (c.request[0] == 0xE0) {
            EXPECT_EQ(logger.LastStart().empty(), std::string(c.scenario).find("refuse") != std::string::npos)
                << c.name;
        }
    }
}

// The builder on its own, from settings no scenario checked (as another simulator hands them over): raw
// bytes are cut to their region, and a write position past the region wraps into it, item 13 keeping it.
TEST(Logger4Memory, TheBuilderTakesUncheckedSettingsAsFarAsTheyGo) {
    Logger4Settings settings;
    settings.version = {2, 1};
    settings.memoryWord = 4000;
    settings.configuration = Bytes(200, 0x5A);
    settings.readingsRaw = Bytes(5000, 0xA5);
    const Logger4Memory raw(settings, std::nullopt);
    ASSERT_EQ(raw.Image().size(), 4096u);
    EXPECT_EQ(raw.Image()[95], 0x5A);
    EXPECT_EQ(raw.Image()[96], 0xA5);
    EXPECT_EQ(raw.Image()[4095], 0xA5);

    settings.configuration.reset();
    settings.readingsRaw.reset();
    settings.wrapPosition = 4002;
    settings.readings = {1, 2, 3};
    const Logger4Memory wrapped(settings, std::nullopt);
    // 4002 is position 2 of the ring of 4000: the newest reading (3) just before it, at 96 + 1, the oldest
    // (1) around the ring's end at 96 + 3999.
    EXPECT_EQ(wrapped.ItemValue(13, 0), 4002u);
    EXPECT_EQ(wrapped.Image()[96 + 3999], 1);
    EXPECT_EQ(HexOf(Bytes(wrapped.Image().begin() + 96, wrapped.Image().begin() + 96 + 3)), "02 03 00");
}

} // namespace
} // namespace kx::tools::logger4
