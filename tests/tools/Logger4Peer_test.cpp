#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "tests/tools/HexBytesTesting.h"
#include "tests/tools/LoggerPeerTesting.h"
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The simulated type-4 logger over a real pseudo-terminal, driven by a small raw client of the test's own:
// every frame and sum below is built here, by hand, from the wire's rules (B3, payload, one-byte sum of both
// taken in plain bit order; a memory read and its reply bit-reversed after the lead byte, or after the lead
// byte and the read's four-byte head).
namespace kx::tools::logger4 {
namespace {

using hextest::Flip;
using hextest::Hex;
using hextest::HexOf;
using hextest::SumFramed;

using platform::SerialDevice;
using platform::SerialWait;

// B3, the payload, the sum of both; the bytes from index `from` of the frame on (0: none) bit-reversed.
Bytes Framed(const Bytes& payload, size_t from = 0) {
    return SumFramed(0xB3, payload, from);
}

Logger4Scenario Scenario(const std::string& text) {
    std::string error;
    const std::optional<Logger4Scenario> scenario = ReadLogger4Scenario(text, error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(Logger4Scenario{});
}

std::unique_ptr<SimulatedLogger> Logger(const std::string& text, uint64_t nowMs = 0) {
    return std::make_unique<Logger4Instrument>(Scenario(text), nowMs);
}

// A memory of a known pattern behind the configuration region (area 1).
std::unique_ptr<SimulatedLogger> Patterned(const std::string& text, Bytes& pattern) {
    Logger4Scenario scenario = Scenario(text);
    const Logger4Memory memory(scenario.memory, scenario.clock);
    pattern.resize(memory.Image().size() - memory.Config());
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    scenario.rawAreas[1] = pattern;
    std::string error;
    std::optional<Logger4Scenario> again = ReadLogger4Scenario(WriteLogger4Scenario(scenario), error);
    EXPECT_TRUE(again) << error;
    return std::make_unique<Logger4Instrument>(again.value_or(scenario), 0);
}

class Logger4PeerTest : public peertest::LoggerLineTest {
protected:
    Logger4PeerTest() : LoggerLineTest(1200) {}
};

// The identification request B3 A0 53 and its reply: A0, seconds, the clock's minute count from 1990 + item
// 42, the delayed start's, the option byte, the version, model id and status bits, the current values.
TEST_F(Logger4PeerTest, TheIdentificationRequestGetsItsThirteenBytes) {
    // 2024-03-05 10:07:09 is minute 2196607 (21 84 7F) from 2020: 1525 days and 607 minutes.
    LoggerPeer peer(Logger("version 2.1\nmodel-id 2\nyear-offset 30\nclock 2024-03-05T10:07:09\noption-byte 0x21\n"
                           "current 0x41 0x7F\n",
                           platform::SystemClock().NowMilliseconds()));
    Connect(peer);
    EXPECT_EQ(HexOf(Framed(Hex("A0"))), "B3 A0 53");
    const Bytes reply = Exchange(Hex("B3 A0 53"));
    EXPECT_EQ(HexOf(reply), HexOf(Framed(Hex("A0 09 21 84 7F 00 00 00 21 21 22 41 7F")))) << HexOf(reply);
    ASSERT_TRUE(peer.WaitForLog(1, 1000));
    EXPECT_EQ(peer.Log()[0].words, "request=identify");
    EXPECT_EQ(peer.Log()[0].fault, "none");
}

// The 8-byte read at 0x0123 on major 2, in each reading of the reversal: B3 97 50 80 C4 53 (every byte after
// the lead byte reversed; the reply likewise) or B3 E9 0A 01 23 53 (the head kept; the reply keeps its echo
// and reverses its data and sum). A read in the other reading is not answered.
TEST_F(Logger4PeerTest, ReadsTravelReversedAsTheWireReversesThem) {
    Bytes pattern;
    // Address 0x0123 is byte 0x123 - 96 = 195 of the memory behind the configuration region.
    const auto expected = [&](size_t from) {
        Bytes payload = Hex("E9 0A 01 23");
        payload.insert(payload.end(), pattern.begin() + 195, pattern.begin() + 203);
        return Framed(payload, from);
    };
    LoggerPeer afterLead(Patterned("version 2.1\ncapacity 4000\n", pattern));
    Connect(afterLead);
    EXPECT_EQ(HexOf(Exchange(Hex("B3 97 50 80 C4 53"))), HexOf(expected(1)));
    EXPECT_TRUE(Exchange(Hex("B3 E9 0A 01 23 53"), 400).empty());
    EXPECT_TRUE(Exchange(Hex("B3 E9 0A 01 23 CA"), 400).empty());
    ASSERT_TRUE(afterLead.WaitForLog(3, 1000));
    EXPECT_EQ(afterLead.Log()[0].words, "address=291 length=8");
    EXPECT_EQ(afterLead.Log()[1].fault, "wrong bit order, unanswered");
    EXPECT_EQ(afterLead.Log()[2].fault, "wrong bit order, unanswered");

    LoggerPeer afterPrefix(Patterned("version 2.1\ncapacity 4000\nbit-reversal after-prefix\n", pattern));
    Connect(afterPrefix);
    EXPECT_EQ(HexOf(Exchange(Hex("B3 E9 0A 01 23 53"))), HexOf(expected(5)));
    EXPECT_TRUE(Exchange(Hex("B3 97 50 80 C4 53"), 400).empty());
    // Requests other than reads travel plain in both.
    EXPECT_EQ(Exchange(Hex("B3 A0 53")).size(), 15u);
}

// On major 1 the address 0x0123 travels as A2 23 (A0 | block << 1): bytes 0x123 - 48 = 243 on of area 1. A
// first byte not of that form is a bad address. A read stops at the memory's end; one across 8 KB or of more
// than 252 bytes is not answered.
TEST_F(Logger4PeerTest, MajorOneAddressesAndTheReadLimits) {
    Bytes pattern;
    LoggerPeer peer(Patterned("version 1.1\n", pattern));
    Connect(peer);
    Bytes payload = Hex("E9 0A A2 23");
    payload.insert(payload.end(), pattern.begin() + 243, pattern.begin() + 251);
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E9 0A A2 23"), 1))), HexOf(Framed(payload, 1)));
    EXPECT_TRUE(Exchange(Framed(Hex("E9 0A 01 23"), 1), 400).empty());
    // The last 4 of 2048 bytes when 8 are asked for: A0 + 2 x 7 = AE, FC.
    const Bytes tail = Exchange(Framed(Hex("E9 0A AE FC"), 1));
    ASSERT_EQ(tail.size(), 1 + 4 + 4 + 1u);
    Bytes tailPlain(tail.begin() + 5, tail.end() - 1);
    for (uint8_t& byte : tailPlain) {
        byte = Flip(byte);
    }
    EXPECT_EQ(HexOf(tailPlain), HexOf(Bytes(pattern.end() - 4, pattern.end())));
    ASSERT_TRUE(peer.WaitForLog(3, 1000));
    EXPECT_EQ(peer.Log()[1].fault, "bad address, unanswered");

    LoggerPeer large(Logger("version 2.1\ncapacity 8000\n"));
    Connect(large);
    // 252 bytes at 7940 fit below 8192; at 7941 the read crosses it. 253 bytes are too many.
    EXPECT_EQ(Exchange(Framed(Hex("E9 FE 1F 04"), 1)).size(), 1 + 4 + 252 + 1u);
    EXPECT_TRUE(Exchange(Framed(Hex("E9 FE 1F 05"), 1), 400).empty());
    EXPECT_TRUE(Exchange(Framed(Hex("E9 FF 00 00"), 1), 400).empty());
    ASSERT_TRUE(large.WaitForLog(3, 1000));
    EXPECT_EQ(large.Log()[1].fault, "read across 8 KB, unanswered");
    EXPECT_EQ(large.Log()[2].fault, "bad read, unanswered");
}

// Writes are stored and echoed whole; one that crosses its write page (16 bytes on major 1, 32 on major 2)
// or carries more than the part takes (9 bytes, 16) is refused: its echo carries FF for its length byte and
// nothing is stored. With `acknowledge status` a write is answered with one status byte instead.
TEST_F(Logger4PeerTest, WritesAreStoredInsideTheirPageAndEchoed) {
    LoggerPeer peer(Logger("version 2.1\n"));
    Connect(peer);
    // Two bytes at 0x0010: E7, 2 + 2, 00 10, the data; the sum B3 + E7 + 04 + 00 + 10 + 11 + 22 = 0x1E1.
    EXPECT_EQ(HexOf(Framed(Hex("E7 04 00 10 11 22"))), "B3 E7 04 00 10 11 22 E1");
    EXPECT_EQ(HexOf(Exchange(Hex("B3 E7 04 00 10 11 22 E1"))), "B3 E7 04 00 10 11 22 E1");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E9 04 00 10"), 1))), HexOf(Framed(Hex("E9 04 00 10 11 22"), 1)));
    // Four bytes at 30 cross the page at 32; 17 bytes at 64 are too many.
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E7 06 00 1E 01 02 03 04")))), HexOf(Framed(Hex("E7 FF 00 1E 01 02 03 04"))));
    Bytes tooLong = Hex("E7 13 00 40");
    tooLong.resize(4 + 17, 0xEE);
    Bytes refusedEcho = tooLong;
    refusedEcho[1] = 0xFF;
    EXPECT_EQ(HexOf(Exchange(Framed(tooLong))), HexOf(Framed(refusedEcho)));
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E9 06 00 1E"), 1))), HexOf(Framed(Hex("E9 06 00 1E 00 00 00 00"), 1)));
    ASSERT_TRUE(peer.WaitForLog(5, 1000));
    EXPECT_EQ(peer.Log()[2].fault, "refused: crosses its 32-byte page");
    EXPECT_EQ(peer.Log()[3].fault, "refused: longer than 16 bytes");

    // Major 1: at address 30 two bytes reach the page's end; at 32 nine bytes fit, ten do not.
    LoggerPeer small(Logger("version 1.2\nacknowledge status\n"));
    Connect(small);
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E7 04 A0 1E 01 02")))), "B3 00 B3");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E7 0B A0 20 01 02 03 04 05 06 07 08 09")))), "B3 00 B3");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E7 0C A0 20 01 02 03 04 05 06 07 08 09 0A")))), "B3 01 B4");
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E9 0D A0 1E"), 1))),
              HexOf(Framed(Hex("E9 0D A0 1E 01 02 01 02 03 04 05 06 07 08 09"), 1)));
}

// The start command sets the clock (seconds and the minute count from 1990 + item 42), stores the option byte,
// the interval and the bytes to keep, restarts logging from its delayed start or from the clock, and is
// echoed; the identification reply then reports the new clock, the delayed start and the option byte. The
// closing command is answered with F0 alone.
TEST_F(Logger4PeerTest, StartAndCloseCommands) {
    LoggerPeer peer(Logger("version 2.1\nyear-offset 30\nclock 2024-03-05T10:07:09\ncurrent 0x41 0\n"
                           "reading 1 2 3\n"));
    Connect(peer);
    // 30 seconds and minute 60 (2020-01-01 01:00:30), delayed start minute 256, option 0x21, 2 minutes, 5.
    const Bytes start = Hex("E0 1E 00 00 3C 00 01 00 21 02 00 05");
    EXPECT_EQ(HexOf(Exchange(Framed(start))), HexOf(Framed(start)));
    const Bytes identity = Exchange(Hex("B3 A0 53"));
    ASSERT_EQ(identity.size(), 15u);
    EXPECT_EQ(HexOf(Bytes(identity.begin() + 3, identity.begin() + 10)), "00 00 3C 00 01 00 21");
    EXPECT_GE(identity[2], 30);
    // Item 24 at 44, item 23 at 36, item 25 at 37, item 34 at 45, item 13 at 39 (no reading yet: logging
    // starts at minute 256).
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E9 0E 00 24"), 1))),
              HexOf(Framed(Hex("E9 0E 00 24 02 00 05 00 00 00 00 00 21 00 01 00"), 1)));
    EXPECT_EQ(HexOf(Exchange(Hex("B3 F0 08 01 00 FF AB"))), "B3 F0 A3");
    // A start block (A0 with a seconds count below 60 next, 13 bytes) is echoed and changes nothing.
    const Bytes block = Hex("A0 05 00 01 00 00 00 00 21 21 20 00 00");
    EXPECT_EQ(HexOf(Exchange(Framed(block))), HexOf(Framed(block)));
    peer.WithLogger([&](SimulatedLogger& logger) {
        const auto& instrument = static_cast<Logger4Instrument&>(logger);
        EXPECT_EQ(HexOf(instrument.LastStart()), HexOf(start));
        EXPECT_EQ(HexOf(instrument.LastClose()), "F0 08 01 00 FF");
        EXPECT_EQ(instrument.Clock(platform::SystemClock().NowMilliseconds()).hour, 1);
    });
    ASSERT_TRUE(peer.WaitForLog(5, 1000));
    EXPECT_EQ(peer.Log()[0].words, "request=start");
    EXPECT_EQ(peer.Log()[3].words, "request=close");
    EXPECT_EQ(peer.Log()[4].words, "request=start-block");
}

// Faults hit their command at its occurrence: a read reply sent in its plain bit order, a spoilt sum, a
// refused write that stores nothing; a hang-up after part of a reply and a closing reply later than its
// 4500 ms.
TEST_F(Logger4PeerTest, FaultsHitTheirCommandAtItsOccurrence) {
    LoggerPeer peer(Logger("version 2.1\nfault E9 1 unreversed\nfault A0 2 bad-checksum\nfault E7 refuse\n"));
    Connect(peer);
    const Bytes read = Framed(Hex("E9 03 00 30"), 1);
    // Byte 48 (item 12, the sensor codes): channel 0 of code 2 by default.
    EXPECT_EQ(HexOf(Exchange(read)), HexOf(Framed(Hex("E9 03 00 30 02"))));
    EXPECT_EQ(HexOf(Exchange(read)), HexOf(Framed(Hex("E9 03 00 30 02"), 1)));
    const Bytes good = Exchange(Hex("B3 A0 53"));
    const Bytes spoilt = Exchange(Hex("B3 A0 53"));
    ASSERT_EQ(spoilt.size(), 15u);
    EXPECT_NE(good.back() + 0, spoilt.back() + 0);
    EXPECT_EQ(HexOf(Exchange(Framed(Hex("E7 03 00 30 42")))), HexOf(Framed(Hex("E7 FF 00 30 42"))));
    EXPECT_EQ(HexOf(Exchange(read)), HexOf(Framed(Hex("E9 03 00 30 02"), 1))) << "nothing stored";
    ASSERT_TRUE(peer.WaitForLog(6, 1000));
    const std::vector<RequestLogEntry> log = peer.Log();
    EXPECT_EQ(log[0].fault, "unreversed");
    EXPECT_EQ(log[3].fault, "bad-checksum");
    EXPECT_EQ(log[4].fault, "refuse 1");

    Logger4Instrument logger(Scenario("version 2.1\nfault E9 2 hang-up-after 3\nfault F0 late\nfault A0 late\n"), 0);
    EXPECT_FALSE(logger.Respond(read, 0).hangUpAfter);
    EXPECT_EQ(logger.Respond(read, 0).hangUpAfter, 3u);
    EXPECT_GT(logger.Respond(Hex("B3 F0 08 01 00 FF AB"), 0).delayMs, kCloseWaitMs);
    const uint32_t late = logger.Respond(Hex("B3 A0 53"), 0).delayMs;
    EXPECT_GT(late, kWaitMs);
    EXPECT_LT(late, kCloseWaitMs);
}

// At 1200 baud with pacing, a reply takes its time on the line (a character of ten bits: 1/120 s) and comes
// in many small pieces.
TEST_F(Logger4PeerTest, WithPacingBytesTakeTheLinesTimeAt1200Baud) {
    LoggerPeer peer(Logger("version 2.1\n"), {.pace = true});
    Connect(peer, 1200);
    const auto wireMs = [](size_t bytes) { return bytes * 1000 / 120; };
    const uint64_t asked = platform::SystemClock().NowMilliseconds();
    Send(Framed(Hex("E9 42 00 00"), 1));
    Bytes reply;
    size_t pieces = 0;
    while (reply.size() < 70 && device_.WaitReadable(3000) == SerialWait::Readable) {
        uint8_t chunk[256];
        reply.insert(reply.end(), chunk, chunk + device_.Read(chunk, sizeof chunk).bytes);
        ++pieces;
    }
    const uint64_t took = platform::SystemClock().NowMilliseconds() - asked;
    EXPECT_EQ(reply.size(), 70u);
    EXPECT_GE(took, wireMs(70 + 6) * 8 / 10);
    EXPECT_GT(pieces, 4u);
}

// Part of a request followed by a quiet line is dropped: the next request is answered.
TEST_F(Logger4PeerTest, AnUnfinishedRequestIsDroppedAfterAQuietLine) {
    LoggerPeer peer(Logger("version 2.1\n"));
    Connect(peer);
    Send(Hex("B3 E7 10 00 00 11"));
    EXPECT_TRUE(Heard(kGapMs + 200).empty());
    EXPECT_EQ(Exchange(Hex("B3 A0 53")).size(), 15u);
    EXPECT_EQ(peer.Log().size(), 1u);
}

} // namespace
} // namespace kx::tools::logger4
