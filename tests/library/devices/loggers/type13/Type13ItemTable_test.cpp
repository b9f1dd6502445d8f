/*
 * Exercises the item functions of Type13Model against small blocks built in memory, with no logger
 * involved. GetItem says where an item lies, HasItem whether a block holds its start, FormatItem
 * turns block bytes into a value and StoreItem or SetItem puts a value back. A test usually plants
 * known bytes by address, calls one of these and compares either the value or the raw bytes,
 * neighbours included. The connection record given to the model carries the error code, which the
 * password tests reset before each call. Untouched outputs are recognised by fill bytes such as
 * 0x5A or 0x77.
 */
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "tests/library/devices/loggers/type13/Type13ModelTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

// The type-13/14 model's item table: the places of the items, their values out of a block by kind and back,
// the serial text and the password's packed digits, and items that a block holds only in part.
namespace kx::type13test {
namespace {

// GoogleTest builds a fresh fixture for each test, so bytes planted in one test never reach
// another. The model takes the record's pointer in its initialiser, so the record must stay
// declared before it.
class Type13ItemTest : public ::testing::Test {
protected:
    // Reads an item as type T by copying the first sizeof(T) bytes of the output. T has to match
    // the width the item is formatted in: the buffer starts zeroed, so a wider T shows zeros above
    // the value, while a narrower one hides the upper bytes. The check is an EXPECT because a
    // fatal ASSERT can't be used in a function that returns a value.
    template <typename T> T Format(uint32_t id) {
        // Aligned for the widest value read here, a double. The extra byte stays zero behind an
        // output that fills the whole capacity.
        alignas(8) char out[Type13Model::kItemOutCapacity + 1] = {};
        EXPECT_EQ(model.FormatItem(out, block, id, 0), 1u) << "item " << id;
        T value{};
        std::memcpy(&value, out, sizeof value);
        return value;
    }
    // The string ends at the first zero byte, so a text that fills its item is still terminated by
    // the zeroed buffer.
    std::string Text(uint32_t id) {
        char out[Type13Model::kItemOutCapacity + 1] = {};
        EXPECT_EQ(model.FormatItem(out, block, id, 0), 1u) << "item " << id;
        return out;
    }
    // The code is set to a marker rather than to 0, so a test can tell a call that left the error
    // alone from one that cleared it.
    void ClearError() {
        record->errorCode = 0x12345;
        std::memset(record->errorContext, 0, sizeof record->errorContext);
    }

    ScopedConnection record;
    Type13Model model{record.get()};
    ByteBuffer block = ConfigBlock();
};

// Where one item is expected to lie. The region is compared with areaKind and the mask with
// formatCode; items that share a byte differ in the mask, as 1 and 2 do at address 35 with 0x0F
// and 0xF0.
struct PlaceCase {
    uint32_t id;
    uint32_t region;
    uint32_t address;
    uint32_t length;
    uint8_t mask;
};

// One row for each id from 0 to kLastItem, so a new item without a row fails the size check. The
// mask doesn't always tell the whole field: item 36 reports 0x1F, yet its value also uses bit 5 as
// the sign, as the zone bias test shows.
TEST_F(Type13ItemTest, PlacesOfTheItems) {
    // clang-format off
    const PlaceCase cases[] = {
        {0, 4, 32, 1, 0xFF},   {1, 4, 35, 1, 0x0F},   {2, 4, 35, 1, 0xF0},    {3, 4, 34, 1, 0x0F},
        {4, 4, 34, 1, 0xF0},   {5, 4, 33, 1, 0x0F},   {6, 4, 33, 1, 0xF0},    {7, 4, 18, 1, 0xFF},
        {8, 4, 17, 1, 0xFF},   {9, 4, 44, 1, 0xFF},   {10, 4, 60, 2, 0xFF},   {11, 4, 19, 1, 0x0F},
        {12, 4, 28, 2, 0xFF},  {13, 4, 62, 2, 0xFF},  {14, 4, 0, 16, 0xFF},   {15, 4, 30, 2, 0xFF},
        {16, 4, 42, 1, 0xFF},  {17, 4, 64, 116, 0xFF}, {18, 4, 50, 1, 0x7F},  {19, 4, 50, 1, 0x80},
        {20, 1, 180, 1868, 0xFF}, {21, 4, 16, 1, 0xFF}, {22, 4, 27, 1, 0xFF}, {23, 4, 43, 1, 0xFF},
        {24, 4, 25, 2, 0xFF},  {25, 4, 23, 2, 0xFF},  {26, 4, 56, 2, 0xFF},   {27, 4, 52, 4, 0xFF},
        {28, 4, 48, 1, 0xFF},  {29, 4, 20, 3, 0xFF},  {30, 4, 58, 1, 0xFF},   {31, 4, 45, 3, 0xFF},
        {32, 4, 36, 3, 0xFF},  {33, 4, 39, 3, 0xFF},  {34, 4, 51, 1, 0x80},   {35, 4, 51, 1, 0x40},
        {36, 4, 51, 1, 0x1F},  {37, 4, 49, 1, 0xFF},  {38, 3, 144, 8, 0xFF},  {39, 3, 162, 1, 0xFF},
        {40, 3, 160, 8, 0xFF},
    };
    // clang-format on
    ASSERT_EQ(std::size(cases), Type13Model::kLastItem + 1);
    for (const PlaceCase& c : cases) {
        InfoItem item;
        ASSERT_TRUE(model.GetItem(item, c.id, 0)) << c.id;
        EXPECT_EQ(item.areaKind, c.region) << c.id;
        EXPECT_EQ(item.address, c.address) << c.id;
        EXPECT_EQ(item.length, c.length) << c.id;
        EXPECT_EQ(item.formatCode, c.mask) << c.id;
        EXPECT_EQ(item.secondFormatCode, 0xFF) << c.id;
        EXPECT_EQ(item.flags, 0) << c.id << ": never inverted";
        InfoItem other;
        ASSERT_TRUE(model.GetItem(other, c.id, 5)) << "the selector has no say";
        EXPECT_EQ(other.address, c.address);
    }
    // 41 is the first id past the table, and 0xFFFFFFFF would turn into -1 if the id were ever
    // compared as a signed number.
    for (const uint32_t id : {41u, 100u, 0xFFFFFFFFu}) {
        InfoItem item;
        // Set to non-zero values first, so that the zeros found afterwards can only come from
        // GetItem clearing the item when it refuses the id.
        item.areaKind = 9;
        item.length = 9;
        EXPECT_FALSE(model.GetItem(item, id, 0)) << id;
        EXPECT_EQ(item.areaKind, 0u) << "left cleared";
        EXPECT_EQ(item.length, 0u);
        EXPECT_EQ(model.HasItem(block, id, 0), 0u);
        // With a valid id a null destination or source answers 1, so the 0 here is due to the id
        // alone.
        EXPECT_EQ(model.FormatItem(nullptr, block, id, 0), 0u);
        EXPECT_EQ(model.StoreItem(block, nullptr, id, 0), 0u);
    }
}

// Only the first address counts. Bytes 24 to 31 hold item 12 at 28, bytes 24 to 27 don't. A block
// at 8 lacks item 14 although bytes 8 to 15 belong to it, and a block at 1000 lacks item 20, which
// starts at 180.
TEST_F(Type13ItemTest, AnItemIsInABlockOfItsRegionThatHoldsItsFirstAddress) {
    const struct {
        uint32_t region;
        uint32_t address;
        uint32_t length;
        uint32_t id;
        uint32_t has;
    } cases[] = {
        {4, 24, 8, 12, 1},   {4, 24, 8, 22, 1},  {4, 24, 4, 12, 0},  {4, 32, 8, 12, 0},
        {1, 24, 8, 12, 0}, // another region at the same address
        {3, 160, 8, 40, 1},  {3, 160, 8, 39, 1}, {4, 160, 8, 39, 0}, {3, 144, 8, 38, 1},
        {1, 1000, 8, 20, 0}, {1, 176, 8, 20, 1}, {1, 180, 4, 20, 1}, {4, 8, 8, 14, 0}, // the description starts at 0
    };
    for (const auto& c : cases) {
        ByteBuffer b = RegionBlock(c.region, c.address, c.length);
        EXPECT_EQ(model.HasItem(b, c.id, 0), c.has) << c.id << " in " << c.region << "/" << c.address;
    }
}

TEST_F(Type13ItemTest, ValuesOutOfTheConfiguration) {
    // The first byte goes to address 16, so 20 08 lands on 28 and 29 and item 12 reads 0x0820, low
    // byte first. Byte 19 is 0x35, of which item 11 takes the low half, 5.
    PutBytes(block, 16, Hex("0F 9C 3A 35 1E 0A 00 84 03 10 07 C4 20 08 B4 00"));
    // The last four bytes give items 10 and 13 the same pair F0 FE. Item 10 uses only its first
    // byte and reads 0xF0, while item 13 takes both as a signed number. Byte 50 is 0x83, which
    // splits into 3 for item 18 and 1 for item 19.
    PutBytes(block, 32,
             Hex("AB 5C 7D E2 00 00 00 00 00 00 55 66 77 12 34 56 C1 27 83 C3 00 00 00 00 00 00 B6 00 "
                 "F0 FE F0 FE"));
    const struct {
        uint32_t id;
        uint8_t value;
    } bytes[] = {{0, 0xAB}, {1, 0x2},  {2, 0xE},   {3, 0xD},   {4, 0x7},   {5, 0xC},
                 {6, 0x5},  {9, 0x77}, {16, 0x55}, {22, 0xC4}, {23, 0x66}, {37, 0x27}};
    for (const auto& c : bytes) {
        EXPECT_EQ(Format<uint8_t>(c.id), c.value) << c.id;
    }
    const struct {
        uint32_t id;
        uint16_t value;
    } words[] = {{7, 0x3A}, {8, 0x9C}, {10, 0xF0}, {11, 0x5}, {18, 0x03}, {21, 0x0F}, {28, 0xC1}};
    for (const auto& c : words) {
        EXPECT_EQ(Format<uint16_t>(c.id), c.value) << c.id;
    }
    const struct {
        uint32_t id;
        uint32_t value;
    } wide[] = {{12, 0x0820}, {15, 0x00B4}, {19, 1}, {29, 0x000A1E}, {31, 0x563412}, {34, 1}, {35, 1}};
    for (const auto& c : wide) {
        EXPECT_EQ(Format<uint32_t>(c.id), c.value) << c.id;
    }
    EXPECT_EQ(Format<int16_t>(13), -272) << "F0 FE, low first";
    EXPECT_EQ(Format<int16_t>(24), 0x0710) << "bytes 25 and 26";
    EXPECT_EQ(Format<int16_t>(25), 0x0384) << "bytes 23 and 24";
    EXPECT_EQ(Format<int16_t>(36), 3) << "0xC3: bit 5 clear, 3 half hours";

    // The description: 16 characters and a terminator, whatever follows.
    PutBytes(block, 0, Bytes(16, 'D'));
    EXPECT_EQ(Text(14), std::string(16, 'D'));
    // The zero at address 4 ends the text, so the 0x58 behind it must not show.
    PutBytes(block, 0, Hex("43 6F 6C 64 00 58"));
    EXPECT_EQ(model.ItemText(block, 14), "Cold");
    // The conversion table: its 116 bytes raw.
    for (uint32_t i = 0; i < Type13Model::kTableLength; ++i) {
        // The product wraps past 255 from i = 86 on (258 becomes 2), but 3 shares no factor with
        // 256, so all 116 bytes differ and a shifted or swapped copy would be noticed.
        At(block, Type13Model::kTableAddress + i) = static_cast<uint8_t>(i * 3);
    }
    alignas(8) char table[Type13Model::kItemOutCapacity + 1] = {};
    ASSERT_EQ(model.FormatItem(table, block, 17, 0), 1u);
    EXPECT_EQ(Bytes(table, table + Type13Model::kTableLength), BytesAt(block, 64, 116));
    // Items without a value answer 1 and write nothing.
    for (const uint32_t id : {32u, 33u}) {
        char out[8];
        // The fill shows that success doesn't mean a value was written: a caller that needs one
        // must not rely on the answer alone for these items.
        std::memset(out, 0x5A, sizeof out);
        EXPECT_EQ(model.FormatItem(out, block, id, 0), 1u) << id;
        EXPECT_EQ(out[0], 0x5A) << id;
    }
    // A null destination only checks.
    EXPECT_EQ(model.FormatItem(nullptr, block, 12, 0), 1u);
    EXPECT_EQ(model.ItemText(block, 12), "") << "not a text item";
}

TEST_F(Type13ItemTest, ValuesOfTheRegisterBlocks) {
    // The last argument puts one header byte in front of the data, so address 162 sits at index 3
    // of the buffer. Without allowing for it, item 39 would read 0x8A instead of 0x2B.
    ByteBuffer identity = RegionBlock(Type13Model::kRegionRegisters, 160, 8, 0, 1);
    PutBytes(identity, 160, Hex("00 8A 2B 00 00 00 11 00"));
    alignas(8) char out[Type13Model::kItemOutCapacity + 1] = {};
    ASSERT_EQ(model.FormatItem(out, identity, 39, 0), 1u) << "behind the reply's header byte";
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x2B);
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(model.FormatItem(out, identity, 40, 0), 1u);
    EXPECT_EQ(out[0], 0x5A) << "the identity block is not formatted";
    ByteBuffer clock = RegionBlock(Type13Model::kRegionRegisters, 144, 8, 0x77);
    EXPECT_EQ(model.FormatItem(out, clock, 38, 0), 1u);
    EXPECT_EQ(out[0], 0x5A);
    // HasItem answers 0 for this same block, since item 20 starts at 180. FormatItem answers 1
    // because the block lies within the item's range, so the two answers aren't interchangeable
    // here.
    ByteBuffer readings = RegionBlock(Type13Model::kRegionReadings, 1000, 8, 0x77);
    EXPECT_EQ(model.FormatItem(out, readings, 20, 0), 1u) << "the readings are not formatted either";
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(model.StoreItem(readings, out, 20, 0), 0u) << "nor stored";
    EXPECT_EQ(Data(readings), Bytes(8, 0x77));
    // Stored into a register block: accepted and not written.
    const uint8_t value = 0x99;
    // The answer is 1 although nothing is stored, unlike item 20 above, which answers 0. The
    // comparison of the block's bytes below is what proves it.
    for (const uint32_t id : {39u, 40u}) {
        EXPECT_EQ(model.StoreItem(identity, &value, id, 0), 1u) << id;
    }
    EXPECT_EQ(model.StoreItem(clock, &value, 38, 0), 1u);
    EXPECT_EQ(BytesAt(identity, 160, 8), Hex("00 8A 2B 00 00 00 11 00"));
    EXPECT_EQ(Data(clock), Bytes(8, 0x77));
}

TEST_F(Type13ItemTest, StoredValuesComeBackAsTheyWent) {
    // A non-zero fill makes a byte written outside an item, or one left unwritten inside it, stand
    // out.
    block = ConfigBlock(0x5A);
    const uint8_t u8 = 0x3C;
    for (const uint32_t id : {0u, 9u, 16u, 22u, 23u, 37u}) {
        ASSERT_TRUE(model.SetItem<uint8_t>(block, u8, id)) << id;
        EXPECT_EQ(Format<uint8_t>(id), u8) << id;
    }
    for (const uint32_t id : {7u, 8u, 21u, 28u}) {
        ASSERT_TRUE(model.SetItem<uint16_t>(block, 0x1234, id)) << id;
        EXPECT_EQ(Format<uint16_t>(id), 0x34) << id << ": the low byte";
    }
    ASSERT_TRUE(model.SetItem<uint16_t>(block, 0x00C8, 10));
    EXPECT_EQ(BytesAt(block, 60, 2), Hex("C8 5A")) << "item 10 writes its first byte only";
    for (const uint32_t id : {12u, 15u}) {
        ASSERT_TRUE(model.SetItem<uint32_t>(block, 0x0000041A, id)) << id;
        EXPECT_EQ(Format<uint32_t>(id), 0x041Au) << id;
    }
    EXPECT_EQ(BytesAt(block, 28, 2), Hex("1A 04")) << "low byte first";
    for (const uint32_t id : {13u, 24u, 25u}) {
        // -300 is 0xFED4, stored as D4 FE. Item 25 leaves D4 at address 23, which the check of
        // items 29 and 31 below relies on, so this loop has to run first.
        ASSERT_TRUE(model.SetItem<int16_t>(block, -300, id)) << id;
        EXPECT_EQ(Format<int16_t>(id), -300) << id;
    }
    for (const uint32_t id : {29u, 31u}) {
        // The top byte 0xAB has no room in three bytes. Writing it would overwrite address 23, the
        // first byte of item 25.
        ASSERT_TRUE(model.SetItem<uint32_t>(block, 0xAB123456, id)) << id;
        EXPECT_EQ(Format<uint32_t>(id), 0x123456u) << id << ": three bytes";
    }
    EXPECT_EQ(BytesAt(block, 20, 4), Hex("56 34 12 D4")) << "item 25 after it stays";

    // Bit fields keep the bits around them.
    block = ConfigBlock(0);
    At(block, 35) = 0xA5;
    ASSERT_TRUE(model.SetItem<uint8_t>(block, 0x3, 1));
    EXPECT_EQ(At(block, 35), 0xA3);
    // 0x1F moved up four bits is 0x1F0; masked with 0xF0 that leaves 0xF0, and the low half keeps
    // the 3 stored just before.
    ASSERT_TRUE(model.SetItem<uint8_t>(block, 0x1F, 2));
    EXPECT_EQ(At(block, 35), 0xF3) << "the value is cut to the mask";
    At(block, 19) = 0x70;
    ASSERT_TRUE(model.SetItem<uint16_t>(block, 2, 11));
    EXPECT_EQ(At(block, 19), 0x72);
    At(block, 51) = 0x00;
    ASSERT_TRUE(model.SetItem<uint32_t>(block, 5, 34));
    ASSERT_TRUE(model.SetItem<uint32_t>(block, 1, 35));
    EXPECT_EQ(At(block, 51), 0xC0) << "a flag stores 1 for any non-zero value";
    ASSERT_TRUE(model.SetItem<uint32_t>(block, 0, 34));
    EXPECT_EQ(At(block, 51), 0x40);

    // Uses: seven bits, bit 7 the limit flag.
    At(block, 50) = 0x80;
    ASSERT_TRUE(model.SetItem<uint16_t>(block, 100, 18));
    EXPECT_EQ(At(block, 50), 0x80 | 100);
    // 200 cut to seven bits would be 72, a believable but wrong count. This item is therefore held
    // at its limit, unlike the half-byte items above, which are simply masked.
    ASSERT_TRUE(model.SetItem<uint16_t>(block, 200, 18));
    EXPECT_EQ(Format<uint16_t>(18), 127) << "more uses than the item holds are kept at its most, not cut to 72";
    EXPECT_EQ(Format<uint32_t>(19), 1u);
    ASSERT_TRUE(model.SetItem<uint32_t>(block, 0, 19));
    EXPECT_EQ(At(block, 50), 127);

    // The description: its characters, a terminator when shorter, never more than 16.
    PutBytes(block, 0, Bytes(17, 'x'));
    ASSERT_TRUE(model.StoreItem(block, "Fridge 2", 14, 0));
    // Eight characters and the terminator are written and address 9 keeps its old 0x78, so the
    // rest of the item isn't padded.
    EXPECT_EQ(BytesAt(block, 0, 10), Hex("46 72 69 64 67 65 20 32 00 78"));
    ASSERT_TRUE(model.StoreItem(block, "ABCDEFGHIJKLMNOPQRS", 14, 0));
    EXPECT_EQ(Text(14), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(At(block, 16), 'x') << "the byte after the item stays";
    // The conversion table: 116 bytes raw.
    Bytes table(Type13Model::kTableLength);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(200 - i);
    }
    ASSERT_TRUE(model.StoreItem(block, table.data(), 17, 0));
    EXPECT_EQ(BytesAt(block, 64, 116), table);
    // The serial number is the logger's: accepted and not written.
    PutBytes(block, 52, Hex("01 02 03 04"));
    EXPECT_EQ(model.StoreItem(block, "VEAA000000", 27, 0), 1u);
    EXPECT_EQ(BytesAt(block, 52, 4), Hex("01 02 03 04"));
    // A null source only checks.
    PutBytes(block, 28, Hex("1A 04"));
    EXPECT_EQ(model.StoreItem(block, nullptr, 12, 0), 1u);
    EXPECT_EQ(BytesAt(block, 28, 2), Hex("1A 04"));
}

TEST_F(Type13ItemTest, TenthsHeldInOneByte) {
    At(block, 58) = 0;
    EXPECT_DOUBLE_EQ(Format<double>(30), 0.1) << "a zero byte gives the least value";
    At(block, 58) = 25;
    EXPECT_DOUBLE_EQ(Format<double>(30), 2.5);
    At(block, 58) = 255;
    EXPECT_DOUBLE_EQ(Format<double>(30), 25.5);
    // Values are limited to 1 to 255 tenths and then truncated: 30.0 would be 300 tenths, which
    // cut to a byte is 44, but 255 is stored, and 0.19 gives 1. The limit has to come before the
    // conversion, because converting infinity, NaN or an out-of-range double to an integer is
    // undefined. Exactly 0.0 is the exception and stores 0.
    const struct {
        double value;
        uint8_t stored;
    } cases[] = {
        {-2.0, 1},
        {30.0, 255},
        {2.5, 25},
        {0.0, 0},
        {0.19, 1},
        {25.5, 255},
        {25.6, 255},
        {std::numeric_limits<double>::infinity(), 255},
        {-std::numeric_limits<double>::infinity(), 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {1e300, 255},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(model.SetItem<double>(block, c.value, 30)) << c.value;
        EXPECT_EQ(At(block, 58), c.stored) << c.value;
    }
    // Every byte comes back through its value.
    for (uint32_t n = 1; n < 256; ++n) {
        At(block, 58) = static_cast<uint8_t>(n);
        const double value = Format<double>(30);
        ASSERT_TRUE(model.SetItem<double>(block, value, 30));
        EXPECT_EQ(At(block, 58), n) << value;
    }
}

// The low six bits are a two's complement number: 0x36 is 54, and 54 - 64 gives -10, five hours
// behind. The top two bits belong to the flags of items 34 and 35, so 0xF6 reads as -10 too and a
// store must keep them.
TEST_F(Type13ItemTest, ZoneBiasInHalfHoursBothWays) {
    const struct {
        uint8_t byte;
        int16_t value;
    } formats[] = {{0x36, -10}, {0x00, 0}, {0x1F, 31}, {0x20, -32}, {0x3F, -1}, {0xCA, 10}, {0xF6, -10}};
    for (const auto& c : formats) {
        At(block, 51) = c.byte;
        // Widened to int so that a failure prints a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(Format<int16_t>(36), c.value) << int{c.byte};
    }
    // Simply masking 40 to six bits would read back as 40 - 64 = -24, so the value is limited to
    // -32 to 31 first. From 0xFF, storing 10 keeps 0xC0 and adds 0x0A, giving 0xCA.
    const struct {
        uint8_t before;
        int16_t value;
        uint8_t after;
    } stores[] = {
        {0x00, -10, 0x36}, {0xC0, -10, 0xF6}, {0xFF, 10, 0xCA},  {0x00, 31, 0x1F},
        {0x00, -32, 0x20}, {0x00, 40, 0x1F},  {0x00, -40, 0x20}, // beyond six bits: the nearest end, never the other
                                                                 // side of the world
        {0x80, 0, 0x80},
    };
    for (const auto& c : stores) {
        At(block, 51) = c.before;
        ASSERT_TRUE(model.SetItem<int16_t>(block, c.value, 36)) << c.value;
        EXPECT_EQ(At(block, 51), c.after) << c.value;
    }
}

// Items 32 and 33 act as commands rather than values: storing zero writes the pattern 00 00 AA.
// The non-zero store has to be tried first, while the planted 11 22 33 is still there to prove
// that nothing changed.
TEST_F(Type13ItemTest, ResetPatterns) {
    for (const uint32_t id : {32u, 33u}) {
        const uint32_t address = id == 32 ? 36 : 39;
        PutBytes(block, address, Hex("11 22 33"));
        EXPECT_EQ(model.SetItem<uint32_t>(block, 1, id), true) << id;
        EXPECT_EQ(BytesAt(block, address, 3), Hex("11 22 33")) << id << ": a non-zero value changes nothing";
        EXPECT_EQ(model.SetItem<uint32_t>(block, 0, id), true) << id;
        EXPECT_EQ(BytesAt(block, address, 3), Hex("00 00 AA")) << id;
    }
    // The two items fill addresses 36 to 41, so 35 and 42 are the bytes right beside them.
    EXPECT_EQ(BytesAt(block, 35, 1), Hex("00"));
    EXPECT_EQ(BytesAt(block, 42, 1), Hex("00")) << "nothing past the items";
}

// The digits are two 12-bit numbers with at least three places each. For 05 10 02, the last three
// digits come from b0 and the low half of b1 (0x005 = 5), the three before them from b2 and the
// high half of b1 (0x021 = 33), giving 033005. At 0xFFF both need four places.
TEST_F(Type13ItemTest, SerialText) {
    const struct {
        const char* bytes; // b0 b1 b2 b3
        const char* text;
    } cases[] = {
        {"05 10 02 95", "VEDB033005"},
        {"00 00 00 00", "SEBA000000"},
        {"FF FF FF FF", "VENH40954095"}, // every field at its widest: the text grows, nothing overruns
        {"39 30 0C 0C", "SECC195057"},
    };
    for (const auto& c : cases) {
        PutBytes(block, 52, Hex(c.bytes));
        EXPECT_EQ(Text(27), c.text) << c.bytes;
        EXPECT_EQ(model.ItemText(block, 27), c.text);
        // The bytes made by Hex are a temporary that lives to the end of the statement, so the
        // pointer must not be kept beyond it.
        EXPECT_EQ(Type13Model::SerialText(Hex(c.bytes).data()), c.text);
    }
}

// Four half bytes are read, high half first, and F ends the text, so the digits 2 and 3 in 1F 23
// are ignored. A to E before the end spoils the whole password: 12 3B gives an empty text, not
// 123.
TEST_F(Type13ItemTest, PasswordOutOfItsPackedDigits) {
    const struct {
        const char* bytes;
        const char* text;
        bool sound;
    } cases[] = {
        {"12 3F", "123", true}, {"12 34", "1234", true}, {"FF 00", "", true},   {"F3 12", "", true},
        {"1F 23", "1", true},   {"12 FF", "12", true},   {"12 F0", "12", true}, {"09 00", "0900", true},
        {"1A 00", "", false},   {"A1 00", "", false},    {"12 E0", "", false},  {"12 3B", "", false},
        {"EF 00", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        PutBytes(block, 56, Hex(c.bytes));
        ClearError();
        EXPECT_EQ(Text(26), c.text) << "the read succeeds either way";
        // FormatItem still answers 1 for a corrupt password, so only the error code tells it from
        // an empty one.
        EXPECT_EQ(record->errorCode, c.sound ? 0x12345u : kErrorPasswordCorrupt);
        char text[8] = "zzzzzzz";
        EXPECT_EQ(Type13Model::PasswordText(Hex(c.bytes).data(), text, sizeof text), c.sound);
        EXPECT_STREQ(text, c.text);
    }
    // Room for two characters and the terminator; a cut text still counts as sound.
    char small[3] = "zz";
    EXPECT_TRUE(Type13Model::PasswordText(Hex("12 34").data(), small, sizeof small));
    EXPECT_STREQ(small, "12") << "cut to the caller's room";
}

// Digits are packed two to a byte and an F closes a shorter text. With one digit the F fits into
// the first byte and the second isn't written (1F 77); with two it needs the next byte, which
// becomes FF. Leading zeros are kept, since this is text and not a number.
TEST_F(Type13ItemTest, PasswordIntoPackedDigits) {
    const struct {
        const char* text;
        const char* stored; // from 77 77
    } stored[] = {
        {"123", "12 3F"}, {"1234", "12 34"}, {"12", "12 FF"}, {"1", "1F 77"}, {"", "FF 77"}, {"0000", "00 00"},
    };
    for (const auto& c : stored) {
        PutBytes(block, 56, Hex("77 77"));
        ClearError();
        ASSERT_EQ(model.StoreItem(block, c.text, 26, 0), 1u) << c.text;
        EXPECT_EQ(BytesAt(block, 56, 2), Hex(c.stored)) << c.text;
        EXPECT_EQ(record->errorCode, 0x12345u);
        // What is stored reads back as the text.
        EXPECT_EQ(Text(26), c.text);
    }
    // Anything but up to four decimal digits is refused whole, the block unchanged.
    for (const char* text : {"1a", "a1", "12345", "12 ", "-1", "1/", ":1", "1\xB2"}) {
        PutBytes(block, 56, Hex("77 77"));
        ClearError();
        EXPECT_EQ(model.StoreItem(block, text, 26, 0), 0u) << text;
        EXPECT_EQ(record->errorCode, kErrorInvalidItem) << text;
        EXPECT_EQ(BytesAt(block, 56, 2), Hex("77 77")) << text;
        uint8_t bytes[2] = {0x77, 0x77};
        EXPECT_FALSE(Type13Model::PackPassword(text, bytes));
        EXPECT_EQ(bytes[0], 0x77);
    }
    uint8_t bytes[2] = {};
    EXPECT_FALSE(Type13Model::PackPassword(nullptr, bytes));
}

// HasItem asks only for the first address, but reading or writing touches the whole length.
// FormatItem and StoreItem therefore need the full item inside the data the buffer really holds,
// and leave the block as it was when they answer 0.
TEST_F(Type13ItemTest, AnItemTheBlockHoldsOnlyInPartIsNeitherReadNorWritten) {
    // The description (0-15) against a read of bytes 8-15; the end address (28-29) against a block that stops
    // at 28 or whose data is cut short; the table against the first read of the readings page.
    ByteBuffer second = RegionBlock(Type13Model::kRegionConfig, 8, 8, 0x41, 1);
    EXPECT_EQ(model.FormatItem(nullptr, second, 14, 0), 0u) << "it starts before the block";
    EXPECT_EQ(model.StoreItem(second, "0123456789ABCDEF", 14, 0), 0u);
    EXPECT_EQ(BytesAt(second, 8, 8), Bytes(8, 0x41));

    // Holds addresses 24 to 28 behind a header byte, while item 12 needs 28 and 29.
    ByteBuffer head = RegionBlock(Type13Model::kRegionConfig, 24, 5, 0x41, 1);
    EXPECT_EQ(model.HasItem(head, 12, 0), 1u) << "it holds the first address";
    char out[8] = {};
    EXPECT_EQ(model.FormatItem(out, head, 12, 0), 0u) << "but not the second byte";
    const uint32_t end = 1000;
    EXPECT_EQ(model.StoreItem(head, &end, 12, 0), 0u);
    EXPECT_EQ(Data(head), Hex("EE 41 41 41 41 41"));

    ByteBuffer cut = RegionBlock(Type13Model::kRegionConfig, 24, 8, 0x41, 1);
    // The block still claims eight bytes from 24, but the buffer now ends at address 28. The
    // buffer's length has to decide, or byte 29 would be read past the data; item 22 at 27 still
    // fits.
    cut.SetLength(1 + 5); // a reply that brought five of its eight bytes
    EXPECT_EQ(model.FormatItem(out, cut, 12, 0), 0u);
    EXPECT_EQ(model.StoreItem(cut, &end, 12, 0), 0u);
    EXPECT_EQ(model.FormatItem(out, cut, 22, 0), 1u) << "byte 27 is there";
    ByteBuffer empty = RegionBlock(Type13Model::kRegionConfig, 24, 8);
    empty.Release();
    EXPECT_EQ(model.FormatItem(out, empty, 22, 0), 0u);
    EXPECT_EQ(model.StoreItem(empty, out, 22, 0), 0u);

    // Covers 176 to 183 and so holds the last four bytes of the table, 176 to 179, but not its
    // start at 64.
    ByteBuffer tableEnd = RegionBlock(Type13Model::kRegionConfig, 176, 8, 0x41);
    EXPECT_EQ(model.FormatItem(out, tableEnd, 17, 0), 0u);
    EXPECT_EQ(model.StoreItem(tableEnd, Bytes(116).data(), 17, 0), 0u);
    EXPECT_EQ(Data(tableEnd), Bytes(8, 0x41));

    // The readings memory, which is never formatted, needs only to meet the block.
    ByteBuffer firstReadings = RegionBlock(Type13Model::kRegionReadings, 176, 8);
    EXPECT_EQ(model.FormatItem(out, firstReadings, 20, 0), 1u);
    // Item 20 covers 180 to 2047, as 180 + 1868 = 2048, so this block begins at the first address
    // past it.
    ByteBuffer beyond = RegionBlock(Type13Model::kRegionReadings, 2048, 8);
    EXPECT_EQ(model.FormatItem(out, beyond, 20, 0), 0u);
}

} // namespace
} // namespace kx::type13test
