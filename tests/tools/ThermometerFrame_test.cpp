/*
 * Checks the thermometer's wire format and its model of a serial line, byte by byte. Frames are
 * built, parsed back and scanned out of received bytes, so builder, parser and scanner have to
 * agree on one layout: lead byte 5A, link word, code, payload length, payload, checksum, with link
 * word and length low byte first. The line tests then send such a frame through GarbleAcrossRates
 * and hand what is heard to the same scanner.
 */
#include "tools/skeleton/SerialLine.h"
#include "tools/thermometer/ThermometerFrame.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kx::tools {
namespace {

Bytes Concat(Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

TEST(ThermometerFrame, CrcMatchesThePublishedCheckValue) {
    const std::string_view check = "123456789";
    // 0x906E is the check value of CRC-16/X-25. With no input, its start value and final inversion
    // cancel out, which gives 0.
    EXPECT_EQ(ThermometerCrc({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0x906E);
    EXPECT_EQ(ThermometerCrc({}), 0x0000);
}

TEST(ThermometerFrame, FramesMatchTheirByteExamples) {
    const struct {
        const char* name;
        uint16_t linkWord;
        uint8_t code;
        Bytes payload;
        Bytes expected;
    } cases[] = {
        // The identity request goes out with link word 0 and no payload.
        {"identity request", 0x0000, 0xA0, {}, {0x5A, 0x00, 0x00, 0xA0, 0x00, 0x00, 0x37, 0x91}},
        // A read of 13 bytes at address 0 of area 1.
        {"memory read",
         0x1234,
         0xD4,
         {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00},
         {0x5A, 0x34, 0x12, 0xD4, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x22, 0xE8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = BuildThermometerFrame(c.linkWord, c.code, c.payload);
        // The bytes are compared before they are parsed back, as a builder and a parser that share
        // a mistake would still agree with each other.
        EXPECT_EQ(frame, c.expected);
        const std::optional<ThermometerFrame> parsed = ParseThermometerFrame(frame);
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->checksumGood);
        EXPECT_EQ(parsed->linkWord, c.linkWord);
        EXPECT_EQ(parsed->code, c.code);
        EXPECT_EQ(parsed->payload, c.payload);
    }
}

TEST(ThermometerFrame, ScanDropsWhatCannotStartAFrame) {
    const Bytes good = BuildThermometerFrame(0x1234, 0xB8, {});
    Bytes bad = good;
    bad.back() ^= 0x01;
    // A lead byte whose length field asks for far more bytes than will come.
    const Bytes stray{0x5A, 0x00, 0x00, 0x00, 0xFF, 0x7F};
    // Expected are the bytes to drop, the length of the frame behind them and whether its checksum
    // holds. Length 0 means that no frame is ready: 11 5A 34 drops one byte and keeps the started
    // header. The stray's length field is 0x7FFF, so its frame would take 32775 bytes. A good
    // frame behind it is reason enough to give the stray up, a bad one is not, so nothing is
    // dropped then.
    const struct {
        const char* name;
        Bytes received;
        ThermometerScan expected;
    } cases[] = {
        {"nothing", {}, {0, 0, false}},
        {"noise only", {0x00, 0x13, 0xFF}, {3, 0, false}},
        {"noise before a frame", Concat({0x00, 0x13}, good), {2, good.size(), true}},
        {"a frame cut short", Bytes(good.begin(), good.end() - 1), {0, 0, false}},
        {"a header cut short", {0x11, 0x5A, 0x34}, {1, 0, false}},
        {"a bad checksum is handed out to be dropped", bad, {0, bad.size(), false}},
        {"a good frame wins over a bad one before it", Concat(bad, good), {bad.size(), good.size(), true}},
        {"a good frame behind an unfinished lead byte", Concat(stray, good), {stray.size(), good.size(), true}},
        {"a bad frame behind an unfinished lead byte waits", Concat(stray, bad), {0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ThermometerScan scan = ScanThermometerFrames(c.received);
        EXPECT_EQ(scan.skip, c.expected.skip);
        EXPECT_EQ(scan.length, c.expected.length);
        EXPECT_EQ(scan.checksumGood, c.expected.checksumGood);
    }
}

TEST(ThermometerFrame, FramingForALinkPeerEchoesTheLinkWord) {
    const ThermometerFraming framing;
    const Bytes request = BuildThermometerFrame(0xBEEF, 0xB8, {});
    // The body is code, two length bytes and payload: B9, 01 00, 0F. The link word is the one part
    // taken from the request.
    EXPECT_EQ(framing.BuildReply(request, Bytes{0xB9, 0x01, 0x00, 0x0F}),
              BuildThermometerFrame(0xBEEF, 0xB9, {{0x0F}}));
    Bytes bad = request;
    bad[6] ^= 0xFF;
    // Where ScanThermometerFrames hands a bad frame out, the framing skips all its 8 bytes itself.
    const FrameScan scan = framing.Scan(bad);
    EXPECT_EQ(scan.skip, bad.size());
    EXPECT_EQ(scan.length, 0u);
}

TEST(ThermometerLine, BytesCrossUnchangedOnlyAtOneRate) {
    const Bytes frame = BuildThermometerFrame(0x1234, 0xA0, {});
    EXPECT_EQ(GarbleAcrossRates(frame, 9600, 9600), frame);
    // A receiver with rate 0 hears nothing.
    EXPECT_TRUE(GarbleAcrossRates(frame, 9600, 0).empty());
    const struct {
        const char* name;
        uint32_t sender;
        uint32_t receiver;
    } cases[] = {
        {"slow sender", 9600, 57600},
        {"fast sender", 57600, 9600},
        {"close rates", 9600, 19200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes heard = GarbleAcrossRates(frame, c.sender, c.receiver);
        EXPECT_NE(heard, frame);
        EXPECT_EQ(ScanThermometerFrames(heard).length, 0u);
    }
    // A fast sender's bytes are fewer at a slow receiver, a slow sender's are more.
    EXPECT_LT(GarbleAcrossRates(frame, 57600, 9600).size(), frame.size());
    EXPECT_GE(GarbleAcrossRates(frame, 9600, 57600).size(), frame.size());
}

TEST(ThermometerLine, CharacterTimeFollowsTheRate) {
    // Ten bits take 1041.67 microseconds at 9600 baud and 86.8 at 115200, so the result is not
    // simply cut to whole microseconds. Rate 0 gives 0 and must not divide.
    EXPECT_EQ(CharacterMicros(9600, 10), 1042u);
    EXPECT_EQ(CharacterMicros(115200, 10), 87u);
    EXPECT_EQ(CharacterMicros(0, 10), 0u);
}

} // namespace
} // namespace kx::tools
