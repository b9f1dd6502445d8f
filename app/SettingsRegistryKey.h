#pragma once

#include "platform/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <string>

// One section of the program's settings: the key "Software\<product path>\<section>" of a settings root (the
// current user's by default). Texts are stored as text and numbers (the DWORD values) as numbers. A key that
// cannot be read answers every query with its default; a write that cannot be stored does nothing.
namespace kx::app {

class SettingsRegistryKey {
public:
    enum Access : uint32_t { kRead = 1, kWrite = 2 };

    // productPath "Plexanova\Kestralogix"; empty means the program file's base name.
    SettingsRegistryKey(const std::string& productPath, const std::string& section, uint32_t access,
                        platform::SettingsStore root = platform::SettingsStore::CurrentUser());

    // Closes the current section and opens another.
    bool OpenSection(const std::string& section, uint32_t access);
    void Close();
    bool IsOpen() const;
    // The full key of the open section ("Software\Plexanova\Kestralogix\MainForm").
    const std::string& KeyName() const { return key_; }

    // The value as text, at most capacity - 1 characters; nothing when it is missing or not text.
    std::optional<std::string> QueryText(const std::string& name, size_t capacity) const;
    uint32_t QueryNumber(const std::string& name, uint32_t defaultValue) const;
    bool SetText(const std::string& name, const std::string& value);
    bool SetNumber(const std::string& name, uint32_t value);
    bool DeleteValue(const std::string& name);

private:
    platform::SettingsStore root_;
    std::string productPath_;
    std::string key_;
    uint32_t access_ = 0;
    bool open_ = false;
};

} // namespace kx::app
