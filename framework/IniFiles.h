#pragma once

#include "framework/Exception.h"
#include "framework/Persistent.h"

#include <cstdint>
#include <memory>
#include <string>

// Settings kept as sections of named text values, in two places:
//
// - RegIniFile: the registry's view as an INI file. A root key (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE) is
//   one root of the settings store (platform/SettingsStore.h: "current-user", "local-machine"); below the
//   opened key, a section is the sub-key "<Key>\<Section>" and an item the value of that name. Values are
//   read as text; a value stored as a number reads as its decimal text.
// - IniFile: an INI file. A name without a folder is a root of the settings folder, as the library's profile
//   files are ("Meter.INI" is kept in Meter.INI.settings, key "<Section>"); a name with a folder is a real
//   INI text file there (platform/IniFile.h).
//
// Both read the stored values when made (and when a key is opened) and see their own writes at once. Writes
// are held and reach the file together, in one locked update, at UpdateFile (and CloseKey), so that many
// values cost one file write; a write that fails raises ESettingsError there, naming the file, and the file
// keeps what it held. Destroying an object with writes still held writes them and reports a failure through
// the debug output (a destructor cannot raise). A file that cannot be read reads as empty and is never
// overwritten: UpdateFile raises instead.
namespace kx::fw {

using HKEY = uint32_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

// A settings file that cannot be written, or a key or section name that cannot address a value (an empty
// name between backslashes). The message names the file or the key.
class ESettingsError : public Exception {
public:
    using Exception::Exception;
};

class RegIniFile : public Object {
public:
    // Opens FileName as a key below HKEY_CURRENT_USER (created when missing).
    explicit RegIniFile(const std::string& fileName);
    ~RegIniFile() override;
    RegIniFile(const RegIniFile&) = delete;
    RegIniFile& operator=(const RegIniFile&) = delete;

    HKEY RootKey() const { return rootKey_; }
    // Closes the open key (writing what is held) and selects another root; an unknown root raises.
    void SetRootKey(HKEY root);
    // Opens Key below the root (leading and trailing backslashes ignored). With CanCreate a missing key is
    // opened as new (created on the first write); without it a missing key is not opened: false.
    bool OpenKey(const std::string& key, bool canCreate);
    // Writes what is held and closes the key; reads then give their defaults and writes raise.
    void CloseKey();
    const std::string& CurrentPath() const { return currentPath_; }

    std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue);
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    // Deletes the sub-key Section with its values (and its own sub-keys).
    void EraseSection(const std::string& section);
    // Writes what is held now, in one locked update.
    void UpdateFile();
    // How many times this object has written its file (a test and benchmark figure).
    int FileWrites() const { return fileWrites_; }

private:
    struct Pending;
    HKEY rootKey_ = HKEY_CURRENT_USER;
    std::string currentPath_;
    bool keyOpen_ = false;
    std::unique_ptr<Pending> pending_;
    int fileWrites_ = 0;
};

class IniFile : public Object {
public:
    explicit IniFile(const std::string& fileName);
    ~IniFile() override;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& FileName() const { return fileName_; }
    // The file the values are kept in: the settings-store file or the INI file itself.
    std::string FilePath() const;

    std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue);
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    // Removes the section's items; other sections, also those whose names begin with this one's followed by
    // a backslash, stay.
    void EraseSection(const std::string& section);
    void UpdateFile();
    int FileWrites() const { return fileWrites_; }

private:
    struct Pending;
    std::string fileName_;
    std::unique_ptr<Pending> pending_;
    int fileWrites_ = 0;
};

} // namespace kx::fw
