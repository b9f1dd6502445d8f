#pragma once

#include "app/widgets/storage/ZivAbstractStore.h"
#include "framework/IniFiles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The places a settings store keeps its values: the registry (the settings store's current-user and
// local-machine roots), an INI file, or the owner's event handlers.
namespace kx::widgets {

enum class TZivRegistryRoot : uint8_t { rrCurrentUser, rrLocalMachine };

// Keeps the values below KeyName in a registry root: a section is a sub-key, an item a value name.
class TZivRegistryStore : public TZivAbstractStore {
public:
    explicit TZivRegistryStore(fw::Component* owner);
    ~TZivRegistryStore() override;

    // The stored key name; when it is empty at run time, "Software\" and the program's file name without
    // folder and extension.
    std::string GetKeyName() const;
    // Stores the name with its leading and trailing backslashes removed.
    void SetKeyName(const std::string& value);
    TZivRegistryRoot RegistryRoot() const { return registryRoot_; }
    void SetRegistryRoot(TZivRegistryRoot root) { registryRoot_ = root; }

    std::string ReadString(const std::string& section, const std::string& item,
                           const std::string& defaultValue) override;
    void WriteString(const std::string& section, const std::string& item, const std::string& value) override;
    void EraseSection(const std::string& section) override;

    // The registry object while the store is open (null while closed).
    fw::RegIniFile* RegIniFile() const { return regIniFile_.get(); }

protected:
    void DoOpen() override;
    void DoClose() override;

private:
    std::string keyName_;
    TZivRegistryRoot registryRoot_ = TZivRegistryRoot::rrCurrentUser;
    std::unique_ptr<fw::RegIniFile> regIniFile_;
};

// Keeps the values in an INI file.
class TZivIniFileStore : public TZivAbstractStore {
public:
    explicit TZivIniFileStore(fw::Component* owner);
    ~TZivIniFileStore() override;

    // The stored name; when empty at run time, the program's file name with the extension ".INI"; at run
    // time a name holding no "." at all gets ".INI" appended.
    std::string GetIniFileName() const;
    void SetIniFileName(const std::string& value) { iniFileName_ = value; }
    bool UseExeDir() const { return useExeDir_; }
    void SetUseExeDir(bool useExeDir) { useExeDir_ = useExeDir; }

    std::string ReadString(const std::string& section, const std::string& item,
                           const std::string& defaultValue) override;
    void WriteString(const std::string& section, const std::string& item, const std::string& value) override;
    void EraseSection(const std::string& section) override;

    fw::IniFile* IniFile() const { return iniFile_.get(); }

protected:
    void DoOpen() override;
    void DoClose() override;

private:
    std::string iniFileName_;
    bool useExeDir_ = false;
    std::unique_ptr<fw::IniFile> iniFile_;
};

using TZivReadStrEvent = std::function<void(const std::string& section, const std::string& item, std::string& value)>;
using TZivWriteStrEvent =
    std::function<void(const std::string& section, const std::string& item, const std::string& value)>;
using TZivEraseSectEvent = std::function<void(const std::string& section)>;

// Hands every operation to the owner's handlers; without handlers, reads give their defaults and writes
// and erasures do nothing.
class TZivVirtualStore : public TZivAbstractStore {
public:
    explicit TZivVirtualStore(fw::Component* owner);
    ~TZivVirtualStore() override;

    std::string ReadString(const std::string& section, const std::string& item,
                           const std::string& defaultValue) override;
    void WriteString(const std::string& section, const std::string& item, const std::string& value) override;
    void EraseSection(const std::string& section) override;

    fw::NotifyEvent OnOpenStore;
    fw::NotifyEvent OnCloseStore;
    TZivReadStrEvent OnReadString;
    TZivWriteStrEvent OnWriteString;
    TZivEraseSectEvent OnEraseSection;

protected:
    void DoOpen() override;
    void DoClose() override;
};

} // namespace kx::widgets
