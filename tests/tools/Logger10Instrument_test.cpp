#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type10/Logger10Instrument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The simulated type-10 logger's memory, tags and answers, through its own requests: the bytes below are
// written out by hand from the logger's item table and wire rules, never taken from the simulator's code.
namespace kx::tools::logger10 {
namespace {

using hextest::Hex;
using hextest::HexOf;

// 82, the address byte, the bytes given, and the pair that brings both running sums to 0 modulo 255.
Bytes Framed(const Bytes& inner, uint8_t address = 0) {
    Bytes frame{0x82, address};
    frame.insert(frame.end(), inner.begin(), inner.end());
    unsigned s1 = 0;
    unsigned s2 = 0;
    for (const uint8_t byte : frame) {
        s1 = (s1 + byte) % 255;
        s2 = (s2 + s1) % 255;
    }
    const unsigned c0 = 255 - (s1 + s2) % 255;
    frame.push_back(static_cast<uint8_t>(c0));
    frame.push_back(static_cast<uint8_t>(255 - (s1 + c0) % 255));
    return frame;
}

// A request's command, its body's count and the body.
Bytes Request(uint8_t command, const Bytes& body) {
    Bytes inner{command, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    inner.insert(inner.end(), body.begin(), body.end());
    return Framed(inner);
}

Logger10Scenario Scenario(const std::string& text) {
    std::string error;
    const std::optional<Logger10Scenario> scenario = ReadLogger10Scenario(text, error);
    EXPECT_TRUE(scenario) << error << "\n" << text;
    return scenario.value_or(Logger10Scenario{});
}

// The reply to a request, its frame checked and taken off: the command, the count and the body; empty for none.
Bytes Ask(Logger10Instrument& logger, const Bytes& request, uint64_t nowMs = 0) {
    const Bytes reply = logger.Respond(request, nowMs).reply;
    if (reply.empty()) {
        return {};
    }
    const Bytes inner(reply.begin() + 2, reply.end() - 2);
    EXPECT_EQ(HexOf(reply), HexOf(Framed(inner)));
    return inner;
}

// The bytes a memory read gives (the reply's head checked: E9, L + 6, the six request bytes).
Bytes Read(Logger10Instrument& logger, uint8_t select, uint32_t address, uint16_t length) {
    const Bytes six{0x01,
                    select,
                    static_cast<uint8_t>(address >> 8),
                    static_cast<uint8_t>(address),
                    static_cast<uint8_t>(length >> 8),
                    static_cast<uint8_t>(length)};
    const Bytes inner = Ask(logger, Request(0xE8, six));
    if (inner.size() != 9u + length) {
        ADD_FAILURE() << "no reply to the read at " << address;
        return {};
    }
    EXPECT_EQ(HexOf(Bytes(inner.begin(), inner.begin() + 9)),
              HexOf(Bytes{0xE9, static_cast<uint8_t>((length + 6) >> 8), static_cast<uint8_t>(length + 6), six[0],
                          six[1], six[2], six[3], six[4], six[5]}));
    return Bytes(inner.begin() + 9, inner.end());
}

Bytes Config(Logger10Instrument& logger) {
    Bytes config;
    for (uint32_t at = 0; at < 768; at += 192) {
        const Bytes piece = Read(logger, 0xA0, at, 192);
        config.insert(config.end(), piece.begin(), piece.end());
    }
    return config;
}

std::string At(const Bytes& bytes, size_t address, size_t length) {
    return HexOf(Bytes(bytes.begin() + static_cast<ptrdiff_t>(address),
                       bytes.begin() + static_cast<ptrdiff_t>(address + length)));
}

// Every setting at its place in the 768-byte configuration memory, read in four pieces of 192 bytes.
TEST(Logger10Memory, TheConfigurationHoldsEachItemAtItsPlace) {
    Logger10Instrument logger(
        Scenario("version 2.1\nserial 05 1A 2B 3C\nmemory-size 5\ncapacity 2000\nchannel 0 3\nchannel 1 7\n"
                 "interval 30 seconds\nstart-delay 15\noptions 0x91\nstart-flags 0x20\nstart 2024-03-05T10:07:09\n"
                 "zone -2 daylight\nscale fahrenheit\npassword \"4711\"\npassword-switches 1 0\ntext \"Cold room\"\n"
                 "name 0 \"Probe A\"\nname 1 \"Air\"\nlimits 0 100 900\nalarm 0 0x3C 3 2\ndisplay 0 0x0B\n"
                 "scale-limits 0 -50 300 350\nbattery 81000000 1000 500\nconfigured 2024-01-02T03:04:05\n"
                 "resolution 1\n"),
        0);
    const Bytes config = Config(logger);
    ASSERT_EQ(config.size(), 768u);
    const std::pair<size_t, const char*> places[] = {
        {8, "05 1A 2B 3C"},
        // 16 item 11, 17 the enabled bits (channel 0 bit 0, channel 1 bit 1), 18 the unit (1: seconds), 19 the
        // interval, 20 the start delay.
        {16, "00 03 01 1E 0F"},
        // 23 the capacity, 27 the slots to use (two channels: 2 x 1000), 29 the memory size code.
        {23, "07 D0 00 00 07 D0 05"},
        // 34 the write position and 36 the latest reading: none yet.
        {34, "00 00 00 00 00 00"},
        // 40 the start flags; 42 the start packed: 24 << 26 | 3 << 22 | 5 << 17 | 10 << 12 | 7 << 6 | 9.
        {40, "20 00 60 CA A1 C9"},
        {48, "03 07 00"},
        // 56 options, 57 channel 0's display bits, 59 its alarm bits, 60 second count - 1, 61 first count - 1,
        // 62 the raw high limit, 64 the raw low limit.
        {56, "91 0B 00 3C 01 02 03 84 00 64"},
        // Channels without limits: the high limit FFFF.
        {76, "FF FF 00 00"},
        {90, "FF FF 00 00"},
        // 112 rated battery count, 116 used, 120 at the last configuration, 124 its date packed.
        {112, "04 D3 F6 40 00 00 03 E8 00 00 01 F4 60 44 31 05"},
        // 128: password switch (0x80), Fahrenheit (0x20); 129 present bits; 131 the zone: valid, daylight, -2.
        {128, "A0 03 00 FE"},
        {134, "FF CE 01 2C 01 5E"},
        {152, "34 37 31 31 20 20 20 20"},
        {160, "43 6F 6C 64 20 72 6F 6F 6D 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"},
        // Names run downwards: channel 1 at 192, channel 0 at 200.
        {192, "41 69 72 20 20 20 20 20 50 72 6F 62 65 20 41 20"},
        {208, "01"},
    };
    for (const auto& [address, bytes] : places) {
        EXPECT_EQ(At(config, address, Hex(bytes).size()), bytes) << "at " << address;
    }
    EXPECT_EQ(logger.Memory().Image().size(), 8192u); // 768 + 4000 bytes in one chip of 8192
}

// Reading slot i lies at 768 + 2i, most significant byte first; a wrapped memory is a ring of the slots to use
// with the newest slot just before the write position; `generate` gives a repeatable walk for every enabled
// channel.
TEST(Logger10Memory, ReadingSlotsUnwrappedAndWrapped) {
    Logger10Instrument plain(Scenario("capacity 100\nstart 2024-03-05T10:00:00\ninterval 10 minutes\n"
                                      "reading 0x0102 0x0304 0x0506\n"),
                             0);
    EXPECT_EQ(HexOf(Read(plain, 0xA0, 768, 8)), "01 02 03 04 05 06 00 00");
    // Write position 3; the latest reading 30 minutes after the start: 10:30:00 packed.
    EXPECT_EQ(HexOf(Read(plain, 0xA0, 34, 6)), "00 03 60 CA A7 80");

    Logger10Instrument wrapped(Scenario("capacity 10\nwrap 3\nreading 1 2 3 4 5 6 7 8 9 10 11 12\n"), 0);
    // Ten slots: 12 at slot 2, 11 at 1, 10 at 0, 9 at 9, ... 3 at 3 (the oldest kept at the write position).
    EXPECT_EQ(HexOf(Read(wrapped, 0xA0, 768, 20)), "00 0A 00 0B 00 0C 00 03 00 04 00 05 00 06 00 07 00 08 00 09");
    EXPECT_EQ(wrapped.Status() & 0x08, 0x08);
    EXPECT_EQ(HexOf(Read(wrapped, 0xA0, 40, 1)), "10"); // the ring flag of the start flags

    // Three channels: 4 readings each, 12 slots, of seed x 1103515245 + 12345, bits 16-31 under 0x3FF.
    std::vector<uint16_t> walk;
    uint32_t seed = 9;
    for (int i = 0; i < 12; ++i) {
        seed = seed * 1103515245u + 12345u;
        walk.push_back(static_cast<uint16_t>((seed >> 16) & 0x3FF));
    }
    Logger10Instrument three(Scenario("capacity 30\nchannel 1 1\nchannel 2 240\ncustom-probe 01 01 24\n"
                                      "generate 4 9\n"),
                             0);
    const Bytes slots = Read(three, 0xA0, 768, 24);
    for (size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ((slots[2 * i] << 8 | slots[2 * i + 1]), walk[i]) << "slot " << i;
    }
    EXPECT_EQ(HexOf(Read(three, 0xA0, 27, 2)), "00 1E"); // slots to use: 3 x (30 / 3)
}

// The custom-probe block: 01, its length 6 + 24 x segments + 2, the calibration day, month and year, the
// segment count, the segments (a key and 11 values), the check pair; its address in item 28 of the channel.
TEST(Logger10Memory, TheCustomProbeBlock) {
    Logger10Instrument logger(Scenario("capacity 100\nchannel 1 240\ncustom-probe 15 03 24\n"
                                       "probe-segment 0x1234 0 1 2 3 4 5 6 7 8 9 10\n"),
                              0);
    // 768 + 200 = 968, rounded up to 128: 1024 (0x0400), at channel 1's item 28 (82).
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 82, 2)), "04 00");
    const Bytes block = Read(logger, 0xA0, 0x400, 128);
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(At(block, 0, 8), "01 20 15 03 24 01 12 34");
    EXPECT_EQ(At(block, 28, 2), "00 0A");
    // Both running sums over the 32 bytes end at 0; the rest is 0.
    unsigned s1 = 0;
    unsigned s2 = 0;
    for (size_t i = 0; i < 32; ++i) {
        s1 = (s1 + block[i]) % 255;
        s2 = (s2 + s1) % 255;
    }
    EXPECT_EQ(s1, 0u);
    EXPECT_EQ(s2, 0u);
    EXPECT_EQ(At(block, 32, 4), "00 00 00 00");
}

// The select byte names the chip (bits 1-3) of 256 << n bytes; a read that runs past its chip's end goes on at
// the same chip's start; a chip the memory lacks, or a select byte of another form, is not answered.
TEST(Logger10Instrument, ReadsComeFromTheChipTheSelectByteNames) {
    std::string scenario = "memory-size 0\ncapacity 500\nreading";
    for (int i = 0; i < 500; ++i) {
        scenario += " " + std::to_string(0x1000 + i);
    }
    // 768 + 1000 bytes: seven chips of 256.
    Logger10Instrument logger(Scenario(scenario + "\n"), 0);
    EXPECT_EQ(logger.Memory().Image().size(), 1792u);
    // Slot 0 at 768, the start of chip 3 (A6); slot 127 at 1022.
    EXPECT_EQ(HexOf(Read(logger, 0xA6, 0x300, 4)), "10 00 10 01");
    EXPECT_EQ(HexOf(Read(logger, 0xA6, 0x3FE, 4)), "10 7F 10 00");
    // The chip in the select byte wins over the address's high bits: chip 4 (A8) at offset 0xFE is slot 255.
    EXPECT_EQ(HexOf(Read(logger, 0xA8, 0x3FE, 2)), "10 FF");
    // Chip 0 at offset 29: the memory size code.
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 0x31D, 1)), "00");
    struct Unanswered {
        const char* name;
        const char* body;
        const char* fault;
    };
    const Unanswered cases[] = {
        {"chip 7 of seven", "01 AE 00 00 00 04", "no chip 7, unanswered"},
        {"a select byte of another form", "01 A1 00 00 00 04", "bad select byte, unanswered"},
        {"a read of 0 bytes", "01 A0 00 00 00 00", "bad read length, unanswered"},
        {"a read of 257 bytes", "01 A0 00 00 01 01", "bad read length, unanswered"},
        {"not 01 first", "02 A0 00 00 00 04", "bad read, unanswered"},
        {"five bytes", "01 A0 00 00 04", "bad read, unanswered"},
    };
    for (const Unanswered& c : cases) {
        const LoggerAnswer answer = logger.Respond(Request(0xE8, Hex(c.body)), 0);
        EXPECT_TRUE(answer.reply.empty()) << c.name;
        EXPECT_EQ(answer.log.fault, c.fault) << c.name;
    }
}

// The identification reply: A1 00 05, the version (major << 4 | minor), the model id, the status (bit 3: the
// memory has wrapped), 0, the check flag in bit 0.
TEST(Logger10Instrument, TheIdentificationReply) {
    Logger10Instrument logger(Scenario("version 1.1\nmodel-id 27\nstatus 0x90\ncheck-flag 1\n"), 0);
    EXPECT_EQ(HexOf(logger.Respond(Hex("82 00 A0 00 00 6E 6E"), 0).reply), "82 00 A1 00 05 11 1B 90 00 01 60 B8");
    Logger10Instrument wrapped(Scenario("version 2.3\nstatus 0x02\ncapacity 10\nwrap 4\n"), 0);
    EXPECT_EQ(HexOf(Ask(wrapped, Request(0xA0, {}))), "A1 00 05 23 00 0A 00 00");
    // A raw reply in place of the built one, framed: a 0xA1 block of 7 bytes.
    Logger10Instrument raw(Scenario("reply A0 A1 00 04 20 00 00 00\n"), 0);
    EXPECT_EQ(HexOf(Ask(raw, Request(0xA0, {}))), "A1 00 04 20 00 00 00");
}

// Tag reads: per tag the tag, its value's length and the value, sized by tag and version (tag 33 a count of
// minutes to the start from 1.1 and 2.x on, the start's time bytes on 1.0).
TEST(Logger10Instrument, TagRepliesBySizeAndVersion) {
    const std::string common = "clock 2024-03-05T10:07:09\nstart 2024-03-05T12:00:00\nstart-flags 0x34\n"
                               "current 0x0320 0x0155 0x0A0B 455\n";
    struct Case {
        const char* version;
        const char* extra;
        std::string tag33;
        std::string tag80;
    };
    // 12:00:00 is 112 minutes 51 seconds ahead: 113 minutes (71) rounded up.
    const Case cases[] = {
        {"1.0", "", "21 07 00 00 00 0C 05 03 18", "50 04 00 00 00 00"},
        {"1.1", "", "21 04 00 00 00 71", "50 04 00 00 00 00"},
        {"2.0", "battery 81000000 1000\n", "21 04 00 00 00 71", "50 04 00 00 03 E8"},
    };
    for (const Case& c : cases) {
        Logger10Instrument logger(Scenario(std::string("version ") + c.version + "\n" + c.extra + common), 0);
        const std::string records =
            "20 07 00 09 07 0A 05 03 18 " + c.tag33 + " 22 01 34 24 01 00 " + c.tag80 +
            " 70 04 03 20 01 55 80 02 0A 0B 88 02 01 C7 81 01 00 23 07 00 00 00 00 00 00 00 07 00";
        const size_t total = Hex(records).size();
        const Bytes reply = Ask(logger, Request(0xD0, Hex("20 21 22 24 50 70 80 88 81 23 07")));
        EXPECT_EQ(HexOf(reply), HexOf(Bytes{0xD1, 0x00, static_cast<uint8_t>(total)}) + " " + records) << c.version;
        EXPECT_EQ(logger.Respond(Request(0xD0, Hex("20")), 0).log.words, "tags=32") << c.version;
    }
    // A raw tag value stands in place of the built one, whatever its length.
    Logger10Instrument raw(Scenario("tag 112 01 02 03\n"), 0);
    EXPECT_EQ(HexOf(Ask(raw, Request(0xD0, Hex("70")))), "D1 00 05 70 03 01 02 03");
}

// Memory writes are stored (a write that runs past its 64-byte page goes on at the page's start) and answered
// E5 00 06 and the six bytes of the request's head.
TEST(Logger10Instrument, MemoryWritesAreStored) {
    Logger10Instrument logger(Scenario("version 2.0\n"), 0);
    EXPECT_EQ(HexOf(logger.Respond(Hex("82 00 E4 00 08 01 A0 00 10 00 02 4F 4B D6 6B"), 0).reply),
              "82 00 E5 00 06 01 A0 00 10 00 02 A7 36");
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 16, 2)), "4F 4B");
    EXPECT_EQ(HexOf(Ask(logger, Request(0xE4, Hex("01 A0 00 3E 00 04 11 22 33 44")))), "E5 00 06 01 A0 00 3E 00 04");
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 62, 2)), "11 22");
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 0, 2)), "33 44");
    const LoggerAnswer tooLong = logger.Respond(Request(0xE4, Hex("01 A0 00 10 00 02 4F")), 0);
    EXPECT_TRUE(tooLong.reply.empty());
    EXPECT_EQ(tooLong.log.fault, "bad write length, unanswered");
}

// Tag writes set the clock (32), the start (33: minutes from the present time, or time bytes on 1.0), the start
// flags (34, item 26), the battery count used (80 on 2.x) and keep other tags' values; a write whose tags do not
// walk, or that carries a tag it acts on cut short, is not answered and changes nothing.
TEST(Logger10Instrument, TagWritesAreStored) {
    Logger10Instrument logger(Scenario("version 2.0\nclock 2024-03-05T10:07:09\nbattery 900 500\n"), 0);
    // The clock 2025-01-02 03:04:05, flags 30, tag 36 05, tag 80 0.
    const Bytes written = Hex("20 07 00 05 04 03 02 01 19 22 01 30 24 01 05 50 04 00 00 00 00");
    EXPECT_EQ(HexOf(logger.Respond(Request(0xD8, written), 0).reply), "82 00 D9 00 00 89 1A");
    EXPECT_EQ(logger.Clock(0).year, 2025);
    EXPECT_EQ(logger.Clock(0).second, 5);
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 40, 1)), "30");
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 116, 4)), "00 00 00 00");
    EXPECT_EQ(HexOf(Ask(logger, Request(0xD0, Hex("24 22")))), "D1 00 06 24 01 05 22 01 30");
    // Ten minutes from 03:04:05.
    EXPECT_FALSE(Ask(logger, Request(0xD8, Hex("21 04 00 00 00 0A"))).empty());
    ASSERT_TRUE(logger.LoggingStart());
    EXPECT_EQ(logger.LoggingStart()->minute, 14);
    EXPECT_EQ(logger.Respond(Request(0xD8, Hex("21 04 00 00 00 0A")), 0).log.words, "tags=33");

    Logger10Instrument old(Scenario("version 1.0\nclock 2024-03-05T10:07:09\n"), 0);
    EXPECT_FALSE(Ask(old, Request(0xD8, Hex("21 07 00 00 30 0B 05 03 18"))).empty());
    ASSERT_TRUE(old.LoggingStart());
    EXPECT_EQ(old.LoggingStart()->hour, 11);
    EXPECT_EQ(old.LoggingStart()->minute, 48);

    const std::pair<const char*, const char*> bad[] = {
        {"20 03 00 05 04", "bad tag 32 value, unanswered"},
        {"22 01 31 20 07 00 05 04 03 02 0D 19", "bad tag 32 value, unanswered"},
        {"21 07 00 00 30 0B 05 03 18", "bad tag 33 value, unanswered"},
        // A start past what the packed date of item 46 holds (2063).
        {"21 04 FF FF FF FF", "bad tag 33 value, unanswered"},
        {"22 02 30", "tag 34 runs past the data, unanswered"},
        {"22", "tag 34 runs past the data, unanswered"},
    };
    for (const auto& [body, fault] : bad) {
        const LoggerAnswer answer = logger.Respond(Request(0xD8, Hex(body)), 0);
        EXPECT_TRUE(answer.reply.empty()) << body;
        EXPECT_EQ(answer.log.fault, fault) << body;
    }
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 40, 1)), "30");
}

// The restart command starts a logging run with what was written: now, after the start delay (flags 0x60), or at
// tag 33's start (flags 0x20); then a slot of every enabled channel per interval, the write position and the
// latest reading's time following, until the slots to use are full or, with the ring flag (0x10), round again.
TEST(Logger10Instrument, RestartLogsWithWhatWasWritten) {
    const std::string scenario = "version 2.0\nclock 2024-03-05T10:00:00\ninterval 30 seconds\ncapacity 10\n"
                                 "channel 1 1\ncurrent 0x0111 0x0222\nstatus 0x08\n";
    Logger10Instrument logger(Scenario(scenario + "reading 1 2 3 4\n"), 0);
    EXPECT_EQ(HexOf(Ask(logger, Hex("82 00 EE 00 00 35 59"))), "EF 00 00");
    EXPECT_EQ(logger.Status() & 0x08, 0);
    // Item 13 0, item 21 0, item 46 10:00:00 packed.
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 34, 12)), "00 00 00 00 00 00 00 00 60 CA A0 00");
    logger.Accrue(29000);
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 34, 2)), "00 00");
    logger.Accrue(30000);
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 34, 6)), "00 02 60 CA A0 1E");
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 768, 4)), "01 11 02 22");
    logger.Accrue(200000);
    EXPECT_EQ(HexOf(Read(logger, 0xA0, 34, 6)), "00 0A 60 CA A0 9E"); // full at 10:02:30
    EXPECT_EQ(logger.Status() & 0x08, 0);

    // Round the ring: the sixth reading at slot 0.
    Logger10Instrument ring(Scenario(scenario + "start-flags 0x10\n"), 0);
    Ask(ring, Request(0xEE, {}));
    ring.Accrue(180000);
    EXPECT_EQ(HexOf(Read(ring, 0xA0, 34, 2)), "00 02");
    EXPECT_EQ(ring.Status() & 0x08, 0x08);

    // After the start delay of 5 minutes.
    Logger10Instrument delayed(Scenario(scenario + "start-flags 0x60\nstart-delay 5\n"), 0);
    Ask(delayed, Request(0xEE, {}));
    EXPECT_EQ(delayed.LoggingSince()->minute, 5);
    // At tag 33's start, 7 minutes ahead.
    Logger10Instrument timed(Scenario(scenario + "start-flags 0x20\n"), 0);
    Ask(timed, Request(0xD8, Hex("21 04 00 00 00 07")));
    Ask(timed, Request(0xEE, {}));
    EXPECT_EQ(timed.LoggingSince()->minute, 7);
    EXPECT_EQ(HexOf(Ask(timed, Request(0xD0, Hex("21")))), "D1 00 06 21 04 00 00 00 07");
    timed.Accrue(7 * 60000 + 30000);
    EXPECT_EQ(HexOf(Read(timed, 0xA0, 34, 2)), "00 02");
    EXPECT_EQ(HexOf(Ask(timed, Request(0xD0, Hex("21")), 7 * 60000 + 30000)), "D1 00 06 21 04 00 00 00 00");
}

// Faults by command and occurrence: the shared ones on the reply's delivery, and the tag list's own (a tag left
// out, a value cut short, a total length past the data). Requests the logger does not take are logged, not
// answered.
TEST(Logger10Instrument, Faults) {
    Logger10Instrument logger(Scenario("clock 2024-03-05T10:07:09\ntag-fault 1 omit 33\ntag-fault 2 cut 32 3\n"
                                       "tag-fault 3+ overlong 4\nfault A0 hang-up-after 4\nfault D0 4 late\n"
                                       "fault EE late\nfault E8 2 short 5\n"),
                              0);
    const Bytes tags = Request(0xD0, Hex("20 21"));
    EXPECT_EQ(HexOf(Ask(logger, tags)), "D1 00 09 20 07 00 09 07 0A 05 03 18");
    EXPECT_EQ(HexOf(Ask(logger, tags)), "D1 00 0B 20 03 00 09 07 21 04 00 00 00 00");
    EXPECT_EQ(HexOf(Ask(logger, tags)), "D1 00 13 20 07 00 09 07 0A 05 03 18 21 04 00 00 00 00");
    const LoggerAnswer late = logger.Respond(tags, 0);
    EXPECT_EQ(late.log.fault, "late");
    EXPECT_EQ(late.delayMs, 1000u + 2 * late.reply.size() + 150);
    EXPECT_EQ(logger.Respond(Request(0xEE, {}), 0).delayMs, 1500u + 2 * 7 + 150);
    const LoggerAnswer cut = logger.Respond(Request(0xA0, {}), 0);
    EXPECT_EQ(cut.hangUpAfter, 4u);
    EXPECT_EQ(cut.log.fault, "hang-up-after 4");
    const Bytes read = Request(0xE8, Hex("01 A0 00 00 00 02"));
    EXPECT_EQ(logger.Respond(read, 0).log.fault, "none");
    EXPECT_EQ(logger.Respond(read, 0).log.fault, "short 5");
    logger.AddTagFault({1, true, TagFaultKind::Omit, 32, 0});
    EXPECT_EQ(HexOf(Ask(logger, Request(0xD0, Hex("20")))), "D1 00 04");

    const std::pair<Bytes, const char*> unanswered[] = {
        {Hex("82 00 A0 00 00 6E 6F"), "bad check bytes, unanswered"},
        {Framed(Hex("B0 00 00")), "unknown command, unanswered"},
        {Framed(Hex("A0 00 00"), 0x01), "address 1, unanswered"},
        {Framed(Hex("A0 00 01 00")), "bad identification request, unanswered"},
        {Framed(Hex("EE 00 01 00")), "bad restart request, unanswered"},
    };
    for (const auto& [request, fault] : unanswered) {
        const LoggerAnswer answer = logger.Respond(request, 0);
        EXPECT_TRUE(answer.reply.empty()) << fault;
        EXPECT_EQ(answer.log.fault, fault);
    }
    // A logger with another address answers to it, and its replies carry it.
    Logger10Instrument other(Scenario("address 0x16\n"), 0);
    EXPECT_EQ(HexOf(other.Respond(Hex("82 16 A0 00 00 FF C6"), 0).reply).substr(0, 5), "82 16");
}

// The saved state starts a logger in the same place: the same memory byte for byte, status, tags and start, and
// a logging run that goes on as it would have.
TEST(Logger10Instrument, TheSavedStateStartsTheLoggerInTheSamePlace) {
    Logger10Instrument logger(Scenario("version 2.0\nmodel-id 3\nclock 2024-03-05T10:00:00\ninterval 1 minutes\n"
                                       "capacity 40\nchannel 1 1\nchannel 2 240\ncustom-probe 15 03 24\n"
                                       "probe-segment 1 2 3 4 5 6 7 8 9 10 11 12\ncurrent 5 6 7 8\n"
                                       "check-flag 1\nfault E8 3 silence\ntag-fault 2 omit 32\ngenerate 5 3\n"
                                       "start-flags 0x10\n"),
                              0);
    Ask(logger, Request(0xE4, Hex("01 A0 00 38 00 02 0A 0B")));
    Ask(logger, Request(0xD8, Hex("24 01 09 21 04 00 00 00 03")));
    Ask(logger, Request(0xEE, {}));
    logger.Accrue(180000);
    std::string error;
    const std::string text = logger.SavedState(180000);
    const std::optional<Logger10Scenario> saved = ReadLogger10Scenario(text, error);
    ASSERT_TRUE(saved) << error << "\n" << text;
    Logger10Instrument again(*saved, 180000);
    EXPECT_EQ(again.Memory().Image(), logger.Memory().Image());
    EXPECT_EQ(again.Status(), logger.Status());
    EXPECT_EQ(HexOf(Ask(again, Request(0xA0, {}), 180000)), HexOf(Ask(logger, Request(0xA0, {}), 180000)));
    EXPECT_EQ(HexOf(again.TagValue(36, 180000)), "09");
    EXPECT_EQ(saved->faults.size(), 1u);
    EXPECT_EQ(saved->tagFaults.size(), 1u);
    logger.Accrue(3600000);
    again.Accrue(3600000);
    EXPECT_EQ(again.Memory().Image(), logger.Memory().Image());
    EXPECT_EQ(again.Logged(), logger.Logged());
}

// A scenario the logger cannot be built from names its line and what is wrong.
TEST(Logger10Scenario, BadLinesAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"version 1.1\nbattery 1 2\n", "line 2: the battery counts and the last configuration (items 6, 7, 38, 39) "
                                       "have no place on version 1.1"},
        {"version 1.0\nitem 38 0 bytes 00\n", "line 2: item 38 of channel 0 has no place on version 1.0"},
        {"item 19 0 1\n", "line 1: item 19 of channel 0 has no place"},
        {"item 44 0 bytes 00 01 02 03 04\n", "line 1: item 44 takes at most 4 bytes"},
        {"memory-size 0\ncapacity 1000\n", "line 2: the memory needs 2768 bytes, more than 8 chips of 256"},
        {"memory-size 9\n", "line 1: memory size code 9 is above 8"},
        {"capacity 10\nslots 11\n", "line 2: more slots to use than the capacity"},
        {"capacity 10\nwrap 10\n", "line 2: the write position lies past the ring of slots to use"},
        {"capacity 2\nreading 1 2 3\n", "line 2: more readings than the capacity"},
        {"channel 3 1\n", "line 1: channel number 3 is above 2"},
        {"custom-probe 01 01 24 700\n", "line 1: the custom-probe block lies in the configuration memory"},
        {"start 1999-12-31T00:00:00\n", "line 1: a packed date holds the years 2000 to 2063"},
        {"zone 40\n", "line 1: time zone in half hours 40 is out of range"},
        {"area 2 00\n", "line 1: area 2 is no memory area"},
        {"fault E4 refuse\n", "line 1: only a command with a one-byte reply can be refused"},
        {"fault * unreversed\n", "nothing on this logger's wire is bit-reversed"},
        {"tag-fault 0 omit 32\n", "line 1: bad occurrence"},
        {"tag-fault 2 twist 32\n", "line 1: unknown tag fault 'twist'"},
        {"serial 01 02 03\n", "line 1: a serial number is four hex bytes"},
        {"interval 5 hours\n", "line 1: interval unit is minutes or seconds, not 'hours'"},
        {"password \"123456789\"\n", "line 1: password is longer than 8 bytes"},
    };
    std::string longProbe = "area 4";
    for (int i = 0; i < 129; ++i) {
        longProbe += " 00";
    }
    std::string error;
    EXPECT_FALSE(ReadLogger10Scenario("custom-probe 01 01 24\n" + longProbe + "\n", error));
    EXPECT_EQ(error, "line 2: area 4 is longer than the custom-probe block (128 bytes)");
    for (const auto& [text, message] : cases) {
        const std::optional<Logger10Scenario> scenario = ReadLogger10Scenario(text, error);
        EXPECT_FALSE(scenario) << text;
        EXPECT_EQ(error.substr(0, std::string(message).size()), message) << text;
    }
}

} // namespace
} // namespace kx::tools::logger10
