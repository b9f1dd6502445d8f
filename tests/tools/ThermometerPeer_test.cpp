/*
 * Runs the simulated instrument behind a serial device and talks to it as a program on the host
 * would. The fixture opens the peer's device path, sends frames and reads replies up to their
 * announced length or a quiet line. On top of what the instrument answers, the tests cover what
 * the line adds: link words, differing rates, delays, faults, hang-ups and pacing. The peer works
 * alongside the test, so its log is awaited with WaitForLog where a reply cannot serve as the
 * signal. Most time limits are generous for replies that must come and short for replies that must
 * not.
 */
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "tools/link/LinkPeer.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerPeer.h"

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
    // With no count of its own set, the identity reports the number of readings listed below,
    // which is 3.
    scenario.readingCount.reset();
    ThermometerSubEntry oven{Text("Oven"), 1650, 1400, 1, 10, {Text("Cook on"), Text("Throw away")}};
    ThermometerSubEntry fridge{Text("Fridge"), 410, 330, 2, 0, {}};
    scenario.entries = {{Text("Chicken"), {oven, fridge}}, {Text("Soup"), {}}};
    scenario.users = {{Text("Anna"), "1234", Text("secret"), 0x0100}, {Text("Ben"), "", {}, 0}};
    const int64_t start = ThermometerSeconds({2024, 3, 5, 10, 0, 0});
    scenario.readings = {{1, 1, 1, 1655, start, 0}, {1, 2, 2, 380, start + 600, 1}, {2, 0, 0, -40, start + 1200, 0}};
    return scenario;
}

// The reply frame that arrives within firstMs, read until its announced length is in (unless wholeFrame
// is false) or the line stays quiet for quietMs.
Bytes ReadReply(SerialDevice& device, uint32_t firstMs = 2000, uint32_t quietMs = 150, bool wholeFrame = true) {
    Bytes bytes;
    for (uint32_t wait = firstMs; device.WaitReadable(wait) == SerialWait::Readable; wait = quietMs) {
        uint8_t chunk[512];
        const platform::SerialTransfer got = device.Read(chunk, sizeof chunk);
        // What arrived together with an error is kept before the loop ends.
        bytes.insert(bytes.end(), chunk, chunk + got.bytes);
        if (got.error != 0) {
            break;
        }
        // The length field may be read only once the whole header is in.
        if (wholeFrame && bytes.size() >= kThermometerHeader &&
            bytes.size() >= kThermometerOverhead + platform::LoadLE16(&bytes[4])) {
            break;
        }
    }
    return bytes;
}

class ThermometerPeerTest : public testing::Test {
protected:
    // The peer is started first, as its device path is opened right after. The default settings
    // leave the port at 9600 baud, the rate these instruments start with unless a scenario says
    // otherwise. A failed assertion leaves this function alone, not the test that called it.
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
        // With no reply this waits the full two seconds and then parses empty bytes, which gives
        // nothing.
        return ParseThermometerFrame(ReadReply(device_));
    }

    // Shared by all the peers of a test. Tests that loop over cases close it at the end of each,
    // before the next peer's path is opened.
    SerialDevice device_;
};

TEST_F(ThermometerPeerTest, IdentityCarriesTheScenarioAndEchoesLinkWordZero) {
    ThermometerScenario scenario = SmallScenario();
    // The values differ from each other, so that two fields swapped in the payload would show. The
    // variants are the case in point: variantB comes at offset 6 and variantA at 7.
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
    // The request and the reply header carried link word 0, while the payload names the real one.
    // A host can so ask with 0 first and learn the word it needs for all other commands.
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
    // The readings area has no size in the scenario. It takes what the database and the passwords
    // leave of the capacity.
    const uint32_t size2 = scenario.capacity - size1 - size3;

    // Area, a zero byte, a four-byte address and a two-byte count, low byte first. The reply
    // repeats these eight bytes in front of the data.
    const auto parameters = [](uint8_t area, uint32_t address, uint16_t count) {
        Bytes bytes(8, 0);
        bytes[0] = area;
        platform::StoreLE32(&bytes[2], address);
        platform::StoreLE16(&bytes[6], count);
        return bytes;
    };
    // Reading past the end is no error: the data is cut, down to nothing. From size1 - 5 a count
    // of 100 gives five bytes. A reading takes ten bytes, so address 10 is the second one.
    // Readings memory not in use reads as 0xFF, and an unknown area gives the echo without data.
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
        // The echo keeps the count that was asked for, even where fewer bytes follow. The host has
        // to take the amount from the payload length.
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
    // One flipped bit in the checksum leaves the frame complete, so it is judged and dropped at
    // once and does not wait for more bytes.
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
    // Requests that get no reply are logged all the same, one entry each. The count goes up with
    // every case, and waiting for it makes sure that the newest entry belongs to this request.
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
    // Bytes 00 04, low byte first. The hand-built replies in later tests therefore set payload
    // byte 5 to 0x04.
    EXPECT_EQ(platform::LoadLE16(&reply->payload[4]), 1024);
}

TEST_F(ThermometerPeerTest, SpeedSwitchesAfterItsReplyAndGarblesWhileTheRatesDisagree) {
    ThermometerScenario scenario = SmallScenario();
    // Offers speed code 0x40, which stands for 57600 baud, next to 0x08 for 9600.
    scenario.speedMask = 0x48;
    ThermometerPeer peer(scenario);
    Connect(peer);
    const Bytes linkStatus = BuildThermometerFrame(0x4321, 0xB8, {});

    // The switch is answered at the old rate, then the instrument talks at the new one.
    const std::optional<ThermometerFrame> switched = Exchange(0x4321, 0xBA, {0x40, 0x00, 0x01, 0x00});
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->payload, Bytes{0});
    // The port has not been changed yet, so from here on the two ends disagree.
    EXPECT_EQ(peer.InstrumentRate(), 57600u);

    // A port still at 9600 is not heard.
    Send(linkStatus);
    EXPECT_TRUE(ReadReply(device_, 300).empty());
    // The request reached the instrument as garbled bytes in which no frame was found, so it is
    // not even logged. The one entry is the switch itself.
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
    // Leaves time to move the port between the request and its reply.
    scenario.replyDelayMs = 300;
    ThermometerPeer peer(scenario);
    Connect(peer);
    // The link status reply as it would arrive undamaged: 12 bytes of payload with 0F first and
    // 1024 in bytes 4 and 5.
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
    // The log counts the bytes after garbling, as the port hears them, and not the 20 bytes of the
    // clean reply.
    EXPECT_EQ(peer.Log().back().replyLength, heard.size());
}

TEST_F(ThermometerPeerTest, AnIdleInstrumentFallsBackToItsStartRateWhenAsked) {
    // The port stays at 9600 all the time. After the switch the instrument is at 57600 and can be
    // heard again only if it falls back by itself. A fallback time of 0 turns that off.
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
        // Longer than the fallback time of 100 ms, and quiet, so that the instrument counts as
        // idle.
        platform::SystemClock().SleepMilliseconds(300);
        EXPECT_EQ(Exchange(0x4321, 0xB8).has_value(), c.answeredAt9600);
        device_.Close();
    }
}

// The scenario of SmallScenario with the fault lines of a scenario text added.
ThermometerScenario WithFaults(const std::string& faultLines) {
    std::string error;
    std::optional<ThermometerScenario> read = ReadThermometerScenario(faultLines, error);
    // An ASSERT cannot stand in a function that returns a value, so a text that fails to parse is
    // reported here and the scenario goes on without faults.
    EXPECT_TRUE(read) << error;
    ThermometerScenario scenario = SmallScenario();
    if (read) {
        // Just the faults are taken over. Everything else in the text that was read is at its
        // default and would replace the small database.
        scenario.faults = read->faults;
    }
    return scenario;
}

TEST_F(ThermometerPeerTest, FaultsHitTheChosenCommandAndOccurrence) {
    // The undamaged reply, 20 bytes long. The damaged ones are made from it after its checksum was
    // computed, so that checksum no longer fits them.
    const Bytes status = [] {
        Bytes payload(12, 0);
        payload[0] = 0x0F;
        payload[5] = 0x04;
        return BuildThermometerFrame(0x4321, 0xB9, payload);
    }();
    const auto flipped = [&] {
        Bytes bytes = status;
        // Bit 19 of the frame is bit 3 of byte 2, since 19 = 2 * 8 + 3, and bits are counted from
        // the lowest.
        bytes[2] ^= 0x08;
        return bytes;
    }();
    const auto badChecksum = [&] {
        Bytes bytes = status;
        bytes.back() ^= 0xFF;
        return bytes;
    }();
    // In the fault texts, 2 stands for the second occurrence alone, 2+ for the second and all
    // later ones, and * for every one, or for every command when it takes the command's place.
    // Four requests are sent: link status, link status, identity, link status.
    const struct {
        const char* name;
        std::string faults;
        Bytes second; // the reply to the second link-status request
        Bytes fourth; // and to the fourth, after an identity request
    } cases[] = {
        {"flipped bit from the second on", "fault B8 2+ flip-bit 19", flipped, flipped},
        {"bad checksum on the second only", "fault B8 2 bad-checksum", badChecksum, status},
        {"short", "fault B8 2+ short 7", Bytes(status.begin(), status.begin() + 7),
         Bytes(status.begin(), status.begin() + 7)},
        {"silence", "fault B8 2 silence", {}, status},
        {"late", "fault B8 2+ late 200", status, status},
        {"noise before", "fault B8 2+ noise 00 5A", Concat({0x00, 0x5A}, status), Concat({0x00, 0x5A}, status)},
        {"extra after", "fault B8 2+ extra 01 02", Concat(status, {0x01, 0x02}), Concat(status, {0x01, 0x02})},
        // Occurrences count per command: the fourth request is the third link-status request.
        {"the third of every command", "fault * 3 silence", status, {}},
        {"another command's fault", "fault A0 * silence", status, status},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerPeer peer(WithFaults(c.faults));
        Connect(peer);
        const Bytes request = BuildThermometerFrame(0x4321, 0xB8, {});
        Send(request);
        // Everything up to a quiet line, so that faulty bytes cannot spill into the next reply.
        const auto heard = [&](const Bytes& expected) {
            return ReadReply(device_, expected.empty() ? 300 : 2000, 150, false);
        };
        // None of the faults touches the first link status request, so a clean reply is expected
        // in every case.
        EXPECT_EQ(heard(status), status);
        Send(request);
        EXPECT_EQ(heard(c.second), c.second);
        Send(BuildThermometerFrame(0, 0xA0, {}));
        // Clears the identity reply off the line so that it is not taken for the next one. In the
        // last case it never comes, which is why the result is not checked.
        ReadReply(device_, 300, 150, false);
        Send(request);
        EXPECT_EQ(heard(c.fourth), c.fourth);
        // Silenced requests are logged too, so there are four entries in every case.
        ASSERT_TRUE(peer.WaitForLog(4, 2000));
        const std::vector<ThermometerLogEntry> log = peer.Log();
        EXPECT_EQ(log[0].fault, "none");
        EXPECT_EQ(log[1].replyLength, c.second.size());
        EXPECT_EQ(log[3].replyLength, c.fourth.size());
        if (c.faults.find("late") != std::string::npos) {
            EXPECT_EQ(log[1].fault, "late 200");
        }
        device_.Close();
    }
}

TEST_F(ThermometerPeerTest, ALateReplyComesAfterItsCommandsWait) {
    ThermometerPeer peer(WithFaults("fault B8 late\n"));
    Connect(peer);
    // Taken before the request is sent. Any delay of the test itself adds to the measured time and
    // cannot make the reply look too early.
    const uint64_t start = platform::SystemClock().NowMilliseconds();
    const std::optional<ThermometerFrame> reply = [&] {
        Send(BuildThermometerFrame(0x4321, 0xB8, {}));
        // Waits longer than the usual two seconds.
        return ParseThermometerFrame(ReadReply(device_, 5000));
    }();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 0xB9);
    // Item 2's 350 ms and 2 ms for each of the reply's bytes have passed.
    EXPECT_GE(platform::SystemClock().NowMilliseconds() - start, 350u + 2 * 20);
    EXPECT_EQ(peer.Log().back().fault, "late");
}

TEST_F(ThermometerPeerTest, AHangUpCutsTheReplyAndEndsTheLine) {
    // The full identity reply would be 72 bytes, so 9 bytes end it inside the payload.
    const struct {
        const char* name;
        std::string faults;
        size_t bytes;
    } cases[] = {
        {"instead of the reply", "fault A0 hang-up", 0},
        {"after part of the reply", "fault A0 hang-up-after 9", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerPeer peer(WithFaults(c.faults));
        Connect(peer);
        Send(BuildThermometerFrame(0, 0xA0, {}));
        Bytes heard;
        // Reads until the line fails, without looking at the announced length, which is never
        // reached here.
        while (device_.WaitReadable(2000) == SerialWait::Readable) {
            uint8_t chunk[128];
            const platform::SerialTransfer got = device_.Read(chunk, sizeof chunk);
            heard.insert(heard.end(), chunk, chunk + got.bytes);
            if (got.error != 0) {
                break;
            }
        }
        // Tells a line that has ended from one that is merely quiet: a wait that ran out would
        // give another result.
        EXPECT_EQ(device_.WaitReadable(2000), SerialWait::Failed);
        EXPECT_EQ(heard.size(), c.bytes);
        if (c.bytes >= 4 && heard.size() >= 4) {
            // What was sent before the hang-up is the true start of the reply: lead byte, link
            // word 0 and code A1.
            EXPECT_EQ(Bytes(heard.begin(), heard.begin() + 4), (Bytes{0x5A, 0x00, 0x00, 0xA1}));
        }
        EXPECT_TRUE(peer.HungUp());
        EXPECT_FALSE(peer.Running());
        device_.Close();
    }
}

TEST_F(ThermometerPeerTest, TheInstrumentAlsoAnswersInAPlainLinkPeer) {
    // The general peer gets the framing and the instrument as separate parts. It has none of the
    // rate or fault handling tested above.
    LinkPeer peer(std::make_unique<ThermometerFraming>(), std::make_unique<ThermometerInstrument>(SmallScenario(), 0));
    peer.Start();
    ASSERT_TRUE(device_.Open(peer.DevicePath())) << device_.LastErrorText();
    ASSERT_TRUE(device_.Configure({}));
    const std::optional<ThermometerFrame> identity = Exchange(0, 0xA0);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->code, 0xA1);
    EXPECT_EQ(platform::LoadLE16(&identity->payload[10]), 0x4321);
    // A request with a bad checksum is dropped by the framing.
    Bytes bad = BuildThermometerFrame(0x4321, 0xB8, {});
    // Changes the code while the checksum stays, so the two no longer agree.
    bad[3] ^= 0x01;
    Send(bad);
    EXPECT_TRUE(ReadReply(device_, 300).empty());
    // Only the identity request is recorded. ThermometerPeer differs here, as it logs a request
    // with a bad checksum.
    EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(ThermometerPeerTest, WithPacingBytesTakeTheLinesTime) {
    ThermometerScenario scenario = SmallScenario();
    scenario.startRate = 19200;
    ThermometerPeer peer(scenario, {.pace = true});
    // Connect is not used, as it would set the port to 9600 while this instrument starts at 19200.
    peer.Start();
    ASSERT_TRUE(device_.Open(peer.DevicePath())) << device_.LastErrorText();
    platform::SerialSettings line;
    line.baudRate = 19200;
    ASSERT_TRUE(device_.Configure(line));
    // At 19200 baud with a start and a stop bit, a character takes 1/1920 s. The times are only checked
    // from below, and loosely: a busy machine may be slower, never faster.
    const auto lineMs = [](size_t bytes) { return bytes * 1000 / 1920; };

    // A long request counts as received when its last byte would have come.
    Bytes write(8 + 1000, 0x11);
    write[0] = 2;
    platform::StoreLE16(&write[6], 1000);
    const Bytes request = BuildThermometerFrame(0x4321, 0xD2, write);
    const uint64_t sent = platform::SystemClock().NowMilliseconds();
    Send(request);
    ASSERT_TRUE(peer.WaitForLog(1, 5000));
    // 1016 bytes take 529 ms at this rate, and four fifths of that, 423 ms, are asked for.
    EXPECT_GE(peer.Log()[0].timeMs - sent, lineMs(request.size()) * 8 / 10);
    // Takes the answer to the write off the line, so that its bytes are not counted in the reply
    // below.
    ReadReply(device_);

    // A long reply comes in many small pieces over the line's time.
    Bytes read(8, 0);
    read[0] = 2;
    platform::StoreLE16(&read[6], 1000);
    const uint64_t asked = platform::SystemClock().NowMilliseconds();
    Send(BuildThermometerFrame(0x4321, 0xD4, read));
    Bytes reply;
    size_t pieces = 0;
    while (reply.size() < 1016 && device_.WaitReadable(3000) == SerialWait::Readable) {
        uint8_t chunk[2048];
        const platform::SerialTransfer got = device_.Read(chunk, sizeof chunk);
        reply.insert(reply.end(), chunk, chunk + got.bytes);
        ++pieces;
    }
    const uint64_t took = platform::SystemClock().NowMilliseconds() - asked;
    // Six bytes of header, eight of echoed parameters, 1000 of data and two of checksum.
    ASSERT_EQ(reply.size(), 1016u);
    EXPECT_TRUE(ParseThermometerFrame(reply));
    EXPECT_GE(took, lineMs(reply.size()) * 8 / 10);
    // A reply handed over in one go could also come late enough. Several pieces show that the
    // bytes were spread over the time.
    EXPECT_GT(pieces, 4u);
}

TEST_F(ThermometerPeerTest, TheLogRecordsEveryRequest) {
    ThermometerPeer peer(WithFaults("fault B8 2 short 3\n"));
    Connect(peer);
    const uint64_t start = platform::SystemClock().NowMilliseconds();
    ASSERT_TRUE(Exchange(0, 0xA0));
    ASSERT_TRUE(Exchange(0x4321, 0xD0, {0x01}));
    ASSERT_TRUE(Exchange(0x4321, 0xD2, {0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0xAB, 0xCD}));
    ASSERT_TRUE(Exchange(0x4321, 0xD2, {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0xEE}));
    ASSERT_TRUE(Exchange(0x4321, 0xB8));
    // The three bytes of this reply do not parse, so Exchange would give nothing. They are read up
    // to the quiet line instead.
    Send(BuildThermometerFrame(0x4321, 0xB8, {}));
    ReadReply(device_, 2000, 150, false);
    ASSERT_TRUE(peer.WaitForLog(6, 2000));

    const std::vector<ThermometerLogEntry> log = peer.Log();
    // Of a memory write the log keeps the eight parameter bytes and not the data. The second write
    // has address 0x10000, far past the small database, and is refused, yet it still gets a reply
    // of nine bytes, eight of frame and one of status. The short reply is logged with the three
    // bytes sent, not the 20 it would have had.
    const struct {
        uint8_t command;
        uint16_t linkWord;
        Bytes parameters;
        size_t replyLength;
        std::string fault;
    } expected[] = {
        {0xA0, 0x0000, {}, 72, "none"},
        {0xD0, 0x4321, {0x01}, 9, "none"},
        {0xD2, 0x4321, {0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00}, 9, "none"},
        {0xD2, 0x4321, {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}, 9, "refused: write past the area's end"},
        {0xB8, 0x4321, {}, 20, "none"},
        {0xB8, 0x4321, {}, 3, "short 3"},
    };
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].command, expected[i].command);
        EXPECT_EQ(log[i].linkWord, expected[i].linkWord);
        EXPECT_EQ(log[i].parameters, expected[i].parameters);
        EXPECT_EQ(log[i].replyLength, expected[i].replyLength);
        EXPECT_EQ(log[i].fault, expected[i].fault);
        EXPECT_EQ(log[i].rate, 9600u);
        EXPECT_EQ(log[i].portRate, 9600u);
        EXPECT_GE(log[i].timeMs, start);
    }
    // The accepted write put AB at address 4 and CD behind it.
    EXPECT_EQ(peer.Instrument().Area(1)[4], 0xAB);

    ThermometerLogEntry entry = log[2];
    entry.timeMs = 1234;
    // The time is printed relative to the second argument, 1234 - 1000 = 234. Command, link word
    // and parameters are in hex, rates and reply length in decimal.
    EXPECT_EQ(FormatThermometerLogEntry(entry, 1000),
              "234 D2 link=4321 rate=9600 port=9600 reply=9 parameters=0100040000000200 fault=none");
}

} // namespace
} // namespace kx::tools
