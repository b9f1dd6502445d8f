/*
 * Keeps the process-wide list of interface names behind one mutex, and separately works out where
 * the product line's interface file lives. The list and the folder functions share no state: the
 * folder is read from the settings on each call and not cached. SetInterfaceFolder resolves the
 * folder with a key opened for reading, then stores it through a second key whose Close does the
 * writing.
 */
#include "core/settings/InterfaceRegistry.h"

#include "core/base/UnloadedByHook.h"
#include "core/settings/ProductLines.h"
#include "core/settings/RegistryKey.h"
#include "platform/SettingsStore.h"

#include <cstring>
#include <utility>

namespace kx {

namespace {

// Emptied by the unload hook (Clear leaves no heap block behind), never destroyed by the runtime.
constinit UnloadedByHook<InterfaceRegistry> registry;

constexpr const char* kInterfaceKey = "Interface";

// "InstallDir" of the key, else the settings folder.
std::string DefaultFolder(const RegistryKey& key) {
    // Room for 260 characters and the terminator. A longer stored text does not fit, so ReadString
    // answers the empty default and the settings folder is used.
    char folder[kMaxInterfaceFolderLength + 1];
    if (key.ReadString("InstallDir", folder, sizeof folder, "") > 0) {
        return folder;
    }
    return platform::SettingsFolder();
}

} // namespace

bool InterfaceRegistry::Add(const char* name, const char* text) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    // Built before the lock is taken, so the two strings are copied without holding up other
    // threads.
    Entry entry{name, text != nullptr ? text : ""};
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    return true;
}

bool InterfaceRegistry::IsRegisteredInterfaceName(const char* name) const {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        if (entry.name == name) {
            return true;
        }
    }
    return false;
}

size_t InterfaceRegistry::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void InterfaceRegistry::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    entries_.shrink_to_fit();
}

InterfaceRegistry& GetInterfaceRegistry() {
    return registry.Get();
}

std::string GetInterfaceFolder() {
    RegistryKey key;
    // The answer can be ignored: a key that does not exist holds no values, so both reads come
    // back empty and the settings folder remains.
    key.Open(kInterfaceKey, RegistryKey::kRead);
    char folder[kMaxInterfaceFolderLength + 1];
    if (key.ReadString("RegIFacePath", folder, sizeof folder, "") > 0) {
        return folder;
    }
    return DefaultFolder(key);
}

std::string GetInterfaceFilePath() {
    return GetInterfaceFolder() + GetInterfaceBaseName() + ".ifr";
}

bool SetInterfaceFolder(const char* folder) {
    if (folder != nullptr && std::strlen(folder) > kMaxInterfaceFolderLength) {
        return false;
    }
    std::string stored;
    if (folder != nullptr && folder[0] != '\0') {
        stored = folder;
    } else {
        RegistryKey reader;
        reader.Open(kInterfaceKey, RegistryKey::kRead);
        stored = DefaultFolder(reader);
    }
    RegistryKey key;
    key.Open(kInterfaceKey, RegistryKey::kWrite);
    key.WriteString("RegIFacePath", stored.c_str());
    // The write happens here. Leaving it to the destructor would store the value too, but lose the
    // answer.
    return key.Close();
}

} // namespace kx
