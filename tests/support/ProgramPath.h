#pragma once

// A program path for a test: "Kestralogix" in the given folder, with a copy of a distributor file beside it as
// the program's own "Kestralogix.dci".
#include <filesystem>
#include <string>

namespace kx::test {

inline std::string PlaceProgram(const std::string& folder, const std::string& distributorFile) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(distributorFile, folder + "/Kestralogix.dci");
    return folder + "/Kestralogix";
}

} // namespace kx::test
