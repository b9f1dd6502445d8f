#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type4/Logger4Frame.h"
#include "tools/loggers/type4/Logger4Instrument.h"

#include <gtest/gtest.h>

#include <string>

// The 0xB3 framing and the type-4 logger's request scanner, on bytes written out here by hand.
namespace kx::tools::b3 {
namespace {

using hextest::Hex;

// The identification request, and the 8-byte read at 0x0123 on major 2 in both readings of the reversal:
// E9 0A 01 23 with the sum CA (B3 + E9 + 0A + 01 + 23 = 0x1CA). After the lead byte: E9 is 97, 0A is 50, 01
// is 80, 23 is C4, CA is 53. After the read's four-byte head: only the sum is reversed.
TEST(Logger4Frame, FramesAndReversesAsTheWireDoes) {
    EXPECT_EQ(Frame(Hex("A0"), kPlain), Hex("B3 A0 53"));
    EXPECT_EQ(Frame(Hex("E9 0A 01 23"), kAfterLead), Hex("B3 97 50 80 C4 53"));
    EXPECT_EQ(Frame(Hex("E9 0A 01 23"), 5), Hex("B3 E9 0A 01 23 53"));
    // On major 1 the address 0x0123 travels as A2 23: the sum is B3 + E9 + 0A + A2 + 23 = 0x26B.
    EXPECT_EQ(Frame(Hex("E9 0A A2 23"), kPlain), Hex("B3 E9 0A A2 23 6B"));
    EXPECT_EQ(ReverseBits(0x01), 0x80);
    EXPECT_EQ(ReverseBits(0xE7), 0xE7);

    for (const auto& [frame, from] :
         {std::pair(Hex("B3 97 50 80 C4 53"), kAfterLead), std::pair(Hex("B3 E9 0A 01 23 53"), ReverseFrom{5})}) {
        const std::optional<Unframed> back = Unframe(frame, from);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->sumGood);
        EXPECT_EQ(back->payload, Hex("E9 0A 01 23"));
        EXPECT_FALSE(Unframe(frame, kPlain)->sumGood);
    }
    EXPECT_FALSE(Unframe(Hex("B3 A0 54"), kPlain)->sumGood);
    EXPECT_FALSE(Unframe(Hex("A0 53"), kPlain));
    EXPECT_FALSE(Unframe(Hex("B3"), kPlain));
}

TEST(Logger4Frame, TheScannerCutsRequestsByTheirCommandInEachReading) {
    using logger4::RequestPayloadLength;
    const ReverseFrom readings[] = {kPlain, kAfterLead, 5};
    struct Case {
        const char* name;
        const char* heard;
        size_t skip;
        size_t length;
    };
    const Case cases[] = {
        {"identification", "B3 A0 53", 0, 3},
        {"noise before it", "00 FF B3 A0 53", 2, 3},
        {"a read reversed after the lead", "B3 97 50 80 C4 53", 0, 6},
        {"a read with its sum reversed", "B3 E9 0A 01 23 53", 0, 6},
        {"half a read", "B3 97 50", 0, 0},
        // A write: E7, the length + 2 (2 bytes: 04), the address, the data, the sum.
        {"a write", "B3 E7 04 00 10 11 22 E1", 0, 8},
        {"a write waiting for its data", "B3 E7 04 00 10 11", 0, 0},
        // The closing command: F0 08 01 00 FF, sum B3 + F0 + 08 + 01 + FF = 0x2AB.
        {"the closing command", "B3 F0 08 01 00 FF AB", 0, 7},
        {"a lead byte of nothing", "B3 55 B3 A0 53", 2, 3},
        {"a bad sum is handed out", "B3 A0 54", 0, 3},
        {"a start block: A0 and 12 bytes", "B3 A0 05 00 01 00 00 00 00 21 21 20 00 00 BB", 0, 15},
    };
    for (const Case& c : cases) {
        const FrameScan scan = ScanRequest(Hex(c.heard), RequestPayloadLength, readings);
        EXPECT_EQ(scan.skip, c.skip) << c.name;
        EXPECT_EQ(scan.length, c.length) << c.name;
    }
}

} // namespace
} // namespace kx::tools::b3
