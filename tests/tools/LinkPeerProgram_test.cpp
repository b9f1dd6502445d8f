/*
 * Runs the link peer as a child process and talks to it as a serial client would. A script goes
 * into a temporary directory, the program prints the path of its device as its first output line,
 * and the test opens that path and exchanges raw bytes. The exit status closes the account: 0
 * after SIGTERM or a scripted hang-up, 2 for a script it cannot use.
 */
#include "platform/SerialDevice.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

namespace kx::tools {
namespace {

// kx-link-peer run with a script.
class PeerProgram : public test::ChildProgram {
public:
    explicit PeerProgram(const std::string& script) : ChildProgram(KX_LINK_PEER_PROGRAM, {script}) {}
};

std::string WriteScript(const test::TempDir& dir, const std::string& text) {
    const std::string path = dir.File("peer.script");
    std::ofstream(path) << text;
    return path;
}

TEST(LinkPeerProgram, AnswersFromItsScriptUntilStopped) {
    test::TempDir dir("peer");
    PeerProgram program(WriteScript(dir, "framing fixed 3\nexchange 51 52 53 -> 61 62\n"));
    ASSERT_TRUE(program.Started());
    const std::string path = program.OutputLine();
    ASSERT_FALSE(path.empty());

    platform::SerialDevice device;
    ASSERT_TRUE(device.Open(path)) << device.LastErrorText();
    ASSERT_TRUE(device.Configure({}));
    const uint8_t request[] = {0x51, 0x52, 0x53};
    ASSERT_EQ(device.Write(request, sizeof request).bytes, 3u);
    std::vector<uint8_t> reply;
    // The two reply bytes may come in separate reads, so the loop gathers until it has both; five
    // seconds without data end it and leave the comparison to fail.
    while (reply.size() < 2 && device.WaitReadable(5000) == platform::SerialWait::Readable) {
        uint8_t chunk[8];
        const platform::SerialTransfer got = device.Read(chunk, sizeof chunk);
        reply.insert(reply.end(), chunk, chunk + got.bytes);
    }
    EXPECT_EQ(reply, (std::vector<uint8_t>{0x61, 0x62}));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

TEST(LinkPeerProgram, EndsAfterItsScriptHangsUp) {
    test::TempDir dir("peer");
    PeerProgram program(WriteScript(dir, "framing fixed 1\nexchange * -> fault hang-up\n"));
    const std::string path = program.OutputLine();
    platform::SerialDevice device;
    ASSERT_TRUE(device.Open(path)) << device.LastErrorText();
    const uint8_t request = 0x01;
    device.Write(&request, 1);
    // The hang-up must show as a failed wait, not as five seconds of silence, and the program then
    // ends without a signal.
    EXPECT_EQ(device.WaitReadable(5000), platform::SerialWait::Failed);
    EXPECT_EQ(program.Wait(), 0);
}

TEST(LinkPeerProgram, RefusesAFaultyScriptOrCommandLine) {
    test::TempDir dir("peer");
    const std::string faulty = WriteScript(dir, "framing fixed 1\nexchange 01 -> 02 fault melt\n");
    const struct {
        std::string argument;
        std::string error;
    } cases[] = {
        {faulty, faulty + ": line 2: unknown fault 'melt'"},
        {dir.File("absent"), "cannot read " + dir.File("absent")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        PeerProgram program(c.argument);
        EXPECT_EQ(program.Wait(), 2);
        EXPECT_THAT(program.Errors(), testing::HasSubstr(c.error));
        // A refused script prints no device path, so whoever reads the first line gets an empty
        // one.
        EXPECT_TRUE(program.OutputLine().empty());
    }
}

} // namespace
} // namespace kx::tools
