// The replacing open of the file stream: every change lands in a copy, and the file changes only when
// Commit renames the copy into its place.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "platform/SystemError.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

// Reading is included because the copy starts with the file's old bytes, which some tests read
// back.
constexpr uint32_t kReplace = FileStream::kOpenRead | FileStream::kOpenWrite | FileStream::kOpenReplace;

// A file that cannot be opened gives an empty string, just as an empty file does. Tests that care
// about the difference ask Exists.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the test goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lists the folder so that a leftover temporary copy shows up under whatever name it has. The
// names are sorted because readdir promises no order. A folder that cannot be opened gives an
// empty list.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// Runs the body in a child process; its exit code, -1 when it did not exit by itself. With unprivileged,
// a child of root runs as nobody, whom folder permissions bind.
int RunInChild(const std::function<int()>& body, bool unprivileged) {
    // Limits, signal handling and user identity changed by the body end with the child, so later
    // tests do not inherit them.
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Exit code 100 reports that the switch failed.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        // _exit skips the exit handlers and stream buffers inherited from the parent, which would
        // otherwise run or be written twice. Only the low 8 bits of the result reach the parent.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FileStreamReplaceTest : public testing::Test {
protected:
    void SetUp() override {
        connection = ConnectionRecord::Create(nullptr);
        // Lets other users enter the folder, which a child running as nobody needs in order to
        // reach the files.
        chmod(folder.Path().c_str(), 0755);
    }
    void TearDown() override { ConnectionRecord::Destroy(connection); }

    test::TempDir folder{"filestream-replace"};
    ConnectionRecord* connection = nullptr;
};

TEST_F(FileStreamReplaceTest, ChangesReachTheFileOnlyThroughCommit) {
    const std::string path = folder.File("data.bin");
    const std::string old = std::string("old contents ") + std::string(100000, 'o');
    Put(path, old);
    chmod(path.c_str(), 0640);

    {
        FileStream stream(connection, nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), kReplace));
        char head[3] = {};
        ASSERT_TRUE(stream.Read(head, 3)) << "the copy holds the old bytes";
        EXPECT_EQ(std::string(head, 3), "old");
        ASSERT_TRUE(stream.Seek(0));
        ASSERT_TRUE(stream.Write("NEW", 3));
        // The old size is the end of the copy, so this write makes it longer, while the one before
        // overwrote its first three bytes.
        ASSERT_TRUE(stream.Seek(old.size()));
        ASSERT_TRUE(stream.Write("tail", 4));
        ASSERT_TRUE(stream.Flush(true));
        EXPECT_EQ(Contents(path), old) << "not even a synced change reaches the file before Commit";
        EXPECT_EQ(Names(folder.Path()).size(), 2u) << "the copy lies beside the file";
        // Destroyed without Commit.
    }
    EXPECT_EQ(Contents(path), old);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"data.bin"});

    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kReplace));
    ASSERT_TRUE(stream.Write("NEW", 3));
    // Cuts the copy to 10 bytes without moving the position, which stays at 3 after the write.
    // "NEW" over "old contents" cut there gives "NEW conten".
    ASSERT_TRUE(stream.Truncate(10));
    EXPECT_EQ(stream.Position(), 3u);
    ASSERT_TRUE(stream.Commit());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(Contents(path), "NEW conten");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"data.bin"});
    struct stat status {};
    // The file at this path is now the renamed copy, so the mode 0640 must have been carried over
    // to it.
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the file keeps its permissions";
}

TEST_F(FileStreamReplaceTest, ANewFileAppearsOnlyOnCommit) {
    const std::string path = folder.File("new.bin");
    {
        FileStream stream(connection, nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), kReplace));
        ASSERT_TRUE(stream.Write("abc", 3));
        EXPECT_FALSE(Exists(path));
        EXPECT_TRUE(stream.Close());
    }
    EXPECT_FALSE(Exists(path)) << "closing without Commit leaves no file";
    EXPECT_TRUE(Names(folder.Path()).empty());

    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kReplace));
    ASSERT_TRUE(stream.Write("abc", 3));
    ASSERT_TRUE(stream.Commit());
    EXPECT_EQ(Contents(path), "abc");

    FileStream plain(connection, nullptr, 0);
    ASSERT_TRUE(plain.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
    EXPECT_FALSE(plain.Truncate(1)) << "only a replacing stream cuts its file";
    EXPECT_EQ(connection->errorCode, kErrorNotSupported);
}

// A copy that starts empty is written anew whatever the file held, and replaces it whole; a path that is a
// link has the file it leads to replaced and stays a link.
TEST_F(FileStreamReplaceTest, ACopyStartedEmptyReplacesTheFileWholeThroughALink) {
    const std::string path = folder.File("data.bin");
    const std::string link = folder.File("link.bin");
    Put(path, "old contents, longer than the new");
    // The target is relative, so it is resolved from the folder the link lies in and not from the
    // working directory.
    ASSERT_EQ(symlink("data.bin", link.c_str()), 0);

    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(link.c_str(), kReplace | FileStream::kOpenStartEmpty)) << connection->errorCode;
    // Starts at a wrong value, so that the 0 checked below must have been stored by Size.
    uint64_t size = 1;
    ASSERT_TRUE(stream.Size(size));
    EXPECT_EQ(size, 0u);
    ASSERT_TRUE(stream.Write("new", 3));
    ASSERT_TRUE(stream.Commit()) << connection->errorCode;
    EXPECT_EQ(Contents(path), "new");
    // readlink writes no terminator. The zero fill and the one byte held back supply it; the 8 is
    // the length of "data.bin".
    char target[64] = {};
    EXPECT_EQ(readlink(link.c_str(), target, sizeof target - 1), 8) << "still the link it was";
    EXPECT_STREQ(target, "data.bin");
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"data.bin", "link.bin"}));
}

TEST_F(FileStreamReplaceTest, AWriteRefusedPartWayLeavesTheOldFile) {
    const std::string path = folder.File("limited.bin");
    const std::string old(3000, 'k');
    Put(path, old);
    const int result = RunInChild(
        [&] {
            // By default this signal ends the process when a write passes the size limit. Ignored,
            // it lets the write fail with an error that the stream can report.
            signal(SIGXFSZ, SIG_IGN);
            // Leaves room for the copy of the 3000 old bytes, so Open succeeds, but only 2000
            // bytes more. The block of 200000 written at offset 3000 cannot fit.
            rlimit limit{5000, 5000};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 101;
            }
            FileStream stream(nullptr, nullptr, 0);
            if (!stream.Open(path.c_str(), kReplace) || !stream.Seek(3000)) {
                return 102;
            }
            const std::string block(200000, 'y');
            // Either call may be the one that reports the refusal; the test fails only if both
            // succeed.
            if (stream.Write(block.data(), static_cast<uint32_t>(block.size())) && stream.Commit()) {
                return 103;
            }
            return 0;
        },
        false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Contents(path), old);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"limited.bin"}) << "no temporary is left";
}

TEST_F(FileStreamReplaceTest, AFolderWithoutWritePermissionRefusesTheOpen) {
    const std::string path = folder.File("kept.bin");
    Put(path, "kept");
    // Anyone may write the file itself, while the folder, at 0555, accepts no new entry. The
    // refusal must therefore come from creating the copy.
    chmod(path.c_str(), 0666);
    chmod(folder.Path().c_str(), 0555);
    const int result = RunInChild(
        [&] {
            ConnectionRecord* record = ConnectionRecord::Create(nullptr);
            FileStream stream(record, nullptr, 0);
            const bool opened = stream.Open(path.c_str(), kReplace);
            // The folder is what refused the copy, and what the message names.
            const bool named = std::string(record->errorContext) == folder.Path();
            // The code and the comparison above are taken before Destroy, after which the record
            // may not be read.
            const uint32_t code = record->errorCode;
            ConnectionRecord::Destroy(record);
            if (opened) {
                return 101;
            }
            // The system's code travels as the exit code, so it has to fit into 8 bits and differ
            // from the test's own numbers such as 101 and 102.
            return named ? static_cast<int>(code) : 102;
        },
        true);
    // Without write permission on the folder its entries could not be removed by an ordinary user.
    chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(result, static_cast<int>(platform::kSystemErrorAccessDenied));
    EXPECT_EQ(Contents(path), "kept");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"kept.bin"});
}

// Refused for an ordinary user and for the superuser alike, whom the system would let write it, and whatever
// the copy would start with; the message names the file.
TEST_F(FileStreamReplaceTest, AFileTheWriterMayNotWriteIsNotReplaced) {
    const std::string path = folder.File("readonly.bin");
    Put(path, "protected");
    chmod(path.c_str(), 0444);
    // Renaming over a file needs write permission on the folder, not on the file. With the folder
    // open to all, only the file's own mode 0444 is left as a reason to refuse.
    chmod(folder.Path().c_str(), 0777);
    // The two rounds differ only when the tests run as root; otherwise both children are the same
    // ordinary user.
    for (const bool unprivileged : {true, false}) {
        for (const uint32_t mode : {kReplace, kReplace | FileStream::kOpenStartEmpty}) {
            SCOPED_TRACE(std::string(unprivileged ? "an ordinary user" : "the superuser") + ", mode " +
                         std::to_string(mode));
            const int result = RunInChild(
                [&] {
                    FileStream stream(nullptr, nullptr, 0);
                    // Proves that the child can read the file, so that a refusal further down is
                    // not just a folder it cannot enter.
                    if (!stream.Open(path.c_str(), FileStream::kOpenRead)) {
                        return 101; // the child cannot reach the folder at all
                    }
                    static_cast<void>(stream.Close());
                    ConnectionRecord* record = ConnectionRecord::Create(nullptr);
                    FileStream replacing(record, nullptr, 0);
                    // Commit is tried only after a successful Open, and 102 is returned only if
                    // both succeed. A refusal at either step counts, provided the record names the
                    // file.
                    const bool opened = replacing.Open(path.c_str(), mode) && replacing.Commit();
                    const bool named = std::string(record->errorContext) == path;
                    const uint32_t code = record->errorCode;
                    ConnectionRecord::Destroy(record);
                    return opened ? 102 : named ? static_cast<int>(code) : 103;
                },
                unprivileged);
            EXPECT_EQ(result, static_cast<int>(platform::kSystemErrorAccessDenied));
            EXPECT_EQ(Contents(path), "protected");
            EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"readonly.bin"});
        }
    }
    chmod(folder.Path().c_str(), 0755);
}

} // namespace
} // namespace kx
