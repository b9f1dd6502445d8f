#pragma once

#include "platform/SettingsTree.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings store: one root per file, in place of the registry's hives and the profile (INI) files.
// A root named N lives in the file N.settings of the settings folder.
//
// Reading parses the whole file; a missing file reads as empty. A file that is damaged (cut short, not
// in the stored form) or cannot be read is reported through the problem handler and read as empty.
//
// Writing is read-modify-write under an advisory lock on N.settings.lock, so that two processes cannot
// lose each other's changes: the new contents go to N.settings.tmp, are flushed to disk and renamed over
// the file (platform/AtomicFile.h), so a reader (or a writer killed half-way) sees the old or the new
// contents, never a mix; a settings file that is a symbolic link is not replaced. A damaged file is first
// copied aside as N.settings.corrupt.<k> (the first free k), so that nothing it held is lost; a file that
// cannot be read is never replaced.
namespace kx::platform {

// The folder of the settings files: $KESTRALOGIX_CONFIG_DIR when set, else $XDG_CONFIG_HOME/kestralogix,
// else ~/.config/kestralogix. Looked up at every call.
std::string SettingsFolder();

// Receives one message per problem found with a settings file (the same problem with the same file is
// reported once per process). The default handler writes the message to standard error.
using SettingsProblemHandler = void (*)(const std::string& message);
// Installs a handler (null restores the default); answers the previous one.
SettingsProblemHandler SetSettingsProblemHandler(SettingsProblemHandler handler);

class SettingsStore {
public:
    // A root name is made of letters, digits, '.', '-' and '_' and does not start with '.'; a store with any
    // other name reads as empty and cannot be written.
    explicit SettingsStore(std::string rootName) : rootName_(std::move(rootName)) {}

    // The machine-wide settings (the library's options, comm profiles and interface folder).
    static SettingsStore LocalMachine() { return SettingsStore("local-machine"); }
    // The user's own settings (the program's).
    static SettingsStore CurrentUser() { return SettingsStore("current-user"); }
    // A profile file, by its file name: "KXAPI.INI" keeps its sections in KXAPI.INI.settings.
    static SettingsStore ProfileFile(std::string_view fileName) { return SettingsStore(std::string(fileName)); }

    const std::string& RootName() const { return rootName_; }
    std::string FilePath() const;

    // The whole root as stored now.
    SettingsTree Read() const;
    // One value; nothing when the value is missing or of another type.
    std::optional<std::string> ReadText(std::string_view key, std::string_view name) const;
    std::optional<uint32_t> ReadNumber(std::string_view key, std::string_view name) const;
    std::optional<std::vector<uint8_t>> ReadBinary(std::string_view key, std::string_view name) const;

    // Applies the change to the stored contents and writes them back, all under the lock. False when
    // the root cannot be written; the file then holds what it held before.
    bool Update(const std::function<void(SettingsTree&)>& change);
    bool WriteValue(std::string_view key, std::string_view name, SettingsValue value);

private:
    bool HasValidName() const;

    std::string rootName_;
};

} // namespace kx::platform
