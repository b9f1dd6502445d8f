// The type-1 framing over a real pseudo-terminal: a scripted instrument at the far end that knows nothing of
// the library's framing answers the bytes worked out by hand, so that what the device sends and what it makes
// of the answer are checked against the wire.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/settings/CommProfile.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1Model.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/library/devices/loggers/type1/Type1DeviceTesting.h"
#include "tests/support/SerialTestProfile.h"
#include "tools/link/LinkPeer.h"
#include "tools/link/LinkScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kPort = 31;

// A rule: the request, answered by the reply as it is.
tools::LinkRule Rule(const Bytes& request, const Bytes& reply) {
    tools::LinkRule rule;
    rule.request = request;
    rule.response.reply = reply;
    return rule;
}

ByteBuffer Block(uint32_t address, const Bytes& bytes, uint16_t flags, int16_t wait) {
    ByteBuffer block;
    block.areaKind = Type1Model::kAreaConfiguration;
    block.address = address;
    block.exchangeSelector = 1;
    block.replyChecksumType = 2;
    block.flags = flags;
    block.AddItem(wait, 1);
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return block;
}

class Type1Line : public testing::Test {
protected:
    // An instrument taking requests of `requestLength` bytes and answering by the rules, as they are.
    void Connect(size_t requestLength, std::vector<tools::LinkRule> rules) {
        ASSERT_TRUE(StoreCommProfile(test::SerialTestProfile(9600, 12), 1, kPortKindSerial));
        peer_ = std::make_unique<tools::LinkPeer>(std::make_unique<tools::FixedLengthFraming>(requestLength),
                                                  std::make_unique<tools::LinkScript>(std::move(rules)));
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        device_ = std::make_unique<test::Type1TestDevice>(3, 1, 5, true);
        ASSERT_TRUE(device_->Ready());
        Type1Device& device = **device_;
        ASSERT_TRUE(device.AttachConnection(kConnectionTypeSerial, "COM31"));
        CommLink* link = device.Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(1, 0));
        ASSERT_TRUE(device.Holder()->Open()) << std::hex << device_->Error();
    }
    void TearDown() override {
        device_.reset();
        if (peer_) {
            peer_->Stop();
        }
    }

    std::unique_ptr<tools::LinkPeer> peer_;
    std::unique_ptr<test::Type1TestDevice> device_;
};

// A memory read of 4 bytes at 300 (F1 04 A2 2C) sent reversed: A5, then every byte and the sum 68 mirrored.
// The logger answers the echo and the bytes 01 02 03 04 reversed the same way, its sum (A5 + F1 + 04 + A2 +
// 2C + 01 + 02 + 03 + 04 = 0x272: 72) mirrored to 4E.
TEST_F(Type1Line, AReversedReadGoesAndComesBackMirroredAndIsPutBackInOrder) {
    const Bytes request = {0xA5, 0x8F, 0x20, 0x45, 0x34, 0x16};
    const Bytes answer = {0xA5, 0x8F, 0x20, 0x45, 0x34, 0x80, 0x40, 0xC0, 0x20, 0x4E};
    Connect(request.size(), {Rule(request, answer)});

    ByteBuffer sent = Block(300, {0xF1, 0x04, 0xA2, 0x2C}, Type1Model::kBlockReversed, Type1Model::kWaitRead);
    ByteBuffer expected = Block(300, {0xF1, 0x04, 0xA2, 0x2C}, Type1Model::kBlockReversed, Type1Model::kWaitRead);
    ByteBuffer reply = Block(300, Bytes(8, 0), Type1Model::kBlockReversed, Type1Model::kWaitRead);
    reply.regionLength = 4;
    DeviceRequest exchange;
    exchange.Init(&reply, &sent, &expected);
    ASSERT_EQ((*device_)->ReadBlock(exchange, 1), 1) << std::hex << device_->Error();
    ASSERT_EQ(peer_->Requests().size(), 1u);
    EXPECT_EQ(peer_->Requests()[0], request);
    EXPECT_EQ(loggertest::Data(reply), (Bytes{0xF1, 0x04, 0xA2, 0x2C, 0x01, 0x02, 0x03, 0x04}));
    // The request is as the model built it again.
    EXPECT_EQ(loggertest::Data(sent), (Bytes{0xF1, 0x04, 0xA2, 0x2C}));
}

TEST_F(Type1Line, AReversedReplyWhoseSumOnlyFitsItsMirroredBytesIsRefused) {
    const Bytes request = {0xA5, 0x8F, 0x20, 0x45, 0x34, 0x16};
    // The sum of the bytes as they travel (A5 + 8F + 20 + 45 + 34 + 80 + 40 + C0 + 20 = 0x3ED): ED.
    const Bytes answer = {0xA5, 0x8F, 0x20, 0x45, 0x34, 0x80, 0x40, 0xC0, 0x20, 0xED};
    Connect(request.size(), {Rule(request, answer)});
    ByteBuffer sent = Block(300, {0xF1, 0x04, 0xA2, 0x2C}, Type1Model::kBlockReversed, Type1Model::kWaitRead);
    ByteBuffer expected = Block(300, {0xF1, 0x04, 0xA2, 0x2C}, Type1Model::kBlockReversed, Type1Model::kWaitRead);
    ByteBuffer reply = Block(300, Bytes(8, 0), Type1Model::kBlockReversed, Type1Model::kWaitRead);
    DeviceRequest exchange;
    exchange.Init(&reply, &sent, &expected);
    EXPECT_EQ((*device_)->ReadBlock(exchange, 1), 0);
    EXPECT_EQ(device_->Error(), kErrorChecksum);
}

// A memory write of 55 at 300 (A5 F0 01 A2 2C 55, sum B9): the logger's status byte says whether it took it.
TEST_F(Type1Line, AWriteTheLoggerRefusesFailsAndIsNotKeptAsWritten) {
    const Bytes request = {0xA5, 0xF0, 0x01, 0xA2, 0x2C, 0x55, 0xB9};
    for (uint8_t status : {uint8_t{0}, uint8_t{7}}) {
        SCOPED_TRACE(static_cast<int>(status));
        Connect(request.size(), {Rule(request, {0xA5, status, static_cast<uint8_t>(0xA5 + status)})});
        ByteBuffer sent = Block(300, {0xF0, 0x01, 0xA2, 0x2C, 0x55}, 0, Type1Model::kWaitWrite);
        sent.prefixLengths = 4;
        sent.regionLength = 1;
        ByteBuffer reply = Block(300, Bytes(1, 0), 0, Type1Model::kWaitWrite);
        reply.areaKind = kAreaKeyed;
        // Only the lead byte of the answer is known beforehand.
        ByteBuffer expected = Block(300, {}, 0, Type1Model::kWaitWrite);
        DeviceRequest exchange;
        exchange.Init(&reply, &sent, &expected);
        const int32_t written = (*device_)->WriteBlock(exchange, 1);
        ASSERT_EQ(peer_->Requests().size(), 1u);
        EXPECT_EQ(peer_->Requests()[0], request);
        ByteBuffer held;
        held.areaKind = Type1Model::kAreaConfiguration;
        held.address = 300;
        held.regionLength = 1;
        held.Reserve(1);
        const bool kept = (*device_)->WriteSide().ReadBlock(held);
        if (status == 0) {
            EXPECT_EQ(written, 1) << std::hex << device_->Error();
            EXPECT_TRUE(kept);
        } else {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(device_->Error(), kErrorUnexpectedReplyContent);
            EXPECT_FALSE(kept);
        }
        TearDown();
    }
}

} // namespace
} // namespace kx
