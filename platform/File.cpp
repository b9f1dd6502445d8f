#include "platform/File.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::platform {

namespace {

// The lock that stands for a share mode: readers that let others read share the file, an open that
// lets others read and write needs none, every other open wants it alone.
int LockFor(uint32_t access, uint32_t share) {
    if ((share & (File::kShareRead | File::kShareWrite)) == (File::kShareRead | File::kShareWrite)) {
        return 0;
    }
    if ((access & File::kAccessWrite) == 0 && (share & File::kShareRead) != 0) {
        return LOCK_SH;
    }
    return LOCK_EX;
}

// A missing file in a missing folder is "path not found", as callers tell the two apart.
uint32_t MissingPathCode(const char* path) {
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 ? kSystemErrorFileNotFound : kSystemErrorPathNotFound;
}

} // namespace

uint32_t File::Open(const char* path, uint32_t access, uint32_t share, bool create) {
    Close();
    // Not blocking while it opens: a named pipe without a peer would hold the open for ever.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if ((access & kAccessWrite) != 0) {
        flags |= (access & kAccessRead) != 0 ? O_RDWR : O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (create) {
        flags |= O_CREAT;
    }
    int descriptor;
    do {
        descriptor = ::open(path, flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return errno == ENOENT ? MissingPathCode(path) : SystemErrorFromErrno(errno);
    }
    // A folder, a named pipe or a socket is no file to read records from; what is one reads and writes
    // blocking again.
    struct stat status {};
    int error = 0;
    if (::fstat(descriptor, &status) != 0) {
        error = errno;
    } else if (S_ISDIR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        error = EACCES;
    } else if (const int fileFlags = ::fcntl(descriptor, F_GETFL);
               fileFlags < 0 || ::fcntl(descriptor, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(descriptor);
        return SystemErrorFromErrno(error);
    }
    if (const int lock = LockFor(access, share); lock != 0 && ::flock(descriptor, lock | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        return error == EWOULDBLOCK ? kSystemErrorSharingViolation : SystemErrorFromErrno(error);
    }
    // Files are read and written front to back.
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    descriptor_ = descriptor;
    return 0;
}

uint32_t File::OpenDuplicate(int descriptor) {
    Close();
    const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) {
        return SystemErrorFromErrno(errno);
    }
    descriptor_ = duplicate;
    return 0;
}

void File::Close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

uint32_t File::Read(void* buffer, size_t count, size_t& done) {
    done = 0;
    if (descriptor_ < 0) {
        return kSystemErrorInvalidHandle;
    }
    ssize_t result;
    do {
        result = ::read(descriptor_, buffer, count);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        return SystemErrorFromErrno(errno);
    }
    done = static_cast<size_t>(result);
    return 0;
}

uint32_t File::Write(const void* buffer, size_t count, size_t& done) {
    done = 0;
    if (descriptor_ < 0) {
        return kSystemErrorInvalidHandle;
    }
    ssize_t result;
    do {
        result = ::write(descriptor_, buffer, count);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        return SystemErrorFromErrno(errno);
    }
    done = static_cast<size_t>(result);
    return 0;
}

uint32_t File::Seek(uint64_t position) {
    if (descriptor_ < 0) {
        return kSystemErrorInvalidHandle;
    }
    if (::lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) < 0) {
        return SystemErrorFromErrno(errno);
    }
    return 0;
}

uint32_t File::Size(uint64_t& size) {
    size = 0;
    if (descriptor_ < 0) {
        return kSystemErrorInvalidHandle;
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        return SystemErrorFromErrno(errno);
    }
    size = static_cast<uint64_t>(status.st_size);
    return 0;
}

uint32_t File::Sync() {
    if (descriptor_ < 0) {
        return kSystemErrorInvalidHandle;
    }
    if (::fdatasync(descriptor_) != 0) {
        return SystemErrorFromErrno(errno);
    }
    return 0;
}

} // namespace kx::platform
