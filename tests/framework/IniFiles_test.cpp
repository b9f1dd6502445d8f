/*
 * Checks two settings classes, one with registry-like keys and one for ini files, that hold writes
 * in memory and put them in the file together when closed, updated or destroyed. The fixture
 * points the settings folder at a temporary one through an environment variable, so the files a
 * test finds are its own. A test typically writes through one object, then looks from outside:
 * through the store, the raw file text, a fresh object or Python's configparser. Failures are
 * brought about with bad names and a file mode without write permission; they must surface as
 * ESettingsError, or as debug output from a destructor, with the file unchanged.
 */
#include "framework/Application.h"
#include "framework/IniFiles.h"
#include "platform/IniFile.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SettingsFiles.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using kx::test::ReadWholeFile;
using kx::test::RunPython;
using kx::test::WriteWholeFile;

using kx::fw::ESettingsError;
using kx::fw::HKEY_CURRENT_USER;
using kx::fw::HKEY_LOCAL_MACHINE;
using kx::fw::RegIniFile;
using kx::platform::SettingsStore;

// Changes whenever the file is replaced: every write goes to a new file renamed over the old one.
ino_t InodeOf(const std::string& path) {
    struct stat status {};
    // A file that cannot be examined gives 0, so two calls on a missing file compare equal. A
    // comparison proves something only when the file is known to exist, as it does after the first
    // CloseKey below.
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Members are destroyed in reverse order, so the recorder and the environment setting go before
// the folder that the setting names. Keep folder_ declared first.
class IniFilesTest : public testing::Test {
protected:
    // Runs before the test body, so the variable is set before a test first asks SettingsStore for
    // a path.
    void SetUp() override { environment_.Set("KESTRALOGIX_CONFIG_DIR", folder_.Path().c_str()); }

    // Hands out the recorder's own list by reference, so a test sees messages that arrive after
    // its first call.
    static std::vector<std::string>& Problems() { return kx::test::SettingsProblemRecorder::Messages(); }

    kx::test::TempDir folder_{"inifiles"};
    kx::test::ScopedEnvironment environment_;
    kx::test::SettingsProblemRecorder problems_;
};

// Follows held writes through their whole life: visible to the writer's reads, absent from disk,
// written together at CloseKey, then read back by the store and by a second object.
TEST_F(IniFilesTest, RegistryWritesAreHeldAndReachTheFileOnceAtCloseKey) {
    const std::string path = SettingsStore::CurrentUser().FilePath();
    RegIniFile registry("Software\\Meter");
    EXPECT_EQ(registry.CurrentPath(), "Software\\Meter");
    EXPECT_EQ(registry.ReadString("Form", "Left", "none"), "none");

    registry.WriteString("Form", "Left", "10");
    registry.WriteString("Form", "Top", "20");
    registry.WriteString("Grid", "Width", "300");
    // Reads see the held writes at once; the file does not exist yet.
    EXPECT_EQ(registry.ReadString("form", "LEFT", ""), "10");
    EXPECT_FALSE(std::filesystem::exists(path));
    // Grid was never in the file, so the erase has to cancel a held write. The read after it must
    // fall back to its default, and the store must show no Grid key at the end.
    registry.EraseSection("Grid");
    EXPECT_EQ(registry.ReadString("Grid", "Width", "gone"), "gone");

    registry.CloseKey();
    // Three writes and an erase were held, yet the file is written once.
    EXPECT_EQ(registry.FileWrites(), 1);
    // Left is in the file by now; the default comes back because the object no longer has an open
    // key.
    EXPECT_EQ(registry.ReadString("Form", "Left", "closed"), "closed");
    EXPECT_THROW(registry.WriteString("Form", "Left", "1"), ESettingsError);

    // The values are in the store, in the section's own key, as texts.
    EXPECT_EQ(SettingsStore::CurrentUser().ReadText("Software\\Meter\\Form", "Left"), "10");
    EXPECT_EQ(SettingsStore::CurrentUser().ReadText("Software\\Meter\\Form", "Top"), "20");
    EXPECT_FALSE(SettingsStore::CurrentUser().Read().HasKey("Software\\Meter\\Grid"));

    // A fresh object reads them; closing it with nothing held writes nothing.
    const ino_t before = InodeOf(path);
    {
        // The outer backslashes are dropped, so this opens the same key as the plain path above.
        RegIniFile fresh("\\Software\\Meter\\");
        EXPECT_EQ(fresh.ReadString("Form", "Top", ""), "20");
        fresh.CloseKey();
        EXPECT_EQ(fresh.FileWrites(), 0);
    }
    // FileWrites is the object's own count; the unchanged inode confirms from the file's side that
    // nothing replaced it.
    EXPECT_EQ(InodeOf(path), before);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(IniFilesTest, RegistryKeysRootsAndStoredNumbers) {
    // 4000000000 lies above 2147483647, the largest signed 32-bit number. Read as signed it would
    // come out as -294967296, so the text expected below shows that the value stays unsigned.
    ASSERT_TRUE(
        SettingsStore::LocalMachine().WriteValue("Software\\Meter\\Options", "TempScale", uint32_t{4000000000u}));
    ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue("Software\\Meter\\Options", "Block", std::vector<uint8_t>{1}));

    RegIniFile registry("Software\\Meter");
    EXPECT_EQ(registry.ReadString("Options", "TempScale", "none"), "none"); // current user holds nothing
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.RootKey(), HKEY_LOCAL_MACHINE);
    // With false as second argument a missing key is not opened and the call says so. With true,
    // further down, a missing key opens and appears in the store once it has been written to.
    EXPECT_FALSE(registry.OpenKey("Software\\Missing", false));
    ASSERT_TRUE(registry.OpenKey("Software\\Meter", false));
    EXPECT_EQ(registry.ReadString("Options", "TempScale", ""), "4000000000"); // a number reads as decimal text
    EXPECT_EQ(registry.ReadString("Options", "Block", "binary"), "binary");   // binary has no text

    // The key itself is the empty section; a key opened anew is made on its first write.
    ASSERT_TRUE(registry.OpenKey("Software\\Meter\\Options", false));
    EXPECT_EQ(registry.ReadString("", "TempScale", ""), "4000000000");
    ASSERT_TRUE(registry.OpenKey("Software\\New", true));
    registry.WriteString("", "Made", "yes");
    registry.CloseKey();
    EXPECT_EQ(SettingsStore::LocalMachine().ReadText("Software\\New", "Made"), "yes");

    EXPECT_THROW(registry.SetRootKey(0x80000003), ESettingsError);
}

// The literal holds two backslashes in a row, which leaves an empty name between Software and
// Meter. Reads treat such a key as holding nothing, while a write must raise, since its value
// could not be stored.
TEST_F(IniFilesTest, AKeyWithAnEmptyNameReadsTheDefaultAndRaisesOnWriteNamingIt) {
    RegIniFile registry("Software\\\\Meter");
    EXPECT_EQ(registry.ReadString("Form", "Left", "default"), "default");
    try {
        registry.WriteString("Form", "Left", "1");
        FAIL() << "no exception";
    } catch (const ESettingsError& error) {
        // The message has to carry the full key with the section joined on, not just the section.
        EXPECT_NE(error.Message().find("Software\\\\Meter\\Form"), std::string::npos) << error.Message();
    }
    ASSERT_TRUE(registry.OpenKey("Software\\Meter", true));
    EXPECT_THROW(registry.WriteString("A\\\\B", "Left", "1"), ESettingsError);
    // A backslash at the end of a section name leaves an empty last name and is refused, unlike
    // the outer backslashes of a constructor path, which are dropped.
    EXPECT_THROW(registry.EraseSection("A\\"), ESettingsError);
    registry.CloseKey();
    // The refused calls must leave nothing held, or this CloseKey would have created the file.
    EXPECT_FALSE(std::filesystem::exists(SettingsStore::CurrentUser().FilePath()));
}

// Both objects are open at once and their writes interleave. If the second CloseKey wrote back the
// tree as it stood when its object was opened, the first one's Left and Top would be lost; each
// must merge only its own held writes into the current file.
TEST_F(IniFilesTest, TwoObjectsWritingDifferentSectionsOfOneRootBothKeepTheirValues) {
    RegIniFile first("Software\\Meter");
    RegIniFile second("Software\\Meter");
    first.WriteString("MainForm", "Left", "1");
    second.WriteString("Options", "Units", "C");
    first.WriteString("MainForm", "Top", "2");
    first.CloseKey();
    second.CloseKey();

    const auto tree = SettingsStore::CurrentUser().Read();
    EXPECT_EQ(tree.ValueNames("Software\\Meter\\MainForm"), (std::vector<std::string>{"Left", "Top"}));
    EXPECT_EQ(tree.ValueNames("Software\\Meter\\Options"), std::vector<std::string>{"Units"});
}

TEST_F(IniFilesTest, AFailedWriteRaisesNamingTheFileAndLeavesItAsItWas) {
    const std::string path = SettingsStore::CurrentUser().FilePath();
    // Creates the file with a known value before it is made read-only, so there is something to be
    // left unharmed.
    ASSERT_TRUE(SettingsStore::CurrentUser().WriteValue("Software\\Meter\\Form", "Left", std::string("5")));
    const std::string before = ReadWholeFile(path);
    ::chmod(path.c_str(), 0400); // read-only by its mode: refused even for the superuser

    RegIniFile registry("Software\\Meter");
    // The write itself succeeds, because it is only held; the refusal can show no earlier than
    // CloseKey.
    registry.WriteString("Form", "Left", "6");
    EXPECT_EQ(registry.ReadString("Form", "Left", ""), "6");
    try {
        registry.CloseKey();
        FAIL() << "no exception";
    } catch (const ESettingsError& error) {
        EXPECT_NE(error.Message().find(path), std::string::npos) << error.Message();
    }
    // The attempt that failed is not counted as a file write.
    EXPECT_EQ(registry.FileWrites(), 0);
    EXPECT_EQ(registry.ReadString("Form", "Left", "closed"), "closed"); // the key ended closed
    EXPECT_EQ(ReadWholeFile(path), before);
}

// Destruction with held writes acts like a close, except that a failure is reported as debug
// output instead of an exception, which must not leave a destructor.
TEST_F(IniFilesTest, HeldWritesOfAnObjectDestroyedOpenAreWrittenOrReported) {
    {
        RegIniFile registry("Software\\Meter");
        registry.WriteString("Form", "Left", "7");
    }
    EXPECT_EQ(SettingsStore::CurrentUser().ReadText("Software\\Meter\\Form", "Left"), "7");

    std::vector<std::string> debugOutput;
    // The handler refers to the local vector, so the previous one has to be back before the vector
    // goes. It is restored ahead of ASSERT_EQ, which leaves the test early on failure.
    auto previous = kx::fw::SetDebugOutputHandler([&](const std::string& text) { debugOutput.push_back(text); });
    ::chmod(SettingsStore::CurrentUser().FilePath().c_str(), 0400);
    {
        RegIniFile registry("Software\\Meter");
        registry.WriteString("Form", "Left", "8");
    }
    kx::fw::SetDebugOutputHandler(previous);
    ASSERT_EQ(debugOutput.size(), 1u);
    EXPECT_NE(debugOutput[0].find("current-user.settings"), std::string::npos) << debugOutput[0];
    // The 8 was only ever held, so the earlier 7 is still what the file says.
    EXPECT_EQ(SettingsStore::CurrentUser().ReadText("Software\\Meter\\Form", "Left"), "7");
}

TEST_F(IniFilesTest, AnIniNameWithoutAFolderIsARootOfTheSettingsFolder) {
    {
        kx::fw::IniFile ini("Meter.INI");
        // A bare name maps into the settings folder with ".settings" added, whereas a name with a
        // folder is used unchanged, as the configparser test shows.
        EXPECT_EQ(ini.FilePath(), folder_.File("Meter.INI.settings"));
        ini.WriteString("Options", "Units", "C");
        ini.WriteString("Options", "Scale", "2");
        ini.WriteString("Old", "X", "1");
        ini.EraseSection("Old");
        EXPECT_EQ(ini.ReadString("OPTIONS", "units", ""), "C");
        EXPECT_FALSE(std::filesystem::exists(ini.FilePath()));
        // An ini file has no place for values outside a section, so an empty section raises here,
        // while RegIniFile takes it as the open key itself.
        EXPECT_THROW(ini.WriteString("", "X", "1"), ESettingsError);
        ini.UpdateFile();
        EXPECT_EQ(ini.FileWrites(), 1);
        ini.UpdateFile(); // nothing held: no write
        EXPECT_EQ(ini.FileWrites(), 1);
    }
    const auto tree = SettingsStore::ProfileFile("Meter.INI").Read();
    // Units was written first but Scale is listed first: the names do not come back in the order
    // of writing.
    EXPECT_EQ(tree.ValueNames("Options"), (std::vector<std::string>{"Scale", "Units"}));
    EXPECT_FALSE(tree.HasKey("Old"));
    kx::fw::IniFile fresh("Meter.INI");
    EXPECT_EQ(fresh.ReadString("Options", "Scale", ""), "2");
}

// Takes a file through both programs: configparser writes it, the ini object changes it, and
// configparser reads the result. The comment, the untouched lines and the foreign spacing must
// survive.
TEST_F(IniFilesTest, AFileThatConfigparserWroteIsReadAndWrittenBackWithItsComment) {
    const std::string path = folder_.File("Meter.INI");
    int status = 0;
    const auto written = RunPython("import configparser, sys\n"
                                   "config = configparser.ConfigParser()\n"
                                   "config['Options'] = {'Units': 'C', 'Scale': '2'}\n"
                                   "config['Ports'] = {'COM1': '/dev/ttyUSB0'}\n"
                                   "with open(sys.argv[1], 'w') as out:\n"
                                   "    out.write('; written by the meter tool\\n')\n"
                                   "    config.write(out)\n",
                                   path, &status);
    // No result means that Python could not be started, which skips the test. A script that ran
    // and failed is caught by the status check instead.
    if (!written) {
        GTEST_SKIP() << "python3 cannot be run";
    }
    ASSERT_EQ(status, 0) << *written;

    // configparser writes names in lower case and "name = value"; both are read.
    kx::platform::IniDocument document;
    ASSERT_TRUE(kx::platform::IniFile(path).Read(document));
    EXPECT_EQ(document.Read("Options", "Units"), "C");

    {
        kx::fw::IniFile ini(path);
        EXPECT_EQ(ini.FilePath(), path);
        EXPECT_EQ(ini.ReadString("OPTIONS", "Scale", ""), "2");
        EXPECT_EQ(ini.ReadString("Ports", "Com1", ""), "/dev/ttyUSB0");
        ini.WriteString("Options", "Scale", "3");
        ini.WriteString("Options", "Digits", "4");
        ini.WriteString("Form", "Left", "10");
        // The bracket would end the section header too early, and the line break in the next call
        // would spill the value onto a line of its own. Neither may reach the file.
        EXPECT_THROW(ini.WriteString("Bad]", "X", "1"), ESettingsError);
        EXPECT_THROW(ini.WriteString("Form", "X", "two\nlines"), ESettingsError);
        ini.UpdateFile();
        EXPECT_EQ(ini.FileWrites(), 1);
    }
    const std::string text = ReadWholeFile(path);
    // rfind with start 0 matches only at the very beginning, so this is a prefix check and leaves
    // the rest of the file open. The changed item keeps its lower-case name and spaced equals sign
    // (scale = 3); the new one is added after the section's last item with its own case and no
    // spaces (Digits=4).
    EXPECT_EQ(text.rfind("; written by the meter tool\n[Options]\nunits = C\nscale = 3\nDigits=4\n", 0), 0u) << text;

    // And configparser reads what was written back.
    const auto read = RunPython("import configparser, sys\n"
                                "config = configparser.ConfigParser()\n"
                                "config.read(sys.argv[1])\n"
                                "print(config['Options']['scale'], config['Options']['digits'],"
                                " config['Form']['left'], config['Ports']['com1'])\n",
                                path, &status);
    // Python ran earlier in this test, so a missing result is a failure here and not a reason to
    // skip.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "3 4 10 /dev/ttyUSB0\n");
}

TEST_F(IniFilesTest, AFileTheIniObjectWroteIsReadByConfigparser) {
    const std::string path = folder_.File("made.ini");
    {
        kx::fw::IniFile ini(path);
        ini.WriteString("Main Form", "Left", "12");
        ini.WriteString("Main Form", "Caption", "Meter readings");
        ini.WriteString("Options", "Path", "/data/Active.Dat");
        ini.WriteString("Gone", "X", "1");
        // Section names match without regard to case, so this drops the held section Gone, which
        // must be missing from the list Python prints.
        ini.EraseSection("gone");
        // Held writes are written when the object goes.
    }
    int status = 0;
    // Items are looked up in lower case because configparser folds their names, while section
    // names keep the case they were written in.
    const auto read = RunPython("import configparser, sys\n"
                                "config = configparser.ConfigParser(interpolation=None)\n"
                                "config.read(sys.argv[1])\n"
                                "print(config.sections())\n"
                                "print(config['Main Form']['left'], config['Main Form']['caption'],"
                                " config['Options']['path'])\n",
                                path, &status);
    if (!read) {
        GTEST_SKIP() << "python3 cannot be run";
    }
    EXPECT_EQ(*read, "['Main Form', 'Options']\n12 Meter readings /data/Active.Dat\n");
}

TEST_F(IniFilesTest, NamesAnIniFileWouldMisreadRaiseAndTheFileKeepsItsValues) {
    // The file drops the blanks around names, so each name is judged without them: " [Form]" would become a
    // section header and take the values after it into that section.
    struct Case {
        const char* name;
        const char* section;
        const char* item;
    };
    const Case cases[] = {
        {"an item that becomes a section header", "Options", " [Form]"},
        {"an item that becomes a comment", "Options", "\t; note"},
        {"an item that becomes a hash comment", "Options", "  #x"},
        {"an item of blanks only", "Options", "   "},
        {"a section of blanks only", "  ", "Port"},
    };
    const std::string path = folder_.File("names.ini");
    WriteWholeFile(path, "[Options]\nPort=3\nBaud=9600\n");
    for (const Case& c : cases) {
        // A new object for each case keeps one case's held state from affecting the next.
        kx::fw::IniFile ini(path);
        EXPECT_THROW(ini.WriteString(c.section, c.item, "1"), ESettingsError) << c.name;
        // Writes out whatever is still held, so a name that raised but was kept anyway would show
        // up in the file comparison below.
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadWholeFile(path), "[Options]\nPort=3\nBaud=9600\n");

    // Blanks around an ordinary name are only dropped.
    {
        kx::fw::IniFile ini(path);
        // Goes to the existing Options section as Digits when the object is destroyed; Baud, read
        // afterwards, shows that the section was extended and not replaced.
        ini.WriteString(" Options ", "  Digits ", "4");
    }
    kx::fw::IniFile fresh(path);
    EXPECT_EQ(fresh.ReadString("Options", "Digits", ""), "4");
    EXPECT_EQ(fresh.ReadString("Options", "Baud", ""), "9600");
}

// A file that cannot be understood must not stop the program: reads give their defaults, and the
// problem goes to the recorder with the file's name.
TEST_F(IniFilesTest, ADamagedSettingsFileReadsAsEmptyAndIsReported) {
    WriteWholeFile(SettingsStore::CurrentUser().FilePath(), "not a settings file\n");
    RegIniFile registry("Software\\Meter");
    EXPECT_EQ(registry.ReadString("Form", "Left", "default"), "default");
    // Has to be an ASSERT, because the next line takes the first element and the list may be
    // empty.
    ASSERT_FALSE(Problems().empty());
    EXPECT_NE(Problems()[0].find("current-user.settings"), std::string::npos) << Problems()[0];
}

} // namespace
