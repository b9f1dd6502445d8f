/*
 * Exercises SerialDevice over a pseudo-terminal, with the test acting as the remote end of the
 * line through the master. The fixture creates the pair, gives the slave's path to the device
 * under test and keeps a slave descriptor of its own, through which tests spoil or inspect the
 * terminal settings. Most data tests start with OpenRaw and then move bytes with helpers that give
 * up at a deadline, so a fault shows as a short result. Checks that depend on permissions run in a
 * forked, unprivileged child when the tests themselves run as root.
 */
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "platform/SystemError.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace kx::platform {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::HasSubstr;

// The deadlines and elapsed-time checks below share this one millisecond clock.
uint64_t Now() {
    return SystemClock().NowMilliseconds();
}

// A pseudo-terminal whose slave path the device under test opens; the test plays the far end on the
// master. A slave descriptor is held so that the master stays usable while the device closes and reopens.
class SerialDeviceTest : public testing::Test {
protected:
    SerialDeviceTest() {
        // O_NOCTTY keeps the terminal from becoming the test's controlling one, so hanging it up
        // cannot signal the test process. O_NONBLOCK lets a read that finds nothing return at
        // once, which MasterRead needs to keep to its deadline.
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        // The slave can be opened only after it is granted and unlocked, so the order counts.
        // ptsname_r returns nonzero on failure, and throwing here keeps the test body from running
        // without a terminal.
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name)) {
            throw std::runtime_error("no pseudo-terminal");
        }
        path_ = name;
        slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }

    ~SerialDeviceTest() override {
        device_.Close();
        close(slave_);
        CloseMaster();
    }

    // Hangs up the line as seen from the slave. Resetting the descriptor to -1 makes a second call
    // do nothing, so the destructor cannot close a number that has since been reused.
    void CloseMaster() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

    // Without Configure the terminal would still edit lines and echo, which would change the bytes
    // and counts the tests compare.
    void OpenRaw() {
        ASSERT_TRUE(device_.Open(path_)) << device_.LastErrorText();
        ASSERT_TRUE(device_.Configure({})) << device_.LastErrorText();
    }

    void MasterWrite(const Bytes& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Returns fewer bytes than asked when the deadline passes, so comparing the whole result
    // exposes missing data without hanging. Asking for one byte with a short time-out shows that
    // nothing arrives.
    Bytes MasterRead(size_t count, uint32_t timeoutMs = 2000) {
        Bytes bytes;
        const uint64_t deadline = Now() + timeoutMs;
        while (bytes.size() < count && Now() < deadline) {
            pollfd entry{master_, POLLIN, 0};
            poll(&entry, 1, int(deadline - Now()));
            uint8_t chunk[512];
            // Asks for no more than is still missing, so surplus bytes stay queued: with 200 of
            // 256 bytes in hand, the next read takes at most 56. A read that finds nothing returns
            // -1, and the loop polls again.
            const ssize_t got = read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (got > 0) {
                bytes.insert(bytes.end(), chunk, chunk + got);
            }
        }
        return bytes;
    }

    // The counterpart of MasterRead on the device's side. It goes through WaitReadable and Read,
    // so it tests both together, and it stops early on a time-out or a failed wait.
    Bytes DeviceRead(size_t count, uint32_t timeoutMs = 2000) {
        Bytes bytes;
        const uint64_t deadline = Now() + timeoutMs;
        while (bytes.size() < count && Now() < deadline) {
            if (device_.WaitReadable(uint32_t(deadline - Now())) != SerialWait::Readable) {
                break;
            }
            uint8_t chunk[512];
            const SerialTransfer got = device_.Read(chunk, std::min(sizeof chunk, count - bytes.size()));
            EXPECT_EQ(got.error, 0u) << device_.LastErrorText();
            bytes.insert(bytes.end(), chunk, chunk + got.bytes);
        }
        return bytes;
    }

    // Terminal settings belong to the terminal, not to one descriptor, so the test's own slave
    // descriptor shows what Configure did through the device's.
    termios LineSettings() const {
        termios settings{};
        tcgetattr(slave_, &settings);
        return settings;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    SerialDevice device_;
};

TEST_F(SerialDeviceTest, SecondOpenOfOnePortIsRefusedUntilTheFirstCloses) {
    ASSERT_TRUE(device_.Open(path_)) << device_.LastErrorText();
    EXPECT_TRUE(device_.IsPseudoTerminal());

    SerialDevice second;
    // The refusal must hold inside one process and for root too, whom the terminal's exclusive-use
    // flag does not stop.
    EXPECT_FALSE(second.Open(path_));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.LastError(), kSystemErrorSharingViolation);
    EXPECT_THAT(second.LastErrorText(), HasSubstr(path_));
    EXPECT_THAT(second.LastErrorText(), HasSubstr("in use"));

    EXPECT_TRUE(device_.Close());
    EXPECT_FALSE(device_.IsOpen());
    EXPECT_TRUE(second.Open(path_)) << second.LastErrorText();
    // The roles are now swapped: the second object holds the port, and the first one gets the same
    // refusal.
    EXPECT_FALSE(device_.Open(path_));
    EXPECT_EQ(device_.LastError(), kSystemErrorSharingViolation);
}

TEST_F(SerialDeviceTest, OpenFailuresCarryTheirOwnCodes) {
    test::TempDir dir("serial");
    std::ofstream(dir.File("plain")) << "not a tty";
    const struct {
        std::string path;
        uint32_t code;
        const char* text;
    } cases[] = {
        {dir.File("missing"), kSystemErrorFileNotFound, "No such file"},
        {dir.File("plain"), kSystemErrorInvalidFunction, "not a serial device"},
        {dir.Path(), kSystemErrorAccessDenied, "directory"},
        {"", kSystemErrorFileNotFound, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SerialDevice device;
        EXPECT_FALSE(device.Open(c.path));
        EXPECT_FALSE(device.IsOpen());
        EXPECT_EQ(device.LastError(), c.code);
        // The text starts with the path that failed; for the empty path this looks for just the
        // colon and space.
        EXPECT_THAT(device.LastErrorText(), HasSubstr(c.path + ": "));
        EXPECT_THAT(device.LastErrorText(), HasSubstr(c.text));
    }
}

// An open by another, unprivileged user (0 when it succeeds): root passes every permission check and the
// terminal's exclusive-use flag, so as root the open runs in a child that has become the user "nobody".
std::pair<uint32_t, std::string> OpenWithoutPrivileges(const std::string& path) {
    // The device lives only as long as the attempt, so its code and text are taken before it is
    // destroyed.
    auto attempt = [&] {
        SerialDevice device;
        device.Open(path);
        return std::pair(device.LastError(), device.LastErrorText());
    };
    if (geteuid() != 0) {
        return attempt();
    }
    int channel[2];
    if (pipe(channel) != 0) {
        return {0, "no pipe"};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const passwd* nobody = getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        // The order matters: groups can be changed only while the process is still root, so setuid
        // comes last. Dropping the supplementary groups keeps an inherited group from granting
        // access to the terminal.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(3);
        }
        const auto [code, text] = attempt();
        // The first newline ends the decimal code, so the text after it may hold newlines of its
        // own.
        const std::string message = std::to_string(code) + "\n" + text;
        const bool sent = write(channel[1], message.data(), message.size()) == ssize_t(message.size());
        // _exit skips the exit handlers and buffered output copied from the parent by fork, so the
        // child cannot run or print the test program's share again.
        _exit(sent ? 0 : 4);
    }
    // While the parent held this write end open, the read loop below would never see the end of
    // the data.
    close(channel[1]);
    std::string message;
    char chunk[256];
    for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) > 0;) {
        message.append(chunk, size_t(got));
    }
    close(channel[0]);
    int status = 0;
    // Waiting only after the pipe is read to its end means a child blocked on a full pipe cannot
    // deadlock with the parent.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {0, "the unprivileged child failed"};
    }
    const size_t newline = message.find('\n');
    return {uint32_t(std::stoul(message.substr(0, newline))), message.substr(newline + 1)};
}

TEST_F(SerialDeviceTest, ExclusiveUseHoldsForOtherUsersAndEndsWithClose) {
    // With the mode open to everyone, a refusal can come only from exclusive use and not from the
    // permission bits.
    ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
    ASSERT_TRUE(device_.Open(path_));
    EXPECT_EQ(OpenWithoutPrivileges(path_).first, kSystemErrorSharingViolation);
    ASSERT_TRUE(device_.Close());
    const auto [code, text] = OpenWithoutPrivileges(path_);
    EXPECT_EQ(code, 0u) << text;
    chmod(path_.c_str(), 0620);
}

TEST_F(SerialDeviceTest, PermissionDeniedNamesTheDeviceAndTheDialoutGroup) {
    ASSERT_EQ(chmod(path_.c_str(), 0), 0);
    const auto [code, text] = OpenWithoutPrivileges(path_);
    chmod(path_.c_str(), 0620);
    EXPECT_EQ(code, kSystemErrorAccessDenied) << text;
    EXPECT_THAT(text, HasSubstr(path_));
    EXPECT_THAT(text, HasSubstr("dialout"));
}

TEST_F(SerialDeviceTest, ConfigureMakesTheLineRawInTheFormatAsked) {
    ASSERT_TRUE(device_.Open(path_));
    // Spoil the line the way a previous user might have left it.
    termios cooked = LineSettings();
    // Flow control, carriage return translation, parity checking, output processing, line editing,
    // echo and signals are all switched on, so the checks below show that Configure clears them
    // rather than finding them already off.
    cooked.c_iflag |= IXON | IXOFF | ICRNL | INPCK;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_cflag |= CRTSCTS;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &cooked), 0);

    // A pseudo-terminal keeps the speed and the stop bits; it always carries 8 bits without parity.
    const struct {
        SerialSettings settings;
        speed_t speed;
    } cases[] = {
        {{9600, 8, SerialParity::None, SerialStopBits::One}, B9600},
        {{1200, 7, SerialParity::Even, SerialStopBits::Two}, B1200},
        {{115200, 8, SerialParity::Mark, SerialStopBits::One}, B115200},
        {{2400, 5, SerialParity::Space, SerialStopBits::OneAndHalf}, B2400},
        {{4800, 6, SerialParity::Odd, SerialStopBits::Two}, B4800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.baudRate);
        // One open device takes the formats in turn, so each row also starts from the settings the
        // previous row left.
        ASSERT_TRUE(device_.Configure(c.settings)) << device_.LastErrorText();
        const termios applied = LineSettings();
        EXPECT_EQ(cfgetospeed(&applied), c.speed);
        EXPECT_EQ(cfgetispeed(&applied), c.speed);
        // CSTOPB is a single bit, set for anything but one stop bit; the 2400 baud row, with one
        // and a half, expects it as well.
        EXPECT_EQ((applied.c_cflag & CSTOPB) != 0, c.settings.stopBits != SerialStopBits::One);
        EXPECT_EQ(applied.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
        EXPECT_EQ(applied.c_oflag & OPOST, 0u);
        EXPECT_EQ(applied.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(applied.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(applied.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        // With both at zero a read returns at once with whatever is queued, even if that is
        // nothing.
        EXPECT_EQ(applied.c_cc[VMIN], 0);
        EXPECT_EQ(applied.c_cc[VTIME], 0);
    }
}

TEST_F(SerialDeviceTest, ConfigureRefusesSettingsTheLineCannotTakeAndKeepsTheOldOnes) {
    ASSERT_TRUE(device_.Open(path_));
    // No refused row below uses 4800 baud, so a setting that leaked through to the line would show
    // as a changed speed.
    ASSERT_TRUE(device_.Configure({4800, 8, SerialParity::None, SerialStopBits::One}));
    // Each row breaks one rule: an unlisted or zero speed, 4 or 9 data bits, a parity or stop-bit
    // value made by a cast, or a bad pairing. One and a half stop bits are refused with 8 data
    // bits, and two with 5.
    const SerialSettings cases[] = {
        {12345, 8, SerialParity::None, SerialStopBits::One},       {0, 8, SerialParity::None, SerialStopBits::One},
        {9600, 4, SerialParity::None, SerialStopBits::One},        {9600, 9, SerialParity::None, SerialStopBits::One},
        {9600, 8, SerialParity(5), SerialStopBits::One},           {9600, 8, SerialParity::None, SerialStopBits(3)},
        {9600, 8, SerialParity::None, SerialStopBits::OneAndHalf}, {9600, 5, SerialParity::None, SerialStopBits::Two},
    };
    for (const SerialSettings& settings : cases) {
        SCOPED_TRACE(testing::Message() << settings.baudRate << " " << int(settings.byteSize) << " "
                                        << int(settings.parity) << " " << int(settings.stopBits));
        EXPECT_FALSE(device_.Configure(settings));
        EXPECT_EQ(device_.LastError(), kSystemErrorInvalidParameter);
        EXPECT_THAT(device_.LastErrorText(),
                    HasSubstr(path_ + ": unsupported line settings (" + std::to_string(settings.baudRate) + " baud"));
        const termios kept = LineSettings();
        EXPECT_EQ(cfgetospeed(&kept), B4800);
    }
}

TEST_F(SerialDeviceTest, EveryByteValuePassesUnchangedBothWays) {
    OpenRaw();
    // The 256 values include control characters such as 0x03, 0x0D, 0x11 and 0x13, which a line
    // not in raw mode would turn into signals, translate or swallow.
    Bytes all(256);
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = uint8_t(i);
    }
    const SerialTransfer sent = device_.Write(all.data(), all.size());
    EXPECT_EQ(sent.bytes, all.size());
    EXPECT_EQ(sent.error, 0u);
    EXPECT_EQ(MasterRead(all.size()), all);

    MasterWrite(all);
    EXPECT_EQ(DeviceRead(all.size()), all);
    // Nothing came back as an echo.
    EXPECT_TRUE(MasterRead(1, 50).empty());
}

TEST_F(SerialDeviceTest, ReadNeverWaitsAndWaitReadableSleepsUntilDataOrDeadline) {
    OpenRaw();
    uint8_t byte = 0;
    // An empty queue gives zero bytes and no error, so a caller can tell it from a hang-up, which
    // sets the error.
    const SerialTransfer nothing = device_.Read(&byte, 1);
    EXPECT_EQ(nothing.bytes, 0u);
    EXPECT_EQ(nothing.error, 0u);

    const uint64_t start = Now();
    EXPECT_EQ(device_.WaitReadable(80), SerialWait::TimedOut);
    EXPECT_GE(Now() - start, 80u);

    // The byte arrives about 30 ms into a wait of up to 5000, so the wait has to wake for data and
    // not for its deadline.
    std::thread late([this] {
        SystemClock().SleepMilliseconds(30);
        MasterWrite({0x42});
    });
    EXPECT_EQ(device_.WaitReadable(5000), SerialWait::Readable);
    late.join();
    EXPECT_EQ(DeviceRead(1), Bytes{0x42});
}

TEST_F(SerialDeviceTest, QueueCountsAndPurge) {
    OpenRaw();
    MasterWrite(Bytes(100, 0x55));
    const uint64_t deadline = Now() + 2000;
    // Bytes written to the master may take a moment to reach the slave's queue, so the count is
    // polled for up to two seconds before it is checked exactly.
    while (device_.InQueue() < 100 && Now() < deadline) {
        SystemClock().SleepMilliseconds(1);
    }
    EXPECT_EQ(device_.InQueue(), 100u);

    const Bytes request{1, 2, 3};
    EXPECT_EQ(device_.Write(request.data(), request.size()).bytes, 3u);
    EXPECT_EQ(device_.OutQueue(), 0u);
    EXPECT_TRUE(device_.Drain(1000));

    // The 100 bytes from the master are still unread here, so the empty queue afterwards is the
    // purge's doing.
    EXPECT_TRUE(device_.Purge());
    EXPECT_EQ(device_.InQueue(), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(device_.Read(&byte, 1).bytes, 0u);
    // The line still works after a purge.
    MasterWrite({0x99});
    EXPECT_EQ(DeviceRead(1), Bytes{0x99});
}

TEST_F(SerialDeviceTest, WriteThatCannotFinishStopsAtItsTimeOutAndSaysSo) {
    OpenRaw();
    device_.SetWriteTimeouts(0, 100);
    // Nobody reads the master: the line's buffers fill and the rest cannot go out.
    const Bytes large(64 * 1024, 0xA5);
    // 64 KiB is more than the line buffers. The result must carry both the part that went out and
    // the time-out, so that the caller knows how much was sent.
    const SerialTransfer partial = device_.Write(large.data(), large.size());
    EXPECT_GT(partial.bytes, 0u);
    EXPECT_LT(partial.bytes, large.size());
    EXPECT_EQ(partial.error, kSystemErrorTimeout);
    EXPECT_THAT(device_.LastErrorText(), HasSubstr(path_));

    // The buffers are still full from the first write, so not even one byte gets through.
    const SerialTransfer none = device_.Write(large.data(), 1);
    EXPECT_EQ(none.bytes, 0u);
    EXPECT_EQ(none.error, kSystemErrorTimeout);
}

TEST_F(SerialDeviceTest, HangUpIsReportedByEveryCall) {
    OpenRaw();
    CloseMaster();
    EXPECT_EQ(device_.WaitReadable(1000), SerialWait::Failed);
    EXPECT_EQ(device_.LastError(), kSystemErrorDeviceNotConnected);

    uint8_t byte = 0;
    EXPECT_EQ(device_.Read(&byte, 1).error, kSystemErrorDeviceNotConnected);
    EXPECT_EQ(device_.Write(&byte, 1).error, kSystemErrorDeviceNotConnected);
    // A count alone cannot tell an empty queue from a dead line; the error code checked next does.
    EXPECT_EQ(device_.InQueue(), 0u);
    EXPECT_EQ(device_.LastError(), kSystemErrorDeviceNotConnected);
    EXPECT_THAT(device_.LastErrorText(), HasSubstr("hung up"));
    EXPECT_TRUE(device_.Close());
}

TEST_F(SerialDeviceTest, ModemLinesAndBreakAreAcceptedOnAPseudoTerminal) {
    // A pseudo-terminal has no modem wires, so these checks show that the calls report success,
    // not that a signal changed.
    OpenRaw();
    EXPECT_TRUE(device_.SetDtr(true));
    EXPECT_TRUE(device_.SetRts(true));
    EXPECT_TRUE(device_.SetBreak(true));
    EXPECT_TRUE(device_.SetBreak(false));
    EXPECT_TRUE(device_.SetDtr(false));
    EXPECT_TRUE(device_.SetRts(false));
}

// Needs no fixture, since the device is never opened. The queue counts come back as zero, the
// other operations fail, and closing a closed device still succeeds.
TEST(SerialDeviceClosed, EveryCallFailsWithTheBadHandleCode) {
    SerialDevice device;
    uint8_t byte = 0;
    EXPECT_FALSE(device.Configure({}));
    EXPECT_FALSE(device.SetDtr(true));
    EXPECT_FALSE(device.SetBreak(true));
    EXPECT_FALSE(device.Purge());
    EXPECT_FALSE(device.Drain(10));
    EXPECT_EQ(device.InQueue(), 0u);
    EXPECT_EQ(device.OutQueue(), 0u);
    EXPECT_EQ(device.Read(&byte, 1).error, kSystemErrorInvalidHandle);
    EXPECT_EQ(device.Write(&byte, 1).error, kSystemErrorInvalidHandle);
    EXPECT_EQ(device.WaitReadable(10), SerialWait::Failed);
    EXPECT_EQ(device.LastError(), kSystemErrorInvalidHandle);
    EXPECT_TRUE(device.Close());
}

} // namespace
} // namespace kx::platform
