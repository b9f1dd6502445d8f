// Recognition of data files by their magic and the factory of file objects, on real files.
#include "files/DataFile.h"
#include "files/KelvraDataFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "files/CompactDataFile.h"
#include "platform/SystemError.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kx {
namespace {

constexpr uint32_t kRead = FileStream::kOpenRead;
constexpr uint32_t kReadWrite = FileStream::kOpenRead | FileStream::kOpenWrite;

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// The magic padded to the 64 bytes that recognition reads.
std::string Padded(const std::string& magic) {
    return magic + std::string(64 - magic.size(), 'z');
}

class DataFileTest : public testing::Test {
protected:
    void SetUp() override { connection = ConnectionRecord::Create(nullptr); }
    void TearDown() override { ConnectionRecord::Destroy(connection); }

    test::TempDir folder{"datafile"};
    ConnectionRecord* connection = nullptr;
};

struct MagicCase {
    const char* name;
    std::string bytes;
    uint32_t kind; // 0: not recognised
    uint32_t code; // of the open when not recognised, else of the load (0: the base's, not supported)
};

TEST_F(DataFileTest, FilesAreRecognisedByTheirMagicInOrder) {
    const std::vector<MagicCase> cases = {
        // Recognised as the older logger data file, whose header check then finds no file version it knows.
        {"logger data file magic without its header", Padded("Logger Data File"), 0, kErrorFileVersion},
        // Recognised; its reader then finds no file behind the magic.
        {"the longer brand word wins over its prefix", Padded("kelvra 1.00"), kKindKelvraDataFile, kErrorFileCorrupt},
        // Recognised; its reader then finds version 2.10 none it can read.
        {"brand-word image", Padded("kelvra 2.10"), kKindKelvraImageFile, kErrorFileVersion},
        // Recognised as a Plumastine file, whose reader then finds no zero bytes after the magic.
        {"Plumastine magic without its header", Padded("Plumastine Data File"), 0, kErrorFileVersion},
        // Recognised as a template, whose reader then finds no header after the magic.
        {"template magic without its header", Padded(std::string("Logger Template Data File\nv1.00\n\x1A\xE1", 34)), 0,
         kErrorFileCorrupt},
        {"a case difference is no match", Padded("KELVRA 1.00"), 0, kErrorUnknownFileFormat},
        {"a valid magic in a file shorter than 64 bytes", "Logger Data File" + std::string(40, 'z'), 0,
         kErrorUnknownFileFormat},
        {"empty", "", 0, kErrorUnknownFileFormat},
        {"the compact magic without its last byte", Padded(std::string("Logger Zozurev Edud File\nv1.00\n\x1A", 32)), 0,
         kErrorUnknownFileFormat},
    };
    for (const MagicCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("probe.bin");
        Put(path, c.bytes);
        connection->errorCode = 0x12345;
        std::unique_ptr<FileStream> file = OpenDataFile(connection, path.c_str(), kRead);
        if (c.kind == 0) {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(connection->errorCode, c.code);
            EXPECT_EQ(std::string(connection->errorContext), path);
            continue;
        }
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetKind(), c.kind);
        EXPECT_EQ(connection->errorCode, 0u) << "success clears the error";
        // The read-only formats keep the base behaviour of the file operations they do not have.
        FileAttributes attributes{16, 0xFFFF, 7, 0, 0};
        ASSERT_EQ(file->GetAttributes(&attributes), 1);
        EXPECT_EQ(attributes.flags, 0x01F0) << "bits 4 to 8 kept, never protected";
        EXPECT_EQ(attributes.reserved, 0);
        EXPECT_EQ(attributes.kind, c.kind);
        EXPECT_EQ(attributes.one, 1u);
        DeviceBase* device = reinterpret_cast<DeviceBase*>(1);
        EXPECT_EQ(file->LoadIntoDevice(&device, 0), 0);
        EXPECT_EQ(device, nullptr);
        // Each reader then finds no file it can load behind the magic.
        EXPECT_EQ(connection->errorCode, c.code);
        EXPECT_EQ(file->SetPassword("x", 2), 0);
        EXPECT_EQ(connection->errorCode, kErrorFileHasNoPasswords);
        EXPECT_EQ(file->Unlock(nullptr, 2), 1);
        EXPECT_EQ(file->DeleteLogCycle(0), 0);
        EXPECT_EQ(connection->errorCode, kErrorNotSupported);
        EXPECT_EQ(file->AddItem("a", "b"), 0);
        EXPECT_EQ(file->SaveFromDevice(nullptr), 0);
        uint32_t count = 3;
        uint32_t size = 3;
        EXPECT_EQ(file->GetItems(nullptr, &count, &size), 0);
        EXPECT_EQ(count + size, 0u);
    }
}

TEST_F(DataFileTest, TheFactoryKnowsTheFamiliesAndFormats) {
    const std::string path = folder.File("made.kxd");
    connection->errorCode = 0x777;
    // An unknown format number of the data-file family fails as an unknown family does: with its reason.
    for (const DataFileKind kind : {(5u << 16) | 1, DataFileKind{12}}) {
        SCOPED_TRACE(kind);
        connection->errorCode = 0x777;
        EXPECT_EQ(DataFileFactory(connection, kind, path.c_str(), kReadWrite, nullptr), nullptr);
        EXPECT_EQ(connection->errorCode, kErrorUnknownFileFormat);
        EXPECT_EQ(std::string(connection->errorContext), path);
        EXPECT_FALSE(Exists(path));
    }

    EXPECT_EQ(OpenDataFile(nullptr, path.c_str(), kRead), nullptr);
}

TEST_F(DataFileTest, AWritingOpenOfAMissingPathLeavesNoFile) {
    const std::string path = folder.File("missing.kxd");
    EXPECT_EQ(OpenDataFile(connection, path.c_str(), kReadWrite), nullptr);
    EXPECT_EQ(connection->errorCode, kErrorUnknownFileFormat);
    EXPECT_EQ(std::string(connection->errorContext), path);
    EXPECT_FALSE(Exists(path));

    EXPECT_EQ(OpenDataFile(connection, path.c_str(), kRead), nullptr);
    EXPECT_EQ(connection->errorCode, platform::kSystemErrorFileNotFound);

    // A compact file whose header is refused is not left open, and a new one made by the factory but never
    // committed never appears.
    {
        std::unique_ptr<FileStream> file =
            DataFileFactory(connection, kKindCompactDataFile, path.c_str(), kReadWrite, nullptr);
        ASSERT_NE(file, nullptr);
    }
    EXPECT_FALSE(Exists(path));
}

} // namespace
} // namespace kx
