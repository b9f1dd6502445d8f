#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type2/Logger2Instrument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kx::tools::logger2 {
namespace {

using hextest::Hex;
using hextest::HexOf;

// The checks as the reading side computes them, written out here so that the simulator's own are checked.
uint8_t XorOf(const Bytes& bytes, size_t from, size_t to) {
    uint8_t value = 0;
    for (size_t i = from; i < to; ++i) {
        value ^= bytes[i];
    }
    return value;
}

uint8_t SumOf(const Bytes& bytes, size_t to) {
    unsigned value = 0;
    for (size_t i = 0; i < to; ++i) {
        value += bytes[i];
    }
    return static_cast<uint8_t>(value);
}

Logger2Instrument Logger(const std::string& text) {
    std::string error;
    const std::optional<Logger2Scenario> scenario = ReadLogger2Scenario(text, error);
    EXPECT_TRUE(scenario) << error;
    return Logger2Instrument(scenario.value_or(Logger2Scenario{}), 0);
}

Bytes Answer(Logger2Instrument& logger, const Bytes& request, uint64_t nowMs = 0) {
    const FrameScan scan = logger.Scan(request);
    EXPECT_EQ(scan.skip, 0u);
    EXPECT_EQ(scan.length, request.size()) << HexOf(request);
    return logger.Respond(request, nowMs).reply;
}

constexpr const char* kClock = "clock 2024-03-05T10:07:09\n";

TEST(Logger2Instrument, AnswersTheExactFramesOfEachVersion) {
    struct Case {
        const char* name;
        std::string scenario;
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {"version query 2.5", "version 2.5\n", "02 01 A8", "02 01 A8 03 25 75 30 60"},
        {"version checksum over the whole block", "version 2.5\nversion-checksum whole\n", "02 01 A8",
         "02 01 A8 03 25 75 30 CB"},
        {"version query 3.1 with the frame sum", "version 3.1\n", "02 01 A8", "02 01 A8 03 31 75 30 74 F8"},
        {"tags 29 and 2 before 2.6", std::string("version 2.5\nmode 2 1\n") + kClock, "02 01 D1 02 1D 02 1F",
         "02 01 D1 0B 1D 01 07 E8 F3 02 01 02 01 00 00"},
        {"tags 29 and 2 from 2.6", std::string("version 2.6\nmode 2 1\n") + kClock, "02 01 D1 02 1D 02 1F 14",
         "02 01 D1 0B 1D 01 07 E8 F3 02 01 02 01 00 00 E5"},
        {"tag 29 before 2.5 is not there", std::string("version 2.4\n") + kClock, "02 01 D1 01 1D 1D",
         "02 01 D1 01 00"},
        {"the clock and the battery", std::string("version 2.5\nbattery 255\n") + kClock, "02 01 D1 02 04 0E 0A",
         "02 01 D1 0F 04 03 09 07 10 05 03 00 1F 0E 01 00 FF F0 00"},
    };
    for (const Case& c : cases) {
        Logger2Instrument logger = Logger(c.scenario);
        EXPECT_EQ(HexOf(Answer(logger, Hex(c.request))), c.reply) << c.name;
    }
}

TEST(Logger2Instrument, PageZeroHoldsTheIdentityAndThePassword) {
    struct Case {
        std::string scenario;
        const char* request;
        const char* identity;
        bool sum;
        size_t passwordAt; // in the page; 0: elsewhere
    };
    const Case cases[] = {
        {"version 3.1\nfirmware 3.01\npassword \"FROST\"\n", "02 01 E2 03 75 60 80 95 D2", "kelvra 3.01", true, 12},
        {"version 2.4\nfirmware 2.52\n", "02 01 E2 03 75 60 80 95", "kelvra 2.52", false, 0},
    };
    for (const Case& c : cases) {
        Logger2Instrument logger = Logger(c.scenario);
        const Bytes reply = Answer(logger, Hex(c.request));
        const size_t end = reply.size() - (c.sum ? 2 : 1);
        ASSERT_EQ(reply.size(), 4 + 3 + 128 + 1 + (c.sum ? 1 : 0));
        EXPECT_EQ(HexOf(Bytes(reply.begin(), reply.begin() + 7)), "02 01 E2 83 75 60 80");
        EXPECT_EQ(reply[7], 11);
        EXPECT_EQ(std::string(reply.begin() + 8, reply.begin() + 19), c.identity);
        EXPECT_EQ(reply[end], XorOf(reply, 4, end));
        if (c.sum) {
            EXPECT_EQ(reply.back(), SumOf(reply, reply.size() - 1));
        }
        if (c.passwordAt) {
            const size_t at = 7 + c.passwordAt;
            EXPECT_EQ(reply[at], 20);
            EXPECT_EQ(std::string(reply.begin() + at + 1, reply.begin() + at + 21), "FROST               ");
        }
    }
}

// Firmware 2 keeps its password scrambled; read back the way the library reads it, it gives the text.
TEST(Logger2Instrument, AFirmware2PasswordReadsBackThroughTheUnscrambling) {
    Logger2Instrument logger = Logger("version 2.4\nfirmware 2.52\npassword \"cold room\"\n");
    Bytes work(logger.Memory().begin() + 0x7EE9, logger.Memory().begin() + 0x7EE9 + 21);
    EXPECT_EQ(work[0], 20);
    const Bytes stored = work;
    std::string text;
    for (unsigned n = 20; n >= 1; --n) {
        const uint8_t mixed = static_cast<uint8_t>(stored[n] ^ ((n == 1 ? 73 : stored[n - 1]) + 111 * n + 73));
        text.insert(text.begin(), static_cast<char>(static_cast<uint8_t>(mixed << 3 | mixed >> 5)));
    }
    EXPECT_EQ(text, "cold room           ");
}

TEST(Logger2Instrument, ReadingsArePackedByVersion) {
    struct Case {
        const char* name;
        std::string scenario;
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {"3.01, 12 bits packed",
         "version 3.1\nchannel 0 16\nchannel 1 16\nchannel 2 16\nchannel 3 16\nsample-width 1 12\n"
         "reading 0x123 0x456 0x789 0xABC\n",
         "02 01 E1 08 00 00 00 00 00 00 00 2F 2F 4A", "02 01 E1 0E 00 00 00 00 00 00 00 2F 12 34 56 78 9A BC 01 8C"},
        {"2.52 table, 12 bits in two bytes",
         "version 2.4\nfirmware 2.52\ntable-channel 0 1 0 0 0 0\ntable-channel 1 4 0 0 0 0\n"
         "sample-width 1\nreading 0x123 0xFFF\nreading 1 2\n",
         "02 01 E1 04 00 00 00 07 07", "02 01 E1 0C 00 00 00 07 01 23 0F FF 00 01 00 02 D6"},
    };
    for (const Case& c : cases) {
        Logger2Instrument logger = Logger(c.scenario);
        EXPECT_EQ(HexOf(Answer(logger, Hex(c.request))), c.reply) << c.name;
    }
}

// The range read of the readings memory by version: from version 3 its addresses are bits, four bytes each,
// below it bytes, two each; the end is the last unit asked for. The reply echoes the addresses and gives the
// bytes from the one that holds the start, as many as the units take in whole bytes. Another form, more than
// 960 bits or 124 bytes, or bytes past the memory's 30000 are not answered.
TEST(Logger2Instrument, RangeReadsTakeTheAddressesOfTheirVersion) {
    const std::string v3 = "version 3.1\nchannel 0 16\nchannel 1 16\nchannel 2 16\nchannel 3 16\nsample-width 1 12\n"
                           "reading 0x123 0x456 0x789 0xABC\n";
    const std::string v2 = "version 2.4\nfirmware 2.52\ntable-channel 0 1 0 0 0 0\ntable-channel 1 4 0 0 0 0\n"
                           "sample-width 1\nreading 0x123 0xFFF\nreading 1 2\n";
    struct Case {
        const char* name;
        const std::string& scenario;
        const char* request;
        const char* reply; // empty: not answered
    };
    const Case cases[] = {
        {"3.1: bits 0 to 47, six bytes", v3, "02 01 E1 08 00 00 00 00 00 00 00 2F 2F 4A",
         "02 01 E1 0E 00 00 00 00 00 00 00 2F 12 34 56 78 9A BC 01 8C"},
        {"3.1: bits 4 to 19, two bytes from the one that holds bit 4", v3, "02 01 E1 08 00 00 00 04 00 00 00 13 17 1A",
         "02 01 E1 0A 00 00 00 04 00 00 00 13 12 34 31 7C"},
        {"3.1: bits 239996 to 240003, the last byte only", v3, "02 01 E1 08 00 03 A9 7C 00 03 A9 83 FF 42",
         "02 01 E1 09 00 03 A9 7C 00 03 A9 83 00 FF 43"},
        {"3.1: bits 239992 to 240007, a byte past the memory", v3, "02 01 E1 08 00 03 A9 78 00 03 A9 87 FF 42", ""},
        {"3.1: 961 bits", v3, "02 01 E1 08 00 00 00 00 00 00 03 C0 C3 72", ""},
        {"3.1: two-byte addresses", v3, "02 01 E1 04 00 00 00 05 05 F2", ""},
        {"3.1: an end before the start", v3, "02 01 E1 08 00 00 00 10 00 00 00 0F 1F 2A", ""},
        {"2.52: bytes 0 to 7", v2, "02 01 E1 04 00 00 00 07 07", "02 01 E1 0C 00 00 00 07 01 23 0F FF 00 01 00 02 D6"},
        {"2.52: 125 bytes", v2, "02 01 E1 04 00 00 00 7C 7C", ""},
        {"2.52: four-byte addresses", v2, "02 01 E1 08 00 00 00 00 00 00 00 07 07", ""},
    };
    for (const Case& c : cases) {
        Logger2Instrument logger = Logger(c.scenario);
        const LoggerAnswer answer = logger.Respond(Hex(c.request), 0);
        EXPECT_EQ(HexOf(answer.reply), c.reply) << c.name;
        if (*c.reply == 0) {
            EXPECT_EQ(answer.log.fault, "bad range, unanswered") << c.name;
        }
    }
    // The most one read takes: 960 bits, 120 bytes; 124 bytes below version 3.
    Logger2Instrument wide = Logger(v3);
    EXPECT_EQ(wide.Respond(Hex("02 01 E1 08 00 00 00 08 00 00 03 C7 CC 8A"), 0).reply.size(), 4 + 8 + 120 + 2u);
    Logger2Instrument narrow = Logger(v2);
    EXPECT_EQ(narrow.Respond(Hex("02 01 E1 04 00 00 00 7B 7B"), 0).reply.size(), 4 + 4 + 124 + 1u);
}

// Read with the range reads the library sends, a wrapped ring comes back byte for byte as the logger holds it:
// from the bit after its unused ones up to the end of memory, then from 0 up to the start word.
TEST(Logger2Instrument, RangeReadsOfAWrappedRingGiveItsBytes) {
    struct Case {
        const char* name;
        std::string scenario;
        uint32_t unit;  // bits an address counts
        uint32_t span;  // units a read takes at most
        uint32_t first; // where the oldest row begins, in units
    };
    const Case cases[] = {
        // Rows of 7 x 12 bits = 84 bits; 240000 mod 84 = 12 unused bits after the start word at bit 2400, so the
        // oldest row begins inside byte 301.
        {"3.1, 84-bit rows",
         "version 3.1\nchannel 0 16\nchannel 1 16\nchannel 2 16\nchannel 3 16\nchannel 4 16\nchannel 5 16\n"
         "channel 6 16\nsample-width 1 12\nwrap on\nmemory-count 300\ngenerate 3000 5\n",
         1, 960, 2412},
        // Rows of 7 bytes: 240000 mod 56 = 40 unused bits, 5 bytes after the start word at byte 300.
        {"2.6, 56-bit rows",
         "version 2.6\nchannel 0 16\nchannel 1 16\nchannel 2 16\nchannel 3 16\nchannel 4 16\nchannel 5 16\n"
         "channel 6 16\nsample-width 0 8\nwrap on\nmemory-count 300\ngenerate 5000 5\n",
         8, 124, 305},
    };
    for (const Case& c : cases) {
        Logger2Instrument logger = Logger(c.scenario);
        const bool sum = true; // both from 2.6
        const size_t width = c.unit == 1 ? 4 : 2;
        Bytes got;
        const uint32_t end = 240000 / c.unit;
        for (uint32_t at = c.first; at < end;) {
            uint32_t length = std::min(c.span, end - at);
            if (c.unit == 1) {
                length = std::min(c.span, (length + 7) / 8 * 8);
            }
            Bytes payload;
            for (const uint32_t address : {at, at + length - 1}) {
                for (size_t k = width; k-- > 0;) {
                    payload.push_back(static_cast<uint8_t>(address >> (8 * k)));
                }
            }
            Bytes request{0x02, 0x01, 0xE1, static_cast<uint8_t>(payload.size())};
            request.insert(request.end(), payload.begin(), payload.end());
            request.push_back(XorOf(payload, 0, payload.size()));
            if (sum) {
                request.push_back(SumOf(request, request.size()));
            }
            const Bytes reply = Answer(logger, request);
            const size_t bytes = (length * c.unit + 7) / 8;
            ASSERT_EQ(reply.size(), 4 + 2 * width + bytes + 1 + (sum ? 1 : 0)) << c.name << " at " << at;
            ASSERT_EQ(Bytes(reply.begin() + 4, reply.begin() + 4 + 2 * width), payload) << c.name;
            got.insert(got.end(), reply.begin() + 4 + 2 * width, reply.begin() + 4 + 2 * width + bytes);
            at += length;
        }
        const size_t from = c.first * c.unit / 8;
        EXPECT_EQ(got, Bytes(logger.Readings().begin() + from, logger.Readings().end())) << c.name;
    }
}

TEST(Logger2Instrument, AClockWriteSetsTheRunningClockAndMemoryWritesWaitForTheUnlock) {
    Logger2Instrument logger = Logger(std::string("version 2.5\n") + kClock);
    // Tag 4: 10:09:08 on the 7th (year 1 of its cycle) of June, then the check byte of the entry run.
    const Bytes entry = Hex("04 03 10 09 08 47 06 00");
    Bytes payload = entry;
    payload.push_back(XorOf(entry, 0, entry.size()));
    payload.push_back(0);
    Bytes request{0x02, 0x01, 0xD0, static_cast<uint8_t>(payload.size())};
    request.insert(request.end(), payload.begin(), payload.end());
    request.push_back(XorOf(payload, 0, payload.size()));
    EXPECT_EQ(HexOf(Answer(logger, request, 1000)), "02 01 D0 01 00 00");
    const CalendarDate clock = logger.Clock(3000);
    EXPECT_EQ(clock.year, 2025);
    EXPECT_EQ(clock.month, 6);
    EXPECT_EQ(clock.day, 7);
    EXPECT_EQ(clock.hour, 8);
    EXPECT_EQ(clock.minute, 9);
    EXPECT_EQ(clock.second, 12);

    Logger2Instrument v3 = Logger("version 3.1\nwrite-ack status\n");
    const auto frameSum = [](Bytes frame) {
        frame.push_back(SumOf(frame, frame.size()));
        return frame;
    };
    const Bytes write = frameSum(Hex("02 01 E3 05 75 83 02 41 42 F7"));
    EXPECT_EQ(HexOf(Answer(v3, write)), HexOf(frameSum(Hex("02 01 E3 04 75 83 02 01 F5"))));
    EXPECT_EQ(v3.Memory()[0x7584], ' ');
    EXPECT_EQ(HexOf(Answer(v3, frameSum(Hex("02 01 D0 05 73 01 00 00 72 00")))),
              HexOf(frameSum(Hex("02 01 D0 01 00 00"))));
    EXPECT_EQ(HexOf(Answer(v3, write)), HexOf(frameSum(Hex("02 01 E3 04 75 83 02 00 F4"))));
    EXPECT_EQ(v3.Memory()[0x7584], 'B');

    // The saved state starts a logger with the same memory and tags.
    std::string error;
    const std::optional<Logger2Scenario> saved = ReadLogger2Scenario(v3.SavedState(0), error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(Logger2Instrument(*saved, 0).Memory(), v3.Memory());
}

TEST(Logger2Instrument, EachFaultSpoilsItsReply) {
    const std::string base = std::string("version 2.5\n") + kClock;
    const Bytes tags = Hex("02 01 D1 02 1D 02 1F");
    struct Case {
        const char* name;
        std::string scenario;
        const char* reply;
    };
    const Case cases[] = {
        {"a bad entry checksum", base + "bad-entry 29\n", "02 01 D1 0B 1D 01 07 E8 0C 02 01 00 00 03 00"},
        {"a nonzero closing byte", base + "closing-byte 5A\n", "02 01 D1 0B 1D 01 07 E8 F3 02 01 00 00 03 5A"},
        {"a raw tag", base + "tag 29 07 D0\n", "02 01 D1 0B 1D 01 07 D0 CB 02 01 00 00 03 00"},
    };
    for (const Case& c : cases) {
        Logger2Instrument logger = Logger(c.scenario);
        EXPECT_EQ(HexOf(Answer(logger, tags)), c.reply) << c.name;
    }

    Logger2Instrument refusing = Logger(base + "fault D0 refuse 2\n");
    EXPECT_EQ(HexOf(Answer(refusing, Hex("02 01 D0 09 04 03 10 09 08 47 06 00 57 00"))), "02 01 D0 01 02 02");
    EXPECT_EQ(refusing.Clock(0).year, 2024);

    // A refused memory write: its echo and the refusal, nothing stored; the next write goes through.
    Logger2Instrument refusingWrites = Logger("version 2.5\nwrite-unlock off\nfault E3 1 refuse 3\n");
    const Bytes write = Hex("02 01 E3 05 75 83 02 41 42 F7");
    EXPECT_EQ(HexOf(Answer(refusingWrites, write)), "02 01 E3 04 75 83 02 03 F7");
    EXPECT_EQ(refusingWrites.Memory()[0x7584], ' ');
    EXPECT_EQ(HexOf(Answer(refusingWrites, write)), "02 01 E3 04 75 83 02 00 F4");
    EXPECT_EQ(refusingWrites.Memory()[0x7584], 'B');

    Logger2Instrument hanging = Logger(base + "fault D1 2 hang-up-after 5\nfault A8 late\n");
    EXPECT_FALSE(hanging.Respond(tags, 0).hangUpAfter);
    EXPECT_EQ(hanging.Respond(tags, 0).hangUpAfter, 5u);
    EXPECT_GT(hanging.Respond(Hex("02 01 A8"), 0).delayMs, kWaitMs);
}

// A status read as the library asks it: each entry present by version, as long as the reply-length table
// gives it, with a good XOR, and the reply closed by 0.
TEST(Logger2Instrument, TagEntriesHaveTheirLengthsAndArePresentByVersion) {
    const Bytes codes{29, 2, 3, 111, 20, 9, 7, 14, 21, 6, 8, 10, 5, 11, 4, 110, 81, 87, 61, 115};
    struct Case {
        const char* version;
        // Code and entry length, in request order, of the entries the reply holds.
        std::vector<std::pair<uint8_t, size_t>> entries;
    };
    const Case cases[] = {
        {"2.4", {{2, 5}, {3, 5}, {20, 5}, {7, 5}, {14, 5}, {21, 5}, {6, 9}, {8, 7}, {10, 9}, {5, 5}, {11, 9}, {4, 9}}},
        {"2.5",
         {{29, 5},
          {2, 5},
          {3, 5},
          {20, 5},
          {9, 5},
          {7, 5},
          {14, 5},
          {21, 5},
          {6, 9},
          {8, 7},
          {10, 9},
          {5, 5},
          {11, 9},
          {4, 9},
          {110, 5},
          {81, 51}}},
        {"2.6",
         {{29, 5},
          {2, 5},
          {3, 5},
          {111, 9},
          {9, 5},
          {7, 5},
          {14, 5},
          {21, 5},
          {6, 9},
          {8, 7},
          {10, 9},
          {5, 5},
          {11, 9},
          {4, 9},
          {110, 5},
          {81, 51},
          {87, 51}}},
        {"3.2",
         {{29, 5},
          {2, 5},
          {3, 5},
          {111, 11},
          {9, 5},
          {7, 7},
          {14, 5},
          {21, 5},
          {6, 9},
          {8, 7},
          {10, 9},
          {5, 5},
          {11, 9},
          {4, 9},
          {110, 13},
          {81, 61},
          {87, 61},
          {61, 5},
          {115, 5}}},
    };
    for (const Case& c : cases) {
        Logger2Instrument logger =
            Logger(std::string("version ") + c.version + "\nchannel 0 16 name \"Air\" unit \"C\"\n");
        Bytes request{0x02, 0x01, 0xD1, static_cast<uint8_t>(codes.size())};
        request.insert(request.end(), codes.begin(), codes.end());
        request.push_back(XorOf(codes, 0, codes.size()));
        const bool sum = std::string(c.version) >= "2.6";
        if (sum) {
            request.push_back(SumOf(request, request.size()));
        }
        const Bytes reply = Answer(logger, request);
        ASSERT_GE(reply.size(), 5u) << c.version;
        const size_t end = reply.size() - (sum ? 1 : 0) - 1;
        EXPECT_EQ(reply[3], end + 1 - 4) << c.version;
        EXPECT_EQ(reply[end], 0) << c.version;
        size_t at = 4;
        for (const auto& [code, length] : c.entries) {
            ASSERT_LE(at + length, end) << c.version << " tag " << int(code);
            EXPECT_EQ(reply[at], code) << c.version;
            EXPECT_EQ(3 + 2u * reply[at + 1], length) << c.version << " tag " << int(code);
            EXPECT_EQ(XorOf(reply, at, at + length), 0) << c.version << " tag " << int(code);
            at += length;
        }
        EXPECT_EQ(at, end) << c.version;
    }
}

// A calibration page as the library reads it: minutes since 1970, the points, and the XOR of bytes 0-122 in
// byte 127.
TEST(Logger2Instrument, ACalibrationPageCarriesItsPointsAndItsCheck) {
    Logger2Instrument logger =
        Logger("version 2.5\ncalibration 1 28000000\npoint 1 250 251 1 -12 2\npoint 1 -100 -99 0\n");
    const Bytes reply = Answer(logger, Hex("02 01 E2 03 7E 80 80 7E"));
    ASSERT_EQ(reply.size(), 4 + 3 + 128 + 1u);
    const Bytes page(reply.begin() + 7, reply.begin() + 7 + 128);
    EXPECT_EQ(HexOf(Bytes(page.begin(), page.begin() + 20)),
              "00 3F AB 01 02 02 FA 00 FB 00 01 F4 FF 02 01 9C FF 9D FF 00");
    EXPECT_EQ(page[127], XorOf(page, 0, 123));
    EXPECT_EQ(reply.back(), XorOf(reply, 4, reply.size() - 1));
}

TEST(Logger2Instrument, RequestsWithBadChecksAreNotAnswered) {
    Logger2Instrument v26 = Logger("version 2.6\n");
    EXPECT_TRUE(v26.Respond(Hex("02 01 D1 02 1D 02 1F 15"), 0).reply.empty());
    EXPECT_TRUE(v26.Respond(Hex("02 01 D1 02 1D 02 1E 13"), 0).reply.empty());
    EXPECT_EQ(v26.Scan(Hex("02 01 D1 02 1D 02 1F")).length, 0u) << "from 2.6 a request ends in its frame sum";
}

// The readings memory as the reading side takes a wrapped one: from the bit (capacity mod row width) after
// the start word up to the end, then from address 0 up to the start word; the rows in it oldest first.
std::vector<std::vector<uint16_t>> RingRows(const Bytes& memory, uint32_t startBits, size_t rowBits, size_t sampleBits,
                                            size_t slotBits) {
    const size_t capacity = memory.size() * 8;
    const size_t from = capacity % rowBits + startBits;
    std::vector<bool> stream;
    for (size_t bit = from; bit < capacity; ++bit) {
        stream.push_back(((memory[bit / 8] >> (7 - bit % 8)) & 1) != 0);
    }
    for (size_t bit = 0; bit < startBits; ++bit) {
        stream.push_back(((memory[bit / 8] >> (7 - bit % 8)) & 1) != 0);
    }
    std::vector<std::vector<uint16_t>> rows;
    for (size_t at = 0; at + rowBits <= stream.size(); at += rowBits) {
        std::vector<uint16_t> row;
        for (size_t c = 0; c < rowBits / slotBits; ++c) {
            uint32_t value = 0;
            for (size_t b = 0; b < slotBits; ++b) {
                value = value << 1 | (stream[at + c * slotBits + b] ? 1u : 0u);
            }
            row.push_back(static_cast<uint16_t>(value & ((1u << sampleBits) - 1)));
        }
        rows.push_back(row);
    }
    return rows;
}

// A wrapped memory is a ring of whole rows that ends at the start word tag 8 reports: the scenario's rows
// in order, the newest ending at the start word, as many as the ring holds; with fewer, the older places
// are clear.
TEST(Logger2Instrument, AWrappedMemoryIsARingEndingAtTheStartWord) {
    struct Case {
        const char* name;
        std::string scenario;
        size_t rowBits;
        size_t sampleBits;
        size_t slotBits;
        uint32_t startBits;
        const char* tag8;
    };
    const Case cases[] = {
        // Three 12-bit channels: 36-bit rows, 6666 of them in 240000 bits, 24 bits to spare. The 6670 rows
        // written from 0 end at bit 144 of the ring.
        {"3.01 packed, more rows than the ring holds",
         "version 3.1\nchannel 0 16\nchannel 1 16\nchannel 2 16\nsample-width 1 12\nwrap on\ngenerate 6670 7\n", 36, 12,
         12, 144, "00 00 00 90"},
        {"3.01 packed, the start word given",
         "version 3.1\nchannel 0 16\nchannel 1 16\nsample-width 1 12\nwrap on\n"
         "memory-count 300\ngenerate 50 3\n",
         24, 12, 12, 2400, "00 00 09 60"},
        // Two 10-bit channels in two bytes each: 32-bit rows; the start word counts bytes below version 3.
        {"2.52 in whole bytes",
         "version 2.4\nfirmware 2.52\ntable-channel 0 1 0 0 0 0\ntable-channel 1 4 0 0 0 0\n"
         "sample-width 2\nwrap on\nmemory-count 1000\ngenerate 9000 11\n",
         32, 10, 16, 8000, "00 00 03 E8"},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<Logger2Scenario> scenario = ReadLogger2Scenario(c.scenario, error);
        ASSERT_TRUE(scenario) << error;
        Logger2Instrument logger(*scenario, 0);
        EXPECT_EQ(logger.StartWord(), c.startBits) << c.name;
        EXPECT_EQ(HexOf(logger.TagData(8, 0)), c.tag8) << c.name;
        ASSERT_EQ(logger.Readings().size(), 30000u) << c.name;
        const auto rows = RingRows(logger.Readings(), c.startBits, c.rowBits, c.sampleBits, c.slotBits);
        ASSERT_EQ(rows.size(), 240000 / c.rowBits) << c.name;
        const size_t kept = std::min(rows.size(), scenario->readings.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            std::vector<uint16_t> expected(c.rowBits / c.slotBits, 0);
            if (i >= rows.size() - kept) {
                const auto& row = scenario->readings[scenario->readings.size() - (rows.size() - i)];
                for (size_t k = 0; k < expected.size(); ++k) {
                    expected[k] = static_cast<uint16_t>(row[k] & ((1u << c.sampleBits) - 1));
                }
            }
            ASSERT_EQ(rows[i], expected) << c.name << ", row " << i;
        }
    }
    // From version 3 the wrap shows in tag 2; below it in the second word of tag 8.
    EXPECT_EQ(Logger(cases[0].scenario).TagData(2, 0)[0] & 1, 1);
    EXPECT_EQ(Logger("version 3.1\nchannel 0 16\nreading 1\n").TagData(8, 0), Hex("00 00 00 08"));
    EXPECT_EQ(Logger("version 2.4\ntable-channel 0 1 0 0 0 0\nreading 1\n").TagData(8, 0), Hex("00 01 00 00"));
}

// The option word, the offset-zero bits of item 0, the layout-3 channel names of item 23 and the layout-2
// check of item 32, each where the item table puts it for the firmware.
TEST(Logger2Instrument, OptionBitsOffsetZeroChannelNamesAndTheCheckByteLieWhereTheItemsAre) {
    struct Case {
        const char* name;
        std::string scenario;
        uint16_t address;
        const char* bytes;
    };
    const Case cases[] = {
        {"layout 3: the option word, item 13 in its high byte", "firmware 3.01\noption-word 0x0142\n", 0x7581, "42 01"},
        {"layout 2: the option byte", "version 2.4\nfirmware 2.52\noption-word 0x41\n", 0x7EFE, "41"},
        {"firmware 3.00 below version 3: item 0", "version 2.4\nfirmware 3.00\noffset-zero 0x0105\n", 0x7EB9, "05 01"},
        {"firmware 3.01 below version 3: item 0", "version 2.4\nfirmware 3.01\noffset-zero 0x0105\n", 0x7EBF, "05 01"},
        {"version 3 has no item 0", "version 3.1\nfirmware 3.01\noffset-zero 0x0105\n", 0x7EBF, "00 00"},
        {"layout 2: item 0's high byte beside the check", "version 2.4\nfirmware 2.52\noffset-zero 0x0A05\n", 0x7F00,
         "0A"},
        {"layout 3 below 2.5: item 23", "version 2.4\nfirmware 3.00\ntable-channel 2 1 0 0 0 0 name \"Fridge\"\n",
         0x7E9C + 50, "06 46 72 69 64 67 65 20 20"},
        {"version 2.5 has no item 23", "version 2.5\nfirmware 3.00\ntable-channel 2 1 0 0 0 0 name \"Fridge\"\n",
         0x7E9C + 50, "00 00"},
    };
    for (const Case& c : cases) {
        const Logger2Instrument logger = Logger(c.scenario);
        const Bytes expected = Hex(c.bytes);
        const Bytes got(logger.Memory().begin() + c.address, logger.Memory().begin() + c.address + expected.size());
        EXPECT_EQ(HexOf(got), c.bytes) << c.name;
    }

    // Item 32 at 0x7EFF: the XOR of page 0 from its second byte and of page 2 up to the check, here over a
    // title, a password, texts and the option byte.
    const Logger2Instrument layout2 = Logger("version 2.4\nfirmware 2.52\ntitle \"Deli\"\ntext 2 \"Back\"\n"
                                             "password \"ABC\"\noption-word 0x40\noffset-zero 0x0003\n"
                                             "table-channel 0 1 0 80 -200 0\n");
    const Bytes& memory = layout2.Memory();
    EXPECT_EQ(memory[0x7EFF], XorOf(memory, 0x7561, 0x75E0) ^ XorOf(memory, 0x7E80, 0x7EFF));
    EXPECT_NE(memory[0x7EFF], 0);
    EXPECT_EQ(layout2.Item32(), memory[0x7EFF]);
    const Logger2Instrument layout3 = Logger("firmware 3.01\ntitle \"Deli\"\n");
    EXPECT_EQ(layout3.Memory()[0x7EFF], 0) << "layout 3 keeps no check there";
}

// Tag 21 (the clock-set marks) and tag 110 (a configuration code) as the scenario gives them.
TEST(Logger2Instrument, ClockMarksAndTheConfigurationCodeAreAnswered) {
    EXPECT_EQ(HexOf(Logger("version 2.5\n").TagData(21, 0)), "01 01");
    EXPECT_EQ(HexOf(Logger("version 2.5\nclock-marks 0 1\n").TagData(21, 0)), "00 01");
    EXPECT_EQ(HexOf(Logger("version 2.5\nunsupported 3\n").TagData(110, 0)), "00 03");
    EXPECT_EQ(HexOf(Logger("version 3.1\nunsupported 3\n").TagData(110, 0)), "00 00 03 00 00 00 00 00 00 00");
    EXPECT_EQ(HexOf(Logger("version 3.1\n").TagData(110, 0)), "00 00 00 00 00 00 00 00 00 00");
}

// A current-value tag answers the current value of the first channel of its sensor type, unless the
// scenario gives the tag its own.
TEST(Logger2Instrument, CurrentValueTagsAnswerTheirFirstChannel) {
    const std::string channels = "version 3.2\nchannel 1 17 current 0x0102\nchannel 2 17 current 0x0304\n"
                                 "channel 3 61 current 0x0506\n";
    EXPECT_EQ(HexOf(Logger(channels).TagData(17, 0)), "01 02");
    EXPECT_EQ(HexOf(Logger(channels).TagData(61, 0)), "05 06");
    EXPECT_EQ(HexOf(Logger(channels).TagData(16, 0)), "00 00");
    EXPECT_EQ(HexOf(Logger(channels + "current 17 0x0A0B\n").TagData(17, 0)), "0A 0B");
}

TEST(Logger2Scenario, BadLinesNameTheirLine) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"version 3.1\nversion 3.1\n", "line 2:"},
        {"channel 9 16\n", "line 1: channel number 9 is above 8"},
        {"channel 0 16 colour 3\n", "line 1: unknown channel field 'colour'"},
        {"firmware 3.1\n", "line 1: bad firmware '3.1'"},
        {"\narea 2 00\n", "line 2: area 2 is the tag area"},
        {"area 6 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n", "line 1: area 6 holds at most 16 bytes"},
        {"fault A8 refuse\n", "line 1:"},
        {"point 0 10\n", "line 1: a calibration point holds 1 to 15 values"},
        {"serial \"123456789\"\n", "line 1: serial number is longer than 8 bytes"},
        {"colour blue\n", "line 1: unknown key 'colour'"},
        {"table-channel 0 1 0 0 0 0 title \"A\"\n", "line 1: a table channel takes only a 'name'"},
        {"option-word 0x10000\n", "line 1:"},
        {"clock-marks 1\n", "line 1:"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadLogger2Scenario(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

} // namespace
} // namespace kx::tools::logger2
