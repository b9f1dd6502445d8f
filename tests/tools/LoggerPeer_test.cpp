#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "tests/tools/EchoLogger.h"
#include "tests/tools/LoggerPeerTesting.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::tools::echo {
namespace {

using platform::SerialDevice;
using platform::SerialWait;

uint64_t Now() {
    return platform::SystemClock().NowMilliseconds();
}

Bytes Concat(Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

Bytes Time(int64_t seconds) {
    Bytes bytes(4);
    platform::StoreLE32(bytes.data(), static_cast<uint32_t>(seconds));
    return bytes;
}

class LoggerPeerTest : public peertest::LoggerLineTest {
protected:
    LoggerPeerTest() : LoggerLineTest(9600) {}

    // The clock a C request reads.
    int64_t ReadClock() {
        Send(Frame({kClock}));
        const Bytes reply = Heard();
        EXPECT_EQ(reply.size(), 8u);
        return reply.size() == 8 ? platform::LoadLE32(&reply[3]) : -1;
    }
};

TEST_F(LoggerPeerTest, EachFaultHitsItsCommandAtItsOccurrence) {
    // Four requests: echoes of "a" and "b", a clock setting, an echo of "c"; the replies without faults.
    const Bytes setClock = Concat({kSetClock}, Time(CalendarSeconds({2030, 1, 1, 0, 0, 0})));
    const Bytes requests[4] = {Frame({kEcho, 'a'}), Frame({kEcho, 'b'}), Frame(setClock), Frame({kEcho, 'c'})};
    const Bytes clean[4] = {requests[0], requests[1], Frame({kSetClock, 0}), requests[3]};
    const auto flipped = [](Bytes bytes) {
        bytes[2] ^= 0x02;
        return bytes;
    };
    const auto spoilt = [](Bytes bytes) {
        bytes.back() ^= 0xFF;
        return bytes;
    };
    const auto cut = [](const Bytes& bytes, size_t count) { return Bytes(bytes.begin(), bytes.begin() + count); };
    const struct {
        const char* name;
        std::string faults;
        Bytes replies[4];
        std::string logged[4];
        uint32_t secondAtLeastMs = 0; // the second reply comes no sooner
    } cases[] = {
        {"a bit flipped in the second echo",
         "fault 45 2 flip-bit 17",
         {clean[0], flipped(clean[1]), clean[2], clean[3]},
         {"none", "flip-bit 17", "none", "none"}},
        {"a bad checksum from the second echo on",
         "fault 45 2+ bad-checksum",
         {clean[0], spoilt(clean[1]), clean[2], spoilt(clean[3])},
         {"none", "bad-checksum", "none", "bad-checksum"}},
        {"every echo dropped", "fault 45 silence", {{}, {}, clean[2], {}}, {"silence", "silence", "none", "silence"}},
        {"the third echo short", "fault 45 3 short 2", {clean[0], clean[1], clean[2], cut(clean[3], 2)}, {}},
        {"noise before and bytes after",
         "fault 45 1 noise 00 7F\nfault 45 2 extra 02",
         {Concat({0x00, 0x7F}, clean[0]), Concat(clean[1], {0x02}), clean[2], clean[3]},
         {"noise 00 7F", "extra 02", "none", "none"}},
        // Each command counts its own requests: the clock setting is the first of its command.
        {"the second and later of every command", "fault * 2+ silence", {clean[0], {}, clean[2], {}}, {}},
        {"a refusal: the clock is not set",
         "fault 54 refuse 7",
         {clean[0], clean[1], Frame({kSetClock, 7}), clean[3]},
         {"none", "none", "refuse 7", "none"}},
        {"late by 300 ms", "fault 45 2 late 300", {clean[0], clean[1], clean[2], clean[3]}, {}, 300},
        {"late beyond the command's wait",
         "fault 45 2 late",
         {clean[0], clean[1], clean[2], clean[3]},
         {"none", "late", "none", "none"},
         LateBeyondWaitMs(kWaitMs, clean[1].size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerPeer peer(EchoLoggerOf("clock 2024-03-05T10:07:09\n" + c.faults + "\n"));
        Connect(peer);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const uint64_t sent = Now();
            Send(requests[i]);
            EXPECT_EQ(Heard(c.replies[i].empty() ? 400 : 3000), c.replies[i]);
            if (i == 1) {
                EXPECT_GE(Now() - sent, c.secondAtLeastMs);
            }
        }
        // The log holds each request and its reply as the wire carried them.
        ASSERT_TRUE(peer.WaitForLog(4, 2000));
        const std::vector<RequestLogEntry> log = peer.Log();
        ASSERT_EQ(log.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(log[i].request, requests[i]);
            EXPECT_EQ(log[i].reply, c.replies[i]);
            if (!c.logged[i].empty()) {
                EXPECT_EQ(log[i].fault, c.logged[i]);
            }
        }
        // The clock was set unless the setting was refused.
        const bool refused = c.faults.find("refuse") != std::string::npos;
        EXPECT_EQ(ReadClock() >= CalendarSeconds({2030, 1, 1, 0, 0, 0}), !refused);
        device_.Close();
    }
}

TEST_F(LoggerPeerTest, AHangUpEndsTheLineAfterItsBytes) {
    const struct {
        const char* name;
        std::string fault;
        size_t bytes;
    } cases[] = {
        {"instead of the reply", "fault 45 2 hang-up", 0},
        {"after part of the reply", "fault 45 2 hang-up-after 3", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerPeer peer(EchoLoggerOf(c.fault));
        Connect(peer);
        Send(Frame({kEcho, 'a'}));
        EXPECT_EQ(Heard(), Frame({kEcho, 'a'}));
        const Bytes second = Frame({kEcho, 'b'});
        Send(second);
        EXPECT_EQ(Heard(), Bytes(second.begin(), second.begin() + static_cast<ptrdiff_t>(c.bytes)));
        EXPECT_EQ(device_.WaitReadable(2000), SerialWait::Failed);
        EXPECT_TRUE(peer.HungUp());
        EXPECT_FALSE(peer.Running());
        device_.Close();
    }
}

TEST_F(LoggerPeerTest, APacedReplyTakesItsWireTime) {
    LoggerPeer peer(EchoLoggerOf(""), {.pace = true});
    Connect(peer);
    // At 9600 baud a character of ten bits takes 1/960 s. Times are checked from below only, and loosely:
    // a busy machine may be slower, never faster.
    const auto wireMs = [](size_t bytes) { return bytes * 1000 / 960; };
    Bytes payload(201, 'x');
    payload[0] = kEcho;
    const Bytes request = Frame(payload);
    const uint64_t sent = Now();
    Send(request);
    ASSERT_TRUE(peer.WaitForLog(1, 5000));
    // The request counts as received when its last byte would have come.
    EXPECT_GE(peer.Log()[0].timeMs - sent, wireMs(request.size()) * 8 / 10);
    Bytes reply;
    size_t pieces = 0;
    while (reply.size() < request.size() && device_.WaitReadable(3000) == SerialWait::Readable) {
        uint8_t chunk[1024];
        reply.insert(reply.end(), chunk, chunk + device_.Read(chunk, sizeof chunk).bytes);
        ++pieces;
    }
    const uint64_t took = Now() - sent;
    EXPECT_EQ(reply, request);
    EXPECT_GE(took, 2 * wireMs(request.size()) * 8 / 10);
    EXPECT_GT(pieces, 4u);
}

TEST_F(LoggerPeerTest, BytesAreGarbledWhileTheRatesDiffer) {
    LoggerPeer peer(EchoLoggerOf("start-rate 19200\nreply-delay 300\n"));
    Connect(peer, 9600);
    const Bytes request = Frame({kEcho, 'a', 'b', 'c'});

    // A port at 9600 talks to a logger at 19200: the logger hears no request.
    Send(request);
    EXPECT_TRUE(Heard(800).empty());
    EXPECT_TRUE(peer.WaitForReceivedBytes(request.size(), 1000));
    EXPECT_TRUE(peer.Log().empty());

    // At one rate both ways the link works, and the log shows both rates.
    platform::SerialSettings fast;
    fast.baudRate = 19200;
    ASSERT_TRUE(device_.Configure(fast));
    Send(request);
    EXPECT_EQ(Heard(), request);
    ASSERT_TRUE(peer.WaitForLog(1, 1000));
    EXPECT_EQ(peer.Log()[0].rate, 19200u);
    EXPECT_EQ(peer.Log()[0].portRate, 19200u);
    EXPECT_EQ(peer.Log()[0].fault, "none");

    // A reply that leaves after the port went back to 9600 is read garbled, and logged so.
    const size_t before = peer.ReceivedBytes().size();
    Send(request);
    ASSERT_TRUE(peer.WaitForReceivedBytes(before + request.size(), 2000));
    platform::SerialSettings slow;
    slow.baudRate = 9600;
    ASSERT_TRUE(device_.Configure(slow));
    const Bytes heard = Heard();
    EXPECT_NE(heard, request);
    ASSERT_TRUE(peer.WaitForLog(2, 1000));
    EXPECT_EQ(peer.Log()[1].fault, "garbled");
    EXPECT_EQ(peer.Log()[1].reply, heard);
}

TEST_F(LoggerPeerTest, TheClockRunsFromTheScenarioAndTheSavedStateHoldsWhatWasWritten) {
    LoggerPeer peer(EchoLoggerOf("name \"Kept\"\nclock 2024-03-05T10:07:09\narea 1 00\n"));
    Connect(peer);
    const int64_t start = CalendarSeconds({2024, 3, 5, 10, 7, 9});
    const int64_t first = ReadClock();
    EXPECT_GE(first, start);
    platform::SystemClock().SleepMilliseconds(1100);
    EXPECT_GE(ReadClock(), first + 1);

    // The family sets it; it runs on from there.
    const int64_t set = CalendarSeconds({2030, 6, 1, 12, 0, 0});
    Send(Frame(Concat({kSetClock}, Time(set))));
    EXPECT_EQ(Heard(), Frame({kSetClock, 0}));
    const int64_t after = ReadClock();
    EXPECT_GE(after, set);
    EXPECT_LT(after, set + 60);
    Send(Frame({kEcho, 'm', 'e', 'm'}));
    EXPECT_EQ(Heard(), Frame({kEcho, 'm', 'e', 'm'}));

    // The saved state starts a logger in the same place: its memory, its clock, its own settings.
    std::string error;
    const std::optional<EchoScenario> saved = ReadEchoScenario(peer.SavedState(), error);
    ASSERT_TRUE(saved) << error << "\n" << peer.SavedState();
    EXPECT_EQ(saved->rawAreas.at(1), (Bytes{'m', 'e', 'm'}));
    ASSERT_TRUE(saved->clock);
    EXPECT_GE(CalendarSeconds(*saved->clock), set);
    EXPECT_EQ(saved->name, (Bytes{'K', 'e', 'p', 't'}));
}

} // namespace
} // namespace kx::tools::echo
