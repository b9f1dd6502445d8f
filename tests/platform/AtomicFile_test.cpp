/*
 * Replaces files in a real temporary folder and compares the target's bytes, its permission bits
 * and the names left beside it with what a success, a refusal or a kill should leave. Many cases
 * go through WriteNow, which does a whole replacement in one call; others step an AtomicFile
 * through Begin, Write and Commit, or run in a child process that can give up its rights, take a
 * limit or be killed. The fixture puts an old data.bin of mode 0644 in place before each test. The
 * case tables share that folder, so a round has to undo or overwrite what the one before it left.
 */
#include "platform/AtomicFile.h"
#include "platform/SystemError.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kx::platform {
namespace {

// A file that cannot be opened reads as an empty string, not as a failure, so a comparison with ""
// needs a check of the folder's names beside it. Reading back the file of mode 0000 works only for
// the superuser.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An existing file is truncated in place and keeps its owner and mode; only a missing one gets its
// mode from the umask. The unnamed stream is closed at the end of the statement, so the bytes are
// in the file on return.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Uses lstat, so a symbolic link would report its own mode and not that of the file it leads to.
// The mask drops the file type and keeps the permission, set-id and sticky bits, which lets the
// result be compared with a plain 0644.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The names in a folder, without descending.
std::set<std::string> Entries(const std::string& folder) {
    // A set, because a folder lists its names in no fixed order. Names that begin with a dot are
    // included, so a hidden temporary would show up too.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Old and new contents of the same length that differ in every byte, with zero bytes in both.
const std::string kOld = std::string("old\0contents\n", 13) + std::string(3000, 'o');
// The length 13 has to be given: built from the literal alone, the string would end at its zero
// byte after three characters. With the filler each of the two contents is 3013 bytes long.
const std::string kNew = std::string("NEW\0CONTENTS\r", 13) + std::string(3000, 'n');

struct Outcome {
    // Zero means success, so a default Outcome looks like a successful write.
    uint32_t error = 0;
    std::string text;
    std::string about; // the path the failure is about
};

Outcome WriteNow(const std::string& path, const std::string& bytes, const AtomicFileOptions& options = {}) {
    const AtomicFileResult result = AtomicFile::WriteFile(path, bytes, options);
    return {result.error, result.errorText, result.errorPath};
}

// How a replacement runs in a child process: as the ordinary user "nobody" (the tests run as root, whom
// permissions do not stop), or under a limit on the size of the files it may write.
struct ChildLimits {
    bool unprivileged = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

// Replaces the file in a child process and brings its outcome back through a pipe.
Outcome WriteInChild(const std::string& path, const std::string& bytes, ChildLimits limits,
                     const AtomicFileOptions& options = {}) {
    // The child answers over a pipe because what it stores in its own memory after the fork is not
    // seen by the parent.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // The group goes first: once the user is no longer the superuser, the process may not
        // change its group. Neither step can be taken back, which is why this happens in a child
        // and not in the test process.
        if (limits.unprivileged && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(101);
        }
        // By default this signal ends a process that writes past its file size limit. Ignored, it
        // lets the write fail with EFBIG, which the writer can then report.
        signal(SIGXFSZ, SIG_IGN);
        // The limit holds for regular files and not for pipes, so the child can still send its
        // answer under a limit of 1000 bytes.
        const rlimit limit{limits.fileSizeLimit, limits.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(102);
        }
        const AtomicFileResult result = AtomicFile::WriteFile(path, bytes, options);
        // The text goes last because it is the one part that may contain newlines; the path must
        // not, as the parent splits at the first two.
        const std::string message = std::to_string(result.error) + '\n' + result.errorPath + '\n' + result.errorText;
        // _exit skips the destructors and exit handlers that the child's copy of the test process
        // would otherwise run a second time. The status tells the failures apart: 101 for the
        // change of user, 102 for the limit, 103 for an answer not fully written.
        _exit(write(pipeFds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size()) ? 0 : 103);
    }
    // The parent's copy of the write end must be closed before the loop below, or read would wait
    // for more data even after the child has gone.
    close(pipeFds[1]);
    std::string message;
    char buffer[512];
    // Reads to the end before waiting for the child: the other way round, an answer larger than
    // the pipe's buffer would leave both processes waiting for each other.
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const size_t newline = message.find('\n');
    // A missing first newline is passed on as npos, so the one check below covers an answer with
    // no newline and one with a single newline.
    const size_t second = newline == std::string::npos ? newline : message.find('\n', newline + 1);
    if (second == std::string::npos) {
        return {};
    }
    // The message carries the path before the text, while Outcome has the text first. For
    // "5\n/a\nx: y" the newlines are at 1 and 4, so the path is the 4 - 1 - 1 = 2 characters from
    // position 2 and the text starts at 5.
    return {static_cast<uint32_t>(std::stoul(message.substr(0, newline))), message.substr(second + 1),
            message.substr(newline + 1, second - newline - 1)};
}

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The ordinary user of the child processes must reach the folder.
        ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
        Put(target_, kOld);
        // Set explicitly, so that the starting mode does not depend on the umask the tests were
        // started with.
        ASSERT_EQ(chmod(target_.c_str(), 0644), 0);
    }

    // Must stay declared before target_, whose initializer calls it; members are initialized in
    // the order of their declaration.
    kx::test::TempDir folder_{"atomic"};
    const std::string target_ = folder_.File("data.bin");
};

TEST_F(AtomicFileTest, ANewFileFollowsTheUmaskAndAReplacedFileKeepsItsPermissions) {
    struct Case {
        const char* name;
        std::optional<mode_t> oldMode; // nothing: no file yet
        mode_t umask;
        std::optional<mode_t> newFileMode;
        mode_t expected;
    };
    // The umask takes its bits from the default 0666: 022 leaves 0644 and 077 leaves 0600. In the
    // third row 0277 would cut the requested 0600 down to 0400, so a result of 0600 proves that
    // the mask was not applied.
    const Case cases[] = {
        {"new file, umask 022", std::nullopt, 022, std::nullopt, 0644},
        {"new file, umask 077", std::nullopt, 077, std::nullopt, 0600},
        {"new file with its mode given, which the umask does not trim", std::nullopt, 0277, 0600, 0600},
        {"replaced 0640 file", 0640, 022, std::nullopt, 0640},
        {"replaced 0604 file, umask 077", 0604, 077, std::nullopt, 0604},
        {"replaced 0644 file, another mode given for new files", 0644, 022, 0600, 0644},
        {"replaced read-only 0444 file", 0444, 022, std::nullopt, 0444},
        {"replaced 0000 file", 0000, 022, std::nullopt, 0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the rows for new files would find the file of the fixture or of the row
        // before and would test a replacement instead.
        std::filesystem::remove(target_);
        if (c.oldMode) {
            Put(target_, kOld);
            ASSERT_EQ(chmod(target_.c_str(), *c.oldMode), 0);
        }
        AtomicFileOptions options;
        options.newFileMode = c.newFileMode;
        // The umask belongs to the whole process, so it is changed for this one call and put back
        // before any check can leave the test.
        const mode_t previousMask = umask(c.umask);
        const Outcome outcome = WriteNow(target_, kNew, options);
        umask(previousMask);

        EXPECT_EQ(outcome.error, 0u) << outcome.text;
        EXPECT_EQ(ModeOf(target_), c.expected);
        EXPECT_EQ(Contents(target_), kNew);
        EXPECT_EQ(Entries(folder_.Path()), std::set<std::string>{"data.bin"});
    }
}

TEST_F(AtomicFileTest, WritesExactlyTheBytesGivenUnderAnyName) {
    struct Case {
        const char* name;
        std::string fileName;
        std::string bytes;
        bool replacing = false; // a file is at the name already
    };
    // With names this long the temporary cannot simply add to the target's name: 250 characters
    // and ".tmp." already make 255, the longest name common file systems take, with no room for a
    // distinguishing end.
    const Case cases[] = {
        {"empty contents", "data.bin", ""},
        {"a megabyte", "data.bin", std::string(1 << 20, '\xA5')},
        {"a name near the longest a folder takes", std::string(250, 'x'), kNew},
        {"replacing a file whose name is the longest a folder takes", std::string(255, 'y'), kNew, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File(c.fileName);
        // The data.bin rows replace the fixture's file in any case, so the flag matters only for a
        // name that is not in the folder yet.
        if (c.replacing) {
            Put(path, kOld);
        }
        const Outcome outcome = WriteNow(path, c.bytes);
        EXPECT_EQ(outcome.error, 0u) << outcome.text;
        EXPECT_EQ(Contents(path), c.bytes);
        // The set merges equal names, so a data.bin row expects one entry and a row with a long
        // name expects two.
        std::set<std::string> expected{"data.bin", c.fileName};
        EXPECT_EQ(Entries(folder_.Path()), expected);
        // The fixture's file stays because the next rounds expect it in the folder; a long name
        // left behind would be an unexpected entry there.
        if (c.fileName != "data.bin") {
            std::filesystem::remove(path);
        }
    }

    // A name without a folder is replaced in the working folder.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
    const Outcome outcome = WriteNow("data.bin", kNew);
    // The working folder belongs to the whole process. It is restored before the checks, so later
    // tests do not run from inside a temporary folder.
    std::filesystem::current_path(previous);
    EXPECT_EQ(outcome.error, 0u) << outcome.text;
    EXPECT_EQ(Contents(target_), kNew);
}

// A writer streams its pieces into the temporary; readers see the old contents until the commit.
TEST_F(AtomicFileTest, UntilTheCommitTheTargetHoldsItsOldContents) {
    AtomicFile file;
    ASSERT_TRUE(file.Begin(target_)) << file.LastErrorText();
    EXPECT_EQ(file.Path(), target_);
    std::string expected;
    // The two ways of writing alternate on purpose: if Write held bytes back in memory, the direct
    // writes would overtake them and the comparison with the expected order below would fail.
    for (int piece = 0; piece < 500; ++piece) {
        const std::string bytes = "piece " + std::to_string(piece) + '\n';
        expected += bytes;
        if (piece % 2 == 0) {
            ASSERT_TRUE(file.Write(bytes)) << file.LastErrorText();
        } else {
            // A writer with its own stream writes to the descriptor directly.
            ASSERT_EQ(write(file.Descriptor(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        }
    }
    EXPECT_EQ(Contents(target_), kOld);
    // A writer with its own stream reads back what it wrote, through the same descriptor.
    std::string readBack(expected.size(), '\0');
    // pread takes its own offset, so the descriptor's position stays at the end of the data. The
    // descriptor must be open for reading as well as writing for this to work.
    ASSERT_EQ(pread(file.Descriptor(), readBack.data(), readBack.size(), 0), static_cast<ssize_t>(readBack.size()))
        << std::strerror(errno);
    EXPECT_EQ(readBack, expected);
    // The temporary is beside the target and named after it.
    std::set<std::string> during = Entries(folder_.Path());
    // The count returned by erase proves that the target is still present; what remains in the set
    // is the temporary alone.
    ASSERT_EQ(during.erase("data.bin"), 1u);
    ASSERT_EQ(during.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix. The part after it is left open because it differs from one temporary to the next.
    EXPECT_EQ(during.begin()->rfind("data.bin.tmp.", 0), 0u) << *during.begin();

    ASSERT_TRUE(file.Commit()) << file.LastErrorText();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Contents(target_), expected);
    EXPECT_EQ(Entries(folder_.Path()), std::set<std::string>{"data.bin"});

    // Nothing is pending any more.
    EXPECT_FALSE(file.Write("late"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.LastError(), kSystemErrorInvalidHandle);
    EXPECT_EQ(Contents(target_), expected);
}

TEST_F(AtomicFileTest, AnAbandonedReplacementLeavesTheOldFileAndNoTemporary) {
    const struct {
        const char* name;
        // Takes the pointer by reference so that a row can destroy the writer itself and not just
        // call it.
        std::function<void(std::unique_ptr<AtomicFile>&)> leave;
    } cases[] = {
        {"destroyed without a commit", [](std::unique_ptr<AtomicFile>& file) { file.reset(); }},
        {"abandoned", [](std::unique_ptr<AtomicFile>& file) { file->Abandon(); }},
        {"begun again on another file",
         [this](std::unique_ptr<AtomicFile>& file) {
             // The second Begin has to drop the first temporary, and Abandon then drops the
             // second. A leftover of either, or an other.bin, would show in the folder's names.
             ASSERT_TRUE(file->Begin(folder_.File("other.bin")));
             file->Abandon();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = std::make_unique<AtomicFile>();
        ASSERT_TRUE(file->Begin(target_));
        ASSERT_TRUE(file->Write(kNew));
        c.leave(file);
        EXPECT_EQ(Contents(target_), kOld);
        EXPECT_EQ(ModeOf(target_), 0644);
        EXPECT_EQ(Entries(folder_.Path()), std::set<std::string>{"data.bin"});
    }
}

TEST_F(AtomicFileTest, AFailureLeavesTheOldFileByteForByteAndNoTemporary) {
    const std::string locked = folder_.File("locked");
    const std::string lockedTarget = locked + "/data.bin";
    struct Case {
        const char* name;
        std::function<Outcome()> write;
        uint32_t error;
        std::string reason; // in the text, after the file's name
        std::string about;  // what the failure is about
    };
    // The rows hold functions that run only in the loop, so the table can name folders and pipes
    // that are made further down. The limit of 1000 bytes is below the 3013 to be written, so that
    // write fails partway.
    const Case cases[] = {
        {"a folder an ordinary user may not write in",
         [&] { return WriteInChild(lockedTarget, kNew, {.unprivileged = true}); }, kSystemErrorAccessDenied,
         "no temporary file can be made in its folder " + locked + " (Permission denied)", locked},
        {"the file size limit reached while writing",
         [&] { return WriteInChild(lockedTarget, kNew, {.fileSizeLimit = 1000}); }, kSystemErrorFileTooLarge,
         "cannot be written (File too large)", lockedTarget},
        {"a folder in the target's place", [&] { return WriteNow(folder_.File("folder"), kNew); },
         kSystemErrorAccessDenied, "is not a regular file and is not replaced", folder_.File("folder")},
        {"a named pipe in the target's place", [&] { return WriteNow(folder_.File("pipe"), kNew); },
         kSystemErrorAccessDenied, "is not a regular file and is not replaced", folder_.File("pipe")},
        {"a folder that does not exist", [&] { return WriteNow(folder_.File("missing/data.bin"), kNew); },
         kSystemErrorPathNotFound, "its folder does not exist", folder_.File("missing/data.bin")},
        {"a path without a file name", [&] { return WriteNow(locked + "/", kNew); }, kSystemErrorInvalidParameter,
         "not a file name", locked + "/"},
    };
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    Put(lockedTarget, kOld);
    // The file itself is writable by anyone. What stops the ordinary user is the folder of mode
    // 0755, where only its owner may make the temporary.
    ASSERT_EQ(chmod(lockedTarget.c_str(), 0666), 0);
    ASSERT_EQ(mkdir(folder_.File("folder").c_str(), 0755), 0);
    // Opening a pipe for writing normally waits for a reader, so a writer that opened the target
    // before looking at its type would hang here.
    ASSERT_EQ(mkfifo(folder_.File("pipe").c_str(), 0644), 0);
    // Taken once everything the rows need exists, so that any later difference comes from a write.
    const std::set<std::string> before = Entries(folder_.Path());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = c.write();
        EXPECT_EQ(outcome.error, c.error) << outcome.text;
        EXPECT_NE(outcome.text.find(": " + c.reason), std::string::npos) << outcome.text;
        EXPECT_EQ(outcome.text.rfind(folder_.Path(), 0), 0u) << "names the file: " << outcome.text;
        // The path reported is not always the one written: where the temporary cannot be made it
        // is the folder, in the other rows the target as it was given.
        EXPECT_EQ(outcome.about, c.about);

        EXPECT_EQ(Contents(lockedTarget), kOld);
        EXPECT_EQ(ModeOf(lockedTarget), 0666);
        EXPECT_EQ(Entries(locked), std::set<std::string>{"data.bin"});
        EXPECT_EQ(Entries(folder_.Path()), before);
        EXPECT_TRUE(std::filesystem::is_empty(folder_.File("folder")));
    }
}

// A folder put in the target's place after the start fails the rename; the temporary still goes.
TEST_F(AtomicFileTest, AFailedRenameRemovesTheTemporary) {
    AtomicFile file;
    ASSERT_TRUE(file.Begin(target_));
    ASSERT_TRUE(file.Write(kNew));
    // The swap comes after Begin, which has already accepted a regular file here, so only the
    // rename in Commit can run into the folder.
    ASSERT_EQ(unlink(target_.c_str()), 0);
    ASSERT_EQ(mkdir(target_.c_str(), 0755), 0);
    // A file inside makes the check stronger: a commit that cleared the folder away to make room
    // would lose it.
    Put(target_ + "/inside", kOld);

    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.LastError(), kSystemErrorAccessDenied) << file.LastErrorText();
    EXPECT_EQ(file.LastErrorText(), target_ + ": cannot be replaced (Is a directory)");
    EXPECT_EQ(Entries(folder_.Path()), std::set<std::string>{"data.bin"});
    EXPECT_EQ(Contents(target_ + "/inside"), kOld);
}

// A link in the target's place is refused: neither the link nor what it points to changes, and a link
// pointing nowhere does not make a file appear where it points.
TEST_F(AtomicFileTest, ASymbolicLinkInTheTargetsPlaceIsNeitherFollowedNorReplaced) {
    const std::string link = folder_.File("link.bin");
    const struct {
        const char* name;
        std::string pointsTo;
    } cases[] = {
        {"a link to a file", target_},
        {"a link to a file by a relative name", "data.bin"},
        {"a link pointing nowhere", folder_.File("nowhere.bin")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link of the round before and not the file it leads to; symlink fails if the
        // name is taken.
        std::filesystem::remove(link);
        ASSERT_EQ(symlink(c.pointsTo.c_str(), link.c_str()), 0);

        const Outcome outcome = WriteNow(link, kNew);
        EXPECT_EQ(outcome.error, kSystemErrorAccessDenied);
        // The text has to name the link as it was given and not the place it points to.
        EXPECT_EQ(outcome.text, link + ": is a symbolic link and is not replaced");

        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), c.pointsTo);
        EXPECT_EQ(Contents(target_), kOld);
        // In the last row this also proves that no nowhere.bin was made. The extra parentheses are
        // needed because the macro would otherwise split its arguments at the comma between the
        // braces.
        EXPECT_EQ(Entries(folder_.Path()), (std::set<std::string>{"data.bin", "link.bin"}));
    }
}

// Asked to follow links, the writer replaces the file a link leads to, in that file's own folder, and keeps
// the link (and every link of a chain) as it was.
TEST_F(AtomicFileTest, AFollowedLinkHasTheFileItLeadsToReplacedAndStays) {
    const std::string other = folder_.File("other");
    const std::string shared = folder_.File("shared");
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    // mkdir lets the umask trim its mode, so the exact bits are set again: writable by anyone,
    // with the sticky bit of a shared folder.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string elsewhere = other + "/real.bin";
    struct Link {
        std::string at;
        std::string pointsTo;
    };
    struct Case {
        const char* name;
        std::vector<Link> links; // the first is the path written
        std::string file;        // where the bytes must land
        bool fileExists = true;
    };
    // A relative link counts from the folder that holds the link, not from the working folder, so
    // "other/real.bin" leads to the file in the folder beside link.bin.
    const Case cases[] = {
        {"a link by its full name", {{folder_.File("link.bin"), target_}}, target_},
        {"a link by a relative name", {{folder_.File("link.bin"), "data.bin"}}, target_},
        {"a chain of two links",
         {{folder_.File("link.bin"), "second.bin"}, {folder_.File("second.bin"), target_}},
         target_},
        {"a link to a file in another folder", {{folder_.File("link.bin"), "other/real.bin"}}, elsewhere},
        {"a link pointing nowhere yet", {{folder_.File("link.bin"), "other/new.bin"}}, other + "/new.bin", false},
        {"a link the writer made in a shared folder", {{shared + "/link.bin", target_}}, target_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Link& link : c.links) {
            ASSERT_EQ(symlink(link.pointsTo.c_str(), link.at.c_str()), 0) << link.at;
        }
        Put(target_, kOld);
        Put(elsewhere, kOld);
        // 0640 differs from the 0644 a new file would get under the umask 022 set below, so the
        // mode check can tell kept bits from default ones.
        ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
        ASSERT_EQ(chmod(elsewhere.c_str(), 0640), 0);
        const std::set<std::string> before = Entries(folder_.Path());
        const std::set<std::string> otherBefore = Entries(other);
        AtomicFileOptions options;
        options.followLinks = true;

        const mode_t previousMask = umask(022);
        const Outcome outcome = WriteNow(c.links.front().at, kNew, options);
        umask(previousMask);
        EXPECT_EQ(outcome.error, 0u) << outcome.text;
        EXPECT_EQ(Contents(c.file), kNew);
        // The mask binds tighter than the choice, so a file that did not exist is expected with
        // 0666 & ~0022 = 0644.
        EXPECT_EQ(ModeOf(c.file), c.fileExists ? 0640 : 0666 & ~0022) << "the replaced file's own bits";
        for (const Link& link : c.links) {
            EXPECT_TRUE(std::filesystem::is_symlink(link.at)) << link.at;
            EXPECT_EQ(std::filesystem::read_symlink(link.at), link.pointsTo);
        }
        // The snapshot was taken after the links were made, so they belong to the expected names.
        EXPECT_EQ(Entries(folder_.Path()), before) << "no temporary left, nothing made beside the link";
        std::set<std::string> otherAfter = otherBefore;
        otherAfter.insert(std::filesystem::path(c.file).filename());
        // A path that begins with the other folder should have its file there. For real.bin the
        // insert changes nothing, as the name is present already; for new.bin it adds the one
        // expected entry.
        EXPECT_EQ(Entries(other), c.file.rfind(other, 0) == 0 ? otherAfter : otherBefore);
        // Several rows use the name link.bin, so the links must go before the next round can make
        // its own. The removal of new.bin below does nothing in the rows that did not make it.
        for (const Link& link : c.links) {
            std::filesystem::remove(link.at);
        }
        std::filesystem::remove(other + "/new.bin");
    }
}

// A link that would lead the write astray is refused, and nothing changes anywhere.
TEST_F(AtomicFileTest, AFollowedLinkThatLeadsAstrayIsRefused) {
    const std::string shared = folder_.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/planted.bin";
    ASSERT_EQ(symlink(target_.c_str(), planted.c_str()), 0);
    // Another user's link; the test runs as root, who may give it away.
    const bool plantedByAnother = lchown(planted.c_str(), 65534, 65534) == 0;
    const std::string loop = folder_.File("loop.bin");
    // The link names itself, so following it comes to no end and is expected to be reported as
    // ELOOP.
    ASSERT_EQ(symlink("loop.bin", loop.c_str()), 0);
    const std::string toFolder = folder_.File("to-folder.bin");
    // The slash at the end makes the link name a folder, so there is no file name to write to.
    ASSERT_EQ(symlink("shared/", toFolder.c_str()), 0);
    const std::string toMissing = folder_.File("to-missing.bin");
    ASSERT_EQ(symlink("missing/data.bin", toMissing.c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        uint32_t error;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"a loop of links", loop, SystemErrorFromErrno(ELOOP),
         "cannot be followed to a file (" + ErrnoText(ELOOP) + ")"},
        {"a link to a folder", toFolder, kSystemErrorAccessDenied, "is a symbolic link that does not lead to a file"},
        {"a link into a folder that does not exist", toMissing, kSystemErrorPathNotFound,
         "leads by its link to a folder that does not exist"},
    };
    if (plantedByAnother) {
        cases.push_back({"another user's link in a shared folder", planted, kSystemErrorAccessDenied,
                         "is a symbolic link another user made in a shared folder and is not followed"});
    }
    // Taken after all the links are in place; a refused write must add nothing here, and nothing
    // beside the planted link in the shared folder either.
    const std::set<std::string> before = Entries(folder_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtomicFileOptions options;
        options.followLinks = true;
        const Outcome outcome = WriteNow(c.path, kNew, options);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.text, c.path + ": " + c.reason);
        EXPECT_EQ(outcome.about, c.path);
        EXPECT_EQ(Contents(target_), kOld);
        EXPECT_EQ(Entries(folder_.Path()), before);
        EXPECT_EQ(Entries(shared), std::set<std::string>{"planted.bin"});
    }
}

// A write-protected file is refused for every writer that asks for the check, the superuser too: the bits
// that apply to the writer (as its owner, a member of its group or anyone else) decide, as the system decides
// for an ordinary user.
TEST_F(AtomicFileTest, AWriteProtectedFileIsRefusedForEveryWriter) {
    constexpr uid_t kRoot = 0;
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool asNobody;
        bool refused;
    };
    // Only the first class that fits the writer counts. For the superuser, a file of another user
    // and group with mode 0644 offers the last digit, 4, and is refused; 0464 with the superuser's
    // group offers the 6 in the middle and is replaced.
    const Case cases[] = {
        {"the superuser's own read-only file", kRoot, kRoot, 0444, false, true},
        {"the superuser's own file of mode 0", kRoot, kRoot, 0000, false, true},
        {"the superuser's own writable file", kRoot, kRoot, 0644, false, false},
        {"another user's file the superuser may only read", kNobody, kNobody, 0644, false, true},
        {"another user's file writable by the superuser's group", kNobody, kRoot, 0464, false, false},
        {"another user's file writable by anyone", kNobody, kNobody, 0646, false, false},
        {"an ordinary user's own read-only file", kNobody, kNobody, 0444, true, true},
        {"an ordinary user's own writable file", kNobody, kNobody, 0644, true, false},
        {"the superuser's file writable by anyone, for an ordinary user", kRoot, kRoot, 0666, true, false},
    };
    if (geteuid() != 0) {
        GTEST_SKIP() << "the files of other users are made by the superuser";
    }
    // The ordinary user must be able to make a temporary here; otherwise its writable rows would
    // fail, and its read-only row would not show that the file's own bits decide.
    ASSERT_EQ(chmod(folder_.Path().c_str(), 0777), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(target_, kOld);
        ASSERT_EQ(chown(target_.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(target_.c_str(), c.mode), 0);
        AtomicFileOptions options;
        options.refuseWriteProtected = true;
        const Outcome outcome = c.asNobody ? WriteInChild(target_, kNew, {.unprivileged = true}, options)
                                           : WriteNow(target_, kNew, options);
        if (c.refused) {
            EXPECT_EQ(outcome.error, kSystemErrorAccessDenied);
            EXPECT_EQ(outcome.text, target_ + ": is write-protected and is not replaced");
            EXPECT_EQ(outcome.about, target_);
            EXPECT_EQ(Contents(target_), kOld);
        } else {
            EXPECT_EQ(outcome.error, 0u) << outcome.text;
            EXPECT_EQ(Contents(target_), kNew);
        }
        // Holds for both outcomes: a refused file is untouched, and a replaced one passes its mode
        // on to the new file.
        EXPECT_EQ(ModeOf(target_), c.mode);
        EXPECT_EQ(Entries(folder_.Path()), std::set<std::string>{"data.bin"});
        std::filesystem::remove(target_);
    }
}

// Killed between its writes, before the commit: the target holds every old byte. Its temporary stays behind
// under a name of its own and is not in the way of the next writer.
TEST_F(AtomicFileTest, AWriterKilledBeforeItsCommitLeavesTheOldContents) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the child's write end matters from here on: one byte on it tells the parent that
        // the half has been written and that the commit has not begun.
        close(pipeFds[0]);
        AtomicFile file;
        const bool ok = file.Begin(target_) && file.Write(kNew.substr(0, kNew.size() / 2));
        (void)!write(pipeFds[1], ok ? "y" : "n", 1);
        // Keeps the writer alive and uncommitted until the kill. SIGKILL runs no destructor, so
        // nothing gets the chance to remove the temporary.
        pause();
        _exit(0);
    }
    // Once this copy is closed, a child that dies before it answers makes the read below return 0
    // instead of waiting forever.
    close(pipeFds[1]);
    char written = 0;
    ASSERT_EQ(read(pipeFds[0], &written, 1), 1);
    close(pipeFds[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Checked only after the child has been killed and waited for, so a failure here leaves no
    // process behind.
    ASSERT_EQ(written, 'y');

    EXPECT_EQ(Contents(target_), kOld);
    std::set<std::string> left = Entries(folder_.Path());
    left.erase("data.bin");
    ASSERT_EQ(left.size(), 1u);
    const std::string leftover = *left.begin();
    EXPECT_EQ(leftover.rfind("data.bin.tmp.", 0), 0u) << leftover;
    // Half of 3013 bytes is 1506. Finding them all in the file shows that Write had handed them to
    // the system and did not keep them in the killed process.
    EXPECT_EQ(Contents(folder_.File(leftover)), kNew.substr(0, kNew.size() / 2));

    const Outcome outcome = WriteNow(target_, kNew);
    EXPECT_EQ(outcome.error, 0u) << outcome.text;
    EXPECT_EQ(Contents(target_), kNew);
    // The new writer neither reuses nor clears away the leftover; it works under another name
    // beside it.
    EXPECT_EQ(Entries(folder_.Path()), (std::set<std::string>{"data.bin", leftover}));
}

// With a fixed temporary name (for a caller holding its own lock), whatever a dead writer left under that
// name is removed and made anew: a half-written file is not appended to, and a link is not written through.
TEST_F(AtomicFileTest, AFixedTemporaryLeftBehindIsRemovedNotWrittenThrough) {
    const std::string temporary = target_ + ".tmp";
    const std::string victim = folder_.File("victim.bin");
    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"a half-written temporary", [&] { Put(temporary, kOld.substr(0, 100)); }},
        {"a link to another file", [&] { ASSERT_EQ(symlink(victim.c_str(), temporary.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the row's own step, so that the link has an existing file to lead to and
        // any write through it would show.
        Put(victim, kOld);
        c.leave();
        AtomicFileOptions options;
        options.fixedTemporaryName = true;
        const Outcome outcome = WriteNow(target_, kNew, options);
        EXPECT_EQ(outcome.error, 0u) << outcome.text;
        EXPECT_EQ(Contents(target_), kNew);
        EXPECT_EQ(ModeOf(target_), 0644);
        EXPECT_EQ(Contents(victim), kOld);
        EXPECT_EQ(Entries(folder_.Path()), (std::set<std::string>{"data.bin", "victim.bin"}));
        // Puts the old bytes back so that the next row has to replace them again; otherwise a
        // write that did nothing would pass its check.
        Put(target_, kOld);
    }
}

} // namespace
} // namespace kx::platform
