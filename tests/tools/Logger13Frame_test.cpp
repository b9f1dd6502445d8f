#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type13/Logger13Frame.h"

#include <gtest/gtest.h>

#include <string>

// The framing of the type-13/14 logger, on frames written out here by hand: a request is its bytes, the lead
// byte A3 and the sum of all before it modulo 256; a read reply is its header 0x80 | (0x10 + LEN + 3), the data
// and the sum of both; a write is acknowledged with the one byte 13.
namespace kx::tools::logger13 {
namespace {

using hextest::Hex;
using hextest::HexOf;

TEST(Logger13Frame, RequestsAndRepliesAsTheWireCarriesThem) {
    // 86 + 00 + 00 + 08 + A3 = 0x131.
    EXPECT_EQ(HexOf(ReadRequest(false, 0, 8)), "86 00 00 08 A3 31");
    // The identity block: region 3 (HI bit 7) at 160; 86 + A0 + 80 + 08 + A3 = 0x251.
    EXPECT_EQ(HexOf(ReadRequest(true, 160, 8)), "86 A0 80 08 A3 51");
    // A read of the readings at 1000 (03 E8): 86 + E8 + 03 + 08 + A3 = 0x21C.
    EXPECT_EQ(HexOf(ReadRequest(false, 1000, 8)), "86 E8 03 08 A3 1C");
    // Writes: the first byte is the data's count plus 6. The control register (region 3, 164) gets 6F:
    // 07 + A4 + 80 + 01 + 6F + A3 = 0x23E; the status byte (27) gets 8E: 0x154.
    const uint8_t control[] = {0x6F};
    EXPECT_EQ(HexOf(WriteRequest(true, 164, control)), "07 A4 80 01 6F A3 3E");
    const uint8_t status[] = {0x8E};
    EXPECT_EQ(HexOf(WriteRequest(false, 27, status)), "07 1B 00 01 8E A3 54");
    // Five clock bytes at 144: 0B + 90 + 80 + 05 + 09 + 00 + 1F + 07 + C2 + A3 = 0x3B4.
    const uint8_t clock[] = {0x09, 0x00, 0x1F, 0x07, 0xC2};
    EXPECT_EQ(HexOf(WriteRequest(true, 144, clock)), "0B 90 80 05 09 00 1F 07 C2 A3 B4");

    EXPECT_EQ(ReplyHeader(8), 0x9B);
    EXPECT_EQ(ReplyHeader(1), 0x94);
    EXPECT_EQ(ReplyHeader(4), 0x97);
    // 9B + 01 + ... + 08 = 155 + 36.
    EXPECT_EQ(HexOf(ReadReply(Hex("01 02 03 04 05 06 07 08"))), "9B 01 02 03 04 05 06 07 08 BF");
    // Other header bits: the sum is made over the header as sent.
    EXPECT_EQ(HexOf(ReadReply(Hex("10"), 0x60)), "F4 10 04");
    EXPECT_EQ(kAcknowledgement, 0x13);
}

TEST(Logger13Frame, RequestsTakenApart) {
    const std::optional<Request> read = Unframe(Hex("86 A0 80 08 A3 51"));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->write);
    EXPECT_TRUE(read->region3);
    EXPECT_EQ(read->address, 160);
    EXPECT_EQ(read->length, 8);
    EXPECT_TRUE(read->leadGood);
    EXPECT_TRUE(read->sumGood);

    const std::optional<Request> write = Unframe(Hex("08 FF 07 02 11 22 A3 E6"));
    ASSERT_TRUE(write);
    EXPECT_TRUE(write->write);
    EXPECT_FALSE(write->region3);
    EXPECT_EQ(write->address, 2047);
    EXPECT_EQ(HexOf(write->data), "11 22");
    EXPECT_TRUE(write->sumGood);

    EXPECT_FALSE(Unframe(Hex("86 00 00 08 A3 30"))->sumGood);
    EXPECT_FALSE(Unframe(Hex("86 00 00 08 A2 31"))->leadGood);
    EXPECT_FALSE(Unframe(Hex("86 00 00 08 A3")));    // short of its length
    EXPECT_FALSE(Unframe(Hex("07 1B 00 01 8E A3"))); // a write of one byte is seven
    EXPECT_FALSE(Unframe(Hex("0F 00 00 09 00 00 00 00 00 00 00 00 00 A3 00")));
}

TEST(Logger13Frame, TheScannerCutsRequestsByTheirFirstByte) {
    struct Case {
        const char* name;
        const char* heard;
        size_t skip;
        size_t length;
    };
    const Case cases[] = {
        {"a read", "86 00 00 08 A3 31", 0, 6},
        {"noise before it", "00 FF 86 00 00 08 A3 31", 2, 6},
        {"half a read", "86 00 00", 0, 0},
        {"a write of one byte", "07 1B 00 01 8E A3 54", 0, 7},
        {"a write of eight", "0E 00 00 08 01 02 03 04 05 06 07 08 A3 DD", 0, 14},
        {"a bad sum is handed out", "86 00 00 08 A3 32", 0, 6},
        // A first byte whose request has no A3 before its last byte starts none: the scan goes on past it.
        {"no lead where it belongs", "08 86 00 00 08 A3 31 00", 1, 6},
        {"a byte that starts no request", "0F 86 00 00 08 A3 31", 1, 6},
    };
    for (const Case& c : cases) {
        const FrameScan scan = ScanRequest(Hex(c.heard));
        EXPECT_EQ(scan.skip, c.skip) << c.name;
        EXPECT_EQ(scan.length, c.length) << c.name;
    }
}

} // namespace
} // namespace kx::tools::logger13
