#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "tests/library/devices/loggers/type5series/Type5SeriesTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

// The series' item table: the places of the items, capability 45's say over three of them, every value form out
// of a block and back, the serial text, and blocks that hold an item only in part.
namespace kx::type5test {
namespace {

class Type5ItemTest : public ::testing::Test {
protected:
    template <typename T> T Format(uint32_t id, uint32_t selector = 0) {
        alignas(8) char out[Type5SeriesModel::kItemOutCapacity + 1] = {};
        EXPECT_EQ(model.FormatItem(out, block, id, selector), 1u) << "item " << id;
        T value{};
        std::memcpy(&value, out, sizeof value);
        return value;
    }
    template <typename T> void Store(uint32_t id, T value, uint32_t selector = 0) {
        EXPECT_EQ(model.StoreItem(block, &value, id, selector), 1u) << "item " << id;
    }
    std::string Text(uint32_t id, uint32_t selector = 0) {
        char out[Type5SeriesModel::kItemOutCapacity + 1] = {};
        EXPECT_EQ(model.FormatItem(out, block, id, selector), 1u) << "item " << id;
        return out;
    }

    ScopedConnection record;
    SeriesModel model{record.get(), 3, 0, 0};
    ByteBuffer block = ConfigBlock();
};

struct PlaceCase {
    uint32_t id;
    uint32_t area; // 0: no descriptor in the series
    uint32_t address;
    uint32_t length;
    uint8_t mask;
};

TEST_F(Type5ItemTest, PlacesOfTheItems) {
    // clang-format off
    const PlaceCase cases[] = {
        {0, 3, 7, 1, 0xFF},    {1, 3, 82, 16, 0xFF},  {2, 3, 16, 1, 0xFF},   {3, 3, 15, 1, 0x08},
        {4, 0, 0, 0, 0xFF},    {5, 3, 12, 1, 0xFF},   {6, 3, 17, 1, 0x01},   {7, 3, 50, 32, 0xFF},
        {8, 3, 30, 2, 0xFF},   {9, 3, 23, 1, 0x80},   {10, 3, 23, 1, 0x08},  {11, 3, 23, 1, 0x02},
        {12, 3, 23, 1, 0x04},  {13, 3, 23, 1, 0x60},  {14, 3, 23, 1, 0x10},  {15, 3, 23, 1, 0x01},
        {16, 3, 32, 2, 0xFF},  {17, 3, 34, 1, 0xFF},  {18, 3, 35, 1, 0xFF},  {19, 3, 15, 1, 0x01},
        {20, 3, 22, 1, 0x80},  {21, 3, 22, 1, 0x10},  {22, 3, 9, 1, 0xFF},   {23, 3, 4, 1, 0xFF},
        {24, 0, 0, 0, 0xFF},   {25, 3, 8, 1, 0xFF},   {26, 3, 15, 1, 0x10},  {27, 3, 20, 2, 0xFF},
        {28, 3, 19, 1, 0xFF},  {29, 3, 198, 4, 0xFF}, {30, 3, 36, 1, 0x01},  {31, 3, 38, 12, 0xFF},
        {32, 3, 5, 1, 0xFF},   {33, 3, 15, 1, 0x80},  {34, 3, 14, 1, 0xFF},  {35, 3, 24, 1, 0xFF},
        {36, 3, 15, 1, 0x04},  {37, 3, 6, 1, 0xFF},   {38, 3, 15, 1, 0x02},  {39, 3, 10, 1, 0xFF},
        {40, 3, 0, 4, 0xFF},   {41, 3, 25, 1, 0xFF},  {42, 0, 0, 0, 0xFF},   {43, 3, 18, 1, 0x01},
        {44, 3, 98, 25, 0xFF},
    };
    // clang-format on
    ASSERT_EQ(std::size(cases), Type5SeriesModel::kLastItem + 1);
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.id);
        InfoItem item;
        // The series' own table (the product's regions 4, 24 and 42 left out).
        const bool described = model.Type5SeriesModel::GetItem(item, c.id, 0);
        EXPECT_EQ(described, c.area != 0);
        EXPECT_EQ(item.areaKind, c.area);
        EXPECT_EQ(item.address, c.address);
        EXPECT_EQ(item.length, c.length);
        EXPECT_EQ(item.formatCode, c.mask);
        EXPECT_EQ(item.secondFormatCode, 0xFF);
        EXPECT_EQ(item.flags, 0);
        if (c.area != 0) {
            EXPECT_LE(c.address + c.length, Type5SeriesModel::kConfigLength) << "inside the configuration block";
        }
    }
    // Item 44 is four texts of 25 bytes; a fifth has no descriptor, and a missing one leaves the descriptor clear.
    for (uint32_t index = 0; index < 4; ++index) {
        InfoItem item;
        ASSERT_TRUE(model.GetItem(item, 44, index));
        EXPECT_EQ(item.address, 98 + 25 * index);
        EXPECT_EQ(item.length, 25u);
    }
    for (const auto& [id, selector] : {std::pair{44u, 4u}, {44u, 0xFFFFFFFFu}, {45u, 0u}, {100u, 0u}}) {
        InfoItem item;
        item.areaKind = 9;
        item.length = 9;
        EXPECT_FALSE(model.GetItem(item, id, selector)) << id << "/" << selector;
        EXPECT_EQ(item.areaKind, 0u);
        EXPECT_EQ(item.length, 0u);
        EXPECT_EQ(item.formatCode, 0xFF);
    }
    InfoItem other;
    ASSERT_TRUE(model.GetItem(other, 7, 3));
    EXPECT_EQ(other.address, 50u) << "the index counts only for item 44";
}

// Items 8, 10 and 13 exist only where the product's capability 45 holds; asking leaves the connection's error.
TEST_F(Type5ItemTest, CapabilityFortyFiveGatesThreeItems) {
    model.capability45 = false;
    record->errorCode = 0x2000001A;
    record->extendedError = 7;
    std::strcpy(record->errorContext, "kept");
    for (const uint32_t id : {8u, 10u, 13u}) {
        InfoItem item;
        EXPECT_FALSE(model.GetItem(item, id, 0)) << id;
        EXPECT_EQ(model.FormatItem(nullptr, block, id, 0), 0u) << id;
        const uint32_t value = 1;
        EXPECT_EQ(model.StoreItem(block, &value, id, 0), 0u) << id;
    }
    EXPECT_EQ(record->errorCode, 0x2000001Au);
    EXPECT_EQ(record->extendedError, 7u);
    EXPECT_STREQ(record->errorContext, "kept");
    InfoItem item;
    EXPECT_TRUE(model.GetItem(item, 9, 0)) << "its neighbours in the byte stay";
    model.capability45 = true;
    for (const uint32_t id : {8u, 10u, 13u}) {
        EXPECT_TRUE(model.GetItem(item, id, 0)) << id;
    }
}

TEST_F(Type5ItemTest, TenthsOutAndBack) {
    const struct {
        uint32_t id;
        uint32_t address;
    } places[] = {{0, 7}, {22, 9}, {25, 8}, {32, 5}, {39, 10}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.id);
        block = ConfigBlock();
        At(block, p.address) = 37;
        EXPECT_DOUBLE_EQ(Format<double>(p.id), 3.7);
        // Cut toward zero; no value below 0 or above 25.5 fits the byte.
        const struct {
            double value;
            uint8_t byte;
        } stores[] = {{3.79, 37},  {0.0, 0},      {-1.0, 0},
                      {25.5, 255}, {1000.0, 255}, {std::numeric_limits<double>::quiet_NaN(), 0}};
        for (const auto& s : stores) {
            Store<double>(p.id, s.value);
            EXPECT_EQ(At(block, p.address), s.byte) << s.value;
        }
        EXPECT_EQ(At(block, p.address - 1), 0) << "nothing else written";
    }
}

TEST_F(Type5ItemTest, SignedTenthsOfItemSixteen) {
    PutBytes(block, 32, Hex("FB FF"));
    EXPECT_DOUBLE_EQ(Format<double>(16), -0.5);
    PutBytes(block, 32, Hex("E8 03"));
    EXPECT_DOUBLE_EQ(Format<double>(16), 100.0);
    // Rounded half away from zero, never below 20 (2.0), and capped where 16 bits end.
    const struct {
        double value;
        const char* bytes;
    } stores[] = {{1.234, "14 00"},  {2.35, "18 00"}, {2.34, "17 00"},         {-3.0, "14 00"},
                  {100.04, "E8 03"}, {1e9, "FF 7F"},  {std::nan(""), "14 00"}, {2.0, "14 00"}};
    for (const auto& s : stores) {
        Store<double>(16, s.value);
        EXPECT_EQ(BytesAt(block, 32, 2), Hex(s.bytes)) << s.value;
        EXPECT_EQ(At(block, 34), 0) << "item 17 stays";
    }
}

TEST_F(Type5ItemTest, BytesWidenedAndStoredFromTheLowByte) {
    const struct {
        uint32_t id;
        uint32_t address;
    } places[] = {{2, 16}, {17, 34}, {18, 35}, {23, 4}, {28, 19}, {34, 14}, {37, 6}, {41, 25}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.id);
        block = ConfigBlock(0x5A);
        At(block, p.address) = 0xAB;
        EXPECT_EQ(Format<uint16_t>(p.id), 0xAB);
        Store<uint16_t>(p.id, 0x1234);
        EXPECT_EQ(At(block, p.address), 0x34);
        EXPECT_EQ(At(block, p.address + 1), 0x5A) << "the next byte stays";
        EXPECT_EQ(At(block, p.address - 1), 0x5A);
    }
    // Item 28 is one byte: item 27 at 20 and 21 keeps its value.
    block = ConfigBlock();
    PutBytes(block, 20, Hex("CD AB"));
    Store<uint16_t>(28, 0x0102);
    EXPECT_EQ(BytesAt(block, 19, 3), Hex("02 CD AB"));
    EXPECT_EQ(Format<uint32_t>(27), 0xABCDu);
}

TEST_F(Type5ItemTest, WordsLongAndRaw) {
    PutBytes(block, 30, Hex("34 12"));
    EXPECT_EQ(Format<uint32_t>(8), 0x1234u);
    Store<uint32_t>(8, 0x00056789);
    EXPECT_EQ(BytesAt(block, 30, 3), Hex("89 67 00")) << "two bytes; item 16 stays";
    PutBytes(block, 20, Hex("FF FF"));
    EXPECT_EQ(Format<uint32_t>(27), 0xFFFFu);
    Store<uint32_t>(27, 600);
    EXPECT_EQ(BytesAt(block, 20, 2), Hex("58 02"));

    PutBytes(block, 198, Hex("00 22 01 00"));
    EXPECT_EQ(Format<uint32_t>(29), 0x12200u);
    Store<uint32_t>(29, 0xA1B2C3D4);
    EXPECT_EQ(BytesAt(block, 198, 4), Hex("D4 C3 B2 A1"));

    At(block, 12) = 0x9C;
    EXPECT_EQ(Format<uint8_t>(5), 0x9C);
    Store<uint8_t>(5, 0x42);
    EXPECT_EQ(At(block, 12), 0x42);
    EXPECT_EQ(At(block, 13), 0);
}

// Item 35 formats as 1 shifted by its byte and stores the shift back.
TEST_F(Type5ItemTest, SelectionIsAPowerOfTwo) {
    const struct {
        uint8_t byte;
        uint32_t value;
    } formats[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {31, 0x80000000u}, {33, 2} /* only the low five bits */};
    for (const auto& f : formats) {
        At(block, 24) = f.byte;
        EXPECT_EQ(Format<uint32_t>(35), f.value) << int{f.byte};
    }
    const struct {
        uint32_t value;
        uint8_t byte;
    } stores[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {0, 0}, {6, 1}, {0x80000000u, 31}};
    for (const auto& s : stores) {
        At(block, 24) = 0x77;
        Store<uint32_t>(35, s.value);
        EXPECT_EQ(At(block, 24), s.byte) << s.value;
    }
    // Every value formatted stores back to its byte.
    for (uint8_t byte = 0; byte < 32; ++byte) {
        At(block, 24) = byte;
        const uint32_t value = Format<uint32_t>(35);
        At(block, 24) = 0xEE;
        Store<uint32_t>(35, value);
        EXPECT_EQ(At(block, 24), byte);
    }
}

TEST_F(Type5ItemTest, SingleBitsUnderTheirMasks) {
    const struct {
        uint32_t id;
        uint32_t address;
        uint8_t mask;
    } bits[] = {{3, 15, 0x08},  {9, 23, 0x80},  {10, 23, 0x08}, {11, 23, 0x02}, {12, 23, 0x04},
                {14, 23, 0x10}, {15, 23, 0x01}, {19, 15, 0x01}, {20, 22, 0x80}, {21, 22, 0x10},
                {26, 15, 0x10}, {30, 36, 0x01}, {33, 15, 0x80}, {36, 15, 0x04}, {38, 15, 0x02}};
    for (const auto& b : bits) {
        SCOPED_TRACE(b.id);
        At(block, b.address) = b.mask;
        EXPECT_EQ(Format<uint32_t>(b.id), 1u);
        At(block, b.address) = static_cast<uint8_t>(~b.mask);
        EXPECT_EQ(Format<uint32_t>(b.id), 0u);
        Store<uint32_t>(b.id, 1);
        EXPECT_EQ(At(block, b.address), 0xFF) << "the other bits stay";
        Store<uint32_t>(b.id, 0);
        EXPECT_EQ(At(block, b.address), static_cast<uint8_t>(~b.mask));
        At(block, b.address) = 0;
    }
}

TEST_F(Type5ItemTest, ModeUnitAndTwoBitValue) {
    // Item 6: 1 when its bit is clear, 2 when set; 2 stores the bit, 1 clears it.
    At(block, 17) = 0xF0;
    EXPECT_EQ(Format<uint16_t>(6), 1);
    Store<uint16_t>(6, 2);
    EXPECT_EQ(At(block, 17), 0xF1);
    EXPECT_EQ(Format<uint16_t>(6), 2);
    Store<uint16_t>(6, 1);
    EXPECT_EQ(At(block, 17), 0xF0);

    // Item 43: set is 1 (Celsius), clear is 2 (Fahrenheit); any value but 2 writes the whole byte as 1.
    At(block, 18) = 0x01;
    EXPECT_EQ(Format<uint16_t>(43), 1);
    At(block, 18) = 0xFE;
    EXPECT_EQ(Format<uint16_t>(43), 2);
    Store<uint16_t>(43, 8);
    EXPECT_EQ(At(block, 18), 0x01) << "Kelvin stores Celsius";
    Store<uint16_t>(43, 2);
    EXPECT_EQ(At(block, 18), 0x00);
    Store<uint16_t>(43, 1);
    EXPECT_EQ(At(block, 18), 0x01);

    // Item 13: bits 5 and 6 as 0 to 3; a store keeps the other bits and takes the value's low two bits.
    for (uint16_t value = 0; value < 4; ++value) {
        At(block, 23) = static_cast<uint8_t>(0x9F | value << 5);
        EXPECT_EQ(Format<uint16_t>(13), value);
        At(block, 23) = 0x9F;
        Store<uint16_t>(13, static_cast<uint16_t>(value | 4));
        EXPECT_EQ(At(block, 23), 0x9F | value << 5);
    }
}

TEST_F(Type5ItemTest, TextsOfEveryWidth) {
    const struct {
        uint32_t id;
        uint32_t selector;
        uint32_t address;
        uint32_t length;
    } texts[] = {{1, 0, 82, 16},   {7, 0, 50, 32},   {31, 0, 38, 12}, {44, 0, 98, 25},
                 {44, 1, 123, 25}, {44, 2, 148, 25}, {44, 3, 173, 25}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.address);
        block = ConfigBlock('#');
        // A text that fills the item comes out whole with its terminator: the caller's buffer needs length + 1.
        const std::unique_ptr<char[]> out(new char[t.length + 1]);
        std::memset(out.get(), 'x', t.length + 1);
        ASSERT_EQ(model.FormatItem(out.get(), block, t.id, t.selector), 1u);
        EXPECT_EQ(std::string(out.get()), std::string(t.length, '#'));
        EXPECT_EQ(model.ItemText(block, t.id, t.selector), std::string(t.length, '#'));

        // A shorter text is terminated; the bytes behind the terminator stay.
        EXPECT_EQ(model.StoreItem(block, "abc", t.id, t.selector), 1u);
        EXPECT_EQ(BytesAt(block, t.address, 5), (Bytes{'a', 'b', 'c', 0, '#'}));
        EXPECT_EQ(Text(t.id, t.selector), "abc");
        // A longer one is cut at the item's end; the next item keeps its bytes.
        const std::string longer(t.length + 8, 'z');
        EXPECT_EQ(model.StoreItem(block, longer.c_str(), t.id, t.selector), 1u);
        EXPECT_EQ(Text(t.id, t.selector), std::string(t.length, 'z'));
        EXPECT_EQ(At(block, t.address + t.length), '#');
        EXPECT_EQ(At(block, t.address - 1), '#');
    }
    EXPECT_EQ(model.ItemText(block, 2), "") << "not a text";
    EXPECT_EQ(model.ItemText(block, 44, 4), "") << "no fifth user text";
}

TEST_F(Type5ItemTest, SerialTextOutAndBack) {
    const struct {
        const char* bytes;
        const char* text;
    } serials[] = {
        {"52 17 03 98", "5217-398"},
        {"00 00 00 00", "0000-000"},
        {"AB CD 0E F0", "ABCD-EF0"},
        // A third byte from 0x10 gives two digits, and the nine characters read back to the same bytes.
        {"52 17 13 98", "5217-1398"},
        {"FF FF FF FF", "FFFF-FFFF"},
    };
    for (const auto& s : serials) {
        SCOPED_TRACE(s.text);
        PutBytes(block, 0, Hex(s.bytes));
        EXPECT_EQ(Text(40), s.text);
        EXPECT_EQ(model.ItemText(block, 40), s.text);
        PutBytes(block, 0, Hex("11 11 11 11"));
        EXPECT_EQ(model.StoreItem(block, s.text, 40, 0), 1u);
        EXPECT_EQ(BytesAt(block, 0, 5), Hex(std::string(s.bytes) + " 00"));
    }
    // A decimal digit in the fifth place is the third byte's high digit; a character that is no hexadecimal
    // digit counts as all ones.
    const struct {
        const char* text;
        const char* bytes;
    } stores[] = {{"52170398", "52 17 03 98"},
                  {"52171398", "52 17 13 98"},
                  {"5217x398", "52 17 03 98"},
                  {"G2a7-398", "F2 F7 03 98"}};
    for (const auto& s : stores) {
        EXPECT_EQ(model.StoreItem(block, s.text, 40, 0), 1u) << s.text;
        EXPECT_EQ(BytesAt(block, 0, 4), Hex(s.bytes)) << s.text;
    }
    // Fewer than eight characters are no serial number: nothing is read past the text or written.
    PutBytes(block, 0, Hex("01 02 03 04"));
    for (const char* text : {"", "5217", "5217-39"}) {
        EXPECT_EQ(model.StoreItem(block, text, 40, 0), 0u) << text;
        EXPECT_EQ(BytesAt(block, 0, 4), Hex("01 02 03 04")) << text;
    }
}

// Item 24 (the product's, in the second configuration) is a single byte; items 4 and 42 are regions, never values.
TEST_F(Type5ItemTest, ProductItems) {
    ByteBuffer second = SecondConfigBlock();
    At(second, SeriesModel::kOptionAddress) = 0x03;
    alignas(8) char out[Type5SeriesModel::kItemOutCapacity] = {};
    ASSERT_EQ(model.FormatItem(out, second, 24, 0), 1u);
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x03);
    EXPECT_EQ(model.Item<uint8_t>(second, 24), uint8_t{3});
    const uint16_t option = 0x0102;
    EXPECT_EQ(model.StoreItem(second, &option, 24, 0), 1u);
    EXPECT_EQ(At(second, SeriesModel::kOptionAddress), 0x02);
    EXPECT_EQ(At(second, SeriesModel::kOptionAddress + 1), 0x00);
    EXPECT_EQ(model.FormatItem(out, block, 24, 0), 0u) << "not in the configuration block";

    record->errorCode = 0;
    const uint32_t value = 1;
    for (const uint32_t id : {4u, 42u}) {
        InfoItem item;
        EXPECT_TRUE(model.GetItem(item, id, 0)) << id;
        ByteBuffer& holder = id == 4 ? block : second;
        EXPECT_EQ(model.HasItem(holder, id, 0), 1u) << id;
        EXPECT_EQ(model.FormatItem(out, holder, id, 0), 0u) << id;
        EXPECT_EQ(model.FormatItem(nullptr, holder, id, 0), 0u) << id;
        EXPECT_EQ(model.StoreItem(holder, &value, id, 0), 0u) << id;
    }
    EXPECT_EQ(record->errorCode, 0u) << "answered 0 without a code";
}

// An item is read or written only where the block holds all of it: the right area, the whole item inside the
// block's region and its data, behind the block's prefix.
TEST_F(Type5ItemTest, BlocksThatHoldAnItemOnlyInPart) {
    // Behind a read reply's five echo bytes.
    ByteBuffer echoed = ConfigBlock(0, Type5SeriesModel::kEchoLength);
    PutBytes(echoed, 198, Hex("00 22 01 00"));
    EXPECT_EQ(model.Item<uint32_t>(echoed, 29), 0x12200u);
    EXPECT_EQ(echoed.Data()[0], 0xEE);

    // Item 7 is 50-81: a block from 60 holds its end, one to 70 its start. Neither reads or writes it.
    ByteBuffer tail = AreaBlock(Type5SeriesModel::kAreaConfig, 60, 40, '#');
    ByteBuffer head = AreaBlock(Type5SeriesModel::kAreaConfig, 0, 70, '#');
    const std::string text(32, 'q');
    for (ByteBuffer* part : {&tail, &head}) {
        char out[Type5SeriesModel::kItemOutCapacity + 1] = {};
        EXPECT_EQ(model.FormatItem(out, *part, 7, 0), 0u);
        EXPECT_EQ(model.StoreItem(*part, text.c_str(), 7, 0), 0u);
        EXPECT_EQ(Data(*part), Bytes(part->Length(), '#')) << "nothing written";
    }
    // HasItem asks only where the item starts.
    EXPECT_EQ(model.HasItem(head, 7, 0), 1u);
    EXPECT_EQ(model.HasItem(tail, 7, 0), 0u);
    EXPECT_EQ(model.HasItem(tail, 29, 0), 0u) << "198 lies past the block";
    // The region says 202 bytes but the data holds 150: the items beyond the data are refused.
    ByteBuffer cut = ConfigBlock();
    cut.SetLength(150);
    EXPECT_EQ(model.FormatItem(nullptr, cut, 29, 0), 0u);
    EXPECT_EQ(model.FormatItem(nullptr, cut, 7, 0), 1u);
    // Another area, or a block without data.
    ByteBuffer other = ConfigBlock();
    other.areaKind = Type5SeriesModel::kAreaLog;
    EXPECT_EQ(model.FormatItem(nullptr, other, 29, 0), 0u);
    EXPECT_EQ(model.HasItem(other, 29, 0), 0u);
    ByteBuffer empty;
    empty.areaKind = Type5SeriesModel::kAreaConfig;
    empty.regionLength = Type5SeriesModel::kConfigLength;
    EXPECT_EQ(model.FormatItem(nullptr, empty, 29, 0), 0u);
    // A null output or value only asks.
    EXPECT_EQ(model.FormatItem(nullptr, block, 29, 0), 1u);
    block = ConfigBlock(0x33);
    EXPECT_EQ(model.StoreItem(block, nullptr, 29, 0), 1u);
    EXPECT_EQ(Data(block), Bytes(Type5SeriesModel::kConfigLength, 0x33));
    EXPECT_EQ(model.FormatItem(nullptr, block, 45, 0), 0u);
    EXPECT_FALSE(model.Item<uint16_t>(block, 100).has_value());
}

} // namespace
} // namespace kx::type5test
