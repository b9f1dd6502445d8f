#include "framework/IniFiles.h"

#include "framework/Application.h"
#include "platform/IniFile.h"
#include "platform/SettingsStore.h"
#include "platform/SettingsTree.h"

#include <functional>
#include <string_view>
#include <variant>
#include <vector>

namespace kx::fw {

namespace {

using platform::IniDocument;
using platform::SettingsStore;
using platform::SettingsTree;
using platform::SettingsValue;
using platform::TrimIniBlanks;

std::string RootKeyName(HKEY root) {
    return root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

SettingsStore StoreOfRoot(HKEY root) {
    return root == HKEY_LOCAL_MACHINE ? SettingsStore::LocalMachine() : SettingsStore::CurrentUser();
}

// Drops the backslashes at both ends: "\Software\Meter\" opens the same key as "Software\Meter".
std::string TrimBackslashes(std::string_view key) {
    while (!key.empty() && key.front() == '\\') {
        key.remove_prefix(1);
    }
    while (!key.empty() && key.back() == '\\') {
        key.remove_suffix(1);
    }
    return std::string(key);
}

// A stored value as the text a reader gets: texts as they are, numbers in decimal; binary values have no text.
std::optional<std::string> ValueText(const SettingsValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(value)) {
        return *text;
    }
    if (const auto* number = std::get_if<uint32_t>(value)) {
        return std::to_string(*number);
    }
    return std::nullopt;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// What an INI text file can hold: a section name that fits between "[" and "]", an item name that is not taken
// for a section, a comment or a value, and texts that stay on one line. The names are judged as the file will
// hold them, without their surrounding blanks: " [A]" would be written as the line "[A]=...", a section header.
bool IsWritableIniSection(std::string_view section) {
    section = TrimIniBlanks(section);
    return !section.empty() && section.find(']') == std::string_view::npos && !HasLineBreak(section);
}

bool IsWritableIniItem(std::string_view item) {
    item = TrimIniBlanks(item);
    return !item.empty() && item.find('=') == std::string_view::npos && !HasLineBreak(item) && item.front() != '[' &&
           item.front() != ';' && item.front() != '#';
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// RegIniFile

// The root as read when the key was opened, with the changes held since applied to it, and those changes in the
// order they were made, to be applied again to the root as stored when the file is written.
struct RegIniFile::Pending {
    SettingsTree view;
    std::vector<std::function<void(SettingsTree&)>> changes;
};

RegIniFile::RegIniFile(const std::string& fileName) : pending_(std::make_unique<Pending>()) {
    OpenKey(fileName, true);
}

RegIniFile::~RegIniFile() {
    if (pending_->changes.empty()) {
        return;
    }
    try {
        UpdateFile();
    } catch (const std::exception& error) {
        OutputDebugString(error.what());
    }
}

void RegIniFile::SetRootKey(HKEY root) {
    if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) {
        throw ESettingsError("Unknown settings root key " + std::to_string(root));
    }
    CloseKey();
    rootKey_ = root;
}

bool RegIniFile::OpenKey(const std::string& key, bool canCreate) {
    if (keyOpen_) {
        CloseKey();
    }
    const std::string path = TrimBackslashes(key);
    SettingsTree tree = StoreOfRoot(rootKey_).Read();
    if (!canCreate && !path.empty() && !tree.HasKey(path)) {
        return false;
    }
    pending_->view = std::move(tree);
    pending_->changes.clear();
    currentPath_ = path;
    keyOpen_ = true;
    return true;
}

void RegIniFile::CloseKey() {
    if (!keyOpen_) {
        return;
    }
    // The key ends closed even when the write fails; the failure still reaches the caller.
    struct CloseAtEnd {
        RegIniFile& file;
        ~CloseAtEnd() {
            file.pending_->changes.clear();
            file.pending_->view = {};
            file.keyOpen_ = false;
        }
    } closeAtEnd{*this};
    UpdateFile();
}

namespace {

// The settings key a section of the opened key names: the key itself for an empty section.
std::string SectionKey(const std::string& openKey, const std::string& section) {
    if (section.empty()) {
        return openKey;
    }
    return openKey.empty() ? section : openKey + '\\' + section;
}

} // namespace

std::string RegIniFile::ReadString(const std::string& section, const std::string& ident,
                                   const std::string& defaultValue) {
    if (!keyOpen_) {
        return defaultValue;
    }
    const std::string key = SectionKey(currentPath_, section);
    if (!SettingsTree::IsValidKeyPath(key)) {
        return defaultValue;
    }
    return ValueText(pending_->view.FindValue(key, ident)).value_or(defaultValue);
}

void RegIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    if (!keyOpen_) {
        throw ESettingsError("No settings key is open to write \"" + ident + "\" in");
    }
    const std::string key = SectionKey(currentPath_, section);
    if (!SettingsTree::IsValidKeyPath(key)) {
        throw ESettingsError("The settings key \"" + RootKeyName(rootKey_) + '\\' + key +
                             "\" cannot be written: it holds an empty name");
    }
    auto change = [key, ident, value](SettingsTree& tree) { tree.SetValue(key, ident, value); };
    change(pending_->view);
    pending_->changes.push_back(std::move(change));
}

void RegIniFile::EraseSection(const std::string& section) {
    if (!keyOpen_) {
        throw ESettingsError("No settings key is open to erase \"" + section + "\" in");
    }
    const std::string key = SectionKey(currentPath_, section);
    if (!SettingsTree::IsValidKeyPath(key)) {
        throw ESettingsError("The settings key \"" + RootKeyName(rootKey_) + '\\' + key +
                             "\" cannot be erased: it holds an empty name");
    }
    auto change = [key](SettingsTree& tree) { tree.DeleteKey(key); };
    change(pending_->view);
    pending_->changes.push_back(std::move(change));
}

void RegIniFile::UpdateFile() {
    if (pending_->changes.empty()) {
        return;
    }
    SettingsStore store = StoreOfRoot(rootKey_);
    SettingsTree written;
    // Only the changes held are applied, to the root as stored now: another writer's values in other keys stay.
    const bool ok = store.Update([&](SettingsTree& tree) {
        for (const auto& change : pending_->changes) {
            change(tree);
        }
        written = tree;
    });
    if (!ok) {
        throw ESettingsError("The settings file " + store.FilePath() + " cannot be written; it keeps what it held");
    }
    ++fileWrites_;
    pending_->changes.clear();
    pending_->view = std::move(written);
}

// ---------------------------------------------------------------------------------------------------------------
// IniFile

// A name holding a folder is a real INI text file (document); any other name is a root of the settings folder
// (tree). Either way: the values as read with the held changes applied, and the changes to apply again at writing.
struct IniFile::Pending {
    bool realFile = false;
    IniDocument document;
    SettingsTree tree;
    std::vector<std::function<void(IniDocument&)>> documentChanges;
    std::vector<std::function<void(SettingsTree&)>> treeChanges;

    bool Empty() const { return documentChanges.empty() && treeChanges.empty(); }
};

IniFile::IniFile(const std::string& fileName) : fileName_(fileName), pending_(std::make_unique<Pending>()) {
    pending_->realFile = fileName_.find('/') != std::string::npos;
    if (pending_->realFile) {
        platform::IniFile(fileName_).Read(pending_->document);
    } else {
        pending_->tree = SettingsStore::ProfileFile(fileName_).Read();
    }
}

IniFile::~IniFile() {
    if (pending_->Empty()) {
        return;
    }
    try {
        UpdateFile();
    } catch (const std::exception& error) {
        OutputDebugString(error.what());
    }
}

std::string IniFile::FilePath() const {
    return pending_->realFile ? fileName_ : SettingsStore::ProfileFile(fileName_).FilePath();
}

std::string IniFile::ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) {
    if (pending_->realFile) {
        return pending_->document.Read(section, ident).value_or(defaultValue);
    }
    if (!SettingsTree::IsValidKeyPath(section)) {
        return defaultValue;
    }
    return ValueText(pending_->tree.FindValue(section, ident)).value_or(defaultValue);
}

void IniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    if (pending_->realFile) {
        if (!IsWritableIniSection(section) || !IsWritableIniItem(ident) || HasLineBreak(value)) {
            throw ESettingsError("\"[" + section + "] " + ident + "\" cannot be written to " + fileName_ +
                                 ": an INI file cannot hold that name or value");
        }
        auto change = [section, ident, value](IniDocument& document) { document.Write(section, ident, value); };
        change(pending_->document);
        pending_->documentChanges.push_back(std::move(change));
        return;
    }
    if (!SettingsTree::IsValidKeyPath(section)) {
        throw ESettingsError("The section \"" + section + "\" of " + fileName_ +
                             " cannot be written: it holds an empty name");
    }
    auto change = [section, ident, value](SettingsTree& tree) { tree.SetValue(section, ident, value); };
    change(pending_->tree);
    pending_->treeChanges.push_back(std::move(change));
}

void IniFile::EraseSection(const std::string& section) {
    if (pending_->realFile) {
        auto change = [section](IniDocument& document) { document.EraseSection(section); };
        change(pending_->document);
        pending_->documentChanges.push_back(std::move(change));
        return;
    }
    if (!SettingsTree::IsValidKeyPath(section)) {
        throw ESettingsError("The section \"" + section + "\" of " + fileName_ +
                             " cannot be erased: it holds an empty name");
    }
    // An INI section is flat: "[Grid]" and "[Grid\Columns]" are two unrelated sections. In the settings root
    // the second is a sub-key of the first, so only the section's own values go, never its sub-keys.
    auto change = [section](SettingsTree& tree) {
        for (const std::string& name : tree.ValueNames(section)) {
            tree.DeleteValue(section, name);
        }
    };
    change(pending_->tree);
    pending_->treeChanges.push_back(std::move(change));
}

void IniFile::UpdateFile() {
    if (pending_->Empty()) {
        return;
    }
    if (pending_->realFile) {
        IniDocument written;
        std::string errorText;
        const bool ok = platform::IniFile(fileName_).Update(
            [&](IniDocument& document) {
                for (const auto& change : pending_->documentChanges) {
                    change(document);
                }
                written = document;
            },
            &errorText);
        if (!ok) {
            throw ESettingsError(errorText.empty() ? "The INI file " + fileName_ + " cannot be written" : errorText);
        }
        pending_->documentChanges.clear();
        pending_->document = std::move(written);
    } else {
        SettingsStore store = SettingsStore::ProfileFile(fileName_);
        SettingsTree written;
        const bool ok = store.Update([&](SettingsTree& tree) {
            for (const auto& change : pending_->treeChanges) {
                change(tree);
            }
            written = tree;
        });
        if (!ok) {
            throw ESettingsError("The settings file " + store.FilePath() + " cannot be written; it keeps what it held");
        }
        pending_->treeChanges.clear();
        pending_->tree = std::move(written);
    }
    ++fileWrites_;
}

} // namespace kx::fw
