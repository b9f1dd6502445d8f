#include "platform/AtomicFile.h"

#include "platform/SystemError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::platform {

namespace {

// The longest name one folder entry can have.
constexpr size_t kNameMax = 255;

// <name>.tmp.<six random letters or digits>, the name shortened where the whole would be too long.
std::string UniqueTemporaryName(const std::string& name) {
    static constexpr char kSymbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // No random bytes yet (early in the boot): the clock and a counter still differ from call to call,
        // and O_EXCL settles any clash.
        static std::atomic<uint64_t> counter{0};
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        uint64_t value = counter++ ^ (static_cast<uint64_t>(::getpid()) << 40) ^ static_cast<uint64_t>(now);
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(value);
            value >>= 8;
        }
    }
    std::string suffix = ".tmp.";
    for (unsigned char byte : random) {
        suffix += kSymbols[byte % (sizeof kSymbols - 1)];
    }
    return name.substr(0, std::min(name.size(), kNameMax - suffix.size())) + suffix;
}

} // namespace

bool AtomicFile::Begin(const std::string& path, const AtomicFileOptions& options) {
    Abandon();
    path_ = path;
    failed_ = false;
    lastError_ = 0;
    lastErrorText_.clear();
    mode_.reset();

    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    targetName_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (targetName_.empty() || targetName_ == "." || targetName_ == "..") {
        return Fail(kSystemErrorInvalidParameter, "not a file name");
    }

    // Everything after this works relative to the folder opened once, so the temporary and the rename stay in
    // the same folder even if its path changes meanwhile, and the folder can be synced at the end.
    folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        const int error = errno;
        return error == ENOENT ? Fail(kSystemErrorPathNotFound, "its folder does not exist")
                               : FailErrno(error, "its folder cannot be opened");
    }

    struct stat status {};
    if (::fstatat(folderFd_, targetName_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) {
            return Fail(kSystemErrorAccessDenied, "is a symbolic link and is not replaced");
        }
        if (!S_ISREG(status.st_mode)) {
            return Fail(kSystemErrorAccessDenied, "is not a regular file and is not replaced");
        }
        mode_ = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        return FailErrno(errno, "cannot be examined");
    } else if (options.newFileMode) {
        mode_ = *options.newFileMode & 07777;
    }

    // A mode to be given later starts as the owner's alone, so that even a file whose bits deny the owner
    // writing can be filled; without one the system's own rule for new files (0666 less the umask) applies.
    const mode_t createMode = mode_ ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = options.fixedTemporaryName ? targetName_ + ".tmp" : UniqueTemporaryName(targetName_);
        const int fd = ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                                createMode);
        if (fd >= 0) {
            fd_ = fd;
            temporaryName_ = name;
            return true;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EEXIST) {
            return FailErrno(error, "no temporary file can be made beside it");
        }
        // A fixed name that exists was left by a writer that died (the caller's lock keeps live ones out):
        // the entry itself is removed, whatever it is, and never written through.
        if (options.fixedTemporaryName && ::unlinkat(folderFd_, name.c_str(), 0) != 0 && errno != ENOENT) {
            return FailErrno(errno, "the temporary file left beside it cannot be removed");
        }
    }
    return Fail(kSystemErrorFileExists, "no free name for a temporary file beside it");
}

bool AtomicFile::Write(const void* data, size_t size) {
    if (fd_ < 0) {
        return failed_ ? false : Fail(kSystemErrorInvalidHandle, "no replacement is pending");
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return FailErrno(written < 0 ? errno : EIO, "cannot be written");
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0) {
        return failed_ ? false : Fail(kSystemErrorInvalidHandle, "no replacement is pending");
    }
    // The bits are given last: a write by an ordinary user would clear set-user-ID and set-group-ID bits.
    if (mode_ && ::fchmod(fd_, *mode_) != 0) {
        return FailErrno(errno, "cannot be given its permissions");
    }
    if (::fsync(fd_) != 0) {
        return FailErrno(errno, "cannot be written to the disk");
    }
    // Some file systems report a late write error only at the close.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return FailErrno(errno, "cannot be written to the disk");
    }
    if (::renameat(folderFd_, temporaryName_.c_str(), folderFd_, targetName_.c_str()) != 0) {
        return FailErrno(errno, "cannot be replaced");
    }
    temporaryName_.clear();
    // The new contents are in place whatever happens now; syncing the folder only makes the rename durable.
    ::fsync(folderFd_);
    Abandon();
    return true;
}

void AtomicFile::Abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporaryName_.empty()) {
        ::unlinkat(folderFd_, temporaryName_.c_str(), 0);
        temporaryName_.clear();
    }
    if (folderFd_ >= 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
}

AtomicFileResult AtomicFile::WriteFile(const std::string& path, std::string_view bytes,
                                       const AtomicFileOptions& options) {
    AtomicFile file;
    if (file.Begin(path, options) && file.Write(bytes) && file.Commit()) {
        return {};
    }
    return {file.LastError(), file.LastErrorText()};
}

bool AtomicFile::Fail(uint32_t code, const std::string& what) {
    Abandon();
    failed_ = true;
    lastError_ = code;
    lastErrorText_ = (path_.empty() ? std::string("(no file name)") : path_) + ": " + what;
    return false;
}

bool AtomicFile::FailErrno(int error, const std::string& what) {
    return Fail(SystemErrorFromErrno(error), what + " (" + ErrnoText(error) + ")");
}

} // namespace kx::platform
