#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "tools/Logger4Instrument.h"
#include "tools/LoggerPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The simulated type-4 logger over a real pseudo-terminal, driven by a small raw client of the test's own:
// every frame and sum below is built here, by hand, from the wire's rules (B3, payload, one-byte sum of both
// taken in plain bit order; a memory read and its reply bit-reversed after the lead byte, or after the lead
// byte and the read's four-byte head).
namespace kx::tools::logger4 {
namespace {

using platform::SerialDevice;
using platform::SerialWait;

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

// B3, the payload, the sum of both; the bytes from index `from` of the frame on (0: none) bit-reversed.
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

class Logger4PeerTest : public testing::Test {
protected:
    void Connect(LoggerPeer& peer, uint32_t rate = 1200) {
        device_.Close();
        peer.Start();
        ASSERT_TRUE(device_.Open(peer.DevicePath())) << device_.LastErrorText();
        platform::SerialSettings line;
        line.baudRate = rate;
        ASSERT_TRUE(device_.Configure(line));
    }

    void Send(const Bytes& bytes) {
        ASSERT_EQ(device_.Write(bytes.data(), bytes.size()).bytes, bytes.size()) << device_.LastErrorText();
    }

    // What arrives within firstMs, and whatever follows until the line has been quiet for 150 ms.
    Bytes Heard(uint32_t firstMs = 2000) {
        Bytes bytes;
        for (uint32_t wait = firstMs; device_.WaitReadable(wait) == SerialWait::Readable; wait = 150) {
            uint8_t chunk[512];
            const platform::SerialTransfer got = device_.Read(chunk, sizeof chunk);
            bytes.insert(bytes.end(), chunk, chunk + got.bytes);
            if (got.error != 0) {
                break;
            }
        }
        return bytes;
    }

    Bytes Exchange(const Bytes& request, uint32_t firstMs = 2000) {
        Send(request);
        return Heard(firstMs);
    }

    SerialDevice device_;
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

} // namespace
} // namespace kx::tools::logger4
