/*
 * Checks opening, reading, writing, seeking and sharing on real files in a temporary folder, and
 * the mapping of errno values to system codes. File's calls answer with a system code, 0 for
 * success, and hand sizes and byte counts back through reference arguments. One File object serves
 * several attempts, since it can be opened again after Close or after an Open that failed.
 */
#include "platform/File.h"
#include "platform/SystemError.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace kx::platform {
namespace {

// Reads through a standard stream, so the bytes on disk are judged without File's own Read. A file
// that cannot be opened gives an empty string, not an error.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(File, OpenReportsWhyItFailed) {
    test::TempDir folder("file");
    std::ofstream(folder.File("plain")) << "x";
    File file;
    EXPECT_EQ(file.Open(folder.File("missing").c_str(), File::kAccessRead, 0, false), kSystemErrorFileNotFound);
    EXPECT_EQ(file.Open(folder.File("no-folder/file").c_str(), File::kAccessRead, 0, false), kSystemErrorPathNotFound);
    // Here a plain file stands where a folder is needed, and the answer is the same as for a
    // folder that does not exist.
    EXPECT_EQ(file.Open(folder.File("plain/file").c_str(), File::kAccessRead, 0, false), kSystemErrorPathNotFound);
    EXPECT_EQ(file.Open(folder.Path().c_str(), File::kAccessRead, 0, false), kSystemErrorAccessDenied);
    // A named pipe with nobody at its other end answers at once instead of waiting for a writer.
    ASSERT_EQ(mkfifo(folder.File("pipe").c_str(), 0600), 0);
    EXPECT_EQ(file.Open(folder.File("pipe").c_str(), File::kAccessRead, 0, false), kSystemErrorAccessDenied);
    EXPECT_NE(file.Open(folder.File("pipe").c_str(), File::kAccessRead | File::kAccessWrite, 0, true), 0u);
    EXPECT_EQ(file.Open(folder.File("no-folder/file").c_str(), File::kAccessWrite, 0, true), kSystemErrorPathNotFound);
    EXPECT_FALSE(file.IsOpen());
}

TEST(File, CreatesMissingFilesAndNeverTruncates) {
    test::TempDir folder("file");
    File file;
    ASSERT_EQ(file.Open(folder.File("new").c_str(), File::kAccessRead | File::kAccessWrite, 0, true), 0u);
    // Starts at 1 so that the 0 below proves Size stored a result.
    uint64_t size = 1;
    ASSERT_EQ(file.Size(size), 0u);
    EXPECT_EQ(size, 0u);
    size_t done = 0;
    ASSERT_EQ(file.Write("hello", 5, done), 0u);
    EXPECT_EQ(done, 5u);
    file.Close();

    ASSERT_EQ(file.Open(folder.File("new").c_str(), File::kAccessRead | File::kAccessWrite, 0, true), 0u);
    char buffer[8] = {};
    // Asking for 8 bytes when 5 are left is a success with done at 5; the next read then succeeds
    // with 0, which is how the end shows.
    ASSERT_EQ(file.Read(buffer, sizeof buffer, done), 0u);
    EXPECT_EQ(std::string(buffer, done), "hello");
    ASSERT_EQ(file.Read(buffer, sizeof buffer, done), 0u);
    EXPECT_EQ(done, 0u) << "end of file";
    // The offset counts from the start: the position was 5 after the reads, and the one byte
    // written at 1 turns "hello" into "hEllo".
    ASSERT_EQ(file.Seek(1), 0u);
    ASSERT_EQ(file.Write("E", 1, done), 0u);
    file.Close();
    EXPECT_EQ(Contents(folder.File("new")), "hEllo");
}

TEST(File, SharingFollowsTheShareBits) {
    test::TempDir folder("file");
    const std::string path = folder.File("shared");
    std::ofstream(path) << "data";
    const uint32_t readWrite = File::kAccessRead | File::kAccessWrite;

    File first;
    File second;
    ASSERT_EQ(first.Open(path.c_str(), readWrite, 0, true), 0u);
    // The first opener shares nothing, so even a reader willing to share is turned away.
    EXPECT_EQ(second.Open(path.c_str(), File::kAccessRead, File::kShareRead, false), kSystemErrorSharingViolation);
    first.Close();

    ASSERT_EQ(first.Open(path.c_str(), File::kAccessRead, File::kShareRead, false), 0u);
    EXPECT_EQ(second.Open(path.c_str(), File::kAccessRead, File::kShareRead, false), 0u) << "readers share";
    second.Close();
    // Refused on both sides: the holder lets others read but not write, and the newcomer would
    // share nothing with the holder.
    EXPECT_EQ(second.Open(path.c_str(), readWrite, 0, true), kSystemErrorSharingViolation);
    first.Close();

    ASSERT_EQ(first.Open(path.c_str(), readWrite, File::kShareRead | File::kShareWrite, true), 0u);
    EXPECT_EQ(second.Open(path.c_str(), readWrite, File::kShareRead | File::kShareWrite, true), 0u);
}

TEST(File, ErrnoValuesMapOntoSystemCodes) {
    const struct {
        int error;
        uint32_t code;
    } cases[] = {
        {0, 0},
        {ENOENT, kSystemErrorFileNotFound},
        {EACCES, kSystemErrorAccessDenied},
        {EPERM, kSystemErrorAccessDenied},
        {EBADF, kSystemErrorInvalidHandle},
        {ENOSPC, kSystemErrorDiskFull},
        {EDQUOT, kSystemErrorDiskFull},
        {EFBIG, kSystemErrorFileTooLarge},
        {EROFS, kSystemErrorWriteProtect},
        {EIO, kSystemErrorIoDevice},
        {ENAMETOOLONG, kSystemErrorFilenameTooLong},
        {ELOOP, kSystemErrorGeneralFailure},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemErrorFromErrno(c.error), c.code) << "errno " << c.error;
    }
}

TEST(File, OperationsWithoutAFileAnswerInvalidHandle) {
    File file;
    // Starts at 1 to show that a Read which fails at once still resets the count.
    size_t done = 1;
    char byte;
    uint64_t size;
    EXPECT_EQ(file.Read(&byte, 1, done), kSystemErrorInvalidHandle);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(file.Write(&byte, 1, done), kSystemErrorInvalidHandle);
    EXPECT_EQ(file.Seek(0), kSystemErrorInvalidHandle);
    EXPECT_EQ(file.Size(size), kSystemErrorInvalidHandle);
    EXPECT_EQ(file.Sync(), kSystemErrorInvalidHandle);
}

} // namespace
} // namespace kx::platform
