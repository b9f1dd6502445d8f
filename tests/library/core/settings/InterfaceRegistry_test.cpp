/*
 * Checks the list of registered interface names and the functions that find, set and complete the
 * folder of the interface file. The registry tests work on a local object, one of them from
 * several threads. The folder tests write raw values under the Interface key and compare the
 * folder or path that results. They use scratch settings because the answer depends on what is
 * stored and ends at the settings folder when nothing is.
 */
#include "core/settings/InterfaceRegistry.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using kx::platform::SettingsStore;

constexpr const char* kInterfaceKey = "Software\\Kelvra VMQ\\Interface";

// A name must be neither null nor empty, while the text may be null. Lookup compares the whole
// name including its case, and null simply is not found.
TEST(InterfaceRegistry, NamesMatchExactly) {
    kx::InterfaceRegistry registry;
    EXPECT_FALSE(registry.Add(nullptr, "text"));
    EXPECT_FALSE(registry.Add("", "text"));
    EXPECT_EQ(registry.Count(), 0u);

    EXPECT_TRUE(registry.Add("Line A", nullptr));
    EXPECT_TRUE(registry.Add("Line A", "again"));
    EXPECT_EQ(registry.Count(), 2u) << "a name may be added twice";
    EXPECT_TRUE(registry.IsRegisteredInterfaceName("Line A"));
    EXPECT_FALSE(registry.IsRegisteredInterfaceName("line a"));
    EXPECT_FALSE(registry.IsRegisteredInterfaceName("Line"));
    EXPECT_FALSE(registry.IsRegisteredInterfaceName(""));
    EXPECT_FALSE(registry.IsRegisteredInterfaceName(nullptr));

    registry.Clear();
    EXPECT_FALSE(registry.IsRegisteredInterfaceName("Line A"));
}

// The list is process-wide: callers on several threads add and look up names at once.
TEST(InterfaceRegistry, ThreadsAddAndLookUpAtOnce) {
    kx::InterfaceRegistry registry;
    constexpr int kNames = 2000;
    std::vector<std::thread> adders;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the thread may still be
        // starting.
        adders.emplace_back([&registry, t] {
            for (int i = 0; i < kNames; ++i) {
                registry.Add(("Line " + std::to_string(t) + "." + std::to_string(i)).c_str(), "text");
            }
        });
    }
    for (int i = 0; i < kNames; ++i) {
        // The answer is ignored, as the name may not have been added yet; the call only has to
        // overlap with the adding threads.
        registry.IsRegisteredInterfaceName("Line 0.0");
    }
    for (std::thread& adder : adders) {
        adder.join();
    }
    // Read after both joins, so all 4000 additions must be there; a lost one would lower the
    // count.
    EXPECT_EQ(registry.Count(), 2u * kNames);
    EXPECT_TRUE(registry.IsRegisteredInterfaceName("Line 1.1999"));
}

TEST(InterfaceRegistry, FolderComesFromTheStoreThenTheInstallFolderThenTheSettingsFolder) {
    const struct {
        const char* regIFacePath;
        const char* installDir;
        const char* folder; // null: the settings folder
    } cases[] = {
        {"/srv/ifr/", "/opt/kx", "/srv/ifr/"}, {"", "/opt/kx", "/opt/kx"},
        {nullptr, "/opt/kx", "/opt/kx"},       {nullptr, "", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& entry : cases) {
        // Made anew for each case, so a value written for one case cannot decide the next. A null
        // in the table means the value is not written at all, while an empty text is written and
        // must count as none.
        kx::test::ScratchSettings settings;
        if (entry.regIFacePath != nullptr) {
            SettingsStore::LocalMachine().WriteValue(kInterfaceKey, "RegIFacePath", std::string(entry.regIFacePath));
        }
        if (entry.installDir != nullptr) {
            SettingsStore::LocalMachine().WriteValue(kInterfaceKey, "InstallDir", std::string(entry.installDir));
        }
        EXPECT_EQ(kx::GetInterfaceFolder(), entry.folder != nullptr ? entry.folder : settings.Path());
    }
}

// No separator is added between folder and file name, so the caller has to supply it.
TEST(InterfaceRegistry, FilePathJoinsFolderAndBaseNameAsTheyAre) {
    kx::test::ScratchSettings settings;
    ASSERT_TRUE(kx::SetInterfaceFolder("/srv/ifr/"));
    EXPECT_EQ(kx::GetInterfaceFilePath(), "/srv/ifr/KXIFACE.ifr");
    ASSERT_TRUE(kx::SetInterfaceFolder("/srv/ifr"));
    EXPECT_EQ(kx::GetInterfaceFilePath(), "/srv/ifrKXIFACE.ifr");
}

TEST(InterfaceRegistry, SettingTheFolder) {
    kx::test::ScratchSettings settings;
    // 260 characters is the longest folder accepted; 261 is refused and leaves the earlier value
    // in place.
    const std::string longest(260, 'f');
    ASSERT_TRUE(kx::SetInterfaceFolder(longest.c_str()));
    EXPECT_EQ(kx::GetInterfaceFolder(), longest);

    // One character more is refused and nothing is written.
    EXPECT_FALSE(kx::SetInterfaceFolder((longest + 'g').c_str()));
    EXPECT_EQ(SettingsStore::LocalMachine().ReadText(kInterfaceKey, "RegIFacePath"), longest);

    // No folder stores the default one.
    SettingsStore::LocalMachine().WriteValue(kInterfaceKey, "InstallDir", std::string("/opt/kx"));
    ASSERT_TRUE(kx::SetInterfaceFolder(""));
    EXPECT_EQ(SettingsStore::LocalMachine().ReadText(kInterfaceKey, "RegIFacePath"), "/opt/kx");
    SettingsStore::LocalMachine().Update([](auto& tree) { tree.DeleteValue(kInterfaceKey, "InstallDir"); });
    // RegIFacePath still holds /opt/kx from the call before. The result shows that the default is
    // worked out without that old value, from InstallDir and then the settings folder.
    ASSERT_TRUE(kx::SetInterfaceFolder(nullptr));
    EXPECT_EQ(SettingsStore::LocalMachine().ReadText(kInterfaceKey, "RegIFacePath"), settings.Path());
}

} // namespace
