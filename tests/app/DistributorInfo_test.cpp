// The distributor information file: the build tool run as the build runs it, the reader on the files it writes
// and on damaged copies of them, and the file the build itself put beside the program, whose CRC is checked
// against Python's zlib.
#include "app/shared/Checksum.h"
#include "app/shared/DistributorInfo.h"
#include "platform/ByteOrder.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kx::app {
namespace {

using Bytes = std::vector<uint8_t>;

// Not zero, so that a byte which was cleared can be told from one which was never touched.
constexpr uint8_t kGuard = 0xEE;

// A path that cannot be opened gives an empty vector, not an error.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary and closes at the end of the statement, so the file is complete when
// the function returns.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Puts the right CRC-32 into the last four bytes, so that only the damage made on purpose is wrong.
void Reseal(Bytes& bytes) {
    ChecksumState state;
    state.type = kChecksumCrc32;
    // The checksum covers all bytes but the last four. The buffer must hold at least four, or the
    // subtraction wraps round.
    ASSERT_TRUE(ComputeChecksum(state, bytes.data(), bytes.size() - 4));
    std::copy(state.value, state.value + 4, bytes.end() - 4);
}

// A caller's record of `size` bytes (its size field set), filled with guard bytes and followed by more of them.
Bytes CallerRecord(uint32_t size, size_t room = kDistributorRecordSize + 64) {
    // The vector has the same length whatever size is declared: 780 + 64 = 844 bytes by default.
    // Writing past the declared size therefore hits guard bytes inside the vector, where a test
    // can see it.
    Bytes record(room, kGuard);
    platform::StoreLE32(record.data(), size);
    return record;
}

// Reads up to the first null, so the field must be terminated within the record.
std::string Text(const Bytes& record, size_t offset) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset));
}

struct ToolRun {
    int exitCode = -1;
    std::string errors;
};

// Runs the build tool with the fields file and the output path as its two arguments, and returns
// its error text and exit code for the test to judge.
ToolRun RunTool(const std::string& fields, const std::string& output) {
    test::ChildProgram tool(KX_MAKE_DISTRIBUTOR_FILE, {fields, output});
    EXPECT_TRUE(tool.Started());
    ToolRun run;
    run.errors = tool.Errors();
    run.exitCode = tool.Wait();
    return run;
}

// Valid input in several shapes: a comment, an empty line, blanks around the equals sign, one line
// ending in CR LF, UTF-8 letters and flags in hexadecimal.
const char kFields[] = "# a distributor\n"
                       "\n"
                       "name = Beispiel Messtechnik Zürich\n"
                       "address=Musterweg 1, 8000 Zürich\r\n"
                       "telephone=+41 00 000 00 00\n"
                       "fax=+41 00 000 00 01\n"
                       "email=support@example.org\n"
                       "web=https://www.example.org/kestralogix\n"
                       "flags=0x03\n";

class DistributorFileTest : public ::testing::Test {
protected:
    // The tool's file for kFields.
    Bytes WrittenFile() {
        // Binary mode keeps the CR LF line as it is, and the temporary stream closes the file
        // before the tool starts.
        std::ofstream(dir_.File("fields.txt"), std::ios::binary) << kFields;
        const ToolRun run = RunTool(dir_.File("fields.txt"), dir_.File("written.dci"));
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return ReadBytes(dir_.File("written.dci"));
    }

    // Reads the bytes as a file into a full-size caller record.
    bool Read(const Bytes& file, Bytes& record) {
        WriteBytes(dir_.File("copy.dci"), file);
        // A fresh record full of guard bytes for each read, so nothing from an earlier read can
        // pass for a result.
        record = CallerRecord(kDistributorRecordSize);
        return ReadDistributorInfo(dir_.File("copy.dci"), record.data());
    }

    test::TempDir dir_{"dci"};
};

TEST_F(DistributorFileTest, ToolWritesAFileTheReaderAccepts) {
    const Bytes file = WrittenFile();
    // A 40-byte header, the record without its own 4-byte size field (780 - 4 = 776) and the CRC
    // make 820 bytes.
    ASSERT_EQ(file.size(), 40u + 776u + 4u);
    const std::string magic = "Distributor Information\nv1.00\n\x1A\xE1";
    // The magic fills 32 bytes: 23 for the words, 1 for the line feed, 5 for v1.00, 1 more line
    // feed and the two closing bytes. The version follows at offset 32 and the record size at 36.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), Bytes(magic.begin(), magic.end()));
    EXPECT_EQ(platform::LoadLE32(file.data() + 32), 1u);
    // The header gives the full 780, size field included, although only 776 of those bytes are
    // stored.
    EXPECT_EQ(platform::LoadLE32(file.data() + 36), kDistributorRecordSize);

    Bytes record;
    ASSERT_TRUE(Read(file, record));
    EXPECT_EQ(platform::LoadLE32(record.data()), kDistributorRecordSize);
    // Texts in code page 1252: the u-umlaut is the one byte 0xFC.
    EXPECT_EQ(Text(record, kDistributorNameOffset), "Beispiel Messtechnik Z\xFCrich");
    EXPECT_EQ(Text(record, kDistributorAddressOffset), "Musterweg 1, 8000 Z\xFCrich");
    EXPECT_EQ(Text(record, kDistributorTelephoneOffset), "+41 00 000 00 00");
    EXPECT_EQ(Text(record, kDistributorFaxOffset), "+41 00 000 00 01");
    EXPECT_EQ(Text(record, kDistributorEmailOffset), "support@example.org");
    EXPECT_EQ(Text(record, kDistributorWebOffset), "https://www.example.org/kestralogix");
    // Flags 0x03: the name alone as company information, centred.
    EXPECT_EQ(record[kDistributorFlagsOffset], 0x03);
    EXPECT_NE(record[kDistributorFlagsOffset] & kDistributorCompanyOnly, 0);
    EXPECT_EQ(DistributorNameAlignmentOf(record[kDistributorFlagsOffset]), DistributorNameAlignment::kCentre);
    // The rest of the record after byte 772 is zero, not left as guard bytes.
    EXPECT_EQ(Bytes(record.begin() + 773, record.begin() + 780), Bytes(7, 0));
    // The 64 bytes beyond the declared size must still be guard bytes.
    EXPECT_EQ(Bytes(record.begin() + 780, record.end()), Bytes(64, kGuard));
}

TEST_F(DistributorFileTest, DamagedFilesAreInvalidAndClearTheRecord) {
    const Bytes good = WrittenFile();
    ASSERT_EQ(good.size(), 820u);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // Builds a damage function that changes the record size in the header and then corrects the
    // CRC, so the file can be refused only for the size.
    auto setRecordSize = [](uint32_t size) {
        return [size](Bytes& f) {
            platform::StoreLE32(f.data() + 36, size);
            Reseal(f);
        };
    };
    // Cases that call Reseal have a matching CRC, so the check they are named after has to refuse
    // them. The two CRC cases leave it out on purpose. A record of 780 ends at 40 + 776 = 816,
    // where the CRC begins, so 781 (820 - 39) is the smallest size that runs into it. Sizes 3 and
    // 0 are below the 4 bytes of the size field itself, and a size of 4 leaves no body at all.
    const std::vector<Case> cases = {
        {"empty", [](Bytes& f) { f.clear(); }},
        {"short", [](Bytes& f) { f.resize(40); }},
        {"exactly 44 bytes",
         [](Bytes& f) {
             f.resize(44);
             platform::StoreLE32(f.data() + 36, 4);
             Reseal(f);
         }},
        {"wrong magic",
         [](Bytes& f) {
             f[0] = 'd';
             Reseal(f);
         }},
        {"wrong last magic byte",
         [](Bytes& f) {
             f[31] = 0xE0;
             Reseal(f);
         }},
        {"version 2",
         [](Bytes& f) {
             f[32] = 2;
             Reseal(f);
         }},
        {"version 0",
         [](Bytes& f) {
             f[32] = 0;
             Reseal(f);
         }},
        {"bad CRC", [](Bytes& f) { f.back() ^= 0x01; }},
        {"one changed record byte", [](Bytes& f) { f[40 + 10] ^= 0x20; }},
        {"record size past the CRC", setRecordSize(820 - 39)},
        {"record size far too large", setRecordSize(0xFFFFFFFF)},
        {"record size 3", setRecordSize(3)},
        {"record size 0", setRecordSize(0)},
        {"over 64 KiB",
         [](Bytes& f) {
             f.insert(f.end() - 4, kDistributorFileLimit + 1 - f.size(), 0);
             Reseal(f);
         }},
    };
    for (const Case& c : cases) {
        // Every case damages its own copy, so the damage does not add up.
        Bytes file = good;
        c.damage(file);
        Bytes record;
        EXPECT_FALSE(Read(file, record)) << c.name;
        // A refused file still clears the record: the caller's size field stays, bytes 4 to 779
        // become zero and the guard bytes survive.
        EXPECT_EQ(platform::LoadLE32(record.data()), kDistributorRecordSize) << c.name;
        EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 780), Bytes(776, 0)) << c.name;
        EXPECT_EQ(Bytes(record.begin() + 780, record.end()), Bytes(64, kGuard)) << c.name;
    }

    // The same record padded to exactly 64 KiB is still read.
    Bytes largest = good;
    // Zeros go in before the CRC until the size equals the limit; the case above, one byte longer,
    // is refused.
    largest.insert(largest.end() - 4, kDistributorFileLimit - largest.size(), 0);
    Reseal(largest);
    Bytes record;
    EXPECT_TRUE(Read(largest, record));
    EXPECT_EQ(Text(record, kDistributorWebOffset), "https://www.example.org/kestralogix");
}

TEST_F(DistributorFileTest, FilesThatCannotBeReadAreInvalid) {
    // A path that does not exist and a folder: both must fail and clear the record like a damaged
    // file.
    for (const std::string& path : {dir_.File("missing.dci"), dir_.Path()}) {
        Bytes record = CallerRecord(kDistributorRecordSize);
        EXPECT_FALSE(ReadDistributorInfo(path, record.data())) << path;
        EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 780), Bytes(776, 0)) << path;
    }
    // Opening a fifo for reading normally waits for a writer, and there is none here, so it
    // matters that the call returns at all. The null record shows that a caller may ask only
    // whether the file is valid.
    const std::string fifo = dir_.File("fifo.dci");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadDistributorInfo(fifo, nullptr));
}

// The record sizes of the file and of the caller meet: the smaller one less four bytes are copied, the rest of
// the caller's record is cleared, and nothing past it is touched.
TEST_F(DistributorFileTest, RecordSizesOfFileAndCallerMeet) {
    // Builds a valid file around a record of the given size. Neighbouring bytes differ by 7, so a
    // copy that starts one byte off is noticed.
    auto fileWithRecord = [](uint32_t size) {
        Bytes body(size);
        for (uint32_t i = 0; i < size; ++i) {
            body[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        const std::string image = BuildDistributorFile(body.data(), size);
        return Bytes(image.begin(), image.end());
    };
    struct Case {
        const char* name;
        uint32_t fileRecord;
        uint32_t callerRecord;
        uint32_t copied;
    };
    // The copied count is the smaller size less 4: a file record of 200 for a caller's 780 gives
    // 196 bytes, and 780 for a caller's 100 gives 96. A file record of 5 is the smallest that has
    // a body, one byte in a file of 40 + 1 + 4 = 45.
    const std::vector<Case> cases = {
        {"file record above 780", 1000, 780, 776},        {"file record below 780", 200, 780, 196},
        {"one byte of body (a 45-byte file)", 5, 780, 1}, {"smaller caller record", 780, 100, 96},
        {"caller record of 5 bytes", 780, 5, 1},          {"caller record of its size field alone", 780, 4, 0},
    };
    for (const Case& c : cases) {
        const Bytes file = fileWithRecord(c.fileRecord);
        WriteBytes(dir_.File("sizes.dci"), file);
        Bytes record = CallerRecord(c.callerRecord);
        ASSERT_TRUE(ReadDistributorInfo(dir_.File("sizes.dci"), record.data())) << c.name;
        // The size field belongs to the caller and must not take on the size from the file.
        EXPECT_EQ(platform::LoadLE32(record.data()), c.callerRecord) << c.name;
        // Record offset 4 matches file offset 40, because the file leaves out the record's size
        // field.
        EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 4 + c.copied),
                  Bytes(file.begin() + 40, file.begin() + 40 + c.copied))
            << c.name;
        // What the file does not supply is cleared up to the caller's size: with 196 of 780
        // copied, 780 - 4 - 196 = 580 zeros.
        EXPECT_EQ(Bytes(record.begin() + 4 + c.copied, record.begin() + std::max<uint32_t>(c.callerRecord, 4)),
                  Bytes(std::max<uint32_t>(c.callerRecord, 4) - 4 - c.copied, 0))
            << c.name;
        // Everything beyond the caller's declared size keeps its guard value, such as 839 of the
        // 844 bytes for a caller record of 5.
        EXPECT_EQ(Bytes(record.begin() + std::max<uint32_t>(c.callerRecord, 4), record.end()),
                  Bytes(record.size() - std::max<uint32_t>(c.callerRecord, 4), kGuard))
            << c.name;
    }

    // Bytes between the record and the CRC do not spoil a file.
    Bytes padded = fileWithRecord(780);
    // Placed before the CRC and covered by it. The record size in the header stays at 780, so the
    // reader takes these 16 bytes for neither record nor CRC.
    padded.insert(padded.end() - 4, 16, 0x55);
    Reseal(padded);
    WriteBytes(dir_.File("padded.dci"), padded);
    EXPECT_TRUE(ReadDistributorInfo(dir_.File("padded.dci"), nullptr));

    // A caller record too small to clear is left alone by an invalid file.
    Bytes tiny = CallerRecord(4);
    EXPECT_FALSE(ReadDistributorInfo(dir_.File("missing.dci"), tiny.data()));
    EXPECT_EQ(Bytes(tiny.begin() + 4, tiny.end()), Bytes(tiny.size() - 4, kGuard));
}

TEST_F(DistributorFileTest, ToolRefusesMalformedFieldsWithoutWriting) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string head = "# fields\nname=Example Instruments\n";
    // Each text breaks one rule. 128 bytes is one over the limit and 256 one over the largest
    // flags value. A valid UTF-8 character that code page 1252 lacks gives the same message as
    // broken UTF-8. A name that is absent or blank concerns the whole file, so its message has no
    // line number.
    const std::vector<Case> cases = {
        {"no equals sign", head + "web https://www.example.org\n", "fields.txt:3: no '='"},
        {"unknown field", head + "mobile=+44 0\n", "fields.txt:3: unknown field \"mobile\""},
        {"field twice", head + "fax=1\r\nfax=2\r\n", "fields.txt:4: the field fax is given twice"},
        {"name twice", head + "name=Other\n", "fields.txt:3: the field name is given twice"},
        {"text of 128 bytes", head + "address=" + std::string(128, 'a') + "\n",
         "fields.txt:3: the text is longer than 127 bytes"},
        {"not UTF-8", head + "fax=\xC3(\n", "fields.txt:3: the text is not UTF-8"},
        {"outside code page 1252", head + "address=\xE4\xB8\xAD\n", "fields.txt:3: the text is not UTF-8"},
        {"control character", head + "address=a\tb\x01\n", "fields.txt:3: the text has a control character"},
        {"flags too large", head + "flags=256\n", "fields.txt:3: flags is not a number from 0 to 255"},
        {"flags not a number", head + "flags=0x1G\n", "fields.txt:3: flags is not a number from 0 to 255"},
        {"flags empty", head + "flags=\n", "fields.txt:3: flags is not a number from 0 to 255"},
        {"no name", "web=https://www.example.org\n", "fields.txt: the field name is missing"},
        {"empty name", "name=  \nweb=https://www.example.org\n", "fields.txt: the field name is empty"},
    };
    const std::string fields = dir_.File("fields.txt");
    const std::string output = dir_.File("out.dci");
    for (const Case& c : cases) {
        std::ofstream(fields, std::ios::binary | std::ios::trunc) << c.text;
        const ToolRun run = RunTool(fields, output);
        EXPECT_NE(run.exitCode, 0) << c.name;
        // Searched for, not compared, because the tool's message may carry more text, such as the
        // folder before the file name.
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.name << ": " << run.errors;
        // No case may create the output, so one that did would show here under its own name.
        EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
    }
    // Nothing but the fields file is left in the folder: no temporary either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);

    // A refused run leaves an older output as it was.
    WriteBytes(output, Bytes{1, 2, 3});
    std::ofstream(fields, std::ios::binary | std::ios::trunc) << head << "flags=-1\n";
    EXPECT_NE(RunTool(fields, output).exitCode, 0);
    EXPECT_EQ(ReadBytes(output), (Bytes{1, 2, 3}));

    // The limit is counted in code page 1252: 127 two-byte UTF-8 characters are 127 bytes in the file.
    std::string umlauts;
    for (int i = 0; i < 127; ++i) {
        umlauts += "\xC3\xBC";
    }
    // The address is 254 bytes of UTF-8 but 127 in code page 1252, just within the limit.
    std::ofstream(fields, std::ios::binary | std::ios::trunc) << head << "address=" << umlauts << "\n";
    const ToolRun run = RunTool(fields, output);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Bytes record = CallerRecord(kDistributorRecordSize);
    ASSERT_TRUE(ReadDistributorInfo(output, record.data()));
    EXPECT_EQ(Text(record, kDistributorAddressOffset), std::string(127, '\xFC'));
}

TEST(DistributorBuildFileTest, TheBuildsFileIsValidAndEndsInZlibsCrc) {
    // The path is set by the build, so this test reads the file that the build made and not one
    // from the temporary folder.
    const std::string path = KX_DISTRIBUTOR_FILE;
    Bytes record = CallerRecord(kDistributorRecordSize);
    ASSERT_TRUE(ReadDistributorInfo(path, record.data())) << path;
    EXPECT_FALSE(Text(record, kDistributorNameOffset).empty());
    EXPECT_EQ(Text(record, kDistributorEmailOffset), "support@example.org");
    EXPECT_EQ(Text(record, kDistributorWebOffset), "https://www.example.org/kestralogix");

    const Bytes file = ReadBytes(path);
    // Guards the subtraction below and makes sure that the file has a body.
    ASSERT_GT(file.size(), 44u);
    // Python computes the CRC over all but the last four bytes and prints it in decimal. The
    // single quotes pass a path with blanks in it as one argument.
    const std::string zlib = test::CommandOutput(
        "python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], \"rb\").read()[:-4]))' '" + path + "'");
    ASSERT_FALSE(zlib.empty());
    // The stored CRC is little-endian in the last four bytes. An independent computation is used
    // because Reseal relies on the program's own checksum code.
    EXPECT_EQ(std::stoul(zlib), platform::LoadLE32(file.data() + file.size() - 4));
}

// Bits 1-2 of the flags align the name; both 0 and 3 mean left, and the other bits do not matter.
TEST(DistributorFlagsTest, AlignmentComesFromBitsOneAndTwo) {
    struct Case {
        uint8_t flags;
        DistributorNameAlignment expected;
    };
    // 0x06 has both bits set, which gives 3 and so left. 0xFB is 1111 1011: shifted right by one
    // and masked with 3 it gives 1, the centre, although all the other bits are set. 0xF8 gives 0,
    // left.
    const std::vector<Case> cases = {
        {0x00, DistributorNameAlignment::kLeft},   {0x01, DistributorNameAlignment::kLeft},
        {0x02, DistributorNameAlignment::kCentre}, {0x03, DistributorNameAlignment::kCentre},
        {0x04, DistributorNameAlignment::kRight},  {0x05, DistributorNameAlignment::kRight},
        {0x06, DistributorNameAlignment::kLeft},   {0x07, DistributorNameAlignment::kLeft},
        {0xFB, DistributorNameAlignment::kCentre}, {0xF8, DistributorNameAlignment::kLeft},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DistributorNameAlignmentOf(c.flags), c.expected) << std::hex << int{c.flags};
    }
}

TEST(DistributorFilePathTest, SameFolderAndNameWithTheDciExtension) {
    struct Case {
        const char* program;
        const char* expected;
    };
    // An extension is replaced and a name without one gets ".dci" added. The dot in the folder
    // kx.d is not part of the name, and a dot that starts the name does not begin an extension, so
    // ".kestralogix" is kept whole.
    const std::vector<Case> cases = {
        {"/opt/kestralogix/bin/Kestralogix", "/opt/kestralogix/bin/Kestralogix.dci"},
        {"/opt/kestralogix/bin/prog.exe", "/opt/kestralogix/bin/prog.dci"},
        {"/opt/kx.d/Kestralogix", "/opt/kx.d/Kestralogix.dci"},
        {"Kestralogix", "Kestralogix.dci"},
        {"/home/user/.kestralogix", "/home/user/.kestralogix.dci"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DistributorFilePath(c.program), c.expected) << c.program;
    }
}

} // namespace
} // namespace kx::app
