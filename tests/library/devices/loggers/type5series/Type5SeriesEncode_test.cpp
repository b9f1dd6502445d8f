#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "devices/loggers/type5series/Type5SeriesModel.h"
#include "devices/loggers/type5series/Type5SeriesRecords.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/type5series/Type5SeriesTesting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The encode of a type-5 series configuration: a logger's configuration written by hand as the device read it
// (the read side) and, where a test says, as last written (the write side); decoded into the records a caller
// holds, changed where a test says, and encoded into writes, read back as "first-last" address ranges whose
// data are checked against the configuration the records describe.
namespace kx {
namespace {

using namespace type5test;
namespace rec = type5records;

struct CallerRecord {
    explicit CallerRecord(uint32_t size) : bytes(size, 0) { platform::StoreLE32(bytes.data(), size); }
    void* get() { return bytes.data(); }
    void U16(uint32_t at, uint16_t v) { platform::StoreLE16(bytes.data() + at, v); }
    void U32(uint32_t at, uint32_t v) { platform::StoreLE32(bytes.data() + at, v); }
    void F64(uint32_t at, double v) { platform::StoreLE64(bytes.data() + at, std::bit_cast<uint64_t>(v)); }
    void Text(uint32_t at, const char* text) { std::strcpy(reinterpret_cast<char*>(bytes.data() + at), text); }
    uint16_t GetU16(uint32_t at) const { return platform::LoadLE16(bytes.data() + at); }
    std::vector<uint8_t> bytes;
};

// A configuration as a logger holds it: every byte something, so that a write of the wrong bytes shows.
ByteBuffer HeldConfig() {
    ByteBuffer cfg = ConfigBlock();
    for (uint32_t i = 0; i < Type5SeriesModel::kConfigLength; ++i) {
        At(cfg, i) = static_cast<uint8_t>(0x40 + i % 0x3B);
    }
    PutBytes(cfg, 0, {0x52, 0x17, 0x03, 0x98});
    At(cfg, 18) = 0x00;                                  // item 43: Fahrenheit (the whole byte is written)
    At(cfg, 23) = 0x20;                                  // item 13 = 1: the scaled mode
    PutBytes(cfg, 30, {100, 0});                         // item 8
    PutBytes(cfg, 32, {0xFA, 0x00});                     // item 16: 25.0
    At(cfg, 16) = 10;                                    // item 2
    At(cfg, 24) = 1;                                     // item 35: 2
    std::memcpy(&At(cfg, 38), "SECRET\0\0\0\0\0\0", 12); // item 31
    std::memcpy(&At(cfg, 82), "Freezer A\0\0\0\0\0\0\0", 16);
    return cfg;
}

class Type5SeriesEncode : public ::testing::Test {
protected:
    void SetUp() override {
        readSide.StoreBlock(held);
        model.AttachReadSide(&readSide);
        request.about = about.get();
        request.information = status.get();
        request.memory = settings.get();
        request.timing = option.get();
        request.display = info.get();
        request.state = &state;
        // The records as a read gives them.
        ASSERT_TRUE(model.DecodeImage(&request, readSide.Image()));
    }

    // Encodes; the writes as "first-last" ranges, each checked to carry the bytes the new configuration holds
    // (`expected`: the held configuration with the changes a test makes to it).
    std::vector<std::string> Encode() {
        BlockListSet lists;
        if (!model.EncodeConfiguration(lists, &request, written)) {
            return {"failed"};
        }
        std::vector<std::string> ranges;
        for (const ByteBuffer& block : lists.Requests()) {
            const uint8_t* d = block.Data();
            const uint32_t address = (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
            const uint32_t count = d[4] + 1u;
            EXPECT_EQ(d[0], Type5SeriesModel::kCommandWrite);
            EXPECT_EQ(block.Length(), Type5SeriesModel::kEchoLength + count);
            for (uint32_t i = 0; i < count; ++i) {
                EXPECT_EQ(d[5 + i], At(expected, address + i)) << "address " << address + i;
            }
            char text[24];
            std::snprintf(text, sizeof text, "%u-%u", address, address + count - 1);
            ranges.emplace_back(text);
        }
        EXPECT_EQ(lists.Replies().Size(), lists.Requests().Size());
        return ranges;
    }

    ScopedConnection record;
    Type5Model model{record.get(), 3, 0, 0};
    Type5DeviceState state{record.get()};
    ByteBuffer held = HeldConfig();
    ByteBuffer expected = HeldConfig();
    TransferBuffer readSide;
    DeviceMemory written;
    CallerRecord about{kAboutRecordSize};
    CallerRecord status{264};
    CallerRecord settings{kMemoryRecordSize};
    CallerRecord option{kTimingRecordSize};
    CallerRecord info{rec::info::kSize};
    InformationRequest request;
};

TEST_F(Type5SeriesEncode, UnchangedRecordsWriteNothing) {
    EXPECT_EQ(Encode(), std::vector<std::string>{});
}

// One changed range, cut around item 27 (addresses 20 and 21) when the status record does not give it.
TEST_F(Type5SeriesEncode, ChangedRangeLeavesItem27Out) {
    // Item 1 alone: from its start to its last changed byte.
    info.Text(rec::info::kText, "Freezer B");
    std::memcpy(&At(expected, 82), "Freezer B", 9);
    EXPECT_EQ(Encode(), std::vector<std::string>{"90-90"});

    // The logger as last written differs at 10 and 25: two writes around item 27.
    ByteBuffer last = HeldConfig();
    std::memcpy(&At(last, 82), "Freezer B", 9);
    At(last, 10) ^= 0xFF;
    At(last, 25) ^= 0xFF;
    ASSERT_TRUE(written.StoreBlock(last));
    EXPECT_EQ(Encode(), (std::vector<std::string>{"10-19", "22-25"}));

    // A change at 5 alone: written up to address 19.
    last = HeldConfig();
    std::memcpy(&At(last, 82), "Freezer B", 9);
    At(last, 5) ^= 0xFF;
    ASSERT_TRUE(written.StoreBlock(last));
    EXPECT_EQ(Encode(), std::vector<std::string>{"5-19"});
}

TEST_F(Type5SeriesEncode, ItemOneChangedWritesFromItsStart) {
    info.Text(rec::info::kText, "Chiller");
    std::memcpy(&At(expected, 82), "Chiller", 8); // the text and its terminator; the rest stays
    EXPECT_EQ(Encode(), std::vector<std::string>{"82-89"});
}

// Item 27 given (bit 13 of the status flags): a range that touches it goes whole.
TEST_F(Type5SeriesEncode, GivenItem27IsWrittenInOneRange) {
    const struct {
        uint32_t size;
        uint32_t at;
    } forms[] = {{264, rec::status::kLongItem27}, {200, rec::status::kShortItem27}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.size);
        CallerRecord given(form.size);
        given.Text(rec::status::kSerial, "5217-398");
        given.Text(rec::status::kText, reinterpret_cast<const char*>(&At(held, 50)));
        given.U16(rec::status::kFlags, rec::status::kFlagItem27);
        given.U32(form.at, 0xBEEF);
        request.information = given.get();
        ByteBuffer last = HeldConfig();
        At(last, 10) ^= 0xFF;
        At(last, 25) ^= 0xFF;
        ASSERT_TRUE(written.StoreBlock(last));
        expected = HeldConfig();
        PutBytes(expected, 20, {0xEF, 0xBE});
        EXPECT_EQ(Encode(), std::vector<std::string>{"10-25"});
    }
}

// What the records say and how it lands in the logger's bytes: limits, roundings and clamps of both signs.
TEST_F(Type5SeriesEncode, RecordValuesAreHeldToWhatTheItemsTake) {
    namespace in = rec::info;
    const struct {
        const char* what;
        std::function<void(CallerRecord&)> change;
        uint32_t address;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"interval scaled, rounded", [](CallerRecord& r) { r.U32(in::kInterval, 39); }, 30, {103, 0}},
        {"interval scaled, held", [](CallerRecord& r) { r.U32(in::kInterval, 30000); }, 30, {0xFF, 0xFF}},
        {"interval plain, held",
         [](CallerRecord& r) {
             r.U16(in::kOptions, 0);
             r.U32(in::kInterval, 700);
         },
         30,
         {0x58, 0x02}},
        {"interval 0 is 1",
         [](CallerRecord& r) {
             r.U16(in::kOptions, 0);
             r.U32(in::kInterval, 0);
         },
         30,
         {1, 0}},
        {"count 0 is 1", [](CallerRecord& r) { r.U16(in::kCount, 0); }, 16, {1}},
        {"count held", [](CallerRecord& r) { r.U16(in::kCount, 300); }, 16, {255}},
        {"word held", [](CallerRecord& r) { r.U16(in::kWord, 300); }, 25, {255}},
        {"selection 0 is 1", [](CallerRecord& r) { r.U32(in::kSelection, 0); }, 24, {0}},
        {"selection 1 sets item 16 to 5.0", [](CallerRecord& r) { r.U32(in::kSelection, 1); }, 32, {50, 0}},
        {"selection held to its mask", [](CallerRecord& r) { r.U32(in::kSelection, 4); }, 24, {0}},
        {"value rounded half away", [](CallerRecord& r) { r.F64(in::kValue, 2.35); }, 32, {24, 0}},
        {"value below the least", [](CallerRecord& r) { r.F64(in::kValue, -40.0); }, 32, {20, 0}},
        {"value not a number", [](CallerRecord& r) { r.F64(in::kValue, std::nan("")); }, 32, {20, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(model.DecodeImage(&request, readSide.Image()));
        c.change(info);
        BlockListSet lists;
        ASSERT_TRUE(model.EncodeConfiguration(lists, &request, written));
        // The writes laid over what the logger holds.
        ByteBuffer logger = HeldConfig();
        for (const ByteBuffer& block : lists.Requests()) {
            const uint8_t* d = block.Data();
            const uint32_t address = (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
            std::memcpy(&At(logger, address), d + 5, d[4] + 1u);
        }
        EXPECT_EQ(BytesAt(logger, c.address, static_cast<uint32_t>(c.bytes.size())), c.bytes);
    }
}

// A password set through the library goes with its bit, and the mark that it waits goes once encoded.
TEST_F(Type5SeriesEncode, PendingPasswordIsWrittenAndItsMarkCleared) {
    std::strcpy(state.passwordText, "OPEN");
    state.SetStatusBits(kType5PasswordPending | kType5PasswordSet);
    std::memcpy(&At(expected, 38), "OPEN", 5);
    At(expected, 36) = static_cast<uint8_t>(At(expected, 36) | 0x01);
    const std::vector<std::string> writes = Encode();
    EXPECT_EQ(writes, std::vector<std::string>{"36-42"});
    EXPECT_EQ(state.StatusBits(), kType5PasswordSet);
}

// The serial number: an empty text keeps the logger's, a text that is no serial number is refused.
TEST_F(Type5SeriesEncode, SerialNumberIsKeptOrMustBeOne) {
    status.Text(rec::status::kSerial, "");
    EXPECT_EQ(Encode(), std::vector<std::string>{});
    status.Text(rec::status::kSerial, "12AB");
    EXPECT_EQ(Encode(), std::vector<std::string>{"failed"});
    EXPECT_EQ(record->errorCode, kErrorInvalidItem);
    EXPECT_EQ(record->extendedError, 40u);
}

// No configuration read, a data group, no state: refused, nothing queued.
TEST_F(Type5SeriesEncode, RefusedWithoutWhatItNeeds) {
    TransferBuffer empty;
    model.AttachReadSide(&empty);
    state.SetStatusBits(kType5PasswordPending);
    EXPECT_EQ(Encode(), std::vector<std::string>{"failed"});
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    EXPECT_EQ(state.StatusBits(), kType5PasswordPending);

    model.AttachReadSide(&readSide);
    record->errorCode = 0;
    request.statusWord = 1;
    EXPECT_EQ(Encode(), std::vector<std::string>{"failed"});
    EXPECT_EQ(record->errorCode, kErrorNotSupported);

    record->errorCode = 0;
    request.statusWord = 0;
    request.state = nullptr;
    EXPECT_EQ(Encode(), std::vector<std::string>{"failed"});
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

} // namespace
} // namespace kx
