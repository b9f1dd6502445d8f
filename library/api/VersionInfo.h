#pragma once

#include <cstdint>
#include <string_view>

// The library's version data, compiled in.
namespace kx {

struct VersionInfo {
    static constexpr uint32_t kMajor = 2;
    static constexpr uint32_t kMinor = 5;
    static constexpr uint32_t kBuild = 53;
    static constexpr uint32_t kPlatform = 1;

    // A value of the version data by name ("ProductName", "ProductVersion", "FileVersion",
    // "FileDescription", "InternalName", "OriginalFilename"); empty for any other name.
    static const char* GetString(std::string_view name);
};

} // namespace kx
