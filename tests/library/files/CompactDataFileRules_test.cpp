// Rules of the data-file factory that cut across the formats, on real files: what the objects it makes
// receive, what an export refuses to write into, and the copy a writing open works on.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "core/base/Language.h"
#include "files/DataFile.h"
#include "files/SaveRecord.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

constexpr uint32_t kReadWrite = FileStream::kOpenRead | FileStream::kOpenWrite;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// Runs the body in a child process as an ordinary user (nobody, when the test runs as root); its exit
// code, -1 when it did not exit by itself.
int RunAsOrdinaryUser(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DataFileRulesTest : public testing::Test {
protected:
    void SetUp() override { connection = ConnectionRecord::Create(nullptr); }
    void TearDown() override { ConnectionRecord::Destroy(connection); }

    test::TempDir folder{"datafile-rules"};
    ConnectionRecord* connection = nullptr;
};

// The formats the library writes keep the caller's save record, as the exports do: its report language
// reaches the stream.
TEST_F(DataFileRulesTest, TheWrittenFormatsKeepTheCallersSaveRecord) {
    SaveRecord record{};
    record.size = sizeof record;
    record.kind = kSaveKindNative;
    record.language = kLanguageGerman;
    std::strcpy(record.datePattern, "dd.MM.yyyy");
    const struct {
        const char* name;
        DataFileKind kind;
    } cases[] = {
        {"compact data file", kKindCompactDataFile},
        {"compact data file by format number 0", kKindDataFileFamily},
        {"template file", kKindTemplateDataFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("saved.bin");
        std::unique_ptr<FileStream> file = DataFileFactory(connection, c.kind, path.c_str(), kReadWrite, &record);
        ASSERT_NE(file, nullptr) << std::hex << connection->errorCode;
        EXPECT_EQ(file->ReportLanguage(), kLanguageGerman);
        EXPECT_EQ(std::memcmp(file->SaveRecord() + 4, reinterpret_cast<const uint8_t*>(&record) + 4, sizeof record - 4),
                  0);
    }
}

// Every export kind, with and without the wide-text bit, refuses a file that has contents: 0x2000000F with
// the path, no object, and the file and its folder as they were.
TEST_F(DataFileRulesTest, AnExportIntoAFileWithContentsIsRefused) {
    const std::string path = folder.File("kept.txt");
    const std::string old = "kept\r\n";
    for (DataFileKind kind = kKindFirstExport; kind <= kKindLastExport; ++kind) {
        for (const DataFileKind wide : {0u, static_cast<DataFileKind>(kKindWideText)}) {
            SCOPED_TRACE(kind | wide);
            Put(path, old);
            SaveRecord record{};
            record.size = sizeof record;
            record.kind = kind | wide;
            connection->errorCode = 0;
            EXPECT_EQ(DataFileFactory(connection, kind | wide, path.c_str(), kReadWrite, &record), nullptr);
            EXPECT_EQ(connection->errorCode, kErrorFileVersion) << std::hex << connection->errorCode;
            EXPECT_EQ(std::string(connection->errorContext), path);
            EXPECT_EQ(Contents(path), old);
            EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"kept.txt"}) << "no temporary is left";
        }
    }
}

// The copy a writing open works on is made by the writer, and must be readable and writable by it whatever
// the file-creation mask says: a mask that takes the owner's write bit away still lets a new file be made,
// and the file then carries the mask's bits.
TEST_F(DataFileRulesTest, ANewFileIsMadeUnderAMaskThatTakesAwayWriting) {
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    const std::string path = folder.File("masked.kxd");
    const int result = RunAsOrdinaryUser([&] {
        umask(0222);
        ConnectionRecord* record = ConnectionRecord::Create(nullptr);
        int code = 0;
        {
            std::unique_ptr<FileStream> file =
                DataFileFactory(record, kKindCompactDataFile, path.c_str(), kReadWrite, nullptr);
            if (!file) {
                code = 101;
            } else if (file->AddItem("Made", "under a mask") != 1) {
                code = 102;
            } else if (!file->Commit()) {
                code = 103;
            }
        }
        ConnectionRecord::Destroy(record);
        return code;
    });
    EXPECT_EQ(result, 0);
    const std::string bytes = Contents(path);
    EXPECT_GT(bytes.size(), 254u) << "the header and the item record";
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"masked.kxd"});
}

} // namespace
} // namespace kx
