// The type-13/14 device: its framing worked out by hand, then the device with its own model over a real
// pseudo-terminal against the simulated logger (tools/Logger13*): the version read, identification, the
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
#include "tests/library/devices/loggers/type13/Type13DeviceTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

using type13test::Bytes;
using type13test::Type13Line;

Bytes DataOf(const ByteBuffer& block) {
    return block.Data() == nullptr ? Bytes() : Bytes(block.Data(), block.Data() + block.Length());
}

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
    EXPECT_EQ(DataOf(early), (Bytes{0x86, 0x00, 0x00, 0x08}));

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
        EXPECT_EQ(DataOf(request), c.framed);
        ASSERT_EQ(device.TrimReply(request), 1);
        EXPECT_EQ(DataOf(request), c.request);
        // A request whose frame is not there keeps its bytes.
        ASSERT_EQ(device.TrimReply(request), 1);
        EXPECT_EQ(DataOf(request), c.request);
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
        EXPECT_EQ(DataOf(expected), framed) << int{given[0]};
        ASSERT_EQ(device.TrimReplyIf(expected, 0), 1);
        EXPECT_EQ(DataOf(expected), framed);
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
    EXPECT_EQ(DataOf(good), (Bytes{0x94, 0x2A}));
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
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (Bytes{0x86, 0xA0, 0x80, 0x08, 0xA3, 0x51}));
    EXPECT_EQ(requests[1], (Bytes{0x86, 0x30, 0x00, 0x08, 0xA3, 0x61}));
    char text[16] = {};
    EXPECT_EQ(device_->GetFirmwareText(text, sizeof text), 1);
    EXPECT_STREQ(text, "1.0");
    EXPECT_EQ(device_->DeviceType(), 13);
}

} // namespace
} // namespace kx
