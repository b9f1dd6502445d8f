#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The fuzz targets that read files write each input to a scratch file of their own process (in $TMPDIR, else
// /tmp) and hand its path to the code under test.
namespace kx::fuzz {

// The scratch path for this process: <folder>/<stem>-<pid>.
inline std::string ScratchFilePath(const char* stem) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") + "/" + stem + "-" +
           std::to_string(getpid());
}

// Replaces the file at the path with the input; false when it cannot be written.
inline bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    if (size != 0) {
        std::fwrite(data, 1, size, file);
    }
    std::fclose(file);
    return true;
}

} // namespace kx::fuzz
