/*
 * Checks the application settings against a real store file in a scratch folder: what loading
 * makes of missing, odd and damaged values, when a save writes, and what it leaves alone. The
 * fixture's helpers write a store by hand, load a fresh settings object from it and read single
 * values past that object, so that memory and file can be compared. Plain setters only mark a
 * change for the next Save, whereas changes to the recent files are saved at once, provided the
 * settings were loaded first. The last test drives the registry key class directly on the same
 * store.
 */
#include "app/shared/AppSettings.h"
#include "app/shared/SettingsRegistryKey.h"
#include "framework/Application.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/SettingsFiles.h"
#include "tests/support/TestLocales.h"

#include <clocale>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kx::app::AppSettings;
using kx::app::SettingsRegistryKey;
using kx::platform::SettingsStore;
using kx::test::ReadWholeFile;
using kx::test::WriteWholeFile;

// The doubled backslashes are C++ escapes: the file holds single ones, and the tests put these
// names between square brackets to start a section.
constexpr char kMainForm[] = "Software\\Plexanova\\Kestralogix\\MainForm";
constexpr char kRecent[] = "Software\\Plexanova\\Kestralogix\\Recent Files List";
constexpr char kDefaults[] = "Software\\Plexanova\\Kestralogix\\Defaults";
constexpr char kOptions[] = "Software\\Plexanova\\Kestralogix\\Options";

// The measurement system is fixed to metric, so that the scale does not depend on the machine's locale.
class AppSettingsTest : public testing::Test {
protected:
    // LC_ALL outranks the other locale variables, so setting this one is enough whatever the
    // machine has in LANG or LC_MEASUREMENT.
    AppSettingsTest() : environment_("LC_ALL", "de_DE") {}

    // This must name the very file the store opens, since the tests both plant their input here
    // and compare its bytes after a save.
    std::string StorePath() const { return settings_.File("current-user.settings"); }

    // A store file written by hand: "[key]" lines and "text Name=value" / "number Name=7" lines.
    void WriteStore(const std::string& body) {
        // The body goes between the header line and the closing "end", so it has to finish with a
        // newline itself; otherwise "end" would run on into the last value. The call replaces the
        // whole file, so nothing from an earlier row of a table survives.
        WriteWholeFile(StorePath(), "kestralogix-settings 1\n" + body + "end\n");
    }

    // Builds a new object from the file each time. Tests call it after a change to see what was
    // really saved, as the object they changed would show its own memory.
    static AppSettings Loaded() {
        AppSettings settings;
        settings.Load();
        return settings;
    }

    // Asks the store itself, past AppSettings and its defaults and limits, so a test sees the
    // exact text written. The result is empty when there is no such value.
    static std::optional<std::string> Text(const char* key, const std::string& name) {
        return SettingsStore::CurrentUser().ReadText(key, name);
    }

    // The recorder's list is static, so the tests reach it without going through problems_; that
    // member has to live as long as the test for the recording to cover it.
    static std::vector<std::string>& Problems() { return kx::test::SettingsProblemRecorder::Messages(); }

    // Members are built in this order and destroyed in reverse, so the locale is set before the
    // scratch store and the recorder exist, and is given back after both are gone.
    kx::test::ScopedEnvironment environment_;
    kx::test::ScratchSettings settings_;
    kx::test::SettingsProblemRecorder problems_;
};

// With no file, loading has to supply each value by itself, and doing so must not count as a
// change.
TEST_F(AppSettingsTest, AnEmptyStoreGivesEveryDefaultAndSavingNothingLeavesNoFile) {
    const AppSettings settings = Loaded();
    EXPECT_EQ(settings.ComPort(), 1);
    EXPECT_TRUE(settings.ConfirmOnDelete());
    EXPECT_TRUE(settings.RecentFilesEnabled());
    EXPECT_EQ(settings.RecentFilesCount(), 4);
    EXPECT_FALSE(settings.DatabasePanelMode());
    EXPECT_FALSE(settings.Changed());
    EXPECT_EQ(settings.DefaultDatabasePanel(), 0);
    EXPECT_EQ(settings.DefaultChildState(), 0);
    EXPECT_EQ(settings.DefaultUpperSpec(), 0.0);
    EXPECT_EQ(settings.DefaultLowerSpec(), 0.0);
    EXPECT_EQ(settings.DefaultAlarms(), 0);
    EXPECT_EQ(settings.DefaultReadingDelay(), 0);
    EXPECT_EQ(settings.Language(), 0u);
    EXPECT_EQ(settings.TemperatureScale(), 1); // de_DE measures in metric units
    ASSERT_NE(settings.RecentFiles(), nullptr);
    EXPECT_TRUE(settings.RecentFiles()->empty());

    // The loaded object is const, so the save runs on a copy, which carries the same unchanged
    // state. Save reports success with nothing to write, and creates neither the store file nor
    // its lock file.
    AppSettings copy = settings;
    EXPECT_TRUE(copy.Save());
    EXPECT_FALSE(std::filesystem::exists(settings_.Path() + "/current-user.settings"));
    EXPECT_FALSE(std::filesystem::exists(settings_.Path() + "/current-user.settings.lock"));
}

// Runs without the fixture, because each row needs its own locale rather than the fixed de_DE.
TEST(AppSettingsScale, FollowsTheMeasurementSystemOfTheUsersLocale) {
    struct Case {
        const char* locale;
        uint16_t scale;
    } cases[] = {{"de_DE", 1}, {"en_GB", 1}, {"en_US", 2}};
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so a row's locale is gone before the next one is set.
        kx::test::ScopedEnvironment environment("LC_ALL", c.locale);
        EXPECT_EQ(AppSettings::DefaultTemperatureScale(), c.scale) << c.locale;
        // A newly made object has the scale already, before any Load.
        EXPECT_EQ(AppSettings().TemperatureScale(), c.scale) << c.locale;
    }
}

// One stored value, and what the loaded settings make of it.
struct StoredValueCase {
    const char* title;
    const char* key;
    const char* name;
    const char* type; // "text" or "number"
    // A std::string rather than a literal, as one row puts its value together at run time.
    std::string value;
    // Returns double so that one table can hold flags, whole numbers and specifications. The whole
    // numbers here go up to 65535, which a double holds exactly, so comparing with == is sound.
    double (*field)(const AppSettings&);
    double expected;
};

// This and the functions below give the table plain function pointers: each calls one getter and
// lets its result convert to double, a flag becoming 0 or 1.
double Port(const AppSettings& s) {
    return s.ComPort();
}
double Count(const AppSettings& s) {
    return s.RecentFilesCount();
}
double Panel(const AppSettings& s) {
    return s.DefaultDatabasePanel();
}
double Confirm(const AppSettings& s) {
    return s.ConfirmOnDelete();
}
double Enabled(const AppSettings& s) {
    return s.RecentFilesEnabled();
}
double PanelMode(const AppSettings& s) {
    return s.DatabasePanelMode();
}
double ChildState(const AppSettings& s) {
    return s.DefaultChildState();
}
double Upper(const AppSettings& s) {
    return s.DefaultUpperSpec();
}
double Lower(const AppSettings& s) {
    return s.DefaultLowerSpec();
}
double Delay(const AppSettings& s) {
    return s.DefaultReadingDelay();
}
double Alarms(const AppSettings& s) {
    return s.DefaultAlarms();
}

// Each row stores a single value, so what is checked comes from that value alone and the rest of
// the settings are at their defaults.
TEST_F(AppSettingsTest, StoredValuesAreReadAsTheCLibraryReadsThemWithinTheLimits) {
    // Some rows tell apart rules that look alike. A negative count goes to the limit 9, not to the
    // default 4, while a negative port goes to 1. A delay of 70000 gives 0; cut to 16 bits it
    // would be 4464. The row of 31 zeros and a 7 is read as zeros only, so it is port 0 and
    // becomes 1; one character more would make it port 7.
    const StoredValueCase cases[] = {
        // The documented edge cases.
        {"count above 9", kRecent, "Max Files Count", "text", "15", Count, 9},
        {"port 0", kMainForm, "DefaultComPort", "text", "0", Port, 1},
        {"page above 4", kMainForm, "DefaultDatabasePanel", "text", "7", Panel, 0},
        {"list disabled", kRecent, "Enabled", "text", "0", Enabled, 0},
        // Text read as atoi reads it.
        {"digits then letters", kMainForm, "DefaultComPort", "text", "12abc", Port, 12},
        {"blanks and a plus sign", kMainForm, "DefaultComPort", "text", "  +7", Port, 7},
        // A text without a number counts as missing: the default, not atoi's 0.
        {"no digits: the default port", kMainForm, "DefaultComPort", "text", "abc", Port, 1},
        {"empty count", kRecent, "Max Files Count", "text", "", Count, 4},
        {"letters for a count", kRecent, "Max Files Count", "text", "none", Count, 4},
        {"a sign alone", kRecent, "Max Files Count", "text", " -", Count, 4},
        {"non-numeric flag", kMainForm, "ConfirmOnDelete", "text", "yes", Confirm, 1},
        {"empty flag", kRecent, "Enabled", "text", "", Enabled, 1},
        {"non-numeric alarm", kDefaults, "DefUpperAlarm", "text", "on", Alarms, 0},
        {"only 31 characters are read", kMainForm, "DefaultComPort", "text", std::string(31, '0') + "7", Port, 1},
        {"non-zero flag", kMainForm, "ConfirmOnDelete", "text", "2", Confirm, 1},
        {"negative flag", kRecent, "Enabled", "text", "-1", Enabled, 1},
        // Values that do not fit their field.
        {"negative port", kMainForm, "DefaultComPort", "text", "-3", Port, 1},
        {"port beyond 16 bits", kMainForm, "DefaultComPort", "text", "65536", Port, 1},
        {"largest port", kMainForm, "DefaultComPort", "text", "65535", Port, 65535},
        {"negative count", kRecent, "Max Files Count", "text", "-1", Count, 9},
        {"huge count", kRecent, "Max Files Count", "text", "99999999999999999999", Count, 9},
        {"count 0", kRecent, "Max Files Count", "text", "0", Count, 0},
        {"negative page", kMainForm, "DefaultDatabasePanel", "text", "-2", Panel, 0},
        {"page 4", kMainForm, "DefaultDatabasePanel", "text", "4", Panel, 4},
        {"child state maximized", kMainForm, "Default Child State", "text", "2", ChildState, 2},
        {"child state beyond 8 bits", kMainForm, "Default Child State", "text", "256", ChildState, 0},
        {"delay beyond 16 bits", kDefaults, "DefReadingDelay", "text", "70000", Delay, 0},
        {"delay", kDefaults, "DefReadingDelay", "text", "255", Delay, 255},
        // A value of the wrong type answers the default.
        {"port stored as a number", kMainForm, "DefaultComPort", "number", "5", Port, 1},
        {"count stored as a number", kRecent, "Max Files Count", "number", "2", Count, 4},
        {"panel mode as a number", kMainForm, "DatabasePanelMode", "number", "5", PanelMode, 1},
        {"panel mode as text", kMainForm, "DatabasePanelMode", "text", "1", PanelMode, 0},
        // The specifications, read as strtod reads them in the C locale.
        {"decimal point", kDefaults, "DefUpperSpec", "text", "12.5", Upper, 12.5},
        {"a comma ends the number", kDefaults, "DefLowerSpec", "text", "1,5", Lower, 1},
        {"negative with a unit", kDefaults, "DefLowerSpec", "text", "-3.25C", Lower, -3.25},
        {"exponent", kDefaults, "DefUpperSpec", "text", "1e2", Upper, 100},
        {"not a number", kDefaults, "DefUpperSpec", "text", "nan", Upper, 0},
        {"infinite", kDefaults, "DefUpperSpec", "text", "1e999", Upper, 0},
        {"spec stored as a number", kDefaults, "DefUpperSpec", "number", "7", Upper, 0},
        {"upper alarm", kDefaults, "DefUpperAlarm", "text", "1", Alarms, AppSettings::kAlarmUpper},
        {"lower alarm", kDefaults, "DefLowerAlarm", "text", "3", Alarms, AppSettings::kAlarmLower},
    };
    for (const StoredValueCase& c : cases) {
        // The first row, for instance, becomes the section line of the recent files followed by
        // "text Max Files Count=15".
        WriteStore(std::string("[") + c.key + "]\n" + c.type + " " + c.name + "=" + c.value + "\n");
        const AppSettings settings = Loaded();
        EXPECT_EQ(c.field(settings), c.expected) << c.title;
        // Correcting a value while loading is not a change: a stored count of 15 is used as 9, but
        // that alone gives Save nothing to write.
        EXPECT_FALSE(settings.Changed()) << c.title;
    }
    // Values out of range or of the wrong type are handled quietly; they are not reported as
    // problems with the store.
    EXPECT_TRUE(Problems().empty());
}

// The count of 5 lets File0 to File4 be read. File1 is empty and File2 is a number, so both are
// passed over, and File5 and File8 lie beyond the count, which leaves three names.
TEST_F(AppSettingsTest, RecentFilesAreReadBelowTheCountCutAt255CharactersAndEmptyOnesSkipped) {
    const std::string longName = "/home/user/" + std::string(289, 'x'); // 300 characters
    WriteStore(std::string("[") + kRecent + "]\n" + "text Max Files Count=5\n" + "text File0=" + longName + "\n" +
               "text File1=\n" + "number File2=7\n" + "text File3=/data/three.kxd\n" + "text File4=/data/four.kxd\n" +
               "text File5=/data/five.kxd\n" + "text File8=/data/eight.kxd\n");
    AppSettings settings;
    // Taken before the call below, so that the comparison shows whether adding a name to settings
    // that were never loaded touched the file.
    const std::string stored = ReadWholeFile(StorePath());
    settings.AddRecentFile("/stale.kxd");          // the list is cleared before the names are read
    EXPECT_EQ(ReadWholeFile(StorePath()), stored); // not loaded yet: no save over the stored settings
    settings.Load();
    const std::vector<std::string> expected = {longName.substr(0, 255), "/data/three.kxd", "/data/four.kxd"};
    EXPECT_EQ(*settings.RecentFiles(), expected);
    // Positions count the names kept, not the stored numbers: the name from File4 is at 2, because
    // File1 and File2 left no gap.
    EXPECT_EQ(settings.IndexOfRecentFile("/data/four.kxd"), 2);
    EXPECT_EQ(settings.IndexOfRecentFile("/data/five.kxd"), -1);
    // The empty File1 was dropped while loading, so an empty name is not found either.
    EXPECT_EQ(settings.IndexOfRecentFile(""), -1);
}

TEST_F(AppSettingsTest, ADamagedStoreFileGivesEveryDefaultAndIsKeptAsideWhenSaved) {
    std::string garbage;
    // The factor 167 is odd, so the low byte runs through all 256 values before repeating, and 512
    // steps give each value twice. The bytes therefore include zeros and line ends, and are the
    // same in every run.
    for (int i = 0; i < 512; ++i) {
        garbage += static_cast<char>((i * 167 + 13) & 0xFF);
    }
    WriteWholeFile(StorePath(), garbage);
    AppSettings settings = Loaded();
    EXPECT_EQ(settings.ComPort(), 1);
    EXPECT_EQ(settings.RecentFilesCount(), 4);
    EXPECT_TRUE(settings.ConfirmOnDelete());
    EXPECT_TRUE(settings.RecentFilesEnabled());
    EXPECT_TRUE(settings.RecentFiles()->empty());
    EXPECT_EQ(ReadWholeFile(StorePath()), garbage); // reading changes nothing
    // Unlike a value out of range, a file that cannot be understood is reported.
    ASSERT_FALSE(Problems().empty());

    // A real change is needed here, from the default 1 to 3, since Save writes nothing without
    // one.
    settings.SetDefaultComPort(3);
    ASSERT_TRUE(settings.Save());
    // The unreadable bytes are kept under a numbered name beside the store, and the store's own
    // name then holds a fresh file that loads normally.
    EXPECT_EQ(ReadWholeFile(StorePath() + ".corrupt.1"), garbage);
    EXPECT_EQ(Loaded().ComPort(), 3);
}

TEST_F(AppSettingsTest, SavedValuesLoadBackAndAreStoredAsTextExceptTheTwoNumbers) {
    // The seed switches the panel mode on, gives specifications to be rewritten, and adds a
    // section the settings know nothing of. The alarm value for the upper limit is left out on
    // purpose, to see it appear after the save.
    WriteStore(std::string("[") + kMainForm + "]\nnumber DatabasePanelMode=1\n[" + kDefaults +
               "]\ntext DefUpperSpec=30.25\ntext DefLowerSpec=-5\ntext DefReadingDelay=12\ntext DefLowerAlarm=1\n" +
               "[Software\\Other]\ntext Kept=yes\n");
    AppSettings settings = Loaded();
    settings.SetDefaultComPort(7);
    settings.SetConfirmOnDelete(false);
    settings.SetDefaultChildState(2);
    settings.SetDefaultDatabasePanel(3, false); // the panel mode is on: ignored
    EXPECT_EQ(settings.DefaultDatabasePanel(), 0);
    // With true as the second argument the page is taken even though the panel mode is on.
    settings.SetDefaultDatabasePanel(3, true);
    settings.SetRecentFiles(3, true);
    settings.AddRecentFile("/data/a.kxd");
    settings.AddRecentFile("/data/b.kxd");
    ASSERT_TRUE(settings.Save());
    EXPECT_FALSE(settings.Changed());

    const AppSettings loaded = Loaded();
    EXPECT_EQ(loaded.ComPort(), 7);
    EXPECT_FALSE(loaded.ConfirmOnDelete());
    EXPECT_EQ(loaded.DefaultChildState(), 2);
    EXPECT_EQ(loaded.DefaultDatabasePanel(), 3);
    EXPECT_TRUE(loaded.DatabasePanelMode());
    EXPECT_EQ(loaded.RecentFilesCount(), 3);
    // The newest name comes first, so b, added after a, is File0.
    EXPECT_EQ(*loaded.RecentFiles(), (std::vector<std::string>{"/data/b.kxd", "/data/a.kxd"}));
    // 30.25 is an exact half in binary too, so this shows the rounding rule: half away from zero
    // gives 30.3, where half to even would give 30.2. The loaded value is the rounded one, as only
    // the rounded text was stored.
    EXPECT_EQ(loaded.DefaultUpperSpec(), 30.3);
    EXPECT_EQ(loaded.DefaultLowerSpec(), -5.0);
    EXPECT_EQ(loaded.DefaultReadingDelay(), 12);
    EXPECT_EQ(loaded.DefaultAlarms(), AppSettings::kAlarmLower);

    const SettingsStore store = SettingsStore::CurrentUser();
    // The language was neither in the file nor set here, yet it is written, as a number and not as
    // text.
    EXPECT_EQ(store.ReadNumber(kOptions, "Language"), 0u);
    EXPECT_EQ(store.ReadNumber(kMainForm, "DatabasePanelMode"), 1u);
    EXPECT_EQ(Text(kMainForm, "DefaultComPort"), "7");
    EXPECT_EQ(Text(kMainForm, "ConfirmOnDelete"), "0");
    EXPECT_EQ(Text(kMainForm, "Default Child State"), "2");
    EXPECT_EQ(Text(kMainForm, "DefaultDatabasePanel"), "3");
    EXPECT_EQ(Text(kRecent, "Max Files Count"), "3");
    EXPECT_EQ(Text(kRecent, "Enabled"), "1");
    EXPECT_EQ(Text(kRecent, "File0"), "/data/b.kxd");
    EXPECT_EQ(Text(kDefaults, "DefUpperSpec"), "30.3");
    EXPECT_EQ(Text(kDefaults, "DefLowerSpec"), "-5");
    // Missing from the seed file, so a save writes values that still have their default as well.
    EXPECT_EQ(Text(kDefaults, "DefUpperAlarm"), "0");
    EXPECT_EQ(Text(kDefaults, "DefLowerAlarm"), "1");
    EXPECT_EQ(Text("Software\\Other", "Kept"), "yes"); // the rest of the file is kept
    EXPECT_TRUE(Problems().empty());
}

TEST_F(AppSettingsTest, ChangesToTheRecentFilesAreSavedAtOnce) {
    AppSettings settings = Loaded();
    settings.AddRecentFile("/data/a.kxd");
    // The call has saved already, so no change is left waiting for Save.
    EXPECT_FALSE(settings.Changed());
    EXPECT_EQ(*Loaded().RecentFiles(), (std::vector<std::string>{"/data/a.kxd"}));

    settings.AddRecentFile("/data/b.kxd");
    settings.AddRecentFile("/data/a.kxd"); // moves to the top, no duplicate
    EXPECT_EQ(*Loaded().RecentFiles(), (std::vector<std::string>{"/data/a.kxd", "/data/b.kxd"}));

    // Position 1 is b here, as a moved to the top just before.
    settings.RemoveRecentFile(1);
    EXPECT_EQ(*Loaded().RecentFiles(), (std::vector<std::string>{"/data/a.kxd"}));

    // Count and switch are saved together; switching the list off keeps the count of 2.
    settings.SetRecentFiles(2, false);
    EXPECT_FALSE(Loaded().RecentFilesEnabled());
    EXPECT_EQ(Loaded().RecentFilesCount(), 2);

    // Calls that change nothing (the same values, a disabled list, no such entry) leave the file alone.
    const std::string before = ReadWholeFile(StorePath());
    settings.SetRecentFiles(2, false);
    settings.AddRecentFile("/data/c.kxd");
    settings.RemoveRecentFile(-1);
    settings.RemoveRecentFile(5);
    EXPECT_EQ(ReadWholeFile(StorePath()), before);

    // An enabled list of no entries takes none; a name that is already first changes nothing; no empty names.
    settings.SetRecentFiles(0, true);
    settings.AddRecentFile("/data/c.kxd");
    // The count is 0, yet a is still in the list: a smaller count refuses new names but does not
    // cut the names already held. The caller has to remove those, as the next test does.
    EXPECT_EQ(*settings.RecentFiles(), (std::vector<std::string>{"/data/a.kxd"}));
    // Raising the count first matters for the calls below: with 0 they would be refused for lack
    // of room, and the rules on repeated and empty names would go unchecked.
    settings.SetRecentFiles(20, true); // kept as 9
    EXPECT_EQ(Loaded().RecentFilesCount(), 9);
    const std::string saved = ReadWholeFile(StorePath());
    settings.AddRecentFile("/data/a.kxd");
    settings.AddRecentFile("");
    EXPECT_EQ(ReadWholeFile(StorePath()), saved);
    EXPECT_FALSE(settings.Changed());
}

// A shorter list must not leave old names behind in the store, where a larger count would bring
// them back at the next load.
TEST_F(AppSettingsTest, SavingAShrunkListWritesItsEntriesAndDeletesTheRestUpToFile9) {
    std::string body = std::string("[") + kRecent + "]\ntext Max Files Count=6\n";
    for (int i = 0; i < 6; ++i) {
        body += "text File" + std::to_string(i) + "=/data/" + std::to_string(i) + ".kxd\n";
    }
    // Lies beyond the count of 6, so it is never read into the list and only a clean-up by number
    // can remove it.
    body += "text File9=/left/over.kxd\n";
    WriteStore(body);
    AppSettings settings = Loaded();
    ASSERT_EQ(settings.RecentFiles()->size(), 6u);

    // What the Options dialog's caller does: the new count, then the entries beyond it removed from the end.
    settings.SetRecentFiles(3, true);
    // The count has to be set before this loop, which measures against it. Removing from the end
    // takes positions 5, 4 and 3 and leaves the others where they are. An empty list never enters
    // the loop, so the position cannot become -1.
    while (settings.RecentFiles()->size() > settings.RecentFilesCount()) {
        settings.RemoveRecentFile(static_cast<int>(settings.RecentFiles()->size()) - 1);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(kRecent, "File" + std::to_string(i)), "/data/" + std::to_string(i) + ".kxd");
    }
    // File3 to File5 were entries, File6 to File8 never existed, and File9 is the one left over.
    for (int i = 3; i <= 9; ++i) {
        EXPECT_FALSE(Text(kRecent, "File" + std::to_string(i)).has_value()) << i;
    }
    EXPECT_EQ(Text(kRecent, "Max Files Count"), "3");
}

TEST_F(AppSettingsTest, NoChangeSinceStartLeavesTheFileUntouched) {
    WriteStore(std::string("[") + kMainForm + "]\ntext DefaultComPort=4\n");
    // The bytes alone would not show a rewrite with equal content. The modification time shows one
    // made in place, and the inode number one made by putting a new file under the old name.
    struct stat before {};
    ASSERT_EQ(::stat(StorePath().c_str(), &before), 0);
    const std::string bytes = ReadWholeFile(StorePath());
    ::usleep(20000); // so that a rewrite would show in the modification time

    AppSettings settings = Loaded();
    settings.SetDefaultComPort(4);     // the same value: no change
    settings.SetConfirmOnDelete(true); // the same value
    // The file holds no child state, so a value equal to the default that loading supplied counts
    // as unchanged too.
    settings.SetDefaultChildState(0);  // the same value
    EXPECT_FALSE(settings.Changed());
    // Having nothing to write counts as success.
    EXPECT_TRUE(settings.Save());

    struct stat after {};
    ASSERT_EQ(::stat(StorePath().c_str(), &after), 0);
    EXPECT_EQ(ReadWholeFile(StorePath()), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(AppSettingsTest, AFailedSaveWritesNothingAndKeepsTheChangeForTheNextSave) {
    WriteStore(std::string("[") + kMainForm + "]\ntext DefaultComPort=4\n");
    const std::string bytes = ReadWholeFile(StorePath());
    // Without write permission the file can still be loaded, but the save has to fail.
    ASSERT_EQ(::chmod(StorePath().c_str(), 0444), 0);
    AppSettings settings = Loaded();
    settings.SetDefaultComPort(9);
    settings.SetConfirmOnDelete(false);
    EXPECT_FALSE(settings.Save());
    // The change stays marked, so the second Save below needs no setter to be called again.
    EXPECT_TRUE(settings.Changed());
    // Two values were changed, and neither has reached the file: a failed save does not leave half
    // of them behind.
    EXPECT_EQ(ReadWholeFile(StorePath()), bytes);

    ASSERT_EQ(::chmod(StorePath().c_str(), 0644), 0);
    EXPECT_TRUE(settings.Save());
    EXPECT_FALSE(settings.Changed());
    EXPECT_EQ(Loaded().ComPort(), 9);
    EXPECT_FALSE(Loaded().ConfirmOnDelete());
}

// The two specifications as stored, and as written back: at most one decimal, half away from zero, ".".
TEST_F(AppSettingsTest, SpecificationsAreWrittenWithOneDecimalAtMostInAnyLocale) {
    // Stored text is read, rounded and written back. 12.35 and 1.45 are held in binary slightly
    // below those values, yet must round up as the decimal text suggests. -0.04 must lose its sign
    // as well as its digits, and 1e20 must come out in full, without an exponent.
    struct Case {
        const char* stored;
        const char* written;
    } cases[] = {
        {"12.35", "12.4"}, {"12.34", "12.3"},
        {"-0.25", "-0.3"}, {"3.0", "3"},
        {"0.04", "0"},     {"-0.04", "0"},
        {"9.96", "10"},    {"99.95", "100"},
        {"1.45", "1.5"},   {"0.05", "0.1"},
        {"1e3", "1000"},   {"-40", "-40"},
        {"abc", "0"},      {"1e20", "100000000000000000000"},
    };
    kx::test::TestLocales locales;
    // Not every machine can make the locale. Without it the German rows are skipped with a note
    // instead of failing, and the rows in the C locale still run.
    const bool german = locales.Make("de_DE", "UTF-8", "de_DE.UTF-8");
    for (const bool inGerman : {false, true}) {
        if (inGerman && !german) {
            GTEST_LOG_(INFO) << "de_DE.UTF-8 cannot be made here; the rows in a German locale are skipped";
            continue;
        }
        if (inGerman) {
            // The fixture only sets the environment; setlocale is what changes how the C library
            // reads and prints numbers in this process.
            ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
            ASSERT_EQ(std::localeconv()->decimal_point[0], ','); // the process really reads numbers with ","
        }
        for (const Case& c : cases) {
            WriteStore(std::string("[") + kDefaults + "]\ntext DefUpperSpec=" + c.stored +
                       "\ntext DefLowerSpec=" + c.stored + "\n");
            AppSettings settings = Loaded();
            // WriteStore has just replaced the file, so the port is back at its default 1 in each
            // row and 2 is always a change.
            settings.SetDefaultComPort(2); // something to save
            ASSERT_TRUE(settings.Save());
            EXPECT_EQ(Text(kDefaults, "DefUpperSpec"), c.written) << c.stored << (inGerman ? " (de_DE)" : "");
            EXPECT_EQ(Text(kDefaults, "DefLowerSpec"), c.written) << c.stored << (inGerman ? " (de_DE)" : "");
        }
        // The locale belongs to the whole process, so it is put back before other tests run.
        std::setlocale(LC_ALL, "C");
    }
}

TEST_F(AppSettingsTest, RegistryKeyReadsOnlyWhatIsThereAndNamesTheProgramWithoutAPath) {
    WriteStore("[Software\\Plexanova\\Kestralogix\\Probe]\ntext Name=abcdefgh\nnumber Count=7\n");
    SettingsRegistryKey key("Plexanova\\Kestralogix", "Probe", SettingsRegistryKey::kRead);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.KeyName(), "Software\\Plexanova\\Kestralogix\\Probe");
    // The size counts the terminating zero, as for a C buffer: 4 leaves room for three characters.
    EXPECT_EQ(key.QueryText("Name", 4), "abc");
    EXPECT_EQ(key.QueryText("Name", 256), "abcdefgh");
    EXPECT_FALSE(key.QueryText("Count", 256).has_value()); // a number is not text
    // The second argument is the answer when there is no such number, and is different from the
    // stored 7 so that the two cannot be confused.
    EXPECT_EQ(key.QueryNumber("Count", 1), 7u);
    EXPECT_EQ(key.QueryNumber("Name", 1), 1u); // text is not a number
    EXPECT_EQ(key.QueryNumber("Missing", 3), 3u);
    EXPECT_FALSE(key.SetText("Name", "x")); // opened for reading only

    // Reading alone does not open a section that holds nothing; writing makes it.
    EXPECT_FALSE(key.OpenSection("Absent", SettingsRegistryKey::kRead));
    // The failed call has also let go of the section open before: Count was 7 there, and now the
    // fallback 5 is returned.
    EXPECT_EQ(key.QueryNumber("Count", 5), 5u);
    ASSERT_TRUE(key.OpenSection("Absent", SettingsRegistryKey::kRead | SettingsRegistryKey::kWrite));
    EXPECT_TRUE(key.SetNumber("Count", 8));
    EXPECT_TRUE(key.DeleteValue("Count"));
    // The second delete finds nothing and says so.
    EXPECT_FALSE(key.DeleteValue("Count"));
    // An empty section name is refused even for writing, which otherwise creates what is missing.
    EXPECT_FALSE(key.OpenSection("", SettingsRegistryKey::kWrite));

    kx::fw::SetProgramPath("/opt/morvil/kestra.bin");
    // With no program given, the key takes the file name from the program path, without folder and
    // extension: "/opt/morvil/kestra.bin" gives "kestra".
    SettingsRegistryKey named("", "Window", SettingsRegistryKey::kWrite);
    // Cleared before the name is checked: the key worked out its name when it was made and keeps
    // it. It also keeps the path from reaching later tests.
    kx::fw::SetProgramPath("");
    EXPECT_EQ(named.KeyName(), "Software\\kestra\\Window");
    EXPECT_TRUE(named.SetText("Left", "10"));
    EXPECT_EQ(Text("Software\\kestra\\Window", "Left"), "10");
}

} // namespace
