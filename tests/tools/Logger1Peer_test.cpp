#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "tests/tools/HexBytesTesting.h"
#include "tests/tools/LoggerPeerTesting.h"
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The simulated type-1 logger over a real pseudo-terminal, driven by a small raw client of the test's own:
// every frame and sum below is built here, by hand, from the wire's rules (A5, payload, one-byte sum of
// both; bit-reversed payload and sum, the lead byte kept).
namespace kx::tools::logger1 {
namespace {

using hextest::Flip;
using hextest::Hex;
using hextest::HexOf;
using hextest::SumFramed;

using platform::SerialDevice;
using platform::SerialWait;

// A5, the payload, the sum of both; reversed: the payload and the sum bit by bit.
Bytes Framed(const Bytes& payload, bool reversed = false) {
    return SumFramed(0xA5, payload, reversed ? 1 : 0);
}

Logger1Scenario Scenario(const std::string& text) {
    std::string error;
    const std::optional<Logger1Scenario> scenario = ReadLogger1Scenario(text, error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(Logger1Scenario{});
}

class Logger1PeerTest : public peertest::LoggerLineTest {
protected:
    Logger1PeerTest() : LoggerLineTest(1200) {}
};

std::unique_ptr<SimulatedLogger> Logger(const std::string& text, uint64_t nowMs = 0) {
    return std::make_unique<Logger1Instrument>(Scenario(text), nowMs);
}

// The status reply: A0, seconds, the clock's minute count from 1990 + item 41, the start's (item 48), 0,
// generation and revision, model id and status bits, the two raw values.
TEST_F(Logger1PeerTest, TheStatusReplyCarriesClockStartIdentityAndRawValues) {
    // 2024-03-05 10:07:09 is minute 2196607 (21 84 7F) from 2020: 1525 days and 607 minutes.
    LoggerPeer peer(Logger("generation 3\nrevision 1\nmodel-id 2\nyear-offset 30\nclock 2024-03-05T10:07:09\n"
                           "start 2024-03-05T10:00:00\nraw-values 0x41 0x7F\n",
                           platform::SystemClock().NowMilliseconds()));
    Connect(peer);
    EXPECT_EQ(HexOf(Framed(Hex("A0"))), "A5 A0 45");
    const Bytes reply = Exchange(Framed(Hex("A0")));
    // 10:00 is minute 2196600, 21 84 78.
    EXPECT_EQ(HexOf(reply), HexOf(Framed(Hex("A0 09 21 84 7F 21 84 78 00 31 22 41 7F")))) << HexOf(reply);
    ASSERT_TRUE(peer.WaitForLog(1, 1000));
    EXPECT_EQ(peer.Log()[0].words, "request=status");
    EXPECT_EQ(peer.Log()[0].fault, "none");
}

// A start command: its option byte becomes item 57, its start time item 48, and the readings are cleared
// (item 13 = 0); a minute count of -1 travels as FF FF FF. The status reply then reports that start.
TEST_F(Logger1PeerTest, AStartCommandIsStoredAndAMinusOneMinuteIsFFFFFF) {
    LoggerPeer peer(Logger("generation 2\nrevision 1\nreading 1 2\nreading 3 4\n"));
    Connect(peer);
    const Bytes start = Hex("A0 05 FF FF FF FF FF FF 23 21 00 00 00");
    EXPECT_EQ(HexOf(Exchange(Framed(start))), "A5 00 A5");
    peer.WithLogger([](SimulatedLogger& logger) {
        const Logger1Memory& memory = static_cast<Logger1Instrument&>(logger).Memory();
        // Generation 2 revision 1: item 57 at 12, item 48 at 9 (three bytes), item 13 at 7.
        EXPECT_EQ(memory.Image()[12], 0x23);
        EXPECT_EQ(HexOf(Bytes(memory.Image().begin() + 7, memory.Image().begin() + 12)), "00 00 FF FF FF");
    });
    const Bytes status = Exchange(Framed(Hex("A0")));
    ASSERT_EQ(status.size(), 15u);
    EXPECT_EQ(HexOf(Bytes(status.begin() + 6, status.begin() + 9)), "FF FF FF");
}

// A reversed request gets a reversed reply: the payload and its sum bit-reversed, the lead byte A5 kept.
TEST_F(Logger1PeerTest, AReversedRequestGetsAReversedReplyThatKeepsTheLeadByte) {
    LoggerPeer peer(Logger("generation 1\nrevision 0\nmodel-id 2\nclock 2020-01-01T00:00:00\n"));
    Connect(peer);
    const Bytes request = Framed(Hex("A0"), true);
    EXPECT_EQ(HexOf(request), "A5 05 A2");
    const Bytes reply = Exchange(request);
    ASSERT_EQ(reply.size(), 15u);
    EXPECT_EQ(reply[0], 0xA5);
    Bytes plain = reply;
    for (size_t i = 1; i < plain.size(); ++i) {
        plain[i] = Flip(plain[i]);
    }
    EXPECT_EQ(plain[1], 0xA0);
    EXPECT_EQ(plain[10], 0x10);
    EXPECT_EQ(plain[11], 0x22);
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < plain.size(); ++i) {
        sum += plain[i];
    }
    EXPECT_EQ(plain.back(), static_cast<uint8_t>(sum));
    ASSERT_TRUE(peer.WaitForLog(1, 1000));
    EXPECT_EQ(peer.Log()[0].words, "reversed=1 request=status");
}

// Memory reads: on generations 1 and 9 the address travels as A0 + 2 x (address / 256) and address % 256:
// address 300 is A2 2C. A read stops at the memory's end. A request whose sum is wrong goes unanswered.
TEST_F(Logger1PeerTest, ReadsTakeTheGenerationsAddressBytesAndABadSumIsNotAnswered) {
    // Fill the readings area with a known pattern through area 1 (from address 48).
    Logger1Scenario scenario = Scenario("generation 1\nrevision 0\n");
    Bytes pattern(2000);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    scenario.rawAreas[1] = pattern;
    LoggerPeer patterned(std::make_unique<Logger1Instrument>(scenario, 0));
    Connect(patterned);
    const Bytes read = Framed(Hex("F1 04 A2 2C"));
    const Bytes reply = Exchange(read);
    // Address 300 is byte 252 of area 1.
    Bytes expected = Hex("F1 04 A2 2C");
    for (size_t i = 252; i < 256; ++i) {
        expected.push_back(pattern[i]);
    }
    EXPECT_EQ(HexOf(reply), HexOf(Framed(expected)));

    // The last 4 of 2048 bytes, when 8 are asked for: A0 + 2 x 7 = AE, FC.
    const Bytes tail = Exchange(Framed(Hex("F1 08 AE FC")));
    ASSERT_EQ(tail.size(), 1 + 4 + 4 + 1u);
    EXPECT_EQ(HexOf(Bytes(tail.begin() + 5, tail.end() - 1)), HexOf(Bytes(pattern.end() - 4, pattern.end())));

    Bytes bad = read;
    bad.back() ^= 0x01;
    EXPECT_TRUE(Exchange(bad, 400).empty());
    ASSERT_TRUE(patterned.WaitForLog(3, 1000));
    EXPECT_EQ(patterned.Log()[2].fault, "bad checksum, unanswered");
    // The line goes on after it.
    EXPECT_EQ(Exchange(read).size(), 10u);
}

// Writes are kept as the serial memory keeps them: a write wraps at the end of its page (16 bytes on
// generations 1 and 9, 32 on 2-4); one longer than the part takes (9 bytes, or 16) is refused with a nonzero
// status byte and nothing stored.
TEST_F(Logger1PeerTest, WritesWrapAtTheirPageEndAndTooLongOnesAreRefused) {
    LoggerPeer peer(Logger("generation 2\nrevision 1\nmemory-word 0x0F00\n"));
    Connect(peer);
    // Generation 2 revision 1: 32-byte pages, 16 bytes a write. At 0x01FC, 8 bytes: 4 to 0x1FF, 4 at 0x1E0.
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("F0 08 01 FC 11 22 33 44 55 66 77 88")))), "A5 00 A5");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("F1 04 01 FC")))), HexOf(Framed(Hex("F1 04 01 FC 11 22 33 44"))));
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("F1 04 01 E0")))), HexOf(Framed(Hex("F1 04 01 E0 55 66 77 88"))));
    // 17 bytes: refused, nothing stored.
    Bytes tooLong = Hex("F0 11 02 00");
    tooLong.resize(4 + 17, 0xEE);
    EXPECT_EQ(HexOf(Exchange(Framed(tooLong))), "A5 01 A6");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("F1 01 02 00")))), HexOf(Framed(Hex("F1 01 02 00 00"))));
    // A data-area write (E7, the length + 2) into the data area at 4096 - 32 = 0x0FE0, behind the record's
    // kind (1) at its byte 2.
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E7 04 0F E3 5A 5B")))), "A5 00 A5");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("F1 03 0F E2")))), HexOf(Framed(Hex("F1 03 0F E2 01 5A 5B"))));

    // Generation 1: 16-byte pages, 9 bytes a write.
    LoggerPeer small(Logger("generation 1\nrevision 0\n"));
    device_.Close();
    Connect(small);
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("F0 03 A2 2F 01 02 03")))), "A5 00 A5");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("F1 10 A2 20")))),
              HexOf(Framed(Hex("F1 10 A2 20 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 01"))));
    Bytes ten = Hex("F0 0A A0 40");
    ten.resize(14, 0x77);
    EXPECT_EQ(HexOf(Exchange(Framed(ten))), "A5 01 A6");
    ASSERT_TRUE(small.WaitForLog(3, 1000));
    EXPECT_EQ(small.Log()[2].fault, "refused: longer than 9 bytes");
}

// Faults hit their command at its occurrence: a silent second read, a short first status reply, a refused
// write that stores nothing.
TEST_F(Logger1PeerTest, FaultsHitTheirCommandAtItsOccurrence) {
    LoggerPeer peer(Logger("generation 2\nrevision 1\nfault F1 2 silence\nfault A0 1 short 3\nfault F0 refuse 4\n"));
    Connect(peer);
    const Bytes read = Framed(Hex("F1 01 00 14"));
    EXPECT_EQ(Exchange(read).size(), 7u);
    EXPECT_TRUE(Exchange(read, 400).empty());
    EXPECT_EQ(Exchange(read).size(), 7u);
    const Bytes cut = Exchange(Framed(Hex("A0")));
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(HexOf(Bytes(cut.begin(), cut.begin() + 2)), "A5 A0");
    EXPECT_EQ(Exchange(Framed(Hex("A0"))).size(), 15u);
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("F0 01 00 30 42")))), "A5 04 A9");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("F1 01 00 30")))), HexOf(Framed(Hex("F1 01 00 30 20"))))
        << "nothing stored: the description's blank stays";
    ASSERT_TRUE(peer.WaitForLog(7, 1000));
    const std::vector<RequestLogEntry> log = peer.Log();
    EXPECT_EQ(log[1].fault, "silence");
    EXPECT_EQ(log[3].fault, "short 3");
    EXPECT_EQ(log[5].fault, "refuse 4");
    EXPECT_EQ(log[5].words, "address=48 length=1");

    // Hang-up after part of a reply, and a reply later than the library waits.
    Logger1Instrument logger(Scenario("fault A2 2 hang-up-after 2\nfault E0 late\n"), 0);
    const Bytes probe = Framed(Hex("A2 01"));
    EXPECT_FALSE(logger.Respond(probe, 0).hangUpAfter);
    EXPECT_EQ(logger.Respond(probe, 0).hangUpAfter, 2u);
    EXPECT_GT(logger.Respond(Framed(Hex("E0 00 00 00 00 00 00 00 00 00 00 00")), 0).delayMs, kWaitMs);
}

// The probe's reply: E8 01 A2 and the recent-readings count as four BCD digits, the scenario's counts given
// out in turn (the last one stays), and counts a test sets between requests.
TEST_F(Logger1PeerTest, TheChannelProbeGivesItsCountsInTurn) {
    LoggerPeer peer(Logger("generation 4\nrevision 0\nrecent-count 9990 20\n"));
    Connect(peer);
    EXPECT_EQ(HexOf(Framed(Hex("A2 01"))), "A5 A2 01 48");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("A2 01")))), HexOf(Framed(Hex("E8 01 A2 99 90"))));
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("A2 01")))), HexOf(Framed(Hex("E8 01 A2 00 20"))));
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("A2 01")))), HexOf(Framed(Hex("E8 01 A2 00 20"))));
    peer.WithLogger([](SimulatedLogger& logger) { static_cast<Logger1Instrument&>(logger).SetRecentCounts({735}); });
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("A2 01")))), HexOf(Framed(Hex("E8 01 A2 07 35"))));
}

// Set-clock: seconds and the minute count from 1990 + item 41; the clock runs on from there and the status
// reply reads it.
TEST_F(Logger1PeerTest, SetClockSetsTheClockThatRunsOn) {
    LoggerPeer peer(Logger("generation 2\nrevision 1\nyear-offset 30\nclock 2024-03-05T10:07:09\n"));
    Connect(peer);
    // Minute 60 from 2020, 30 seconds: 2020-01-01 01:00:30.
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E0 1E 00 00 3C 00 00 00 01 00 00 10")))), "A5 00 A5");
    const Bytes status = Exchange(Framed(Hex("A0")));
    ASSERT_EQ(status.size(), 15u);
    EXPECT_EQ(HexOf(Bytes(status.begin() + 3, status.begin() + 6)), "00 00 3C");
    EXPECT_GE(status[2], 30);
    peer.WithLogger([](SimulatedLogger& logger) {
        const auto& instrument = static_cast<Logger1Instrument&>(logger);
        EXPECT_EQ(HexOf(instrument.LastSetClock()), "E0 1E 00 00 3C 00 00 00 01 00 00 10");
        EXPECT_EQ(instrument.Clock(platform::SystemClock().NowMilliseconds()).hour, 1);
    });
}

// With pacing, a long reply takes its time on the line and comes in many small pieces.
TEST_F(Logger1PeerTest, WithPacingBytesTakeTheLinesTime) {
    LoggerPeer peer(Logger("generation 4\nrevision 0\nstart-rate 9600\n"), {.pace = true});
    Connect(peer, 9600);
    // At 9600 baud a character of ten bits takes 1/960 s; checked from below only, loosely.
    const auto wireMs = [](size_t bytes) { return bytes * 1000 / 960; };
    const uint64_t asked = platform::SystemClock().NowMilliseconds();
    Send(Framed(Hex("F1 FC 00 00")));
    Bytes reply;
    size_t pieces = 0;
    while (reply.size() < 258 && device_.WaitReadable(3000) == SerialWait::Readable) {
        uint8_t chunk[1024];
        reply.insert(reply.end(), chunk, chunk + device_.Read(chunk, sizeof chunk).bytes);
        ++pieces;
    }
    const uint64_t took = platform::SystemClock().NowMilliseconds() - asked;
    EXPECT_EQ(reply.size(), 258u);
    EXPECT_GE(took, wireMs(258 + 6) * 8 / 10);
    EXPECT_GT(pieces, 4u);
}

// Part of a request followed by a quiet line is dropped: the next request is answered.
TEST_F(Logger1PeerTest, AnUnfinishedRequestIsDroppedAfterAQuietLine) {
    LoggerPeer peer(Logger("generation 2\nrevision 1\n"));
    Connect(peer);
    Send(Hex("A5 F0 10 00 00 11"));
    EXPECT_TRUE(Heard(kGapMs + 200).empty());
    EXPECT_EQ(Exchange(Framed(Hex("A0"))).size(), 15u);
    EXPECT_EQ(peer.Log().size(), 1u);
}

} // namespace
} // namespace kx::tools::logger1
