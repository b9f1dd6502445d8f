// The byte-order helpers: numbers to bytes and back in both orders, at every offset of a buffer, and the
// fields whose width is only known at run time.
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kx::platform {
namespace {

// Usable where a constant is needed: tables of bytes can be built at compile time.
constexpr uint8_t kConstantBytes[4] = {0x78, 0x56, 0x34, 0x92};
// The last byte has its top bit set, so the little-endian result needs bit 31: 0x92 lands in bits
// 24 to 31 and must come out as 0x92345678, not as a negative number. A wrong result here stops
// the build instead of failing at run time.
static_assert(LoadLE32(kConstantBytes) == 0x92345678u);
static_assert(LoadBE32(kConstantBytes) == 0x78563492u);
// The lambda is called on the spot inside a constant expression, so StoreBE16 itself has to stay
// usable at compile time. 0xBEEF must put its high byte 0xBE first.
static_assert([] {
    uint8_t bytes[2] = {};
    StoreBE16(bytes, 0xBEEF);
    return bytes[0] == 0xBE && bytes[1] == 0xEF;
}());

// Fills the buffers around a field so that a stray write shows. None of the bytes in the two case
// tables equals it, so field data cannot be mistaken for untouched guard bytes.
constexpr uint8_t kGuard = 0xA5;

// Picks the helper by width at run time so that one table can serve all of them. Any width other
// than 2 or 4 reads eight bytes. The result is widened to 64 bits, so a load that extended the
// sign would show: 0x8000 must not become 0xFFFFFFFFFFFF8000.
uint64_t LoadFixed(bool bigEndian, const uint8_t* bytes, size_t width) {
    switch (width) {
    case 2:
        return bigEndian ? LoadBE16(bytes) : LoadLE16(bytes);
    case 4:
        return bigEndian ? LoadBE32(bytes) : LoadLE32(bytes);
    default:
        return bigEndian ? LoadBE64(bytes) : LoadLE64(bytes);
    }
}

// The counterpart of LoadFixed, with the same rule that any other width means eight bytes. The
// casts keep the low 16 or 32 bits, which lose nothing for the values in the table.
void StoreFixed(bool bigEndian, uint8_t* bytes, uint64_t value, size_t width) {
    switch (width) {
    case 2:
        return bigEndian ? StoreBE16(bytes, static_cast<uint16_t>(value))
                         : StoreLE16(bytes, static_cast<uint16_t>(value));
    case 4:
        return bigEndian ? StoreBE32(bytes, static_cast<uint32_t>(value))
                         : StoreLE32(bytes, static_cast<uint32_t>(value));
    default:
        return bigEndian ? StoreBE64(bytes, value) : StoreLE64(bytes, value);
    }
}

struct OrderCase {
    const char* name;
    std::vector<uint8_t> bytes; // 2, 4 or 8 of them
    uint64_t little;            // the bytes read least significant first
    uint64_t big;               // and most significant first
};

// The rows with high bits set catch sign extension while bytes are joined. In the row for the low
// half only, the little-endian value is 0x00000000FFFFFFF0, and a low half widened as a signed
// number would fill the upper half with ones.
const OrderCase kOrderCases[] = {
    {"16 distinct bytes", {0x34, 0x12}, 0x1234, 0x3412},
    {"16 high bit of the top byte", {0x00, 0x80}, 0x8000, 0x0080},
    {"16 high bit of the low byte", {0x80, 0x7F}, 0x7F80, 0x807F},
    {"16 all ones", {0xFF, 0xFF}, 0xFFFF, 0xFFFF},
    {"32 distinct bytes", {0x78, 0x56, 0x34, 0x12}, 0x12345678, 0x78563412},
    {"32 high bit of the top byte", {0x00, 0x00, 0x00, 0x80}, 0x80000000, 0x00000080},
    {"32 high bit of every byte", {0x81, 0x82, 0x83, 0x84}, 0x84838281, 0x81828384},
    {"32 all ones", {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 0xFFFFFFFF},
    {"64 distinct bytes", {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201, 0x0102030405060708},
    {"64 high bit of each half", {0, 0, 0, 0x80, 0, 0, 0, 0x80}, 0x8000000080000000, 0x0000008000000080},
    {"64 high bit in the low half only", {0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0x00000000FFFFFFF0, 0xF0FFFFFF00000000},
    {"64 all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ~uint64_t{0}, ~uint64_t{0}},
};

TEST(ByteOrder, FixedWidthsLoadAndStoreInBothOrdersAtAnyOffset) {
    for (const OrderCase& c : kOrderCases) {
        const size_t width = c.bytes.size();
        for (const bool bigEndian : {false, true}) {
            const uint64_t value = bigEndian ? c.big : c.little;
            // Offsets 0 to 7 of an 8-aligned buffer: every misalignment a field can have.
            for (size_t offset = 0; offset < 8; ++offset) {
                SCOPED_TRACE(testing::Message()
                             << c.name << (bigEndian ? ", big-endian" : ", little-endian") << ", offset " << offset);
                // The furthest field starts at offset 7 and is 8 bytes wide, so it ends at 15 and
                // leaves at least 9 guard bytes behind it.
                alignas(8) uint8_t buffer[24];
                std::fill(std::begin(buffer), std::end(buffer), kGuard);
                std::copy(c.bytes.begin(), c.bytes.end(), buffer + offset);
                EXPECT_EQ(LoadFixed(bigEndian, buffer + offset, width), value);

                // Wipes the bytes copied in for the load; otherwise a store that wrote nothing
                // would still compare equal.
                std::fill(std::begin(buffer), std::end(buffer), kGuard);
                StoreFixed(bigEndian, buffer + offset, value, width);
                EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), buffer + offset));
                // At offset 0 this range is empty and the check holds trivially; the other offsets
                // cover writes before the field.
                EXPECT_TRUE(std::all_of(buffer, buffer + offset, [](uint8_t b) { return b == kGuard; }));
                EXPECT_TRUE(
                    std::all_of(buffer + offset + width, std::end(buffer), [](uint8_t b) { return b == kGuard; }));
            }
        }
    }
}

struct FieldCase {
    const char* name;
    std::vector<uint8_t> bytes; // the field: 0 to 8 bytes
    uint64_t little;
    uint64_t big;
};

// The store gets a value with all bits above the field set: for three bytes 0x830201 becomes
// 0xFFFFFFFFFF830201, and still only 01 02 83 may be written. Eight bytes have no bits above them,
// and shifting a 64-bit number by 64 is undefined, so that value is passed unchanged. A width of 0
// loads 0 and stores nothing.
TEST(ByteOrder, RunTimeWidthsReadAndWriteExactlyTheirBytes) {
    const FieldCase cases[] = {
        {"no bytes", {}, 0, 0},
        {"one byte with the high bit", {0x80}, 0x80, 0x80},
        {"three bytes", {0x01, 0x02, 0x83}, 0x830201, 0x010283},
        {"five bytes", {0x01, 0x02, 0x03, 0x04, 0x85}, 0x8504030201, 0x0102030485},
        {"eight bytes", {0x81, 0, 0, 0, 0, 0, 0, 0xFE}, 0xFE00000000000081, 0x81000000000000FE},
    };
    for (const FieldCase& c : cases) {
        const size_t count = c.bytes.size();
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (bigEndian ? ", big-endian" : ", little-endian"));
            const uint64_t value = bigEndian ? c.big : c.little;
            // One guard byte in front, up to eight bytes of field and at least two guard bytes
            // behind.
            uint8_t buffer[11];
            std::fill(std::begin(buffer), std::end(buffer), kGuard);
            std::copy(c.bytes.begin(), c.bytes.end(), buffer + 1);
            EXPECT_EQ(bigEndian ? LoadBE(buffer + 1, count) : LoadLE(buffer + 1, count), value);

            // Bits above the field's width are dropped, never written past it.
            const uint64_t wider = count == 8 ? value : value | ~uint64_t{0} << (8 * count);
            std::fill(std::begin(buffer), std::end(buffer), kGuard);
            if (bigEndian) {
                StoreBE(buffer + 1, wider, count);
            } else {
                StoreLE(buffer + 1, wider, count);
            }
            EXPECT_EQ(buffer[0], kGuard);
            EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), buffer + 1));
            EXPECT_TRUE(std::all_of(buffer + 1 + count, std::end(buffer), [](uint8_t b) { return b == kGuard; }));
        }
    }
}

} // namespace
} // namespace kx::platform
