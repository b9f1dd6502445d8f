/*
 * Pins down the bytes and widths that Checksum gives for its type numbers, by comparing them with
 * published check values, with slow reference computations written here, or with a property the
 * bytes must satisfy. Most comparisons are made on stored bytes, so byte order is tested along
 * with the arithmetic. Two routes lead to those bytes: ComputeStored runs a one-shot Compute and
 * copies ValueBytes, while Stored takes a checksum already fed through Update and calls Store.
 * Random inputs come from fixed seeds, so a failure repeats on the next run.
 */
#include "core/base/Checksum.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The buffer is cut to Width() after Store has run, so a Store that writes up to 8 bytes stays in
// bounds whatever the width. If Store writes fewer bytes than the width, the 0xEE filler stays in
// the result and the comparison fails.
Bytes Stored(Checksum& checksum) {
    Bytes out(8, 0xEE);
    checksum.Store(out.data());
    out.resize(checksum.Width());
    return out;
}

// A new Checksum per call keeps one case from affecting the next. A refused Compute is recorded as
// a failure without stopping the function, and as a refusal leaves the width at 0, the result is
// then empty. Compute refuses a length of 0, so data must not be empty.
Bytes ComputeStored(uint16_t type, const Bytes& data) {
    Checksum checksum(type);
    EXPECT_TRUE(checksum.Compute(data.data(), static_cast<uint32_t>(data.size()))) << "type " << type;
    return Bytes(checksum.ValueBytes(), checksum.ValueBytes() + checksum.Width());
}

Bytes RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes data(count);
    for (uint8_t& byte : data) {
        // The standard fixes the output sequence of mt19937 for a given seed, and taking the low 8
        // bits directly keeps the bytes the same with every library.
        byte = static_cast<uint8_t>(random());
    }
    return data;
}

// The published check values of each CRC's parameter set over "123456789", in the stored byte order.
TEST(Checksum, CrcTypesGiveThePublishedCheckValues) {
    const struct {
        uint16_t type;
        Bytes stored;
    } cases[] = {
        {6, {0x21, 0x89}},             // CRC-16/KERMIT 0x2189, high byte first
        {7, {0x6E, 0x90}},             // CRC-16/IBM-SDLC 0x906E, low byte first
        {8, {0x26, 0x39, 0xF4, 0xCB}}, // CRC-32/ISO-HDLC 0xCBF43926
        {9, {0xF6, 0x91, 0xF0, 0xA5}}, // the same scheme over polynomial 0x12C01DB7: 0xA5F091F6
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeStored(c.type, Of("123456789")), c.stored) << "type " << c.type;
    }
}

// An independent, table-free reflected CRC (all four types reflect input and output).
uint32_t ReflectedCrc(const Bytes& data, unsigned width, uint32_t polynomial, uint32_t initial, uint32_t finalXor) {
    uint32_t reflectedPolynomial = 0;
    for (unsigned i = 0; i < width; ++i) {
        if ((polynomial >> i & 1u) != 0) {
            // Mirrors the polynomial within the width: 0x1021 has bits 12, 5 and 0 set, which move
            // to 3, 10 and 15 and give 0x8408.
            reflectedPolynomial |= 1u << (width - 1 - i);
        }
    }
    // The initial value is used without mirroring. That works because the callers pass 0 or all
    // ones, which read the same in both directions.
    uint32_t crc = initial;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The lowest bit goes first, so the register shifts right and takes in the polynomial
            // when a 1 drops out.
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ reflectedPolynomial : crc >> 1;
        }
    }
    return crc ^ finalXor;
}

TEST(Checksum, CrcTypesAgreeWithTheReflectedFormOverLongInput) {
    const Bytes data = RandomBytes(1000, 7);
    // Types 6 and 7 share a polynomial and differ in initial value, final XOR and byte order, so
    // mixing up their parameters shows here.
    const struct {
        uint16_t type;
        unsigned width;
        uint32_t polynomial, initial, finalXor;
        bool highFirst;
    } cases[] = {
        {6, 16, 0x1021, 0, 0, true},
        {7, 16, 0x1021, 0xFFFF, 0xFFFF, false},
        {8, 32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, false},
        {9, 32, 0x12C01DB7, 0xFFFFFFFF, 0xFFFFFFFF, false},
    };
    for (const auto& c : cases) {
        const uint32_t value = ReflectedCrc(data, c.width, c.polynomial, c.initial, c.finalXor);
        Bytes expected(c.width / 8);
        if (c.highFirst) {
            platform::StoreBE(expected.data(), value, expected.size());
        } else {
            platform::StoreLE(expected.data(), value, expected.size());
        }
        EXPECT_EQ(ComputeStored(c.type, data), expected) << "type " << c.type;
    }
}

TEST(Checksum, SumsAgreeWithAPlainComputation) {
    // 300 bytes of 0xFF sum to 76500, which wraps in 16 bits to 10964, stored as D4 2A. The single
    // 0x80 would come out as 0xFFFFFF80 in the 32-bit sum if bytes were taken as signed.
    const Bytes inputs[] = {Of("123456789"), Bytes(300, 0xFF), Bytes(5003, 0xFF), Bytes{0x80}, RandomBytes(70000, 3)};
    for (const Bytes& data : inputs) {
        // The type of the start value is the type accumulate adds in, so uint64_t keeps the full
        // sum and the casts below do the wrapping.
        const uint64_t sum = std::accumulate(data.begin(), data.end(), uint64_t{0});
        const uint8_t xorAll = std::accumulate(data.begin(), data.end(), uint8_t{0},
                                               [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a ^ b); });
        EXPECT_EQ(ComputeStored(1, data), Bytes{xorAll});
        EXPECT_EQ(ComputeStored(2, data), Bytes{static_cast<uint8_t>(sum)});
        Bytes sum16(2);
        platform::StoreLE16(sum16.data(), static_cast<uint16_t>(sum));
        Bytes sum32(4);
        platform::StoreLE32(sum32.data(), static_cast<uint32_t>(sum));
        EXPECT_EQ(ComputeStored(3, data), sum16);
        EXPECT_EQ(ComputeStored(4, data), sum32);
    }
}

TEST(Checksum, FletcherCheckBytesZeroTheSumsOfTheCheckedBlock) {
    // The defining property of the check bytes: over data and check bytes both sums come to 0 mod 255.
    const Bytes inputs[] = {Of("123456789"), Bytes{0x01}, Bytes(1000, 0xFF), RandomBytes(5000, 11)};
    for (const Bytes& data : inputs) {
        Bytes checked = data;
        const Bytes check = ComputeStored(5, data);
        ASSERT_EQ(check.size(), 2u);
        // The second sum depends on position, so the check bytes must follow the data in their
        // stored order.
        checked.insert(checked.end(), check.begin(), check.end());
        unsigned s1 = 0;
        unsigned s2 = 0;
        for (uint8_t byte : checked) {
            s1 = (s1 + byte) % 255;
            s2 = (s2 + s1) % 255;
        }
        EXPECT_EQ(s1, 0u);
        EXPECT_EQ(s2, 0u);
    }
    // Traced by hand: 01 gives sums 1 and 1, FD gives 254 and 255, which is 0, and 01 gives 255,
    // which is 0, and 0.
    EXPECT_EQ(ComputeStored(5, Bytes{0x01}), (Bytes{0xFD, 0x01}));
    // Empty input goes through Stored because Compute refuses it. Each 0xFF counts as 0 modulo
    // 255.
    Checksum empty(5);
    EXPECT_EQ(Stored(empty), (Bytes{0xFF, 0xFF}));
}

TEST(Checksum, PiecesGiveTheSameAsOneUpdate) {
    const Bytes data = RandomBytes(777, 5);
    for (uint16_t type = 1; type <= 9; ++type) {
        Checksum whole(type);
        ASSERT_TRUE(whole.Update(data.data(), static_cast<uint32_t>(data.size())));
        Checksum pieces(type);
        ASSERT_TRUE(pieces.Update(data.data(), 1));
        ASSERT_TRUE(pieces.Update(data.data() + 1, 500));
        // An empty piece in the middle must succeed and change nothing, although Compute refuses a
        // length of 0. The pieces add up to 1 + 500 + 0 + 276 = 777.
        ASSERT_TRUE(pieces.Update(data.data() + 501, 0));
        ASSERT_TRUE(pieces.Update(data.data() + 501, 276));
        EXPECT_EQ(Stored(whole), Stored(pieces)) << "type " << type;
        EXPECT_EQ(whole.GetValue(), pieces.GetValue()) << "type " << type;
    }
}

TEST(Checksum, WidthsAndRefusals) {
    const uint16_t widths[] = {0, 1, 1, 2, 4, 2, 2, 2, 4, 4, 0, 0};
    for (uint16_t type = 0; type < 12; ++type) {
        EXPECT_EQ(ChecksumWidth(type), widths[type]) << "type " << type;
        EXPECT_EQ(Checksum(type).Width(), widths[type]) << "type " << type;
        EXPECT_EQ(Checksum(type).GetParameters() != nullptr, type >= 6 && type <= 9);
    }

    // Type 4 starts 4 bytes wide, so a width of 0 afterwards shows that the refused Compute
    // dropped it.
    Checksum none(4);
    EXPECT_FALSE(none.Compute(nullptr, 5));
    EXPECT_EQ(none.Width(), 0);
    const uint8_t byte = 1;
    EXPECT_FALSE(none.Compute(&byte, 0));
    EXPECT_EQ(none.Width(), 0);

    Checksum unknown(10);
    // Set beforehand to show that a refused Update leaves the value alone.
    unknown.SetValue(0x01020304);
    EXPECT_FALSE(unknown.Update(&byte, 1));
    EXPECT_EQ(unknown.GetValue(), 0x01020304u);
    uint8_t out[8] = {0xEE, 0xEE};
    EXPECT_TRUE(unknown.Store(out));
    EXPECT_EQ(unknown.Width(), 0);
    EXPECT_EQ(out[0], 0xEE);

    // Type 0 also has no width, but unlike type 10 it accepts data.
    Checksum zero(0);
    EXPECT_TRUE(zero.Update(&byte, 1));
    EXPECT_EQ(zero.Width(), 0);
}

TEST(Checksum, ResetRestartsWithTheInitialValue) {
    Checksum crc(8);
    EXPECT_EQ(crc.GetValue(), 0xFFFFFFFFu);
    crc.Update("abc", 3);
    crc.Reset();
    EXPECT_EQ(crc.GetValue(), 0xFFFFFFFFu);
    // Reset goes by the type set at that moment, so the start value changes from all ones to 0.
    crc.SetType(4);
    crc.Reset();
    EXPECT_EQ(crc.GetValue(), 0u);
    EXPECT_EQ(crc.Width(), 4);
}

} // namespace
} // namespace kx
