/*
 * Exercises the interface exports of the loaded library through pointers resolved by name. The
 * first test passes missing, new and repeated names and expects 0 for a missing name and 1
 * otherwise. The second follows the registration path from its default through storing, reading
 * back, refusal and reset, and each step starts from the path the previous one left.
 */
#include "kxapi32a.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ScratchSettings.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using kx::platform::SettingsStore;

class InterfaceExportsTest : public testing::Test {
protected:
    // Declared before the library so that it is built first and destroyed last; the library is
    // loaded and unloaded while the scratch settings are in place.
    kx::test::ScratchSettings settings_;
    kx::test::LoadedLibrary library_;
};

TEST_F(InterfaceExportsTest, NameOnlyExports) {
    auto addInterface = KX_RESOLVE(library_, AddInterface);
    auto createInterface = KX_RESOLVE(library_, CreateInterface);
    auto exportInterface = KX_RESOLVE(library_, ExportInterface);
    auto importInterface = KX_RESOLVE(library_, ImportInterface);
    auto getRegisteredInterface = KX_RESOLVE(library_, GetRegisteredInterface);

    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(addInterface(empty, "text"), 0);
        EXPECT_EQ(createInterface(empty, 1, 2), 0);
        EXPECT_EQ(exportInterface(empty), 0);
        EXPECT_EQ(importInterface(empty), 0);
    }
    EXPECT_EQ(addInterface("Line A", "text"), 1);
    // A null text is accepted, and so is a name that was already added.
    EXPECT_EQ(addInterface("Line A", nullptr), 1);
    EXPECT_EQ(createInterface("Line B", 1, 2), 1);
    EXPECT_EQ(exportInterface("Line B"), 1);
    EXPECT_EQ(importInterface("Line B"), 1);

    char buffer[8] = "old";
    EXPECT_EQ(getRegisteredInterface(buffer, 0, 0, 0, 0), 0);
    EXPECT_STREQ(buffer, "old");
    // The answer is still 0, but with 1 as the second argument the buffer becomes an empty string,
    // where 0 left "old" in it.
    EXPECT_EQ(getRegisteredInterface(buffer, 1, 0, 0, 0), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(getRegisteredInterface(nullptr, 1, 0, 0, 0), 0);
}

TEST_F(InterfaceExportsTest, RegistrationPath) {
    auto getPath = KX_RESOLVE(library_, GetInterfaceRegistrationPath);
    auto setPath = KX_RESOLVE(library_, SetInterfaceRegistrationPath);
    char buffer[300];

    // With nothing stored the folder is the settings folder.
    ASSERT_EQ(getPath(buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), settings_.Path());

    ASSERT_EQ(setPath("/srv/ifr/"), 1);
    EXPECT_EQ(SettingsStore::LocalMachine().ReadText("Software\\Kelvra VMQ\\Interface", "RegIFacePath"), "/srv/ifr/");
    ASSERT_EQ(getPath(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/srv/ifr/");

    // A buffer too small for the folder is left alone.
    std::strcpy(buffer, "old");
    // "/srv/ifr/" has 9 characters and needs 10 bytes with its terminator, so 9 is refused and 10
    // is just enough.
    EXPECT_EQ(getPath(buffer, 9), 0);
    EXPECT_STREQ(buffer, "old");
    EXPECT_EQ(getPath(buffer, 10), 1);
    EXPECT_EQ(getPath(buffer, 0), 0);
    EXPECT_EQ(getPath(nullptr, 10), 0);

    // A path of 261 characters is refused and the one stored before stays in force.
    const std::string tooLong(261, 'f');
    EXPECT_EQ(setPath(tooLong.c_str()), 0);
    ASSERT_EQ(getPath(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/srv/ifr/");

    // Null takes the stored path away, so the settings folder is answered again.
    ASSERT_EQ(setPath(nullptr), 1);
    ASSERT_EQ(getPath(buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), settings_.Path());
}

} // namespace
