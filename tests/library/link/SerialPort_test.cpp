// The serial port link over real pseudo-terminals: opening, line settings, exclusive use, modem dialling.
#include "link/SerialPort.h"
#include "platform/SystemError.h"
#include "tests/library/link/LinkTestSupport.h"
#include "tests/support/PermissionOverride.h"
#include "tools/skeleton/PtyPair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kx::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;
using tools::LinkRule;

// Framed as 02 01 10 13: the start byte, a payload length of one, the payload, and the sum 0x02 +
// 0x01 + 0x10 = 0x13.
const Bytes kRequest = Frame({0x10});
// Framed as 02 02 11 42 57. The peers below are given Body(kReply), the first four bytes, because
// their framing adds the sum 0x57 itself.
const Bytes kReply = Frame({0x11, 0x42});

// Shared ground for the tests that open links: the test profile is stored before each test body,
// and links built on record_ leave their error code and context there for the test to read.
class SerialPortTest : public testing::Test {
protected:
    // Has to come before MakeLink, whose SelectProfile expects a profile stored for kTestModel. A
    // test that needs other line settings stores its own over this one.
    void SetUp() override { StoreTestProfile(); }

    // A link on the port, its profile loaded.
    std::unique_ptr<SerialPort> MakeLink(ConnectionRecord* record, uint32_t port = kTestPort) {
        auto link = std::make_unique<SerialPort>(record);
        link->SetPort(static_cast<int32_t>(port));
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(link->SelectProfile(kTestModel, 0));
        return link;
    }

    // A member of the fixture, so it outlives the links that the test bodies create with a pointer
    // to it.
    ScopedConnection record_;
};

TEST_F(SerialPortTest, SecondOpenOfOnePortIsRefusedAsInUseNamingThePort) {
    tools::PtyPair pty;
    MapPort(kTestPort, pty.SlavePath());
    auto first = MakeLink(record_.get());
    ASSERT_TRUE(first->Open()) << record_->errorContext;
    EXPECT_EQ(first->MaxBaud(), 115200u);

    // The second link reports into a record of its own, so the refusal can be told apart from the
    // first link's state, which must still show no error after it closes.
    ScopedConnection otherRecord;
    auto second = MakeLink(otherRecord.get());
    EXPECT_FALSE(second->Open());
    EXPECT_FALSE(second->IsOpen());
    EXPECT_EQ(otherRecord->errorCode, kErrorPortInUse);
    // COM7 comes from kTestPort, which is 7; the context names the port as the user knows it, not
    // just the device behind it.
    EXPECT_THAT(otherRecord->errorContext, HasSubstr("COM7"));
    EXPECT_THAT(otherRecord->errorContext, HasSubstr("in use"));

    first->Close();
    EXPECT_EQ(record_->errorCode, 0u);
    // The same link object that was refused tries again: the refusal must not stick, and a
    // successful open must leave the error code at 0.
    EXPECT_TRUE(second->Open()) << otherRecord->errorContext;
    EXPECT_EQ(otherRecord->errorCode, 0u);
}

using kx::test::DropPermissionOverride;

TEST_F(SerialPortTest, PortThatMayNotBeOpenedNamesTheDeviceAndTheDialoutGroup) {
    tools::PtyPair pty;
    MapPort(kTestPort, pty.SlavePath());
    // Mode 0 takes away the permission bits for everyone, but a privileged user such as root gets
    // past them. That is why the open below is tried after DropPermissionOverride.
    ASSERT_EQ(chmod(pty.SlavePath().c_str(), 0), 0);
    bool dropped = false;
    // Starts as true so that the expectation below fails unless Open really ran and returned
    // false.
    bool opened = true;
    // The drop and the open run on one short-lived thread, in that order. Joining it before the
    // checks makes both results and the record's error visible to this thread.
    std::thread([&] {
        dropped = DropPermissionOverride();
        auto link = MakeLink(record_.get());
        opened = link->Open();
    }).join();
    // If the override was not dropped, the outcome of the open says nothing about permissions, so
    // the test stops here.
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(opened);
    EXPECT_EQ(record_->errorCode, platform::kSystemErrorAccessDenied);
    EXPECT_THAT(record_->errorContext, HasSubstr(pty.SlavePath()));
    EXPECT_THAT(record_->errorContext, HasSubstr("dialout"));
}

// What each way of failing to open leaves as the error: the device's own code for a missing device and for one
// the user may not open, the port in use for the rest.
TEST(PortOpenFailure, KeepsTheDevicesCodeForMissingAndForbiddenDevices) {
    const std::string deniedText = "/dev/ttyUSB3: Permission denied (the user must be in the dialout group)";
    const struct {
        const char* name;
        uint32_t systemCode;
        // What the device reported, normally the path, a colon and the reason. It may be empty,
        // and the context must still name the device or the port.
        std::string deviceText;
        uint32_t code;
        // A missing device leaves its bare path, and a forbidden one its path with the dialout
        // hint, even when the device gave no text. The other failures begin with the port name,
        // followed by the device's text if there is one: "COM4: /dev/ttyUSB3: not a serial
        // device", or just "COM4".
        std::string context;
    } cases[] = {
        {"missing", platform::kSystemErrorFileNotFound, "/dev/ttyUSB3: No such file or directory",
         platform::kSystemErrorFileNotFound, "/dev/ttyUSB3"},
        {"denied", platform::kSystemErrorAccessDenied, deniedText, platform::kSystemErrorAccessDenied,
         "/dev/ttyUSB3 (the user must be in the dialout group)"},
        {"denied without a text", platform::kSystemErrorAccessDenied, "", platform::kSystemErrorAccessDenied,
         "/dev/ttyUSB3 (the user must be in the dialout group)"},
        {"held elsewhere", platform::kSystemErrorSharingViolation, "/dev/ttyUSB3: busy (the port is in use)",
         kErrorPortInUse, "COM4: /dev/ttyUSB3: busy (the port is in use)"},
        {"not a terminal", platform::kSystemErrorGeneralFailure, "/dev/ttyUSB3: not a serial device", kErrorPortInUse,
         "COM4: /dev/ttyUSB3: not a serial device"},
        {"no reason", 0, "", kErrorPortInUse, "COM4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PortOpenFailure failure = DescribePortOpenFailure(c.systemCode, "COM4", "/dev/ttyUSB3", c.deviceText);
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.context, c.context);
        EXPECT_TRUE(IsPortOpenFailure(failure.code));
    }
    // The counterpart to the check in the loop: a bad argument is an error, but not one that
    // counts as a failure to open the port.
    EXPECT_FALSE(IsPortOpenFailure(kErrorBadArgument));
}

TEST_F(SerialPortTest, PortNumbersNameDevicesThroughTheSettings) {
    tools::PtyPair pty;
    MapPort(kTestPort, pty.SlavePath());
    // Port 7 has an entry in the settings and gives the mapped path. Port 200 has none here and
    // falls back to the system's serial devices, which count from zero: 200 - 1 gives
    // /dev/ttyS199.
    const struct {
        uint32_t port;
        std::string path;
    } cases[] = {{kTestPort, pty.SlavePath()}, {200, "/dev/ttyS199"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        auto link = MakeLink(record_.get(), c.port);
        EXPECT_EQ(link->DevicePath(), c.path);
        EXPECT_EQ(link->PortName(), "COM" + std::to_string(c.port));
    }
    // Relies on the machine having no /dev/ttyS199, so that the open fails with file not found.
    auto unmapped = MakeLink(record_.get(), 200);
    EXPECT_FALSE(unmapped->Open());
    EXPECT_EQ(record_->errorCode, platform::kSystemErrorFileNotFound);
    EXPECT_STREQ(record_->errorContext, "/dev/ttyS199");

    // This link gets a port that is mapped to a working pseudo-terminal but never selects a
    // profile, so the missing profile is what makes Open fail.
    SerialPort withoutProfile(record_.get());
    withoutProfile.SetPort(kTestPort);
    EXPECT_FALSE(withoutProfile.Open());
}

TEST_F(SerialPortTest, LineTakesTheProfilesFormatOrIsClosedWhenItCannot) {
    tools::PtyPair pty;
    MapPort(kTestPort, pty.SlavePath());
    CommProfile profile = TestProfile();
    profile.stopBits = 2;
    StoreTestProfile(profile);
    auto link = MakeLink(record_.get());
    ASSERT_TRUE(link->Open()) << record_->errorContext;
    // Terminal settings belong to the device, not to a descriptor, so the pair's own slave
    // descriptor shows what the link has set.
    termios line{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &line), 0);
    EXPECT_NE(line.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    // The line must pass bytes untouched. Canonical mode would hold input back until a line end,
    // echo would send it back, and ISIG would turn some bytes into signals.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // With software flow control on, 0x11 and 0x13 would be taken as start and stop characters;
    // both occur in the test frames, as the reply's first payload byte and the request's checksum.
    // ICRNL would turn 0x0D into 0x0A.
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    link->Close();

    // A line the profile cannot be put on is closed again and the port left free for others; asked again,
    // the link refuses again rather than answer with a line it never set.
    const struct {
        const char* name;
        uint32_t baudRate;
        uint8_t byteSize;
        uint32_t code;
        const char* context;
    } refused[] = {
        {"a rate the line cannot run", 14400, 8, kErrorPortInUse, "14400"},
        {"no rate", 0, 8, kErrorBadArgument, ""},
        {"no byte size", 9600, 0, kErrorBadArgument, ""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        CommProfile unusable = profile;
        unusable.baudRate = c.baudRate;
        unusable.byteSize = c.byteSize;
        // The link is neither rebuilt nor told to select its profile again, so the refusals below
        // depend on Open picking up what is stored now.
        StoreTestProfile(unusable);
        for (int open = 0; open < 2; ++open) {
            EXPECT_FALSE(link->Open());
            EXPECT_FALSE(link->IsOpen());
            EXPECT_EQ(record_->errorCode, c.code);
            EXPECT_THAT(record_->errorContext, HasSubstr(c.context));
        }
        // The good profile goes back first; otherwise the other link would be refused for its
        // settings, and the check would say nothing about whether the port was left free.
        StoreTestProfile(profile);
        ScopedConnection otherRecord;
        auto other = MakeLink(otherRecord.get());
        EXPECT_TRUE(other->Open()) << otherRecord->errorContext;
    }
}

TEST_F(SerialPortTest, SetPortMovesAnOpenLinkToTheOtherPort) {
    // Both peers answer the same request with the same reply, so the exchange would succeed on
    // either line. Their request lists tell which one was used.
    auto firstPeer = StartPeer({{kRequest, {Body(kReply), 0, {}}, 0}});
    auto secondPeer = StartPeer({{kRequest, {Body(kReply), 0, {}}, 0}});
    MapPort(kTestPort, firstPeer->DevicePath());
    MapPort(kTestPort + 1, secondPeer->DevicePath());
    auto link = MakeLink(record_.get());
    ASSERT_TRUE(link->Open());
    ASSERT_TRUE(link->SetPort(kTestPort + 1));
    EXPECT_TRUE(link->IsOpen());
    TestExchange exchange(kRequest, kReply, kWaitMustArrive);
    EXPECT_TRUE(RunWithRetries(*link, exchange.Get()));
    EXPECT_EQ(secondPeer->Requests().size(), 1u);
    EXPECT_TRUE(firstPeer->Requests().empty());

    // MakeLink defaults to kTestPort, the port the link has moved away from, so this open shows
    // that the old device was let go.
    ScopedConnection otherRecord;
    EXPECT_TRUE(MakeLink(otherRecord.get())->Open()) << otherRecord->errorContext;
}

// An exchange runs at the baud rate it asks for, within what the port can run; asking for none puts the
// line back at the model's own rate. The instrument's end reads the rate back from the line as each
// request arrives.
TEST_F(SerialPortTest, ExchangeRunsAtTheRateItAsksForAndAtTheModelsOwnWithout) {
    constexpr int16_t kSlowModel = 12; // 2400 baud
    CommProfile profile = TestProfile();
    profile.baudRate = 2400;
    // Stored directly because StoreTestProfile files its profile under kTestModel. For the same
    // reason the link is built by hand below: MakeLink would select the wrong model.
    ASSERT_TRUE(StoreCommProfile(profile, kSlowModel, kPortKindSerial));
    auto peer = StartPeer({{kRequest, {Body(kReply), 0, {}}, 0}});
    MapPort(kTestPort, peer->DevicePath());
    auto link = std::make_unique<SerialPort>(record_.get());
    link->SetPort(kTestPort);
    ASSERT_TRUE(link->SelectProfile(kSlowModel, 0));

    const struct {
        const char* name;
        // The order of the rows matters. The first must run while the link is still closed; the
        // second opens it, and it then stays open, so a row asking for 0 has to undo the rate left
        // by the row before it.
        bool open; // false: the exchange opens the link for its length
        uint32_t asked;
        uint32_t rate;
    } steps[] = {
        {"a link opened for the exchange alone", false, 9600, 9600},
        {"the model's own rate", true, 0, 2400},
        {"a faster rate", true, 9600, 9600},
        {"the model's own rate asked by number", true, 2400, 2400},
        {"a rate beyond the port: its highest", true, 1000000, 115200},
        {"the model's own rate again", true, 0, 2400},
    };
    std::vector<uint32_t> rates;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.open && !link->IsOpen()) {
            ASSERT_TRUE(link->Open()) << record_->errorContext;
        }
        TestExchange exchange(kRequest, kReply, kWaitMustArrive);
        for (ByteBuffer* buffer : {&exchange.request, &exchange.reply}) {
            // The constructor of TestExchange put kTestModel in both buffers; the exchange has to
            // name the model whose profile the link has selected.
            buffer->exchangeSelector = kSlowModel;
            buffer->exchangeParameter = step.asked;
        }
        EXPECT_TRUE(RunWithRetries(*link, exchange.Get())) << record_->errorContext;
        EXPECT_EQ(exchange.ReplyBytes(), kReply);
        rates.push_back(step.rate);
        // The whole history is compared: after the third step it is 9600, 2400, 9600. A repeated
        // request would add an entry, so this also shows that each exchange got through at the
        // first try.
        EXPECT_EQ(peer->RequestLineRates(), rates);
        EXPECT_EQ(peer->LineRate(), step.rate);
        // The link's profile carries the rate in force, not the one asked for: asking for 1000000
        // leaves 115200 here.
        EXPECT_EQ(link->Profile().baudRate, step.rate);
    }
}

struct DialCase {
    const char* name;
    tools::ModemScript modem;
    std::string number;
    std::string initString;
    bool pulse;
    // How long the dial may wait for the modem's answer. The silent modem's row sets 300 so that
    // the test need not sit through the usual 5000.
    uint32_t dialReplyMs;
    // Zero means that the dial is expected to succeed and the link to stay open.
    uint32_t code;
    std::string context;
    std::vector<std::string> commands; // a refused dial closes the port, which hangs up
    std::string wire = {};             // when given: every byte the modem got up to the dial
};

TEST_F(SerialPortTest, ModemDialsTheNumberAndTakesOnlyAConnectAnswer) {
    const std::vector<std::string> dialled{"ATZ", "ATQ0V1E0", "ATDT5551234"};
    // The row answering CONNECTED is refused as well, yet it expects the shorter list, without the
    // hang-up among the modem's commands.
    const std::vector<std::string> refused{"ATZ", "ATQ0V1E0", "ATDT5551234", "ATH0Z"};
    // CONNECT may be followed by a speed, as in "CONNECT 9600/ARQ", but CONNECTED must be refused,
    // so comparing the first seven letters alone would not do. Without a number the modem sees
    // just the hang-up: the dial is given up before any set-up command goes out.
    const DialCase cases[] = {
        {"connect, tone", {}, "5551234", "", false, 5000, 0, "", dialled},
        {"connect with speed, pulse, set-up string",
         {"CONNECT 9600/ARQ", 0, {}},
         "0,5551234",
         "AT&F&C1",
         true,
         5000,
         0,
         "",
         {"ATZ", "AT&F&C1", "ATQ0V1E0", "ATDP0,5551234"},
         // Each command but the dial goes with its terminating zero byte.
         "ATZ\r\0AT&F&C1\r\0ATQ0V1E0\r\0ATDP0,5551234\r"s},
        {"connect after a while", {"CONNECT", 300, {}}, "5551234", "", false, 5000, 0, "", dialled},
        // A modem echoes until told not to, and answers a command only once it has done it.
        {"echo and slow answers", {"CONNECT", 0, {}, 300, true}, "5551234", "", false, 5000, 0, "", dialled},
        {"busy", {"BUSY", 0, {}}, "5551234", "", false, 5000, kErrorModemNotConnected, "BUSY", refused},
        {"a connection not reported as such",
         {"CONNECTED", 0, {}},
         "5551234",
         "",
         false,
         5000,
         kErrorModemNotConnected,
         "CONNECTED",
         dialled},
        {"silence", {"", 0, {}}, "5551234", "", false, 300, kErrorModemNoReply, "", refused},
        {"no number", {}, "", "", false, 5000, kErrorModemNoNumber, "", {"ATH0Z"}},
    };
    for (const DialCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand because StartPeer starts the peer at once, and the modem is to be attached
        // before the start.
        tools::LinkPeer peer(
            std::make_unique<tools::ChecksummedFraming>(tools::FrameLayout{}),
            std::make_unique<tools::LinkScript>(std::vector<LinkRule>{{kRequest, {Body(kReply), 0, {}}, 0}}));
        peer.AttachModem(c.modem);
        peer.Start();
        MapPort(kTestPort, peer.DevicePath());
        record_->parameters.kind = kConnectionKindModem;
        record_->parameters.modemNumber = c.number;
        record_->parameters.modemInitString = c.initString;
        record_->parameters.options = c.pulse ? kConnectionOptionPulseDialling : 0;
        auto link = MakeLink(record_.get());
        // Open does the dialling, so the limit has to be in place before it is called.
        link->Dialler().dialReplyMs = c.dialReplyMs;

        const bool opened = link->Open();
        EXPECT_EQ(opened, c.code == 0);
        EXPECT_EQ(link->IsOpen(), opened);
        EXPECT_EQ(record_->errorCode, c.code);
        EXPECT_STREQ(record_->errorContext, c.context.c_str());
        // The peer takes in commands at its own pace, so the list is compared once the expected
        // number has arrived or five seconds have passed.
        EXPECT_TRUE(peer.WaitForModemCommands(c.commands.size(), 5000));
        EXPECT_THAT(peer.ModemCommands(), ElementsAreArray(c.commands));
        if (!c.wire.empty()) {
            const Bytes received = peer.ReceivedBytes();
            EXPECT_EQ(std::string(received.begin(), received.end()), c.wire);
        }
        if (opened) {
            // After the connect answer the same line must carry instrument frames, which a full
            // exchange proves.
            TestExchange exchange(kRequest, kReply, kWaitMustArrive);
            EXPECT_TRUE(RunWithRetries(*link, exchange.Get()));
            // Taken after the exchange and before Close, so that the wait below counts just what
            // closing sends.
            const size_t before = peer.ReceivedBytes().size();
            link->Close();
            // On line the hang-up goes out as it is; the modem acts on it once it is back in command mode.
            const std::string hangUp("ATH0Z\r", 7);
            // The length 7 is the five characters of ATH0Z, the carriage return and the literal's
            // terminating zero, which goes over the line too.
            EXPECT_TRUE(peer.WaitForReceivedBytes(before + hangUp.size(), 5000));
            const Bytes received = peer.ReceivedBytes();
            EXPECT_THAT(std::string(received.begin(), received.end()), EndsWith(hangUp));
        }
    }
}

} // namespace
} // namespace kx::test
