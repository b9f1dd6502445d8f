// Byte streams in memory and over real files, and whole-file writes that never leave half a file.
#include "framework/Exception.h"
#include "framework/Stream.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx::fw {
namespace {

using kx::test::TempDir;

// Reads in binary so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a test can open it on its very next line. An existing file is cut to nothing first.
void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Looks at the memory directly and so leaves the stream's position where it was. Size zero is
// handled apart because Memory() may be null then, as it is on a new stream.
std::string Contents(TMemoryStream& stream) {
    const auto size = static_cast<size_t>(stream.Size());
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(stream.Memory()), size);
}

TEST(StreamTest, MemoryStreamsGrowSeekAndReadBack) {
    TMemoryStream stream;
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Memory(), nullptr);
    stream.WriteBuffer("hello", 5);
    const uint32_t number = 0x01020304;
    stream.WriteBuffer(&number, sizeof number);
    EXPECT_EQ(stream.Size(), 9);
    EXPECT_EQ(stream.Position(), 9);

    stream.SetPosition(0);
    char text[5];
    stream.ReadBuffer(text, sizeof text);
    EXPECT_EQ(std::string(text, 5), "hello");
    uint32_t back = 0;
    stream.ReadBuffer(&back, sizeof back);
    EXPECT_EQ(back, number);
    // All 9 bytes are read by now: a plain Read at the end returns 0, where ReadBuffer would
    // raise.
    EXPECT_EQ(stream.Read(text, 1), 0u);

    // Relative seeks, and a write past the end fills the gap with zeros.
    EXPECT_EQ(stream.Seek(-4, SeekOrigin::End), 5);
    EXPECT_EQ(stream.Seek(1, SeekOrigin::Current), 6);
    // Seeking past the end moves only the position, so the size is still 9. The one-byte write at
    // 12 then makes the size 13, with zeros at 9 to 11.
    EXPECT_EQ(stream.Seek(12, SeekOrigin::Beginning), 12);
    EXPECT_EQ(stream.Size(), 9);
    stream.WriteBuffer("!", 1);
    // The explicit length 4 is needed because the literal starts with a zero byte and would
    // otherwise end there.
    EXPECT_EQ(Contents(stream).substr(9), std::string("\0\0\0!", 4));
    EXPECT_THROW(stream.Seek(-1, SeekOrigin::Beginning), EStreamError);

    // Cutting keeps the position inside; growing zero-fills.
    stream.SetSize(3);
    EXPECT_EQ(Contents(stream), "hel");
    EXPECT_EQ(stream.Position(), 3);
    // The bytes cut off before, "lo", must not come back when the stream grows from 3 to 5.
    stream.SetSize(5);
    EXPECT_EQ(Contents(stream), std::string("hel\0\0", 5));
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

TEST(StreamTest, ShortReadsAndWritesRaise) {
    TMemoryStream stream;
    stream.WriteBuffer("abc", 3);
    // Two bytes are left from position 1, so asking for three must raise.
    stream.SetPosition(1);
    char buffer[8];
    try {
        stream.ReadBuffer(buffer, 3);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "Stream read error");
    }
    stream.SetPosition(0);
    EXPECT_NO_THROW(stream.ReadBuffer(buffer, 0));

    TempDir folder;
    WriteWhole(folder.File("data"), "xyz");
    TFileStream file(folder.File("data"));
    // A file stream opened by path alone takes no writes: Write reports 0 bytes, and WriteBuffer
    // turns that short count into an exception.
    EXPECT_EQ(file.Write("a", 1), 0u);
    try {
        file.WriteBuffer("a", 1);
        ADD_FAILURE() << "no error";
    } catch (const EWriteError& error) {
        EXPECT_EQ(error.Message(), "Stream write error");
    }
}

TEST(StreamTest, CopiesTakeTheWholeSourceOrACount) {
    TMemoryStream source;
    source.WriteBuffer("0123456789", 10);
    // A count of 0 means the whole source from its start, so position 7 must not shorten the copy
    // to 3 bytes.
    source.SetPosition(7);
    TMemoryStream whole;
    EXPECT_EQ(whole.CopyFrom(source, 0), 10);
    EXPECT_EQ(Contents(whole), "0123456789");

    source.SetPosition(2);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(source, 3), 3);
    EXPECT_EQ(Contents(part), "234");
    EXPECT_EQ(source.Position(), 5);
    // From position 5 only five bytes remain, one fewer than the six asked for.
    EXPECT_THROW(part.CopyFrom(source, 6), EReadError);
}

TEST(StreamTest, FileStreamsReadRealFiles) {
    TempDir folder;
    std::string bytes;
    for (int i = 0; i < 200'000; ++i) {
        // The cast keeps the low eight bits. As 7 is odd, each run of 256 bytes holds every byte
        // value once, zeros and line ends included.
        bytes += static_cast<char>(i * 7);
    }
    WriteWhole(folder.File("big.bin"), bytes);

    TFileStream file(folder.File("big.bin"));
    EXPECT_EQ(file.FileName(), folder.File("big.bin"));
    EXPECT_EQ(file.Size(), 200'000);
    EXPECT_EQ(file.Position(), 0);
    // Ten bytes before the end, so the 16-byte read comes back short.
    file.SetPosition(199'990);
    char tail[16];
    EXPECT_EQ(file.Read(tail, sizeof tail), 10u);
    EXPECT_EQ(std::string(tail, 10), bytes.substr(199'990));

    // Through a memory stream and back out to another file.
    TMemoryStream memory;
    // The tail read left the file at its end; count 0 still copies it from the start.
    memory.CopyFrom(file, 0);
    memory.SaveToFile(folder.File("copy.bin"));
    EXPECT_EQ(ReadWhole(folder.File("copy.bin")), bytes);
    TMemoryStream loaded;
    // Loading must replace these bytes, not append to them, and leave the position at 0.
    loaded.WriteBuffer("old", 3);
    loaded.LoadFromFile(folder.File("copy.bin"));
    EXPECT_EQ(loaded.Position(), 0);
    EXPECT_EQ(Contents(loaded), bytes);
}

TEST(StreamTest, FilesThatCannotBeOpenedNameThePathAndTheReason) {
    TempDir folder;
    const std::string missing = folder.File("missing.bin");
    try {
        TFileStream file(missing);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    TMemoryStream stream;
    stream.WriteBuffer("keep", 4);
    EXPECT_THROW(stream.LoadFromFile(missing), EFOpenError);
    EXPECT_THROW(stream.LoadFromFile(folder.Path()), EFOpenError);
    // Neither failed load may touch what the stream already held.
    EXPECT_EQ(Contents(stream), "keep");
}

TEST(StreamTest, FailedSavesLeaveTheOldFile) {
    TempDir folder;
    TMemoryStream stream;
    stream.WriteBuffer("new contents", 12);

    // A folder in the file's place.
    std::filesystem::create_directory(folder.File("folder"));
    try {
        stream.SaveToFile(folder.File("folder"));
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(),
                  "Cannot create file \"" + folder.File("folder") + "\": is not a regular file and is not replaced");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("folder")));

    // A symbolic link to an old file is neither followed nor replaced.
    WriteWhole(folder.File("old.txt"), "old contents");
    // An assertion, since the checks below mean nothing without the link.
    ASSERT_EQ(::symlink(folder.File("old.txt").c_str(), folder.File("link.txt").c_str()), 0);
    EXPECT_THROW(stream.SaveToFile(folder.File("link.txt")), EStreamError);
    EXPECT_EQ(ReadWhole(folder.File("old.txt")), "old contents");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.txt")));

    // A folder that does not exist.
    EXPECT_THROW(stream.SaveToFile(folder.File("nowhere/file.txt")), EFOpenError);

    // Nothing but the files made here is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order, so the names are sorted before comparing. A temporary
    // file left by a failed save would show up here as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "link.txt", "old.txt"}));

    // A save that works replaces the old file whole; an empty stream writes an empty file.
    stream.SaveToFile(folder.File("old.txt"));
    EXPECT_EQ(ReadWhole(folder.File("old.txt")), "new contents");
    TMemoryStream().SaveToFile(folder.File("old.txt"));
    EXPECT_EQ(ReadWhole(folder.File("old.txt")), "");
}

} // namespace
} // namespace kx::fw
