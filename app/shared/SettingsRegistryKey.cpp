/*
 * Gives access to one section of the settings, through either a store or a tree in memory. Opening
 * builds and checks the full key, then keeps it with the granted access; queries, writes and
 * deletions test that state first and refuse when it does not allow them. A non-null tree_ decides
 * the route in each of them, so a new operation must make the same choice.
 */
#include "app/shared/SettingsRegistryKey.h"

#include "framework/Application.h"

#include <filesystem>
#include <utility>
#include <variant>

namespace kx::app {

namespace {

// The product path a key is filed under: the one given, or the running program's base name.
std::string ProductPathOrProgramName(const std::string& productPath) {
    if (!productPath.empty()) {
        return productPath;
    }
    // Only the last extension goes: "/opt/kx/prog.exe" gives "prog".
    return std::filesystem::path(fw::ProgramPath()).stem().string();
}

} // namespace

SettingsRegistryKey::SettingsRegistryKey(const std::string& productPath, const std::string& section, uint32_t access,
                                         platform::SettingsStore root)
    : root_(std::move(root)), productPath_(ProductPathOrProgramName(productPath)) {
    // A constructor cannot return the outcome, so a caller learns from IsOpen whether the section
    // was opened.
    OpenSection(section, access);
}

SettingsRegistryKey::SettingsRegistryKey(const std::string& productPath, const std::string& section, uint32_t access,
                                         platform::SettingsTree& tree)
    : root_(platform::SettingsStore::CurrentUser()), tree_(&tree), productPath_(ProductPathOrProgramName(productPath)) {
    OpenSection(section, access);
}

bool SettingsRegistryKey::OpenSection(const std::string& section, uint32_t access) {
    // Closing first means a failed open leaves the key closed, not still on the previous section.
    Close();
    std::string key = "Software\\" + productPath_ + "\\" + section;
    if (!platform::SettingsTree::IsValidKeyPath(key)) {
        return false;
    }
    if ((access & kWrite) == 0) {
        // Reading alone opens only what is there, as a registry key must exist to be opened for reading.
        const bool exists = tree_ != nullptr ? tree_->HasKey(key) : root_.Read().HasKey(key);
        if (!exists) {
            return false;
        }
    }
    key_ = std::move(key);
    access_ = access;
    open_ = true;
    return true;
}

void SettingsRegistryKey::Close() {
    key_.clear();
    access_ = 0;
    open_ = false;
}

bool SettingsRegistryKey::IsOpen() const {
    return open_;
}

std::optional<std::string> SettingsRegistryKey::QueryText(const std::string& name, size_t capacity) const {
    // Refusing a capacity of 0 keeps capacity - 1 below from wrapping to a huge value.
    if (!open_ || (access_ & kRead) == 0 || capacity == 0) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (tree_ != nullptr) {
        if (const auto* value = tree_->FindValue(key_, name)) {
            if (const auto* stored = std::get_if<std::string>(value)) {
                text = *stored;
            }
        }
    } else {
        text = root_.ReadText(key_, name);
    }
    // One place is kept back from the capacity, so 128 yields at most 127 characters; longer text
    // is cut, not refused.
    if (text && text->size() > capacity - 1) {
        text->resize(capacity - 1);
    }
    return text;
}

uint32_t SettingsRegistryKey::QueryNumber(const std::string& name, uint32_t defaultValue) const {
    if (!open_ || (access_ & kRead) == 0) {
        return defaultValue;
    }
    if (tree_ != nullptr) {
        if (const auto* value = tree_->FindValue(key_, name)) {
            // A value stored as text gives a null pointer here and so falls through to the
            // default.
            if (const auto* number = std::get_if<uint32_t>(value)) {
                return *number;
            }
        }
        return defaultValue;
    }
    return root_.ReadNumber(key_, name).value_or(defaultValue);
}

bool SettingsRegistryKey::SetText(const std::string& name, const std::string& value) {
    return Write(name, value);
}

bool SettingsRegistryKey::SetNumber(const std::string& name, uint32_t value) {
    return Write(name, value);
}

// The argument's type picks the kind stored: SetText passes a string, SetNumber a uint32_t, which
// are the types the queries look for. Read access is not needed.
bool SettingsRegistryKey::Write(const std::string& name, platform::SettingsValue value) {
    if (!open_ || (access_ & kWrite) == 0) {
        return false;
    }
    if (tree_ != nullptr) {
        return tree_->SetValue(key_, name, std::move(value));
    }
    return root_.WriteValue(key_, name, std::move(value));
}

bool SettingsRegistryKey::DeleteValue(const std::string& name) {
    if (!open_ || (access_ & kWrite) == 0) {
        return false;
    }
    if (tree_ != nullptr) {
        return tree_->DeleteValue(key_, name);
    }
    // The update reports on the file, the flag on whether the tree deleted the value. Success
    // needs both, so a missing value does not pass for a deletion merely because the update
    // succeeded.
    bool deleted = false;
    const bool written = root_.Update([&](platform::SettingsTree& tree) { deleted = tree.DeleteValue(key_, name); });
    return written && deleted;
}

} // namespace kx::app
