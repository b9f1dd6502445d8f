// The settings file parser: any bytes are refused or give a tree that writes back to a text which reads
// back as the same tree and writes back unchanged.
#include "platform/SettingsTree.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::platform::SettingsTree;
    std::string problem;
    const auto tree = SettingsTree::Parse(std::string_view(reinterpret_cast<const char*>(data), size), problem);
    if (!tree) {
        if (problem.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string stored = tree->Serialize();
    const auto again = SettingsTree::Parse(stored, problem);
    if (!again || !(*again == *tree) || again->Serialize() != stored) {
        std::abort();
    }
    for (const std::string& key : tree->SubKeyNames("")) {
        tree->HasKey(key);
        tree->ValueNames(key);
    }
    return 0;
}
