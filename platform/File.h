#pragma once

#include <cstddef>
#include <cstdint>

// A file descriptor with the open semantics the library's files expect: access and share bits,
// "open existing" or "open always", and failures as system error codes (platform/SystemError.h).
// Sharing is an advisory lock on the open file: an open that does not share what another open of the
// same file does gets a sharing violation, within one process as between processes.
namespace kx::platform {

class File {
public:
    enum : uint32_t {
        kAccessRead = 0x1,
        kAccessWrite = 0x2,
        kShareRead = 0x1,
        kShareWrite = 0x2,
    };

    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens the path; with create set a missing file is made empty (never truncated), else it must
    // exist. A directory, a named pipe or a socket is refused with "access denied" (a pipe without a peer
    // would hold the open, or a read, for ever). Answers 0 or the system error code.
    uint32_t Open(const char* path, uint32_t access, uint32_t share, bool create);
    // Works on a duplicate of a descriptor that is open already (the owner keeps its own, and the two share
    // one file position and access); no share lock is taken. Answers 0 or the system error code.
    uint32_t OpenDuplicate(int descriptor);
    bool IsOpen() const { return descriptor_ >= 0; }
    void Close();

    // One read or write of at most count bytes (interrupted calls are repeated); done gets the bytes
    // moved, 0 at the end of the file. Answers 0 or the system error code.
    uint32_t Read(void* buffer, size_t count, size_t& done);
    uint32_t Write(const void* buffer, size_t count, size_t& done);

    uint32_t Seek(uint64_t position);
    uint32_t Size(uint64_t& size);
    // Pushes what was written down to the storage device.
    uint32_t Sync();

private:
    int descriptor_ = -1;
};

} // namespace kx::platform
