// Every export that changes a file on disk replaces it whole, as a caller meets it with the library loaded by
// name: a save over an old file, an item added, a password set, a log cycle deleted. Where a first save works,
// so does a replacement (a long name, a symbolic link to the file); a file the user may not write, or whose
// folder takes no new file, is refused with "access denied", names what refused it, and stays as it was.
#include "kxapi32a.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ReadingsDataFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t kPort = 67; // used by no other test of this program
constexpr uint32_t kAccessDenied = 5;
constexpr uid_t kNobody = 65534;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

// While it lives the process acts as nobody, whom permissions bind even when the test runs as root.
class ActingAsNobody {
public:
    ActingAsNobody() : switched_(geteuid() == 0) {
        if (switched_) {
            EXPECT_EQ(setegid(kNobody), 0);
            EXPECT_EQ(seteuid(kNobody), 0);
        }
    }
    ~ActingAsNobody() {
        if (switched_) {
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
    }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

private:
    bool switched_;
};

class FileReplace : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        ASSERT_EQ(kx::test::WriteReadingsDataFile(kx::test::SampleReadingsScenario(), source, kPort), "");
        dataFile = Contents(source);
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, source.c_str(), nullptr, 0), 1) << std::hex << getLastError(handle);
        ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    }
    void TearDown() override {
        if (handle != nullptr) {
            closeDevice(handle);
        }
    }

    std::string Context() {
        char text[256] = {};
        getLastErrorContext(handle, text, sizeof text);
        return text;
    }

    // The exports that change a file at a path, each given an old data file to change.
    struct Change {
        const char* name;
        std::function<int32_t(const std::string& path)> make;
    };
    std::vector<Change> Changes() {
        return {
            {"a save as a data file",
             [this](const std::string& path) { return saveFile(handle, path.c_str(), nullptr, 1, 0); }},
            {"a save as comma-separated text",
             [this](const std::string& path) { return saveFile(handle, path.c_str(), nullptr, 2, 0); }},
            {"an item added",
             [this](const std::string& path) { return addFileItem(handle, path.c_str(), "Checked", "ok"); }},
            {"a password set",
             [this](const std::string& path) { return setFilePassword(handle, path.c_str(), 2, nullptr, "cheese"); }},
            {"a log cycle deleted",
             [this](const std::string& path) { return deleteLogCycle(handle, path.c_str(), nullptr, 0); }},
        };
    }

    kx::test::LoadedLibrary library;
    kx::test::TempDir sources{"file-replace-source"};
    kx::test::TempDir folder{"file-replace"};
    const std::string source = sources.File("readings.kxd");
    std::string dataFile;
    DeviceHandle* handle = nullptr;
    decltype(&Kestralogix_CreateDevice) create = KX_RESOLVE(library, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_LoadFile) loadFile = KX_RESOLVE(library, Kestralogix_LoadFile);
    decltype(&Kestralogix_SaveFile) saveFile = KX_RESOLVE(library, Kestralogix_SaveFile);
    decltype(&Kestralogix_AddFileItem) addFileItem = KX_RESOLVE(library, Kestralogix_AddFileItem);
    decltype(&Kestralogix_SetFilePassword) setFilePassword = KX_RESOLVE(library, Kestralogix_SetFilePassword);
    decltype(&Kestralogix_DeleteLogCycle) deleteLogCycle = KX_RESOLVE(library, Kestralogix_DeleteLogCycle);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    decltype(&Kestralogix_GetLastErrorContext) getLastErrorContext =
        KX_RESOLVE(library, Kestralogix_GetLastErrorContext);
};

// A file made read-only is refused to every export that would replace it, for the superuser (as whom the tests
// run, and whom the system lets write anything) as for an ordinary user owning it.
TEST_F(FileReplace, AWriteProtectedFileIsRefusedAndStaysAsItWas) {
    for (const bool asOwner : {false, true}) {
        for (const Change& change : Changes()) {
            SCOPED_TRACE(std::string(change.name) + (asOwner ? ", by an ordinary user owning the file" : ", by root"));
            const std::string path = folder.File(std::string("protected") + (asOwner ? "-own" : "") + ".kxd");
            Put(path, dataFile);
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
            if (asOwner) {
                ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
            }
            const ino_t inode = StatusOf(path).st_ino;
            int32_t result = 0;
            {
                std::optional<ActingAsNobody> nobody;
                if (asOwner) {
                    nobody.emplace();
                }
                result = change.make(path);
            }
            EXPECT_EQ(result, 0);
            EXPECT_EQ(getLastError(handle), kAccessDenied);
            EXPECT_EQ(Context(), path);
            EXPECT_EQ(Contents(path), dataFile);
            EXPECT_EQ(StatusOf(path).st_ino, inode) << "the very file, not a copy of it";
            EXPECT_EQ(StatusOf(path).st_mode & 07777, 0444u);
            EXPECT_EQ(Entries(folder.Path()), std::set<std::string>{std::filesystem::path(path).filename()});
            std::filesystem::remove(path);
        }
    }
}

// Replacing an old file works wherever a first save works: under a name of the longest lengths a folder takes,
// and through a symbolic link, which stays and has the file it leads to replaced in that file's own folder.
TEST_F(FileReplace, AnOldFileIsReplacedUnderALongNameAndThroughALink) {
    const std::string real = folder.File("real");
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    const std::string linked = real + "/linked.kxd";
    struct Place {
        const char* name;
        std::string path; // what the export is given
        std::string file; // the file replaced
        std::string link; // what the link holds, when the path is one
    };
    const Place places[] = {
        {"a name of 245 bytes", folder.File(std::string(241, 'n') + ".kxd"),
         folder.File(std::string(241, 'n') + ".kxd"), ""},
        {"a name of 255 bytes", folder.File(std::string(251, 'm') + ".csv"),
         folder.File(std::string(251, 'm') + ".csv"), ""},
        {"a symbolic link", folder.File("link.kxd"), linked, "real/linked.kxd"},
    };
    for (const Place& place : places) {
        for (const Change& change : Changes()) {
            SCOPED_TRACE(std::string(change.name) + " at " + place.name);
            Put(place.file, dataFile);
            if (!place.link.empty()) {
                ASSERT_EQ(symlink(place.link.c_str(), place.path.c_str()), 0);
            }
            const std::set<std::string> before = Entries(folder.Path());
            const ino_t inode = StatusOf(place.file).st_ino;

            EXPECT_EQ(change.make(place.path), 1) << std::hex << getLastError(handle);
            EXPECT_NE(StatusOf(place.file).st_ino, inode) << "replaced whole";
            EXPECT_EQ(Entries(folder.Path()), before) << "no scratch file left";
            EXPECT_EQ(Entries(real),
                      place.link.empty() ? std::set<std::string>{} : std::set<std::string>{"linked.kxd"});
            if (!place.link.empty()) {
                ASSERT_TRUE(std::filesystem::is_symlink(place.path));
                EXPECT_EQ(std::filesystem::read_symlink(place.path), place.link);
            }
            std::filesystem::remove(place.path);
            std::filesystem::remove(place.file);
        }
    }
}

// A file the user may write in a folder that takes no new file cannot be replaced whole: refused, the message
// naming the folder, and the file stays byte for byte.
TEST_F(FileReplace, AWritableFileInAReadOnlyFolderIsRefusedNamingTheFolder) {
    const std::string locked = folder.File("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string path = locked + "/kept.kxd";
    Put(path, dataFile);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    for (const Change& change : Changes()) {
        SCOPED_TRACE(change.name);
        int32_t result = 0;
        {
            ActingAsNobody nobody;
            result = change.make(path);
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(getLastError(handle), kAccessDenied);
        EXPECT_EQ(Context(), locked);
        EXPECT_EQ(Contents(path), dataFile);
        EXPECT_EQ(Entries(locked), std::set<std::string>{"kept.kxd"});
    }
}

} // namespace
