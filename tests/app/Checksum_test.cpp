// The program's checksum engine: every type on two inputs with known answers (the published check values of
// the CRCs, the sums and the Fletcher bytes worked out by hand), the refusals, the generic CRC register on
// blocks of other widths, and bit reflection.
#include "app/shared/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx::app {
namespace {

// Only the first resultSize bytes of the value count as the result, so comparing this vector
// checks the length and the byte order together.
std::vector<uint8_t> Result(const ChecksumState& state) {
    return std::vector<uint8_t>(state.value, state.value + state.resultSize);
}

// For "abc" the bytes 0x61, 0x62 and 0x63 add up to 294, which is 0x126: the 8-bit sum keeps 0x26
// and the wider ones store 0x26 first. Fletcher ends with sums 39 and 76, so the first byte is NOT
// 115 = 0x8C and the second NOT (140 + 39) = 0x4C.
TEST(ChecksumTest, EveryTypeGivesItsKnownValueInItsByteOrder) {
    struct Case {
        const char* data;
        uint16_t type;
        std::vector<uint8_t> expected;
    };
    // "123456789" by hand: the bytes sum to 477 (0x01DD) and XOR to 0x31. Fletcher: s1 runs 49, 99, 150, 202,
    // 0 (255 reduced), 54, 109, 165, 222 and s2 adds them up to 1050; 1050 mod 255 = 30, so the first check
    // byte is NOT((30 + 222) mod 255) = NOT 252 = 0x03 and the second NOT((3 + 222) mod 255) = 0x1E.
    const std::vector<Case> cases = {
        {"abc", kChecksumXor8, {0x60}},
        {"abc", kChecksumSum8, {0x26}},
        {"abc", kChecksumSum16, {0x26, 0x01}},
        {"abc", kChecksumSum32, {0x26, 0x01, 0x00, 0x00}},
        {"abc", kChecksumFletcher255, {0x8C, 0x4C}},
        {"abc", kChecksumCrc16Kermit, {0x58, 0xE9}},       // CRC-16/KERMIT 0x58E9, high byte first
        {"abc", kChecksumCrc16X25, {0x25, 0x9E}},          // CRC-16/X-25 0x9E25, low byte first
        {"abc", kChecksumCrc32, {0xC2, 0x41, 0x24, 0x35}}, // CRC-32 0x352441C2, low byte first
        {"123456789", kChecksumXor8, {0x31}},
        {"123456789", kChecksumSum8, {0xDD}},
        {"123456789", kChecksumSum16, {0xDD, 0x01}},
        {"123456789", kChecksumSum32, {0xDD, 0x01, 0x00, 0x00}},
        {"123456789", kChecksumFletcher255, {0x03, 0x1E}},
        {"123456789", kChecksumCrc16Kermit, {0x21, 0x89}},       // check value 0x2189
        {"123456789", kChecksumCrc16X25, {0x6E, 0x90}},          // check value 0x906E
        {"123456789", kChecksumCrc32, {0x26, 0x39, 0xF4, 0xCB}}, // check value 0xCBF43926
    };
    for (const Case& c : cases) {
        ChecksumState state;
        state.type = c.type;
        // strlen leaves the terminating zero out, which would otherwise change the CRCs.
        ASSERT_TRUE(ComputeChecksum(state, c.data, std::strlen(c.data))) << c.data << " type " << c.type;
        EXPECT_EQ(state.resultSize, ChecksumSize(c.type));
        EXPECT_EQ(Result(state), c.expected) << c.data << " type " << c.type;
    }
}

// Data may arrive in blocks of any size, so the state has to carry everything between calls. The
// order is InitChecksum, then the updates, then FinishChecksum; ComputeChecksum must agree with
// that sequence.
TEST(ChecksumTest, FedInPiecesGivesTheSameAsAtOnce) {
    const std::string data = "The quick brown fox jumps over the lazy dog, again and again and again.";
    // Relies on the type numbers being consecutive from the first to the last, so a new type
    // placed between them is covered without a change here.
    for (uint16_t type = kChecksumXor8; type <= kChecksumCrc32; ++type) {
        ChecksumState whole;
        whole.type = type;
        ASSERT_TRUE(ComputeChecksum(whole, data.data(), data.size()));
        ChecksumState pieces;
        pieces.type = type;
        InitChecksum(pieces);
        // The text has 71 characters, so there are ten pieces of 7 and a last one of a single
        // byte; the minimum keeps that one from reading past the end.
        for (size_t at = 0; at < data.size(); at += 7) {
            ASSERT_TRUE(UpdateChecksum(pieces, data.data() + at, std::min<size_t>(7, data.size() - at)));
        }
        FinishChecksum(pieces);
        EXPECT_EQ(Result(pieces), Result(whole)) << "type " << type;
    }
}

TEST(ChecksumTest, NoDataNoLengthOrAnUnknownTypeGiveNoResult) {
    struct Case {
        const char* name;
        uint16_t type;
        const void* data;
        size_t length;
        bool result;
    };
    const char abc[] = "abc";
    const std::vector<Case> cases = {
        {"no data", kChecksumCrc32, nullptr, 3, false},
        {"length 0", kChecksumCrc32, abc, 0, false},
        {"type 9", 9, abc, 3, false},
        {"type 0xFFFF", 0xFFFF, abc, 3, false},
        {"type 0 succeeds with nothing", kChecksumNone, abc, 3, true},
    };
    for (const Case& c : cases) {
        ChecksumState state;
        state.type = c.type;
        // A leftover size from an earlier use: the call must reset it to 0 even when it refuses,
        // or a caller could take old bytes for a result.
        state.resultSize = 4;
        EXPECT_EQ(ComputeChecksum(state, c.data, c.length), c.result) << c.name;
        EXPECT_EQ(state.resultSize, 0) << c.name;
    }
    EXPECT_EQ(ChecksumSize(9), 0);
    // A type that is not a CRC has no parameter block, so callers must expect null.
    EXPECT_EQ(CrcParameterBlock(kChecksumFletcher255), nullptr);
}

// The first byte is the width in bits, 0x10 for 16 and 0x20 for 32. Bytes 4 to 7 are the
// polynomial in its unreflected form, low byte first, so 0x04C11DB7 is stored as B7 1D C1 04.
TEST(ChecksumTest, ParameterBlocksHoldTheDescribedLayout) {
    const std::vector<uint8_t> kermit = {0x10, 0xE0, 0, 0, 0x21, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> x25 = {0x10, 0x60, 0, 0, 0x21, 0x10, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    const std::vector<uint8_t> crc32 = {0x20, 0x60, 0,    0,    0xB7, 0x1D, 0xC1, 0x04,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto block = [](uint16_t type) {
        const uint8_t* bytes = CrcParameterBlock(type);
        // Copied into a vector so that the comparison is of the bytes and not of the pointer. The
        // block must not be null, so this is used for CRC types only.
        return std::vector<uint8_t>(bytes, bytes + kCrcParameterBlockSize);
    };
    EXPECT_EQ(block(kChecksumCrc16Kermit), kermit);
    EXPECT_EQ(block(kChecksumCrc16X25), x25);
    EXPECT_EQ(block(kChecksumCrc32), crc32);
}

// The register itself, on blocks of other CRCs: unreflected ones leave their result in the register as it is.
TEST(ChecksumTest, CrcRegisterRunsAnyWholeByteWidthAndRefusesOthers) {
    // Fills in just the word at the start and the polynomial; all other bytes stay 0.
    auto makeBlock = [](uint16_t word, uint32_t polynomial) {
        std::vector<uint8_t> block(kCrcParameterBlockSize, 0);
        block[0] = static_cast<uint8_t>(word);
        block[1] = static_cast<uint8_t>(word >> 8);
        for (int i = 0; i < 4; ++i) {
            // Low byte first, as the real blocks are laid out: 0x1021 becomes 21 10 00 00.
            block[4 + i] = static_cast<uint8_t>(polynomial >> (8 * i));
        }
        return block;
    };
    const char* check = "123456789";
    struct Case {
        const char* name;
        uint16_t word;
        uint32_t polynomial;
        uint32_t initial;
        bool accepted;
        uint32_t expected;
    };
    // The refused widths each break one rule: 0 has no bits, 12 is not a whole number of bytes,
    // and 40 does not fit the four bytes of the register.
    const std::vector<Case> cases = {
        {"CRC-8/SMBUS", 8, 0x07, 0, true, 0xF4},
        {"CRC-16/XMODEM", 16, 0x1021, 0, true, 0x31C3},
        {"CRC-32/MPEG-2", 32, 0x04C11DB7, 0xFFFFFFFF, true, 0x0376E6E7},
        {"width 0", 0, 0x07, 0, false, 0},
        {"width 12", 12, 0x80F, 0, false, 0},
        {"width 40", 40, 0x07, 0, false, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = makeBlock(c.word, c.polynomial);
        ChecksumState state;
        // UpdateCrc is called here without InitChecksum, so the starting value has to be put into
        // the register by hand.
        for (int i = 0; i < 4; ++i) {
            state.value[i] = static_cast<uint8_t>(c.initial >> (8 * i));
        }
        EXPECT_EQ(UpdateCrc(state, block.data(), check, 9), c.accepted) << c.name;
        if (c.accepted) {
            // All four bytes are put together even for narrow CRCs, so this also checks that an
            // 8-bit CRC leaves the upper three at 0.
            const uint32_t value = uint32_t{state.value[0]} | uint32_t{state.value[1]} << 8 |
                                   uint32_t{state.value[2]} << 16 | uint32_t{state.value[3]} << 24;
            EXPECT_EQ(value, c.expected) << c.name;
        }
    }
}

// The lowest n bits are mirrored and those above keep their place: 0x61 is 01100001 and becomes
// 10000110, or 0x86, while the 0x123456 above it stays.
TEST(ChecksumTest, ReflectBitsReversesOnlyTheLowBits) {
    struct Case {
        uint32_t value;
        unsigned n;
        uint32_t expected;
    };
    // The last rows are the limits: a count of 0 changes nothing, 3 turns 110 into 011, and 40 is
    // treated as 32.
    const std::vector<Case> cases = {
        {0x01, 8, 0x80},
        {0x61, 8, 0x86},
        {0x12345601, 8, 0x12345680},
        {0xABCD0001, 16, 0xABCD8000},
        {0x0000F0F1, 16, 0x00008F0F},
        {0x00000001, 32, 0x80000000},
        {0x04C11DB7, 32, 0xEDB88320},
        {0xDEADBEEF, 0, 0xDEADBEEF},
        {0x00000006, 3, 0x00000003},
        {0x00000001, 40, 0x80000000},
    };
    for (const Case& c : cases) {
        // The value is printed in hex and the count in decimal, so the stream is switched back
        // between them.
        EXPECT_EQ(ReflectBits(c.value, c.n), c.expected) << std::hex << c.value << " over " << std::dec << c.n;
    }
}

} // namespace
} // namespace kx::app
