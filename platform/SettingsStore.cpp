/*
 * Keeps a settings root in one text file and loads it afresh for each access, with nothing cached
 * between calls. LoadFile turns the raw bytes into a tree and one of four states, which Read and
 * Update treat differently: Read answers an empty tree for everything but Loaded, while Update
 * refuses an unreadable file and copies a damaged one aside before writing. The typed readers go
 * through Read. WriteValue goes through Update, which holds the file lock from before the load
 * until after the write.
 */
#include "platform/SettingsStore.h"

#include "platform/AtomicFile.h"
#include "platform/SettingsFileAccess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::platform {

namespace {

using settings_files::ReportProblem;

// Owns one descriptor and closes it at the end of its scope; copying is ruled out because two
// owners would close the same number twice. A negative number means there is nothing to close.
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
        // The member is cleared first so that the destructor does not close the number a second
        // time, when it may already belong to another file.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// A write may take fewer bytes than offered, so the loop goes on from where it stopped: of 10000
// bytes with 4096 taken, the next call offers the remaining 5904 from offset 4096.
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
    // Damaged means the bytes were read but do not parse, so they are still at hand for KeepAside;
    // Unreadable means there is no usable content at all.
    enum class State { Missing, Loaded, Damaged, Unreadable };
    State state = State::Missing;
    SettingsTree tree;
    std::string bytes;
    std::string problem;
    std::string identity; // device, inode, size and time of change of the file read
    mode_t mode = 0600;
};

LoadedFile LoadFile(const std::string& path) {
    settings_files::RawFile raw = settings_files::ReadRawFile(path);
    LoadedFile loaded;
    loaded.bytes = std::move(raw.bytes);
    loaded.problem = std::move(raw.problem);
    loaded.identity = std::move(raw.identity);
    loaded.mode = raw.mode;
    switch (raw.state) {
    case settings_files::RawFile::State::Missing:
        loaded.state = LoadedFile::State::Missing;
        return loaded;
    case settings_files::RawFile::State::Unreadable:
        loaded.state = LoadedFile::State::Unreadable;
        return loaded;
    case settings_files::RawFile::State::Loaded:
        break;
    }
    // On failure Parse leaves its reason in the problem text, which the callers put into their
    // messages.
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
    // The umask may have cut the mode given to open, so fchmod sets it exactly. The first step
    // that fails ends the chain, and the partial file is removed so that it does not pass for a
    // full copy.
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
        // A name already taken moves on to the next k, and another error ends the search. With
        // .corrupt.1 and .corrupt.2 present the copy becomes .corrupt.3.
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
    // A relative path in this variable is passed over, and the home folder is used instead.
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/kestralogix";
    }
    std::string home;
    if (const char* homeVariable = std::getenv("HOME"); homeVariable != nullptr && homeVariable[0] != '\0') {
        home = homeVariable;
    } else {
        // With HOME unset or empty, the home folder comes from the password entry of the real user
        // id.
        passwd entry{};
        passwd* result = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr) {
            home = result->pw_dir;
        }
    }
    return home + "/.config/kestralogix";
}

// The allowed set has no '/', and a leading '.' is refused, so a name cannot lead out of the
// settings folder.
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
        // The tree is a member of a local, not a local itself, so without the move it would be
        // copied.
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
    // FindValue answers a pointer into this tree, so the value is copied out before the tree goes
    // away.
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
    // The error can be passed over: if the folder is still missing, the lock file cannot be made
    // and Update answers false.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    // The lock sits on a file of its own because the settings file is replaced by a rename: a lock
    // on that would stay with the old inode while another writer locked the new one.
    settings_files::FileLock lock;
    if (!lock.Acquire(path + ".lock")) {
        return false;
    }

    // Loading must come after the lock, or a change written by the previous holder would be
    // missing from the tree and then overwritten.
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
        // The copy must exist before the write below, which replaces the damaged bytes.
        const std::string aside = KeepAside(path, loaded);
        if (aside.empty()) {
            ReportProblem(path + " is damaged (" + loaded.problem + ") and no copy of it could be kept; not written",
                          loaded.identity);
            return false;
        }
        ReportProblem(path + " is damaged (" + loaded.problem + "); kept as " + aside + " and written anew",
                      loaded.identity);
    }

    // For a missing or damaged file the tree is empty here. The change runs once and under the
    // lock, so it must not call Update for the same root: that would open the lock file anew and
    // wait for this lock forever.
    change(loaded.tree);

    // Only the holder of the lock writes the temporary file, so a fixed name is safe, and one left behind
    // by a writer that died is simply replaced. A new file is the user's own (0600).
    AtomicFileOptions options;
    // An existing file hands on its own mode, say 0640.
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
    // Update does not see what SetValue answers, so the key is checked beforehand; otherwise a bad
    // path would write the file unchanged and still answer true. Moving the value is fine because
    // Update calls the change once.
    return Update([&](SettingsTree& tree) { tree.SetValue(key, name, std::move(value)); });
}

} // namespace kx::platform
