// The device base class: its own answers, the frame and checksum operations on hand-built buffers, the
// transfer buffers, and a device object on a serial connection to the simulated instrument's pseudo-terminal.
#include "link/DeviceBase.h"

#include "core/base/DeviceRequest.h"
#include "link/SerialPort.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "tests/library/link/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {
namespace {

// The checksums the device appends, computed here from their definitions.
uint8_t Xor8(const Bytes& bytes) {
    uint8_t x = 0;
    for (uint8_t b : bytes) {
        x ^= b;
    }
    return x;
}

uint8_t Sum8(const Bytes& bytes) {
    // The sum is kept in a wider type and cut to its low byte at the end: 0xFF and 0x02 add up to
    // 0x101, which gives 0x01.
    unsigned sum = 0;
    for (uint8_t b : bytes) {
        sum += b;
    }
    return static_cast<uint8_t>(sum);
}

// CRC-16 with the reflected polynomial 0x1021, starting at and finished with 0xFFFF.
uint16_t Crc16X25(const Bytes& bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) {
            // 0x8408 is 0x1021 with its 16 bits in reverse order, which is what a register that
            // shifts right and tests its low bit needs. The casts bring the int results of the
            // shifts back to 16 bits.
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
        }
    }
    return static_cast<uint16_t>(crc ^ 0xFFFF);
}

// The checksum bytes of a type over the bytes, as they go on the line.
Bytes ChecksumBytes(uint16_t type, const Bytes& bytes) {
    switch (type) {
    case 1:
        return {Xor8(bytes)};
    case 2:
        return {Sum8(bytes)};
    case 7: {
        Bytes stored(2);
        // The CRC goes on the line with its low byte first, so 0x1234 would be sent as 0x34, 0x12.
        platform::StoreLE16(stored.data(), Crc16X25(bytes));
        return stored;
    }
    default:
        // Type 0 and every type not listed above add no bytes, so the tests can concatenate the
        // result without asking whether there is a checksum.
        return {};
    }
}

Bytes Concat(Bytes a, const Bytes& b) {
    // The first argument is taken by value, so the caller's bytes stay as they were and can be
    // used again for another expected frame.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only the content is filled in. A test that needs an area kind, an address or a prefix length
// sets those fields on the returned buffer itself.
ByteBuffer BufferOf(const Bytes& bytes) {
    ByteBuffer buffer;
    buffer.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

Bytes BytesOf(const ByteBuffer& buffer) {
    return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

// Header length and lead byte are set independently because the device uses them in opposite
// directions: a request gets the single lead byte in front, while a reply loses as many bytes as
// the header length says. A row with lead 0x5A and length 3 therefore adds one byte and removes
// three.
class TestFormat final : public FrameFormat {
public:
    TestFormat(ConnectionRecord* connection, uint32_t type, uint16_t headerLength, uint8_t leadByte)
        : FrameFormat(connection, type), headerLength_(headerLength), leadByte_(leadByte) {}
    uint16_t GetReplyHeaderLength() const override { return headerLength_; }
    uint8_t GetLeadByte() const override { return leadByte_; }

private:
    uint16_t headerLength_;
    uint8_t leadByte_;
};

// A model whose answers to the capabilities the device reads can be set; the rest are the base's. It
// notes which of its hooks ran.
class TestModel final : public DeviceModel {
public:
    // The counter belongs to the caller and must outlive the model, because the destructor writes
    // to it again. It goes up here and down there, so its value is the number of models alive that
    // were given it.
    explicit TestModel(ConnectionRecord* connection, int* alive = nullptr) : DeviceModel(connection), alive_(alive) {
        if (alive_ != nullptr) {
            ++*alive_;
        }
    }
    ~TestModel() override {
        if (alive_ != nullptr) {
            --*alive_;
        }
    }

    std::optional<uint16_t> passwordCount; // capability 33 answers this when set
    bool refusePasswordCount = false;      // capability 33 is refused
    std::optional<bool> checksumInReplies; // capability 40 answers this when set
    std::vector<std::string> hooks;
    // Kept to compare addresses only; it is never read through, so the time it points to need not
    // outlive the call.
    const SystemTime* lastReplyTime = nullptr;
    bool replyObserved = false;

    // The two capabilities answer in different ways. For 33 the value goes out through the
    // pointer, which must have room for two bytes, and the return value says whether there is an
    // answer. For 40 the return value is itself the answer and nothing is written. Whatever a test
    // has not set falls through to the base model.
    bool QueryCapability(uint32_t id, void* out) override {
        if (id == 33 && refusePasswordCount) {
            return false;
        }
        // The test is whether the optional holds a value, not whether the value is nonzero, so a
        // count of 0 is still reported as an answer.
        if (id == 33 && passwordCount) {
            std::memcpy(out, &*passwordCount, sizeof *passwordCount);
            return true;
        }
        if (id == 40 && checksumInReplies) {
            return *checksumInReplies;
        }
        return DeviceModel::QueryCapability(id, out);
    }
    // OnReply and PrepareReply log different words, so the order kept in hooks tells apart which
    // of the two the device reached.
    bool OnReply(ByteBuffer&, const SystemTime* time) override {
        hooks.push_back("reply observer");
        lastReplyTime = time;
        replyObserved = true;
        return true;
    }
    bool PrepareReply(ByteBuffer&) override {
        hooks.push_back("reply");
        return true;
    }
    bool PrepareRequest(ByteBuffer&) override {
        hooks.push_back("request");
        return true;
    }
    bool PrepareExpected(ByteBuffer&) override {
        hooks.push_back("expected");
        return true;
    }

    bool FormatFirmwareVersion(void*) override { return false; }
    bool DecodeImage(void*, DeviceMemory&) override { return false; }
    bool BuildReadList(BlockListSet&, void*) override { return false; }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override { return false; }
    bool TakeIdentity(ByteBuffer&) override { return false; }
    bool CompleteIdentity(ByteBuffer&) override { return false; }
    bool GetItem(InfoItem&, uint32_t, uint32_t) override { return false; }
    bool GetModelName(char*, uint32_t) override { return true; }

private:
    int* alive_;
};

// A state that counts the calls Reset makes into the subclass.
class CountingState final : public DeviceState {
public:
    using DeviceState::DeviceState;
    int clears = 0;
    int flagClears = 0;
    // This override only counts, so the zeroed base words seen after a Reset cannot be the work of
    // Clear.
    void Clear() override { ++clears; }
    void ClearFlags() override {
        ++flagClears;
        // The base version still has to run after the count, since this override takes its place
        // in the calls that Reset makes.
        DeviceState::ClearFlags();
    }
};

// A device type that overrides only what every type must, so the base's answers show through. Its frame
// format, model and state are put in place by the tests.
class TestDevice final : public DeviceBase {
public:
    // Without a state the device keeps a null state_, which the row for a missing state in the
    // HasPassword test depends on. With one, the install already resets it, so its counters stand
    // at 1 before a test does anything.
    explicit TestDevice(ConnectionRecord* connection, bool withState = true) : DeviceBase(connection, 0) {
        if (withState) {
            InstallState(std::make_unique<CountingState>(connection));
        }
    }

    // The type is the device type that CreateModel hands to the model factory. It has no part in
    // choosing the checksum, which comes from checksumType.
    void UseFormat(uint16_t headerLength, uint8_t leadByte, uint32_t type = 1) {
        frameFormat_ = std::make_unique<TestFormat>(connection_, type, headerLength, leadByte);
    }
    // Puts the model in place directly, without the factory that CreateModel needs. The reference
    // is good until the held model is replaced or the device goes, and the cast holds because the
    // model was made on the line before.
    TestModel& UseModel() {
        model_ = std::make_unique<TestModel>(connection_);
        return static_cast<TestModel&>(*model_);
    }
    // The cast relies on CountingState being the only kind of state this class installs. The
    // result is null for a device made without a state.
    CountingState* Counting() { return static_cast<CountingState*>(state_.get()); }

    uint16_t checksumType = 0;
    // When set, GetPassword answers with this text instead of the base's "not supported".
    std::optional<std::string> password;
    // When set, GetInfo answers by writing these bytes as the about record's text (at byte 8, at most to
    // the record's end) and keeps what it was asked.
    std::optional<std::string> aboutText;
    std::optional<InformationRequest> askedRequest;
    uint32_t askedFlags = 0;
    uint32_t askedAboutSize = 0;

    int32_t CreateInfoObject() override { return 0; }
    int32_t GetCurrentReadings(void*, uint32_t*) override { return 0; }
    int32_t RunOperation(ByteBuffer*, uint32_t) override { return 0; }
    uint16_t GetChecksumType() override { return checksumType; }
    int32_t ReadModelBlocks(ByteBuffer*, uint32_t) override { return 0; }
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override {
        if (!password) {
            return DeviceBase::GetPassword(text, level, capacity, flags);
        }
        // The text is cut to the capacity and always terminated when there is room for at least
        // one byte; with a capacity of 0 nothing is written, and the answer is 1 in either case.
        std::snprintf(text, capacity, "%s", password->c_str());
        return 1;
    }
    int32_t GetInfo(InformationRequest* request, uint32_t flags) override {
        if (!aboutText) {
            return DeviceBase::GetInfo(request, flags);
        }
        // The request is copied because the test looks at it after the call has returned. By then
        // its pointers may lead nowhere, so the test only compares them with null.
        askedRequest = *request;
        askedFlags = flags;
        auto* about = static_cast<uint8_t*>(request->about);
        // The size is read before the text is copied in. It stands in the first four bytes of the
        // record, low byte first, and the caller has to fill it in before asking.
        askedAboutSize = platform::LoadLE32(about);
        // A text longer than the space behind the offset is cut at the end of the record. No
        // terminator is added, so a text that fills the space leaves the record unterminated, and
        // the reader has to stop at the record's end by itself.
        std::memcpy(about + kAboutTextOffset, aboutText->data(),
                    std::min<size_t>(aboutText->size(), kAboutRecordSize - kAboutTextOffset));
        return 1;
    }
};

class DeviceBaseTest : public testing::Test {
protected:
    // The kind is serial because that is the one for which a missing link is an error; with the
    // no-port kind IsLinkReady answers true even without a holder.
    void SetUp() override { record_->parameters.kind = kConnectionKindSerial; }
    uint32_t Code() const { return record_->errorCode; }
    // A call that succeeds does not have to touch the code, so a test clears it before each call
    // whose code it checks.
    void ClearCode() { record_->errorCode = 0; }

    // As a member of the fixture the record outlives the devices made in the test bodies, which
    // hold a pointer to it.
    ScopedConnection record_;
};

TEST_F(DeviceBaseTest, OperationsATypeDoesNotOverrideAnswerNotSupported) {
    TestDevice device(record_.get());
    struct Case {
        const char* name;
        // The wide return type lets one table hold calls that answer with different integer types,
        // and GetDataGroup, whose pointer is turned into 1 or 0.
        std::function<int64_t(TestDevice&)> call;
    };
    const Case cases[] = {
        {"GetDataGroup", [this](TestDevice& d) { return d.GetDataGroup(record_.get(), 1, 0, 0) != nullptr ? 1 : 0; }},
        {"LogOn", [](TestDevice& d) { return d.LogOn("user", "secret"); }},
        {"GetPassword", [](TestDevice& d) { return d.GetPassword(nullptr, 0xFFFF, 0, 0); }},
        {"ClearStatusWord other than flag 0", [](TestDevice& d) { return d.ClearStatusWord(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCode();
        EXPECT_EQ(c.call(device), 0);
        EXPECT_EQ(Code(), kErrorNotSupported);
    }

    // The base's own operations need what this device lacks: a line, a frame format, a model.
    const Case missing[] = {
        {"GetVersionInfo on a serial connection without a link",
         [](TestDevice& d) { return d.GetVersionInfo(nullptr, 0); }},
        {"GetAboutInfo (through GetInfo)",
         [](TestDevice& d) {
             uint8_t about[kAboutRecordSize] = {};
             return d.GetAboutInfo(about, 0);
         }},
        {"ConfirmPassword (the serial text cannot be had)",
         [](TestDevice& d) { return d.ConfirmPassword("secret", -1, 1); }},
    };
    for (const Case& c : missing) {
        SCOPED_TRACE(c.name);
        ClearCode();
        EXPECT_EQ(c.call(device), 0);
        // The answer is 0 here as well, so only the code tells a part that is missing from an
        // operation the type does not offer.
        EXPECT_EQ(Code(), kErrorObjectMissing);
    }

    // GetPassword empties the caller's text before it refuses, and so does GetSerialText.
    char text[16] = "stale";
    ClearCode();
    EXPECT_EQ(device.GetPassword(text, 0xFFFF, sizeof text, 0), 0);
    EXPECT_STREQ(text, "");
    // A text without room, not even for a terminator, is not written at all.
    std::strcpy(text, "stale");
    EXPECT_EQ(device.GetPassword(text, 0xFFFF, 0, 0), 0);
    EXPECT_STREQ(text, "stale");
    std::strcpy(text, "stale");
    EXPECT_EQ(device.GetSerialText(text, sizeof text, 0), 0);
    EXPECT_STREQ(text, "");
    // The GetPassword calls above left the not-supported code behind, so finding this one shows
    // that GetSerialText recorded its own reason.
    EXPECT_EQ(Code(), kErrorObjectMissing);

    // The answers of a line: nothing recorded.
    ClearCode();
    // The word starts with all bits set, so that reading 0 afterwards proves that GetStatusWord
    // wrote it.
    uint32_t status = 0xFFFFFFFF;
    EXPECT_EQ(device.CheckReady(), 1);
    EXPECT_EQ(device.QueueStartCommand(nullptr), 0);
    EXPECT_EQ(device.GetStateFlags(), 0u);
    EXPECT_EQ(device.GetStatusWord(&status), 1);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(device.ClearStatusWord(0), 1);
    EXPECT_EQ(device.GetFirmwareText(text, sizeof text), 0) << "no model";
    // This one check covers the calls since ClearCode. GetFirmwareText is among them: without a
    // model it answers 0 but records no error, unlike the operations in the tables above.
    EXPECT_EQ(Code(), 0u);
}

// The serial text is the about record's text, read through GetInfo with a request that asks for the
// about record alone, and cut to the caller's room.
TEST_F(DeviceBaseTest, SerialTextIsTheAboutRecordsTextCutToTheCallersRoom) {
    // The text takes up the whole space behind the offset, so no byte is left in the record for a
    // terminator.
    const std::string filling(kAboutRecordSize - kAboutTextOffset, 'S');
    struct Case {
        const char* name;
        std::string about;
        uint32_t capacity;
        std::string text;
    };
    // The lengths 8 and 17 are passed to std::string so that the terminator becomes part of the
    // copied bytes; without them the text would end before it. In the second row a room of 8 holds
    // seven characters and the terminator, so 0123456 is what remains of the sixteen.
    const Case cases[] = {
        {"a short text", std::string("KX-0123\0", 8), 16, "KX-0123"},
        {"cut to the room less its terminator", std::string("0123456789ABCDEF\0", 17), 8, "0123456"},
        {"room for the terminator only", std::string("KX-0123\0", 8), 1, ""},
        {"a text that fills the record to its end, unterminated", filling, 200, filling},
        {"the same cut to fit", filling, 20, filling.substr(0, 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice device(record_.get());
        device.aboutText = c.about;
        // The buffer is one byte longer than the room the device is told about. With a capacity of
        // 1, buffer[0] takes the terminator and buffer[1] must still be '#'.
        std::vector<char> buffer(c.capacity + 1, '#');
        // The flag value has no meaning for this test; it only has to arrive unchanged in GetInfo,
        // which is checked below.
        EXPECT_EQ(device.GetSerialText(buffer.data(), c.capacity, 0x40), 1);
        EXPECT_EQ(std::string(buffer.data()), c.text);
        EXPECT_EQ(buffer[c.capacity], '#') << "nothing written past the room given";

        // An empty optional would mean that GetInfo was never reached, so the test stops here
        // before it is dereferenced.
        ASSERT_TRUE(device.askedRequest.has_value());
        const InformationRequest& asked = *device.askedRequest;
        EXPECT_NE(asked.about, nullptr);
        EXPECT_EQ(device.askedAboutSize, kAboutRecordSize) << "the record carries its size";
        EXPECT_EQ(device.askedFlags, 0x40u);
        const void* others[] = {asked.information, asked.memory,  asked.download, asked.channels,
                                asked.timing,      asked.display, asked.status,   asked.probe};
        for (const void* other : others) {
            EXPECT_EQ(other, nullptr) << "only the about record is asked for";
        }
        EXPECT_EQ(asked.channelCount + asked.statusLayout, 0);
    }

    // No room at all: the text is read and nothing is written.
    TestDevice device(record_.get());
    device.aboutText = "KX-0123";
    char untouched[4] = "abc";
    // A capacity of 0 still counts as success here, whereas GetFirmwareText answers 0 when its
    // text does not fit.
    EXPECT_EQ(device.GetSerialText(untouched, 0, 0), 1);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(DeviceBaseTest, FirmwareTextIsTheModelsVersionText) {
    struct Case {
        const char* name;
        bool withModel;
        uint16_t major, minor;
        uint32_t capacity;
        int32_t answer;
        const char* text;
    };
    // The version text is refused rather than cut. 12.5 has four characters and needs a room of 5;
    // with 4 the answer is 0 and the caller's text stays as it was. The minor number is printed
    // without padding, so 5 gives 12.5 and not 12.05.
    const Case cases[] = {
        {"no model", false, 0, 0, 16, 0, "stale"},
        {"major and minor", true, 1, 20, 16, 1, "1.20"},
        {"exactly room for text and terminator", true, 12, 5, 5, 1, "12.5"},
        {"no room for the terminator", true, 12, 5, 4, 0, "stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice device(record_.get());
        if (c.withModel) {
            device.UseModel().SetVersion(c.major, c.minor);
        }
        char text[16] = "stale";
        EXPECT_EQ(device.GetFirmwareText(text, c.capacity), c.answer);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(DeviceBaseTest, PasswordCountIsTheModelsCapability33Else0xFFFF) {
    struct Case {
        const char* name;
        std::function<void(TestDevice&)> arrange;
        uint32_t count;
    };
    // 0xFFFF means that the count is not known, either because there is no model or because the
    // model refuses the question. A count of 0 is a real answer and must not be turned into
    // 0xFFFF.
    const Case cases[] = {
        {"no model", [](TestDevice&) {}, 0xFFFF},
        {"the base model's answer", [](TestDevice& d) { d.UseModel(); }, 1},
        {"a model with two passwords", [](TestDevice& d) { d.UseModel().passwordCount = 2; }, 2},
        {"a model with none", [](TestDevice& d) { d.UseModel().passwordCount = 0; }, 0},
        {"a model that has no such answer", [](TestDevice& d) { d.UseModel().refusePasswordCount = true; }, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice device(record_.get());
        c.arrange(device);
        EXPECT_EQ(device.PasswordCount(), c.count);
    }
}

TEST_F(DeviceBaseTest, HasPasswordAsksForThePasswordThenReadsTheStateBits) {
    struct Case {
        const char* name;
        bool passwordAnswers;
        bool withState;
        uint32_t stateBits;
        uint32_t answer;
    };
    // The two state bits change places in the answer: 0x10000 gives 2 and 0x20000 gives 1, so both
    // together give 3, and the other bits are ignored. The first row has both bits set and still
    // expects 0, which shows that the password is asked for before the state is looked at. A
    // missing state is told apart by 0xFFFF.
    const Case cases[] = {
        {"the password cannot be had", false, true, 0x30000, 0}, {"no state", true, false, 0, 0xFFFF},
        {"no password set", true, true, 0x0000FFFF, 0},          {"bit 16 gives bit 1", true, true, 0x10000, 2},
        {"bit 17 gives bit 0", true, true, 0x20000, 1},          {"both", true, true, 0xFFFFFFFF, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice device(record_.get(), c.withState);
        // When the password is left unset, the call falls through to the base's GetPassword, which
        // refuses; that is how the first row gets its answer.
        if (c.passwordAnswers) {
            device.password = "secret";
        }
        if (c.withState) {
            device.State()->SetStatusBits(c.stateBits);
        }
        EXPECT_EQ(device.HasPassword(), c.answer);
    }
}

TEST_F(DeviceBaseTest, FramesAreBuiltAndTakenApartByTheFormatAndTheChecksumType) {
    const Bytes body = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
    struct Case {
        const char* name;
        uint16_t headerLength;
        uint8_t lead;
        uint16_t checksumType;
    };
    const Case cases[] = {
        {"no checksum", 1, 0xA5, 0},
        {"exclusive or", 1, 0xB3, 1},
        {"byte sum behind a two-byte header", 2, 0x02, 2},
        {"16-bit CRC behind a three-byte header", 3, 0x5A, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice device(record_.get());
        device.UseFormat(c.headerLength, c.lead);
        device.checksumType = c.checksumType;
        const Bytes led = Concat({c.lead}, body);
        // The checksum covers the lead byte too. In the exclusive-or row the body alone gives
        // 0x08, and with the lead 0xB3 the frame ends in 0xBB. In the byte-sum row the body adds
        // up to 0x1A4, and with the lead 0x02 the last byte is 0xA6.
        const Bytes framed = Concat(led, ChecksumBytes(c.checksumType, led));
        // A reply as it comes: a header of the format's length, the body, the checksum.
        const Bytes header(c.headerLength, 0xEE);
        // The checksum of this reply is taken over the body alone. Trimming is expected to go by
        // lengths, so the header's filler bytes do not matter, only how many there are.
        const Bytes reply = Concat(Concat(header, body), ChecksumBytes(c.checksumType, body));

        ByteBuffer request = BufferOf(body);
        EXPECT_EQ(device.AppendChecksum(request), 1);
        EXPECT_EQ(BytesOf(request), framed) << "lead byte first, then the checksum of everything before it";

        ByteBuffer expected = BufferOf(body);
        // The argument decides about the checksum only; the lead byte goes in front either way.
        EXPECT_EQ(device.AppendChecksumIf(expected, 0), 1);
        EXPECT_EQ(BytesOf(expected), led);
        ByteBuffer withSum = BufferOf(body);
        EXPECT_EQ(device.AppendChecksumIf(withSum, 1), 1);
        EXPECT_EQ(BytesOf(withSum), framed);

        ByteBuffer trimmed = BufferOf(reply);
        EXPECT_EQ(device.TrimReply(trimmed), 1);
        EXPECT_EQ(BytesOf(trimmed), body);
        ByteBuffer front = BufferOf(reply);
        // With 0 only the header is dropped and the checksum stays behind the body; with 1 both
        // go, just as TrimReply does it.
        EXPECT_EQ(device.TrimReplyIf(front, 0), 1);
        EXPECT_EQ(BytesOf(front), Concat(body, ChecksumBytes(c.checksumType, body)));
        ByteBuffer back = BufferOf(reply);
        EXPECT_EQ(device.TrimReplyIf(back, 1), 1);
        EXPECT_EQ(BytesOf(back), body);

        // The reply waits for the header and the checksum as well as its data.
        ByteBuffer waiting;
        // The length set beforehand is that of the data expected. In the last row 10 bytes grow by
        // a header of 3 and a CRC of 2 to 15, and the capacity must grow along with the length so
        // that the whole reply fits.
        waiting.SetLength(10);
        EXPECT_EQ(device.PrepareReply(waiting), 1);
        EXPECT_EQ(waiting.Length(), 10u + c.headerLength + ChecksumBytes(c.checksumType, body).size());
        EXPECT_GE(waiting.Capacity(), waiting.Length());
    }
}

TEST_F(DeviceBaseTest, TrimIfCapableDropsTheChecksumOnlyWhenTheModelSaysRepliesCarryOne) {
    const Bytes body = {0x10, 0x20, 0x30};
    // The reply has 3 header bytes, 3 of body and 2 of CRC. Dropping the header leaves 5 bytes,
    // and dropping the checksum as well leaves the 3 of the body.
    const Bytes reply = Concat(Concat({0x5A, 0x01, 0x02}, body), ChecksumBytes(7, body));
    struct Case {
        const char* name;
        std::function<void(TestDevice&)> arrange;
        Bytes result;
    };
    // The checksum is dropped only on a positive answer from a model. Having no model counts as
    // no, so the first and the last row expect the same bytes although they get there by different
    // ways.
    const Case cases[] = {
        {"no model: the header only", [](TestDevice&) {}, Concat(body, ChecksumBytes(7, body))},
        {"the base model carries checksums", [](TestDevice& d) { d.UseModel(); }, body},
        {"a model whose replies carry none", [](TestDevice& d) { d.UseModel().checksumInReplies = false; },
         Concat(body, ChecksumBytes(7, body))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice device(record_.get());
        // The 7 given here is the format's device type; the CRC is chosen by checksumType on the
        // next line.
        device.UseFormat(3, 0x5A, 7);
        device.checksumType = 7;
        c.arrange(device);
        ByteBuffer buffer = BufferOf(reply);
        EXPECT_EQ(device.TrimReplyIfCapable(buffer), 1);
        EXPECT_EQ(BytesOf(buffer), c.result);
    }
}

TEST_F(DeviceBaseTest, FrameOperationsWithoutAFrameFormatLeaveTheBufferAndSayWhy) {
    TestDevice device(record_.get());
    // A checksum type is set, so the missing frame format is what is left to make the operations
    // refuse.
    device.checksumType = 2;
    const Bytes bytes = {1, 2, 3, 4};
    const std::vector<std::pair<const char*, std::function<int32_t(ByteBuffer&)>>> operations = {
        {"AppendChecksum", [&](ByteBuffer& b) { return device.AppendChecksum(b); }},
        {"AppendChecksumIf", [&](ByteBuffer& b) { return device.AppendChecksumIf(b, 0); }},
        {"TrimReply", [&](ByteBuffer& b) { return device.TrimReply(b); }},
        {"TrimReplyIf", [&](ByteBuffer& b) { return device.TrimReplyIf(b, 1); }},
        {"TrimReplyIfCapable", [&](ByteBuffer& b) { return device.TrimReplyIfCapable(b); }},
        {"PrepareReply", [&](ByteBuffer& b) { return device.PrepareReply(b); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        ClearCode();
        ByteBuffer buffer = BufferOf(bytes);
        EXPECT_EQ(operation(buffer), 0);
        // The buffer must come back byte for byte, so an operation has to find out that the format
        // is missing before it adds or removes anything.
        EXPECT_EQ(BytesOf(buffer), bytes);
        EXPECT_EQ(Code(), kErrorObjectMissing);
    }
}

TEST_F(DeviceBaseTest, TheModelsHooksAreReachedThroughTheDeviceAndAnswer0WithoutAModel) {
    TestDevice device(record_.get());
    ByteBuffer block;
    SystemTime time{};
    // Without a model these calls just answer 0; the test asks for no error code, unlike the frame
    // operations, which record one.
    EXPECT_EQ(device.OnReply(block, &time), 0);
    EXPECT_EQ(device.ModelPrepareReply(block), 0);
    EXPECT_EQ(device.ModelPrepareRequest(block), 0);
    EXPECT_EQ(device.ModelPrepareExpected(block), 0);

    TestModel& model = device.UseModel();
    EXPECT_EQ(device.ModelPrepareReply(block), 1);
    EXPECT_EQ(device.ModelPrepareRequest(block), 1);
    EXPECT_EQ(device.ModelPrepareExpected(block), 1);
    EXPECT_EQ(device.OnReply(block, &time), 1);
    EXPECT_TRUE(model.replyObserved);
    // The addresses are compared, so the device has to hand on the caller's pointer itself and not
    // a copy of the time.
    EXPECT_EQ(model.lastReplyTime, &time) << "a block read with its exchange time";
    EXPECT_EQ(device.OnReply(block, nullptr), 1);
    EXPECT_EQ(model.lastReplyTime, nullptr) << "a block from the cache has none";
    // The log holds the calls in the order made since UseModel. The four calls before it found no
    // model and left no trace.
    EXPECT_EQ(model.hooks,
              (std::vector<std::string>{"reply", "request", "expected", "reply observer", "reply observer"}));
}

TEST_F(DeviceBaseTest, CreateModelNeedsAFrameFormatAndAFactoryAndReplacesTheHeldModel) {
    TestDevice device(record_.get());
    EXPECT_EQ(device.CreateModel(), 0);
    EXPECT_EQ(Code(), kErrorObjectMissing) << "no frame format";

    // From here on the format is there, so the next refusal can only be due to the missing
    // factory.
    device.UseFormat(1, 0xA5, 3);
    ClearCode();
    EXPECT_EQ(device.CreateModel(), 0);
    EXPECT_EQ(Code(), kErrorDeviceTypeNotSupported) << "no model factory";
    EXPECT_EQ(device.Model(), nullptr);

    // The factory lambda captures nothing, so what it counts and records has to be static. Statics
    // keep their values when the test is run again in the same process, which is why both are
    // cleared before use.
    static int alive;
    static std::vector<uint32_t> typesAsked;
    alive = 0;
    typesAsked.clear();
    device.SetModelFactory([](ConnectionRecord* connection, uint32_t type) -> std::unique_ptr<DeviceModel> {
        typesAsked.push_back(type);
        return std::make_unique<TestModel>(connection, &alive);
    });
    ClearCode();
    EXPECT_EQ(device.CreateModel(), 1);
    DeviceModel* first = device.Model();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(device.CreateModel(), 1);
    // Two models have been made by now and each raised the counter, so a value of 1 means that the
    // first one was destroyed when the second took its place.
    EXPECT_EQ(alive, 1) << "the held model was deleted";
    EXPECT_EQ(typesAsked, (std::vector<uint32_t>{3, 3})) << "the frame format's device type";
    EXPECT_EQ(Code(), 0u);

    device.SetModelFactory([](ConnectionRecord*, uint32_t) -> std::unique_ptr<DeviceModel> { return nullptr; });
    EXPECT_EQ(device.CreateModel(), 0);
    EXPECT_EQ(device.Model(), nullptr);
    // A factory that returns null makes CreateModel fail, but the model held before is gone all
    // the same. A caller cannot count on the old model after a failed call.
    EXPECT_EQ(alive, 0);
}

TEST_F(DeviceBaseTest, StateResetClearsTheSubclassAndZeroesTheBaseWords) {
    TestDevice device(record_.get());
    CountingState* state = device.Counting();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->clears, 1) << "the constructor resets the state it installs";
    EXPECT_EQ(state->flagClears, 1);

    // Each word gets a value other than 0, so that the zeroes found after Reset must have been
    // written by it.
    state->SetFlags(7);
    state->SetStatusBits(0x30000);
    state->SetBlockWord(0, 1);
    state->SetBlockWord(2, 3);
    state->SetBlockHalf(4);
    state->SetWord(5);
    EXPECT_EQ(state->Reset(), 0u);
    EXPECT_EQ(state->clears, 2);
    EXPECT_EQ(state->flagClears, 2);
    EXPECT_EQ(state->Flags(), 0u);
    EXPECT_EQ(state->StatusBits(), 0u);
    EXPECT_EQ(state->BlockWord(0) + state->BlockWord(2) + state->BlockHalf(), 0u);
    EXPECT_EQ(state->Word(), 5) << "the word behind the block is not part of it";
    EXPECT_EQ(state->GetOwned(0), nullptr);
}

TEST_F(DeviceBaseTest, ReadSideKeepsBlocksAndServesThemToTheCacheStep) {
    TestDevice device(record_.get());

    // A keyed reply is kept under its first byte; an area block's bytes at its address, without the frame
    // prefix in front of its data.
    ByteBuffer keyed = BufferOf({0xA1, 0x10, 0x20});
    keyed.areaKind = kAreaKeyed;
    ByteBuffer area = BufferOf({0x5A, 0x01, 0x02, 0xC1, 0xC2, 0xC3, 0xC4});
    area.areaKind = 3;
    area.address = 0x100;
    area.regionLength = 4;
    // The three prefix bytes 0x5A, 0x01 and 0x02 stand in front of the data. Of the 7 bytes in the
    // buffer this leaves the 4 that regionLength announces, and they are kept from address 0x100
    // on.
    area.prefixLengths = 3;
    ByteBuffer notKept = BufferOf({0xB0});
    notKept.areaKind = kAreaKeyed;
    // The flag makes AddToReadBuffer answer 0 and keep nothing, so the stored count stays at 2 and
    // the lookup of code 0xB0 further down misses.
    notKept.flags = kBlockNotInImage;
    EXPECT_EQ(device.AddToReadBuffer(keyed), 1);
    EXPECT_EQ(device.AddToReadBuffer(area), 1);
    EXPECT_EQ(device.AddToReadBuffer(notKept), 0);
    EXPECT_EQ(device.ReadSide().StoredCount(), 2u);
    EXPECT_EQ(device.WriteSide().StoredCount(), 0u);

    struct Case {
        const char* name;
        uint32_t areaKind;
        uint32_t address;
        uint32_t regionLength;
        std::optional<Bytes> found;
    };
    // A region is served when it lies entirely inside what was kept. Addresses 0x100 to 0x103 are
    // there, so 2 bytes from 0x100 are found, while 4 bytes from 0x102 would reach 0x105 and count
    // as a miss instead of a partial answer.
    const Case cases[] = {
        {"keyed reply by its code", kAreaKeyed, 0xA1, 0, Bytes{0xA1, 0x10, 0x20}},
        {"area block by address and length", 3, 0x100, 4, Bytes{0xC1, 0xC2, 0xC3, 0xC4}},
        {"another code", kAreaKeyed, 0xA2, 0, std::nullopt},
        {"the front of a kept region", 3, 0x100, 2, Bytes{0xC1, 0xC2}},
        {"a region reaching past what was kept", 3, 0x102, 4, std::nullopt},
        {"another area", 4, 0x100, 4, std::nullopt},
        {"a block that was not to be kept", kAreaKeyed, 0xB0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer request;
        request.areaKind = c.areaKind;
        request.address = c.address;
        request.regionLength = c.regionLength;
        ByteBuffer reply = BufferOf({0xEE});
        // The selector belongs to the exchange and not to the stored block, so it has to survive a
        // hit as well as a miss.
        reply.exchangeSelector = 9;
        DeviceRequest exchange;
        // The reply comes first and the request second. The exchange works on these two buffers
        // themselves, so they must live until FindCachedReply has returned.
        exchange.Init(&reply, &request, nullptr);
        EXPECT_EQ(device.FindCachedReply(exchange), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(BytesOf(reply), *c.found);
            EXPECT_EQ(reply.regionLength, c.found->size());
            // Blocks are served without the frame prefix, so the prefix length has to be 0; a
            // leftover 3 would make a reader skip bytes of real data.
            EXPECT_EQ(reply.prefixLengths, 0);
        } else {
            EXPECT_EQ(BytesOf(reply), Bytes{0xEE}) << "a miss leaves the reply as it was";
            EXPECT_EQ(reply.areaKind, 0u);
        }
        EXPECT_EQ(reply.exchangeSelector, 9);
    }

    // A later block under the same key replaces the earlier one.
    ByteBuffer newer = BufferOf({0xA1, 0x77});
    newer.areaKind = kAreaKeyed;
    EXPECT_EQ(device.AddToReadBuffer(newer), 1);
    // The count rises from 2 to 3 although the key was already there, so it is not the number of
    // distinct keys.
    EXPECT_EQ(device.ReadSide().StoredCount(), 3u);
    ByteBuffer probe;
    probe.areaKind = kAreaKeyed;
    probe.address = 0xA1;
    ASSERT_TRUE(device.ReadSide().ReadBlock(probe));
    EXPECT_EQ(BytesOf(probe), (Bytes{0xA1, 0x77}));
    EXPECT_TRUE(device.ReadSide().Discard(probe));
    // Once the newer block is discarded the lookup finds nothing: the earlier block under the same
    // key does not come back.
    EXPECT_FALSE(device.ReadSide().ReadBlock(probe));
}

TEST_F(DeviceBaseTest, LinkIsReadyUnlessASerialConnectionHasNone) {
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t holderType; // 0: no holder
        bool ready;
    };
    // Only the serial kind needs a link. A holder is not enough for it, since one of the null type
    // has no link, while the no-port kind is ready with no holder at all.
    const Case cases[] = {
        {"serial, no holder", kConnectionKindSerial, 0, false},
        {"serial, a holder without a link", kConnectionKindSerial, kConnectionTypeNull, false},
        {"serial, a holder with a link", kConnectionKindSerial, kConnectionTypeSerial, true},
        {"no port, no holder", kConnectionKindNoPort, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record_->parameters.kind = c.kind;
        TestDevice device(record_.get());
        if (c.holderType != 0) {
            ASSERT_TRUE(device.AttachConnection(c.holderType, "COM7"));
        }
        // Cleared after the attach, so that the code checked below comes from IsLinkReady alone.
        ClearCode();
        EXPECT_EQ(device.IsLinkReady(), c.ready);
        EXPECT_EQ(Code(), c.ready ? 0u : kErrorObjectMissing);
    }

    // A holder that cannot be made leaves none.
    TestDevice device(record_.get());
    EXPECT_FALSE(device.AttachConnection(kConnectionTypeSerial, ""));
    EXPECT_EQ(device.Holder(), nullptr);
    // The last row of the table ended with code 0, so this code was recorded by the attach that
    // failed.
    EXPECT_EQ(Code(), kErrorInterfaceKind);
}

// A device object on a serial connection to the simulated instrument: a use opens the port, the last
// use let go closes it, and a device destroyed with its link open gives the port back at once: the
// exclusive lock is gone and the port registry knows when it was closed.
class DeviceOnALine : public DeviceBaseTest {
protected:
    static constexpr uint32_t kPort = 31; // used by no other test of this program

    void SetUp() override {
        // The order matters: the profile has to be stored before a link can select it, and the
        // peer has to run before its device path can be mapped to the port number.
        DeviceBaseTest::SetUp();
        StoreTestProfile();
        peer_ = StartPeer({});
        MapPort(kPort, peer_->DevicePath());
    }

    std::unique_ptr<TestDevice> DeviceOnThePort() {
        auto device = std::make_unique<TestDevice>(record_.get());
        // These checks are EXPECT and not ASSERT because the ASSERT macros return without a value,
        // which a function that returns a pointer does not allow.
        EXPECT_TRUE(device->AttachConnection(kConnectionTypeSerial, "COM31"));
        CommLink* link = device->Holder()->Link();
        link->SetPort(kPort);
        EXPECT_TRUE(link->SelectProfile(kTestModel, 0));
        return device;
    }

    // The second link gets a record of its own, so that its error code does not mix with the
    // device's.
    std::unique_ptr<SerialPort> OtherLink(ConnectionRecord* record) {
        auto link = std::make_unique<SerialPort>(record);
        link->SetPort(kPort);
        EXPECT_TRUE(link->SelectProfile(kTestModel, 0));
        return link;
    }

    // The peer is a member of the fixture, so its end of the line stays up until the devices and
    // links in the test body are destroyed.
    std::unique_ptr<tools::LinkPeer> peer_;
};

TEST_F(DeviceOnALine, UsesOpenThePortAndTheLastReleaseClosesIt) {
    std::unique_ptr<TestDevice> device = DeviceOnThePort();
    CommLink* link = device->Holder()->Link();
    EXPECT_FALSE(link->IsOpen()) << "attaching opens nothing";
    ASSERT_TRUE(device->Holder()->Open()) << record_->errorContext;
    ASSERT_TRUE(device->Holder()->Open());
    EXPECT_TRUE(link->IsOpen());
    // The uses were taken directly on the holder and are given back through the device, so both
    // must work on the same count: two opens need two releases.
    device->ReleaseConnection();
    EXPECT_TRUE(link->IsOpen()) << "one use is left";
    device->ReleaseConnection();
    EXPECT_FALSE(link->IsOpen());

    ScopedConnection other;
    auto next = OtherLink(other.get());
    EXPECT_TRUE(next->Open()) << other->errorContext;
    // Opening and closing the port must send nothing to the instrument.
    EXPECT_TRUE(peer_->ReceivedBytes().empty());
}

TEST_F(DeviceOnALine, DestroyingTheDeviceWithItsLinkOpenGivesThePortBack) {
    // The fake clock is installed before the device is made, so that the time of the close and the
    // wait of the next open are measured on the same clock.
    platform::FakeClock clock;
    platform::ScopedClock installed(clock);
    std::unique_ptr<TestDevice> device = DeviceOnThePort();
    ASSERT_TRUE(device->Holder()->Open()) << record_->errorContext;
    EXPECT_EQ(clock.SleptMilliseconds(), 0u) << "a port's first open does not wait";

    ScopedConnection other;
    auto next = OtherLink(other.get());
    EXPECT_FALSE(next->Open()) << "the device holds the port";
    EXPECT_EQ(other->errorCode, kErrorPortInUse);

    // No use was released beforehand, so the destructor has to close the link by itself. The
    // refused link is then tried again as it is, without being set up anew.
    device.reset();
    const uint64_t slept = clock.SleptMilliseconds();
    EXPECT_TRUE(next->Open()) << other->errorContext;
    // The clock has not advanced since the close, so the next open has to wait out the whole gap.
    // The time slept before is taken off because the clock's total only grows.
    EXPECT_EQ(clock.SleptMilliseconds() - slept, 10u) << "the port rests for its gap after the close";
    EXPECT_TRUE(peer_->ReceivedBytes().empty());
}

TEST_F(DeviceOnALine, AttachingAnotherHolderClosesTheOldLink) {
    std::unique_ptr<TestDevice> device = DeviceOnThePort();
    ASSERT_TRUE(device->Holder()->Open()) << record_->errorContext;
    // One use of the old holder is still open here. Replacing the holder has to close its link
    // regardless of that count, since nobody could release it afterwards.
    ASSERT_TRUE(device->AttachConnection(kConnectionTypeNull, nullptr));
    EXPECT_EQ(device->Holder()->Link(), nullptr);

    ScopedConnection other;
    auto next = OtherLink(other.get());
    // Another link can open the port only if the old one has given it up; while it is held, the
    // open is refused, as the test before this one shows.
    EXPECT_TRUE(next->Open()) << other->errorContext;
}

} // namespace
} // namespace kx::test
