/*
 * Reads a file whole through one descriptor, takes an exclusive flock on a lock file, and passes
 * problem messages to a replaceable handler. ReadRawFile answers a state with a reason and an
 * identity string; a caller hands that identity to ReportProblem, which uses it to tell a repeated
 * problem from a new one. The handler and the set of problems already reported are shared by the
 * whole process, the first as an atomic, the second behind a mutex.
 */
#include "platform/SettingsFileAccess.h"

#include "platform/SettingsStore.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::platform {

namespace {

void WriteProblemToStandardError(const std::string& message) {
    std::fprintf(stderr, "kestralogix settings: %s\n", message.c_str());
}

std::atomic<SettingsProblemHandler> problemHandler{nullptr};

std::string ErrorText(int error) {
    return std::strerror(error);
}

} // namespace

SettingsProblemHandler SetSettingsProblemHandler(SettingsProblemHandler handler) {
    return problemHandler.exchange(handler);
}

namespace settings_files {

void ReportProblem(const std::string& message, const std::string& fileIdentity) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard lock(mutex);
        // The key joins identity and message, so the same message is passed on again once the
        // file's size, inode or change time differs.
        if (!reported.insert(fileIdentity + '\n' + message).second) {
            return;
        }
    }
    // The mutex is released by now, so a handler that reports a problem itself does not deadlock.
    SettingsProblemHandler handler = problemHandler.load();
    (handler != nullptr ? handler : WriteProblemToStandardError)(message);
}

RawFile ReadRawFile(const std::string& path) {
    RawFile loaded;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A file that does not exist is no problem: the state stays Missing, with no bytes and
        // mode 0600.
        if (errno != ENOENT) {
            loaded.state = RawFile::State::Unreadable;
            loaded.problem = ErrorText(errno);
            loaded.identity = path;
        }
        return loaded;
    }
    struct CloseAtEnd {
        int fd;
        ~CloseAtEnd() { ::close(fd); }
    } closeAtEnd{fd};

    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        loaded.state = RawFile::State::Unreadable;
        loaded.problem = ErrorText(errno);
        return loaded;
    }
    // Taken from the open descriptor, so it describes the file being read even if another one is
    // renamed over the path meanwhile.
    loaded.identity = path + ':' + std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino) + ':' +
                      std::to_string(status.st_size) + ':' + std::to_string(status.st_ctim.tv_sec) + '.' +
                      std::to_string(status.st_ctim.tv_nsec);
    loaded.mode = status.st_mode & 07777;
    if (!S_ISREG(status.st_mode)) {
        loaded.state = RawFile::State::Unreadable;
        loaded.problem = "not a regular file";
        return loaded;
    }
    if (status.st_size > kMaxFileSize) {
        loaded.state = RawFile::State::Unreadable;
        loaded.problem = "larger than a settings file can be";
        return loaded;
    }
    loaded.bytes.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (true) {
        // A 100-byte file fills its buffer with the first read; the buffer then grows to 4196 and
        // the next read answers 0, the end of the file. Without the growth that read would ask for
        // 0 bytes, and a file that had grown would look finished.
        if (done == loaded.bytes.size()) {
            loaded.bytes.resize(done + 4096); // the file may have grown since fstat
        }
        const ssize_t got = ::read(fd, loaded.bytes.data() + done, loaded.bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            loaded.state = RawFile::State::Unreadable;
            loaded.problem = ErrorText(errno);
            return loaded;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
        if (done > static_cast<size_t>(kMaxFileSize)) {
            loaded.state = RawFile::State::Unreadable;
            loaded.problem = "larger than a settings file can be";
            return loaded;
        }
    }
    loaded.bytes.resize(done);
    loaded.state = RawFile::State::Loaded;
    return loaded;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the descriptor releases the lock
    }
}

bool FileLock::Acquire(const std::string& lockPath, std::string* problem) {
    // O_NOFOLLOW makes the open fail when the lock path is a symbolic link.
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        if (problem != nullptr) {
            *problem = ErrorText(errno);
        }
        return false;
    }
    // A signal can interrupt the wait without the lock being held, so EINTR waits again.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            if (problem != nullptr) {
                *problem = ErrorText(errno);
            }
            return false;
        }
    }
    return true;
}

} // namespace settings_files

} // namespace kx::platform
