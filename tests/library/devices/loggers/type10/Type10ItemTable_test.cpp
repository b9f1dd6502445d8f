/*
 * Checks how a type-10 model turns an item id and a channel into a place in the logger's
 * configuration memory, and how values travel between that place and the caller. GetItem finds the
 * place, HasItem tells whether a block covers it, FormatItem converts the bytes into the caller's
 * buffer and StoreItem converts a value back. The fixture's tests work on one model and one block,
 * and stores stay in the block, so the order of steps inside a test matters. Expected bytes are
 * written out by hand instead of being computed, so an error shared by reading and writing still
 * shows.
 */
#include "tests/library/devices/loggers/type10/Type10ModelTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

// The type-10 model's item table: the places of the items, their values out of a configuration block by kind
// and back, the packed date and the tag time bytes.
namespace kx::type10test {
namespace {

// GoogleTest builds a new fixture object for each test, so bytes stored in the block or a version
// set on the model do not reach the next test.
class Type10ItemTest : public ::testing::Test {
protected:
    // Major version 2 is needed here: items 6, 7, 38 and 39 are refused on version 1.
    Type10ItemTest() { model.SetVersion(2, 0); }

    // The item's value as FormatItem writes it, as T.
    template <typename T> T Format(uint32_t id, uint32_t channel = 0) {
        // One zero byte beyond the capacity keeps a text terminated even if it fills the buffer.
        alignas(8) char out[Type10Model::kItemOutCapacity + 1] = {};
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_EQ(model.FormatItem(out, block, id, channel), 1u) << "item " << id;
        // T has to match the item's kind. The buffer starts zeroed, so too wide a T would pick up
        // zero bytes and could hide a wrong width.
        T value{};
        std::memcpy(&value, out, sizeof value);
        return value;
    }
    std::string Text(uint32_t id, uint32_t channel = 0) {
        char out[Type10Model::kItemOutCapacity + 1] = {};
        EXPECT_EQ(model.FormatItem(out, block, id, channel), 1u) << "item " << id;
        return out;
    }

    // Members are built in this order and destroyed in reverse: the model takes the record's
    // pointer in its initializer, so the record has to come first and outlive it.
    ScopedConnection record;
    Type10Model model{record.get()};
    ByteBuffer block = ConfigBlock();
};

// The mask names the bits of the byte that belong to the item; 0xFF stands for whole bytes, also
// for items longer than one byte.
struct PlaceCase {
    uint32_t id;
    uint32_t channel;
    uint32_t address;
    uint32_t length;
    uint8_t mask;
};

// A channel's place is the first channel's plus a step that differs by item: item 2 moves by 14
// (59, 73, 87), item 34 by 6, item 12 by 1, and item 43 runs downwards (200, 192, 184). Items 41
// and 42 stay on one byte and change the mask instead.
TEST_F(Type10ItemTest, PlacesOfTheItems) {
    // clang-format off
    const PlaceCase cases[] = {
        {0, 0, 209, 47, 0xFF},  {1, 0, 208, 1, 0xFF},   {5, 0, 0, 768, 0xFF},  {6, 0, 112, 4, 0xFF},
        {7, 0, 116, 4, 0xFF},   {8, 0, 12, 1, 0xFF},    {9, 0, 13, 1, 0xFF},   {10, 0, 29, 1, 0xFF},
        {11, 0, 16, 1, 0xFF},   {13, 0, 34, 2, 0xFF},   {14, 0, 46, 2, 0xFF},  {15, 0, 128, 1, 0x80},
        {16, 0, 160, 24, 0xFF}, {17, 0, 56, 1, 0xFF},   {21, 0, 36, 4, 0xFF},  {22, 0, 130, 1, 0x7F},
        {23, 0, 130, 1, 0x80},  {24, 0, 19, 1, 0xFF},   {25, 0, 18, 1, 0xFF},  {26, 0, 40, 1, 0xFF},
        {31, 0, 15, 1, 0xFF},   {32, 0, 23, 2, 0xFF},   {33, 0, 27, 2, 0xFF},  {37, 0, 152, 8, 0xFF},
        {38, 0, 124, 4, 0xFF},  {39, 0, 120, 4, 0xFF},  {40, 0, 128, 1, 0x40}, {44, 0, 8, 4, 0xFF},
        {45, 0, 20, 1, 0xFF},   {46, 0, 42, 4, 0xFF},   {48, 0, 128, 1, 0x20}, {49, 0, 131, 1, 0x80},
        {50, 0, 131, 1, 0x40},  {51, 0, 131, 1, 0x1F},  {53, 0, 128, 1, 0x0F},
        // Items that are not a channel's take any channel number.
        {16, 7, 160, 24, 0xFF},
        // Channel items, channels 0, 1, 2.
        {2, 0, 59, 1, 0xFF},    {2, 1, 73, 1, 0xFF},    {2, 2, 87, 1, 0xFF},
        {3, 0, 60, 1, 0xFF},    {3, 1, 74, 1, 0xFF},    {3, 2, 88, 1, 0xFF},
        {4, 0, 61, 1, 0xFF},    {4, 1, 75, 1, 0xFF},    {4, 2, 89, 1, 0xFF},
        {12, 0, 48, 1, 0xFF},   {12, 1, 49, 1, 0xFF},   {12, 2, 50, 1, 0xFF},
        {18, 0, 57, 1, 0xFF},   {18, 1, 71, 1, 0xFF},   {18, 2, 85, 1, 0xFF},
        {28, 0, 68, 2, 0xFF},   {28, 1, 82, 2, 0xFF},   {28, 2, 96, 2, 0xFF},
        {29, 0, 70, 1, 0xFF},   {29, 1, 84, 1, 0xFF},   {29, 2, 98, 1, 0xFF},
        {30, 0, 64, 2, 0xFF},   {30, 1, 78, 2, 0xFF},   {30, 2, 92, 2, 0xFF},
        {34, 0, 134, 2, 0xFF},  {34, 1, 140, 2, 0xFF},  {34, 2, 146, 2, 0xFF},
        {35, 0, 136, 2, 0xFF},  {35, 1, 142, 2, 0xFF},  {35, 2, 148, 2, 0xFF},
        {41, 0, 129, 1, 0x01},  {41, 1, 129, 1, 0x02},  {41, 2, 129, 1, 0x04},
        {42, 0, 17, 1, 0x05},   {42, 1, 17, 1, 0x02},   {42, 2, 17, 1, 0x08},
        {43, 0, 200, 8, 0xFF},  {43, 1, 192, 8, 0xFF},  {43, 2, 184, 8, 0xFF},
        {47, 0, 138, 2, 0xFF},  {47, 1, 144, 2, 0xFF},  {47, 2, 150, 2, 0xFF},
        {52, 0, 62, 2, 0xFF},   {52, 1, 76, 2, 0xFF},   {52, 2, 90, 2, 0xFF},
    };
    // clang-format on
    for (const PlaceCase& c : cases) {
        InfoItem item;
        // Fatal on failure, because the descriptor's fields mean nothing for an item that was
        // refused.
        ASSERT_TRUE(model.GetItem(item, c.id, c.channel)) << c.id << "/" << c.channel;
        EXPECT_EQ(item.areaKind, Type10Model::kAreaConfig) << c.id;
        EXPECT_EQ(item.address, c.address) << c.id << "/" << c.channel;
        EXPECT_EQ(item.length, c.length) << c.id;
        EXPECT_EQ(item.formatCode, c.mask) << c.id << "/" << c.channel;
        EXPECT_EQ(item.secondFormatCode, 0xFF) << c.id;
        EXPECT_EQ(item.flags, 0) << c.id;
    }
}

TEST_F(Type10ItemTest, IdsThatAreNotItemsAndChannelsBeyondTheThird) {
    const struct {
        uint32_t id;
        uint32_t channel;
        uint16_t major;
    } refused[] = {
        {19, 0, 2}, {20, 0, 2}, {27, 0, 2}, {36, 0, 2}, {54, 0, 2}, {0xFFFFFFFF, 0, 2}, // not items
        {2, 3, 2},  {43, 3, 2}, {52, 9, 2},                                             // a fourth channel
        {6, 0, 1},  {7, 0, 1},  {38, 0, 1}, {39, 0, 1},                                 // version 2 only
    };
    for (const auto& c : refused) {
        // Set on each pass, since the cases mix major versions. The minor number 3 shows that a
        // later 1.x does not open the version 2 items.
        model.SetVersion(c.major, 3);
        InfoItem item;
        // Filled with other values first, so that the checks below prove a reset and not just the
        // state of a fresh object.
        SetItemDescriptor(item, 9, 9, 9, 1, 1, true);
        EXPECT_FALSE(model.GetItem(item, c.id, c.channel)) << c.id << "/" << c.channel << " on " << c.major;
        EXPECT_EQ(item.areaKind, 0u) << "the descriptor is reset first";
        EXPECT_EQ(item.address, 0u);
        EXPECT_EQ(item.length, 0u);
        EXPECT_EQ(item.formatCode, 0xFF);
        EXPECT_EQ(item.secondFormatCode, 0xFF);
        EXPECT_EQ(item.flags, 0);
        EXPECT_EQ(model.HasItem(block, c.id, c.channel), 0u);
        EXPECT_EQ(model.FormatItem(nullptr, block, c.id, c.channel), 0u);
        // A real value is passed because a null one asks StoreItem for a check of the item alone.
        const uint32_t value = 1;
        EXPECT_EQ(model.StoreItem(block, &value, c.id, c.channel), 0u);
    }
}

TEST_F(Type10ItemTest, ABlockHoldsTheItemsThatStartInIt) {
    // The second configuration piece, 192 to 383, behind a 9-byte frame head as a memory read's reply has.
    ByteBuffer piece = ConfigBlock(192, 192, 0x20, 9);
    EXPECT_EQ(model.HasItem(piece, 43, 1), 1u) << "at 192, its first byte";
    EXPECT_EQ(model.HasItem(piece, 1, 0), 1u);
    EXPECT_EQ(model.HasItem(piece, 0, 0), 1u);
    // This text takes 184 to 191 and ends right before the block, while channel 1's starts on the
    // block's first byte.
    EXPECT_EQ(model.HasItem(piece, 43, 2), 0u) << "at 184, before the block";
    EXPECT_EQ(model.HasItem(piece, 16, 0), 0u);
    // Only the start counts: item 5 runs over 0 to 767 and so overlaps the piece, yet it is not in
    // it.
    EXPECT_EQ(model.HasItem(piece, 5, 0), 0u) << "the whole memory starts at 0";
    // The address is the logger's own. 208 lies 16 bytes into the piece, which is 25 bytes into
    // the data once the 9 bytes of the head are added.
    At(piece, 208) = 0x01;
    char out[4] = {};
    ASSERT_EQ(model.FormatItem(out, piece, 1, 0), 1u) << "read behind the frame head";
    EXPECT_EQ(out[0], 1);

    ByteBuffer readings = ConfigBlock(0, 768);
    readings.areaKind = Type10Model::kAreaReadings;
    EXPECT_EQ(model.HasItem(readings, 1, 0), 0u) << "another area kind";

    // An item whose first byte lies in the block but whose last one the data does not hold is placed, yet
    // gives no value and takes none.
    ByteBuffer cut = ConfigBlock(0, 162);
    // The region claims 192 bytes while the data holds 162. Item 16 takes 160 to 183, so it fits
    // the claimed region but has just two of its 24 bytes present.
    cut.regionLength = 192;
    EXPECT_EQ(model.HasItem(cut, 16, 0), 1u);
    EXPECT_EQ(model.FormatItem(nullptr, cut, 16, 0), 0u);
    EXPECT_EQ(model.StoreItem(cut, "text", 16, 0), 0u);
    // The refused store must not lengthen the data to make room.
    EXPECT_EQ(cut.Length(), 162u);
}

// Numbers lie in the block with the high byte first and come out in the host's order. The bytes
// are all placed before the first read, so items that share a byte, such as 15, 40, 48 and 53, are
// also checked against each other.
TEST_F(Type10ItemTest, ValuesByKind) {
    PutBytes(block, 59, {0xA5});                    // item 2 channel 0
    PutBytes(block, 74, {0x7F});                    // item 3 channel 1
    PutBytes(block, 112, {0x04, 0xD3, 0xF6, 0x40}); // item 6: 81000000
    PutBytes(block, 116, {0xFF, 0xFF, 0xFF, 0xFE}); // item 7
    PutBytes(block, 12, {0x2C});                    // item 8
    PutBytes(block, 34, {0x12, 0x34});              // item 13
    PutBytes(block, 46, {0xAB, 0xCD});              // item 14
    PutBytes(block, 128, {0xE3});                   // items 15, 40, 48 set; 53 = 3
    PutBytes(block, 130, {0xC5});                   // item 22 = 0x45, item 23 set
    PutBytes(block, 131, {0x7E});                   // 49 clear, 50 set, 51 = 0x1E with bit 5: -2
    PutBytes(block, 68, {0x04, 0x00});              // item 28 channel 0: 1024
    PutBytes(block, 92, {0xFF, 0x38});              // item 30 channel 2
    PutBytes(block, 134, {0xFF, 0x9C});             // item 34 channel 0: -10.0
    PutBytes(block, 150, {0x03, 0xE8});             // item 47 channel 2: 100.0
    PutBytes(block, 17, {0x04});                    // item 42: channel 0 by bit 2 only
    PutBytes(block, 129, {0x06});                   // item 41: channels 1 and 2
    PutBytes(block, 8, {0x05, 0x1A, 0x2B, 0x3C});   // item 44
    PutBytes(block, 70, {0x99});                    // item 29
    PutBytes(block, 29, {0x06});                    // item 10

    // The type read follows the item's kind, not its length in the block: items 2 and 3 both take
    // one byte there, but are read as one byte and as two.
    EXPECT_EQ(Format<uint8_t>(2, 0), 0xA5);
    EXPECT_EQ(Format<uint8_t>(10), 6);
    EXPECT_EQ(Format<uint16_t>(3, 1), 0x7F);
    EXPECT_EQ(Format<uint16_t>(8), 0x2C);
    EXPECT_EQ(Format<uint16_t>(29, 0), 0x99);
    EXPECT_EQ(Format<uint16_t>(22), 0x45);
    EXPECT_EQ(Format<uint16_t>(53), 3);
    EXPECT_EQ(Format<uint32_t>(6), 81000000u);
    EXPECT_EQ(Format<uint32_t>(7), 0xFFFFFFFEu);
    EXPECT_EQ(Format<uint32_t>(13), 0x1234u);
    EXPECT_EQ(Format<uint32_t>(28, 0), 1024u);
    EXPECT_EQ(Format<uint16_t>(14), 0xABCD);
    EXPECT_EQ(Format<uint16_t>(30, 2), 0xFF38);
    // A switch gives 0 or 1 and not its masked bits: item 15 is bit 7, and 0xE3 & 0x80 comes out
    // as 1.
    EXPECT_EQ(Format<uint32_t>(15), 1u);
    EXPECT_EQ(Format<uint32_t>(23), 1u);
    EXPECT_EQ(Format<uint32_t>(40), 1u);
    EXPECT_EQ(Format<uint32_t>(49), 0u);
    EXPECT_EQ(Format<uint32_t>(50), 1u);
    EXPECT_EQ(Format<uint32_t>(42, 0), 1u) << "either of the two bits of channel 0";
    EXPECT_EQ(Format<uint32_t>(42, 1), 0u);
    EXPECT_EQ(Format<uint32_t>(41, 0), 0u);
    EXPECT_EQ(Format<uint32_t>(41, 1), 1u);
    EXPECT_EQ(Format<uint32_t>(41, 2), 1u);
    // This bit comes out as a unit code, 2 when set and 1 when clear, unlike the plain switches.
    EXPECT_EQ(Format<uint16_t>(48), 2) << "Fahrenheit";
    // The place's mask is 0x1F, but the sign sits in bit 5 above it. The low six bits of 0x7E are
    // 0x3E, which is 62 - 64 = -2.
    EXPECT_EQ(Format<int16_t>(51), -2);
    // Signed tenths: 0xFF9C is -100 and gives -10.0, and 0x03E8 is 1000 and gives 100.0. Item 30
    // above has a similar pattern but stays a raw 16-bit number.
    EXPECT_DOUBLE_EQ(Format<double>(34, 0), -10.0);
    EXPECT_DOUBLE_EQ(Format<double>(47, 2), 100.0);
    EXPECT_EQ(Text(44), "051A-2B3C");
    // A first byte of 5 gave two digits, "05"; 255 needs three, so the text grows from nine to ten
    // characters and a buffer for it has to allow for that.
    PutBytes(block, 8, {0xFF, 0x00, 0x0A, 0xB0});
    EXPECT_EQ(Text(44), "25500-0AB0") << "the first byte in decimal";

    PutBytes(block, 128, {0x00});
    EXPECT_EQ(Format<uint16_t>(48), 1) << "Celsius";
    alignas(8) char out[Type10Model::kItemOutCapacity + 1] = {};
    // Items 5 and 0 are copied as raw bytes, so the buffer has to take 768 of them.
    ASSERT_EQ(model.FormatItem(out, block, 5, 0), 1u);
    EXPECT_EQ(std::memcmp(out, block.Data(), 768), 0) << "item 5: the whole memory";
    ASSERT_EQ(model.FormatItem(out, block, 0, 0), 1u);
    EXPECT_EQ(std::memcmp(out, block.Data() + 209, 47), 0);
}

// Only blanks at the end are dropped; the one inside "Cold room" stays.
TEST_F(Type10ItemTest, TextsLoseTheirTrailingBlanks) {
    PutBytes(block, 160, Bytes(24, ' '));
    PutBytes(block, 160, {'C', 'o', 'l', 'd', ' ', 'r', 'o', 'o', 'm'});
    EXPECT_EQ(Text(16), "Cold room");
    PutBytes(block, 152, Bytes(8, ' '));
    EXPECT_EQ(Text(37), "") << "blanks only";
    // The two texts lie next to each other with no zero between them. A read that did not stop
    // after eight bytes would run from channel 2's text into channel 1's.
    PutBytes(block, 184, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
    PutBytes(block, 192, {'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'});
    EXPECT_EQ(Text(43, 2), "ABCDEFGH") << "a full text is cut at its length";
    EXPECT_EQ(model.ItemText(block, 43, 1), "IJKLMNOP");
    // ItemText has no separate failure result: a refused channel, an item that is no text and a
    // blank text all give an empty string.
    EXPECT_EQ(model.ItemText(block, 43, 3), "");
    EXPECT_EQ(model.ItemText(block, 13, 0), "") << "not a text item";
}

TEST_F(Type10ItemTest, StoresByKind) {
    // The value goes in as an untyped address, so its type has to be as wide as the item's kind
    // reads. That is why the calls below spell out their integer types.
    const auto store = [&](uint32_t id, const auto& value, uint32_t channel = 0) {
        EXPECT_EQ(model.StoreItem(block, &value, id, channel), 1u) << "item " << id;
    };
    store(2, uint16_t{0x1234}, 1); // the low byte
    EXPECT_EQ(BytesAt(block, 73, 1), Bytes({0x34}));
    store(22, uint16_t{0x0101}); // masked into bits 0-6
    // Bit 7 is item 23. It is set beforehand so that a store of item 22 that touched it would
    // show: 0x80 kept plus 0x7F gives 0xFF.
    PutBytes(block, 130, {0x80});
    store(22, uint16_t{0x7F});
    EXPECT_EQ(BytesAt(block, 130, 1), Bytes({0xFF}));
    store(53, uint16_t{0x15}); // four bits kept of 0x15, the rest of the byte stays
    // The upper four bits start set, so the result shows both halves: 0x15 & 0x0F is 5, and 0xF0
    // stays around it.
    PutBytes(block, 128, {0xF0});
    store(53, uint16_t{0x15});
    EXPECT_EQ(BytesAt(block, 128, 1), Bytes({0xF5}));
    store(6, uint32_t{81000000});
    EXPECT_EQ(BytesAt(block, 112, 4), Bytes({0x04, 0xD3, 0xF6, 0x40}));
    // Too large a number loses its high bits and is not held at the maximum: 0x12345 leaves
    // 0x2345. The tenths and the time zone behave differently.
    store(13, uint32_t{0x12345});
    EXPECT_EQ(BytesAt(block, 34, 2), Bytes({0x23, 0x45}));
    store(52, uint16_t{0xFFFF}, 2);
    EXPECT_EQ(BytesAt(block, 90, 2), Bytes({0xFF, 0xFF}));
    store(14, uint16_t{0x0182}); // both bytes, read back as stored
    EXPECT_EQ(BytesAt(block, 46, 2), Bytes({0x01, 0x82}));
    EXPECT_EQ(Format<uint16_t>(14), 0x0182);
    store(1, uint8_t{1});
    EXPECT_EQ(BytesAt(block, 208, 1), Bytes({1}));
    store(12, uint8_t{240}, 2);
    EXPECT_EQ(BytesAt(block, 50, 1), Bytes({240}));
    // Both switches start set. Storing 0 clears bit 7 alone, and 7 counts as on for bit 6 without
    // spilling into other bits.
    PutBytes(block, 131, {0xFF});
    store(49, uint32_t{0});
    store(50, uint32_t{7});
    EXPECT_EQ(BytesAt(block, 131, 1), Bytes({0x7F}));

    // Item 42 of channel 0 is two bits: 1 sets bit 0 and clears bit 2; reading gives 1 for either.
    PutBytes(block, 17, {0x04});
    store(42, uint32_t{1});
    EXPECT_EQ(BytesAt(block, 17, 1), Bytes({0x01}));
    // The channels share byte 17, so storing channel 2's bit, 0x08, must keep channel 0's 0x01;
    // clearing channel 0 next must in turn keep 0x08.
    store(42, uint32_t{1}, 2);
    EXPECT_EQ(BytesAt(block, 17, 1), Bytes({0x09}));
    store(42, uint32_t{0}, 0);
    EXPECT_EQ(BytesAt(block, 17, 1), Bytes({0x08}));

    // Scale: 2 sets the bit, anything else clears it.
    store(48, uint16_t{2});
    EXPECT_EQ(Format<uint16_t>(48), 2);
    store(48, uint16_t{8});
    EXPECT_EQ(Format<uint16_t>(48), 1);
}

TEST_F(Type10ItemTest, TextStoresStopAtTheItemsLength) {
    // The filler shows which bytes a store leaves alone: after the zero the old ones remain, and
    // reading has to stop at that zero.
    PutBytes(block, 152, Bytes(8, 'x'));
    EXPECT_EQ(model.StoreItem(block, "abc", 37, 0), 1u);
    EXPECT_EQ(BytesAt(block, 152, 8), Bytes({'a', 'b', 'c', 0, 'x', 'x', 'x', 'x'})) << "a zero follows a short text";
    EXPECT_EQ(Text(37), "abc");
    PutBytes(block, 160, Bytes(2, 'y'));
    // Ten characters are cut to the item's eight without an error. A full text has no closing zero
    // in the block.
    EXPECT_EQ(model.StoreItem(block, "ABCDEFGHIJ", 43, 1), 1u);
    EXPECT_EQ(BytesAt(block, 192, 8), Bytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
    EXPECT_EQ(BytesAt(block, 160, 2), Bytes({'y', 'y'})) << "nothing past the item";
}

TEST_F(Type10ItemTest, TenthsRoundHalfAwayFromZeroAndSaturate) {
    // The value times ten is rounded, then held within a signed 16-bit number. 12.34 gives 123, or
    // 0x007B; -0.05 gives -0.5, which rounds to -1, or 0xFFFF; 3276.8 would be 32768 and is held
    // at 32767. -3276.8 still fits exactly.
    const struct {
        double value;
        Bytes stored;
    } cases[] = {
        {0.0, {0x00, 0x00}},     {12.34, {0x00, 0x7B}}, {-0.05, {0xFF, 0xFF}},
        {0.05, {0x00, 0x01}},    {-10.0, {0xFF, 0x9C}}, {3276.7, {0x7F, 0xFF}},
        {3276.8, {0x7F, 0xFF}},  {1e9, {0x7F, 0xFF}},   {-3276.8, {0x80, 0x00}},
        {-3276.9, {0x80, 0x00}}, {-1e12, {0x80, 0x00}}, {std::numeric_limits<double>::infinity(), {0x7F, 0xFF}},
    };
    for (const auto& c : cases) {
        // A pattern that is none of the expected results, so a store that reports success but
        // writes nothing is caught.
        PutBytes(block, 136, {0x55, 0x55});
        EXPECT_EQ(model.StoreItem(block, &c.value, 35, 0), 1u) << c.value;
        EXPECT_EQ(BytesAt(block, 136, 2), c.stored) << c.value;
    }
    PutBytes(block, 136, {0x55, 0x55});
    // NaN compares false with both limits, so a range check alone does not catch it, and
    // converting it to an integer is undefined in C++. It has to be refused, with the old bytes
    // left in place.
    const double notANumber = std::nan("");
    EXPECT_EQ(model.StoreItem(block, &notANumber, 35, 0), 0u) << "no number to store";
    EXPECT_EQ(BytesAt(block, 136, 2), Bytes({0x55, 0x55}));
}

TEST_F(Type10ItemTest, TimeZoneIsSixBitTwosComplement) {
    // A negative zone is stored as 64 plus its value: -25 gives 39, or 0x27. Wrapping 40 round
    // would have given 40 - 64 = -24, a zone on the other side of zero.
    const struct {
        int16_t zone;
        uint8_t low6; // bits 0-5 after the store
        int16_t read;
    } cases[] = {
        {-1, 0x3F, -1},   {0, 0x00, 0},     {2, 0x02, 2},   {-2, 0x3E, -2}, {31, 0x1F, 31},
        {-32, 0x20, -32}, {-25, 0x27, -25}, {40, 0x1F, 31}, // beyond six bits: the nearest end, not wrapped round
        {-40, 0x20, -32},
    };
    for (const auto& c : cases) {
        // Bits 7 and 6 are items 49 and 50 and start set, so a zone store that cleared them would
        // show.
        PutBytes(block, 131, {0xC0});
        EXPECT_EQ(model.StoreItem(block, &c.zone, 51, 0), 1u);
        EXPECT_EQ(At(block, 131), 0xC0 | c.low6) << c.zone << ": the top two bits stay";
        EXPECT_EQ(Format<int16_t>(51), c.read) << c.zone;
    }
}

TEST_F(Type10ItemTest, ItemsKeptByTheLoggerAreAcceptedAndNotWritten) {
    const ByteBuffer before = block;
    // One date serves for items of different kinds, since the value is not stored for any of these
    // four.
    const Type10Date date{2030, 1, 2, 3, 4, 5};
    for (const uint32_t id : {21u, 29u, 44u, 46u}) {
        EXPECT_EQ(model.StoreItem(block, &date, id, 0), 1u) << id;
    }
    EXPECT_EQ(Data(block), Data(before));
    const uint8_t code = 3;
    // Unlike the four items above, this one reports 0, so a caller can tell the refusal from a
    // store that was accepted and ignored.
    EXPECT_EQ(model.StoreItem(block, &code, 10, 0), 0u) << "the memory size code is not written";
    EXPECT_EQ(model.StoreItem(block, nullptr, 16, 0), 1u) << "a null value only checks the item";
    EXPECT_EQ(Data(block), Data(before));
}

TEST_F(Type10ItemTest, PackedDateBothWays) {
    // 2023-11-25 13:47:09: year 23 in bits 31-26, month 11, day 25, hour 13, minute 47, second 9.
    const Type10Date date{2023, 11, 25, 13, 47, 9};
    // The widths 6, 4, 5, 5, 6 and 6 fill 32 bits, written high byte first: 010111 1011 11001
    // 01101 101111 001001 regroups to 5E F2 DB C9. The year counts from 2000.
    const Bytes packed = {0x5E, 0xF2, 0xDB, 0xC9};
    uint8_t bytes[4] = {};
    Type10Model::PackDate(date, bytes);
    EXPECT_EQ(Bytes(bytes, bytes + 4), packed);
    EXPECT_EQ(Type10Model::UnpackDate(packed.data()), date);

    // Through the items: 38 takes a date, 21, 38 and 46 give one.
    EXPECT_EQ(model.StoreItem(block, &date, 38, 0), 1u);
    EXPECT_EQ(BytesAt(block, 124, 4), packed);
    EXPECT_EQ(Format<Type10Date>(38), date);
    // Items 21 and 46 accept a store without writing it, so their bytes are put into the block
    // directly.
    PutBytes(block, 36, packed);
    EXPECT_EQ(Format<Type10Date>(21), date);
    // Unpacking does not check the calendar: all bits set give month 15 and second 63, so a caller
    // has to expect dates that do not exist.
    PutBytes(block, 42, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Format<Type10Date>(46), (Type10Date{2063, 15, 31, 31, 63, 63})) << "every field at its widest";

    // The extremes of the six-bit year and a field too wide for its bits, which is cut to them.
    const Type10Date first{2000, 1, 1, 0, 0, 0};
    Type10Model::PackDate(first, bytes);
    // Month 1 is bit 22 and day 1 is bit 17, together 0x00420000.
    EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes({0x00, 0x42, 0x00, 0x00}));
    Type10Model::PackDate(Type10Date{2001, 12, 31, 23, 59, 59}, bytes);
    EXPECT_EQ(Type10Model::UnpackDate(bytes), (Type10Date{2001, 12, 31, 23, 59, 59}));
    // 64 needs a seventh bit. Uncut, it would land on the lowest bit of the hour and turn 0:00
    // into 1:00.
    Type10Model::PackDate(Type10Date{2000, 1, 1, 0, 64, 0}, bytes);
    EXPECT_EQ(Type10Model::UnpackDate(bytes), first) << "a minute of 64 does not spill into the hour";
}

// The bytes run from the smallest unit to the largest, in plain binary: quarter seconds, second,
// minute, hour, day, month, years since 2000. 750 ms is 3 quarters and 2024 is 24, or 0x18.
TEST(Type10TagTime, SevenBytesBothWays) {
    DateTimeValue time{};
    time.year = 2024;
    time.month = 2;
    time.day = 29;
    time.hour = 23;
    time.minute = 59;
    time.second = 58;
    time.milliseconds = 750;
    uint8_t bytes[7] = {};
    Type10Model::EncodeTagTime(time, bytes);
    EXPECT_EQ(Bytes(bytes, bytes + 7), Hex("03 3A 3B 17 1D 02 18"));
    // The round trip is exact because 750 is a whole number of quarters; 999 would come back as
    // 750.
    EXPECT_EQ(Type10Model::DecodeTagTime(bytes), time);
    time.milliseconds = 999;
    Type10Model::EncodeTagTime(time, bytes);
    EXPECT_EQ(bytes[0], 3) << "quarter seconds, truncated";
    // Years outside 2000 to 2255 are held at the nearest end. Cut to a byte instead, 1999 would
    // become 255 and 2300 would become 44, which reads as 2044.
    time.year = 1999;
    Type10Model::EncodeTagTime(time, bytes);
    EXPECT_EQ(bytes[6], 0) << "a year before 2000";
    time.year = 2300;
    Type10Model::EncodeTagTime(time, bytes);
    EXPECT_EQ(bytes[6], 255) << "the last year the byte holds";
}

} // namespace
} // namespace kx::type10test
