/*
 * Checks that settings survive a round trip through their files and that trouble never costs the
 * user data. The fixture points the configuration folder at a temporary one, so each store built
 * by name keeps its file there, and a recorder collects the problems the stores report. Early
 * tests cover typed values, damaged, unreadable and read-only files, bad names and the choice of
 * folder. The last two fork real processes, to show that a killed writer leaves one whole version
 * behind and that simultaneous updates are all kept.
 */
#include "platform/SettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SettingsFiles.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kx::test::ReadWholeFile;
using kx::test::WriteWholeFile;

using kx::platform::SettingsStore;
using kx::platform::SettingsTree;

class SettingsStoreTest : public testing::Test {
protected:
    void SetUp() override { environment_.Set("KESTRALOGIX_CONFIG_DIR", folder_.Path().c_str()); }

    static std::vector<std::string>& Problems() { return kx::test::SettingsProblemRecorder::Messages(); }

    // Members are destroyed in reverse order, so the folder outlives the environment object that
    // was given its path.
    kx::test::TempDir folder_{"settings"};
    kx::test::ScopedEnvironment environment_;
    kx::test::SettingsProblemRecorder problems_;
};

TEST_F(SettingsStoreTest, WritesTypedValuesToItsOwnFileAndReadsThemBack) {
    SettingsStore machine = SettingsStore::LocalMachine();
    EXPECT_TRUE(machine.Read().Empty()); // no file yet
    EXPECT_EQ(machine.FilePath(), folder_.File("local-machine.settings"));

    ASSERT_TRUE(machine.WriteValue("Software\\Kelvra VMQ\\Options", "FieldActiveLog", std::string("/data/Active.Dat")));
    ASSERT_TRUE(machine.WriteValue("Software\\Kelvra VMQ\\Options", "TempScale", uint32_t{2}));
    // The zero byte comes first, so storage that treated the block as a C string would lose all of
    // it.
    ASSERT_TRUE(machine.WriteValue("Software\\Kelvra VMQ", "User Database", std::vector<uint8_t>{0, 0xFF, 7}));

    EXPECT_EQ(machine.ReadText("Software\\Kelvra VMQ\\Options", "FieldActiveLog"), "/data/Active.Dat");
    EXPECT_EQ(machine.ReadNumber("Software\\Kelvra VMQ\\Options", "TempScale"), 2u);
    EXPECT_EQ(machine.ReadBinary("Software\\Kelvra VMQ", "User Database"), (std::vector<uint8_t>{0, 0xFF, 7}));
    // A value asked for as another type is missing, not converted.
    EXPECT_FALSE(machine.ReadText("Software\\Kelvra VMQ\\Options", "TempScale").has_value());
    EXPECT_FALSE(machine.ReadNumber("Software\\Kelvra VMQ\\Options", "FieldActiveLog").has_value());

    // Roots are separate files; nothing is left beside them but the lock.
    EXPECT_TRUE(SettingsStore::CurrentUser().Read().Empty());
    EXPECT_TRUE(std::filesystem::exists(folder_.File("local-machine.settings.lock")));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("local-machine.settings.tmp")));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(SettingsStoreTest, CreatesAMissingFolderWhenWriting) {
    const std::string nested = folder_.File("a/b");
    environment_.Set("KESTRALOGIX_CONFIG_DIR", nested.c_str());
    // Neither a nor a/b exists yet, so the write has to create both levels.
    ASSERT_TRUE(SettingsStore::CurrentUser().WriteValue("Ports", "COM1", std::string("/dev/ttyUSB0")));
    EXPECT_EQ(SettingsStore::CurrentUser().ReadText("Ports", "COM1"), "/dev/ttyUSB0");
    EXPECT_TRUE(std::filesystem::exists(nested + "/current-user.settings"));
}

TEST_F(SettingsStoreTest, ADamagedFileReadsAsEmptyAndIsKeptAsideBeforeItIsReplaced) {
    const std::string valid = "kestralogix-settings 1\n[Options]\nnumber TempScale=2\ntext Path=/old\nend\n";
    // Dropping 4 bytes removes just the closing "end" line, leaving lines that are each well
    // formed. The first line takes 23 bytes, so keeping 30 leaves "[Option". The binary case gives
    // its length, 8, because its last byte is zero and would otherwise be lost.
    const std::string damaged[] = {
        valid.substr(0, valid.size() - 4),                                // cut short
        valid.substr(0, 30),                                              // cut inside a line
        "kestralogix-settings 1\n[Options]\nnumber TempScale=two\nend\n", // garbage number
        "kestralogix-settings 1\n[Options]\nbinary Block=0\nend\n",       // odd hex
        std::string("\x7F"
                    "ELF\x02\x01\x01\x00",
                    8), // not a settings file
        "",             // empty
    };
    SettingsStore store("damaged");
    const std::string path = store.FilePath();
    // All cases share one path, so the copies pile up from .corrupt.1 to .corrupt.6 and no earlier
    // one may be overwritten.
    int kept = 0;
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        WriteWholeFile(path, bytes);
        Problems().clear();

        // Two reads of the same damaged file must add only one message. The list was cleared
        // above, so each new damage has to be reported afresh.
        EXPECT_TRUE(store.Read().Empty());
        EXPECT_TRUE(store.Read().Empty());
        ASSERT_EQ(Problems().size(), 1u) << "reported once";
        EXPECT_NE(Problems()[0].find(path + " is damaged"), std::string::npos) << Problems()[0];

        ASSERT_TRUE(store.WriteValue("Options", "TempScale", uint32_t{1}));
        const std::string aside = path + ".corrupt." + std::to_string(++kept);
        EXPECT_EQ(ReadWholeFile(aside), bytes) << "the damaged bytes are kept as they were";
        ASSERT_EQ(Problems().size(), 2u);
        EXPECT_NE(Problems()[1].find("kept as " + aside), std::string::npos) << Problems()[1];

        // Nothing is salvaged from the damaged bytes: the first case still held a readable Path
        // value, yet only the newly written name is present.
        const SettingsTree now = store.Read();
        EXPECT_EQ(now.ValueNames("Options"), std::vector<std::string>{"TempScale"});
    }
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverReplaced) {
    SettingsStore store("blocked");
    // A directory in the file's place makes reading fail for every user, root included. Unlike
    // damaged contents, which are set aside, contents that cannot be read block the write.
    std::filesystem::create_directory(store.FilePath());

    EXPECT_TRUE(store.Read().Empty());
    EXPECT_FALSE(store.WriteValue("Options", "TempScale", uint32_t{1}));
    EXPECT_TRUE(std::filesystem::is_directory(store.FilePath()));
    ASSERT_FALSE(Problems().empty());
    EXPECT_NE(Problems()[0].find("cannot be read"), std::string::npos) << Problems()[0];
}

// Read-only by its mode, for every user: the superuser too, whom the permissions would not stop.
TEST_F(SettingsStoreTest, AReadOnlyFileIsLeftAlone) {
    SettingsStore store("readonly");
    ASSERT_TRUE(store.WriteValue("Options", "TempScale", uint32_t{1}));
    const std::string before = ReadWholeFile(store.FilePath());
    chmod(store.FilePath().c_str(), 0400);

    // Replacing a file by renaming another over it needs permission on the folder, not on the
    // file, so the refusal has to come from the file's own mode.
    EXPECT_FALSE(store.WriteValue("Options", "TempScale", uint32_t{2}));
    EXPECT_EQ(ReadWholeFile(store.FilePath()), before);
}

TEST_F(SettingsStoreTest, RootNamesCannotLeaveTheFolder) {
    for (const char* name : {"", ".hidden", "../escape", "a/b", "a b"}) {
        SettingsStore store(name);
        EXPECT_FALSE(store.WriteValue("Options", "x", uint32_t{1})) << name;
        EXPECT_TRUE(store.Read().Empty()) << name;
    }
    // A refused name leaves nothing at all behind, not even a lock file. The next line looks where
    // "../escape" would have landed.
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_.Path()).parent_path() / "escape.settings"));
}

TEST_F(SettingsStoreTest, FolderComesFromTheEnvironment) {
    // KESTRALOGIX_CONFIG_DIR is used as it stands and comes first, but counts as unset when empty.
    // XDG_CONFIG_HOME follows, with a subfolder added, and is passed over when relative; HOME
    // comes last.
    const struct {
        const char* configDir;
        const char* xdgConfigHome;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/kx", "/x", "/h", "/srv/kx"},
        {nullptr, "/x", "/h", "/x/kestralogix"},
        {"", "/x", "/h", "/x/kestralogix"},
        {nullptr, "relative", "/h", "/h/.config/kestralogix"},
        {nullptr, nullptr, "/h", "/h/.config/kestralogix"},
    };
    for (const auto& entry : cases) {
        kx::test::ScopedEnvironment environment;
        environment.Set("KESTRALOGIX_CONFIG_DIR", entry.configDir);
        environment.Set("XDG_CONFIG_HOME", entry.xdgConfigHome);
        environment.Set("HOME", entry.home);
        EXPECT_EQ(kx::platform::SettingsFolder(), entry.expected);
    }
}

// Two large contents that differ in every value, so that any mix of them is seen.
SettingsTree LargeTree(char fill) {
    SettingsTree tree;
    // 20 keys of 20 values of 1000 characters make 400,000 characters, enough to keep a write busy
    // while the kill arrives.
    for (int key = 0; key < 20; ++key) {
        for (int value = 0; value < 20; ++value) {
            tree.SetValue("Key" + std::to_string(key), "Value" + std::to_string(value), std::string(1000, fill));
        }
    }
    return tree;
}

TEST_F(SettingsStoreTest, AWriterKilledHalfWayLeavesTheOldOrTheNewContents) {
    SettingsStore store("killed");
    const SettingsTree first = LargeTree('a');
    const SettingsTree second = LargeTree('b');
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(store.Update([&](SettingsTree& tree) { tree = first; }));
    // The length of one real update on this machine sets the range of the kill delays below.
    const auto updateMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();

    std::mt19937 random(1234);
    int killedWhileWriting = 0;
    // Ends after three kills that caught a write under way, or after 100 rounds on a machine where
    // few do.
    for (int round = 0; round < 100 && killedWhileWriting < 3; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            for (unsigned i = 0;; ++i) {
                // The child swaps the two contents for ever and leaves the loop only by being
                // killed, so it never returns into the test program.
                store.Update([&](SettingsTree& tree) { tree = (i % 2 == 0) ? second : first; });
                (void)!write(pipeFds[1], "w", 1);
            }
        }
        // With the parent's write end closed, a child that died early gives end of file, and the
        // read below fails instead of hanging.
        close(pipeFds[1]);
        // Once the child has finished one write it is in its loop: kill it somewhere within the next two.
        char done = 0;
        ASSERT_EQ(read(pipeFds[0], &done, 1), 1);
        // For an update of 5000 microseconds the delay falls between 0 and 10000; the added 1 also
        // keeps the divisor from being zero.
        usleep(static_cast<useconds_t>(random() % (2 * updateMicroseconds + 1)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));
        // A temporary file left behind shows that the kill landed before the write was complete.
        if (std::filesystem::exists(store.FilePath() + ".tmp")) {
            ++killedWhileWriting;
        }

        const SettingsTree now = store.Read();
        // A damaged file would read as empty and match neither tree, so this catches a torn file
        // as well as a mixture.
        ASSERT_TRUE(now == first || now == second) << "round " << round;
    }
    // If every kill had fallen between writes, the rounds above would have proved nothing.
    EXPECT_GT(killedWhileWriting, 0) << "no kill landed while a write was under way";
    EXPECT_TRUE(Problems().empty());

    // The next write replaces the half-written temporary file.
    ASSERT_TRUE(store.Update([&](SettingsTree& tree) { tree = first; }));
    EXPECT_FALSE(std::filesystem::exists(store.FilePath() + ".tmp"));
    EXPECT_TRUE(store.Read() == first);
}

TEST_F(SettingsStoreTest, ProcessesWritingAtOnceLoseNoChange) {
    SettingsStore store("shared");
    constexpr int kProcesses = 4;
    constexpr int kIncrements = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int i = 0; i < kIncrements; ++i) {
                // Reading and adding happen inside one Update, which must keep other processes out
                // for the whole step. Otherwise two of them could both read 7 and both write 8,
                // losing a count. After one failure the remaining updates are skipped.
                ok = ok && store.Update([](SettingsTree& tree) {
                    const auto* value = tree.FindValue("Counter", "Count");
                    const uint32_t count = value != nullptr ? std::get<uint32_t>(*value) : 0;
                    tree.SetValue("Counter", "Count", count + 1);
                });
            }
            // The child must not return into the test program, or it would go on to run the
            // parent's remaining code.
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Four processes adding 25 each must reach exactly 100; a lower number means that one
    // overwrote another's change.
    EXPECT_EQ(store.ReadNumber("Counter", "Count"), uint32_t{kProcesses * kIncrements});
}

} // namespace
