#pragma once

#include "platform/SettingsStore.h"
#include "platform/SettingsTree.h"

#include <cstdint>
#include <optional>
#include <string>

// One section of the program's settings: the key "Software\<product path>\<section>" of a settings root (the
// current user's by default). Texts are stored as text and numbers (the DWORD values) as numbers. A key that
// cannot be read answers every query with its default; a write that cannot be stored does nothing.
//
// A key reaches its root in one of two ways. Over a store, every query reads the store's file and every write
// is one update of it. Over a tree held in memory, queries and writes only touch that tree: this is how a
// caller reads many values from one snapshot (SettingsStore::Read) or writes many values as one update of the
// file (inside SettingsStore::Update), so that the file holds all of them or none.
namespace kx::app {

class SettingsRegistryKey {
public:
    // Queries need kRead, writes and deletions kWrite.
    enum Access : uint32_t { kRead = 1, kWrite = 2 };

    // productPath "Plexanova\Kestralogix"; empty means the program file's base name (without its folder and
    // extension).
    SettingsRegistryKey(const std::string& productPath, const std::string& section, uint32_t access,
                        platform::SettingsStore root = platform::SettingsStore::CurrentUser());
    // The same key in a tree held in memory; the tree must outlive the key.
    SettingsRegistryKey(const std::string& productPath, const std::string& section, uint32_t access,
                        platform::SettingsTree& tree);

    // Closes the current section and opens another. Opening for reading alone fails when the section holds
    // nothing; with write access the section is made by the first write. Always false for a section or
    // product path that cannot name a key (empty, or with an empty name between backslashes).
    bool OpenSection(const std::string& section, uint32_t access);
    void Close();
    bool IsOpen() const;
    // The full key of the open section ("Software\Plexanova\Kestralogix\MainForm").
    const std::string& KeyName() const { return key_; }

    // The value as text, at most capacity - 1 characters; nothing when it is missing or not text.
    std::optional<std::string> QueryText(const std::string& name, size_t capacity) const;
    // The number; the default when it is missing or not a number.
    uint32_t QueryNumber(const std::string& name, uint32_t defaultValue) const;
    bool SetText(const std::string& name, const std::string& value);
    bool SetNumber(const std::string& name, uint32_t value);
    bool DeleteValue(const std::string& name);

private:
    bool Write(const std::string& name, platform::SettingsValue value);

    platform::SettingsStore root_;
    platform::SettingsTree* tree_ = nullptr; // null: the store's file itself
    std::string productPath_;
    std::string key_;
    uint32_t access_ = 0;
    bool open_ = false;
};

} // namespace kx::app
