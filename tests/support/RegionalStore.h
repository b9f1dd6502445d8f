#pragma once

#include "framework/RegionalSettings.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"

#include <gtest/gtest.h>
#include <string>

namespace kx::test {

// The key of the current user's settings that keeps the regional values ("sDecimal", "sShortDate", ...).
constexpr const char* kRegionalKey = "Control Panel\\International";

// A settings folder of the test's own, into which a test writes regional values; the framework's regional
// values are read again when the test ends, so that the next test does not see this one's.
class RegionalStoreTest : public ::testing::Test {
protected:
    // Stores one regional value as text; the test fails when the store refuses it.
    static void Write(const char* name, const std::string& value) {
        ASSERT_TRUE(platform::SettingsStore::CurrentUser().WriteValue(kRegionalKey, name, value)) << name;
    }

    // Removes every stored regional value.
    static void ClearStored() {
        platform::SettingsStore::CurrentUser().Update(
            [](platform::SettingsTree& tree) { tree.DeleteKey(kRegionalKey); });
    }

private:
    // Reads the regional values again once the scratch folder is gone and the user's own settings are back:
    // declared before the folder, so destroyed after it.
    struct ReloadWhenDone {
        ~ReloadWhenDone() { fw::ReloadRegionalSettings(); }
    };
    ReloadWhenDone reload_;

protected:
    ScratchSettings settings_;
};

} // namespace kx::test
