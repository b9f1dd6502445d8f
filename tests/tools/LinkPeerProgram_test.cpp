#include "platform/SerialDevice.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace kx::tools {
namespace {

// kx-link-peer run with a script; its standard output and error are read through pipes.
class PeerProgram {
public:
    explicit PeerProgram(const std::string& script) {
        if (pipe2(out_, O_CLOEXEC) != 0 || pipe2(err_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out_[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_[1], 2);
        std::string program = KX_LINK_PEER_PROGRAM;
        std::vector<char*> argv{program.data(), const_cast<char*>(script.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out_[1]);
        close(err_[1]);
    }

    ~PeerProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        close(out_[0]);
        close(err_[0]);
    }

    bool Started() const { return pid_ > 0; }

    std::string OutputLine() {
        std::string line;
        char c = 0;
        while (read(out_[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    std::string Errors() {
        std::string text;
        char chunk[256];
        for (ssize_t got; (got = read(err_[0], chunk, sizeof chunk)) > 0;) {
            text.append(chunk, size_t(got));
        }
        return text;
    }

    void Signal(int signal) { kill(pid_, signal); }

    // The exit status, -1 when the program did not exit by itself.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_[2] = {-1, -1};
    int err_[2] = {-1, -1};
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
        EXPECT_TRUE(program.OutputLine().empty());
    }
}

} // namespace
} // namespace kx::tools
