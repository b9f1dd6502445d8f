/*
 * Drives a LinkPeer inside the test process through a real serial device opened on the peer's
 * path. The peer's framing cuts requests out of the bytes it hears, a LinkScript picks the reply
 * by rule, and the rule's delay and fault shape what goes back. The tests compare the received
 * bytes with frames built here, and the peer's own record of requests with what was sent. With a
 * modem attached, command lines are answered first, and the instrument is reached after a dial
 * that connects.
 */
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "platform/SystemError.h"
#include "tools/link/LinkPeer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace kx::tools {
namespace {

using platform::SerialDevice;
using platform::SerialWait;
using testing::ElementsAre;

uint64_t Now() {
    return platform::SystemClock().NowMilliseconds();
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// What arrives within firstMs, followed by whatever keeps coming until the line has been quiet for quietMs.
Bytes ReadReply(SerialDevice& device, uint32_t firstMs = 2000, uint32_t quietMs = 100) {
    Bytes bytes;
    for (uint32_t wait = firstMs; device.WaitReadable(wait) == SerialWait::Readable; wait = quietMs) {
        uint8_t chunk[256];
        const platform::SerialTransfer got = device.Read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + got.bytes);
        // The insert above comes first, so bytes delivered together with an error still count as
        // part of the reply.
        if (got.error != 0) {
            break;
        }
    }
    return bytes;
}

// A failed assertion leaves just this helper, not the calling test, which then goes on to its own
// checks.
void Send(SerialDevice& device, const Bytes& bytes) {
    const platform::SerialTransfer sent = device.Write(bytes.data(), bytes.size());
    ASSERT_EQ(sent.bytes, bytes.size()) << device.LastErrorText();
}

// Frames of a start byte 02, a length byte, the payload and an 8-bit sum.
std::unique_ptr<Framing> SumFraming() {
    return std::make_unique<ChecksummedFraming>(FrameLayout{});
}

// Bodies without their sum: start byte, payload length, payload. The request's sum is 34
// (02+02+10+20) and the reply's is EB, the low byte of 1EB.
const Bytes kRequestBody{0x02, 0x02, 0x10, 0x20};
const Bytes kReplyBody{0x02, 0x03, 0xA1, 0xA2, 0xA3};

Bytes WithSum(const Bytes& body) {
    return Concat(body, Sum8Checksum(body));
}

class LinkPeerTest : public testing::Test {
protected:
    // The peer is started before its device path is opened. A modem, where one is used, is
    // attached before this call.
    void Connect(LinkPeer& peer) {
        peer.Start();
        ASSERT_TRUE(device_.Open(peer.DevicePath())) << device_.LastErrorText();
        ASSERT_TRUE(device_.Configure({}));
    }

    SerialDevice device_;
};

// One request and one reply body serve all the cases, so a difference in the received bytes comes
// from the fault alone.
TEST_F(LinkPeerTest, EachFaultShowsOnTheLine) {
    const Bytes clean = WithSum(kReplyBody);
    const struct {
        const char* name;
        Fault fault;
        Bytes expected;
    } cases[] = {
        {"none", {}, clean},
        {"flipped bit", Fault::FlipBit(9),
         [&] {
             // Bit 9 is bit 1 of byte 1, counting from the lowest bit of byte 0, so the length
             // byte 03 becomes 01 while the sum stays EB.
             Bytes b = clean;
             b[1] ^= 0x02;
             return b;
         }()},
        {"bad checksum", Fault::BadChecksum(), Concat(kReplyBody, {uint8_t(clean.back() ^ 0xFF)})},
        {"short", Fault::ShortReply(3), Bytes(clean.begin(), clean.begin() + 3)},
        {"short asks too much", Fault::ShortReply(100), Bytes(clean.begin(), clean.end() - 1)},
        {"silence", Fault::Silence(), {}},
        {"late", Fault::LateReply(150), clean},
        {"noise before", Fault::NoiseBefore({0xFF, 0x13}), Concat({0xFF, 0x13}, clean)},
        {"extra after", Fault::ExtraAfter({0x00, 0x55}), Concat(clean, {0x00, 0x55})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rule holds the whole request frame, then the reply body, its delay in milliseconds and
        // its fault, then the number of uses. The peer's framing adds the sum to the body. Asking
        // for 100 bytes of this six-byte reply still drops the last one, so a short reply is
        // short.
        LinkPeer peer(SumFraming(), std::make_unique<LinkScript>(
                                        std::vector<LinkRule>{{WithSum(kRequestBody), {kReplyBody, 0, c.fault}, 0}}));
        Connect(peer);
        const uint64_t start = Now();
        Send(device_, WithSum(kRequestBody));
        // Silence has to be waited out in full, so that case gets 200 ms instead of 2000.
        EXPECT_EQ(ReadReply(device_, c.fault.kind == FaultKind::Silence ? 200 : 2000), c.expected);
        if (c.fault.kind == FaultKind::LateReply) {
            EXPECT_GE(Now() - start, 150u);
        }
        // The request is recorded whatever becomes of its reply, silence included.
        EXPECT_THAT(peer.Requests(), ElementsAre(WithSum(kRequestBody)));
        // The device belongs to the fixture and outlives this round's peer, so it is closed before
        // the next round opens another path.
        device_.Close();
    }
}

TEST_F(LinkPeerTest, HangUpEndsTheLine) {
    // A rule with an empty request matches whatever frame arrives.
    LinkPeer peer(SumFraming(),
                  std::make_unique<LinkScript>(std::vector<LinkRule>{{{}, {kReplyBody, 0, Fault::HangUp()}, 0}}));
    Connect(peer);
    Send(device_, WithSum(kRequestBody));
    EXPECT_EQ(device_.WaitReadable(2000), SerialWait::Failed);
    EXPECT_EQ(device_.LastError(), platform::kSystemErrorDeviceNotConnected);
    const uint8_t byte = 0;
    EXPECT_EQ(device_.Write(&byte, 1).error, platform::kSystemErrorDeviceNotConnected);
    EXPECT_TRUE(peer.HungUp());
    EXPECT_FALSE(peer.Running());
}

// Rules with one use are spent in order: the first request meets silence, the second a sum of 14
// (EB inverted), and later ones the clean reply after 60 ms.
TEST_F(LinkPeerTest, RulesAnswerInOrderUntilTheirUsesRunOut) {
    const Bytes other = WithSum({0x02, 0x01, 0x77});
    LinkPeer peer(SumFraming(), std::make_unique<LinkScript>(std::vector<LinkRule>{
                                    {WithSum(kRequestBody), {kReplyBody, 0, Fault::Silence()}, 1},
                                    {WithSum(kRequestBody), {kReplyBody, 0, Fault::BadChecksum()}, 1},
                                    {WithSum(kRequestBody), {kReplyBody, 60, {}}, 0},
                                }));
    Connect(peer);
    const Bytes request = WithSum(kRequestBody);
    Send(device_, request);
    EXPECT_TRUE(ReadReply(device_, 200).empty());
    Send(device_, request);
    EXPECT_EQ(ReadReply(device_), Concat(kReplyBody, {uint8_t(WithSum(kReplyBody).back() ^ 0xFF)}));
    // Two rounds show that a use count of 0 means no limit.
    for (int i = 0; i < 2; ++i) {
        const uint64_t start = Now();
        Send(device_, request);
        EXPECT_EQ(ReadReply(device_), WithSum(kReplyBody));
        EXPECT_GE(Now() - start, 60u);
    }
    // A request no rule answers goes unanswered but is seen.
    Send(device_, other);
    EXPECT_TRUE(ReadReply(device_, 200).empty());
    // Four matched requests and the unmatched one make five.
    EXPECT_EQ(peer.Requests().size(), 5u);
    EXPECT_EQ(peer.Requests().back(), other);
}

TEST_F(LinkPeerTest, RequestsAreCutFromNoiseAndCorruptOnesAreIgnored) {
    LinkPeer peer(SumFraming(), std::make_unique<LinkScript>(std::vector<LinkRule>{{{}, {kReplyBody, 0, {}}, 0}}));
    Connect(peer);
    Bytes corrupt = WithSum(kRequestBody);
    // The stored sum becomes 35 where 34 is due.
    corrupt.back() ^= 0x01;
    // Noise, a request with a wrong checksum, then a good request arriving in two pieces.
    Send(device_, Concat({0x00, 0xFF, 0x7E}, corrupt));
    const Bytes good = WithSum(kRequestBody);
    Send(device_, Bytes(good.begin(), good.begin() + 2));
    // Half a frame must draw no answer. This quiet spell also shows that the noise and the corrupt
    // request drew none.
    ASSERT_TRUE(ReadReply(device_, 100).empty());
    Send(device_, Bytes(good.begin() + 2, good.end()));
    EXPECT_EQ(ReadReply(device_), WithSum(kReplyBody));
    EXPECT_THAT(peer.Requests(), ElementsAre(good));
}

TEST_F(LinkPeerTest, FramingIsPluggable) {
    // A 16-bit big-endian sum and a 16-bit length at offset 2 of a 4-byte header.
    const ChecksumHook sum16 = [](std::span<const uint8_t> covered) {
        uint16_t sum = 0;
        for (uint8_t byte : covered) {
            sum = uint16_t(sum + byte);
        }
        Bytes stored(2);
        platform::StoreBE16(stored.data(), sum);
        return stored;
    };
    // The length is stored low byte first, so 03 00 announces three payload bytes, although the
    // sum is stored high byte first. The request's sum is 0381.
    const FrameLayout layout{0xAA, 4, 2, 2, 2, sum16};
    const Bytes request{0xAA, 0x01, 0x03, 0x00, 0xF0, 0xF1, 0xF2};
    const Bytes reply{0xAA, 0x02, 0x01, 0x00, 0x99};
    LinkPeer peer(std::make_unique<ChecksummedFraming>(layout),
                  std::make_unique<LinkScript>(
                      std::vector<LinkRule>{{Concat(request, sum16(request)), {reply, 0, Fault::BadChecksum()}, 0}}));
    Connect(peer);
    Send(device_, Concat(request, sum16(request)));
    const Bytes received = ReadReply(device_);
    const Bytes goodSum = sum16(reply);
    // The fault inverts the last byte of the sum and no other: 01 46 arrives as 01 B9.
    EXPECT_EQ(received, Concat(reply, {goodSum[0], uint8_t(goodSum[1] ^ 0xFF)}));

    // Layouts that contradict themselves are refused on construction: a two-byte header has no
    // room for a length at offset 2, and a one-byte sum does not fit a hook that returns two
    // bytes.
    EXPECT_THROW(ChecksummedFraming(FrameLayout{0xAA, 2, 2, 2, 2, sum16}), std::invalid_argument);
    EXPECT_THROW(ChecksummedFraming(FrameLayout{0xAA, 4, 2, 2, 1, sum16}), std::invalid_argument);
}

// Closing the client's end is not a hang-up: the same path opens again and the unlimited rule goes
// on answering.
TEST_F(LinkPeerTest, KeepsAnsweringWhenThePortIsClosedAndOpenedAgain) {
    LinkPeer peer(std::make_unique<FixedLengthFraming>(2),
                  std::make_unique<LinkScript>(std::vector<LinkRule>{{{0x01, 0x02}, {{0x03, 0x04}, 0, {}}, 0}}));
    Connect(peer);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Send(device_, {0x01, 0x02});
        EXPECT_EQ(ReadReply(device_), (Bytes{0x03, 0x04}));
        ASSERT_TRUE(device_.Close());
        ASSERT_TRUE(device_.Open(peer.DevicePath())) << device_.LastErrorText();
        ASSERT_TRUE(device_.Configure({}));
    }
    EXPECT_TRUE(peer.Running());
}

TEST_F(LinkPeerTest, StopEndsADelayAtOnce) {
    LinkPeer peer(std::make_unique<FixedLengthFraming>(1),
                  std::make_unique<LinkScript>(std::vector<LinkRule>{{{}, {{0x01}, 60000, {}}, 0}}));
    Connect(peer);
    Send(device_, {0x00});
    // Waiting until the request is recorded makes sure that Stop meets a peer with a 60-second
    // reply pending; the 5-second bound then shows that the delay was cut short.
    ASSERT_TRUE(peer.WaitForRequests(1, 2000));
    const uint64_t start = Now();
    peer.Stop();
    EXPECT_LT(Now() - start, 5000u);
    EXPECT_FALSE(peer.Running());
}

class ScriptedModemTest : public LinkPeerTest {
protected:
    // Sends a command as the library writes it (with a terminating NUL, except a dial) and reads the
    // modem's answer.
    Bytes Command(const std::string& command, uint32_t waitMs = 2000) {
        Bytes bytes = Text(command + "\r");
        // After a dial that connects, a trailing NUL could reach the instrument as data, and
        // two-byte framing would pair it with the 01 of the next request.
        if (!command.starts_with("ATD") && !command.starts_with("atd")) {
            bytes.push_back(0);
        }
        Send(device_, bytes);
        return ReadReply(device_, waitMs);
    }

    // The instrument behind the modem answers 01 02 with 03 04, which tells a test whether the
    // line is through.
    std::unique_ptr<Responder> Instrument() {
        return std::make_unique<LinkScript>(std::vector<LinkRule>{{{0x01, 0x02}, {{0x03, 0x04}, 0, {}}, 0}});
    }
};

TEST_F(ScriptedModemTest, DialAnswersAsScripted) {
    const struct {
        std::string dialReply;
        std::string dial;
        Bytes answer;
        bool onLine;
    } cases[] = {
        {"CONNECT", "ATDT5551234", Text("\r\nCONNECT\r\n"), true},
        {"CONNECT 9600", "atdp5551234", Text("\r\nCONNECT 9600\r\n"), true},
        {"BUSY", "ATDP5551234", Text("\r\nBUSY\r\n"), false},
        {"", "ATDT5551234", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dial + " -> " + c.dialReply);
        LinkPeer peer(std::make_unique<FixedLengthFraming>(2), Instrument());
        // The modem script gives the dial reply, the dial delay in milliseconds and answers for
        // particular commands. An empty dial reply means that the modem says nothing and stays off
        // line.
        peer.AttachModem({c.dialReply, 0, {}});
        Connect(peer);
        EXPECT_EQ(Command("ATZ"), Text("\r\nOK\r\n"));
        EXPECT_EQ(Command("AT&F&C1"), Text("\r\nOK\r\n"));
        EXPECT_EQ(Command("ATQ0V1E0"), Text("\r\nOK\r\n"));
        EXPECT_EQ(Command(c.dial, c.answer.empty() ? 200 : 2000), c.answer);
        // Commands are recorded as sent, letter case included, but without the carriage return and
        // the NUL.
        EXPECT_THAT(peer.ModemCommands(), ElementsAre("ATZ", "AT&F&C1", "ATQ0V1E0", c.dial));

        // On line the instrument answers; otherwise the modem is still taking commands.
        Send(device_, {0x01, 0x02});
        EXPECT_EQ(ReadReply(device_, c.onLine ? 2000 : 200), (c.onLine ? Bytes{0x03, 0x04} : Bytes{}));
        device_.Close();
    }
}

TEST_F(ScriptedModemTest, ConfiguredRepliesDelaysAndUnknownCommands) {
    LinkPeer peer(std::make_unique<FixedLengthFraming>(2), Instrument());
    // The entry "atz" also answers "ATZ", so case does not matter in the match, and an empty
    // answer means silence. A line that does not start with AT gets ERROR.
    peer.AttachModem({"CONNECT", 120, {{"atz", "ERROR"}, {"AT&F", ""}}});
    Connect(peer);
    EXPECT_EQ(Command("ATZ"), Text("\r\nERROR\r\n"));
    EXPECT_TRUE(Command("AT&F", 200).empty());
    EXPECT_EQ(Command("HELLO"), Text("\r\nERROR\r\n"));
    const uint64_t start = Now();
    EXPECT_EQ(Command("ATDT1"), Text("\r\nCONNECT\r\n"));
    EXPECT_GE(Now() - start, 120u);
}

// A modem echoes each command line ahead of its answer until the set-up turns the echo off; a reset turns
// it on again.
TEST_F(ScriptedModemTest, EchoGoesAheadOfTheAnswerUntilTurnedOff) {
    LinkPeer peer(std::make_unique<FixedLengthFraming>(2), Instrument());
    ModemScript modem;
    modem.echo = true;
    peer.AttachModem(modem);
    Connect(peer);
    EXPECT_EQ(Command("ATZ"), Text("ATZ\r\r\nOK\r\n"));
    // The command that turns the echo off is itself still echoed, and the ATZ that restores it is
    // not: a change counts from the next command on. The echo repeats the carriage return but not
    // the NUL.
    EXPECT_EQ(Command("ATQ0V1E0"), Text("ATQ0V1E0\r\r\nOK\r\n"));
    EXPECT_EQ(Command("AT"), Text("\r\nOK\r\n"));
    EXPECT_EQ(Command("ATZ"), Text("\r\nOK\r\n"));
    EXPECT_EQ(Command("AT"), Text("AT\r\r\nOK\r\n"));
}

} // namespace
} // namespace kx::tools
