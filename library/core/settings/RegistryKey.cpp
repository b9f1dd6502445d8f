/*
 * Gives access to one settings key at a time, in one of two modes. Opened for reading, it copies
 * the key's values and answers the reads from that copy, so later changes to the store show only
 * after another Open. Opened for writing, it queues values and leaves the store alone until Close,
 * which hands them over in a single update and turns to the profile file if that fails. Close also
 * resets the object, so it can be opened again.
 */
#include "core/settings/RegistryKey.h"

#include "core/settings/ProductLines.h"
#include "platform/SettingsStore.h"

#include <cstring>

namespace kx {

namespace {

// Cuts the text to size - 1 characters and terminates it: "abcdef" into a buffer of 4 leaves "abc"
// and answers 3. A null text counts as empty.
uint32_t CopyText(const char* text, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (text == nullptr) {
        text = "";
    }
    size_t length = std::strlen(text);
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

// What a value becomes in a profile file, where every value is text.
std::string AsProfileText(const platform::SettingsValue& value) {
    if (const auto* number = std::get_if<uint32_t>(&value)) {
        return std::to_string(*number);
    }
    // The write methods queue only numbers and texts, so a value that is not a number is a text
    // here.
    return std::get<std::string>(value);
}

} // namespace

RegistryKey::~RegistryKey() {
    try {
        Close();
    } catch (...) {
        // Out of memory while storing: a destructor has no way to report it.
    }
}

bool RegistryKey::Open(const char* subKey, uint32_t access) {
    // Must come first: writes still queued belong to the old path, which is replaced below.
    Close();
    const std::string root = GetRegistryRoot();
    const bool hasSubKey = subKey != nullptr && subKey[0] != '\0';
    path_ = hasSubKey ? root + '\\' + subKey : root;
    // For the sub-key "Options" the path is the root, a backslash and "Options", while the profile
    // section is just "Options". The root itself uses its full name as the section.
    section_ = hasSubKey ? subKey : root;
    // After a refused path the key stays closed: reads give their defaults and writes are ignored.
    if (!platform::SettingsTree::IsValidKeyPath(path_)) {
        return false;
    }
    if (access == kWrite) {
        writing_ = true;
        open_ = true;
        return true;
    }
    const platform::SettingsTree tree = platform::SettingsStore::LocalMachine().Read();
    open_ = tree.HasKey(path_);
    if (const auto* values = tree.FindKey(path_)) {
        values_ = *values;
    }
    return open_;
}

// The pointer leads into values_ and holds only until the next Open or Close.
const platform::SettingsValue* RegistryKey::Find(const char* value) const {
    if (!open_ || value == nullptr) {
        return nullptr;
    }
    const auto found = values_.find(value);
    return found == values_.end() ? nullptr : &found->second;
}

uint32_t RegistryKey::ReadString(const char* value, char* buffer, uint32_t size, const char* defaultText) const {
    if (const auto* stored = Find(value)) {
        const auto* text = std::get_if<std::string>(stored);
        // A text that is too long is refused, not cut, so half a path is never taken for a stored
        // one. A text with an embedded NUL is refused because the copy would end there.
        if (text != nullptr && text->find('\0') == std::string::npos && text->size() < size) {
            return CopyText(text->c_str(), buffer, size);
        }
    }
    return CopyText(defaultText, buffer, size);
}

uint32_t RegistryKey::ReadNumber(const char* value, uint32_t defaultValue) const {
    if (const auto* stored = Find(value)) {
        if (const auto* number = std::get_if<uint32_t>(stored)) {
            return *number;
        }
    }
    return defaultValue;
}

uint32_t RegistryKey::ReadYesNo(const char* value, uint32_t defaultValue) const {
    if (const auto* stored = Find(value)) {
        if (const auto* text = std::get_if<std::string>(stored)) {
            // The match is exact: "yes" or "YES" gives the default.
            if (*text == "Yes") {
                return 1;
            }
            if (*text == "No") {
                return 0;
            }
        }
    }
    return defaultValue;
}

void RegistryKey::Collect(const char* value, platform::SettingsValue stored) {
    if (writing_ && value != nullptr) {
        pending_.emplace_back(value, std::move(stored));
    }
}

void RegistryKey::WriteString(const char* value, const char* text) {
    Collect(value, std::string(text != nullptr ? text : ""));
}

void RegistryKey::WriteNumber(const char* value, uint32_t number) {
    Collect(value, number);
}

void RegistryKey::WriteYesNo(const char* value, bool flag) {
    Collect(value, std::string(flag ? "Yes" : "No"));
}

bool RegistryKey::Close() {
    bool stored = true;
    // Without queued writes the store is not touched and the answer is true, also for a key opened
    // for reading.
    if (writing_ && !pending_.empty()) {
        stored = platform::SettingsStore::LocalMachine().Update([&](platform::SettingsTree& tree) {
            for (const auto& [name, value] : pending_) {
                tree.SetValue(path_, name, value);
            }
        });
        // From here the answer is that of the profile file, so true can also mean that the values
        // went there.
        if (!stored) {
            stored = platform::SettingsStore::ProfileFile(GetIniFileName()).Update([&](platform::SettingsTree& tree) {
                for (const auto& [name, value] : pending_) {
                    tree.SetValue(section_, name, AsProfileText(value));
                }
            });
        }
    }
    path_.clear();
    section_.clear();
    open_ = false;
    writing_ = false;
    values_.clear();
    pending_.clear();
    return stored;
}

} // namespace kx
