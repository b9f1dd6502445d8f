#pragma once

#include "platform/SettingsTree.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A key of the library's settings under the product line's root in the machine-wide settings store.
//
// A key opened for reading takes the key's values once, at Open. A key opened for writing collects its
// writes and stores them together when it is closed; when the machine-wide settings cannot be written,
// they go to the product line's profile file instead (section: the sub-key; numbers as decimal text).
namespace kx {

class RegistryKey {
public:
    static constexpr uint32_t kRead = 0x20019;
    static constexpr uint32_t kWrite = 0x20006;

    RegistryKey() = default;
    // Closes the key; collected writes that could not be stored are dropped (check Close to know).
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Closes a previous key and opens "<root>\<subKey>", or the root itself for a null or empty sub-key.
    // For reading answers whether the key exists; for writing it always opens.
    bool Open(const char* subKey, uint32_t access);

    // The stored text when it is a text and fits in size - 1 characters, else the default (cut to fit);
    // answers the length copied. Nothing is copied into a null buffer or one of size 0.
    uint32_t ReadString(const char* value, char* buffer, uint32_t size, const char* defaultText) const;
    // The stored number, else the default.
    uint32_t ReadNumber(const char* value, uint32_t defaultValue) const;
    // 1 for the text "Yes", 0 for "No", else the default.
    uint32_t ReadYesNo(const char* value, uint32_t defaultValue) const;

    // Ignored unless the key is open for writing.
    void WriteString(const char* value, const char* text);
    void WriteNumber(const char* value, uint32_t number);
    void WriteYesNo(const char* value, bool flag);

    // Stores the collected writes and closes the key. Answers whether they were stored (true when there
    // were none).
    bool Close();

private:
    const platform::SettingsValue* Find(const char* value) const;
    void Collect(const char* value, platform::SettingsValue stored);

    std::string path_;
    std::string section_;
    bool open_ = false;
    bool writing_ = false;
    platform::SettingsTree::Values values_;
    std::vector<std::pair<std::string, platform::SettingsValue>> pending_;
};

} // namespace kx
