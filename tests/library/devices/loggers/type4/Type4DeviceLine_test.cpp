// The type-4 framing over a real pseudo-terminal: a scripted logger at the far end that knows nothing of the
// library's framing answers the bytes worked out by hand, so that what the device sends and what it makes of
// the answer are checked against the wire.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/settings/CommProfile.h"
#include "devices/loggers/type4/Type4Device.h"
#include "devices/loggers/type4/Type4Model.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/library/devices/loggers/type4/Type4DeviceTesting.h"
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
constexpr uint16_t kPort = 32;
constexpr uint16_t kProfile = 4;

tools::LinkRule Rule(const Bytes& request, const Bytes& reply) {
    tools::LinkRule rule;
    rule.request = request;
    rule.response.reply = reply;
    return rule;
}

ByteBuffer Block(uint32_t areaKind, uint32_t address, const Bytes& bytes, uint16_t flags) {
    ByteBuffer block;
    block.areaKind = areaKind;
    block.address = address;
    block.exchangeSelector = kProfile;
    block.replyChecksumType = 2;
    block.flags = flags;
    block.AddItem(1, 1);
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return block;
}

class Type4Line : public testing::Test {
protected:
    // A logger taking requests of `requestLength` bytes and answering by the rules, as they are.
    void Connect(size_t requestLength, std::vector<tools::LinkRule> rules) {
        ASSERT_TRUE(StoreCommProfile(test::SerialTestProfile(9600, 12), kProfile, kPortKindSerial));
        peer_ = std::make_unique<tools::LinkPeer>(std::make_unique<tools::FixedLengthFraming>(requestLength),
                                                  std::make_unique<tools::LinkScript>(std::move(rules)));
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        device_ = std::make_unique<type4test::Type4TestDevice>(2, 1, 2, 2000, true);
        ASSERT_TRUE(device_->Ready());
        Type4Device& device = **device_;
        ASSERT_TRUE(device.AttachConnection(kConnectionTypeSerial, "COM32"));
        CommLink* link = device.Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(kProfile, 0));
        ASSERT_TRUE(device.Holder()->Open()) << std::hex << device_->Error();
    }
    void TearDown() override {
        device_.reset();
        if (peer_) {
            peer_->Stop();
        }
    }

    // The 8-byte read at 0x0123 on major 2 (E9 0A 01 23) with the reply the logger sends.
    int32_t Read(ByteBuffer& reply) {
        const Bytes head = {0xE9, 0x0A, 0x01, 0x23};
        ByteBuffer sent = Block(Type4Model::kAreaMemory, 0x123, head, Type4Device::kBlockReversed);
        ByteBuffer expected = Block(Type4Model::kAreaMemory, 0x123, head, Type4Device::kBlockReversed);
        reply = Block(Type4Model::kAreaMemory, 0x123, Bytes(12, 0), Type4Device::kBlockReversed);
        reply.regionLength = 8;
        DeviceRequest exchange;
        exchange.Init(&reply, &sent, &expected);
        const int32_t read = (*device_)->ReadBlock(exchange, 1);
        // The request is as the model built it again.
        EXPECT_EQ(loggertest::Data(sent), head);
        return read;
    }

    std::unique_ptr<tools::LinkPeer> peer_;
    std::unique_ptr<type4test::Type4TestDevice> device_;
};

// Every byte after the lead byte goes mirrored: B3 97 50 80 C4 53. The logger answers the head and the bytes
// 11 22 ... 88 mirrored the same way, their sum in order (B3 + E9 + 0A + 01 + 23 + 11 + ... + 88 = 0x52E: 2E)
// mirrored to 74.
TEST_F(Type4Line, AReversedReadGoesAndComesBackMirroredAndIsPutBackInOrder) {
    const Bytes request = {0xB3, 0x97, 0x50, 0x80, 0xC4, 0x53};
    const Bytes answer = {0xB3, 0x97, 0x50, 0x80, 0xC4, 0x88, 0x44, 0xCC, 0x22, 0xAA, 0x66, 0xEE, 0x11, 0x74};
    Connect(request.size(), {Rule(request, answer)});
    ByteBuffer reply;
    ASSERT_EQ(Read(reply), 1) << std::hex << device_->Error();
    ASSERT_EQ(peer_->Requests().size(), 1u);
    EXPECT_EQ(peer_->Requests()[0], request);
    EXPECT_EQ(loggertest::Data(reply), (Bytes{0xE9, 0x0A, 0x01, 0x23, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
}

TEST_F(Type4Line, AReplyWhoseSumOnlyFitsItsMirroredBytesIsRefused) {
    const Bytes request = {0xB3, 0x97, 0x50, 0x80, 0xC4, 0x53};
    // The sum of the bytes as they travel: A7, sent as it is.
    const Bytes answer = {0xB3, 0x97, 0x50, 0x80, 0xC4, 0x88, 0x44, 0xCC, 0x22, 0xAA, 0x66, 0xEE, 0x11, 0xA7};
    Connect(request.size(), {Rule(request, answer)});
    ByteBuffer reply;
    EXPECT_EQ(Read(reply), 0);
    EXPECT_EQ(device_->Error(), kErrorChecksum);
}

// The identification request goes plain, B3 A0 53, and its 13-byte reply comes plain, summed (E8).
TEST_F(Type4Line, TheIdentificationGoesAndComesPlain) {
    const Bytes request = {0xB3, 0xA0, 0x53};
    const Bytes payload = {0xA0, 0x1E, 0x01, 0x51, 0x80, 0x00, 0x00, 0x00, 0x08, 0x21, 0x22, 0x5A, 0x00};
    Bytes answer = {0xB3};
    answer.insert(answer.end(), payload.begin(), payload.end());
    answer.push_back(0xE8);
    Connect(request.size(), {Rule(request, answer)});
    ByteBuffer sent = Block(kAreaKeyed, 0xA0, {0xA0}, 0);
    ByteBuffer expected = Block(kAreaKeyed, 0xA0, {0xA0}, 0);
    ByteBuffer reply = Block(kAreaKeyed, 0xA0, Bytes(13, 0), 0);
    DeviceRequest exchange;
    exchange.Init(&reply, &sent, &expected);
    ASSERT_EQ((*device_)->ReadBlock(exchange, 1), 1) << std::hex << device_->Error();
    ASSERT_EQ(peer_->Requests().size(), 1u);
    EXPECT_EQ(peer_->Requests()[0], request);
    EXPECT_EQ(loggertest::Data(reply), payload);
}

} // namespace
} // namespace kx
