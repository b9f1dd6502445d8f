/*
 * Checks what DeviceModel and its header and part do for a device family: answering capability
 * ids, filling and taking version records, streaming their words, building transfers and walking
 * block lists for items. RecordingModel stands in for a family; its fields choose its answers, and
 * its calls list shows which hooks the base called and in what order. Most failures are read from
 * the connection's error code, so tests call ClearError before a case whose code they compare.
 * Failed buffer allocations come from a replaced non-throwing operator new, armed by a counter
 * just around the call under test.
 */
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/models/DeviceMemory.h"
#include "core/models/DeviceModel.h"
#include "platform/LastError.h"
#include "platform/SystemError.h"
#include "tests/support/StateFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Lets a test refuse the n-th single buffer that the library asks of the non-throwing new; every other
// request goes to the ordinary allocator, so that its delete still matches.
namespace kx::test {
std::atomic<int> buffersUntilRefusal{0}; // 0: none refused
} // namespace kx::test

// This definition replaces the non-throwing new for the whole test program, so requests of other
// sizes, and those made while the counter is 0, must behave as usual.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The counter is tested for more than 0 before it is lowered, so it never goes negative. Set
    // to 2, it drops to 1 on the first buffer, which is served, and to 0 on the second, which is
    // refused; at 0 the third is served again.
    if (size == sizeof(kx::ByteBuffer) && kx::test::buffersUntilRefusal > 0 && --kx::test::buffersUntilRefusal == 0) {
        return nullptr;
    }
    try {
        // The throwing form does the allocation; its exception has to be caught here, because
        // leaving a noexcept function with one would end the program.
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace kx {
namespace {

// A family as small as a model can be: the abstract operations answer what the test sets, and the calls
// that matter are written down in order.
class RecordingModel : public DeviceModel {
public:
    using DeviceModel::DeviceModel;

    uint32_t GetFamilyCode() override { return familyCode; }
    // Without answerLetter the base's answer is seen, which is no letter even when a letter byte
    // has been set.
    uint8_t GetRevisionLetter() override { return answerLetter ? LetterByte() : DeviceModel::GetRevisionLetter(); }

    bool FormatFirmwareVersion(void* record) override {
        calls.push_back("FormatFirmwareVersion");
        // The pointer is kept so a test can tell that the caller's own record was handed on, not a
        // copy.
        firmwareRecord = record;
        return firmwareAnswer;
    }
    bool DecodeImage(void*, DeviceMemory&) override { return true; }
    bool BuildReadList(BlockListSet&, void*) override { return true; }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override { return true; }
    bool TakeIdentity(ByteBuffer&) override { return true; }
    bool CompleteIdentity(ByteBuffer&) override { return true; }
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) override {
        calls.push_back("GetItem " + std::to_string(itemId) + " " + std::to_string(selector));
        // With no item set the descriptor is left alone and the family answers that it has no such
        // item.
        if (!item) {
            return false;
        }
        descriptor = *item;
        return true;
    }
    bool GetModelName(char*, uint32_t) override { return true; }

    bool BuildOperationList(DeviceRequest& transfer, uint32_t firstItem, uint32_t secondItem) override {
        calls.push_back("BuildOperationList " + std::to_string(firstItem) + " " + std::to_string(secondItem));
        // An empty buildAnswer stands for a family that does not override this operation.
        if (!buildAnswer) {
            return DeviceModel::BuildOperationList(transfer, firstItem, secondItem);
        }
        for (uint32_t i = 0; i < 3; ++i) {
            // The flags are copied at the time of the call, which proves that AddTransfer sets
            // them before the family builds and not only on the finished lists.
            seenFlags[i] = transfer.buffers[i]->flags;
        }
        seenRequestFlags = transfer.flags;
        // Buffer 1 is the one that ends up in the Requests list, where the tests look for this
        // byte.
        transfer.buffers[1]->Append("\xA0", 1);
        // Clearing a selection bit keeps the matching buffer out of the lists. The cast is needed
        // because the operands are promoted to int.
        transfer.flags = static_cast<uint16_t>(transfer.flags & ~unselect);
        return *buildAnswer;
    }

    uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t) override {
        calls.push_back("HasItem " + std::to_string(block.address));
        // A block "has" the item whose id equals its area kind, so a test chooses the matching
        // blocks just by their kinds.
        return block.areaKind == itemId ? 1 : 0;
    }
    uint32_t FormatItem(char* text, ByteBuffer& block, uint32_t, uint32_t) override {
        calls.push_back("FormatItem " + std::to_string(block.address));
        std::strcpy(text, "formatted");
        // The address is part of the result, so the return value shows which block was used: 101
        // for the block at address 1. StoreItem does the same from 200.
        return 100 + block.address;
    }
    uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t, uint32_t) override {
        calls.push_back("StoreItem " + std::to_string(block.address));
        block.PutByte(*static_cast<const uint8_t*>(value));
        return 200 + block.address;
    }
    bool PrepareRequest(ByteBuffer& block) override {
        calls.push_back("PrepareRequest " + std::to_string(block.address));
        // False differs from the true that the base gives for PrepareReply, so the answer of a
        // forwarded call can be told apart from a default.
        return false;
    }

    uint32_t familyCode = 0;
    bool answerLetter = false;
    bool firmwareAnswer = true;
    void* firmwareRecord = nullptr;
    std::optional<InfoItem> item;
    std::optional<bool> buildAnswer; // none: the base's BuildOperationList
    uint16_t unselect = 0;           // selection bits the family's BuildOperationList takes away
    uint16_t seenFlags[3] = {};
    uint16_t seenRequestFlags = 0;
    std::vector<std::string> calls;
};

// A family that answers ids 15 and 41 wider than the ids that ask them.
class WideAnsweringModel : public RecordingModel {
public:
    using RecordingModel::RecordingModel;
    bool QueryCapability(uint32_t id, void* out) override {
        if (id == 15 || id == 41) {
            const uint64_t wide = id == 15 ? 0xFFFFFFFFFFFFFFFFull : 0x1122334455667788ull;
            if (out != nullptr) {
                // Eight bytes are written whatever id was asked, so the caller's buffer must have
                // that much room.
                std::memcpy(out, &wide, sizeof wide);
            }
            return true;
        }
        return RecordingModel::QueryCapability(id, out);
    }
};

class DeviceModelTest : public testing::Test {
protected:
    void SetUp() override {
        connection = ConnectionRecord::Create(nullptr);
        model = std::make_unique<RecordingModel>(connection);
    }
    void TearDown() override {
        // The model holds the connection pointer, so it is destroyed before the record it points
        // to.
        model.reset();
        ConnectionRecord::Destroy(connection);
    }
    void ClearError() { ReportError(connection, 0); }

    ConnectionRecord* connection = nullptr;
    std::unique_ptr<RecordingModel> model;
};

using Bytes8 = std::array<uint8_t, 8>;
// A fill byte that none of the expected answers contains, so a byte written by mistake stands out.
constexpr uint8_t kUntouched = 0xAA;

TEST_F(DeviceModelTest, QueryCapabilityGivesTheBaseAnswersInTheWidthOfEachId) {
    model->SetVersion(2, 10);
    // The two bytes of the id differ, so the expected 07 01 also shows the byte order. The part
    // gets other values than the header to keep their answers apart.
    model->SetIdWord(0x0107);
    model->Part().SetVersion(3, 4);
    model->Part().SetIdWord(9);

    struct Case {
        const char* name;
        uint32_t id;
        bool answer;
        Bytes8 out;
        uint32_t code;
    };
    constexpr uint8_t U = kUntouched;
    // The out column shows the width of each answer: bytes still at the fill value were not
    // written. False has two meanings, told apart by the code: ids 19, 22, 23, 25 and 32 answer
    // false without an error, while unknown ids record kErrorNotSupported.
    const Case cases[] = {
        {"9: eight as u16", 9, true, {8, 0, U, U, U, U, U, U}, 0},
        {"10: id 15 not supported by the base", 10, false, {U, U, U, U, U, U, U, U}, kErrorNotSupported},
        {"14: true, out untouched", 14, true, {U, U, U, U, U, U, U, U}, 0},
        {"18: true, out untouched", 18, true, {U, U, U, U, U, U, U, U}, 0},
        {"40: true, out untouched", 40, true, {U, U, U, U, U, U, U, U}, 0},
        {"11: what 41 answers", 11, false, {U, U, U, U, U, U, U, U}, kErrorNotSupported},
        {"12: the part's major", 12, true, {3, 0, U, U, U, U, U, U}, 0},
        {"13: the part's minor", 13, true, {4, 0, U, U, U, U, U, U}, 0},
        {"19: zero u16, false", 19, false, {0, 0, U, U, U, U, U, U}, 0},
        {"22: zero u16, false", 22, false, {0, 0, U, U, U, U, U, U}, 0},
        {"23: zero u16, false", 23, false, {0, 0, U, U, U, U, U, U}, 0},
        {"25: false, nothing recorded", 25, false, {U, U, U, U, U, U, U, U}, 0},
        {"32: false, nothing recorded", 32, false, {U, U, U, U, U, U, U, U}, 0},
        {"20: zero u32", 20, true, {0, 0, 0, 0, U, U, U, U}, 0},
        {"21: zero u32", 21, true, {0, 0, 0, 0, U, U, U, U}, 0},
        {"33: one as u16", 33, true, {1, 0, U, U, U, U, U, U}, 0},
        {"1: no revision letter, one byte", 1, true, {0, U, U, U, U, U, U, U}, 0},
        {"2: the model id", 2, true, {0x07, 0x01, U, U, U, U, U, U}, 0},
        {"3: version major", 3, true, {2, 0, U, U, U, U, U, U}, 0},
        {"4: version minor", 4, true, {10, 0, U, U, U, U, U, U}, 0},
        {"0: not supported", 0, false, {U, U, U, U, U, U, U, U}, kErrorNotSupported},
        {"5: not supported", 5, false, {U, U, U, U, U, U, U, U}, kErrorNotSupported},
        {"15: not supported", 15, false, {U, U, U, U, U, U, U, U}, kErrorNotSupported},
        {"41: not supported", 41, false, {U, U, U, U, U, U, U, U}, kErrorNotSupported},
        {"0xFFFFFFFF: not supported", 0xFFFFFFFFu, false, {U, U, U, U, U, U, U, U}, kErrorNotSupported},
    };
    for (const Case& c : cases) {
        ClearError();
        Bytes8 out;
        out.fill(kUntouched);
        EXPECT_EQ(model->QueryCapability(c.id, out.data()), c.answer) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(connection->errorCode, c.code) << c.name;

        // Without an out only the answer and the recorded code remain.
        ClearError();
        // The second pass gives no place for the answer; the id must still give the same result
        // and code, without writing through null.
        EXPECT_EQ(model->QueryCapability(c.id, nullptr), c.answer) << c.name << " (no out)";
        EXPECT_EQ(connection->errorCode, c.code) << c.name << " (no out)";
    }
}

TEST_F(DeviceModelTest, WiderFamilyAnswersNeverSpillIntoTheAskingIdsOut) {
    WideAnsweringModel wide(connection);
    Bytes8 out;
    out.fill(kUntouched);
    // Id 10 asks id 15, which writes eight bytes of 0xFF here. Those must go to a buffer of the
    // base's own, since a caller of id 10 has room for two bytes only.
    EXPECT_TRUE(wide.QueryCapability(10, out.data())) << "id 15 answered: 10 answers as 9";
    EXPECT_EQ(out, (Bytes8{8, 0, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}));

    out.fill(kUntouched);
    EXPECT_TRUE(wide.QueryCapability(11, out.data())) << "11 is 41's answer, in 41's width";
    // The value 0x1122334455667788 arrives low byte first and in full, so a caller of id 11 has to
    // allow for the width of 41's answer.
    EXPECT_EQ(out, (Bytes8{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
}

TEST_F(DeviceModelTest, HeaderAloneAnswersItsFieldsAndTypeCodeZero) {
    // The arguments are major 1, minor 5 and id 0x0203, which the queries for ids 2 and 4 give
    // back below.
    DeviceModelHeader header(connection, 1, 5, 0x0203);
    EXPECT_EQ(header.GetTypeCode(), 0u);
    EXPECT_EQ(header.GetModelId(), 0x0203);
    uint16_t word = 0;
    EXPECT_TRUE(header.QueryCapability(2, &word));
    EXPECT_EQ(word, 0x0203);
    EXPECT_TRUE(header.QueryCapability(4, &word));
    EXPECT_EQ(word, 5);
    // Cleared first, so that the code checked afterwards can only come from this query.
    ClearError();
    EXPECT_FALSE(header.QueryCapability(9, &word)) << "the fixed answers are the model's, not the header's";
    EXPECT_EQ(connection->errorCode, kErrorNotSupported);

    DeviceModelPart part(connection);
    EXPECT_EQ(part.PartQuery(1, 2), 0u);
    EXPECT_EQ(part.GetTypeCode(), 0u);
}

TEST_F(DeviceModelTest, TypeCodeIsTheFamilyCodeWithBitSixteen) {
    EXPECT_EQ(model->GetTypeCode(), 0x10000u);
    // The family code fills the low bits and bit 16 marks the model: 0x10000 | 7 = 0x10007.
    model->familyCode = 7;
    EXPECT_EQ(model->GetTypeCode(), 0x10007u);
}

TEST_F(DeviceModelTest, VersionTextFitsWithItsTerminatorOrIsRefused) {
    struct Case {
        const char* name;
        uint16_t major, minor;
        uint32_t capacity;
        bool fits;
        const char* text;
    };
    // The terminator counts: "2.10" needs 4 + 1 = 5 bytes, and "65535.65535", the longest text two
    // 16-bit numbers can give, needs 11 + 1 = 12.
    const Case cases[] = {
        {"2.10 in five", 2, 10, 5, true, "2.10"},
        {"2.10 in four", 2, 10, 4, false, nullptr},
        {"0.0 in four", 0, 0, 4, true, "0.0"},
        {"widest in twelve", 65535, 65535, 12, true, "65535.65535"},
        {"widest in eleven", 65535, 65535, 11, false, nullptr},
        {"nothing in zero", 1, 2, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        model->SetVersion(c.major, c.minor);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        // The last byte ends the fill, so an untouched buffer reads as a string of 15 x
        // characters.
        buffer[15] = '\0';
        EXPECT_EQ(model->GetVersionText(buffer, c.capacity), c.fits) << c.name;
        if (c.fits) {
            EXPECT_STREQ(buffer, c.text) << c.name;
        } else {
            EXPECT_EQ(std::string(buffer), std::string(15, 'x')) << c.name << ": nothing written";
        }
    }
    EXPECT_FALSE(model->GetVersionText(nullptr, 16));
}

// A caller's version record in a 32-byte buffer, its size field set and every other byte a sentinel.
std::array<uint8_t, 32> VersionRecord(uint32_t size) {
    std::array<uint8_t, 32> record;
    record.fill(0xEE);
    // The size field takes bytes 0 to 3 in the machine's own byte order. It states what the caller
    // claims; the buffer has 32 bytes whatever the value.
    std::memcpy(record.data(), &size, sizeof size);
    return record;
}

TEST_F(DeviceModelTest, FillVersionInfoWritesTheFieldsTheSizeHasRoomFor) {
    model->familyCode = 7;
    model->answerLetter = true;
    model->SetLetterByte('b');
    model->SetVersion(0x0102, 0x0304);
    model->SetIdWord(0x0506);
    model->Part().SetVersion(0x0708, 0x090A);
    model->Part().SetIdWord(0x0B0C);
    model->Part().SetLetterByte('z'); // kept, but the part's base answer is no letter

    constexpr uint8_t S = 0xEE;
    // Record layout from byte 4: family code at 4, major at 8, minor at 10, letter at 12, part
    // major at 13, part minor at 15 and part letter at 17. The fields from byte 13 on are not
    // aligned. The code is 7 and not 0x10007, so the family code is stored, not the type code.
    const std::vector<uint8_t> fields18 = {7, 0, 0, 0, 0x02, 0x01, 0x04, 0x03, 'b', 0x08, 0x07, 0x0A, 0x09, 0};
    struct Case {
        const char* name;
        uint32_t size;
        std::vector<uint8_t> from4; // bytes 4 to 31 expected
    };
    std::vector<uint8_t> only18 = fields18;
    only18.insert(only18.end(), 14, S);
    std::vector<uint8_t> withIds = fields18;
    // The model id at 18 and the part id at 20 end at byte 21, so both need a size of 22. At 21
    // neither is written, as the previous row expects.
    withIds.insert(withIds.end(), {0x06, 0x05, 0x0C, 0x0B});
    withIds.insert(withIds.end(), 10, S);
    const Case cases[] = {
        {"18 bytes: the fields up to byte 17", 18, only18},
        {"21 bytes: still no ids", 21, only18},
        {"22 bytes: the ids too", 22, withIds},
        {"large record: the ids and nothing more", 0x1000, withIds},
    };
    for (const Case& c : cases) {
        ClearError();
        std::array<uint8_t, 32> record = VersionRecord(c.size);
        ASSERT_TRUE(model->FillVersionInfo(record.data())) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 4, record.end()), c.from4) << c.name;
        uint32_t size = 0;
        std::memcpy(&size, record.data(), sizeof size);
        EXPECT_EQ(size, c.size) << c.name << ": the size field is the caller's";
        EXPECT_EQ(connection->errorCode, 0u) << c.name;
    }

    // 17 is one byte short of the part letter at byte 17, so the smallest record accepted is 18
    // bytes.
    for (const uint32_t size : {0u, 4u, 17u}) {
        ClearError();
        std::array<uint8_t, 32> record = VersionRecord(size);
        const std::array<uint8_t, 32> before = record;
        EXPECT_FALSE(model->FillVersionInfo(record.data())) << size;
        EXPECT_EQ(record, before) << size << ": refused without writing";
        EXPECT_EQ(connection->errorCode, kErrorBadArgument) << size;
    }
    ClearError();
    EXPECT_FALSE(model->FillVersionInfo(nullptr));
    EXPECT_EQ(connection->errorCode, kErrorBadArgument);
}

TEST_F(DeviceModelTest, SetVersionFromInfoTakesAcceptedVersionsWithLowerCaseLetters) {
    model->SetIdWord(0x33);
    model->Part().SetIdWord(0x44);
    std::array<uint8_t, 32> record = VersionRecord(22);
    // These 18 bytes fill the record from 4 to 21: code 7, version 5.12, letter C, part version
    // 1.2, part letter Q and two ids. The ids differ from those set on the model, so taking them
    // by mistake would be noticed.
    const uint8_t fields[] = {7, 0, 0, 0, 5, 0, 12, 0, 'C', 1, 0, 2, 0, 'Q', 0x99, 0x99, 0x98, 0x98};
    std::memcpy(record.data() + 4, fields, sizeof fields);

    ASSERT_TRUE(model->SetVersionFromInfo(record.data()));
    EXPECT_EQ(model->calls, std::vector<std::string>{"FormatFirmwareVersion"});
    EXPECT_EQ(model->firmwareRecord, record.data()) << "the family checks the caller's record";
    EXPECT_EQ(model->VersionMajor(), 5);
    EXPECT_EQ(model->VersionMinor(), 12);
    EXPECT_EQ(model->LetterByte(), 'c');
    EXPECT_EQ(model->Part().VersionMajor(), 1);
    EXPECT_EQ(model->Part().VersionMinor(), 2);
    EXPECT_EQ(model->Part().LetterByte(), 'q');
    EXPECT_EQ(model->IdWord(), 0x33) << "the ids are not taken";
    EXPECT_EQ(model->Part().IdWord(), 0x44);

    // Byte 12 is the model's letter and byte 17 the part's; a digit and a zero must pass through
    // the lower-casing unchanged.
    record[12] = '3';
    record[17] = 0;
    ASSERT_TRUE(model->SetVersionFromInfo(record.data()));
    EXPECT_EQ(model->LetterByte(), '3') << "only letters are lower-cased";
    EXPECT_EQ(model->Part().LetterByte(), 0);

    // A refused firmware changes nothing.
    model->firmwareAnswer = false;
    // Byte 8 is the low byte of the major version. The family's answer has to be known before a
    // field is assigned, or the model would now say 9.
    record[8] = 9;
    record[12] = 'X';
    EXPECT_FALSE(model->SetVersionFromInfo(record.data()));
    EXPECT_EQ(model->VersionMajor(), 5);
    EXPECT_EQ(model->LetterByte(), '3');

    // A record the version words cannot come from is refused before the family is asked.
    model->calls.clear();
    model->firmwareAnswer = true;
    // The size of 17 stops before the last version field, so the record is refused as a bad
    // argument with no hook called.
    std::array<uint8_t, 32> small = VersionRecord(17);
    ClearError();
    EXPECT_FALSE(model->SetVersionFromInfo(small.data()));
    EXPECT_EQ(connection->errorCode, kErrorBadArgument);
    ClearError();
    EXPECT_FALSE(model->SetVersionFromInfo(nullptr));
    EXPECT_EQ(connection->errorCode, kErrorBadArgument);
    EXPECT_TRUE(model->calls.empty());
}

TEST_F(DeviceModelTest, VersionRecordRoundTripsBetweenTwoModels) {
    model->SetVersion(4, 2);
    model->Part().SetVersion(6, 1);
    std::array<uint8_t, 32> record = VersionRecord(22);
    // The record starts out filled with sentinels, so the second model gets the right versions
    // only if FillVersionInfo wrote the places that SetVersionFromInfo reads.
    ASSERT_TRUE(model->FillVersionInfo(record.data()));
    RecordingModel other(connection);
    ASSERT_TRUE(other.SetVersionFromInfo(record.data()));
    EXPECT_EQ(other.VersionMajor(), 4);
    EXPECT_EQ(other.VersionMinor(), 2);
    EXPECT_EQ(other.Part().VersionMajor(), 6);
    EXPECT_EQ(other.Part().VersionMinor(), 1);
}

// Adds a folder and raw file access, so that the streamed bytes are checked without going through
// the library's stream.
class DeviceModelStreamTest : public DeviceModelTest {
protected:
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The 12 bytes of a model 0x0102.0x0304 id 0x0506 whose part is 0x0708.0x090A id 0x0B0C.
    const std::string expected{"\x02\x01\x04\x03\x06\x05\x08\x07\x0A\x09\x0C\x0B", 12};

    test::TempDir folder{"devicemodel"};
};

TEST_F(DeviceModelStreamTest, WriteToPutsHeaderThenPartLowByteFirst) {
    model->SetVersion(0x0102, 0x0304);
    model->SetIdWord(0x0506);
    model->Part().SetVersion(0x0708, 0x090A);
    model->Part().SetIdWord(0x0B0C);
    const std::string path = folder.File("model.bin");
    // The helper's fatal assertions end only the helper itself; this wrapper ends the test as
    // well, instead of going on with a file that was not written.
    ASSERT_NO_FATAL_FAILURE(test::WriteStateFile(connection, path, *model));
    EXPECT_EQ(Contents(path), expected);

    RecordingModel read(connection);
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
    // The values have different high and low bytes, so a swapped byte order or two exchanged
    // fields would not go unnoticed.
    ASSERT_TRUE(read.ReadFrom(stream));
    EXPECT_EQ(read.VersionMajor(), 0x0102);
    EXPECT_EQ(read.VersionMinor(), 0x0304);
    EXPECT_EQ(read.IdWord(), 0x0506);
    EXPECT_EQ(read.Part().VersionMajor(), 0x0708);
    EXPECT_EQ(read.Part().VersionMinor(), 0x090A);
    EXPECT_EQ(read.Part().IdWord(), 0x0B0C);

    // A stream that cannot take the bytes fails the write.
    EXPECT_FALSE(read.WriteTo(stream));
}

TEST_F(DeviceModelStreamTest, ATruncatedFileFailsAndLeavesTheModelAsItWas) {
    // The header takes 6 bytes and the part 6 more. Lengths 0, 1 and 5 end inside the header, 6
    // ends exactly behind it, and 9 and 11 end inside the part.
    for (const size_t length : {size_t{0}, size_t{1}, size_t{5}, size_t{6}, size_t{9}, size_t{11}}) {
        const std::string path = folder.File("short" + std::to_string(length) + ".bin");
        Put(path, expected.substr(0, length));
        RecordingModel read(connection);
        read.SetVersion(1, 1);
        read.SetIdWord(1);
        read.Part().SetVersion(2, 2);
        read.Part().SetIdWord(2);
        FileStream stream(connection, nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead)) << length;
        EXPECT_FALSE(read.ReadFrom(stream)) << length;
        EXPECT_EQ(connection->errorCode, platform::kSystemErrorHandleEof) << length;
        // At length 6 the header was complete, yet it must not be taken: the model changes only
        // when all 12 bytes could be read.
        EXPECT_EQ(read.VersionMajor(), 1) << length;
        EXPECT_EQ(read.VersionMinor(), 1) << length;
        EXPECT_EQ(read.IdWord(), 1) << length;
        EXPECT_EQ(read.Part().VersionMajor(), 2) << length;
        EXPECT_EQ(read.Part().VersionMinor(), 2) << length;
        EXPECT_EQ(read.Part().IdWord(), 2) << length;
    }
}

TEST_F(DeviceModelTest, AddTransferSetsTheFlagBitsAndAppendsTheRequest) {
    struct Case {
        const char* name;
        bool flag, secondFlag;
        uint16_t bits;
    };
    // The two flags are independent bits, so both together give 0x0002 | 0x1000 = 0x1002, and the
    // three buffers carry the same value.
    const Case cases[] = {
        {"neither", false, false, 0x0000},
        {"flag: bit 1", true, false, 0x0002},
        {"second flag: bit 12", false, true, 0x1000},
        {"both", true, true, 0x1002},
    };
    for (const Case& c : cases) {
        // True makes the recording family build the operation itself instead of passing it to the
        // base, which would refuse.
        model->buildAnswer = true;
        model->calls.clear();
        BlockListSet lists;
        ASSERT_TRUE(model->AddTransfer(lists, 6, 2, c.flag, c.secondFlag)) << c.name;
        EXPECT_EQ(model->calls, std::vector<std::string>{"BuildOperationList 6 2"}) << c.name;
        EXPECT_EQ(model->seenRequestFlags, 0x3F) << c.name << ": owns all three and selects them";
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(model->seenFlags[i], c.bits) << c.name << " buffer " << i;
        }
        ASSERT_EQ(lists.Replies().Size(), 1u) << c.name;
        ASSERT_EQ(lists.Requests().Size(), 1u) << c.name;
        ASSERT_EQ(lists.Expected().Size(), 1u) << c.name;
        EXPECT_EQ(lists.Replies()[0].flags, c.bits) << c.name;
        EXPECT_EQ(lists.Expected()[0].flags, c.bits) << c.name;
        ASSERT_EQ(lists.Requests()[0].Length(), 1u) << c.name;
        EXPECT_EQ(lists.Requests()[0].Data()[0], 0xA0) << c.name << ": what the family built";
    }

    // A family may leave a buffer out of the lists.
    model->unselect = kRequestListsExpected;
    BlockListSet lists;
    // buildAnswer is still true from the last round, so the transfer succeeds and the only
    // difference is the list that was deselected.
    ASSERT_TRUE(model->AddTransfer(lists, 1, 0, false, false));
    EXPECT_EQ(lists.Replies().Size(), 1u);
    EXPECT_EQ(lists.Requests().Size(), 1u);
    EXPECT_EQ(lists.Expected().Size(), 0u);
}

// Nothing may be left allocated after a refused transfer; the leak checker sees to it.
TEST_F(DeviceModelTest, AddTransferRefusedByTheFamilyAppendsNothing) {
    // The first answer is a family that refuses by itself, the second leaves the work to the base.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        ClearError();
        model->buildAnswer = answer;
        BlockListSet lists;
        lists.Requests().Emplace().address = 77; // what was there before stays
        EXPECT_FALSE(model->AddTransfer(lists, 3, 0, true, true));
        EXPECT_EQ(lists.Replies().Size(), 0u);
        EXPECT_EQ(lists.Requests().Size(), 1u);
        EXPECT_EQ(lists.Expected().Size(), 0u);
        // The condition asks whether the optional holds a value, not what the value is: a held
        // false expects code 0, since AddTransfer adds no error of its own, and an empty one
        // expects the base's error.
        EXPECT_EQ(connection->errorCode, answer ? 0u : kErrorNotSupported) << "the base builds nothing";
    }
}

// A buffer of the request that cannot be had: what was made before it is freed (the leak checker sees to
// it), the family is not asked, the lists stay as they were.
TEST_F(DeviceModelTest, AddTransferWithoutMemoryForABufferRecordsTheRequestsSize) {
    for (const int refused : {1, 2, 3}) {
        SCOPED_TRACE("buffer " + std::to_string(refused) + " refused");
        ClearError();
        model->buildAnswer = true;
        model->calls.clear();
        BlockListSet lists;
        // One block is put in beforehand, so that both clearing the list and adding to it would
        // show in the sizes below.
        lists.Replies().Emplace().address = 5;
        test::buffersUntilRefusal = refused;
        // The result is kept and the counter reset before the checks, so the refusal cannot reach
        // an allocation outside the call.
        const bool added = model->AddTransfer(lists, 1, 2, true, false);
        test::buffersUntilRefusal = 0;
        EXPECT_FALSE(added);
        EXPECT_EQ(connection->errorCode, kErrorOutOfMemory);
        // The extended code is the same whichever of the three buffers is refused, so it does not
        // give the size of what was allocated up to then.
        EXPECT_EQ(connection->extendedError, 336u);
        EXPECT_TRUE(model->calls.empty());
        EXPECT_EQ(lists.Replies().Size(), 1u);
        EXPECT_EQ(lists.Requests().Size(), 0u);
        EXPECT_EQ(lists.Expected().Size(), 0u);
    }
}

BlockList ListOfKinds(std::initializer_list<uint32_t> kinds) {
    BlockList list;
    uint32_t address = 0;
    for (const uint32_t kind : kinds) {
        ByteBuffer& block = list.Emplace();
        block.areaKind = kind;
        // Addresses count up from 0 and equal the position in the list, which makes the recorded
        // calls readable as positions.
        block.address = address++;
    }
    return list;
}

TEST_F(DeviceModelTest, ItemWalksUseTheFirstBlockThatHasTheItem) {
    // Item 3 is in blocks 1 and 2, item 9 in none, so the walk can be seen to pass a block, stop
    // at the first match and run to the end.
    BlockList list = ListOfKinds({1, 3, 3});
    char text[16] = "untouched";
    EXPECT_EQ(model->FormatItems(text, list, 9, 0), 0u) << "no block has item 9";
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(model->calls, (std::vector<std::string>{"HasItem 0", "HasItem 1", "HasItem 2"}));

    model->calls.clear();
    EXPECT_EQ(model->FormatItems(text, list, 3, 0), 101u);
    EXPECT_STREQ(text, "formatted");
    // Block 2 is not asked: the walk ends at the first block that has the item and gives back that
    // block's result.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"HasItem 0", "HasItem 1", "FormatItem 1"}));

    model->calls.clear();
    const uint8_t value = 0x5C;
    EXPECT_EQ(model->ParseItems(list, &value, 3, 0), 201u);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"HasItem 0", "HasItem 1", "StoreItem 1"}));
    ASSERT_EQ(list[1].Length(), 1u);
    EXPECT_EQ(list[1].Data()[0], 0x5C);
    // The second block of kind 3 stays empty, so the value is stored once and not in each matching
    // block.
    EXPECT_EQ(list[2].Length(), 0u);

    EXPECT_EQ(model->ParseItems(list, &value, 9, 0), 0u);
    BlockList empty;
    EXPECT_EQ(model->FormatItems(text, empty, 3, 0), 0u);
}

TEST_F(DeviceModelTest, LocateItemSetsTheBlockToTheItemsRegion) {
    ByteBuffer block;
    block.areaKind = 4;
    block.address = 1;
    EXPECT_FALSE(model->LocateItem(block, 12, 3)) << "the family has no such item";
    EXPECT_EQ(block.address, 1u);
    EXPECT_EQ(model->calls, std::vector<std::string>{"GetItem 12 3"});

    InfoItem item;
    // The descriptor names area kind 1 while the block has kind 4; the check at the end shows that
    // LocateItem leaves the block's kind alone.
    SetItemDescriptor(item, 1, 0x40, 16, 2, 255, false);
    model->item = item;
    ASSERT_TRUE(model->LocateItem(block, 12, 3));
    EXPECT_EQ(block.address, 0x40u);
    EXPECT_EQ(block.regionLength, 16u);
    // Room for the region is reserved as well, so the 16 bytes can be filled in afterwards.
    EXPECT_GE(block.Capacity(), 16u);
    EXPECT_EQ(block.areaKind, 4u) << "the area kind is the block's own";
}

TEST(InfoItem, FreshDescriptorsAndTheFlagBit) {
    InfoItem item;
    EXPECT_EQ(item.formatCode, 255);
    EXPECT_EQ(item.secondFormatCode, 255);
    EXPECT_EQ(item.flags, 0);
    // A bit outside bit 0 is set first to show that SetItemDescriptor keeps it: 0x0100 becomes
    // 0x0101 with the flag and 0x0100 again without it.
    item.flags = 0x0100;
    EXPECT_TRUE(SetItemDescriptor(item, 2, 0xA0, 14, 7, 8, true));
    EXPECT_EQ(item.areaKind, 2u);
    EXPECT_EQ(item.address, 0xA0u);
    EXPECT_EQ(item.length, 14u);
    EXPECT_EQ(item.formatCode, 7);
    EXPECT_EQ(item.secondFormatCode, 8);
    EXPECT_EQ(item.flags, 0x0101);
    EXPECT_TRUE(SetItemDescriptor(item, 2, 0xA0, 14, 7, 8, false));
    EXPECT_EQ(item.flags, 0x0100) << "only bit 0 follows the flag";
}

TEST_F(DeviceModelTest, OperationsWithoutAFamilyAnswer) {
    struct Case {
        const char* name;
        std::function<bool()> call;
        bool answer;
        uint32_t code;
    };
    // The lambdas hold references to these objects, so they are declared before the table and
    // outlive its calls.
    BlockListSet lists;
    ByteBuffer block;
    DeviceMemory image;
    // The qualified DeviceModel:: calls bypass the overrides of RecordingModel and reach the base.
    // The defaults differ: hooks around a reply let it pass with true, item functions answer 0
    // without an error, and operations that would need a family record kErrorNotSupported.
    const Case cases[] = {
        {"SetCapability", [&] { return model->SetCapability(37, nullptr); }, false, 0},
        {"FamilyCheck", [&] { return model->FamilyCheck(nullptr, 2); }, true, 0},
        {"FamilyOperation", [&] { return model->FamilyOperation(1, 2, 3); }, false, kErrorNotSupported},
        {"FamilyQuery", [&] { return model->FamilyQuery(1) != 0; }, false, 0},
        {"OnReply", [&] { return model->OnReply(block, nullptr); }, true, 0},
        {"PrepareReply", [&] { return model->PrepareReply(block); }, true, 0},
        {"HasItem", [&] { return model->DeviceModel::HasItem(block, 1, 0) != 0; }, false, 0},
        {"DecodeExtendedInfo", [&] { return model->DecodeExtendedInfo(nullptr, image, nullptr); }, false,
         kErrorNotSupported},
        {"EncodeExtendedInfo", [&] { return model->EncodeExtendedInfo(lists, nullptr, image); }, false,
         kErrorNotSupported},
        {"BuildOperationList",
         [&] {
             DeviceRequest transfer;
             return model->DeviceModel::BuildOperationList(transfer, 1, 2);
         },
         false, kErrorNotSupported},
        {"FormatItem", [&] { return model->DeviceModel::FormatItem(nullptr, block, 1, 0) != 0; }, false, 0},
        {"StoreItem", [&] { return model->DeviceModel::StoreItem(block, nullptr, 1, 0) != 0; }, false, 0},
    };
    for (const Case& c : cases) {
        ClearError();
        EXPECT_EQ(c.call(), c.answer) << c.name;
        EXPECT_EQ(connection->errorCode, c.code) << c.name;
    }

    // The expected-reply hook is the request hook's.
    block.address = 8;
    // The false comes from the overridden PrepareRequest. The calls list needs no clearing,
    // because nothing in the table above reached a recording override.
    EXPECT_FALSE(model->PrepareExpected(block));
    EXPECT_EQ(model->calls, std::vector<std::string>{"PrepareRequest 8"});

    // The extended list clears the request's two result words before it refuses.
    uint8_t request[36];
    std::memset(request, 0x5A, sizeof request);
    ClearError();
    EXPECT_FALSE(model->BuildExtendedInfoList(lists, request));
    EXPECT_EQ(connection->errorCode, kErrorNotSupported);
    for (size_t i = 0; i < sizeof request; ++i) {
        // Bytes 20 to 27 are the two 32-bit result words; the 0x5A on both sides shows that
        // nothing else in the request is written.
        EXPECT_EQ(request[i], i >= 20 && i < 28 ? 0 : 0x5A) << "byte " << i;
    }
    EXPECT_FALSE(model->BuildExtendedInfoList(lists, nullptr));
}

TEST(LowestFlagIndex, IndexOfTheLowestSetBitOfTheLowByte) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t index;
    };
    // 7 stands both for bit 7 and for no bit set, so a caller cannot tell the two apart from the
    // index. Higher bits are ignored: 0x1F0 has the low byte 0xF0, whose lowest set bit is 4.
    const Case cases[] = {
        {"none set", 0x00, 7},     {"bit 0", 0x01, 0},           {"bit 1", 0x02, 1},
        {"bits 1 and 2", 0x06, 1}, {"bit 6", 0x40, 6},           {"bit 7", 0x80, 7},
        {"all set", 0xFF, 0},      {"high bits only", 0x100, 7}, {"low byte decides", 0x1F0, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LowestFlagIndex(c.flags), c.index) << c.name;
    }
}

TEST(DeviceModelErrors, WithoutAConnectionGoToTheThread) {
    class Bare : public DeviceModel {
    public:
        using DeviceModel::DeviceModel;
        // The class adds no behaviour of its own, so the errors checked below come from the base.
        bool FormatFirmwareVersion(void*) override { return true; }
        bool DecodeImage(void*, DeviceMemory&) override { return true; }
        bool BuildReadList(BlockListSet&, void*) override { return true; }
        bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override { return true; }
        bool TakeIdentity(ByteBuffer&) override { return true; }
        bool CompleteIdentity(ByteBuffer&) override { return true; }
        bool GetItem(InfoItem&, uint32_t, uint32_t) override { return false; }
        bool GetModelName(char*, uint32_t) override { return true; }
    } bare(nullptr);
    // Cleared first, because the thread's last error outlives the call that set it and could come
    // from an earlier test.
    platform::SetThreadLastError(0);
    EXPECT_FALSE(bare.QueryCapability(99, nullptr));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorNotSupported);
    EXPECT_FALSE(bare.FillVersionInfo(nullptr));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorBadArgument);
}

} // namespace
} // namespace kx
