#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "tools/ThermometerMemory.h"
#include "tools/ThermometerPeer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace kx::tools {
namespace {

using platform::SerialDevice;
using platform::SerialWait;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// A small instrument with a database, users and readings, at a link word of its own.
ThermometerScenario SmallScenario() {
    ThermometerScenario scenario;
    scenario.linkWord = 0x4321;
    scenario.readingCount.reset();
    ThermometerSubEntry oven{Text("Oven"), 1650, 1400, 1, 10, {Text("Cook on"), Text("Throw away")}};
    ThermometerSubEntry fridge{Text("Fridge"), 410, 330, 2, 0, {}};
    scenario.entries = {{Text("Chicken"), {oven, fridge}}, {Text("Soup"), {}}};
    scenario.users = {{Text("Anna"), "1234", Text("secret"), 0x0100}, {Text("Ben"), "", {}, 0}};
    const int64_t start = ThermometerSeconds({2024, 3, 5, 10, 0, 0});
    scenario.readings = {{1, 1, 1, 1655, start, 0}, {1, 2, 2, 380, start + 600, 1}, {2, 0, 0, -40, start + 1200, 0}};
    return scenario;
}

// The reply frame that arrives within firstMs, read until its announced length is in or the line stays
// quiet for quietMs.
Bytes ReadReply(SerialDevice& device, uint32_t firstMs = 2000, uint32_t quietMs = 150) {
    Bytes bytes;
    for (uint32_t wait = firstMs; device.WaitReadable(wait) == SerialWait::Readable; wait = quietMs) {
        uint8_t chunk[512];
        const platform::SerialTransfer got = device.Read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + got.bytes);
        if (got.error != 0) {
            break;
        }
        if (bytes.size() >= kThermometerHeader &&
            bytes.size() >= kThermometerOverhead + platform::LoadLE16(&bytes[4])) {
            break;
        }
    }
    return bytes;
}

class ThermometerPeerTest : public testing::Test {
protected:
    void Connect(ThermometerPeer& peer) {
        peer.Start();
        ASSERT_TRUE(device_.Open(peer.DevicePath())) << device_.LastErrorText();
        ASSERT_TRUE(device_.Configure({}));
    }

    void Send(const Bytes& bytes) {
        const platform::SerialTransfer sent = device_.Write(bytes.data(), bytes.size());
        ASSERT_EQ(sent.bytes, bytes.size()) << device_.LastErrorText();
    }

    // Sends a request and gives back the reply taken apart; nothing when none came.
    std::optional<ThermometerFrame> Exchange(uint16_t linkWord, uint8_t code, const Bytes& payload = {}) {
        Send(BuildThermometerFrame(linkWord, code, payload));
        return ParseThermometerFrame(ReadReply(device_));
    }

    SerialDevice device_;
};

TEST_F(ThermometerPeerTest, IdentityCarriesTheScenarioAndEchoesLinkWordZero) {
    ThermometerScenario scenario = SmallScenario();
    scenario.firmwareMajor = 1;
    scenario.firmwareMinor = 20;
    scenario.serial = {0x12, 0x34, 0x56, 0x78};
    scenario.variantA = 2;
    scenario.variantB = 1;
    scenario.capacity = 40000;
    scenario.battery = 75;
    scenario.modelId = 0x0107;
    ThermometerPeer peer(scenario);
    Connect(peer);

    const std::optional<ThermometerFrame> reply = Exchange(0, 0xA0);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->checksumGood);
    EXPECT_EQ(reply->linkWord, 0);
    EXPECT_EQ(reply->code, 0xA1);
    ASSERT_EQ(reply->payload.size(), 64u);
    const Bytes& p = reply->payload;
    EXPECT_EQ(p[0], 0x20); // minor, two BCD digits
    EXPECT_EQ(p[1], 0x01); // major
    EXPECT_EQ(Bytes(p.begin() + 2, p.begin() + 6), (Bytes{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(p[6], 1);
    EXPECT_EQ(p[7], 2);
    EXPECT_EQ(platform::LoadLE16(&p[10]), 0x4321);
    EXPECT_EQ(platform::LoadLE32(&p[12]), 40000u);
    EXPECT_EQ(platform::LoadLE32(&p[16]), 3u);
    EXPECT_EQ(platform::LoadLE16(&p[24]), 75);
    EXPECT_EQ(platform::LoadLE16(&p[34]), 0x0107);

    // The instrument's own word is taken in an identity request as well, and echoed.
    const std::optional<ThermometerFrame> again = Exchange(0x4321, 0xA0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->linkWord, 0x4321);
}

TEST_F(ThermometerPeerTest, MemoryReadsEchoTheirParametersAndStopAtTheAreasEnd) {
    const ThermometerScenario scenario = SmallScenario();
    const Bytes database = BuildDatabaseArea(scenario);
    ThermometerPeer peer(scenario);
    Connect(peer);
    const uint32_t size1 = static_cast<uint32_t>(database.size());
    const uint32_t size3 = static_cast<uint32_t>(BuildPasswordArea(scenario).size());
    const uint32_t size2 = scenario.capacity - size1 - size3;

    const auto parameters = [](uint8_t area, uint32_t address, uint16_t count) {
        Bytes bytes(8, 0);
        bytes[0] = area;
        platform::StoreLE32(&bytes[2], address);
        platform::StoreLE16(&bytes[6], count);
        return bytes;
    };
    const struct {
        const char* name;
        uint8_t area;
        uint32_t address;
        uint16_t count;
        Bytes data;
    } cases[] = {
        {"database header", 1, 0, 13, Bytes(database.begin(), database.begin() + 13)},
        {"the whole database", 1, 0, static_cast<uint16_t>(size1), database},
        {"cut at the area's end", 1, size1 - 5, 100, Bytes(database.end() - 5, database.end())},
        {"from the area's end", 1, size1, 10, {}},
        {"far past the end", 1, 0x10000000, 10, {}},
        {"readings", 2, 10, 10, BuildReading(scenario.readings[1], true)},
        {"erased readings memory", 2, size2 - 2, 8, {0xFF, 0xFF}},
        {"an area the instrument has not", 9, 0, 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes sent = parameters(c.area, c.address, c.count);
        const std::optional<ThermometerFrame> reply = Exchange(0x4321, 0xD4, sent);
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->checksumGood);
        EXPECT_EQ(reply->code, 0xD5);
        EXPECT_EQ(reply->payload, Concat(sent, c.data));
    }
    // The password area follows the scenario's users.
    const std::optional<ThermometerFrame> passwords = Exchange(0x4321, 0xD4, parameters(3, 0, 100));
    ASSERT_TRUE(passwords);
    EXPECT_EQ(Bytes(passwords->payload.begin() + 8, passwords->payload.end()), BuildPasswordArea(scenario));
}

TEST_F(ThermometerPeerTest, RequestsThatAreNotTheInstrumentsGoUnanswered) {
    ThermometerPeer peer(SmallScenario());
    Connect(peer);
    Bytes badChecksum = BuildThermometerFrame(0x4321, 0xB8, {});
    badChecksum.back() ^= 0x40;
    const struct {
        const char* name;
        Bytes request;
        std::string logged;
    } cases[] = {
        {"bad checksum", badChecksum, "bad checksum, unanswered"},
        {"wrong link word", BuildThermometerFrame(0x4320, 0xB8, {}), "wrong link word, unanswered"},
        {"link word 0 outside the identity request", BuildThermometerFrame(0, 0xB8, {}), "wrong link word, unanswered"},
        {"a command the instrument does not know", BuildThermometerFrame(0x4321, 0xB2, {}),
         "unknown command, unanswered"},
        {"a memory read without its parameters", BuildThermometerFrame(0x4321, 0xD4, {{0x01}}),
         "memory read of a wrong length, unanswered"},
    };
    size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Send(c.request);
        EXPECT_TRUE(ReadReply(device_, 300).empty());
        ASSERT_TRUE(peer.WaitForLog(++logged, 2000));
        EXPECT_EQ(peer.Log().back().fault, c.logged);
        EXPECT_EQ(peer.Log().back().replyLength, 0u);
    }
    // Bytes before the lead byte are dropped, and the request behind them is answered.
    Send(Concat({0x00, 0xA5, 0xFF}, BuildThermometerFrame(0x4321, 0xB8, {})));
    const std::optional<ThermometerFrame> reply = ParseThermometerFrame(ReadReply(device_));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 0xB9);
    EXPECT_EQ(reply->linkWord, 0x4321);
    EXPECT_EQ(reply->payload[0], 0x0F);
    EXPECT_EQ(platform::LoadLE16(&reply->payload[4]), 1024);
}

TEST_F(ThermometerPeerTest, SpeedSwitchesAfterItsReplyAndGarblesWhileTheRatesDisagree) {
    ThermometerScenario scenario = SmallScenario();
    scenario.speedMask = 0x48;
    ThermometerPeer peer(scenario);
    Connect(peer);
    const Bytes linkStatus = BuildThermometerFrame(0x4321, 0xB8, {});

    // The switch is answered at the old rate, then the instrument talks at the new one.
    const std::optional<ThermometerFrame> switched = Exchange(0x4321, 0xBA, {0x40, 0x00, 0x01, 0x00});
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->payload, Bytes{0});
    EXPECT_EQ(peer.InstrumentRate(), 57600u);

    // A port still at 9600 is not heard.
    Send(linkStatus);
    EXPECT_TRUE(ReadReply(device_, 300).empty());
    EXPECT_EQ(peer.Log().size(), 1u);

    // At the same rate both ways the link works again, and the log shows both rates.
    platform::SerialSettings fast;
    fast.baudRate = 57600;
    ASSERT_TRUE(device_.Configure(fast));
    EXPECT_EQ(peer.PortRate(), 57600u);
    const std::optional<ThermometerFrame> status = Exchange(0x4321, 0xB8);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0xB9);
    ASSERT_TRUE(peer.WaitForLog(2, 1000));
    EXPECT_EQ(peer.Log().back().rate, 57600u);
    EXPECT_EQ(peer.Log().back().portRate, 57600u);
    EXPECT_EQ(peer.Log().back().fault, "none");
}

TEST_F(ThermometerPeerTest, AReplyCrossingWhileThePortChangesRateIsGarbled) {
    ThermometerScenario scenario = SmallScenario();
    scenario.replyDelayMs = 300;
    ThermometerPeer peer(scenario);
    Connect(peer);
    const Bytes clean = BuildThermometerFrame(0x4321, 0xB9, [] {
        Bytes payload(12, 0);
        payload[0] = 0x0F;
        payload[5] = 0x04;
        return payload;
    }());
    const Bytes request = BuildThermometerFrame(0x4321, 0xB8, {});
    Send(request);
    // The request is in; the port moves to another rate before the reply comes.
    ASSERT_TRUE(peer.WaitForReceivedBytes(request.size(), 2000));
    platform::SerialSettings fast;
    fast.baudRate = 19200;
    ASSERT_TRUE(device_.Configure(fast));
    const Bytes heard = ReadReply(device_);
    EXPECT_NE(heard, clean);
    EXPECT_FALSE(ParseThermometerFrame(heard));
    ASSERT_TRUE(peer.WaitForLog(1, 1000));
    EXPECT_EQ(peer.Log().back().fault, "garbled");
    EXPECT_EQ(peer.Log().back().replyLength, heard.size());
}

TEST_F(ThermometerPeerTest, AnIdleInstrumentFallsBackToItsStartRateWhenAsked) {
    const struct {
        const char* name;
        uint32_t fallbackMs;
        bool answeredAt9600;
    } cases[] = {
        {"falls back", 100, true},
        {"keeps its rate", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerScenario scenario = SmallScenario();
        scenario.speedMask = 0x48;
        scenario.speedFallbackMs = c.fallbackMs;
        ThermometerPeer peer(scenario);
        Connect(peer);
        ASSERT_TRUE(Exchange(0x4321, 0xBA, {0x40, 0x00, 0x01, 0x00}));
        platform::SystemClock().SleepMilliseconds(300);
        EXPECT_EQ(Exchange(0x4321, 0xB8).has_value(), c.answeredAt9600);
        device_.Close();
    }
}

} // namespace
} // namespace kx::tools