#include "platform/AtomicFile.h"

#include "platform/SystemError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kx::platform {

namespace {

// The longest name one folder entry can have.
constexpr size_t kNameMax = 255;
// How many symbolic links in a row are followed before the chain counts as a loop (the system's own limit).
constexpr int kMostLinks = 40;

// The folder and the name of a path: "a/b" gives "a" and "b", "b" gives "." and "b", "/b" gives "/" and "b".
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool IsFileName(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

// A folder as a path that names it wherever it is read: a relative one is put after the working folder.
std::string AbsoluteFolder(const std::string& folder) {
    if (!folder.empty() && folder[0] == '/') {
        return folder;
    }
    char working[PATH_MAX];
    if (::getcwd(working, sizeof working) == nullptr) {
        return folder;
    }
    return folder == "." ? std::string(working) : std::string(working) + "/" + folder;
}

// Whether the writer is a member of the group: by its effective group or one of its supplementary groups.
bool InGroup(gid_t group) {
    if (group == ::getegid()) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether the file's permission bits let the writer write it, read as the system reads them for an ordinary
// user: the owner's bits for its owner, else the group's for a member of its group, else the others'. The
// superuser gets no exception here.
bool BitsLetWriterWrite(const struct stat& status) {
    if (status.st_uid == ::geteuid()) {
        return (status.st_mode & S_IWUSR) != 0;
    }
    if (InGroup(status.st_gid)) {
        return (status.st_mode & S_IWGRP) != 0;
    }
    return (status.st_mode & S_IWOTH) != 0;
}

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
    lastErrorPath_.clear();
    mode_.reset();

    auto [folder, fileName] = SplitPath(path);
    folder_ = AbsoluteFolder(folder);
    targetName_ = std::move(fileName);
    if (!IsFileName(targetName_)) {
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
    bool exists = false;
    for (int links = 0;; ++links) {
        if (::fstatat(folderFd_, targetName_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return FailErrno(errno, "cannot be examined");
            }
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            exists = true;
            break;
        }
        if (!options.followLinks) {
            return Fail(kSystemErrorAccessDenied, "is a symbolic link and is not replaced");
        }
        if (links == kMostLinks) {
            return FailErrno(ELOOP, "cannot be followed to a file");
        }
        if (!FollowLink(status.st_uid)) {
            return false;
        }
    }
    if (exists) {
        if (!S_ISREG(status.st_mode)) {
            return Fail(kSystemErrorAccessDenied, "is not a regular file and is not replaced");
        }
        if (options.refuseWriteProtected && !BitsLetWriterWrite(status)) {
            return Fail(kSystemErrorAccessDenied, "is write-protected and is not replaced");
        }
        mode_ = status.st_mode & 07777;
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
            return FailInFolder(error, "no temporary file can be made in its folder");
        }
        // A fixed name that exists was left by a writer that died (the caller's lock keeps live ones out):
        // the entry itself is removed, whatever it is, and never written through.
        if (options.fixedTemporaryName && ::unlinkat(folderFd_, name.c_str(), 0) != 0 && errno != ENOENT) {
            return FailErrno(errno, "the temporary file left beside it cannot be removed");
        }
    }
    return Fail(kSystemErrorFileExists, "no free name for a temporary file beside it");
}

bool AtomicFile::FollowLink(uid_t linkOwner) {
    // The rule the system itself keeps for links in shared folders.
    struct stat folder {};
    if (::fstat(folderFd_, &folder) != 0) {
        return FailErrno(errno, "its folder cannot be examined");
    }
    if ((folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 && linkOwner != ::geteuid() &&
        linkOwner != folder.st_uid) {
        return Fail(kSystemErrorAccessDenied,
                    "is a symbolic link another user made in a shared folder and is not followed");
    }
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folderFd_, targetName_.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<size_t>(length) >= text.size()) {
        return FailErrno(length < 0 ? errno : ENAMETOOLONG, "is a symbolic link that cannot be read");
    }
    text.resize(static_cast<size_t>(length));
    auto [linkFolder, linkName] = SplitPath(text);
    if (!IsFileName(linkName)) {
        return Fail(kSystemErrorAccessDenied, "is a symbolic link that does not lead to a file");
    }
    // A relative link is read from the folder it is in.
    const int fd = ::openat(folderFd_, linkFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return error == ENOENT ? Fail(kSystemErrorPathNotFound, "leads by its link to a folder that does not exist")
                               : FailErrno(error, "leads by its link to a folder that cannot be opened");
    }
    ::close(folderFd_);
    folderFd_ = fd;
    if (linkFolder[0] == '/') {
        folder_ = linkFolder;
    } else if (linkFolder != ".") {
        folder_ += "/" + linkFolder;
    }
    targetName_ = std::move(linkName);
    return true;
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
    return {file.LastError(), file.LastErrorText(), file.LastErrorPath()};
}

bool AtomicFile::Fail(uint32_t code, const std::string& what) {
    Abandon();
    failed_ = true;
    lastError_ = code;
    lastErrorText_ = (path_.empty() ? std::string("(no file name)") : path_) + ": " + what;
    lastErrorPath_ = path_;
    return false;
}

bool AtomicFile::FailInFolder(int error, const std::string& what) {
    const std::string folder = folder_;
    FailErrno(error, what + " " + folder);
    lastErrorPath_ = folder;
    return false;
}

bool AtomicFile::FailErrno(int error, const std::string& what) {
    return Fail(SystemErrorFromErrno(error), what + " (" + ErrnoText(error) + ")");
}

} // namespace kx::platform
