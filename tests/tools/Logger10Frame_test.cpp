#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type10/Logger10Frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The 0x82 framing of the type-10 logger, on messages written out here by hand: both running sums over a whole
// message, its two check bytes included, end at 0 modulo 255.
namespace kx::tools::logger10 {
namespace {

using hextest::Hex;
using hextest::HexOf;

// Each message with the running sums of the bytes before its check pair (s1, s2 modulo 255):
// C0 = 255 - (s1 + s2) % 255, C1 = 255 - (s1 + C0) % 255.
struct Known {
    const char* name;
    uint8_t command;
    const char* body;
    const char* message;
};
const Known kKnown[] = {
    // s1 = 82 + A0 = 0x122 % 255 = 35, s2 = 130 + 5 + 40 + 75 + 110 -> 110: C0 = 110, C1 = 255 - 145 = 110.
    {"identification", 0xA0, "", "82 00 A0 00 00 6E 6E"},
    // s1 = 77, s2 = 241: C0 = 255 - 63 = 192, C1 = 255 - 14 = 241.
    {"identification reply of 2.0", 0xA1, "20 03 00 00 01", "82 00 A1 00 05 20 03 00 00 01 C0 F1"},
    // s1 = 211, s2 = 223: C0 = 255 - 179 = 76, C1 = 255 - 32 = 223.
    {"a read of 192 bytes at 0", 0xE8, "01 A0 00 00 00 C0", "82 00 E8 00 06 01 A0 00 00 00 C0 4C DF"},
    {"a tag read of 32 and 33", 0xD0, "20 21", "82 00 D0 00 02 20 21 5C 0D"},
    {"a tag write of 34", 0xD8, "22 01 30", "82 00 D8 00 03 22 01 30 80 CD"},
    {"a two-byte write at 16", 0xE4, "01 A0 00 10 00 02 4F 4B", "82 00 E4 00 08 01 A0 00 10 00 02 4F 4B D6 6B"},
    {"its reply", 0xE5, "01 A0 00 10 00 02", "82 00 E5 00 06 01 A0 00 10 00 02 A7 36"},
    {"tag write reply", 0xD9, "", "82 00 D9 00 00 89 1A"},
    {"restart", 0xEE, "", "82 00 EE 00 00 35 59"},
    {"restart reply", 0xEF, "", "82 00 EF 00 00 31 5C"},
};

TEST(Logger10Frame, BuildsMessagesWhoseRunningSumsEndAtZero) {
    for (const Known& k : kKnown) {
        const Bytes message = Hex(k.message);
        EXPECT_EQ(HexOf(Frame(0x00, k.command, Hex(k.body))), k.message) << k.name;
        EXPECT_TRUE(ChecksHold(message)) << k.name;
        const std::optional<Message> back = Unframe(message);
        ASSERT_TRUE(back) << k.name;
        EXPECT_TRUE(back->checksHold);
        EXPECT_EQ(back->command, k.command);
        EXPECT_EQ(HexOf(back->body), HexOf(Hex(k.body)));
        // Any one byte changed spoils the pair.
        for (size_t i = 0; i < message.size(); ++i) {
            Bytes spoilt = message;
            spoilt[i] ^= 0x10;
            EXPECT_FALSE(ChecksHold(spoilt)) << k.name << " byte " << i;
        }
    }
    // C0 can be 255 (0 modulo 255): 82 16 A0 00 00 gives s1 = 57, s2 = 198, (s1 + s2) % 255 = 0, and
    // C1 = 255 - (57 + 255) % 255 = 198.
    EXPECT_EQ(HexOf(Frame(0x16, 0xA0, {})), "82 16 A0 00 00 FF C6");
    EXPECT_TRUE(ChecksHold(Hex("82 16 A0 00 00 FF C6")));
    EXPECT_FALSE(Unframe(Hex("82 00 A0 00 01 6E 6E")));
    EXPECT_FALSE(Unframe(Hex("83 00 A0 00 00 6E 6E")));
    EXPECT_FALSE(Unframe(Hex("82 00 A0 00")));
}

TEST(Logger10Frame, TheScannerCutsRequestsByTheirCount) {
    struct Case {
        const char* name;
        const char* heard;
        size_t skip;
        size_t length;
    };
    const Case cases[] = {
        {"identification", "82 00 A0 00 00 6E 6E", 0, 7},
        {"noise before it", "00 FF 82 00 A0 00 00 6E 6E", 2, 7},
        {"half a read", "82 00 E8 00 06 01 A0", 0, 0},
        {"only the head", "82 00 E8", 0, 0},
        {"a bad check pair is handed out", "82 00 A0 00 00 6E 6F", 0, 7},
        {"a count past the longest body", "82 00 E4 01 07 82 00 A0 00 00 6E 6E", 5, 7},
        {"the longest body", "82 00 E4 01 06", 0, 0},
    };
    for (const Case& c : cases) {
        const FrameScan scan = ScanRequest(Hex(c.heard));
        EXPECT_EQ(scan.skip, c.skip) << c.name;
        EXPECT_EQ(scan.length, c.length) << c.name;
    }
}

} // namespace
} // namespace kx::tools::logger10
