#include "platform/SettingsStore.h"

#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::platform {

namespace {

// Larger files are not settings this system wrote; they are refused rather than read into memory.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

void WriteProblemToStandardError(const std::string& message) {
    std::fprintf(stderr, "kestralogix settings: %s\n", message.c_str());
}

std::atomic<SettingsProblemHandler> problemHandler{nullptr};

// Reports a problem once per process for the same file state.
void ReportProblem(const std::string& message, const std::string& fileIdentity) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard lock(mutex);
        if (!reported.insert(fileIdentity + '\n' + message).second) {
            return;
        }
    }
    SettingsProblemHandler handler = problemHandler.load();
    (handler != nullptr ? handler : WriteProblemToStandardError)(message);
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now and answers whether the close succeeded (a late write error shows here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

struct LoadedFile {
    enum class State { Missing, Loaded, Damaged, Unreadable };
    State state = State::Missing;
    SettingsTree tree;
    std::string bytes;
    std::string problem;
    std::string identity; // device, inode, size and time of change of the file read
    mode_t mode = 0600;
};

LoadedFile LoadFile(const std::string& path) {
    LoadedFile loaded;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        if (errno != ENOENT) {
            loaded.state = LoadedFile::State::Unreadable;
            loaded.problem = ErrorText(errno);
            loaded.identity = path;
        }
        return loaded;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        loaded.state = LoadedFile::State::Unreadable;
        loaded.problem = ErrorText(errno);
        return loaded;
    }
    loaded.identity = path + ':' + std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino) + ':' +
                      std::to_string(status.st_size) + ':' + std::to_string(status.st_ctim.tv_sec) + '.' +
                      std::to_string(status.st_ctim.tv_nsec);
    loaded.mode = status.st_mode & 07777;
    if (!S_ISREG(status.st_mode)) {
        loaded.state = LoadedFile::State::Unreadable;
        loaded.problem = "not a regular file";
        return loaded;
    }
    if (status.st_size > kMaxFileSize) {
        loaded.state = LoadedFile::State::Unreadable;
        loaded.problem = "larger than a settings file can be";
        return loaded;
    }
    loaded.bytes.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (true) {
        if (done == loaded.bytes.size()) {
            loaded.bytes.resize(done + 4096); // the file may have grown since fstat
        }
        const ssize_t got = ::read(fd.Get(), loaded.bytes.data() + done, loaded.bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            loaded.state = LoadedFile::State::Unreadable;
            loaded.problem = ErrorText(errno);
            return loaded;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
        if (done > static_cast<size_t>(kMaxFileSize)) {
            loaded.state = LoadedFile::State::Unreadable;
            loaded.problem = "larger than a settings file can be";
            return loaded;
        }
    }
    loaded.bytes.resize(done);
    auto tree = SettingsTree::Parse(loaded.bytes, loaded.problem);
    if (!tree) {
        loaded.state = LoadedFile::State::Damaged;
        return loaded;
    }
    loaded.state = LoadedFile::State::Loaded;
    loaded.tree = std::move(*tree);
    return loaded;
}

// Writes the bytes to a new file and flushes them; the file must not exist yet.
bool WriteNewFile(const std::string& path, std::string_view bytes, mode_t mode) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.Get() < 0) {
        return false;
    }
    if (::fchmod(fd.Get(), mode) != 0 || !WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0 || !fd.Close()) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// Copies a damaged file's bytes to the first free <path>.corrupt.<k>; answers that name, empty on failure.
std::string KeepAside(const std::string& path, const LoadedFile& loaded) {
    for (int k = 1; k < 1000; ++k) {
        const std::string aside = path + ".corrupt." + std::to_string(k);
        if (WriteNewFile(aside, loaded.bytes, loaded.mode)) {
            return aside;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

} // namespace

std::string SettingsFolder() {
    const char* configDir = std::getenv("KESTRALOGIX_CONFIG_DIR");
    if (configDir != nullptr && configDir[0] != '\0') {
        return configDir;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/kestralogix";
    }
    std::string home;
    if (const char* homeVariable = std::getenv("HOME"); homeVariable != nullptr && homeVariable[0] != '\0') {
        home = homeVariable;
    } else {
        passwd entry{};
        passwd* result = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr) {
            home = result->pw_dir;
        }
    }
    return home + "/.config/kestralogix";
}

SettingsProblemHandler SetSettingsProblemHandler(SettingsProblemHandler handler) {
    return problemHandler.exchange(handler);
}

bool SettingsStore::HasValidName() const {
    if (rootName_.empty() || rootName_.front() == '.') {
        return false;
    }
    for (char c : rootName_) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::string SettingsStore::FilePath() const {
    return SettingsFolder() + '/' + rootName_ + ".settings";
}

SettingsTree SettingsStore::Read() const {
    if (!HasValidName()) {
        return {};
    }
    const std::string path = FilePath();
    LoadedFile loaded = LoadFile(path);
    switch (loaded.state) {
    case LoadedFile::State::Loaded:
        return std::move(loaded.tree);
    case LoadedFile::State::Damaged:
        ReportProblem(path + " is damaged (" + loaded.problem + "); its settings are not used", loaded.identity);
        break;
    case LoadedFile::State::Unreadable:
        ReportProblem(path + " cannot be read (" + loaded.problem + "); its settings are not used", loaded.identity);
        break;
    case LoadedFile::State::Missing:
        break;
    }
    return {};
}

std::optional<std::string> SettingsStore::ReadText(std::string_view key, std::string_view name) const {
    const SettingsTree tree = Read();
    if (const auto* value = tree.FindValue(key, name)) {
        if (const auto* text = std::get_if<std::string>(value)) {
            return *text;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> SettingsStore::ReadNumber(std::string_view key, std::string_view name) const {
    const SettingsTree tree = Read();
    if (const auto* value = tree.FindValue(key, name)) {
        if (const auto* number = std::get_if<uint32_t>(value)) {
            return *number;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> SettingsStore::ReadBinary(std::string_view key, std::string_view name) const {
    const SettingsTree tree = Read();
    if (const auto* value = tree.FindValue(key, name)) {
        if (const auto* bytes = std::get_if<std::vector<uint8_t>>(value)) {
            return *bytes;
        }
    }
    return std::nullopt;
}

bool SettingsStore::Update(const std::function<void(SettingsTree&)>& change) {
    if (!HasValidName()) {
        return false;
    }
    const std::string folder = SettingsFolder();
    const std::string path = FilePath();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    FileDescriptor lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
    if (lock.Get() < 0) {
        return false;
    }
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }

    LoadedFile loaded = LoadFile(path);
    if (loaded.state == LoadedFile::State::Unreadable) {
        ReportProblem(path + " cannot be read (" + loaded.problem + "); it is left as it is and not written",
                      loaded.identity);
        return false;
    }
    // A file made read-only on purpose is left alone. Its mode says so even to the superuser, for whom
    // access() always grants writing.
    if (loaded.state != LoadedFile::State::Missing &&
        ((loaded.mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
        return false;
    }
    if (loaded.state == LoadedFile::State::Damaged) {
        const std::string aside = KeepAside(path, loaded);
        if (aside.empty()) {
            ReportProblem(path + " is damaged (" + loaded.problem + ") and no copy of it could be kept; not written",
                          loaded.identity);
            return false;
        }
        ReportProblem(path + " is damaged (" + loaded.problem + "); kept as " + aside + " and written anew",
                      loaded.identity);
    }

    change(loaded.tree);

    // Only the holder of the lock writes the temporary file, so a fixed name is safe, and one left behind
    // by a writer that died is simply replaced. A new file is the user's own (0600).
    AtomicFileOptions options;
    options.newFileMode = loaded.mode;
    options.fixedTemporaryName = true;
    const AtomicFileResult written = AtomicFile::WriteFile(path, loaded.tree.Serialize(), options);
    if (!written.Ok()) {
        ReportProblem(written.errorText + "; the settings are not written", loaded.identity);
        return false;
    }
    return true;
}

bool SettingsStore::WriteValue(std::string_view key, std::string_view name, SettingsValue value) {
    if (!SettingsTree::IsValidKeyPath(key)) {
        return false;
    }
    return Update([&](SettingsTree& tree) { tree.SetValue(key, name, std::move(value)); });
}

} // namespace kx::platform
