/*
 * Checks where the model places a type-4 logger's items in memory, and what it answers where an
 * item, channel or version has no place. The expected places stand in tables built from X (no
 * place), P (whole bytes) and M (bits of one byte). The table tests set a version and capacity
 * first, then ask GetItem through ExpectPlace. One model serves a whole test, so an answer left
 * over from the version before would show as a mismatch. The last two tests also put hand-made
 * memory blocks to HasItem.
 */
#include "tests/library/devices/loggers/type4/Type4ItemsTesting.h"

#include <gtest/gtest.h>

#include <string>

// The item table: every item on each of the six layouts, the second channel where it moves, the versions
// outside the layouts, and HasItem's block rules.
namespace kx::type4test {
namespace {

// An expected answer of GetItem. The mask is compared with the descriptor's formatCode, 255
// standing for whole bytes. A default Place is not present, and ExpectPlace then looks for the
// descriptor's reset values instead of the fields here.
struct Place {
    bool present = false;
    uint32_t address = 0;
    uint32_t length = 0;
    uint8_t mask = 255;
};

constexpr Place X{};
constexpr Place P(uint32_t address, uint32_t length = 1) {
    return Place{true, address, length, 255};
}
constexpr Place M(uint32_t address, uint8_t mask) {
    return Place{true, address, 1, mask};
}

// The order has to match the columns of Row::places: the test uses one index for both, so swapping
// two versions here would hold a layout to another's addresses.
constexpr Version kLayouts[6] = {V10, V11, V12, V13, V20, V21};

// One item on one channel. A channel 1 row repeats channel 0's place where the layout keeps a
// single copy: item 8 is byte 52 for both channels on 2.1, but bytes 53 and 57 on 2.0.
struct Row {
    uint32_t item;
    uint32_t channel;
    // For item 22 on 1.x address and length add up to 2048 (48 + 2000, 58 + 1990, 60 + 1988); on
    // 2.x the region starts at 96 and is as long as the capacity.
    Place places[6]; // 1.0, 1.1, 1.2, 1.3, 2.0, 2.1
};

// Item 22's length on 2.x is the readings capacity: these rows run with 4000.
constexpr uint32_t kCapacity = 4000;

// clang-format off
const Row kRows[] = {
    {0, 0, {M(17, 0x08), M(33, 0x08), M(34, 0x08), M(34, 0x08), M(52, 0x08), M(50, 0x08)}},
    {0, 1, {M(17, 0x08), M(33, 0x08), M(34, 0x08), M(34, 0x08), M(56, 0x08), M(50, 0x08)}},
    {1, 0, {X, X, X, M(35, 0xF0), X, M(51, 0xF0)}},
    {2, 0, {M(17, 0xF0), M(33, 0xF0), M(34, 0xF0), M(35, 0x0F), M(52, 0xF0), M(51, 0x0F)}},
    {2, 1, {M(17, 0xF0), M(33, 0xF0), M(34, 0xF0), M(35, 0x0F), M(56, 0xF0), M(51, 0x0F)}},
    {3, 0, {X, X, X, M(34, 0x10), X, M(50, 0x10)}},
    {4, 0, {X, X, X, M(34, 0x20), X, M(50, 0x20)}},
    {5, 0, {M(17, 0x04), M(33, 0x04), M(34, 0x04), M(34, 0x04), M(52, 0x04), M(50, 0x04)}},
    {5, 1, {M(17, 0x04), M(33, 0x04), M(34, 0x04), M(34, 0x04), M(56, 0x04), M(50, 0x04)}},
    {6, 0, {P(19), P(35), P(36), P(37), P(54), P(53)}},
    // channel 1's item 6 on 2.0 would share byte 64 with items 20 and 21: a one-channel logger has none
    {6, 1, {P(19), P(35), P(36), P(37), X, P(53)}},
    {7, 0, {M(17, 0x01), M(33, 0x01), M(34, 0x01), M(34, 0x01), M(52, 0x01), M(50, 0x01)}},
    {7, 1, {M(17, 0x01), M(33, 0x01), M(34, 0x01), M(34, 0x01), M(56, 0x01), M(50, 0x01)}},
    {8, 0, {P(18), P(34), P(35), P(36), P(53), P(52)}},
    {8, 1, {P(18), P(34), P(35), P(36), P(57), P(52)}},
    {9, 0, {M(17, 0x02), M(33, 0x02), M(34, 0x02), M(34, 0x02), M(52, 0x02), M(50, 0x02)}},
    {9, 1, {M(17, 0x02), M(33, 0x02), M(34, 0x02), M(34, 0x02), M(56, 0x02), M(50, 0x02)}},
    {10, 0, {P(0, 48), P(0, 48), P(0, 58), P(0, 60), P(0, 96), P(0, 96)}},
    {11, 0, {X, X, X, M(51, 0x07), M(58, 0x07), M(58, 0x07)}},
    {12, 0, {M(16, 0x0F), M(32, 0x0F), M(32, 0x0F), M(32, 0x0F), M(48, 0x0F), M(48, 0x0F)}},
    {12, 1, {M(16, 0xF0), M(32, 0xF0), M(32, 0xF0), M(32, 0xF0), M(48, 0xF0), M(48, 0xF0)}},
    {13, 0, {P(7, 2), P(23, 2), P(23, 2), P(23, 2), P(39, 2), P(39, 2)}},
    {14, 0, {P(21, 2), P(37, 2), P(38, 2), P(39, 2), P(60, 2), P(60, 2)}},
    {15, 0, {M(23, 0x40), M(39, 0x40), M(40, 0x40), M(41, 0x40), M(65, 0x40), M(65, 0x40)}},
    {16, 0, {P(32, 16), P(0, 16), P(0, 16), P(0, 16), P(16, 16), P(16, 16)}},
    {17, 0, {M(23, 0x80), M(39, 0x80), M(40, 0x80), M(41, 0x80), M(65, 0x80), M(65, 0x80)}},
    {18, 0, {X, X, P(49, 8), P(52, 8), P(88, 8), P(88, 8)}},
    {19, 0, {P(9, 3), P(25, 3), P(25, 3), P(25, 3), P(41, 3), P(41, 3)}},
    {20, 0, {M(26, 0x7F), M(42, 0x7F), M(43, 0x7F), M(44, 0x7F), M(64, 0x7F), M(64, 0x7F)}},
    {21, 0, {M(26, 0x80), M(42, 0x80), M(43, 0x80), M(44, 0x80), M(64, 0x80), M(64, 0x80)}},
    {22, 0, {P(48, 2000), P(48, 2000), P(58, 1990), P(60, 1988), P(96, kCapacity), P(96, kCapacity)}},
    {23, 0, {P(4), P(20), P(20), P(20), P(36), P(36)}},
    {24, 0, {P(12), P(28), P(28), P(28), P(44), P(44)}},
    {25, 0, {P(5, 2), P(21, 2), P(21, 2), P(21, 2), P(37, 2), P(37, 2)}},
    {26, 0, {X, X, X, X, P(62, 2), P(62, 2)}},
    {27, 0, {P(27, 2), P(43, 2), P(44, 2), P(45, 2), P(68, 2), P(68, 2)}},
    // channel 1's low limit would share byte 73 with the time-zone items 38 to 40
    {27, 1, {P(27, 2), P(43, 2), P(44, 2), P(45, 2), X, X}},
    {28, 0, {P(29, 2), P(45, 2), P(46, 2), P(47, 2), P(70, 2), P(70, 2)}},
    {28, 1, {P(29, 2), P(45, 2), P(46, 2), P(47, 2), P(75, 2), P(75, 2)}},
    {29, 0, {X, X, X, X, X, X}},
    {30, 0, {X, X, X, X, X, X}},
    {31, 0, {P(24, 2), P(40, 2), P(41, 2), P(42, 2), P(66, 2), P(66, 2)}},
    {32, 0, {M(23, 0x20), M(39, 0x20), M(40, 0x20), M(41, 0x20), M(65, 0x20), M(65, 0x20)}},
    {33, 0, {P(0, 4), P(16, 4), P(16, 4), P(16, 4), P(32, 4), P(32, 4)}},
    {34, 0, {P(13, 3), P(29, 3), P(29, 3), P(29, 3), P(45, 3), P(45, 3)}},
    {35, 0, {X, X, P(33), P(33), P(49), P(49)}},
    {36, 0, {P(31), P(47), P(48), P(49), P(72), P(72)}},
    {36, 1, {P(31), P(47), P(48), P(49), P(77), P(77)}},
    {37, 0, {X, X, X, X, X, X}},
    {38, 0, {X, X, M(57, 0x80), M(50, 0x80), M(73, 0x80), M(73, 0x80)}},
    {39, 0, {X, X, M(57, 0x40), M(50, 0x40), M(73, 0x40), M(73, 0x40)}},
    {40, 0, {X, X, M(57, 0x1F), M(50, 0x1F), M(73, 0x1F), M(73, 0x1F)}},
    {41, 0, {M(23, 0x0F), M(39, 0x0F), M(40, 0x0F), M(41, 0x0F), M(65, 0x0F), M(65, 0x0F)}},
    {42, 0, {P(20), P(36), P(37), P(38), P(59), P(59)}},
    {43, 0, {X, X, X, X, X, X}},
    {200, 0, {X, X, X, X, X, X}},
};
// clang-format on

std::string Name(Version v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor);
}

// Asks for one item and compares the answer with the table. The ASSERT leaves only this function,
// so after a wrong presence the caller goes on with its next row, and the caller's trace tells
// which row failed.
void ExpectPlace(Type4Model& model, uint32_t item, uint32_t channel, const Place& place) {
    InfoItem descriptor;
    descriptor.address = 12345; // reset by GetItem whatever it answers
    descriptor.formatCode = 7;
    const bool present = model.GetItem(descriptor, item, channel);
    ASSERT_EQ(present, place.present);
    if (!present) {
        // An absent item has to leave the reset state behind, not the 12345 and 7 put in above.
        EXPECT_EQ(descriptor.areaKind, 0u);
        EXPECT_EQ(descriptor.address, 0u);
        EXPECT_EQ(descriptor.formatCode, 255);
        return;
    }
    EXPECT_EQ(descriptor.areaKind, Type4Model::kAreaMemory);
    EXPECT_EQ(descriptor.address, place.address);
    EXPECT_EQ(descriptor.length, place.length);
    // The mask tells channels apart within a byte: item 12 on 2.1 is byte 48 with 0x0F for channel
    // 0 and 0xF0 for channel 1.
    EXPECT_EQ(descriptor.formatCode, place.mask);
    EXPECT_EQ(descriptor.secondFormatCode, 255);
    EXPECT_EQ(descriptor.flags & 1u, 0u) << "never inverted";
}

TEST(Type4ItemTable, EveryItemOnEachLayoutAndChannel) {
    // Declared before the model, so it is destroyed after the model built on it.
    ScopedConnection record;
    Type4Model model(record.get());
    for (const Row& row : kRows) {
        for (uint32_t layout = 0; layout < 6; ++layout) {
            SCOPED_TRACE("item " + std::to_string(row.item) + " channel " + std::to_string(row.channel) + " on " +
                         Name(kLayouts[layout]));
            SetVersion(model, kLayouts[layout], kCapacity);
            ExpectPlace(model, row.item, row.channel, row.places[layout]);
        }
    }
}

TEST(Type4ItemTable, AChannelAboveOneHasNoItems) {
    ScopedConnection record;
    Type4Model model(record.get());
    SetVersion(model, V21);
    InfoItem descriptor;
    // Channel 0 shows that the model does answer at this version, so the two refusals below come
    // from the channel. 2 is the first number past the end, and 0xFFFFFFFF would wrap round if it
    // went into an address calculation.
    EXPECT_TRUE(model.GetItem(descriptor, 23, 0));
    EXPECT_FALSE(model.GetItem(descriptor, 23, 2));
    EXPECT_FALSE(model.GetItem(descriptor, 12, 0xFFFFFFFFu));
}

// Versions no layout names: 1.4 and up answer some items as 1.3; 2.2 and up the 2.x items but 0 to 9; any
// other major only the two regions, item 16 and the memory size word.
TEST(Type4ItemTable, VersionsOutsideTheLayouts) {
    ScopedConnection record;
    Type4Model model(record.get());
    // With major 0 the minor version still moves the regions: item 10 is 48 bytes long on 0.0 and
    // 58 on 0.2, and item 22 on 0.2 is 1990 bytes although the test hands over 2000. On 3.1 item
    // 22 takes the 2000 as given.
    struct Case {
        Version version;
        uint32_t item;
        Place place;
    };
    // clang-format off
    const Case cases[] = {
        {{1, 4}, 10, P(0, 60)},      {{1, 4}, 11, M(51, 0x07)},    {{1, 5}, 12, M(32, 0x0F)},
        {{1, 4}, 13, P(23, 2)},      {{1, 4}, 16, P(0, 16)},       {{1, 4}, 18, P(52, 8)},
        {{1, 4}, 19, P(25, 3)},      {{1, 4}, 22, P(60, 1988)},    {{1, 4}, 23, P(20)},
        {{1, 4}, 24, P(28)},         {{1, 4}, 25, P(21, 2)},       {{1, 4}, 33, P(16, 4)},
        {{1, 4}, 34, P(29, 3)},      {{1, 9}, 35, P(33)},          {{1, 4}, 0, X},
        {{1, 4}, 14, X},             {{1, 4}, 27, X},              {{1, 4}, 31, X},
        {{1, 4}, 41, X},             {{1, 4}, 42, X},              {{1, 4}, 26, X},
        {{2, 2}, 0, X},              {{2, 2}, 6, X},               {{2, 3}, 9, X},
        {{2, 2}, 10, P(0, 96)},      {{2, 2}, 11, M(58, 0x07)},    {{2, 2}, 26, P(62, 2)},
        {{2, 2}, 27, P(68, 2)},      {{2, 2}, 40, M(73, 0x1F)},    {{2, 15}, 41, M(65, 0x0F)},
        {{2, 2}, 22, P(96, 2000)},
        {{0, 0}, 10, P(0, 48)},      {{0, 2}, 10, P(0, 58)},       {{0, 0}, 16, P(32, 16)},
        {{0, 1}, 16, P(0, 16)},      {{0, 2}, 22, P(58, 1990)},    {{0, 7}, 22, P(60, 1988)},
        {{0, 0}, 26, P(62, 2)},      {{0, 0}, 23, X},              {{0, 0}, 41, X},
        {{3, 0}, 10, P(0, 96)},      {{3, 0}, 16, P(16, 16)},      {{3, 1}, 22, P(96, 2000)},
        {{15, 15}, 26, P(62, 2)},    {{3, 0}, 41, X},              {{3, 0}, 13, X},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item) + " on " + Name(c.version));
        SetVersion(model, c.version, 2000);
        ExpectPlace(model, c.item, 0, c.place);
    }
}

// On 2.0 the length of item 22 is the capacity last set, while its address stays at 96. The model
// starts with the helper's default of 8000, so the 2000 asked first already shows a change.
TEST(Type4ItemTable, TheReadingsRegionFollowsTheCapacity) {
    ScopedConnection record;
    Type4Model model(record.get());
    SetVersion(model, V20);
    InfoItem descriptor;
    for (uint32_t word : {2000u, 4000u, 8000u}) {
        ASSERT_TRUE(model.SetReadingsCapacity(word));
        ASSERT_TRUE(model.GetItem(descriptor, 22, 0));
        EXPECT_EQ(descriptor.address, 96u);
        EXPECT_EQ(descriptor.length, word);
    }
    // No capacity yet: the region has no length, so no block holds it.
    model.SetReadingsCapacity(3000);
    // The block starts at the region's first byte, so any nonzero length would be found in it. The
    // 0 shows that the 8000 from the loop's last turn no longer counts after the 3000.
    ByteBuffer block = MemoryBlock(96, 252);
    EXPECT_EQ(model.HasItem(block, 22, 0), 0u);
}

// HasItem: a place of nonzero length in the block's area whose first byte lies inside the block.
TEST(Type4ItemTable, HasItemNeedsTheFirstByteInsideTheBlock) {
    ScopedConnection record;
    Type4Model model(record.get());
    SetVersion(model, V21);
    // A block covers address to address + size - 1: 36 bytes from 0 end at byte 35, one short of
    // item 23. Item 18 is eight bytes from 88, so a block of bytes 90 to 93 lies within it and
    // still misses, while bytes 88 and 89 are enough.
    struct Case {
        uint32_t area;
        uint32_t address;
        uint32_t size;
        uint32_t item;
        uint32_t expected;
    };
    const Case cases[] = {
        {3, 0, 96, 23, 1},   // interval at 36
        {3, 36, 1, 23, 1},   // exactly the byte
        {3, 37, 20, 23, 0},  // starts behind it
        {3, 0, 36, 23, 0},   // ends before it
        {2, 0, 96, 23, 0},   // another area
        {3, 90, 4, 18, 0},   // item 18 starts at 88, before the block
        {3, 88, 2, 18, 1},   // the first byte is enough for HasItem
        {3, 0, 96, 29, 0},   // no place
        {3, 96, 252, 22, 1}, // the readings region
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " in " + std::to_string(c.address) + "+" + std::to_string(c.size));
        ByteBuffer block = MemoryBlock(c.address, c.size);
        // Replaces the memory area that MemoryBlock filled in, so that a row can ask about another
        // area at the same address.
        block.areaKind = c.area;
        EXPECT_EQ(model.HasItem(block, c.item, 0), c.expected);
    }
}

} // namespace
} // namespace kx::type4test
