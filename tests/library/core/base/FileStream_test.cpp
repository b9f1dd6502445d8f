/*
 * Exercises FileStream against real files: opening, buffered reads and writes, text fields, the
 * running checksum, and the errors recorded when something fails. Each test gets a new connection
 * record and temporary folder from the fixture, and a failure is looked up in that record or, for
 * a stream made without one, in the thread's last error. File bytes are checked with plain
 * standard streams after the tested stream has closed, so a mistake shared by its reader and
 * writer can't hide. Process-wide changes, such as giving up root or lowering a file size limit,
 * happen in a forked child that reports through its exit code.
 */
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/base/Language.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/ChannelRecord.h"
#include "core/settings/FlagToIndex.h"
#include "platform/LastError.h"
#include "platform/SystemError.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

using platform::kSystemErrorAccessDenied;
using platform::kSystemErrorDiskFull;
using platform::kSystemErrorFileNotFound;
using platform::kSystemErrorFileTooLarge;
using platform::kSystemErrorHandleEof;
using platform::kSystemErrorSharingViolation;

constexpr uint32_t kRead = FileStream::kOpenRead;
constexpr uint32_t kReadWrite = FileStream::kOpenRead | FileStream::kOpenWrite;

// A file that can't be opened also gives an empty string, so an empty answer does not prove that
// the file exists. Close the stream under test first, since bytes it still buffers are not in the
// file yet.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held before. The temporary ofstream is destroyed at the end of the
// statement, which closes the file before the caller goes on to open it.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The same seed gives the same bytes on every run, because the standard fixes the output of
// mt19937, so a failing test can be repeated. Each draw is narrowed to its low 8 bits.
std::string RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// A stream that counts the header calls of Open and answers what it is told.
class ProbeStream : public FileStream {
public:
    using FileStream::FileStream;
    int32_t WriteHeader() override {
        ++writeHeaders;
        return headerAnswer;
    }
    int32_t CheckHeader() override {
        ++checkHeaders;
        return headerAnswer;
    }
    uint32_t GetKind() override { return kind; }
    // Reaches the inherited transferMode_ so that a test can put the stream into a mode other than
    // 0.
    void SetTransferMode(uint16_t mode) { transferMode_ = mode; }

    int writeHeaders = 0;
    int checkHeaders = 0;
    // The default of 1 lets Open succeed; a test sets 0 to make the header step fail.
    int32_t headerAnswer = 1;
    uint32_t kind = 0;
};

class FileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        connection = ConnectionRecord::Create(nullptr);
        // Lets other users enter the folder. The permission test opens files here from a child
        // that has given up root, and it would otherwise be stopped at the folder instead of at
        // the file.
        chmod(folder.Path().c_str(), 0755);
    }
    // Streams declared in a test body are destroyed before TearDown runs, so the record outlives
    // each stream that was given it.
    void TearDown() override { ConnectionRecord::Destroy(connection); }

    std::string ContextText() const { return connection->errorContext; }

    test::TempDir folder{"filestream"};
    ConnectionRecord* connection = nullptr;
};

TEST_F(FileStreamTest, OpenCreatesMissingFilesOrChecksExistingOnes) {
    const std::string path = folder.File("data.bin");
    {
        ProbeStream stream(connection, nullptr, 0);
        // Plants an error beforehand, so that the two refused opens can be seen to leave the
        // record alone and the successful one to clear it.
        ReportError(connection, 0x1234, 5, "earlier");
        EXPECT_FALSE(stream.Open("", kReadWrite));
        EXPECT_FALSE(stream.Open(nullptr, kReadWrite));
        EXPECT_EQ(connection->errorCode, 0x1234u) << "an empty path records nothing";

        ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));
        EXPECT_EQ(stream.writeHeaders, 1);
        EXPECT_EQ(stream.checkHeaders, 0);
        EXPECT_EQ(connection->errorCode, 0u) << "a successful open clears the recorded error";
        EXPECT_EQ(connection->extendedError, 0u);
        EXPECT_EQ(ContextText(), "");
        EXPECT_STREQ(stream.Path(), path.c_str());
        // The end of the block destroys the stream, so the next one can open the same file, which
        // now exists and has its header checked instead of written.
        ASSERT_TRUE(stream.Write("x", 1));
    }
    ProbeStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kRead));
    EXPECT_EQ(stream.checkHeaders, 1);
    EXPECT_EQ(stream.writeHeaders, 0);
    // The file is present and readable as before, so the changed header answer is what makes this
    // open fail.
    stream.headerAnswer = 0;
    EXPECT_FALSE(stream.Open(path.c_str(), kRead)) << "Open answers what the header check answers";

    const std::string missing = folder.File("missing.bin");
    EXPECT_FALSE(stream.Open(missing.c_str(), kRead));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(connection->errorCode, kSystemErrorFileNotFound);
    EXPECT_EQ(ContextText(), missing);
    // Contents answers an empty string for a missing file and for an empty one alike, so the check
    // on the next line is the one that tells them apart.
    EXPECT_EQ(Contents(missing), "");
    EXPECT_FALSE(std::ifstream(missing).good()) << "reading never creates a file";
}

TEST_F(FileStreamTest, FailuresWithoutAConnectionGoToTheThread) {
    // The 200-character name makes the whole path longer than the 127 characters that the context
    // keeps.
    const std::string missing = folder.File(std::string(200, 'm'));
    FileStream stream(nullptr, nullptr, 0);
    // Clears what earlier calls on this thread may have left, so the code read below comes from
    // this open.
    platform::SetThreadLastError(0);
    EXPECT_FALSE(stream.Open(missing.c_str(), kRead));
    EXPECT_EQ(platform::GetThreadLastError(), kSystemErrorFileNotFound);
    char context[256];
    GetErrorContext(context, sizeof context);
    EXPECT_EQ(std::string(context), missing.substr(0, 127)) << "the context keeps 127 characters";
}

TEST_F(FileStreamTest, IntegersAndTextFieldsHaveTheirByteLayout) {
    const std::string path = folder.File("fields.bin");
    {
        FileStream stream(connection, nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));
        // Numbers are stored low byte first: 0xA1B2 becomes B2 A1 and 0x01020304 becomes 04 03 02
        // 01.
        stream.WriteU16(0xA1B2).WriteU32(0x01020304);
        // A length fixes the size of the field. "ABC" in 5 bytes is padded with two zeros, while
        // "ABCDEF" in 4 bytes is cut to "ABCD" and gets no zero byte at all.
        EXPECT_TRUE(stream.WriteString("ABC", 5));
        EXPECT_TRUE(stream.WriteString("ABCDEF", 4));
        // The length 0xFFFFFFFF asks for a zero-terminated text instead of a fixed field: a null
        // text becomes a single zero byte and "AB" becomes three bytes. With an ordinary length,
        // as in the last call of this group, a null text fills its field with zeros.
        EXPECT_TRUE(stream.WriteString(nullptr, 0xFFFFFFFFu));
        EXPECT_TRUE(stream.WriteString("AB", 0xFFFFFFFFu));
        EXPECT_TRUE(stream.WriteString("ignored", 0));
        EXPECT_TRUE(stream.WriteString(nullptr, 3));
        EXPECT_EQ(connection->errorCode, 0u);
    }
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end; it adds up to 22, one term for each write that leaves bytes. The literal is split after
    // \x01 because A, B and C are hex digits and would otherwise be taken into that escape.
    EXPECT_EQ(Contents(path), std::string("\xB2\xA1\x04\x03\x02\x01"
                                          "ABC\0\0"
                                          "ABCD"
                                          "\0"
                                          "AB\0"
                                          "\0\0\0",
                                          6 + 5 + 4 + 1 + 3 + 3));

    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kRead));
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    stream.ReadU16(&u16).ReadU32(&u32);
    EXPECT_EQ(u16, 0xA1B2);
    EXPECT_EQ(u32, 0x01020304u);
    char text[8];
    ASSERT_TRUE(stream.ReadString(text, 5, sizeof text));
    EXPECT_STREQ(text, "ABC");
    // A field filled to its length keeps every character when the destination has room for it...
    ASSERT_TRUE(stream.Seek(11));
    // Offset 11 is where "ABCD" starts, after 6 bytes of numbers and the 5-byte "ABC" field. Four
    // characters and a closing zero need a destination of 5.
    ASSERT_TRUE(stream.ReadString(text, 4, 5));
    EXPECT_STREQ(text, "ABCD");
    // ...and is cut, never overrun, when the destination is only as long as the field.
    ASSERT_TRUE(stream.Seek(11));
    ASSERT_TRUE(stream.ReadString(text, 4, 4));
    EXPECT_STREQ(text, "ABC");
    // The cut text still used up its whole field, 11 + 4, so whatever is read next starts at the
    // right place.
    EXPECT_EQ(stream.Position(), 15u);
    ASSERT_TRUE(stream.ReadString(nullptr, 1, 0)) << "a field can be skipped";
    strcpy(text, "old");
    ASSERT_TRUE(stream.ReadString(text, 0, sizeof text));
    EXPECT_STREQ(text, "") << "a field of no bytes is an empty text";
    EXPECT_EQ(stream.Position(), 16u);
    // The value that means zero-terminated when writing is refused when reading, and the position
    // does not move.
    EXPECT_FALSE(stream.ReadString(text, 0xFFFFFFFFu, sizeof text));
    EXPECT_EQ(stream.Position(), 16u);
}

TEST_F(FileStreamTest, ReadingPastTheEndFailsWithEndOfFile) {
    const std::string path = folder.File("short.bin");
    Put(path, "abc");
    FileStream stream(connection, nullptr, 0);
    char buffer[16];
    EXPECT_FALSE(stream.Read(buffer, 1)) << "no file open";
    EXPECT_EQ(connection->errorCode, 0u) << "and nothing recorded";
    ASSERT_TRUE(stream.Open(path.c_str(), kRead));
    // A read of no bytes succeeds on an open file.
    EXPECT_TRUE(stream.Read(buffer, 0));

    stream.RunningChecksum().Reset();
    EXPECT_FALSE(stream.Read(buffer, 4));
    EXPECT_EQ(connection->errorCode, kSystemErrorHandleEof) << "a short read is a failure, never \"no error\"";
    EXPECT_EQ(ContextText(), "");
    EXPECT_EQ(stream.RunningChecksum().GetValue(), 0u) << "a failed read feeds nothing to the checksum";

    // Leaves one byte, "c", for a number that needs two.
    ASSERT_TRUE(stream.Seek(2));
    uint16_t value = 0x5555;
    // The failed read above left the same code here, so it is cleared to show that ReadU16 records
    // the failure itself.
    connection->errorCode = 0;
    stream.ReadU16(&value);
    EXPECT_EQ(value, 0x5555) << "half a number is not delivered";
    EXPECT_EQ(connection->errorCode, kSystemErrorHandleEof);

    ASSERT_TRUE(stream.Seek(0));
    connection->errorCode = 0;
    char text[8];
    EXPECT_FALSE(stream.ReadString(text, 0xFFFFFFF0u, sizeof text)) << "a huge field length from a file";
    EXPECT_EQ(connection->errorCode, kSystemErrorHandleEof);
}

// A text field longer than one read piece is delivered whole or not at all: a file that ends inside the
// field leaves every byte of the caller's buffer as it was, and the text is the same wherever its zero
// byte falls.
TEST_F(FileStreamTest, ALongTextFieldIsDeliveredWholeOrNotAtAll) {
    constexpr uint32_t kField = 5000;
    // The sentinel is neither a lowercase letter nor zero, so any byte that ReadString delivers
    // can be told from one it left alone.
    constexpr char kSentinel = '\x7E';
    std::string letters(kField, '\0');
    for (size_t i = 0; i < letters.size(); ++i) {
        letters[i] = static_cast<char>('a' + i % 26);
    }
    // Puts the zero byte at index 4200, so the expected text has 4200 characters although the
    // field still takes 5000 bytes of the file.
    const std::string endsAt4200 = letters.substr(0, 4200) + '\0' + letters.substr(4201);
    struct Case {
        const char* name;
        std::string fileBytes;
        bool reads;
        std::string text;
    };
    const Case cases[] = {
        {"file ends inside the field", letters.substr(0, 4500), false, ""},
        {"field filled to its last byte", letters, true, letters},
        {"zero byte in the last piece", letters.substr(0, kField - 1) + '\0', true, letters.substr(0, kField - 1)},
        {"zero byte in the first piece, bytes after it ignored", endsAt4200, true, letters.substr(0, 4200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("long-field.bin");
        Put(path, c.fileBytes);
        FileStream stream(connection, nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), kRead));
        stream.RunningChecksum().Reset();
        // One byte more than the field leaves room for the closing zero even when all 5000 bytes
        // are letters.
        std::vector<char> destination(kField + 1, kSentinel);
        EXPECT_EQ(stream.ReadString(destination.data(), kField, kField + 1), c.reads);
        if (c.reads) {
            EXPECT_EQ(connection->errorCode, 0u);
            EXPECT_EQ(std::string(destination.data()), c.text);
            // The position moves past the whole field, even where the text ended earlier at a zero
            // byte.
            EXPECT_EQ(stream.Position(), kField);
        } else {
            EXPECT_EQ(connection->errorCode, kSystemErrorHandleEof);
            EXPECT_EQ(std::count(destination.begin(), destination.end(), kSentinel), kField + 1)
                << "the caller's buffer is untouched";
            EXPECT_EQ(stream.RunningChecksum().GetValue(), 0u) << "a failed field feeds nothing to the checksum";
        }
    }
}

TEST_F(FileStreamTest, AFileOpenedForReadingRefusesWritesAtOnce) {
    const std::string path = folder.File("readonly.bin");
    Put(path, "abc");
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kRead));
    stream.RunningChecksum().Reset();
    EXPECT_FALSE(stream.Write("xyz", 3)) << "not answered as written while it waits in the buffer";
    EXPECT_EQ(connection->errorCode, kSystemErrorAccessDenied);
    // WriteU16 answers the stream and not a result, so its refusal has to be read from the
    // checksum, which stays at 0.
    stream.WriteU16(0x4142);
    EXPECT_EQ(stream.RunningChecksum().GetValue(), 0u);
    char back[3];
    // The refused writes did not move the position either, so this read starts at the first byte.
    ASSERT_TRUE(stream.Read(back, 3)) << "reading goes on";
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(Contents(path), "abc");
}

TEST_F(FileStreamTest, ZeroTerminatedTextsEndAtTheirZeroByte) {
    const std::string path = folder.File("texts.bin");
    Put(path, std::string("abc\0\0def", 8));
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kRead));
    std::unique_ptr<char[]> text;
    ASSERT_TRUE(stream.ReadZeroTerminated(text));
    // Comparing five bytes shows that the result carries two zero bytes after the text. The second
    // is not taken from the file: the next call still finds the zero at offset 4 and answers an
    // empty text.
    EXPECT_EQ(std::string(text.get(), 5), std::string("abc\0\0", 5));
    ASSERT_TRUE(stream.ReadZeroTerminated(text));
    EXPECT_EQ(std::string(text.get(), 2), std::string("\0\0", 2)) << "an empty text";
    EXPECT_FALSE(stream.ReadZeroTerminated(text)) << "the file ends before a zero byte";
    EXPECT_EQ(connection->errorCode, kSystemErrorHandleEof);
}

TEST_F(FileStreamTest, TheRunningChecksumSeesWritesAndReadsAlike) {
    const std::string path = folder.File("sum.bin");
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));
    EXPECT_EQ(stream.RunningChecksum().Type(), 4);
    EXPECT_EQ(stream.RunningChecksum().Width(), 4);

    // 100000 bytes are more than the 65536-byte buffer holds, so the checksum is also tested
    // across a transfer that can't stay in memory.
    const std::string block = RandomBytes(100000, 1);
    stream.RunningChecksum().Reset();
    stream.WriteU16(0xFFFF).WriteU32(0x80808080);
    ASSERT_TRUE(stream.WriteString("name", 16));
    ASSERT_TRUE(stream.Write(block.data(), static_cast<uint32_t>(block.size())));
    const uint32_t written = stream.RunningChecksum().GetValue();

    ASSERT_TRUE(stream.Seek(0));
    // Restarts the sum so that it covers just the bytes read back, which are the same 100022 bytes
    // that were written.
    stream.RunningChecksum().Reset();
    uint16_t u16;
    uint32_t u32;
    char name[16];
    std::string back(block.size(), '\0');
    stream.ReadU16(&u16).ReadU32(&u32);
    ASSERT_TRUE(stream.ReadString(name, 16, sizeof name));
    ASSERT_TRUE(stream.Read(back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_EQ(stream.RunningChecksum().GetValue(), written);
    EXPECT_EQ(back, block);

    ASSERT_TRUE(stream.Close());
    uint32_t sum = 0;
    // The unsigned type matters: as plain char, which is signed on many platforms, bytes from 0x80
    // up would be added as negative numbers.
    for (unsigned char byte : Contents(path)) {
        sum += byte;
    }
    EXPECT_EQ(written, sum) << "the 32-bit byte sum of the whole file";
}

TEST_F(FileStreamTest, BufferedTransfersKeepTheFileExact) {
    const std::string path = folder.File("mixed.bin");
    const std::string bytes = RandomBytes(300000, 2);
    // The sizes lie below, at and above 65536. One round moves 235550 of the 300000 bytes; the
    // second moves 1 and 7 and then has its 70000 clipped to the 64442 bytes left.
    const size_t pieces[] = {1, 7, 70000, 3, 65536, 1, 100000, 2};
    {
        FileStream stream(connection, nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));
        size_t at = 0;
        for (size_t i = 0; at < bytes.size(); ++i) {
            const size_t n = std::min(pieces[i % 8], bytes.size() - at);
            ASSERT_TRUE(stream.Write(bytes.data() + at, static_cast<uint32_t>(n)));
            at += n;
        }
        EXPECT_EQ(stream.Position(), bytes.size());
        uint64_t size = 0;
        ASSERT_TRUE(stream.Size(size));
        EXPECT_EQ(size, bytes.size()) << "Size sees what is still buffered";
    }
    ASSERT_EQ(Contents(path), bytes);

    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));
    std::string back;
    size_t at = 0;
    // Starting at the fourth size makes the reads break at other places than the writes did, so no
    // result depends on the two matching.
    for (size_t i = 3; at < bytes.size(); ++i) {
        std::string piece(std::min(pieces[i % 8], bytes.size() - at), '\0');
        ASSERT_TRUE(stream.Read(piece.data(), static_cast<uint32_t>(piece.size())));
        back += piece;
        at += piece.size();
    }
    EXPECT_EQ(back, bytes);

    // A write after a read lands at the stream's position, not where the read-ahead stopped.
    ASSERT_TRUE(stream.Seek(10));
    char ten[10];
    ASSERT_TRUE(stream.Read(ten, sizeof ten));
    // Reading ten bytes from offset 10 left the position at 20, so the text replaces bytes 20 to
    // 23 and the next read starts at 24.
    ASSERT_TRUE(stream.Write("WXYZ", 4));
    ASSERT_TRUE(stream.Read(ten, 2));
    EXPECT_EQ(std::string(ten, 2), bytes.substr(24, 2)) << "a read after a write continues behind it";
    ASSERT_TRUE(stream.Close());
    std::string expected = bytes;
    expected.replace(20, 4, "WXYZ");
    EXPECT_EQ(Contents(path), expected);
    EXPECT_TRUE(stream.Close()) << "closing twice is harmless";
}

uint32_t ByteSum(const std::string& bytes) {
    uint32_t sum = 0;
    for (unsigned char byte : bytes) {
        sum += byte;
    }
    return sum;
}

TEST_F(FileStreamTest, NumbersAtTheEdgeOfTheBufferKeepTheirBytes) {
    // Numbers wholly inside the buffer move in one step, the others byte by byte: the file, the position
    // and the checksum come out the same either way.
    const std::string numbers("\xB2\xA1\x04\x03\x02\x01", 6);
    // The 2-byte number starts at lead and the 4-byte one at lead + 2. With a 65536-byte buffer,
    // 65530 makes them end exactly at its edge, 65531 pushes one byte of the second number over
    // it, 65535 splits the first, and 65536 starts both behind it.
    for (const uint32_t lead : {65526u, 65529u, 65530u, 65531u, 65532u, 65533u, 65535u, 65536u}) {
        SCOPED_TRACE(lead);
        const std::string path = folder.File("edge.bin");
        const std::string filler = RandomBytes(lead, lead);
        uint32_t written = 0;
        {
            FileStream stream(connection, nullptr, 0);
            ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));
            ASSERT_TRUE(stream.Write(filler.data(), lead));
            stream.WriteU16(0xA1B2).WriteU32(0x01020304);
            EXPECT_EQ(stream.Position(), lead + 6u);
            // No Reset comes before this, so the sum covers the filler as well; it is compared
            // with the byte sum of the whole file below.
            written = stream.RunningChecksum().GetValue();
            ASSERT_TRUE(stream.Close());
        }
        ASSERT_EQ(Contents(path), filler + numbers);
        EXPECT_EQ(written, ByteSum(filler + numbers));

        FileStream stream(connection, nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), kRead));
        std::string back(lead, '\0');
        // Reading exactly the filler puts the numbers at the same offsets for the reader as they
        // had for the writer.
        ASSERT_TRUE(stream.Read(back.data(), lead));
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        stream.ReadU16(&u16).ReadU32(&u32);
        EXPECT_EQ(u16, 0xA1B2);
        EXPECT_EQ(u32, 0x01020304u);
        EXPECT_EQ(stream.Position(), lead + 6u);
        EXPECT_EQ(stream.RunningChecksum().GetValue(), written);
        EXPECT_EQ(connection->errorCode, 0u);
    }
}

TEST_F(FileStreamTest, ANumberThatFailsPartWayWentByteByByte) {
    // /dev/full is a Linux device that fails each write with a "no space left" error, which gives
    // a full disk without filling one.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open("/dev/full", kReadWrite));
    // Leaves two free bytes in the 65536-byte buffer, so this write succeeds without reaching the
    // device.
    const std::string filler(65534, '\x01');
    ASSERT_TRUE(stream.Write(filler.data(), static_cast<uint32_t>(filler.size())));
    stream.RunningChecksum().Reset();
    // The low bytes 0x10 and 0x20 fill the buffer and 0x30 forces it out, which fails. The four
    // bytes differ, so the sum shows which of them were taken.
    stream.WriteU32(0x40302010);
    EXPECT_EQ(connection->errorCode, kSystemErrorDiskFull) << "the third byte needs the full buffer written";
    EXPECT_EQ(stream.RunningChecksum().GetValue(), 0x10u + 0x20u) << "the two bytes that went before it";
}

TEST_F(FileStreamTest, TheSaveRecordIsCopiedAndItsLanguageChecked) {
    std::vector<uint8_t> record(200, 0x11);
    // The language is a 16-bit value at offset 146 of the record, and the record's own size takes
    // its first four bytes.
    const auto setLanguage = [&record](uint16_t language) { std::memcpy(record.data() + 146, &language, 2); };
    const uint32_t size = 200;
    std::memcpy(record.data(), &size, 4);

    setLanguage(kLanguageGerman);
    FileStream german(connection, record.data(), 0);
    uint32_t copiedSize;
    std::memcpy(&copiedSize, german.SaveRecord(), 4);
    EXPECT_EQ(copiedSize, FileStream::kSaveRecordSize);
    EXPECT_EQ(german.SaveRecord()[147], 0) << "the language's high byte";
    EXPECT_EQ(german.SaveRecord()[100], 0x11);
    EXPECT_EQ(german.ReportLanguage(), kLanguageGerman);
    EXPECT_EQ(german.SectionMask(), 0xFFFF);

    setLanguage(3);
    EXPECT_EQ(FileStream(connection, record.data(), 13).ReportLanguage(), 0) << "3 is not a report language";
    // The mask is the 16-bit complement of the third constructor argument: 13 is 0x000D, which
    // gives 0xFFF2, and 0 gives 0xFFFF as above.
    EXPECT_EQ(FileStream(connection, record.data(), 13).SectionMask(), 0xFFF2);

    const uint32_t shortSize = 8;
    std::memcpy(record.data(), &shortSize, 4);
    // German is stored at offset 146 again, but the record now claims 8 bytes, so the language
    // lies beyond what is copied and reads as 0.
    setLanguage(kLanguageGerman);
    FileStream shortRecord(connection, record.data(), 0);
    EXPECT_EQ(shortRecord.SaveRecord()[7], 0x11);
    EXPECT_EQ(shortRecord.SaveRecord()[8], 0) << "only the record's own size is copied";
    EXPECT_EQ(shortRecord.ReportLanguage(), 0);

    FileStream none(connection, nullptr, 0);
    std::memcpy(&copiedSize, none.SaveRecord(), 4);
    EXPECT_EQ(copiedSize, FileStream::kSaveRecordSize);
    EXPECT_EQ(none.ReportLanguage(), 0);
}

TEST_F(FileStreamTest, BaseFormatOperations) {
    const std::string path = folder.File("base.bin");
    ProbeStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));

    // The fields start with values that differ from the expected ones, so each check below shows
    // that GetAttributes set the field. Of the flags 0xFFFF just bits 4 to 8 remain, which is
    // 0x01F0.
    FileAttributes attributes{16, 0xFFFF, 0x5555, 9, 9};
    stream.kind = 0x100001;
    EXPECT_EQ(stream.GetAttributes(&attributes), 1);
    EXPECT_EQ(attributes.flags, 0x01F0) << "the caller's bits 4 to 8 stay; not protected";
    EXPECT_EQ(attributes.reserved, 0);
    EXPECT_EQ(attributes.kind, 0x100001u);
    EXPECT_EQ(attributes.one, 1u);

    EXPECT_EQ(stream.Unlock(nullptr, 3), 1);
    EXPECT_EQ(stream.DeleteLogCycle(1), 0);
    EXPECT_EQ(connection->errorCode, kErrorNotSupported);
    // Any pointer that is not null will do here; the test doesn't use it as a device and just
    // checks that the call sets it to null.
    DeviceBase* device = reinterpret_cast<DeviceBase*>(&attributes);
    EXPECT_EQ(stream.LoadIntoDevice(&device, 0), 0);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(stream.SetPassword("secret", 1), 0);
    EXPECT_EQ(connection->errorCode, kErrorFileHasNoPasswords);
    EXPECT_EQ(ContextText(), path);
    uint32_t count = 5;
    uint32_t size = 5;
    EXPECT_EQ(stream.GetItems(nullptr, &count, &size), 0);
    EXPECT_EQ(count + size, 0u);
    EXPECT_EQ(stream.SaveFromDevice(nullptr), 0);
    EXPECT_EQ(connection->errorCode, kErrorNotSupported);
}

TEST_F(FileStreamTest, TransfersOutsideModeZeroAreRefusedUnlessDirect) {
    const std::string path = folder.File("mode.bin");
    ProbeStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), kReadWrite));
    stream.SetTransferMode(1);
    EXPECT_FALSE(stream.Write("ab", 2));
    EXPECT_EQ(connection->errorCode, kErrorNotSupported);
    // The mode is still 1 here, so the flag alone is what lets the same write through.
    stream.SetFlags(FileStream::kDirectTransfer);
    EXPECT_TRUE(stream.Write("ab", 2));
    ASSERT_TRUE(stream.Seek(0));
    char back[2];
    EXPECT_TRUE(stream.Read(back, 2));
}

TEST_F(FileStreamTest, ASecondOpenOfTheSameFileIsASharingViolation) {
    const std::string path = folder.File("locked.bin");
    FileStream first(connection, nullptr, 0);
    FileStream second(connection, nullptr, 0);
    ASSERT_TRUE(first.Open(path.c_str(), kReadWrite));
    // Both streams belong to one process and the second asks only to read, yet it is refused until
    // the first closes.
    EXPECT_FALSE(second.Open(path.c_str(), kRead));
    EXPECT_EQ(connection->errorCode, kSystemErrorSharingViolation);
    EXPECT_TRUE(first.Close());
    EXPECT_TRUE(second.Open(path.c_str(), kRead));
}

// Runs the body in a child process and answers the child's exit code (-1 when it did not exit
// normally). With `unprivileged` a child of root runs as an ordinary user, whom permissions bind.
int RunInChild(const std::function<int()>& body, bool unprivileged) {
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed first, because after setuid the process is no longer root and may
        // not change it. Exit code 100 means that giving up root failed.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        // _exit leaves without running destructors or exit handlers, so the child neither removes
        // the parent's temporary folder nor carries on with the test run. Just the low 8 bits of
        // the answer reach the parent, so a body has to answer a value from 0 to 255.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileStreamTest, AFileWithoutPermissionIsAccessDenied) {
    const std::string locked = folder.File("locked.bin");
    const std::string open = folder.File("open.bin");
    Put(locked, "secret");
    Put(open, "public");
    // Mode 0 denies everybody but root, which ignores file permissions; this is why the child has
    // to run as an ordinary user.
    chmod(locked.c_str(), 0);
    chmod(open.c_str(), 0644);
    const int result = RunInChild(
        [&] {
            FileStream stream(nullptr, nullptr, 0);
            // Opening a readable file in the same folder first separates a folder that can't be
            // entered from the refusal this test is about.
            if (!stream.Open(open.c_str(), kRead)) {
                return 101; // the child cannot reach the folder at all
            }
            char context[256] = {};
            if (stream.Open(locked.c_str(), kRead) || GetErrorContext(context, sizeof context) == nullptr ||
                locked != context) {
                return 102;
            }
            return static_cast<int>(platform::GetThreadLastError());
        },
        true);
    EXPECT_EQ(result, static_cast<int>(kSystemErrorAccessDenied));
}

TEST_F(FileStreamTest, AFullDiskFailsTheWriteThatReachesIt) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open("/dev/full", kReadWrite));
    // Eight bytes stay in the buffer, so the full device is first noticed by the flush.
    EXPECT_TRUE(stream.Write("buffered", 8));
    EXPECT_FALSE(stream.Flush());
    EXPECT_EQ(connection->errorCode, kSystemErrorDiskFull);

    connection->errorCode = 0;
    // More than the buffer can hold, so this time the write itself reaches the device and fails.
    const std::string block(200000, 'x');
    EXPECT_FALSE(stream.Write(block.data(), static_cast<uint32_t>(block.size())));
    EXPECT_EQ(connection->errorCode, kSystemErrorDiskFull);

    connection->errorCode = 0;
    EXPECT_TRUE(stream.Write("more", 4));
    EXPECT_FALSE(stream.Close()) << "what is still buffered fails at the close";
    EXPECT_EQ(connection->errorCode, kSystemErrorDiskFull);

    connection->errorCode = 0;
    ASSERT_TRUE(stream.Open("/dev/full", kReadWrite));
    EXPECT_TRUE(stream.Write("last", 4));
    // Open first has to write out what the previous file still has buffered. That fails here, so
    // the call answers false and leaves no file open.
    EXPECT_FALSE(stream.Open(folder.File("next.bin").c_str(), kReadWrite))
        << "opening another file does not hide that the last bytes were lost";
    EXPECT_EQ(connection->errorCode, kSystemErrorDiskFull);
    EXPECT_FALSE(stream.IsOpen());
}

TEST_F(FileStreamTest, AFileSizeLimitFailsTheWriteBeyondIt) {
    const std::string path = folder.File("limited.bin");
    // The limit is set in a child because it binds the whole process and a lowered hard limit
    // can't be raised again without privilege. The child keeps its user, since the limit holds for
    // root too and the file must be created in the folder.
    const int result = RunInChild(
        [&] {
            // Passing the limit sends this signal, which ends the process by default; when it is
            // ignored, the write returns an error that the stream can report.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{1000, 1000};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 101;
            }
            FileStream stream(nullptr, nullptr, 0);
            if (!stream.Open(path.c_str(), kReadWrite)) {
                return 102;
            }
            const std::string block(5000, 'y');
            // Both writes succeed although 5500 bytes exceed the limit of 1000, because they still
            // fit in the buffer; the flush is the first to meet the limit.
            if (!stream.Write(block.data(), 500) || !stream.Write(block.data(), 5000)) {
                return 103;
            }
            if (stream.Flush()) {
                return 104;
            }
            return static_cast<int>(platform::GetThreadLastError());
        },
        false);
    EXPECT_EQ(result, static_cast<int>(kSystemErrorFileTooLarge));
    EXPECT_EQ(Contents(path).size(), 1000u) << "the file holds what the limit let through";
}

} // namespace
} // namespace kx
