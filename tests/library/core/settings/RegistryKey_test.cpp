/*
 * Checks typed reads and deferred writes of a settings key against the store beneath it. Tests put
 * values straight into the machine store and read them through the key, or write through the key,
 * close it and look in the store. Key names are relative to the root of the current product line.
 * Writes reach the store at Close, which turns to a profile file when the machine settings cannot
 * be written.
 */
#include "core/settings/ApplicationContext.h"
#include "core/settings/RegistryKey.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using kx::RegistryKey;
using kx::platform::SettingsStore;
using kx::platform::SettingsValue;

class RegistryKeyTest : public testing::Test {
protected:
    // Goes past RegistryKey and takes the full path, so that reads are checked against values the
    // class did not write itself. A failed ASSERT_TRUE leaves only this helper; the calling test
    // runs on.
    static void Store(const char* key, const char* name, SettingsValue value) {
        ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue(key, name, std::move(value)));
    }

    // GoogleTest builds a new fixture for each test, so this is constructed before each test body
    // and destroyed after it.
    kx::test::ScratchSettings settings_;
};

TEST_F(RegistryKeyTest, ReadsGiveTheDefaultForMissingValuesAndValuesOfAnotherType) {
    RegistryKey key;
    // Nothing is stored under Options yet, so the open fails. The key object can still be read
    // from and then answers with the default.
    EXPECT_FALSE(key.Open("Options", RegistryKey::kRead));
    EXPECT_EQ(key.ReadNumber("TempScale", 7), 7u);

    Store("Software\\Kelvra VMQ\\Options", "Number", uint32_t{42});
    Store("Software\\Kelvra VMQ\\Options", "Text", std::string("abc"));
    Store("Software\\Kelvra VMQ\\Options", "Bytes", std::vector<uint8_t>{1, 2});
    ASSERT_TRUE(key.Open("Options", RegistryKey::kRead));
    EXPECT_EQ(key.ReadNumber("number", 7), 42u); // names ignore case
    EXPECT_EQ(key.ReadNumber("Text", 7), 7u);
    EXPECT_EQ(key.ReadNumber("Bytes", 7), 7u);

    char buffer[8];
    EXPECT_EQ(key.ReadString("Text", buffer, sizeof buffer, "dflt"), 3u);
    EXPECT_STREQ(buffer, "abc");
    // A number is not turned into text: the default is copied and its length, 4, returned.
    EXPECT_EQ(key.ReadString("Number", buffer, sizeof buffer, "dflt"), 4u);
    EXPECT_STREQ(buffer, "dflt");
    // A null default counts as an empty text.
    EXPECT_EQ(key.ReadString("Missing", buffer, sizeof buffer, nullptr), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(key.ReadString("Text", nullptr, 8, "dflt"), 0u);

    // A key that holds only sub-keys is there too.
    EXPECT_TRUE(key.Open(nullptr, RegistryKey::kRead));
}

TEST_F(RegistryKeyTest, ATextThatDoesNotFitGivesTheDefault) {
    Store("Software\\Kelvra VMQ\\Options", "Seven", std::string("1234567"));
    Store("Software\\Kelvra VMQ\\Options", "Eight", std::string("12345678"));
    RegistryKey key;
    ASSERT_TRUE(key.Open("Options", RegistryKey::kRead));
    char buffer[8];
    // Seven characters and the NUL fill the 8 bytes exactly. Eight characters would need 9, so the
    // stored text is dropped whole and the default "x" is given with its length 1.
    EXPECT_EQ(key.ReadString("Seven", buffer, sizeof buffer, "x"), 7u);
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_EQ(key.ReadString("Eight", buffer, sizeof buffer, "x"), 1u);
    EXPECT_STREQ(buffer, "x");
    // A default that does not fit is cut to the buffer.
    EXPECT_EQ(key.ReadString("Eight", buffer, sizeof buffer, "a long default"), 7u);
    EXPECT_STREQ(buffer, "a long ");
}

TEST_F(RegistryKeyTest, YesNoValues) {
    RegistryKey writer;
    writer.Open("Flags", RegistryKey::kWrite);
    writer.WriteYesNo("On", true);
    writer.WriteYesNo("Off", false);
    writer.WriteString("Lower", "yes");
    writer.WriteNumber("Number", 1);
    // The values must be stored before the second key reads them, and closing is what stores them.
    ASSERT_TRUE(writer.Close());

    RegistryKey key;
    ASSERT_TRUE(key.Open("Flags", RegistryKey::kRead));
    // The default 5 is neither 0 nor 1, so it shows when a value was not accepted. The stored text
    // must match in case: "yes" gives the default, although value names ignore case.
    EXPECT_EQ(key.ReadYesNo("On", 5), 1u);
    EXPECT_EQ(key.ReadYesNo("Off", 5), 0u);
    EXPECT_EQ(key.ReadYesNo("Lower", 5), 5u);
    EXPECT_EQ(key.ReadYesNo("Number", 5), 5u);
    EXPECT_EQ(key.ReadYesNo("Missing", 5), 5u);
}

TEST_F(RegistryKeyTest, WritesAreStoredTogetherWhenTheKeyCloses) {
    RegistryKey key;
    ASSERT_TRUE(key.Open("Options", RegistryKey::kWrite));
    key.WriteNumber("TempScale", 2);
    key.WriteString("FieldActiveLog", "/data/Active.Dat");
    // Both writes are still held by the key here; not even the file has been made.
    EXPECT_FALSE(std::filesystem::exists(settings_.File("local-machine.settings")));
    ASSERT_TRUE(key.Close());

    const auto tree = SettingsStore::LocalMachine().Read();
    EXPECT_EQ(tree.ValueNames("Software\\Kelvra VMQ\\Options"),
              (std::vector<std::string>{"FieldActiveLog", "TempScale"}));

    // Writes to a key that is not open for writing go nowhere.
    RegistryKey reader;
    reader.Open("Options", RegistryKey::kRead);
    reader.WriteNumber("TempScale", 8);
    // Close answers true although the write was dropped, so its result does not tell a caller that
    // the key was open for reading only. The stored value stays 2.
    EXPECT_TRUE(reader.Close());
    EXPECT_EQ(SettingsStore::LocalMachine().ReadNumber("Software\\Kelvra VMQ\\Options", "TempScale"), 2u);
}

TEST_F(RegistryKeyTest, KeysLiveUnderTheProductLinesRoot) {
    kx::GetApplicationContext().SetProductLine(3);
    {
        RegistryKey key;
        key.Open("Options", RegistryKey::kWrite);
        key.WriteNumber("TempScale", 2);
        EXPECT_TRUE(key.Close());
    }
    // The product line outlives this test, so it has to be put back for the tests that follow. The
    // check above is an EXPECT, which does not leave the test early and skip this line.
    kx::GetApplicationContext().SetProductLine(kx::ApplicationContext::kDefaultProductLine);
    EXPECT_EQ(SettingsStore::LocalMachine().ReadNumber("Software\\Vosk Recorders\\Options", "TempScale"), 2u);
}

TEST_F(RegistryKeyTest, WritesGoToTheProfileFileWhenTheMachineSettingsCannotBeWritten) {
    // A directory in the place of the settings file cannot be opened for writing, whatever rights
    // the test runs with.
    std::filesystem::create_directory(settings_.File("local-machine.settings"));
    RegistryKey key;
    key.Open("WINNT\\Kestralogix (7)\\Serial", RegistryKey::kWrite);
    key.WriteNumber("RetryCount", 3);
    key.WriteString("Name", "x");
    key.WriteYesNo("Flag", true);
    EXPECT_TRUE(key.Close());

    const SettingsStore profile = SettingsStore::ProfileFile("KXAPI.INI");
    EXPECT_EQ(profile.FilePath(), settings_.File("KXAPI.INI.settings"));
    // The profile holds text: the number 3 is found as "3" and true as "Yes". Its section is the
    // name passed to Open, without the product line's root in front.
    EXPECT_EQ(profile.ReadText("WINNT\\Kestralogix (7)\\Serial", "RetryCount"), "3");
    EXPECT_EQ(profile.ReadText("WINNT\\Kestralogix (7)\\Serial", "Name"), "x");
    EXPECT_EQ(profile.ReadText("WINNT\\Kestralogix (7)\\Serial", "Flag"), "Yes");
}

TEST_F(RegistryKeyTest, CloseAnswersFalseWhenNothingCanBeWritten) {
    kx::test::ScopedEnvironment environment;
    const std::string blocked = settings_.File("plain-file");
    std::ofstream(blocked) << "x";
    // No folder can be made beneath a plain file, so the profile file has no place to go either
    // and Close has nothing left to try.
    environment.Set("KESTRALOGIX_CONFIG_DIR", (blocked + "/settings").c_str());

    RegistryKey key;
    key.Open("Options", RegistryKey::kWrite);
    key.WriteNumber("TempScale", 2);
    EXPECT_FALSE(key.Close());
}

} // namespace
