/*
 * Checks three kinds of settings store with GoogleTest: one keeps text below a registry-style key,
 * one keeps it in an INI file, and one hands its operations to handlers. The first two share a
 * life cycle: the first Open makes an object, writes are held in it while reads already see them,
 * and the last matching Close writes them out and frees it. Stored values are therefore looked for
 * after that Close, either through SettingsStore directly or through a second, fresh store that
 * cannot know what the first one held. The fixture points the settings at a scratch folder and
 * sets the program path, from which empty names are derived.
 */
#include "app/widgets/storage/ZivStores.h"
#include "framework/Application.h"
#include "framework/IniFiles.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SettingsFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

using platform::SettingsStore;

// Every test keeps its settings in a scratch settings folder and runs as the program /opt/meter/Meter.exe;
// problems with settings files are collected instead of printed.
class ZivStoresTest : public testing::Test {
protected:
    // GoogleTest runs this before each test body, so the folder and the program path are in place
    // before a store is opened. The old path is saved first because the program path outlives a
    // single test, and TearDown puts it back.
    void SetUp() override {
        environment_.Set("KESTRALOGIX_CONFIG_DIR", folder_.Path().c_str());
        savedProgramPath_ = fw::ProgramPath();
        fw::SetProgramPath("/opt/meter/Meter.exe");
    }
    void TearDown() override { fw::SetProgramPath(savedProgramPath_); }

    // The recorder keeps its messages in a static list, so a test can ask for them without going
    // through problems_. Some tests expect the list to be empty, and the one with an unreadable
    // INI file expects an entry.
    static std::vector<std::string>& Problems() { return test::SettingsProblemRecorder::Messages(); }

    // Declared before environment_ on purpose: members are destroyed in reverse order, so the
    // folder outlives the variable that points to it.
    test::TempDir folder_{"stores"};
    test::ScopedEnvironment environment_;
    std::string savedProgramPath_;
    test::SettingsProblemRecorder problems_;
};

// ---- Names ----

TEST_F(ZivStoresTest, KeyNameLosesItsOuterBackslashesOnly) {
    struct Case {
        const char* name;
        const char* written;
        const char* read;
    };
    // In these literals two backslashes stand for one character. The first row therefore starts
    // with two real backslashes and ends with one, and loses all three; the second row has a
    // double backslash inside, which must survive. In the last row nothing but outer backslashes
    // exists, so the name becomes empty.
    const Case cases[] = {
        {"two leading and one trailing", "\\\\Software\\Vosk Technologies\\Vindalux\\",
         "Software\\Vosk Technologies\\Vindalux"},
        {"inner backslashes stay", "Software\\A\\\\B", "Software\\A\\\\B"},
        {"plain", "Software\\Meter", "Software\\Meter"},
        {"only backslashes", "\\\\\\", ""},
    };
    for (const Case& c : cases) {
        TZivRegistryStore store(nullptr);
        store.SetDesigning(true); // an empty key then reads empty, not as the program's key
        store.SetKeyName(c.written);
        EXPECT_EQ(store.GetKeyName(), c.read) << c.name;
    }
}

// At run time an empty name comes from the program path without folder and extension:
// "/opt/meter/Meter.exe" gives "Meter", hence the key "Software\Meter" and the file "Meter.INI". A
// given file name gets ".INI" only if it has no point anywhere, so "/etc/meter.d/app" stays as it
// is, the point in its folder being enough. A point in the program's own folder does not count,
// because the folder is dropped first. In design mode names come back as written.
TEST_F(ZivStoresTest, EmptyNamesFollowTheProgramAtRunTimeAndStayAsWrittenInDesignMode) {
    struct Case {
        const char* name;
        const char* programPath;
        const char* iniFileName;
        bool designing;
        const char* keyName;     // GetKeyName with an empty KeyName
        const char* iniFileRead; // GetIniFileName
    };
    const Case cases[] = {
        {"run time, empty names", "/opt/meter/Meter.exe", "", false, "Software\\Meter", "Meter.INI"},
        {"design time, empty names", "/opt/meter/Meter.exe", "", true, "", ""},
        {"a name without a point", "/opt/meter/Meter.exe", "Settings", false, "Software\\Meter", "Settings.INI"},
        {"design time, no point added", "/opt/meter/Meter.exe", "Settings", true, "", "Settings"},
        {"a name with a point", "/opt/meter/Meter.exe", "meter.cfg", false, "Software\\Meter", "meter.cfg"},
        {"a point in the folder only", "/opt/meter/Meter.exe", "/etc/meter.d/app", false, "Software\\Meter",
         "/etc/meter.d/app"},
        {"a program without extension", "/usr/bin/meter", "", false, "Software\\meter", "meter.INI"},
        {"a point in the program's folder only", "/opt/meter.d/meter", "", false, "Software\\meter", "meter.INI"},
    };
    for (const Case& c : cases) {
        // Set anew for each row because the names are derived from it; TearDown restores the path
        // that was there before the test.
        fw::SetProgramPath(c.programPath);
        TZivRegistryStore registry(nullptr);
        TZivIniFileStore ini(nullptr);
        registry.SetDesigning(c.designing);
        ini.SetDesigning(c.designing);
        ini.SetIniFileName(c.iniFileName);
        EXPECT_EQ(registry.GetKeyName(), c.keyName) << c.name;
        EXPECT_EQ(ini.GetIniFileName(), c.iniFileRead) << c.name;
    }
}

// ---- Registry store ----

TEST_F(ZivStoresTest, RegistryStoreKeepsTextBelowItsKeyAndAFreshStoreReadsItBack) {
    const std::string key = "Software\\Vosk Technologies\\Vindalux";
    {
        TZivRegistryStore store(nullptr);
        // The key is written with outer backslashes here and without them everywhere below, so
        // this also proves that the trimmed name is the one used for storage.
        store.SetKeyName("\\" + key + "\\");
        store.Open();
        store.WriteString("frmMain", "Caption", "Readings");
        store.WriteInteger("frmMain", "Left", -12);
        store.WriteBoolean("frmMain", "Maximized", true);
        EXPECT_EQ(store.ReadString("frmMain", "Caption", "none"), "Readings") << "reads see held writes at once";
        store.Close();
    }

    // Reads the stored tree without a store in between, which shows the form on disk: sections are
    // sub-keys of the store's key, and numbers and booleans are text, true being "1".
    SettingsStore file = SettingsStore::CurrentUser();
    EXPECT_EQ(file.ReadText(key + "\\frmMain", "Caption"), "Readings");
    EXPECT_EQ(file.ReadText(key + "\\frmMain", "Left"), "-12") << "integers are stored as text";
    EXPECT_EQ(file.ReadText(key + "\\frmMain", "Maximized"), "1");
    // A number written by someone else reads as its decimal text.
    ASSERT_TRUE(file.WriteValue(key + "\\frmMain", "Top", uint32_t{345}));

    // Opened only after the number was added to the file, so that "Top" is part of what it reads.
    // The number 345 must come back both as the text "345" and as the integer 345.
    TZivRegistryStore fresh(nullptr);
    fresh.SetKeyName(key);
    fresh.Open();
    EXPECT_EQ(fresh.ReadString("frmMain", "Caption", "none"), "Readings");
    EXPECT_EQ(fresh.ReadInteger("frmMain", "Left", 0), -12);
    EXPECT_TRUE(fresh.ReadBoolean("frmMain", "Maximized", false));
    EXPECT_EQ(fresh.ReadString("frmMain", "Top", ""), "345");
    EXPECT_EQ(fresh.ReadInteger("frmMain", "Top", 0), 345);
    EXPECT_EQ(fresh.ReadString("frmMain", "Missing", "dflt"), "dflt");
    EXPECT_EQ(fresh.ReadString("NoSection", "Caption", "dflt"), "dflt");

    // The erase is held like a write: the next read already falls back to "gone", while the file
    // loses the section at Close, which is why the file is checked after it.
    fresh.EraseSection("frmMain");
    fresh.EraseSection("NoSection"); // erases as nothing
    EXPECT_EQ(fresh.ReadString("frmMain", "Caption", "gone"), "gone");
    fresh.Close();
    EXPECT_FALSE(file.ReadText(key + "\\frmMain", "Caption").has_value());
    EXPECT_TRUE(Problems().empty());
}

// An empty key name means the program's key below the chosen root, and a key that does not exist
// yet is created on writing, with its missing parents. Each row also checks that the other root
// stays untouched.
TEST_F(ZivStoresTest, RootAndEmptyKeyChooseWhereTheValuesGo) {
    struct Case {
        const char* name;
        TZivRegistryRoot root;
        const char* keyName;
        const char* rootFile;  // the settings root that must hold the value
        const char* otherFile; // the one that must not
        const char* storedKey; // the key the value is below
    };
    const Case cases[] = {
        {"current user, program's key", TZivRegistryRoot::rrCurrentUser, "", "current-user", "local-machine",
         "Software\\Meter\\Options"},
        {"local machine, program's key", TZivRegistryRoot::rrLocalMachine, "", "local-machine", "current-user",
         "Software\\Meter\\Options"},
        {"local machine, a missing key is made", TZivRegistryRoot::rrLocalMachine, "Software\\New\\Deep",
         "local-machine", "current-user", "Software\\New\\Deep\\Options"},
    };
    for (const Case& c : cases) {
        // Both files go before each row, or an earlier row would spoil the check of the other
        // root: the first row leaves a value in current-user, which the second row expects to be
        // empty. remove() returns false for a missing file and does not throw.
        std::filesystem::remove(folder_.File("current-user.settings"));
        std::filesystem::remove(folder_.File("local-machine.settings"));
        TZivRegistryStore store(nullptr);
        store.SetRegistryRoot(c.root);
        store.SetKeyName(c.keyName);
        store.Open();
        store.WriteString("Options", "Port", "3");
        store.Close();
        EXPECT_EQ(SettingsStore(c.rootFile).ReadText(c.storedKey, "Port"), "3") << c.name;
        EXPECT_TRUE(SettingsStore(c.otherFile).Read().Empty()) << c.name;

        // The same store reads it back after opening again.
        store.Open();
        EXPECT_EQ(store.ReadString("Options", "Port", ""), "3") << c.name;
        store.Close();
    }
}

TEST_F(ZivStoresTest, TwoRegistryStoresOnOneRootKeepBothTheirSections) {
    TZivRegistryStore first(nullptr);
    TZivRegistryStore second(nullptr);
    first.SetKeyName("Software\\Meter");
    second.SetKeyName("Software\\Meter");
    // Both stores must be open before either one writes; otherwise the second would simply read
    // the first one's value and the conflict would not arise. A Close that replaced the whole file
    // with its own tree would lose the 640, so only the store's own changes may be applied to what
    // is there now.
    first.Open();
    second.Open();
    first.WriteString("frmMain", "Width", "640");
    second.WriteString("frmReport", "Width", "480");
    first.Close();
    second.Close(); // read its tree before the first one wrote: must not undo the first one's value

    const SettingsStore file = SettingsStore::CurrentUser();
    EXPECT_EQ(file.ReadText("Software\\Meter\\frmMain", "Width"), "640");
    EXPECT_EQ(file.ReadText("Software\\Meter\\frmReport", "Width"), "480");
}

TEST_F(ZivStoresTest, NestedOpensShareOneObjectAndTheLastCloseWritesOnceAndFreesIt) {
    TZivRegistryStore store(nullptr);
    store.SetKeyName("Software\\Meter");
    EXPECT_EQ(store.RegIniFile(), nullptr) << "a closed store holds no object";
    store.Open();
    // A borrowed pointer: the store owns the object and frees it at the last Close. It may be used
    // while the store is open, as FileWrites() is below, but after that only store.RegIniFile()
    // may be asked.
    fw::RegIniFile* object = store.RegIniFile();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->RootKey(), fw::HKEY_CURRENT_USER);
    store.Open();
    EXPECT_EQ(store.RegIniFile(), object) << "a nested open keeps the object";
    // Writes Width0 to Width49, enough for a write-through store to show in the count of file
    // writes, which must still be 0 before the last Close.
    for (int i = 0; i < 50; ++i) {
        store.WriteInteger("Columns", "Width" + std::to_string(i), i);
    }
    store.Close();
    EXPECT_EQ(store.RegIniFile(), object) << "an inner close keeps the object";
    store.WriteString("Columns", "Last", "x");
    EXPECT_EQ(object->FileWrites(), 0) << "the writes are held until the last close";
    EXPECT_FALSE(std::filesystem::exists(SettingsStore::CurrentUser().FilePath()));

    store.Close();
    EXPECT_EQ(store.RegIniFile(), nullptr);
    EXPECT_EQ(SettingsStore::CurrentUser().ReadText("Software\\Meter\\Columns", "Width49"), "49");
    EXPECT_EQ(SettingsStore::CurrentUser().ReadText("Software\\Meter\\Columns", "Last"), "x");

    // Closes past the last one touch no freed object.
    store.Close();
    store.Close();
    // Two opens were met by four closes, and the count stops at 0 instead of going negative. A
    // count of -2 would make the next Open look like something other than a first one.
    EXPECT_EQ(store.OpenCount(), 0);
    EXPECT_EQ(store.RegIniFile(), nullptr);
}

// An open store stays bound to the names it had at its first Open. The value "1" is written after
// the names have changed and still goes to the old place; "2" is written after closing and opening
// again and goes to the new one, so the two values tell the sessions apart.
TEST_F(ZivStoresTest, NamesChangedWhileOpenTakeEffectAtTheNextFirstOpen) {
    TZivRegistryStore registry(nullptr);
    registry.SetKeyName("Software\\Old");
    registry.Open();
    registry.SetKeyName("Software\\New");
    registry.SetRegistryRoot(TZivRegistryRoot::rrLocalMachine);
    registry.WriteString("Options", "Port", "1");
    registry.Close();
    registry.Open();
    registry.WriteString("Options", "Port", "2");
    registry.Close();
    EXPECT_EQ(SettingsStore::CurrentUser().ReadText("Software\\Old\\Options", "Port"), "1");
    EXPECT_EQ(SettingsStore::LocalMachine().ReadText("Software\\New\\Options", "Port"), "2");

    TZivIniFileStore ini(nullptr);
    ini.SetIniFileName("Old.INI");
    ini.Open();
    // The old name has no folder and is kept in the settings folder, read back through
    // ProfileFile; the new one has a folder and becomes a real INI file. Comparing that file's
    // whole text also shows that the "1" did not end up in it.
    ini.SetIniFileName(folder_.File("new.ini"));
    ini.WriteString("Options", "Port", "1");
    ini.Close();
    ini.Open();
    ini.WriteString("Options", "Port", "2");
    ini.Close();
    EXPECT_EQ(SettingsStore::ProfileFile("Old.INI").ReadText("Options", "Port"), "1");
    EXPECT_EQ(ReadWholeFile(folder_.File("new.ini")), "[Options]\nPort=2\n");
}

TEST_F(ZivStoresTest, AClosedStoreReadsDefaultsAndRefusesWrites) {
    TZivRegistryStore registry(nullptr);
    TZivIniFileStore ini(nullptr);
    ini.SetIniFileName("Meter");
    // Runs both kinds through their common base class, since the rule is the same for them:
    // without an open store a read answers its default, whereas a write or an erase raises instead
    // of losing the change silently.
    for (TZivAbstractStore* store : std::vector<TZivAbstractStore*>{&registry, &ini}) {
        store->Close(); // a close before any open does nothing
        EXPECT_EQ(store->ReadString("S", "I", "dflt"), "dflt");
        // A try block instead of EXPECT_THROW, because the message is checked as well. ADD_FAILURE
        // is reached only when the write returns normally.
        try {
            store->WriteString("S", "I", "v");
            ADD_FAILURE() << "a write on a closed store raises";
        } catch (const fw::ESettingsError& error) {
            EXPECT_STREQ(error.what(), "The settings store is not open");
        }
        EXPECT_THROW(store->EraseSection("S"), fw::ESettingsError);
    }
    EXPECT_FALSE(std::filesystem::exists(SettingsStore::CurrentUser().FilePath()));
}

TEST_F(ZivStoresTest, AKeyWithAnEmptyNameReadsDefaultsAndAWriteRaisesNamingIt) {
    TZivRegistryStore store(nullptr);
    // Two real backslashes with an empty name between them. Trimming takes outer backslashes only,
    // so this key stays malformed and reaches the store as written.
    store.SetKeyName("Software\\\\Meter");
    store.Open();
    EXPECT_EQ(store.ReadString("Options", "Port", "dflt"), "dflt");
    try {
        // This error comes at the write itself, unlike a file that cannot be written, which shows
        // only at the last Close. Nothing is held afterwards, so the Close below must not raise
        // and the file stays empty.
        store.WriteString("Options", "Port", "3");
        ADD_FAILURE() << "a write below a key that cannot be addressed raises";
    } catch (const fw::ESettingsError& error) {
        EXPECT_NE(std::string(error.what()).find("Software\\\\Meter"), std::string::npos) << error.what();
    }
    store.Close();
    EXPECT_EQ(store.RegIniFile(), nullptr);
    EXPECT_TRUE(SettingsStore::CurrentUser().Read().Empty());
}

TEST_F(ZivStoresTest, AFailedWriteRaisesAtTheLastCloseNamingTheFileAndLeavesTheStoreClosed) {
    // A folder where the root's file should be: it cannot be read, so it is never written over.
    std::filesystem::create_directory(folder_.File("current-user.settings"));
    TZivRegistryStore store(nullptr);
    store.SetKeyName("Software\\Meter");
    // Neither the Open nor the write raises although the file is unreadable, because the write is
    // only held. The failure appears when the last Close tries to store it.
    store.Open();
    store.WriteString("Options", "Port", "3");
    try {
        store.Close();
        ADD_FAILURE() << "the held write cannot reach the file";
    } catch (const fw::ESettingsError& error) {
        EXPECT_NE(std::string(error.what()).find("current-user.settings"), std::string::npos) << error.what();
    }
    // Close must finish its bookkeeping even when it raises: the count is 0 and the object is
    // gone, so a second Close finds nothing to do and does not repeat the error.
    EXPECT_EQ(store.OpenCount(), 0);
    EXPECT_EQ(store.RegIniFile(), nullptr) << "the object is freed also when its writes failed";
    store.Close(); // touches no freed object
    EXPECT_TRUE(std::filesystem::is_directory(folder_.File("current-user.settings")));
}

TEST_F(ZivStoresTest, AnIniFileThatCannotBeReadIsReportedAndNeverWrittenOver) {
    const std::string path = folder_.File("app.ini");
    std::filesystem::create_directory(path); // a folder where the file should be
    TZivIniFileStore store(nullptr);
    store.SetIniFileName(path);
    store.Open();
    // An unreadable file reads as one without values, so the default is answered. Close must still
    // refuse to write, or the held value would replace contents that could not be read.
    EXPECT_EQ(store.ReadString("Options", "Port", "dflt"), "dflt");
    store.WriteString("Options", "Port", "3");
    try {
        store.Close();
        ADD_FAILURE() << "the held write cannot reach the file";
    } catch (const fw::ESettingsError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_EQ(store.IniFile(), nullptr);
    EXPECT_EQ(store.OpenCount(), 0);
    store.Close();
    EXPECT_FALSE(Problems().empty()) << "the unreadable file is reported";
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// ---- INI file store ----

TEST_F(ZivStoresTest, IniStoreWithoutFolderKeepsItsValuesInTheSettingsFolder) {
    {
        TZivIniFileStore store(nullptr);
        store.SetIniFileName("Meter");
        store.Open();
        ASSERT_NE(store.IniFile(), nullptr);
        EXPECT_EQ(store.IniFile()->FileName(), "Meter.INI");
        // A name without a folder is not used as a path of its own: the file lies in the settings
        // folder, with ".settings" added to the full name, extension included.
        EXPECT_EQ(store.IniFile()->FilePath(), folder_.File("Meter.INI.settings"));
        store.WriteString("Options", "Port", "3");
        store.WriteInteger("Options", "Baud", 9600);
        store.Open();
        store.Close();
        EXPECT_NE(store.IniFile(), nullptr) << "an inner close keeps the object";
        store.Close();
        EXPECT_EQ(store.IniFile(), nullptr);
    }
    const SettingsStore file = SettingsStore::ProfileFile("Meter.INI");
    EXPECT_EQ(file.ReadText("Options", "Port"), "3");
    EXPECT_EQ(file.ReadText("Options", "Baud"), "9600");

    TZivIniFileStore fresh(nullptr); // an empty name is the program's: Meter.INI again
    fresh.Open();
    EXPECT_EQ(fresh.ReadInteger("Options", "Baud", 0), 9600);
    fresh.EraseSection("Options");
    // One Open is followed by two closes: the first writes the erase to the file, the second finds
    // the store closed and does nothing.
    fresh.Close();
    fresh.Close();
    EXPECT_FALSE(file.ReadText("Options", "Port").has_value());
}

// Uses a parser outside this program to prove that a name with a folder gives a plain INI file.
// ConfigParser.read() skips a file it cannot open, so a missing file shows up as a failed section
// lookup in the print line.
TEST_F(ZivStoresTest, IniStoreWithAPathWritesAnIniFileThatPythonReads) {
    std::filesystem::create_directories(folder_.File("x"));
    const std::string path = folder_.File("x/app.ini");
    TZivIniFileStore store(nullptr);
    store.SetIniFileName(path);
    store.Open();
    store.WriteString("Options", "Port", "3");
    store.WriteString("Paths", "Data", "/var/lib/meter");
    store.Close();

    const std::string script = "import configparser, sys\n"
                               "c = configparser.ConfigParser()\n"
                               "c.read(sys.argv[1])\n"
                               "print(c[\"Options\"][\"Port\"], c[\"Paths\"][\"Data\"])\n";
    // If the script gives no result, the fallback text is compared instead and appears in the
    // failure message, next to the contents of the file.
    EXPECT_EQ(test::RunPython(script, path).value_or("cannot run python3"), "3 /var/lib/meter\n")
        << ReadWholeFile(path);
}

TEST_F(ZivStoresTest, ErasingAnIniSectionLeavesSectionsNamedBelowIt) {
    // In an INI file "[Grid]" and "[Grid\Columns]" are two sections; kept in the settings folder the second
    // is a sub-key of the first, and erasing the first must still leave it.
    struct Case {
        const char* name;
        // A std::string and not a const char*, because the second row's path is built at run time
        // and the row has to own it.
        std::string iniFileName;
    };
    const Case cases[] = {
        {"in the settings folder", "Layout.INI"},
        {"a real INI file", folder_.File("layout.ini")},
    };
    for (const Case& c : cases) {
        TZivIniFileStore store(nullptr);
        store.SetIniFileName(c.iniFileName);
        store.Open();
        store.WriteString("Grid", "Rows", "12");
        store.WriteString("Grid\\Columns", "Width", "80");
        store.Close();

        // The sections were written by an earlier session, so the erase acts on values already in
        // the file, not on writes still held. The result is checked twice: here before Close, and
        // below by a fresh store that sees only what was stored.
        store.Open();
        store.EraseSection("Grid");
        EXPECT_EQ(store.ReadString("Grid", "Rows", "gone"), "gone") << c.name;
        EXPECT_EQ(store.ReadString("Grid\\Columns", "Width", ""), "80") << c.name << ": seen before the write";
        store.Close();

        TZivIniFileStore fresh(nullptr);
        fresh.SetIniFileName(c.iniFileName);
        fresh.Open();
        EXPECT_EQ(fresh.ReadString("Grid", "Rows", "gone"), "gone") << c.name;
        EXPECT_EQ(fresh.ReadString("Grid\\Columns", "Width", ""), "80") << c.name;
        fresh.Close();
    }
}

// With UseExeDir set, the file goes to the program's folder whatever folder its name has. The
// usual name rules still apply first: an empty name becomes "Meter.INI", "Options" gets ".INI",
// and "/elsewhere/conf.ini" keeps only "conf.ini".
TEST_F(ZivStoresTest, UseExeDirPutsTheFileBesideTheProgram) {
    const std::string program = folder_.File("bin/Meter.exe");
    std::filesystem::create_directories(folder_.File("bin"));
    // The program is placed inside the scratch folder so that the files beside it land there too.
    // Only its path matters; no such program file is made.
    fw::SetProgramPath(program);
    struct Case {
        const char* name;
        const char* iniFileName;
        const char* file; // below the scratch folder
    };
    const Case cases[] = {
        {"the program's own name", "", "bin/Meter.INI"},
        {"a name without a point", "Options", "bin/Options.INI"},
        {"a name with a folder keeps only its file part", "/elsewhere/conf.ini", "bin/conf.ini"},
    };
    for (const Case& c : cases) {
        TZivIniFileStore store(nullptr);
        store.SetIniFileName(c.iniFileName);
        store.SetUseExeDir(true);
        store.Open();
        // The stored value is the row's own description, so finding it in the file proves that
        // this row wrote it.
        store.WriteString("Options", "Port", c.name);
        store.Close();
        EXPECT_NE(ReadWholeFile(folder_.File(c.file)).find(c.name), std::string::npos) << c.name;

        // Reads the file by its full path and without UseExeDir, so the check does not depend on
        // the option being tested.
        TZivIniFileStore fresh(nullptr);
        fresh.SetIniFileName(folder_.File(c.file));
        fresh.Open();
        EXPECT_EQ(fresh.ReadString("Options", "Port", ""), c.name);
        fresh.Close();
    }
    // Without the option, the first row's file would have been this one in the settings folder.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("Meter.INI.settings")));
}

// ---- Virtual store ----

TEST_F(ZivStoresTest, VirtualStoreHandsEveryOperationToItsHandlers) {
    TZivVirtualStore store(nullptr);
    std::vector<std::string> calls;
    // Each handler logs its call, and the sender is compared with the store's address: a wrong
    // sender would log "open?" and fail the comparison at the end.
    store.OnOpenStore = [&](fw::Object* sender) { calls.push_back(sender == &store ? "open" : "open?"); };
    store.OnCloseStore = [&](fw::Object* sender) { calls.push_back(sender == &store ? "close" : "close?"); };
    // The value arrives holding the default as text and leaves as the answer. ReadInteger with
    // default 7 logs "7", the handler puts in "42", and the caller gets the number 42; for "Other"
    // the value is left alone, so "dflt" comes back.
    store.OnReadString = [&](const std::string& section, const std::string& item, std::string& value) {
        calls.push_back("read " + section + "/" + item + " " + value);
        if (item == "Known") {
            value = "42";
        }
    };
    store.OnWriteString = [&](const std::string& section, const std::string& item, const std::string& value) {
        calls.push_back("write " + section + "/" + item + "=" + value);
    };
    store.OnEraseSection = [&](const std::string& section) { calls.push_back("erase " + section); };

    store.Open();
    store.Open();
    EXPECT_EQ(store.ReadInteger("S", "Known", 7), 42);
    EXPECT_EQ(store.ReadString("S", "Other", "dflt"), "dflt") << "a handler that leaves the value answers the default";
    store.WriteString("S", "I", "v");
    store.EraseSection("S");
    store.Close();
    store.Close();
    // Two opens and two closes give one "open" and one "close": the handlers run for the first
    // Open and the last Close only, as with the stores that own an object.
    const std::vector<std::string> expected = {"open",        "read S/Known 7", "read S/Other dflt",
                                               "write S/I=v", "erase S",        "close"};
    EXPECT_EQ(calls, expected);
}

// Handlers are optional. A missing one makes a read answer its default and turns opening, writing,
// erasing and closing into calls without effect, none of which raise.
TEST_F(ZivStoresTest, VirtualStoreWithoutHandlersReadsDefaultsAndIgnoresTheRest) {
    TZivVirtualStore store(nullptr);
    store.Open();
    EXPECT_EQ(store.ReadString("S", "I", "dflt"), "dflt");
    EXPECT_EQ(store.ReadInteger("S", "I", -5), -5);
    EXPECT_TRUE(store.ReadBoolean("S", "I", true));
    store.WriteString("S", "I", "v");
    store.EraseSection("S");
    // The earlier write of "v" was not kept anywhere, so the default is answered again.
    EXPECT_EQ(store.ReadString("S", "I", "still"), "still");
    store.Close();
    store.Close();
    EXPECT_EQ(store.OpenCount(), 0);
}

} // namespace
} // namespace kx::widgets
