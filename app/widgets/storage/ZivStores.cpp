#include "app/widgets/storage/ZivStores.h"

#include "framework/Application.h"

#include <string_view>

namespace kx::widgets {
namespace {

// This system's folder separator.
constexpr char kFolderSeparator = '/';

// The file part of a path: what follows its last folder separator.
std::string FileNamePart(const std::string& path) {
    const auto slash = path.rfind(kFolderSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part of a path, without the separator that ends it ("" for a bare file name; "/" stays "/").
std::string FolderPart(const std::string& path) {
    const auto slash = path.rfind(kFolderSeparator);
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string(1, kFolderSeparator) : path.substr(0, slash);
}

// The path with the extension of its file part (from its last '.') replaced by Extension; a file part
// without a '.' gets Extension added.
std::string ChangeExtension(const std::string& path, std::string_view extension) {
    const auto slash = path.rfind(kFolderSeparator);
    const auto dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + std::string(extension);
}

// The error for a write or erasure on a store whose medium is not open: every caller brackets its work
// with Open and Close, so this is a caller's mistake, not a value to lose silently.
[[noreturn]] void RaiseNotOpen() {
    throw fw::ESettingsError("The settings store is not open");
}

} // namespace

// ---- Registry store ----

TZivRegistryStore::TZivRegistryStore(fw::Component* owner) : TZivAbstractStore(owner) {}

TZivRegistryStore::~TZivRegistryStore() = default;

std::string TZivRegistryStore::GetKeyName() const {
    if (!keyName_.empty() || Designing()) {
        return keyName_;
    }
    // The program's own key: its file name with the extension and the folder taken off.
    return "Software\\" + FileNamePart(ChangeExtension(fw::ProgramPath(), ""));
}

void TZivRegistryStore::SetKeyName(const std::string& value) {
    if (value == keyName_) {
        return;
    }
    // The key is always below the root: backslashes at either end address nothing and are dropped;
    // those between key names stay.
    const auto first = value.find_first_not_of('\\');
    if (first == std::string::npos) {
        keyName_.clear();
        return;
    }
    const auto last = value.find_last_not_of('\\');
    keyName_ = value.substr(first, last - first + 1);
}

void TZivRegistryStore::DoOpen() {
    const std::string keyName = GetKeyName();
    // The object opens its key below the current user's root when made; that key is closed again so that
    // the key is opened below the chosen root, created when missing. The object is kept only once it is
    // open, so a failed open leaves the store without one.
    auto object = std::make_unique<fw::RegIniFile>(keyName);
    object->CloseKey();
    object->SetRootKey(registryRoot_ == TZivRegistryRoot::rrLocalMachine ? fw::HKEY_LOCAL_MACHINE
                                                                         : fw::HKEY_CURRENT_USER);
    object->OpenKey(keyName, true);
    regIniFile_ = std::move(object);
}

void TZivRegistryStore::DoClose() {
    // A close at count 0 comes again after the last one: with no object there is nothing to close. The
    // object leaves the store before its key is closed, so that it is freed, and the store ends closed,
    // also when writing the held values raises.
    if (!regIniFile_) {
        return;
    }
    const std::unique_ptr<fw::RegIniFile> object = std::move(regIniFile_);
    object->CloseKey();
}

std::string TZivRegistryStore::ReadString(const std::string& section, const std::string& item,
                                          const std::string& defaultValue) {
    return regIniFile_ ? regIniFile_->ReadString(section, item, defaultValue) : defaultValue;
}

void TZivRegistryStore::WriteString(const std::string& section, const std::string& item, const std::string& value) {
    if (!regIniFile_) {
        RaiseNotOpen();
    }
    regIniFile_->WriteString(section, item, value);
}

void TZivRegistryStore::EraseSection(const std::string& section) {
    if (!regIniFile_) {
        RaiseNotOpen();
    }
    regIniFile_->EraseSection(section);
}

// ---- INI file store ----

TZivIniFileStore::TZivIniFileStore(fw::Component* owner) : TZivAbstractStore(owner) {}

TZivIniFileStore::~TZivIniFileStore() = default;

std::string TZivIniFileStore::GetIniFileName() const {
    if (Designing()) {
        return iniFileName_;
    }
    std::string name = iniFileName_;
    if (name.empty()) {
        name = ChangeExtension(FileNamePart(fw::ProgramPath()), ".INI");
    }
    // A name with a point anywhere in it (folder included) is taken as it is.
    if (name.find('.') == std::string::npos) {
        name += ".INI";
    }
    return name;
}

void TZivIniFileStore::DoOpen() {
    std::string name = GetIniFileName();
    if (useExeDir_) {
        std::string folder = FolderPart(fw::ProgramPath());
        if (!folder.empty() && folder.back() != kFolderSeparator) {
            folder += kFolderSeparator;
        }
        name = folder + FileNamePart(name);
    }
    iniFile_ = std::make_unique<fw::IniFile>(name);
}

void TZivIniFileStore::DoClose() {
    // As for the registry store: nothing to do without an object, and the object is freed also when
    // writing the held values raises.
    if (!iniFile_) {
        return;
    }
    const std::unique_ptr<fw::IniFile> object = std::move(iniFile_);
    object->UpdateFile();
}

std::string TZivIniFileStore::ReadString(const std::string& section, const std::string& item,
                                         const std::string& defaultValue) {
    return iniFile_ ? iniFile_->ReadString(section, item, defaultValue) : defaultValue;
}

void TZivIniFileStore::WriteString(const std::string& section, const std::string& item, const std::string& value) {
    if (!iniFile_) {
        RaiseNotOpen();
    }
    iniFile_->WriteString(section, item, value);
}

void TZivIniFileStore::EraseSection(const std::string& section) {
    if (!iniFile_) {
        RaiseNotOpen();
    }
    iniFile_->EraseSection(section);
}

// ---- Virtual store ----

TZivVirtualStore::TZivVirtualStore(fw::Component* owner) : TZivAbstractStore(owner) {}

TZivVirtualStore::~TZivVirtualStore() = default;

void TZivVirtualStore::DoOpen() {
    if (OnOpenStore) {
        OnOpenStore(this);
    }
}

void TZivVirtualStore::DoClose() {
    if (OnCloseStore) {
        OnCloseStore(this);
    }
}

std::string TZivVirtualStore::ReadString(const std::string& section, const std::string& item,
                                         const std::string& defaultValue) {
    // The handler starts from the default: one that leaves the value alone answers the default.
    std::string value = defaultValue;
    if (OnReadString) {
        OnReadString(section, item, value);
    }
    return value;
}

void TZivVirtualStore::WriteString(const std::string& section, const std::string& item, const std::string& value) {
    if (OnWriteString) {
        OnWriteString(section, item, value);
    }
}

void TZivVirtualStore::EraseSection(const std::string& section) {
    if (OnEraseSection) {
        OnEraseSection(section);
    }
}

} // namespace kx::widgets
