// The library's process-wide objects are released by its unload hook whichever way the process lets it go: a
// caller that exits with the library still loaded runs the hook after the runtime has ended the process's
// statics, a caller that unloads it first runs the hook before them. Either way the process ends cleanly, with
// nothing freed twice and nothing left for the leak checker, also with an outside user-management library
// loaded, a stored database path and a user logged on.
#include "kxapi32a.h"
#include "platform/SettingsStore.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ScratchSettings.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct UnloadCase {
    const char* name;
    const char* mode;
    bool outsideLibrary;
    friend void PrintTo(const UnloadCase& unloadCase, std::ostream* out) { *out << unloadCase.name; }
};

class LibraryUnloadTest : public testing::TestWithParam<UnloadCase> {
protected:
    kx::test::ScratchSettings settings_;
};

TEST_P(LibraryUnloadTest, TheProcessEndsCleanly) {
    const UnloadCase& unloadCase = GetParam();
    std::vector<std::string> arguments{unloadCase.mode};
    if (unloadCase.outsideLibrary) {
        // A database path longer than any string kept in place, stored through the library itself.
        ASSERT_TRUE(kx::platform::SettingsStore::LocalMachine().WriteValue("Software\\Kelvra VMQ", "User Library",
                                                                           std::string(KX_STAND_IN_USER_LIBRARY)));
        kx::test::LoadedLibrary library;
        auto setPath = KX_RESOLVE(library, Kestralogix_SetUserDatabasePath);
        ASSERT_EQ(setPath(0, "/srv/kestralogix/users/a-database-with-a-long-name.db", 2), 0);
        arguments.push_back("logon");
    }
    kx::test::ChildProgram child(KX_LIBRARY_UNLOAD_CHILD, arguments);
    ASSERT_TRUE(child.Started());
    if (unloadCase.outsideLibrary) {
        EXPECT_EQ(child.OutputLine(), "logon 0");
    }
    EXPECT_EQ(child.OutputLine(), "done");
    const std::string errors = child.Errors();
    EXPECT_EQ(child.Wait(), 0) << errors;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Orders, LibraryUnloadTest,
                         testing::Values(UnloadCase{"ExitWithTheLibraryLoaded", "exit", false},
                                         UnloadCase{"UnloadThenExit", "dlclose", false},
                                         UnloadCase{"ExitWithAUserLoggedOn", "exit", true},
                                         UnloadCase{"UnloadWithAUserLoggedOn", "dlclose", true}),
                         [](const testing::TestParamInfo<UnloadCase>& info) { return info.param.name; });

} // namespace
