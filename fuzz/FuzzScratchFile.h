#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// The fuzz targets that read files hand the code under test a path to each input.
namespace kx::fuzz {

// The scratch path for this process: <folder>/<stem>-<pid>, in $TMPDIR, else /tmp.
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

// A file of this process that lives in memory (memfd_create), reached by the path /proc/self/fd/N: each input
// replaces its bytes without a trip to the disk, so a run reads millions of inputs where a file on disk
// allowed thousands a second. Opening the path opens the same bytes anew, as a path to a file on disk would.
// Where the system has no memory files, a scratch file on disk stands in.
class MemoryInputFile {
public:
    explicit MemoryInputFile(const char* stem) : descriptor_(memfd_create(stem, MFD_CLOEXEC)) {
        path_ = descriptor_ >= 0 ? "/proc/self/fd/" + std::to_string(descriptor_) : ScratchFilePath(stem);
    }
    ~MemoryInputFile() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        } else {
            std::remove(path_.c_str());
        }
    }
    MemoryInputFile(const MemoryInputFile&) = delete;
    MemoryInputFile& operator=(const MemoryInputFile&) = delete;

    const std::string& Path() const { return path_; }

    // The file holds the input and nothing else; false when it cannot.
    bool Hold(const uint8_t* data, size_t size) {
        if (descriptor_ < 0) {
            return WriteScratchFile(path_, data, size);
        }
        if (ftruncate(descriptor_, 0) != 0) {
            return false;
        }
        size_t written = 0;
        while (written < size) {
            const ssize_t done = pwrite(descriptor_, data + written, size - written, static_cast<off_t>(written));
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                return false;
            }
            written += static_cast<size_t>(done);
        }
        return true;
    }

private:
    int descriptor_;
    std::string path_;
};

} // namespace kx::fuzz
