#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The process-wide list of named connection interfaces (a named serial connection is accepted only when
// its name is listed) and the interface folder, kept as "RegIFacePath" in the key "Interface" of the
// product line's settings root.
namespace kx {

class InterfaceRegistry {
public:
    // Appends an entry (names may repeat); false for a null or empty name.
    bool Add(const char* name, const char* text);
    // True when an entry's name equals the name exactly; false for a null or empty name.
    bool IsRegisteredInterfaceName(const char* name) const;
    size_t Count() const;
    void Clear();

private:
    struct Entry {
        std::string name;
        std::string text;
    };
    // The list is process-wide: callers on several threads may add and look up at once.
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// The one list: empty when the library is loaded, emptied when it is unloaded.
InterfaceRegistry& GetInterfaceRegistry();

constexpr size_t kMaxInterfaceFolderLength = 260;

// "RegIFacePath"; when empty, "InstallDir" of the same key; when that is empty too, the settings folder.
std::string GetInterfaceFolder();
// The folder followed directly by the product line's interface base name and ".ifr" (no separator is
// put in between: a folder is stored with its trailing '/').
std::string GetInterfaceFilePath();
// Stores the folder as "RegIFacePath"; a null or empty folder stores the default folder ("InstallDir" of
// the key, else the settings folder). False for a folder longer than 260 characters (nothing written) and
// when the value could not be stored.
bool SetInterfaceFolder(const char* folder);

} // namespace kx
