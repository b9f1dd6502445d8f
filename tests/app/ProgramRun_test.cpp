// The built program as the README starts it, run as a child process on the offscreen display with an empty
// settings folder: it comes up with the library loaded and ends with status 0 when the session asks it to;
// a copy of it without its distributor file says so once and writes no settings.
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Waits (up to a minute: the program runs under the sanitizers) until the running program has mapped the
// library.
bool WaitForLibrary(pid_t pid) {
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    for (int i = 0; i < 600; ++i) {
        if (FileText(maps).find("libKXAPI32A.so") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(ProgramRun, StartsWithTheLibraryAndEndsOnSigterm) {
    kx::test::ScratchSettings settings;
    kx::test::ChildProgram program(KX_PROGRAM_FILE, {});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForLibrary(program.Pid())) << program.Errors();
    // The library is loaded in the main window's creation; the window's state is read from the settings
    // right after, and the window shows once its creation is done. Give the loop a moment to run.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    program.Signal(SIGTERM);
    const std::string errors = program.Errors();
    EXPECT_EQ(program.Wait(), 0) << errors;
    EXPECT_EQ(errors.find("[message box]"), std::string::npos) << errors;
    // The window closed through its own close: its place was kept.
    EXPECT_NE(FileText(settings.File("current-user.settings")).find("MainForm"), std::string::npos);
}

TEST(ProgramRun, ACopyWithoutItsDistributorFileSaysSoOnce) {
    kx::test::ScratchSettings settings;
    kx::test::TempDir folder("copy");
    const std::filesystem::path built(KX_PROGRAM_FILE);
    std::filesystem::create_directory(folder.File("bin"));
    const std::string copy = folder.File("bin/Kestralogix");
    std::filesystem::copy_file(built, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    // The library is found through the program's run path, bin/../lib.
    std::filesystem::create_directory_symlink(std::filesystem::canonical(built.parent_path() / ".." / "lib"),
                                              folder.File("lib"));

    kx::test::ChildProgram program(copy, {});
    ASSERT_TRUE(program.Started());
    const std::string errors = program.Errors();
    EXPECT_EQ(program.Wait(), 0) << errors;
    const std::string message =
        "Unable to locate \"" + std::filesystem::canonical(folder.File("bin")).string() + "/Kestralogix.dci\".";
    EXPECT_EQ(CountOf(errors, "[message box]"), 1u) << errors;
    EXPECT_EQ(CountOf(errors, message), 1u) << errors;
    EXPECT_TRUE(std::filesystem::is_empty(settings.Path())) << "no settings written";
}

} // namespace
