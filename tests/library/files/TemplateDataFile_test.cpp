// The template file and the template device it stores, on real files.
#include "files/TemplateDataFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "files/DataFile.h"
#include "files/FileDevice.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

// Writes template files into a temporary folder, reads their raw bytes back and opens them again,
// so the on-disk layout and the loaded device are both checked. A fixture owns the connection that
// files and devices report their errors to; its helpers create a file, fill a device, save it and
// load it. The header tests patch or cut the bytes of a good file, while the body tests keep a
// good beginning and append hand-built records with a matching checksum. Tests that compare error
// codes set the connection's code first, and the process-wide option flag that turns the body
// checksum on is cleared after each test.
constexpr uint32_t kRead = FileStream::kOpenRead;
constexpr uint32_t kReadWrite = FileStream::kOpenRead | FileStream::kOpenWrite;
// The header's length and so the start of the device part: the header checksum is the four bytes
// at 130, which ends the header at 134.
constexpr size_t kDeviceOffset = 134;

using Bytes = std::vector<uint8_t>;

// Binary mode keeps the bytes as stored, and a path that cannot be read gives an empty vector,
// which the size assertions then catch.
Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed before the function returns and can
// be opened at once. Truncation matters because the tests write one path again and again with
// shorter contents, for example 120 bytes and then 70.
void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The three low bytes are shifted as int, which holds them; the top byte is cast first because a
// value of 0x80 or more would reach the sign bit. The caller must have four bytes from the offset
// on.
uint32_t Le32(const Bytes& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Overwrites four bytes in place, low byte first, and does not grow the vector: 264 becomes 08 01
// 00 00.
void PutLe32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Grows the vector first and then writes into the four new bytes, since PutLe32 needs them to
// exist.
void AppendLe32(Bytes& bytes, uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutLe32(bytes, bytes.size() - 4, value);
}

// The type-4 checksum: the sum of the bytes modulo 2^32, stored low byte first.
uint32_t Sum(const Bytes& bytes, size_t from, size_t count) {
    uint32_t sum = 0;
    for (size_t i = from; i < from + count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// A sized record of the size whose bytes after the size word count up from the seed.
Bytes Sized(uint32_t size, uint8_t seed) {
    // The size counts its own four-byte word, so it must be at least 4. The byte at i is seed + i
    // modulo 256: with size 216 and seed 5, bytes 4 and 5 are 9 and 10, which read as the flags
    // word 0x0A09 in the mask tests.
    Bytes record(size);
    PutLe32(record, 0, size);
    for (uint32_t i = 4; i < size; ++i) {
        record[i] = static_cast<uint8_t>(seed + i);
    }
    return record;
}

// Holds what the tests share: a fresh connection for each test, a temporary folder, and the
// records last given to the template device, kept so that a loaded device can be compared with
// them.
class TemplateFileTest : public testing::Test {
protected:
    void SetUp() override { connection = ConnectionRecord::Create(nullptr); }
    void TearDown() override {
        // The options are shared by the whole process, so the bit is cleared here even when a test
        // stops at a failed assertion; otherwise later tests would compare body checksums too.
        GetOptionsSettings().lib.flags &= ~1u;
        ConnectionRecord::Destroy(connection);
    }

    // A new template file at the path, holding the device when one is given.
    void Create(const std::string& path, DeviceBase* device = nullptr) {
        // The stream is local, so it is gone when Create returns and the callers read the file
        // only after that. A failed assertion here ends this helper but not the calling test.
        std::unique_ptr<FileStream> file =
            DataFileFactory(connection, kKindTemplateDataFile, path.c_str(), kReadWrite, nullptr);
        ASSERT_NE(file, nullptr) << std::hex << connection->errorCode;
        if (device != nullptr) {
            ASSERT_EQ(file->SaveFromDevice(device), 1) << std::hex << connection->errorCode;
        }
        ASSERT_TRUE(file->Commit());
    }

    // Gives null when the file is refused, with the reason left in the connection's errorCode and
    // errorContext.
    std::unique_ptr<FileStream> Open(const std::string& path, uint32_t mode = kRead) {
        return OpenDataFile(connection, path.c_str(), mode);
    }

    // The template device as a real device would hand it over: every record set through SetInfo and
    // SetTemplateInfo, and two extended blocks.
    std::unique_ptr<FileDevice> FilledDevice() {
        std::unique_ptr<DeviceBase> made = DeviceBaseFactory(connection, kFileDeviceType);
        auto* device = dynamic_cast<FileDevice*>(made.get());
        EXPECT_NE(device, nullptr);
        // The cast pointer and the first owner point to one object, so the first owner lets go
        // before the second takes over; otherwise the device would be deleted twice.
        made.release();
        std::unique_ptr<FileDevice> owned(device);
        status = Sized(106, 1);
        header = Sized(264, 2);
        PutLe32(header, 4, 7); // made from a thermometer
        memory = Sized(74, 3);
        display = Sized(40, 4);
        // The type word, set after the fill bytes, puts this record into slot 5; the load test
        // expects that slot alone to be occupied.
        PutLe32(display, 4, 5);
        InformationRequest request;
        request.timing = status.data();
        request.information = header.data();
        request.memory = memory.data();
        request.display = display.data();
        EXPECT_EQ(owned->SetInfo(&request, 0), 1);
        templateInfo = Sized(216, 5);
        extra = Sized(12, 6);
        EXPECT_EQ(owned->SetTemplateInfo(0, templateInfo.data(), extra.data()), 1);
        // A database of three records in layout 2, an empty group (not kept) and one entry of kind 5.
        KxDatabaseHeader head{KX_DATABASE_HEADER_SIZE, 1, 3, 0, nullptr};
        KxDatabaseRecord records[3] = {{0, 5, 1, 0, const_cast<char*>("Kitchen"), const_cast<char*>("Soup"), 60, 90},
                                       {4, 0, 2, 0, nullptr, const_cast<char*>("Fish"), -20, 5},
                                       {8, 9, 1, 0, const_cast<char*>(""), nullptr, 0, 0}};
        // The header and its three records go into one flat buffer, records directly after the
        // header. The texts are not in it: the records carry pointers to string literals, which
        // outlive this function.
        Bytes database(sizeof head + sizeof records);
        std::memcpy(database.data(), &head, sizeof head);
        std::memcpy(database.data() + sizeof head, records, sizeof records);
        EXPECT_EQ(SetBlock(*owned, 7, 1, 2, database, 3), 1);
        Bytes none;
        EXPECT_EQ(SetBlock(*owned, 9, 1, 1, none, 0), 1);
        Bytes entry(32, 0xAB);
        const char* text = "entry text";
        // The last 8 of the entry's 32 bytes hold a pointer to the text, and the rest stays 0xAB.
        // The pointer value itself is copied, hence the address of the variable.
        std::memcpy(entry.data() + 24, &text, sizeof text);
        EXPECT_EQ(SetBlock(*owned, 5, 1, 1, entry, 1), 1);
        return owned;
    }

    // Maps the arguments onto a request whose names differ: the block's kind goes into modelId,
    // its part into selector and its layout into the request's kind. An empty vector is passed as
    // a null buffer of size 0, and the answer is that of SetExtendedInfo.
    static int32_t SetBlock(FileDevice& device, uint32_t kind, uint32_t part, uint32_t layout, Bytes& data,
                            uint32_t count) {
        ExtendedInfoRequest request;
        request.modelId = kind;
        request.selector = part;
        request.kind = layout;
        request.buffer = data.empty() ? nullptr : data.data();
        request.bufferSize = static_cast<uint32_t>(data.size());
        request.entryCount = count;
        return device.SetExtendedInfo(&request, 0);
    }

    // Loads the device of the template file; null when the load fails.
    std::unique_ptr<FileDevice> Load(const std::string& path, int32_t* answer = nullptr) {
        std::unique_ptr<FileStream> file = Open(path);
        // The answer is left untouched when the file does not even open, so a caller that starts
        // it at -1 can tell this from a load that failed with 0.
        if (file == nullptr) {
            return nullptr;
        }
        DeviceBase* device = nullptr;
        const int32_t loaded = file->LoadIntoDevice(&device, 0);
        if (answer != nullptr) {
            *answer = loaded;
        }
        // The answer and the pointer must agree: a failed load leaves no device behind, and a
        // successful one hands over a device that the caller then owns.
        EXPECT_EQ(loaded != 0, device != nullptr);
        return std::unique_ptr<FileDevice>(dynamic_cast<FileDevice*>(device));
    }

    test::TempDir folder{"template"};
    ConnectionRecord* connection = nullptr;
    Bytes status, header, memory, display, templateInfo, extra;
};

// Pins the header byte by byte, then opens the file again and checks that attributes, access and a
// load behave as for a template without password or device.
TEST_F(TemplateFileTest, ANewTemplateFileIsItsHeaderAndOpensAgain) {
    const std::string path = folder.File("new.kxt");
    Create(path);
    const Bytes bytes = Contents(path);
    ASSERT_EQ(bytes.size(), kDeviceOffset);
    // The signature is 26 bytes of title line, 6 of version line and 2 closing bytes, 34 together.
    EXPECT_EQ(std::memcmp(bytes.data(), "Logger Template Data File\nv1.00\n\x1A\xE1", 34), 0);
    EXPECT_EQ(Bytes(bytes.begin() + 34, bytes.begin() + 84), Bytes(50, 0)) << "padding, staging mode, format word";
    EXPECT_EQ(Le32(bytes, 84), 2u);
    EXPECT_EQ(Le32(bytes, 88), 5u);
    EXPECT_EQ(Le32(bytes, 92), 53u);
    EXPECT_EQ(Le32(bytes, 96), 1u);
    // The sum covers bytes 80 to 129, from the format word to the end of the password field, and
    // is stored directly behind them at 130.
    EXPECT_EQ(Le32(bytes, 130), Sum(bytes, 80, 50));

    std::unique_ptr<FileStream> file = Open(path);
    ASSERT_NE(file, nullptr) << std::hex << connection->errorCode;
    EXPECT_EQ(file->GetKind(), kKindTemplateDataFile);
    EXPECT_EQ(file->Unlock(nullptr, 0xFFFF), 1) << "no flags: nothing is guarded";
    FileAttributes attributes{16, 0xFFFF, 7, 0, 0x55};
    ASSERT_EQ(file->GetAttributes(&attributes), 1);
    // The caller passes every bit set and gets 0x01D4 back: 0x10, 0x40, 0x80 and 0x100 are kept,
    // and 0x04 is added. Bit 5 is dropped because no password is set.
    EXPECT_EQ(attributes.flags, 0x01D4) << "the caller's bits 4, 6, 7 and 8, and bit 2 always";
    EXPECT_EQ(attributes.reserved, 32);
    EXPECT_EQ(attributes.kind, kKindTemplateDataFile);
    EXPECT_EQ(attributes.one, 0x55u) << "the last word stays the caller's";
    // A pointer that is neither null nor valid shows that the failed load itself writes null;
    // starting from null would prove nothing.
    DeviceBase* device = reinterpret_cast<DeviceBase*>(1);
    connection->errorCode = 0;
    EXPECT_EQ(file->LoadIntoDevice(&device, 0), 0) << "a file of its header alone holds no device";
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(connection->errorCode, kErrorFileCorrupt) << "and says so";
    EXPECT_EQ(std::string(connection->errorContext), path);
}

// Sets a password, checks its bytes and its effect after reopening, then removes it. Each step
// commits and lets its stream go before the next one reads the file, so what is tested is the
// stored state.
TEST_F(TemplateFileTest, AProtectedTemplateOpensAgainAndAsksForItsPassword) {
    const std::string path = folder.File("locked.kxt");
    Create(path);
    {
        std::unique_ptr<FileStream> file = Open(path, kReadWrite);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->SetPassword("x", 0), 1) << "nothing asked, nothing done";
        EXPECT_EQ(file->SetPassword("x", 1), 0) << "only the load-and-save password exists";
        EXPECT_EQ(file->SetPassword(std::string(29, 'p').c_str(), 2), 0);
        EXPECT_EQ(connection->errorCode, kErrorBadArgument) << "it would run into the header checksum";
        // The field runs from 102 to 129, so 28 characters fill it exactly, without a terminating
        // zero, and a 29th would land on the checksum at 130.
        ASSERT_EQ(file->SetPassword(std::string(28, 'p').c_str(), 2), 1);
        ASSERT_EQ(file->SetPassword("Secret", 2), 1);
        ASSERT_TRUE(file->Commit());
    }
    const Bytes bytes = Contents(path);
    // Byte 100 holds the access flags, here the load-and-save bit alone, and the password starts
    // at 102. Reading it as a C string stops at the first zero, so a 'p' left at 108 would make
    // the text longer than "Secret".
    EXPECT_EQ(bytes[100], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 102), "Secret")
        << "the longer password before it leaves nothing behind";
    {
        std::unique_ptr<FileStream> file = Open(path, kReadWrite);
        ASSERT_NE(file, nullptr) << "the header checksum follows the password";
        FileAttributes attributes{16, 0, 0, 0, 0};
        ASSERT_EQ(file->GetAttributes(&attributes), 1);
        // The caller passes no flags this time, so 0x24 is purely the file's answer: 0x04 and
        // 0x20.
        EXPECT_EQ(attributes.flags, 0x0024) << "bit 5: a password is set";
        EXPECT_EQ(file->Unlock("Secret", 2), 1);
        EXPECT_EQ(file->Unlock("secret", 2), 0) << "case counts";
        EXPECT_EQ(file->Unlock("Secre", 2), 0);
        EXPECT_EQ(file->Unlock("Secret!", 2), 0);
        EXPECT_EQ(file->Unlock(nullptr, 2), 0);
        EXPECT_EQ(connection->errorCode, kErrorPasswordCorrupt);
        EXPECT_EQ(file->Unlock(nullptr, 1), 1) << "an access the flags do not guard";
        // A null password with the load-and-save flag removes the protection, which is why this
        // block opened the file for writing.
        ASSERT_EQ(file->SetPassword(nullptr, 2), 1);
        ASSERT_TRUE(file->Commit());
    }
    std::unique_ptr<FileStream> file = Open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Unlock(nullptr, 2), 1) << "the password is gone";
    EXPECT_EQ(Contents(path)[102], 0);
}

// Each case changes one byte or the length of a good file, without recomputing the checksum, and
// expects a certain code. The format word lies inside the checksummed bytes, so its version error
// shows that it is judged before the checksum.
TEST_F(TemplateFileTest, ABadHeaderIsRefusedWithItsCode) {
    const std::string good = folder.File("good.kxt");
    Create(good);
    const Bytes bytes = Contents(good);
    // An offset of 0 means that no byte is changed. The checksum case cannot hit the right value
    // by chance: 50 bytes add up to at most 12750, or 0x31CE, so the second byte of the sum cannot
    // be 0x77.
    const struct {
        const char* name;
        size_t at;
        uint8_t value;
        size_t cutTo; // 0: whole
        uint32_t code;
    } cases[] = {
        {"staging mode", 64, 1, 0, kErrorFileVersion},
        {"format word", 83, 1, 0, kErrorFileVersion},
        {"header checksum", 131, 0x77, 0, kErrorFileCorrupt},
        {"version inside the checksummed bytes", 90, 9, 0, kErrorFileCorrupt},
        {"cut inside the header", 0, 0, 120, kErrorFileCorrupt},
        {"cut before the format word", 0, 0, 70, kErrorFileCorrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = bytes;
        if (c.at != 0) {
            bad[c.at] = c.value;
        }
        if (c.cutTo != 0) {
            bad.resize(c.cutTo);
        }
        const std::string path = folder.File("bad.kxt");
        Put(path, bad);
        // A start value that is no expected code shows that the refusal itself sets it.
        connection->errorCode = 0x123;
        EXPECT_EQ(Open(path), nullptr);
        EXPECT_EQ(connection->errorCode, c.code);
        EXPECT_EQ(std::string(connection->errorContext), path) << "the file is named";
    }
}

// Saves the filled device, loads it and compares every kind of record it holds. The option flag is
// set before the first load, so the file's own checksum is proved right before the altered one is
// tried.
TEST_F(TemplateFileTest, TheTemplateDeviceComesBackAsItWasSaved) {
    const std::string path = folder.File("device.kxt");
    std::unique_ptr<FileDevice> saved = FilledDevice();
    Create(path, saved.get());
    const Bytes bytes = Contents(path);
    ASSERT_GT(bytes.size(), kDeviceOffset + 8);
    EXPECT_EQ(Le32(bytes, kDeviceOffset), kFileDeviceType);
    // The last four bytes are the sum of everything from the device type at 134 up to them; the
    // header has its own sum and is left out.
    EXPECT_EQ(Le32(bytes, bytes.size() - 4), Sum(bytes, kDeviceOffset, bytes.size() - 4 - kDeviceOffset));

    GetOptionsSettings().lib.flags |= 1; // the body's checksum is compared
    int32_t answer = 0;
    std::unique_ptr<FileDevice> loaded = Load(path, &answer);
    ASSERT_NE(loaded, nullptr) << std::hex << connection->errorCode;
    // The filler 0xEE at 4 to 8 shows that the answer writes the type word and the byte after it.
    uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(loaded->GetVersionInfo(version, 0), 1);
    EXPECT_EQ(Le32(Bytes(version, version + 8), 4), kFileDeviceType);
    EXPECT_EQ(version[8], 0);
    EXPECT_EQ(loaded->TemplateType(), 7u);

    // The buffers start at zero, with the size words and the type words 7 and 5 set as in the
    // stored records, so bytes that GetInfo leaves out would differ from the seeded ones.
    Bytes gotStatus(106), gotHeader(264), gotMemory(74), gotDisplay(40);
    PutLe32(gotStatus, 0, 106);
    PutLe32(gotHeader, 0, 264);
    PutLe32(gotHeader, 4, 7);
    PutLe32(gotMemory, 0, 74);
    PutLe32(gotDisplay, 0, 40);
    PutLe32(gotDisplay, 4, 5);
    InformationRequest request;
    request.timing = gotStatus.data();
    request.information = gotHeader.data();
    request.memory = gotMemory.data();
    request.display = gotDisplay.data();
    ASSERT_EQ(loaded->GetInfo(&request, 0), 1);
    // A thermometer template answers the thermometer's fixed timing fields; everything else is as stored.
    Bytes expectedStatus = status;
    // Bytes 4 to 9 and 52 to 99 are taken from the answer itself and so drop out of the
    // comparison. The check of byte 4 fills part of that gap: the stored value was 5, so 0x0F
    // shows that the device supplied it.
    std::copy(gotStatus.begin() + 4, gotStatus.begin() + 10, expectedStatus.begin() + 4);
    std::copy(gotStatus.begin() + 52, gotStatus.begin() + 100, expectedStatus.begin() + 52);
    EXPECT_EQ(gotStatus, expectedStatus);
    EXPECT_EQ(gotStatus[4], 0x0F);
    EXPECT_EQ(gotHeader, header);
    EXPECT_EQ(gotMemory, memory);
    EXPECT_EQ(gotDisplay, display);
    for (uint32_t type = 0; type < FileDevice::kSlotCount; ++type) {
        EXPECT_EQ(loaded->Slot(type) != nullptr, type == 5) << type;
    }
    ASSERT_EQ(loaded->ExtendedBlocks().size(), 2u) << "the empty block is not kept";
    EXPECT_EQ(loaded->ExtendedBlocks()[0].kind, 7u);
    EXPECT_EQ(loaded->ExtendedBlocks()[0].layout, 2u);
    EXPECT_EQ(loaded->ExtendedBlocks()[0].entryCount, 3u);
    EXPECT_EQ(loaded->ExtendedBlocks()[1].kind, 5u);
    EXPECT_EQ(loaded->ExtendedBlocks()[1].entryCount, 1u);
    for (size_t i = 0; i < 2; ++i) {
        // Made for one address, both answers are the same bytes, texts and pointers alike.
        Bytes before, after;
        const Bytes place(4096);
        const uint8_t* base = place.data();
        // The saved device still lists its empty group as block 1, while the loaded one has closed
        // the gap, so loaded block 1 is compared with saved block 2.
        ASSERT_TRUE(saved->ExtendedBlocks()[i == 0 ? 0 : 2].Answer(0, base, before));
        ASSERT_TRUE(loaded->ExtendedBlocks()[i].Answer(0, base, after));
        EXPECT_EQ(after, before) << i;
        EXPECT_FALSE(after.empty());
    }

    // The caller's extra block is 16 bytes and the stored one 12: bytes 4 to 11 come from the
    // store, 12 to 15 turn from 0xCC to zero, and the size word stays 16.
    Bytes gotInfo(216), gotExtra(16, 0xCC);
    PutLe32(gotInfo, 0, 216);
    PutLe32(gotExtra, 0, 16);
    ASSERT_EQ(loaded->GetTemplateInfo(8, gotInfo.data(), gotExtra.data()), 1);
    Bytes expected = templateInfo;
    for (size_t at : {6, 10, 14}) {
        expected[at] = expected[at + 1] = 0;
    }
    // Sixteen entries of six bytes fill 112 to 207. Bytes 208 to 211 belong to no mask and stay as
    // stored, as do the flags at 4.
    std::fill(expected.begin() + 112, expected.begin() + 208, 0);
    PutLe32(expected, 212, 0);
    EXPECT_EQ(gotInfo, expected) << "kind 8 only clears the masks";
    Bytes expectedExtra = extra;
    expectedExtra.resize(16, 0);
    PutLe32(expectedExtra, 0, 16);
    EXPECT_EQ(gotExtra, expectedExtra) << "the stored extra block, the rest zero, the caller's size kept";

    // Bad bodies: a flipped checksum byte, with the options flag set.
    Bytes bad = bytes;
    bad.back() ^= 1;
    Put(path, bad);
    connection->errorCode = 0;
    EXPECT_EQ(Load(path), nullptr);
    EXPECT_EQ(connection->errorCode, kErrorFileCorrupt);
    GetOptionsSettings().lib.flags &= ~1u;
    EXPECT_NE(Load(path), nullptr) << "without the options flag the checksum is not compared";
}

// One row of expected masks. The flags are added to the stored ones, while the words at 6 and 10
// and the count at 212 replace them; the first entries of the list at 112 get the entry mask and
// the others zero.
struct MaskCase {
    const char* name;
    uint32_t kind;
    uint16_t flags;
    uint16_t mask6;
    uint16_t mask10;
    uint32_t entries;
    uint16_t entryMask;
    uint32_t listCount;
};

// The stored record is the same for every kind, so differences come from the kind alone. For kind
// 1 the stored flags 0x0A09 become 0x0A2F; for kind 4, with 0x3F, they become 0x0A3F.
TEST_F(TemplateFileTest, TheEditMasksFollowTheKind) {
    std::unique_ptr<FileDevice> device = FilledDevice(); // made from type 7
    const MaskCase cases[] = {
        {"kind 0 is the template's own type", 0, 0, 0xE, 5, 0, 0, 5},
        {"loggers", 1, 0x2F, 1, 5, 2, 0xBFEE, 0},
        {"type 2", 2, 0x2F, 0, 5, 9, 0xBFFF, 0},
        {"type 3", 3, 0x2F, 0, 5, 1, 0x20C6, 0},
        {"type 4", 4, 0x3F, 0, 5, 1, 0xBFEE, 0},
        {"type 5", 5, 0, 0x10, 0xC, 0, 0, 1},
        {"the thermometer", 7, 0, 0xE, 5, 0, 0, 5},
        {"type 11", 11, 0, 0x10, 0xC, 0, 0, 1},
        {"type 10", 10, 0x2F, 1, 5, 3, 0xBFEE, 0},
        {"unknown", 8, 0, 0, 0, 0, 0, 0},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes info(216, 0xEE);
        PutLe32(info, 0, 216);
        ASSERT_EQ(device->GetTemplateInfo(c.kind, info.data(), nullptr), 1);
        const uint16_t storedFlags = static_cast<uint16_t>(templateInfo[4] | templateInfo[5] << 8);
        EXPECT_EQ(info[4] | info[5] << 8, storedFlags | c.flags);
        EXPECT_EQ(info[6] | info[7] << 8, c.mask6);
        EXPECT_EQ(info[10] | info[11] << 8, c.mask10);
        EXPECT_EQ(info[14] | info[15] << 8, 0);
        for (uint32_t i = 0; i < 16; ++i) {
            // Entry i starts at 112 + 6 * i with its 16-bit mask, followed by four bytes that must
            // be zero. For kind 1, the words at 112 and 118 are 0xBFEE and those from 124 on are
            // 0; the last entry ends at 208.
            EXPECT_EQ(info[112 + 6 * i] | info[113 + 6 * i] << 8, i < c.entries ? c.entryMask : 0) << i;
            EXPECT_EQ(Le32(info, 114 + 6 * i), 0u);
        }
        EXPECT_EQ(Le32(info, 212), c.listCount);
    }

    // Shorter records get the masks they reach, never the stored ones, and nothing past their size.
    const struct {
        const char* name;
        uint32_t size;
    } shorter[] = {{"up to the first entries", 120}, {"all but the list count", 214}, {"the flags alone", 6}};
    for (const auto& c : shorter) {
        SCOPED_TRACE(c.name);
        // Eight bytes beyond the full record stay 0xEE, so a write past the end shows up even at
        // the largest size.
        Bytes info(216 + 8, 0xEE);
        PutLe32(info, 0, c.size);
        ASSERT_EQ(device->GetTemplateInfo(1, info.data(), nullptr), 1);
        Bytes expected(216 + 8, 0xEE);
        // The expected record is built in layers: the stored bytes up to the size, then the
        // caller's size word, then the masks that fit.
        std::copy(templateInfo.begin(), templateInfo.begin() + c.size, expected.begin());
        PutLe32(expected, 0, c.size);
        const uint16_t maskedFlags = static_cast<uint16_t>((templateInfo[4] | templateInfo[5] << 8) | 0x2F);
        const std::pair<size_t, uint16_t> words[] = {{4, maskedFlags}, {6, 1},   {10, 5},  {14, 0},
                                                     {112, 0xBFEE},    {114, 0}, {116, 0}, {118, 0xBFEE}};
        for (const auto& [at, value] : words) {
            // A word counts only when it fits whole. Size 120 just takes the second entry's mask
            // at 118, and size 6 takes the flags at 4 and nothing else.
            if (at + 2 <= c.size) {
                expected[at] = static_cast<uint8_t>(value);
                expected[at + 1] = static_cast<uint8_t>(value >> 8);
            }
        }
        // Size 214 has zeros from 120 to 207. The four-byte list count at 212 does not fit, so 208
        // to 213 are expected as stored.
        if (c.size > 120) {
            std::fill(expected.begin() + 120, expected.begin() + std::min<size_t>(c.size, 208), 0);
        }
        EXPECT_EQ(info, expected);
    }
}

// A template file whose device part is replaced by hand-built records after the device base's own part.
class TemplateBodyTest : public TemplateFileTest {
protected:
    // The file's bytes up to where the template device's records begin.
    Bytes Prefix() {
        const std::string path = folder.File("empty.kxt");
        std::unique_ptr<DeviceBase> device = DeviceBaseFactory(connection, kFileDeviceType);
        Create(path, device.get());
        Bytes bytes = Contents(path);
        // After the base part: three sized records, 14 empty slots, no blocks, the 216-byte record, no
        // extra block, the checksum.
        const size_t records = 106 + 264 + 74 + 4 + 14 * 4 + 4 + 216 + 4;
        // The records take 728 bytes, and the checksum 4 more, so 732 are cut. The header keeps
        // its own valid checksum, so the shortened file still opens and only the new records
        // decide the result.
        bytes.resize(bytes.size() - 4 - records);
        return bytes;
    }
};

// One body to try. The function appends to a copy of the prefix and leaves out the checksum, which
// the test adds afterwards.
struct BodyCase {
    const char* name;
    std::function<void(Bytes&)> records; // appends what follows the base part
    uint32_t code;                       // 0: loads
};

// Builds each body from small pieces in file order: three sized records, the slots, the blocks,
// the template record and the extra block. The two cases that load show that the pieces and the
// prefix fit together, so a refusal in the others comes from what they change.
TEST_F(TemplateBodyTest, BadRecordsGiveTheirCodeAndNoDevice) {
    const auto head = [](Bytes& b, uint32_t s1, uint32_t s2, uint32_t s3) {
        for (uint32_t s : {s1, s2, s3}) {
            Bytes r = Sized(s, 9);
            b.insert(b.end(), r.begin(), r.end());
        }
    };
    // A count followed by that many zero words, each of which stands for an empty slot. Fewer than
    // 14 are accepted, 15 are not.
    const auto slots = [](Bytes& b, uint32_t count) {
        AppendLe32(b, count);
        for (uint32_t i = 0; i < count; ++i) {
            AppendLe32(b, 0);
        }
    };
    // The 216-byte template record and a zero word for "no extra block"; one case later overwrites
    // that last word.
    const auto tail = [](Bytes& b) {
        Bytes r = Sized(216, 1);
        b.insert(b.end(), r.begin(), r.end());
        AppendLe32(b, 0);
    };
    const std::vector<BodyCase> cases = {
        {"well formed", [&](Bytes& b) { head(b, 106, 264, 74), slots(b, 14), AppendLe32(b, 0), tail(b); }, 0},
        {"shorter and longer sized records",
         [&](Bytes& b) { head(b, 50, 300, 4), slots(b, 3), AppendLe32(b, 0), tail(b); }, 0},
        {"15 slots", [&](Bytes& b) { head(b, 106, 264, 74), slots(b, 15), AppendLe32(b, 0), tail(b); },
         kErrorFileCorrupt},
        {"a slot of another type",
         [&](Bytes& b) {
             // Slot 0 is empty and slot 1 holds a 12-byte record whose type word says 3, so the
             // type does not match the slot's place.
             head(b, 106, 264, 74);
             AppendLe32(b, 2);
             AppendLe32(b, 0);
             Bytes r = Sized(12, 0);
             PutLe32(r, 4, 3);
             b.insert(b.end(), r.begin(), r.end());
             AppendLe32(b, 0), tail(b);
         },
         kErrorFileCorrupt},
        {"a sized record longer than the file", [&](Bytes& b) { head(b, 106, 264, 74), AppendLe32(b, 0x7FFFFFF0); },
         kErrorFileCorrupt},
        {"more blocks than the data holds",
         [&](Bytes& b) { head(b, 106, 264, 74), slots(b, 0), AppendLe32(b, 0xFFFFFFFF), tail(b); }, kErrorFileCorrupt},
        {"a block longer than the file",
         [&](Bytes& b) {
             head(b, 106, 264, 74), slots(b, 0), AppendLe32(b, 1);
             // The last of the five words is the block's length, far more than the bytes that
             // follow.
             for (uint32_t v : {7u, 1u, 1u, 1u, 0xFFFFFF00u}) {
                 AppendLe32(b, v);
             }
             tail(b);
         },
         kErrorFileCorrupt},
        {"an extra block longer than the file",
         [&](Bytes& b) {
             head(b, 106, 264, 74), slots(b, 0), AppendLe32(b, 0), tail(b);
             // The closing zero of the tail becomes a size of 1000, with only the checksum behind
             // it.
             PutLe32(b, b.size() - 4, 1000);
         },
         kErrorFileCorrupt},
        {"cut in the slots", [&](Bytes& b) { head(b, 106, 264, 74), AppendLe32(b, 14), AppendLe32(b, 0); },
         kErrorFileCorrupt},
        {"cut inside a sized record", [&](Bytes& b) { head(b, 106, 264, 74), b.resize(b.size() - 50); },
         kErrorFileCorrupt},
    };
    const Bytes prefix = Prefix();
    const std::string path = folder.File("body.kxt");
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = prefix;
        c.records(bytes);
        // The sum is worked out before the append grows the vector, so it covers the body without
        // itself. With a matching checksum, a refusal can only come from the records.
        AppendLe32(bytes, Sum(bytes, kDeviceOffset, bytes.size() - kDeviceOffset));
        Put(path, bytes);
        connection->errorCode = 0;
        // Starting at -1 separates a file that did not open from a load that answered 0.
        int32_t answer = -1;
        std::unique_ptr<FileDevice> device = Load(path, &answer);
        EXPECT_EQ(answer, c.code == 0 ? 1 : 0);
        EXPECT_EQ(connection->errorCode, c.code);
        if (c.code != 0) {
            EXPECT_EQ(std::string(connection->errorContext), path) << "the file is named";
        }
    }
}

// A template has no instrument behind it: operations that need one answer 0 and empty the caller's
// text, while questions that the template can answer itself still succeed.
TEST_F(TemplateFileTest, TheInstrumentOperationsAreNotSupported) {
    std::unique_ptr<FileDevice> device = FilledDevice();
    char text[8] = "abc";
    EXPECT_EQ(device->GetPassword(text, 0, sizeof text, 0), 0);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(connection->errorCode, kErrorNotSupported);
    // The refused call before emptied the text, so it is filled again for the next one to clear.
    std::strcpy(text, "abc");
    EXPECT_EQ(device->GetSerialText(text, sizeof text, 0), 0);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(device->GetCurrentReadings(nullptr, nullptr), 0);
    EXPECT_EQ(device->HasPassword(), 0u);
    EXPECT_EQ(device->PasswordCount(), 0u);
    // The code is reset because 0 is a real answer here: the error code staying 0 tells it from a
    // refusal.
    connection->errorCode = 0;
    EXPECT_EQ(device->GetChecksumType(), 0);
    EXPECT_EQ(connection->errorCode, 0u);
    uint8_t protection[kPasswordProtectionSize] = {kPasswordProtectionSize, 0, 0, 0, 9, 9, 9, 9};
    EXPECT_EQ(device->PasswordProtection(protection, 0), 1);
    EXPECT_EQ(protection[0], kPasswordProtectionSize);
    // The bytes are added as int, so the sum is zero only when both ends of the filler were
    // cleared.
    EXPECT_EQ(protection[4] + protection[7], 0);
    // The 'x' at 8 must be gone afterwards, which shows that the answer writes an empty text
    // there.
    uint8_t about[kAboutRecordSize] = {kAboutRecordSize, 0, 0, 0, 0, 0, 0, 0, 'x'};
    EXPECT_EQ(device->GetAboutInfo(nullptr, 0), 0);
    EXPECT_EQ(device->GetAboutInfo(about, 0), 1);
    EXPECT_EQ(about[4], 7) << "the type the template was made from";
    EXPECT_EQ(about[8], 0);
}

} // namespace
} // namespace kx
