#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The user's settings: serial port, recent files, confirmation and window preferences, the database editor's
// first page and the defaults for new products. Kept in the current user's settings under
// "Software\Plexanova\Kestralogix\<section>"; loaded once at start-up and written back whenever something
// changed (after the Options dialog, after each change to the recent files, and when the main window goes),
// so that a crash loses nothing.
//
// Values are kept as the registry kept them: numbers as decimal text, read the way the C library's atoi and
// strtod read them and always in the C locale, whatever the user's locale (leading blanks and a sign
// allowed, reading stops at the first other character: "12abc" reads as 12, "1,5" as 1). A whole number
// whose text holds none ("abc", "", "-") counts as missing and takes its default. The two specifications
// are written with at most one decimal, rounded half away from zero, with "." ("12.35" -> "12.4", "3.0" ->
// "3"). A value that does not fit its field (negative, or too large, or a specification that is not a
// finite number) counts as out of range: the count becomes 9, the database page 0, and every field without
// a limit of its own takes its default.
namespace kx::app {

class AppSettings {
public:
    // Bits of Flags().
    enum : uint16_t {
        kFlagChanged = 1u << 0,
        kFlagConfirmOnDelete = 1u << 1,
        kFlagDatabasePanelMode = 1u << 2,
        kFlagRecentFilesEnabled = 1u << 3,
    };
    // Bits of DefaultAlarms().
    enum : uint8_t { kAlarmUpper = 1u << 0, kAlarmLower = 1u << 1 };

    // The defaults; the temperature scale from the user's locale.
    AppSettings();

    // 1 (Celsius) when the user's locale measures in metric units, else 2 (Fahrenheit), also when it cannot
    // tell.
    static uint16_t DefaultTemperatureScale();

    // Reads every value from one snapshot of the store; missing, unreadable and out-of-range values give the
    // defaults and limits, and a damaged store file gives every default. Clears the changed bit: what is held
    // afterwards is what the store holds.
    void Load();
    // Writes every value when the changed bit is set, then clears it; nothing otherwise (the file is not even
    // opened). All values go in one update of the store file, so the file holds the whole save or none of it.
    // Called by the main window when it goes and after the Options dialog's OK; the recent-file changes call
    // it themselves. False when the store could not be written (the changed bit then stays set, so a later
    // save tries again); true when there was nothing to write.
    bool Save();

    uint16_t Flags() const { return flags_; }
    bool Changed() const { return (flags_ & kFlagChanged) != 0; }
    bool ConfirmOnDelete() const { return (flags_ & kFlagConfirmOnDelete) != 0; }
    bool DatabasePanelMode() const { return (flags_ & kFlagDatabasePanelMode) != 0; }
    bool RecentFilesEnabled() const { return (flags_ & kFlagRecentFilesEnabled) != 0; }
    uint16_t RecentFilesCount() const { return recentFilesCount_; }
    uint16_t ComPort() const { return comPort_; }
    uint16_t TemperatureScale() const { return temperatureScale_; }
    uint32_t Language() const { return language_; }
    uint16_t DefaultDatabasePanel() const { return databasePanel_; }
    uint8_t DefaultChildState() const { return defaultChildState_; }
    double DefaultUpperSpec() const { return defaultUpperSpec_; }
    double DefaultLowerSpec() const { return defaultLowerSpec_; }
    uint8_t DefaultAlarms() const { return defaultAlarms_; }
    uint16_t DefaultReadingDelay() const { return defaultReadingDelay_; }
    // The recent files, most recent first. The list always exists, so this is never null (and Load never
    // takes the "no list" path that would disable it).
    const std::vector<std::string>* RecentFiles() const { return &recentFiles_; }

    // The three calls that change the recent files save the settings at once when they changed something
    // (a failed save is silent; the changed bit stays for the next one). Only settings that were loaded do
    // so: a record that never read the store must not write its defaults over the user's settings unasked.

    // Most recent first, without a duplicate, cut to the count; only with an enabled list of a count above 0
    // and a name that is not empty.
    void AddRecentFile(const std::string& name);
    // Deletes the entry at index; -1 and an index outside the list do nothing.
    void RemoveRecentFile(int index);
    // The index of the name in the list (exact text), or -1 (also for an empty name).
    int IndexOfRecentFile(const std::string& name) const;
    // A count above 9 is kept as 9. Entries beyond a smaller count stay until removed (the Options dialog's
    // caller removes them).
    void SetRecentFiles(uint16_t count, bool enabled);
    void SetDefaultChildState(uint8_t state);
    void SetDefaultComPort(uint16_t port);
    void SetConfirmOnDelete(bool confirm);
    // Ignored while the database panel mode is on, unless forced.
    void SetDefaultDatabasePanel(uint16_t page, bool force);

private:
    uint16_t flags_ = kFlagConfirmOnDelete | kFlagRecentFilesEnabled;
    uint16_t recentFilesCount_ = 4;
    uint16_t comPort_ = 1;
    uint16_t temperatureScale_ = 1;
    uint32_t language_ = 0;
    uint16_t databasePanel_ = 0;
    uint8_t defaultChildState_ = 0;
    double defaultUpperSpec_ = 0;
    double defaultLowerSpec_ = 0;
    uint8_t defaultAlarms_ = 0;
    uint16_t defaultReadingDelay_ = 0;
    std::vector<std::string> recentFiles_;
    bool loaded_ = false; // Load ran: the recent-file changes may save at once

    void SaveRecentFilesChange();
};

} // namespace kx::app
