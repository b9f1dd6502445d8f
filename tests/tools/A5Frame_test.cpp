#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/skeleton/A5Frame.h"

#include <gtest/gtest.h>

#include <string>

// The 0xA5 framing and the type-1 logger's request scanner, on bytes written out here.
namespace kx::tools::a5 {
namespace {

using hextest::Hex;

TEST(A5Frame, FramesAndReversesAsTheWireDoes) {
    EXPECT_EQ(Frame(Hex("A0"), false), Hex("A5 A0 45"));
    EXPECT_EQ(Frame(Hex("A2 01"), false), Hex("A5 A2 01 48"));
    // Reversed: A0 is 05, the sum 45 is A2; the lead byte stays.
    EXPECT_EQ(Frame(Hex("A0"), true), Hex("A5 05 A2"));
    const std::optional<Unframed> back = UnframeEitherWay(Hex("A5 05 A2"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->reversed);
    EXPECT_TRUE(back->sumGood);
    EXPECT_EQ(back->payload, Hex("A0"));
    const std::optional<Unframed> bad = UnframeEitherWay(Hex("A5 A0 46"));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->sumGood);
    EXPECT_FALSE(UnframeEitherWay(Hex("A0 45")));
}

TEST(A5Frame, TheScannerCutsRequestsByTheirCommand) {
    struct Case {
        const char* name;
        const char* heard;
        size_t skip;
        size_t length;
    };
    const Case cases[] = {
        {"a status request", "A5 A0 45", 0, 3},
        {"noise before it", "00 11 A5 A0 45", 2, 3},
        {"a lead byte that starts no request", "A5 33 A5 A0 45", 2, 3},
        {"a status request with a bad sum", "A5 A0 46", 0, 3},
        {"a start command: a seconds count after A0", "A5 A0 05 00 00 00 00 00 00 00 00 00 00 00 4A", 0, 15},
        {"a start command not yet complete", "A5 A0 05 00 00", 0, 0},
        {"a write waits for its bytes", "A5 F0 05 00 00 11", 0, 0},
        {"a read with a bad sum is handed out", "A5 F1 04 00 00 00", 0, 6},
        {"a reversed status request", "A5 05 A2", 0, 3},
        // E7 reads the same reversed; its length byte does not: 04 plainly, 20 reversed.
        {"a data-area write", "A5 E7 04 0F E3 5A 5B 37", 0, 8},
        {"a reversed data-area write", "A5 E7 20 F0 C7 5A DA EC", 0, 8},
        {"a lead byte alone", "A5", 0, 0},
    };
    for (const Case& c : cases) {
        const FrameScan scan = ScanRequest(Hex(c.heard), logger1::RequestPayloadLength);
        EXPECT_EQ(scan.skip, c.skip) << c.name;
        EXPECT_EQ(scan.length, c.length) << c.name;
    }
    // The reversed data-area write is the plain one with its payload and sum reversed.
    EXPECT_EQ(Frame(Hex("E7 04 0F E3 5A 5B"), true), Hex("A5 E7 20 F0 C7 5A DA EC"));
}

} // namespace
} // namespace kx::tools::a5
