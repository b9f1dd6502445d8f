// The type-13/14 device: its framing worked out by hand, then the device with its own model over a real
// pseudo-terminal against the simulated logger (tools/loggers/type13/Logger13*): the version read, identification, the
// current readings it does not give, the passwords, the state flags and a cancelled identity read.
#include "devices/loggers/type13/Type13Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/settings/OptionsSettings.h"
#include "devices/ProductIdentification.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/library/devices/loggers/type13/Type13DeviceTesting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

using type13test::Bytes;
using type13test::Type13Line;

ByteBuffer Block(uint32_t region, uint32_t address, const Bytes& bytes) {
    ByteBuffer block;
    block.areaKind = region;
    block.address = address;
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return block;
}

// ---- Framing ----

// Every request ends in the lead byte A3 and the sum of all bytes before it; the frame comes off again as it
// went on. Sums by hand: 86+00+00+08+A3 = 0x131; 86+A0+80+08+A3 = 0x251; 07+A4+80+01+6F+A3 = 0x23E.
TEST(Type13Framing, ARequestEndsInTheLeadByteAndItsSum) {
    test::ScopedConnection connection;
    Type13Device device(connection.get(), 13);
    EXPECT_EQ(device.GetChecksumType(), 2);
    EXPECT_EQ(device.DeviceFlags(), 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes);
    ASSERT_NE(dynamic_cast<Type13State*>(device.State()), nullptr);

    // Without a frame format nothing is framed.
    ByteBuffer early = Block(4, 0, {0x86, 0x00, 0x00, 0x08});
    EXPECT_EQ(device.AppendChecksum(early), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
    EXPECT_EQ(loggertest::Data(early), (Bytes{0x86, 0x00, 0x00, 0x08}));

    ASSERT_EQ(device.CreateInfoObject(), 1);
    EXPECT_EQ(device.Format()->GetLeadByte(), 0xA3);
    struct Case {
        const char* name;
        Bytes request;
        Bytes framed;
    };
    const Case cases[] = {
        {"8 bytes at 0", {0x86, 0x00, 0x00, 0x08}, {0x86, 0x00, 0x00, 0x08, 0xA3, 0x31}},
        {"the identity block", {0x86, 0xA0, 0x80, 0x08}, {0x86, 0xA0, 0x80, 0x08, 0xA3, 0x51}},
        {"the control write", {0x07, 0xA4, 0x80, 0x01, 0x6F}, {0x07, 0xA4, 0x80, 0x01, 0x6F, 0xA3, 0x3E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer request = Block(4, 0, c.request);
        ASSERT_EQ(device.AppendChecksum(request), 1);
        EXPECT_EQ(loggertest::Data(request), c.framed);
        ASSERT_EQ(device.TrimReply(request), 1);
        EXPECT_EQ(loggertest::Data(request), c.request);
        // A request whose frame is not there keeps its bytes.
        ASSERT_EQ(device.TrimReply(request), 1);
        EXPECT_EQ(loggertest::Data(request), c.request);
    }
}

// Replies carry no lead byte: an expected reply gets none. The model gives a read's header as 0x10 + length + 3;
// the reply's header has bit 7 set on top, and the expected byte is made so. The write's 0x13 stays.
TEST(Type13Framing, TheExpectedReplyIsTheHeaderByteTheLoggerSends) {
    test::ScopedConnection connection;
    Type13Device device(connection.get(), 14);
    ASSERT_EQ(device.CreateInfoObject(), 1);
    const std::pair<Bytes, Bytes> cases[] = {
        {{0x1B}, {0x9B}}, {{0x9B}, {0x9B}}, {{0xFB}, {0x9B}}, {{0x14}, {0x94}}, {{0x13}, {0x13}},
    };
    for (const auto& [given, framed] : cases) {
        ByteBuffer expected = Block(3, 160, given);
        ASSERT_EQ(device.AppendChecksumIf(expected, 0), 1);
        EXPECT_EQ(loggertest::Data(expected), framed) << int{given[0]};
        ASSERT_EQ(device.TrimReplyIf(expected, 0), 1);
        EXPECT_EQ(loggertest::Data(expected), framed);
    }
}

// A read reply: header, data, sum. Its sum comes off and its header stays as the block's prefix byte; a wrong
// sum, or a header with bit 6 or 5 set, is refused as garbled.
TEST(Type13Framing, AReadReplyIsCheckedAndKeepsItsHeaderByte) {
    test::ScopedConnection connection;
    Type13Device device(connection.get(), 13);
    ASSERT_EQ(device.CreateInfoObject(), 1);
    const Bytes reply = {0x94, 0x2A, 0xBE};
    ByteBuffer good = Block(4, 27, reply);
    EXPECT_EQ(device.VerifyChecksum(good), 1);
    ASSERT_EQ(device.TrimReplyIfCapable(good), 1);
    EXPECT_EQ(loggertest::Data(good), (Bytes{0x94, 0x2A}));
    EXPECT_EQ(good.PayloadOffset(), 1u);

    const Bytes bad[] = {{0x94, 0x2A, 0xBF}, {0xB4, 0x2A, 0xDE}, {0xD4, 0x2A, 0xFE}, {0x94}};
    for (const Bytes& b : bad) {
        ByteBuffer block = Block(4, 27, b);
        EXPECT_EQ(device.VerifyChecksum(block), 0) << int{b[0]};
        EXPECT_EQ(PendingError(connection.get()), kErrorChecksum);
    }
    // The room a read reply of 8 bytes takes: the header, the 8 bytes, the sum.
    ByteBuffer room = Block(3, 144, {});
    room.regionLength = 8;
    ASSERT_EQ(device.PrepareReply(room), 1);
    EXPECT_EQ(room.Length(), 10u);
}

// ---- Over the line ----

constexpr const char* kLogger = "clock 2024-05-06T10:20:30\nserial 05 10 02 95\ndescription \"Cold room\"\n"
                                "interval 10\nstart 2024-05-01T08:00:00\nreading 100 101 102 103\n";

TEST_F(Type13Line, TheIdentityAndTheLayoutVersionAreRead) {
    ASSERT_NO_FATAL_FAILURE(Connect(kLogger));
    const std::vector<Bytes> requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], (Bytes{0x86, 0xA0, 0x80, 0x08, 0xA3, 0x51}));
    EXPECT_EQ(requests[1], (Bytes{0x86, 0x30, 0x00, 0x08, 0xA3, 0x61}));
    // The variant (configuration byte 19), which tells type 14 from type 13.
    EXPECT_EQ(requests[2], (Bytes{0x86, 0x10, 0x00, 0x08, 0xA3, 0x41}));
    char text[16] = {};
    EXPECT_EQ(device_->GetFirmwareText(text, sizeof text), 1);
    EXPECT_STREQ(text, "1.0");
    EXPECT_EQ(device_->DeviceType(), 13);
}

// The version record over one table of loggers: firmware 1.x with layout 0 or 1 is taken; major 2, or layout 2,
// is refused with 0x20000033 and the layout version as its context. The family is 14 for any variant other than
// 0, from the version read on and after an information read.
TEST_F(Type13Line, TheVersionOverATableOfLoggers) {
    struct Case {
        const char* name;
        const char* scenario;
        uint32_t type;
        bool taken;
        const char* context;
        uint16_t major, minor, layout;
        uint32_t family;
    };
    const Case cases[] = {
        {"1.0, layout 0", "firmware 1.0\nlayout 0\n", 13, true, "", 1, 0, 0, 13},
        {"1.5, layout 1", "firmware 1.5\nlayout 1\n", 13, true, "", 1, 5, 1, 13},
        {"type 14, variant 1", "type 14\nfirmware 1.3\nlayout 1\n", 14, true, "", 1, 3, 1, 14},
        {"type 14, variant 2", "type 14 2\nfirmware 1.2\n", 14, true, "", 1, 2, 0, 14},
        {"major 2", "firmware 2.0\nlayout 0\n", 13, false, "0", 0, 0, 0, 0},
        {"layout 2", "firmware 1.0\nlayout 2\n", 13, false, "2", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(std::string(kLogger) + c.scenario, c.type, false));
        uint8_t record[22] = {22};
        if (!c.taken) {
            EXPECT_EQ(device_->GetVersionInfo(record, 0), 0);
            EXPECT_EQ(Error(), kErrorInitialisedVersion);
            EXPECT_STREQ(connection_->errorContext, c.context);
            Disconnect();
            continue;
        }
        ASSERT_EQ(device_->GetVersionInfo(record, 0), 1) << std::hex << Error();
        EXPECT_EQ(platform::LoadLE16(record + 8), c.major);
        EXPECT_EQ(platform::LoadLE16(record + 10), c.minor);
        EXPECT_EQ(platform::LoadLE16(record + 13), c.layout);
        EXPECT_EQ(platform::LoadLE32(record + 4), c.family);
        uint8_t about[kAboutRecordSize] = {kAboutRecordSize};
        ASSERT_EQ(device_->GetAboutInfo(about, 0), 1) << std::hex << Error();
        ASSERT_EQ(device_->GetVersionInfo(record, 0), 1) << std::hex << Error();
        EXPECT_EQ(platform::LoadLE32(record + 4), c.family);
        Disconnect();
    }
}

// Identification with the identify order [13] or [14] finds the logger and leaves a device of that type.
TEST_F(Type13Line, IdentificationWithAnOrderFindsTheLogger) {
    for (const uint32_t type : {13u, 14u}) {
        SCOPED_TRACE(type);
        ASSERT_NO_FATAL_FAILURE(StartLogger(std::string(kLogger) + (type == 14 ? "type 14\n" : "")));
        OptionsSettings& options = GetOptionsSettings();
        const uint16_t passes = options.api.productIdRetryCount;
        options.api.productIdRetryCount = 1;
        connection_->parameters.kind = kConnectionKindSerial;
        connection_->parameters.mode = static_cast<int16_t>(kConnectionTypeDirect);
        connection_->parameters.SetPort(type13test::kPort);
        const uint32_t order[] = {type};
        connection_->parameters.SetIdentifyOrder(order, 1);
        std::unique_ptr<DeviceBase> found(ProductIdentify(connection_.get()));
        options.api.productIdRetryCount = passes;
        ASSERT_NE(found, nullptr) << std::hex << Error() << " " << connection_->errorContext;
        const auto* device = dynamic_cast<Type13Device*>(found.get());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->DeviceType(), type);
        const std::vector<Bytes> requests = Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0], (Bytes{0x86, 0xA0, 0x80, 0x08, 0xA3, 0x51}));
        found.reset();
        Disconnect();
    }
}

// A reply whose header carries bit 5 or 6 is refused as garbled; the exchange is tried again, and a logger that
// keeps sending such replies fails the read.
TEST_F(Type13Line, AReplyWithOtherHeaderBitsIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Connect(std::string(kLogger) + "fault-on read @3:160 1 header-bits 20\n", 13, false));
    ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << Error();
    std::vector<Bytes> requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], requests[1]) << "the identity read, twice";
    Disconnect();

    ASSERT_NO_FATAL_FAILURE(Connect(std::string(kLogger) + "fault-on read @3:160 header-bits 40\n", 13, false));
    EXPECT_EQ(device_->GetVersionInfo(nullptr, 0), 0);
    EXPECT_NE(Error(), kErrorNone);
    requests = Requests();
    ASSERT_GE(requests.size(), 2u);
    for (const Bytes& request : requests) {
        EXPECT_EQ(request, requests[0]) << "nothing after the identity read";
    }
}

TEST_F(Type13Line, NoCurrentReadings) {
    ASSERT_NO_FATAL_FAILURE(Connect(kLogger));
    uint8_t records[24] = {24};
    uint32_t mask = 1;
    EXPECT_EQ(device_->GetCurrentReadings(records, &mask), 0);
    EXPECT_EQ(Error(), kErrorNotSupported);
}

// ---- Passwords ----

// The password item (26, two packed BCD bytes at 56) and item 37 (byte 49: switch 0 is bit 5, switch 1 bit 6)
// as the simulator holds them after each password set; what GetPassword and HasPassword give back.
TEST_F(Type13Line, APasswordIsWrittenWithItsSwitches) {
    ASSERT_NO_FATAL_FAILURE(Connect(std::string(kLogger) + "password \"9876\"\npassword-switches 1 1\n"));
    char text[8] = {};
    ASSERT_EQ(device_->GetPassword(text, 0, sizeof text, 0), 1) << std::hex << Error();
    EXPECT_STREQ(text, "9876");
    EXPECT_EQ(device_->HasPassword(), 3u);
    struct Case {
        const char* name;
        const char* text;
        int32_t length;
        uint32_t switches;
        Bytes bytes;
        uint8_t item37Bits;
        const char* kept;
        uint32_t has;
    };
    const Case cases[] = {
        {"three digits, switch 0", "123", -1, 1, {0x12, 0x3F}, 0x20, "123", 1},
        {"four digits of a longer text, switch 1", "45678", 4, 2, {0x45, 0x67}, 0x40, "4567", 2},
        {"an empty text, both switches", "", 0, 3, {0xFF}, 0x60, "", 3},
        {"no text, no switch", nullptr, -1, 0, {0xFF}, 0x00, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t writesBefore = Writes();
        ASSERT_EQ(device_->SetPassword(c.text, c.length, c.switches, 0), 1) << std::hex << Error();
        EXPECT_GT(Writes(), writesBefore);
        const Bytes main = Main();
        EXPECT_EQ(Bytes(main.begin() + 56, main.begin() + 56 + static_cast<std::ptrdiff_t>(c.bytes.size())), c.bytes);
        EXPECT_EQ(main[49] & 0x60, c.item37Bits);
        EXPECT_EQ(State().flagWord & kType13PasswordPending, 0u) << "written, no longer pending";
        std::memset(text, 'x', sizeof text);
        ASSERT_EQ(device_->GetPassword(text, 0, sizeof text, 0), 1) << std::hex << Error();
        EXPECT_STREQ(text, c.kept);
        EXPECT_EQ(device_->HasPassword(), c.has);
    }
}

// A password the logger cannot keep is refused with 0x20000019 before anything is stored or written; a write
// the logger refuses leaves the state as it was.
TEST_F(Type13Line, APasswordTheLoggerCannotKeepIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Connect(std::string(kLogger) + "password \"42\"\n"));
    char text[8] = {};
    ASSERT_EQ(device_->GetPassword(text, 0, sizeof text, 0), 1);
    const uint32_t flags = State().flagWord;
    const struct {
        const char* text;
        int32_t length;
    } refused[] = {{"1a", -1}, {"12345", -1}, {"12 4", 4}, {"-1", 2}, {"12345", 5}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        const size_t requests = Requests().size();
        EXPECT_EQ(device_->SetPassword(r.text, r.length, 1, 0), 0);
        EXPECT_EQ(Error(), kErrorInvalidItem);
        EXPECT_EQ(Requests().size(), requests) << "nothing read or written";
        EXPECT_STREQ(State().passwordText, "42");
        EXPECT_EQ(State().flagWord, flags);
    }
    Disconnect();

    ASSERT_NO_FATAL_FAILURE(Connect(std::string(kLogger) + "password \"42\"\nfault-on write refuse\n"));
    ASSERT_EQ(device_->GetPassword(text, 0, sizeof text, 0), 1);
    const uint32_t before = State().flagWord;
    EXPECT_EQ(device_->SetPassword("7777", -1, 3, 0), 0);
    EXPECT_STREQ(State().passwordText, "42");
    EXPECT_EQ(State().flagWord, before);
    const Bytes main = Main();
    EXPECT_EQ(main[56], 0x42);
    EXPECT_EQ(main[57], 0xFF);
}

// ---- State flags and the identity read ----

TEST(Type13StateFlags, Bit1OfTheFlagWordOnly) {
    test::ScopedConnection connection;
    Type13Device device(connection.get(), 13);
    auto* state = dynamic_cast<Type13State*>(device.State());
    ASSERT_NE(state, nullptr);
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {2, 1}, {0xFFFFFFFD, 0}, {0xFFFFFFFF, 1}, {3, 1}};
    for (const auto& [word, flag] : cases) {
        state->flagWord = word;
        EXPECT_EQ(device.GetStateFlags(), flag) << std::hex << word;
    }
}

int32_t StopAtTheSteps(uint32_t code, uintptr_t value, uintptr_t userData) {
    reinterpret_cast<std::vector<std::pair<uint32_t, uintptr_t>>*>(userData)->emplace_back(code, value);
    return code == 5 ? 1 : 0;
}

// The identity read announces its one block first (progress code 5 with 1); a caller who stops there stops it
// before anything goes out. Without a model there is no operation to run.
TEST_F(Type13Line, TheIdentityReadCanBeStoppedBeforeItsBlock) {
    ASSERT_NO_FATAL_FAILURE(Connect(kLogger, 13, false));
    ByteBuffer reply;
    EXPECT_EQ(device_->RunOperation(&reply, 0), 0);
    EXPECT_EQ(Error(), kErrorObjectMissing);

    ASSERT_EQ(device_->CreateInfoObject(), 1);
    ASSERT_EQ(device_->CreateModel(), 1);
    std::vector<std::pair<uint32_t, uintptr_t>> heard;
    connection_->callback = &StopAtTheSteps;
    connection_->callbackUserData = reinterpret_cast<uintptr_t>(&heard);
    EXPECT_EQ(device_->RunOperation(&reply, 0), 0);
    EXPECT_EQ(Error(), kErrorCancelled);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), (std::pair<uint32_t, uintptr_t>{5, 1}));
    connection_->callback = nullptr;
    EXPECT_TRUE(Requests().empty());

    ASSERT_EQ(device_->RunOperation(&reply, 0), 1) << std::hex << Error();
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(reply.areaKind, Type13Model::kRegionRegisters);
    EXPECT_EQ(reply.address, Type13Model::kIdentityAddress);
    ASSERT_EQ(reply.Length(), 9u);
    EXPECT_EQ(reply.Data()[0], 0x9B);
    EXPECT_EQ(reply.Data()[7], 0x10) << "the firmware version byte";
}

} // namespace
} // namespace kx
