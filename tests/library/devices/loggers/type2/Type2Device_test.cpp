/*
 * Drives a type-2 logger device with no line behind it, checking framing, the storing of status
 * replies, answers made from stored entries, information reads, current readings and the password.
 * Block, Entry and StatusReply build the byte sequences, and LoggerDevice makes a device through
 * the factory with its model set to a version, since the minor version decides framing and year
 * handling. The stored-answer tests first hand a status reply to AddBlockToBuffers, which files
 * its entries by code, and then look them up or request them again. Tests that need a decode swap
 * in ScriptedModel, which shares its script with the test through gScript, so a ScriptScope has to
 * be alive whenever that decode runs.
 */
#include "devices/loggers/type2/Type2Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ScopedConnection;

// For keyed blocks the address is the command or entry code, so a block with no bytes serves as a
// lookup that the transfer buffer's ReadBlock fills in.
ByteBuffer Block(uint32_t area, uint32_t address, uint16_t prefixLengths, const Bytes& bytes) {
    ByteBuffer block;
    block.areaKind = area;
    block.address = address;
    block.prefixLengths = prefixLengths;
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return block;
}

// A tag entry as the logger sends it: code, word count, the words, and the XOR of all of them.
Bytes Entry(uint8_t code, const Bytes& words, bool goodSum = true) {
    // The count is in 16-bit words, so the payload needs an even number of bytes. Entry(9, {0x00,
    // 0x05}) gives 09 01 00 05 and the XOR 0D, five bytes in all.
    Bytes entry = {code, static_cast<uint8_t>(words.size() / 2)};
    entry.insert(entry.end(), words.begin(), words.end());
    uint8_t x = 0;
    for (uint8_t b : entry) {
        x ^= b;
    }
    // XOR with a nonzero constant changes the sum whatever it was, so the bad entry is certain to
    // fail: code 7 with 12 34 should end in 20 and ends in 7A.
    entry.push_back(goodSum ? x : static_cast<uint8_t>(x ^ 0x5A));
    return entry;
}

// A status reply (0xD1) holding the entries and the closing 0.
ByteBuffer StatusReply(const std::vector<Bytes>& entries, uint8_t closing = 0) {
    // The second byte is a placeholder until the full length is known.
    Bytes bytes = {Type2Model::kCommandTagRead, 0};
    for (const Bytes& entry : entries) {
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    bytes.push_back(closing);
    // The length leaves out the command and itself but counts the closing byte: one five-byte
    // entry gives 5 + 1 = 6. It is one byte wide, so a reply built here can carry at most 255
    // bytes behind it.
    bytes[1] = static_cast<uint8_t>(bytes.size() - 2);
    return Block(kAreaKeyed, Type2Model::kCommandTagRead, 2, bytes);
}

// What the decode in a test sees and writes: a model whose read list is empty and whose decode records the
// current-value items it was handed and answers from the script.
struct Script {
    // The entries are copied before the decode overwrites them, so a test can see how the device
    // laid out the caller's items.
    Bytes probeSeen;
    uint32_t maskSeen = 0;
    uint32_t maskAnswered = 0;
    uint16_t clockYear = 0;
    // Null leaves the password in the device state as it is.
    const char* password = nullptr;
};
// The model factory is a plain function without room for test data, so the script reaches the
// model through this pointer. It is null outside a ScriptScope, and the decode then fails.
Script* gScript = nullptr;

class ScriptedModel final : public Type2Model {
public:
    using Type2Model::Type2Model;
    // Success with nothing added to the list lets an information read go on to the decode without
    // asking a line for any block.
    bool BuildReadList(BlockListSet&, void*) override { return true; }
    // Stands in for the real decode and fills just the parts the request has pointers for. The
    // about record is the exception: it is written unchecked, so it must be present in each
    // request that gets here.
    bool DecodeImage(void* raw, DeviceMemory&) override {
        auto* request = static_cast<InformationRequest*>(raw);
        if (gScript == nullptr) {
            return false;
        }
        // The device refuses an information read that names no logger.
        std::memcpy(static_cast<uint8_t*>(request->about) + kAboutTextOffset, "T2", 3);
        if (request->probe != nullptr) {
            auto* entries = static_cast<uint8_t*>(request->probe);
            // There is one entry per channel, not per mask bit, so the copy takes channelCount
            // entries. It has to come before the loop below, which writes into the same memory.
            gScript->probeSeen.assign(entries, entries + request->channelCount * Type2Device::kCurrentEntrySize);
            gScript->maskSeen = request->channelMask;
            request->channelMask = gScript->maskAnswered;
            for (uint32_t i = 0; i < request->channelCount; ++i) {
                entries[i * Type2Device::kCurrentEntrySize + 4] = 8; // a temperature's value
                // The channel number goes into the value, so a test can tell which channel an
                // entry came from after the device has packed the items: channel 2 gives C2.
                entries[i * Type2Device::kCurrentEntrySize + 8] = static_cast<uint8_t>(0xC0 + i);
            }
        }
        if (request->download != nullptr) {
            auto* clock = static_cast<uint8_t*>(request->download);
            // The year lies low byte first at offsets 36 and 37, so 2025 (0x07E9) is stored as E9
            // 07. The record must therefore be at least 38 bytes long.
            clock[36] = static_cast<uint8_t>(gScript->clockYear);
            clock[37] = static_cast<uint8_t>(gScript->clockYear >> 8);
        }
        auto* state = dynamic_cast<Type2DeviceState*>(request->state);
        if (state != nullptr && gScript->password != nullptr) {
            state->SetPassword(gScript->password);
        }
        return true;
    }
};

std::unique_ptr<DeviceModel> MakeScriptedModel(ConnectionRecord* connection, uint32_t) {
    return std::make_unique<ScriptedModel>(connection);
}

// A type-2 device made by the factory, with its frame format and a model at the version given.
class LoggerDevice {
public:
    // The order of the steps matters: the connection kind is set before the factory sees the
    // connection, and the scripted factory is installed before CreateModel, which would otherwise
    // build the regular model. A failed cast leaves a null pointer for Ready to report, so tests
    // assert Ready before they use the device.
    LoggerDevice(uint16_t major, uint16_t minor, bool serial = false, bool scripted = false) {
        if (serial) {
            connection_->parameters.kind = kConnectionKindSerial;
        }
        base_ = DeviceBaseFactory(connection_.get(), 2);
        device_ = dynamic_cast<Type2Device*>(base_.get());
        if (device_ == nullptr) {
            return;
        }
        if (scripted) {
            device_->SetModelFactory(&MakeScriptedModel);
        }
        device_->CreateInfoObject();
        device_->CreateModel();
        model_ = dynamic_cast<Type2Model*>(device_->Model());
        if (model_ != nullptr) {
            model_->SetVersion(major, minor);
        }
    }
    bool Ready() const { return device_ != nullptr && model_ != nullptr; }
    Type2Device& operator*() const { return *device_; }
    Type2Device* operator->() const { return device_; }
    Type2Model& Model() const { return *model_; }
    ConnectionRecord* Connection() const { return connection_.get(); }
    uint32_t Error() const { return PendingError(connection_.get()); }
    Type2DeviceState& State() const { return *dynamic_cast<Type2DeviceState*>(device_->State()); }

private:
    // Declared ahead of base_ so that it is destroyed after it, because the device was made with a
    // pointer to this connection.
    ScopedConnection connection_;
    std::unique_ptr<DeviceBase> base_;
    // device_ and model_ are cast views of objects held elsewhere and are not deleted here; model_
    // goes stale if the device makes another model.
    Type2Device* device_ = nullptr;
    Type2Model* model_ = nullptr;
};

// Scopes don't nest, because the destructor sets the pointer to null instead of restoring an
// earlier one. The tests declare the scope before the device, so the script outlives the model
// that reads it.
class ScriptScope {
public:
    ScriptScope() { gScript = &script; }
    ~ScriptScope() { gScript = nullptr; }
    Script script;
};

// ---- Framing ----

struct FramingCase {
    const char* name;
    uint16_t minor;
    Bytes request;      // a memory read of 16 bytes
    Bytes framed;       // the request on the wire
    Bytes expected;     // the expected reply, framed (frame checksum asked for)
    uint32_t replyRoom; // the reply's length after PrepareReply
};

class Type2Framing : public ::testing::TestWithParam<FramingCase> {};

// Each framing call is paired with its trim, and the trim must give back the exact bytes that went
// in. That covers the length byte too, which AppendChecksumIf changes for the expected reply.
TEST_P(Type2Framing, RequestsAndExpectedRepliesAreFramedAndGivenBack) {
    const FramingCase& c = GetParam();
    LoggerDevice device(2, c.minor);
    ASSERT_TRUE(device.Ready());

    // The prefix lengths 2 and 3 match how the request divides: E2 03 in front, then 75 60 80, the
    // three bytes the payload XOR covers (75 ^ 60 ^ 80 = 95).
    ByteBuffer request = Block(3, 0x7560, 2 | 3 << 8, c.request);
    request.regionLength = 16;
    ASSERT_EQ(device->AppendChecksum(request), 1);
    EXPECT_EQ(loggertest::Data(request), c.framed);
    ASSERT_EQ(device->TrimReply(request), 1);
    EXPECT_EQ(loggertest::Data(request), c.request);

    // The expected reply announces the data as well: its length byte grows from 03 by the 16 bytes
    // of regionLength to 13. It carries no payload XOR, as the data isn't known yet.
    ByteBuffer expected = Block(3, 0x7560, 2 | 3 << 8, c.request);
    expected.regionLength = 16;
    ASSERT_EQ(device->AppendChecksumIf(expected, 1), 1);
    EXPECT_EQ(loggertest::Data(expected), c.expected);
    ASSERT_EQ(device->TrimReplyIf(expected, 1), 1);
    EXPECT_EQ(loggertest::Data(expected), c.request);

    // An unframed reply is 21 bytes, the five of the request and 16 of data. PrepareReply makes
    // room for two lead bytes and the payload XOR, 24 in all, and for one byte more where the
    // version has a frame checksum.
    ByteBuffer reply = Block(3, 0x7560, 2 | 3 << 8, Bytes(21, 0));
    ASSERT_EQ(device->PrepareReply(reply), 1);
    EXPECT_EQ(reply.Length(), c.replyRoom);
}

// The frame checksums are byte sums modulo 256. The version 2.6 request adds up to 0x2D2 with its
// XOR included, giving D2; the expected reply adds up to 0x24D, giving 4D.
INSTANTIATE_TEST_SUITE_P(Versions, Type2Framing,
                         ::testing::Values(
                             // Version 2.5: lead, second byte, the block, the XOR of its payload; no frame checksum.
                             FramingCase{"v2_5",
                                         5,
                                         {0xE2, 0x03, 0x75, 0x60, 0x80},
                                         {0x02, 0x01, 0xE2, 0x03, 0x75, 0x60, 0x80, 0x95},
                                         {0x02, 0x01, 0xE2, 0x13, 0x75, 0x60, 0x80},
                                         21 + 3},
                             // Version 2.6: the byte sum of the whole frame behind it.
                             FramingCase{"v2_6",
                                         6,
                                         {0xE2, 0x03, 0x75, 0x60, 0x80},
                                         {0x02, 0x01, 0xE2, 0x03, 0x75, 0x60, 0x80, 0x95, 0xD2},
                                         {0x02, 0x01, 0xE2, 0x13, 0x75, 0x60, 0x80, 0x4D},
                                         21 + 4}),
                         [](const ::testing::TestParamInfo<FramingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Type2Device, VersionRequestHasNoPayloadChecksum) {
    for (uint16_t minor : {5, 6}) {
        LoggerDevice device(2, minor);
        ASSERT_TRUE(device.Ready());
        ByteBuffer request = Block(kAreaKeyed, 0xA8, 2, {0xA8});
        ASSERT_EQ(device->AppendChecksum(request), 1);
        // Version 2.6 still adds its frame sum, 02 + 01 + A8 = AB, but neither version puts an XOR
        // before it. TrimReply has to know this as well, or it would cut off the command byte
        // itself.
        EXPECT_EQ(loggertest::Data(request), minor == 5 ? Bytes({0x02, 0x01, 0xA8}) : Bytes({0x02, 0x01, 0xA8, 0xAB}));
        device->TrimReply(request);
        EXPECT_EQ(loggertest::Data(request), Bytes({0xA8}));
    }
}

// The version exchange announces its one step (code 5, value 1) before it asks the line; a caller that
// answers nonzero cancels it there.
TEST(Type2Device, VersionExchangeCancelledAtItsAnnouncement) {
    struct Seen {
        uint32_t code = 0;
        uintptr_t value = 0;
        int calls = 0;
    } seen;
    LoggerDevice device(2, 6);
    ASSERT_TRUE(device.Ready());
    // The lambda captures nothing, so that it can serve as a plain function pointer; the record it
    // fills arrives through the user value set below.
    device.Connection()->callback = [](uint32_t code, uintptr_t value, uintptr_t user) -> int32_t {
        auto* s = reinterpret_cast<Seen*>(user);
        s->code = code;
        s->value = value;
        ++s->calls;
        return 1;
    };
    device.Connection()->callbackUserData = reinterpret_cast<uintptr_t>(&seen);
    ByteBuffer reply;
    // The reply stays empty and no link exists. The cancel code, together with a single call,
    // shows that the exchange ended at the announcement and not at a failed transfer.
    EXPECT_EQ(device->RunOperation(&reply, 0), 0);
    EXPECT_EQ(device.Error(), kErrorCancelled);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.code, 5u);
    EXPECT_EQ(seen.value, 1u);
    device.Connection()->callback = nullptr;
}

// The command has to be found under its code on the write side and on the read side alike. Its
// last byte is the XOR of the five before it: A8 ^ 03 ^ 26 ^ 75 ^ 30 = C8.
TEST(Type2Device, StartCommandGoesToBothSides) {
    LoggerDevice device(2, 6);
    ASSERT_TRUE(device.Ready());
    ASSERT_EQ(device->QueueStartCommand(nullptr), 1);
    for (TransferBuffer* side : {&device->WriteSide(), &device->ReadSide()}) {
        ByteBuffer lookup = Block(kAreaKeyed, 0xA8, 0, {});
        ASSERT_TRUE(side->ReadBlock(lookup));
        EXPECT_EQ(loggertest::Data(lookup), Bytes({0xA8, 0x03, 0x26, 0x75, 0x30, 0xC8}));
    }
}

// ---- Status replies ----

TEST(Type2Device, StatusReplyIsStoredEntryByEntryUpToABadOne) {
    // The third entry is intact yet must not be stored: decoding stops at the first bad sum,
    // because the start of the next entry depends on the one before it. What was stored ahead of
    // the bad entry stays, though the call returns 0.
    LoggerDevice device(2, 6);
    ASSERT_TRUE(device.Ready());
    const Bytes first = Entry(9, {0x00, 0x05});
    const Bytes second = Entry(7, {0x12, 0x34}, false);
    const Bytes third = Entry(2, {0x01, 0x00});
    ByteBuffer reply = StatusReply({first, second, third});
    EXPECT_EQ(device->AddBlockToBuffers(reply, 1), 0);
    EXPECT_EQ(device.Error(), kErrorChecksum);

    ByteBuffer lookup = Block(kAreaKeyed, 9, 0, {});
    ASSERT_TRUE(device->ReadSide().ReadBlock(lookup));
    EXPECT_EQ(loggertest::Data(lookup), first);
    for (uint8_t code : {7, 2}) {
        ByteBuffer missing = Block(kAreaKeyed, code, 0, {});
        EXPECT_FALSE(device->ReadSide().ReadBlock(missing)) << int(code);
    }
}

TEST(Type2Device, StatusReplyWithoutItsClosingZeroAddsNothing) {
    LoggerDevice device(2, 6);
    ASSERT_TRUE(device.Ready());
    // The entry itself is good, so its absence afterwards shows that the closing byte is checked
    // before any entry is stored.
    ByteBuffer reply = StatusReply({Entry(9, {0x00, 0x05})}, 0x01);
    EXPECT_EQ(device->AddBlockToBuffers(reply, 1), 0);
    EXPECT_EQ(device.Error(), kErrorChecksum);
    ByteBuffer lookup = Block(kAreaKeyed, 9, 0, {});
    EXPECT_FALSE(device->ReadSide().ReadBlock(lookup));
}

// ---- Stored answers ----

struct StoredCase {
    const char* name;
    bool serial;
    Bytes listed;  // the codes the status request lists
    bool answered; // the exchange succeeds
    Bytes answer;  // the reply when it does
};

class Type2StoredAnswers : public ::testing::TestWithParam<StoredCase> {};

// Stores entries 9 and 4 in that order, then requests a list of codes. The answer follows the
// order of the request, not the order of storing.
TEST_P(Type2StoredAnswers, StatusRequestsAreAnsweredFromTheEntries) {
    const StoredCase& c = GetParam();
    LoggerDevice device(2, 6, c.serial);
    ASSERT_TRUE(device.Ready());
    ByteBuffer stored = StatusReply({Entry(9, {0x00, 0x05}), Entry(4, {0x30, 0x12, 0x14, 0x11, 0x25, 0x00})});
    ASSERT_EQ(device->AddBlockToBuffers(stored, 1), 1);

    Bytes requestBytes = {Type2Model::kCommandTagRead, static_cast<uint8_t>(c.listed.size())};
    requestBytes.insert(requestBytes.end(), c.listed.begin(), c.listed.end());
    ByteBuffer request = Block(kAreaKeyed, Type2Model::kCommandTagRead, 2, requestBytes);
    ByteBuffer reply = Block(kAreaKeyed, Type2Model::kCommandTagRead, 2, {});
    DeviceRequest exchange;
    exchange.Init(&reply, &request, nullptr);
    // Without a serial connection the request is met from the stored entries. With one they are
    // passed over, so the read fails here even though code 9 is stored.
    const int32_t read = device->ReadBlock(exchange, 0);
    EXPECT_EQ(read != 0, c.answered);
    if (c.answered) {
        EXPECT_EQ(loggertest::Data(reply), c.answer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Type2StoredAnswers,
    ::testing::Values(
        StoredCase{"FromAFile",
                   false,
                   {4, 9},
                   true,
                   [] {
                       Bytes answer = {0xD1, 0};
                       for (const Bytes& e : {Entry(4, {0x30, 0x12, 0x14, 0x11, 0x25, 0x00}), Entry(9, {0x00, 0x05})}) {
                           answer.insert(answer.end(), e.begin(), e.end());
                       }
                       answer.push_back(0);
                       // Nine bytes for entry 4, five for entry 9 and the closing zero make a
                       // length of 15.
                       answer[1] = static_cast<uint8_t>(answer.size() - 2);
                       return answer;
                   }()},
        // A file from a logger that never reported its channel kinds answers without them.
        StoredCase{"MissingChannelKindsSkipped",
                   false,
                   {9, 20},
                   true,
                   [] {
                       // Code 20 is left out and the length shrinks to match, 5 + 1 = 6. The next
                       // case shows that this leniency doesn't extend to code 7, whose absence
                       // fails the whole request even though entry 9 is there.
                       Bytes answer = {0xD1, 0};
                       const Bytes e = Entry(9, {0x00, 0x05});
                       answer.insert(answer.end(), e.begin(), e.end());
                       answer.push_back(0);
                       answer[1] = static_cast<uint8_t>(answer.size() - 2);
                       return answer;
                   }()},
        StoredCase{"MissingEntryFails", false, {9, 7}, false, {}},
        // On a serial line the logger is asked: no link here, so no answer at all, never a stale one.
        StoredCase{"NeverOnASerialLine", true, {9}, false, {}}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// A file from a logger below version 2.5, which has no year entry (29): the stored answer carries the year
// entry the model builds from the year it keeps, as a status request without a line lists the code.
TEST(Type2Device, StoredAnswerOfAnOldLoggerBuildsItsYearEntry) {
    LoggerDevice device(2, 4, false);
    ASSERT_TRUE(device.Ready());
    // High byte first: 07 E8 is 2024, and the entry built from it is 1D 01 07 E8 with the XOR F3.
    device.Model().SetYearBytes(0x07, 0xE8);
    ByteBuffer stored = StatusReply({Entry(4, {0x30, 0x12, 0x14, 0x11, 0x25, 0x00})});
    ASSERT_EQ(device->AddBlockToBuffers(stored, 1), 1);

    const Bytes requestBytes = {Type2Model::kCommandTagRead, 2, 4, 29};
    ByteBuffer request = Block(kAreaKeyed, Type2Model::kCommandTagRead, 2, requestBytes);
    ByteBuffer reply = Block(kAreaKeyed, Type2Model::kCommandTagRead, 2, {});
    DeviceRequest exchange;
    exchange.Init(&reply, &request, nullptr);
    ASSERT_NE(device->ReadBlock(exchange, 0), 0) << std::hex << device.Error();
    Bytes answer = {0xD1, 0};
    for (const Bytes& e : {Entry(4, {0x30, 0x12, 0x14, 0x11, 0x25, 0x00}), Entry(29, {0x07, 0xE8})}) {
        answer.insert(answer.end(), e.begin(), e.end());
    }
    answer.push_back(0);
    answer[1] = static_cast<uint8_t>(answer.size() - 2);
    EXPECT_EQ(loggertest::Data(reply), answer);
}

// A logger below version 2.5 has no year entry (29) on the line: the status reply's entry that tag 10 follows
// is stored with a year entry behind it, made from the year the device knows; without one none is made.
TEST(Type2Device, StatusReplyOfAnOldLoggerGetsItsYearEntry) {
    const Bytes memoryCount = Entry(8, {0x00, 0x00, 0x01, 0x00});
    const Bytes interval = Entry(10, {0x00, 0x3C});
    // Gives no bytes when nothing is stored under the year's code, which can't be mistaken for an
    // entry, as even an empty one has three bytes.
    const auto storedYear = [](LoggerDevice& device) {
        ByteBuffer lookup = Block(kAreaKeyed, Type2Model::kTagYear, 0, {});
        return device->ReadSide().ReadBlock(lookup) ? loggertest::Data(lookup) : Bytes();
    };
    {
        LoggerDevice device(2, 4);
        ASSERT_TRUE(device.Ready());
        ByteBuffer reply = StatusReply({memoryCount, interval});
        ASSERT_EQ(device->AddBlockToBuffers(reply, 1), 1);
        EXPECT_EQ(storedYear(device), Bytes()) << "no year known: no entry of year 0";
        device.Model().SetYearBytes(0x07, 0xE7);
        // The same reply is stored again on the same device, so the year bytes set in between are
        // the one thing that differs.
        ByteBuffer again = StatusReply({memoryCount, interval});
        ASSERT_EQ(device->AddBlockToBuffers(again, 1), 1);
        EXPECT_EQ(storedYear(device), Entry(29, {0x07, 0xE7}));
    }
    {
        // The reference year from an information read goes before the model's bytes.
        ScriptScope scope;
        // The two sources disagree on purpose: the information read says 2026 (07 EA) and the
        // model's own bytes say 2023 (07 E7), so the stored entry shows which one was used.
        scope.script.clockYear = 2026;
        LoggerDevice device(2, 4, false, true);
        ASSERT_TRUE(device.Ready());
        device.Model().SetYearBytes(0x07, 0xE7);
        std::vector<uint8_t> clock(kDownloadRecordSize, 0);
        // The record carries its own size in its first byte, set by the caller before the read.
        clock[0] = kDownloadRecordSize;
        InformationRequest request;
        request.download = clock.data();
        // This has to precede the status reply, as the reference year is picked up during the
        // information read.
        ASSERT_EQ(device->GetInfo(&request, 0), 1) << std::hex << device.Error();
        ByteBuffer reply = StatusReply({memoryCount, interval});
        ASSERT_EQ(device->AddBlockToBuffers(reply, 1), 1);
        EXPECT_EQ(storedYear(device), Entry(29, {0x07, 0xEA}));
        // The model keeps it: a stored answer made afresh says the same year.
        ByteBuffer made;
        ASSERT_TRUE(device.Model().MakeTag29Entry(&made, Type2Model::kTagYear, nullptr));
        EXPECT_EQ(loggertest::Data(made), Entry(29, {0x07, 0xEA}));
    }
    // Two replies that must not gain a year entry: one from version 2.5, which reports the year
    // itself, and one with tag 10 first, so that no entry stands before it to carry the year.
    for (const auto& [minor, entries] :
         {std::pair<uint16_t, std::vector<Bytes>>{5, {memoryCount, interval}},    // a logger with tag 29
          std::pair<uint16_t, std::vector<Bytes>>{4, {interval, memoryCount}}}) { // no entry before tag 10
        LoggerDevice device(2, minor);
        ASSERT_TRUE(device.Ready());
        device.Model().SetYearBytes(0x07, 0xE7);
        ByteBuffer reply = StatusReply(entries);
        ASSERT_EQ(device->AddBlockToBuffers(reply, 1), 1);
        EXPECT_EQ(storedYear(device), Bytes()) << minor;
    }
}

TEST(Type2Device, StoredAnswerLongerThanItsLengthByteCountsIsNone) {
    LoggerDevice device(2, 6);
    ASSERT_TRUE(device.Ready());
    std::vector<Bytes> entries;
    Bytes listed;
    for (uint8_t code = 100; code < 140; ++code) { // 40 entries of 7 bytes: 280 bytes of answer
        entries.push_back(Entry(code, {0x01, 0x02, 0x03, 0x04}));
        listed.push_back(code);
    }
    // The entries go in as two replies of 20, because 20 * 7 + 1 = 141 fits the length byte while
    // all 40 with the closing zero, 281, would not.
    for (size_t i = 0; i < entries.size(); i += 20) {
        ByteBuffer stored = StatusReply(std::vector<Bytes>(entries.begin() + i, entries.begin() + i + 20));
        ASSERT_EQ(device->AddBlockToBuffers(stored, 1), 1);
    }
    Bytes requestBytes = {Type2Model::kCommandTagRead, static_cast<uint8_t>(listed.size())};
    requestBytes.insert(requestBytes.end(), listed.begin(), listed.end());
    ByteBuffer request = Block(kAreaKeyed, Type2Model::kCommandTagRead, 2, requestBytes);
    ByteBuffer reply = Block(kAreaKeyed, Type2Model::kCommandTagRead, 2, {});
    DeviceRequest exchange;
    exchange.Init(&reply, &request, nullptr);
    // The lookup is called directly, so the 0 comes from the search of the stored entries and not
    // from a failed exchange. A length cut to one byte would read 281 as 25.
    EXPECT_EQ(device->FindCachedReply(exchange), 0);
}

// ---- Information, current readings and password ----

TEST(Type2Device, InformationKeepsTheStartYearAsReferenceYear) {
    ScriptScope scope;
    scope.script.clockYear = 2025;
    LoggerDevice device(2, 6, false, true);
    ASSERT_TRUE(device.Ready());
    std::vector<uint8_t> clock(kDownloadRecordSize, 0);
    clock[0] = kDownloadRecordSize;
    InformationRequest request;
    request.download = clock.data();
    ASSERT_EQ(device->GetInfo(&request, 0), 1) << std::hex << device.Error();
    EXPECT_EQ(device->ReferenceYear(), 2025);
}

// The caller's array holds just the channels named in the mask, while the model works on one entry
// per channel. The device has to spread the items out before the decode and pack them again after
// it.
TEST(Type2Device, CurrentReadingsReadAndWriteTheCallersItemsPacked) {
    ScriptScope scope;
    scope.script.maskAnswered = 0x5;
    LoggerDevice device(2, 4, false, true); // four channels
    ASSERT_TRUE(device.Ready());
    // The channels an information read found.
    for (uint32_t n = 0; n < 4; ++n) {
        // The state takes over the channel objects, hence the release.
        device.State().SetOwned(n, ChannelFactory(device.Connection(), kChannelTemperature, 2).release());
    }
    device.State().SetChannelCount(4);
    constexpr uint32_t kSize = Type2Device::kCurrentEntrySize;
    // Two items for two mask bits: mask 0x5 names channels 0 and 2, so the array has no slot for
    // channel 1.
    std::vector<uint8_t> items(2 * kSize, 0);
    items[6] = 0x11;         // channel 0's item
    items[kSize + 6] = 0x22; // channel 2's item, packed behind it
    uint32_t mask = 0x5;
    ASSERT_EQ(device->GetCurrentReadings(items.data(), &mask), 1) << std::hex << device.Error();
    EXPECT_EQ(mask, 0x5u);
    ASSERT_EQ(scope.script.probeSeen.size(), 4 * kSize);
    EXPECT_EQ(scope.script.maskSeen, 0x5u);
    EXPECT_EQ(scope.script.probeSeen[0 * kSize + 6], 0x11);
    // Channel 1 isn't in the mask, so its entry reaches the model blank and channel 2's item moves
    // from the second place to the third.
    EXPECT_EQ(scope.script.probeSeen[1 * kSize + 6], 0x00);
    EXPECT_EQ(scope.script.probeSeen[2 * kSize + 6], 0x22);
    EXPECT_EQ(items[8], 0xC0);
    // C2 in the second place proves the repacking; copying the entries back unmoved would leave
    // channel 1's C1 here.
    EXPECT_EQ(items[kSize + 8], 0xC2);
}

struct PasswordCase {
    const char* name;
    bool withText;
    // The size passed to GetPassword, which includes the terminator: a capacity of 10 holds nine
    // characters of the password.
    uint32_t capacity;
    int32_t result;
    uint32_t error;
    std::string text;
};

class Type2PasswordBuffer : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(Type2PasswordBuffer, IsFilledWithinItsSize) {
    const PasswordCase& c = GetParam();
    ScriptScope scope;
    scope.script.password = "abcdefghijklmnopqrst"; // 20 characters
    LoggerDevice device(2, 6, false, true);
    ASSERT_TRUE(device.Ready());
    // One byte more than the stated size keeps buffer[0] valid at capacity 0, where the test
    // checks that it was left alone.
    std::vector<char> buffer(c.capacity + 1, 'x');
    EXPECT_EQ(device->GetPassword(c.withText ? buffer.data() : nullptr, 0, c.capacity, 0), c.result);
    EXPECT_EQ(device.Error(), c.error);
    if (c.result != 0) {
        EXPECT_EQ(std::string(buffer.data()), c.text);
    } else if (c.withText) {
        EXPECT_EQ(buffer[0], 'x'); // a buffer of no size is not touched
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Type2PasswordBuffer,
                         ::testing::Values(PasswordCase{"CutToTheBuffer", true, 10, 1, 0, "abcdefghi"},
                                           PasswordCase{"Whole", true, 32, 1, 0, "abcdefghijklmnopqrst"},
                                           PasswordCase{"RoomForTheTerminatorOnly", true, 1, 1, 0, ""},
                                           PasswordCase{"SizeZero", true, 0, 0, kErrorBadArgument, ""},
                                           PasswordCase{"NoBuffer", false, 10, 0, kErrorBadArgument, ""}),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) {
                             return std::string(info.param.name);
                         });

// Option bit 0 sets status bit 17, bit 1 status bit 16, each alone; the text is marked for writing.
TEST(Type2Device, PasswordOptionsSetTheirStatusBitsEachAlone) {
    const struct {
        uint32_t options;
        uint32_t bits;
    } cases[] = {
        {0, 0}, {1, kType2PasswordSecond}, {2, kType2PasswordFirst}, {3, kType2PasswordFirst | kType2PasswordSecond}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        LoggerDevice device(2, 6);
        ASSERT_TRUE(device.Ready());
        // Both switches start out set, so options 0, 1 and 2 also show that a missing option bit
        // clears its switch and doesn't leave the old state in place.
        device.State().SetStatusBits(kType2PasswordFirst | kType2PasswordSecond);
        // A length of -1 takes the text up to its terminator. The result isn't checked, as the
        // test is about what the state holds afterwards.
        device->SetPassword("pin", -1, c.options, 0);
        EXPECT_STREQ(device.State().Password(), "pin");
        EXPECT_EQ(device.State().StatusBits() & (kType2PasswordPending | kType2PasswordFirst | kType2PasswordSecond),
                  kType2PasswordPending | c.bits);
    }
}

TEST(Type2Device, PasswordLongerThanTheLoggerHoldsIsRefused) {
    LoggerDevice device(2, 6);
    ASSERT_TRUE(device.Ready());
    // An earlier password lets the test tell a clean refusal from a partial one: the old text must
    // survive and the mark for writing must stay off.
    device.State().SetPassword("old");
    const std::string tooLong(32, 'p');
    EXPECT_EQ(device->SetPassword(tooLong.c_str(), -1, 3, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    EXPECT_STREQ(device.State().Password(), "old");
    EXPECT_EQ(device.State().StatusBits() & kType2PasswordPending, 0u);

    // The logger's item holds 20 characters: 21 would be reported set while the logger kept 20 of them.
    const std::string oneOver(21, 'p');
    EXPECT_EQ(device->SetPassword(oneOver.c_str(), -1, 3, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    // The message has to name the limit, so that the caller learns how long a password may be.
    EXPECT_NE(std::string(device.Connection()->errorContext).find("20"), std::string::npos)
        << device.Connection()->errorContext;
    EXPECT_STREQ(device.State().Password(), "old");
    EXPECT_EQ(device.State().StatusBits() & kType2PasswordPending, 0u);
    EXPECT_EQ(device->SetPassword(tooLong.c_str(), 21, 3, 0), 0); // a length over the limit, too
    EXPECT_STREQ(device.State().Password(), "old");

    // 20 characters fit: stored, switches set and marked for writing, whatever the write then answers.
    const std::string longest(20, 'q');
    // The longest text allowed, one character below the refused case above. Options 3 set both
    // switches, and the mark for writing joins them.
    device->SetPassword(longest.c_str(), -1, 3, 0);
    EXPECT_EQ(std::string(device.State().Password()), longest);
    EXPECT_EQ(device.State().StatusBits() & (kType2PasswordPending | kType2PasswordFirst | kType2PasswordSecond),
              kType2PasswordPending | kType2PasswordFirst | kType2PasswordSecond);
}

} // namespace
} // namespace kx
