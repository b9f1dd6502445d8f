#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/loggers/type3/Logger3Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <string>

// The simulated type-3 logger's answers. Every frame and sum below is built here, by hand, from the wire's rules
// (A5, the payload, the one-byte sum of both; reversed: the payload and the sum bit by bit, the lead byte kept),
// and every memory place is written out from the logger's layout.
namespace kx::tools::logger3 {
namespace {

using hextest::Flip;
using hextest::Hex;
using hextest::HexOf;
using hextest::SumFramed;

Bytes Framed(const Bytes& payload, bool reversed = false) {
    return SumFramed(0xA5, payload, reversed ? 1 : 0);
}

Bytes Unreversed(Bytes frame) {
    for (size_t i = 1; i < frame.size(); ++i) {
        frame[i] = Flip(frame[i]);
    }
    return frame;
}

Logger3Scenario Scenario(const std::string& text) {
    std::string error;
    const std::optional<Logger3Scenario> scenario = ReadLogger3Scenario(text, error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(Logger3Scenario{});
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(from + count));
}

// The status request, then a start command: its start count becomes the status reply's bytes 5-7, its option
// byte the status byte (item 23), and the log starts over (item 12 = 0).
TEST(Logger3Instrument, AnswersTheStatusRequestAndKeepsAStartCommand) {
    Logger3Instrument logger(Scenario("firmware 1.1\nmodel-id 2\nyear-offset 30\nclock 2024-03-05T10:07:09\n"
                                      "start 2024-03-05T10:00:00\nraw-values 0x9C 0x01\nreading 1 2 3\n"),
                             0);
    EXPECT_EQ(HexOf(Framed(Hex("A0"))), "A5 A0 45");
    // 2024-03-05 10:07:09 is minute 2196607 (21 84 7F) from 2020; 10:00 is 21 84 78.
    LoggerAnswer answer = logger.Respond(Framed(Hex("A0")), 0);
    EXPECT_EQ(HexOf(answer.reply), HexOf(Framed(Hex("A0 09 21 84 7F 21 84 78 00 11 22 9C 01"))));
    EXPECT_EQ(answer.log.words, "request=status");

    answer = logger.Respond(Framed(Hex("A0 05 00 01 02 00 01 03 64 11 20 00 00")), 0);
    EXPECT_EQ(HexOf(answer.reply), "A5 00 A5");
    EXPECT_EQ(answer.log.words, "request=start");
    const Bytes& image = logger.Memory().Image();
    EXPECT_EQ(image[28], 0x64);
    EXPECT_EQ(HexOf(Slice(image, 23, 2)), "00 00");
    EXPECT_EQ(HexOf(Slice(logger.StatusPayload(0), 5, 3)), "00 01 02");
    EXPECT_EQ(HexOf(logger.LastStart()), "A0 05 00 01 02 00 01 03 64 11 20 00 00");
}

// Set-clock is taken whole: the clock from bytes 1-4 (it runs on from there), the start count from 5-7 (the
// status reply's from then on), the rest kept with it. The memory is not written: a wrapped logger stays
// wrapped although the command's status byte lacks bit 3.
TEST(Logger3Instrument, SetClockIsTakenWholeAndTheClockRunsOn) {
    Logger3Instrument logger(
        Scenario("firmware 2.3\nyear-offset 30\nclock 2020-01-01T00:00:00\ninterval 3\nreading 7 8\nwrap 5\n"), 0);
    // Minute 1470 (00 05 BE) and 20 seconds: 2020-01-02 00:30:20; start minute 1500 (00 05 DC); status 0x44;
    // 15 minutes; limit 500 (01 F4).
    const LoggerAnswer answer = logger.Respond(Framed(Hex("E0 14 00 05 BE 00 05 DC 44 0F 01 F4")), 1000);
    EXPECT_EQ(HexOf(answer.reply), "A5 00 A5");
    const CalendarDate later = logger.Clock(1000 + 61000);
    EXPECT_EQ(later.day, 2);
    EXPECT_EQ(later.minute, 31);
    EXPECT_EQ(later.second, 21);
    const Bytes& image = logger.Memory().Image();
    EXPECT_EQ(image[28], 0x08);
    EXPECT_EQ(image[20], 3);
    EXPECT_EQ(HexOf(Slice(image, 21, 2)), "07 CC");
    EXPECT_EQ(HexOf(Slice(image, 23, 2)), "00 05");
    EXPECT_EQ(logger.StartMinutes(), 1500u);
    EXPECT_EQ(HexOf(Slice(logger.StatusPayload(1000), 5, 3)), "00 05 DC");
    EXPECT_EQ(HexOf(logger.LastSetClock()), "E0 14 00 05 BE 00 05 DC 44 0F 01 F4");
}

// E9 reads come bit-reversed and are answered bit-reversed: the request and the bytes. E8 reads go plainly.
// The address travels as A0 + 2 x (address / 256) and address % 256. A read stops at the memory's end; a
// read longer than 252 bytes, of none, or with another first address byte goes unanswered.
TEST(Logger3Instrument, ReadsAnswerTheRequestAndTheBytesInTheWayTheyCame) {
    Logger3Scenario scenario = Scenario("firmware 1.2\n");
    Bytes pattern(2048 - 52);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    scenario.rawAreas[1] = pattern;
    scenario.memory.readingsRaw = pattern;
    Logger3Instrument logger(scenario, 0);

    // 4 bytes at 300 (A2 2C): byte 248 of the readings.
    const Bytes request = Hex("E9 06 00 00 A2 2C");
    LoggerAnswer answer = logger.Respond(Framed(request, true), 0);
    Bytes expected = request;
    expected.insert(expected.end(), pattern.begin() + 248, pattern.begin() + 252);
    EXPECT_EQ(HexOf(answer.reply), HexOf(Framed(expected, true)));
    EXPECT_EQ(answer.log.words, "reversed=1 address=300 length=4");

    // The same through E8 (n + 3), plainly.
    const Bytes plain = Hex("E8 07 00 00 A2 2C");
    expected = plain;
    expected.insert(expected.end(), pattern.begin() + 248, pattern.begin() + 252);
    EXPECT_EQ(HexOf(logger.Respond(Framed(plain), 0).reply), HexOf(Framed(expected)));

    // 8 asked at 2044 (AE FC): the last 4.
    answer = logger.Respond(Framed(Hex("E9 0A 00 00 AE FC"), true), 0);
    EXPECT_EQ(Unreversed(answer.reply).size(), 1 + 6 + 4 + 1u);

    // The whole header of 52 bytes in one read.
    answer = logger.Respond(Framed(Hex("E9 36 00 00 A0 00"), true), 0);
    EXPECT_EQ(Unreversed(answer.reply).size(), 1 + 6 + 52 + 1u);

    for (const char* bad : {"E9 02 00 00 A0 00", "E9 FF 00 00 A0 00", "E9 06 00 00 B0 00", "E9 06 01 00 A0 00"}) {
        answer = logger.Respond(Framed(Hex(bad), true), 0);
        EXPECT_TRUE(answer.reply.empty()) << bad;
        EXPECT_NE(answer.log.fault.find("unanswered"), std::string::npos) << bad;
    }
    // A bad sum either way: unanswered.
    Bytes spoilt = Framed(request, true);
    spoilt.back() ^= 0x01;
    EXPECT_EQ(logger.Respond(spoilt, 0).log.fault, "bad checksum, unanswered");
}

// Writes E7 n+2 00 00, the bytes, the address: kept as a serial memory keeps them, wrapping at the end of the
// 16-byte page; more than 9 bytes is refused with status 01 and nothing stored.
TEST(Logger3Instrument, WritesWrapInTheirPageAndLongOnesAreRefused) {
    Logger3Instrument logger(Scenario("firmware 1.3\n"), 0);
    const Bytes& image = logger.Memory().Image();
    // 9 bytes at 7 (A0 07) fill 7-15.
    LoggerAnswer answer = logger.Respond(Framed(Hex("E7 0B 00 00 01 02 03 04 05 06 07 08 09 A0 07")), 0);
    EXPECT_EQ(HexOf(answer.reply), "A5 00 A5");
    EXPECT_EQ(answer.log.words, "address=7 length=9");
    EXPECT_EQ(HexOf(Slice(image, 7, 9)), "01 02 03 04 05 06 07 08 09");

    // 9 bytes at 0x10C (A2 0C): 4 to 0x10C-0x10F, 5 at the page's start 0x100-0x104.
    answer = logger.Respond(Framed(Hex("E7 0B 00 00 11 22 33 44 55 66 77 88 99 A2 0C")), 0);
    EXPECT_EQ(HexOf(answer.reply), "A5 00 A5");
    EXPECT_EQ(answer.log.words, "address=268 length=9 wrapped=1");
    EXPECT_EQ(HexOf(Slice(image, 0x10C, 4)), "11 22 33 44");
    EXPECT_EQ(HexOf(Slice(image, 0x100, 6)), "55 66 77 88 99 00");

    // 10 bytes: refused, nothing stored.
    answer = logger.Respond(Framed(Hex("E7 0C 00 00 AA AA AA AA AA AA AA AA AA AA A0 20")), 0);
    EXPECT_EQ(HexOf(answer.reply), "A5 01 A6");
    EXPECT_EQ(answer.log.fault, "refused: longer than 9 bytes");
    EXPECT_EQ(image[0x20], 0);

    // A refusal by fault: status 02, nothing stored.
    logger.AddFault({0xE7, 1, true, {ReplyFaultKind::Refuse, {}, 2, 0}});
    answer = logger.Respond(Framed(Hex("E7 03 00 00 5A A0 30")), 0);
    EXPECT_EQ(HexOf(answer.reply), "A5 02 A7");
    EXPECT_EQ(image[0x30], 0);
}

// The end command F0 08 01 00 FF is answered F0 after the end delay (on top of the reply delay); the late
// fault on it counts from its own wait of 4500 ms. The F1 read of a type-1 logger goes unanswered, unless the
// scenario says it is answered, then as that logger answers it.
TEST(Logger3Instrument, TheEndCommandTakesItsDelayAndF1IsAnsweredOnlyWhenSet) {
    Logger3Instrument logger(Scenario("firmware 1.3\nend-delay 2500\nreply-delay 20\n"), 0);
    LoggerAnswer answer = logger.Respond(Framed(Hex("F0 08 01 00 FF")), 0);
    EXPECT_EQ(HexOf(answer.reply), HexOf(Framed(Hex("F0"))));
    EXPECT_EQ(answer.delayMs, 2520u);
    EXPECT_EQ(answer.log.words, "delay=2500");
    logger.SetEndDelay(9000);
    EXPECT_EQ(logger.Respond(Framed(Hex("F0 08 01 00 FF")), 0).delayMs, 4520u);
    EXPECT_TRUE(logger.Respond(Framed(Hex("F0 08 01 00 FE")), 0).reply.empty());
    logger.AddFault({0xF0, 1, true, {ReplyFaultKind::LateBeyondWait, {}, 1, 0}});
    // 4500 ms, 2 ms for each of the reply's 3 bytes and 150 ms, after the delays.
    EXPECT_EQ(logger.Respond(Framed(Hex("F0 08 01 00 FF")), 0).delayMs, 4520u + 4500 + 6 + 150);

    answer = logger.Respond(Framed(Hex("F1 04 A0 00")), 0);
    EXPECT_TRUE(answer.reply.empty());
    EXPECT_EQ(answer.log.fault, "not this logger's read, unanswered");

    Logger3Instrument answering(Scenario("firmware 1.3\nf1-read answered\nsensor 6\n"), 0);
    answer = answering.Respond(Framed(Hex("F1 02 A0 20")), 0);
    EXPECT_EQ(HexOf(answer.reply), HexOf(Framed(Hex("F1 02 A0 20 06 00"))));
}

// Faults: a reversed read's reply sent plainly (unreversed), silence, a refused set-clock that keeps the clock.
TEST(Logger3Instrument, FaultsSpoilOrWithholdTheReplies) {
    Logger3Instrument logger(Scenario("firmware 1.3\nclock 2020-01-01T00:00:00\nyear-offset 30\n"
                                      "fault E9 1 unreversed\nfault E9 2 silence\nfault E0 refuse\n"),
                             0);
    const Bytes request = Hex("E9 03 00 00 A0 00");
    Bytes expected = request;
    expected.push_back(logger.Memory().Image()[0]);
    LoggerAnswer answer = logger.Respond(Framed(request, true), 0);
    EXPECT_EQ(HexOf(answer.reply), HexOf(Framed(expected)));
    EXPECT_EQ(answer.log.fault, "unreversed");
    answer = logger.Respond(Framed(request, true), 0);
    EXPECT_EQ(answer.log.fault, "silence");
    EXPECT_EQ(HexOf(logger.Respond(Framed(request, true), 0).reply), HexOf(Framed(expected, true)));

    answer = logger.Respond(Framed(Hex("E0 14 00 05 BE 00 05 DC 44 0F 01 F4")), 0);
    EXPECT_EQ(HexOf(answer.reply), "A5 01 A6");
    EXPECT_EQ(logger.Clock(0).day, 1);
    EXPECT_TRUE(logger.LastSetClock().empty());
}

// The saved state starts the same logger: its memory byte for byte after writes, its start count and clock.
TEST(Logger3Instrument, TheSavedStateStartsTheSameLogger) {
    Logger3Instrument logger(Scenario("firmware 1.0\nserial \"V07C31234\"\ndescription \"Dairy\"\ngenerate 300 9\n"
                                      "clock 2026-12-16T00:00:00\nfault E9 3 silence\nend-delay 100\n"),
                             0);
    logger.Respond(Framed(Hex("E7 05 00 00 41 42 43 A2 21")), 0);
    logger.Respond(Framed(Hex("E0 00 00 10 00 00 20 00 00 05 00 0A")), 0);
    std::string error;
    const std::optional<Logger3Scenario> saved = ReadLogger3Scenario(logger.SavedState(5000), error);
    ASSERT_TRUE(saved) << error;
    const Logger3Instrument again(*saved, 0);
    EXPECT_EQ(again.Memory().Image(), logger.Memory().Image());
    EXPECT_EQ(again.StartMinutes(), 0x2000u);
    EXPECT_EQ(CalendarSeconds(again.Clock(0)), CalendarSeconds(logger.Clock(5000)));
    EXPECT_EQ(again.StatusPayload(0), logger.StatusPayload(5000));
    EXPECT_EQ(again.Memory().Description(), "Dairy");
    EXPECT_EQ(again.Memory().SerialNumber(), "V07C31234");
}

// Over a real pseudo-terminal at 1200 baud: the status request, and a reversed read answered reversed, as the
// line carries them.
TEST(Logger3Instrument, AnswersOverARealPseudoTerminal) {
    LoggerPeer peer(std::make_unique<Logger3Instrument>(
        Scenario("firmware 1.1\nmodel-id 3\nyear-offset 30\nclock 2024-03-05T10:07:09\nserial \"M12AB3456\"\n"),
        platform::SystemClock().NowMilliseconds()));
    peer.Start();
    platform::SerialDevice device;
    ASSERT_TRUE(device.Open(peer.DevicePath())) << device.LastErrorText();
    platform::SerialSettings line;
    line.baudRate = 1200;
    ASSERT_TRUE(device.Configure(line));
    const auto exchange = [&](const Bytes& request, size_t length) {
        EXPECT_EQ(device.Write(request.data(), request.size()).bytes, request.size());
        Bytes bytes;
        while (bytes.size() < length && device.WaitReadable(3000) == platform::SerialWait::Readable) {
            uint8_t chunk[256];
            const platform::SerialTransfer got = device.Read(chunk, sizeof chunk);
            bytes.insert(bytes.end(), chunk, chunk + got.bytes);
        }
        return bytes;
    };
    const Bytes status = exchange(Framed(Hex("A0")), 15);
    ASSERT_EQ(status.size(), 15u);
    EXPECT_EQ(HexOf(Slice(status, 10, 2)), "11 32");
    // The serial number at 16 on layout 1.
    const Bytes read = exchange(Framed(Hex("E9 06 00 00 A0 10"), true), 12);
    EXPECT_EQ(HexOf(Unreversed(read)), HexOf(Framed(Hex("E9 06 00 00 A0 10 0C AB 0D 80"))));
    ASSERT_TRUE(peer.WaitForLog(2, 1000));
    EXPECT_EQ(peer.Log()[1].words, "reversed=1 address=16 length=4");
}

} // namespace
} // namespace kx::tools::logger3
