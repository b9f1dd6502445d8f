#pragma once

#include <string>
#include <sys/types.h>

// What the settings store and the INI files share in reading and writing their files: reading a whole file with
// its identity, holding the advisory lock of a file, and reporting problems once through the settings problem
// handler (platform/SettingsStore.h). Internal to platform/.
namespace kx::platform::settings_files {

// Larger files are not settings this system wrote; they are refused rather than read into memory.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

// Hands the message to the settings problem handler, once per process for the same file state.
void ReportProblem(const std::string& message, const std::string& fileIdentity);

struct RawFile {
    enum class State { Missing, Loaded, Unreadable };
    State state = State::Missing;
    std::string bytes;
    std::string problem;  // why the file cannot be read
    std::string identity; // device, inode, size and time of change of the file read
    mode_t mode = 0600;
};

// Reads the regular file at path whole; larger than kMaxFileSize, not a regular file or failing to read is
// Unreadable.
RawFile ReadRawFile(const std::string& path);

// An exclusive advisory lock on a lock file (made when missing), held while the object lives.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Blocks until the lock is held; false with the system's reason when the lock file cannot be opened.
    bool Acquire(const std::string& lockPath, std::string* problem = nullptr);

private:
    int fd_ = -1;
};

} // namespace kx::platform::settings_files
