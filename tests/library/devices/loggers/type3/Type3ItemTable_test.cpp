/*
 * Pins where a type-3 model finds each item in a logger's memory and what it makes of the bytes
 * there. Every test builds a model for one layout number; on layout 0, SetInitialisedVersion then
 * chooses between the places before and after the move, so it has to come before any lookup. The
 * place tests ask GetItem and compare the answer with a table written out by hand and with the
 * simulator's PlaceOf. The value tests put raw bytes into a block at fixed addresses and read them
 * back through Item, ItemText or FormatItem, so a wrong place shows up there as a wrong value too.
 */
#include "core/base/ErrorCodes.h"
#include "tests/library/devices/loggers/type3/Type3ModelTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The type-3 model's item table: every item's place on each layout (against the table and against the
// simulated logger's own table), the values out of a header by kind, the serial number's two forms, the
// description's three arrangements, the packed password and the status bits.
namespace kx::type3test {
namespace {

// Byte 0 is a real address (items 10, 15 and 31 start there on some layouts), so the mark for "no
// place" has to be negative.
constexpr int kNo = -1;

// One item's expected places. An item without a place on a layout is checked for its absence only,
// so the zero lengths and masks of items 16, 25 and 28 are never compared.
struct PlaceCase {
    uint32_t id;
    int v0;      // address on layout 0 before item 39 is set; kNo: none
    int v0Moved; // layout 0 once item 39 is set
    int v1;      // layouts 1 and 2
    int v3;      // layouts 3 and up
    // Layout 0, before and after the move; item 15 is the exception, which the test corrects to 4
    // once moved.
    uint32_t length0;
    // Layouts 1 and up; item 21 is the exception, which the test corrects from layout 2 on.
    uint32_t length1;
    // The item's bits within its byte. Items can share a byte: on layout 0, byte 17 holds items 7,
    // 9, 5 and 2 under 0x01, 0x02, 0x04 and 0xF0.
    uint8_t mask;
};

// clang-format off
const PlaceCase kPlaces[] = {
    {0,  kNo, kNo, 34, 34, 1, 1, 0x08},    {1,  kNo, kNo, 35, 35, 1, 1, 0x0F},
    {2,  17, 17, 35, 35, 1, 1, 0xF0},      {3,  kNo, kNo, 34, 34, 1, 1, 0x10},
    {4,  kNo, kNo, 34, 34, 1, 1, 0x20},    {5,  17, 17, 34, 34, 1, 1, 0x04},
    {6,  19, 19, 37, 37, 1, 1, 0xFF},      {7,  17, 17, 34, 34, 1, 1, 0x01},
    {8,  18, 18, 36, 36, 1, 1, 0xFF},      {9,  17, 17, 34, 34, 1, 1, 0x02},
    {10, 0, 0, 0, 0, 48, 52, 0xFF},        {11, 16, 16, 32, 32, 1, 1, 0x0F},
    {12, 7, 7, 23, 23, 2, 2, 0xFF},        {13, 21, 21, 39, 39, 2, 2, 0xFF},
    {14, 23, 23, 41, 41, 1, 1, 0x40},      {15, 32, 0, 0, kNo, 16, 16, 0xFF},
    {16, kNo, kNo, kNo, kNo, 0, 0, 0},     {17, 20, 20, 38, 38, 1, 1, 0xFF},
    {18, 9, 9, 25, 25, 3, 3, 0xFF},        {19, kNo, kNo, 44, 44, 1, 1, 0x7F},
    {20, kNo, kNo, 44, 44, 1, 1, 0x80},    {21, 48, 48, 52, 52, 2000, 1988, 0xFF},
    {22, 4, 4, 20, 20, 1, 1, 0xFF},        {23, 12, 12, 28, 28, 1, 1, 0xFF},
    {24, 5, 5, 21, 21, 2, 2, 0xFF},        {25, kNo, kNo, kNo, kNo, 0, 0, 0},
    {26, 27, 27, 45, 45, 2, 2, 0xFF},      {27, 29, 29, 47, 47, 2, 2, 0xFF},
    {28, kNo, kNo, kNo, kNo, 0, 0, 0},     {29, 24, 24, 42, 42, 2, 2, 0xFF},
    {30, 23, 23, 41, 41, 1, 1, 0x20},      {31, 0, 44, 16, 16, 4, 4, 0xFF},
    {32, 0, 44, 16, 16, 1, 1, 0x80},       {33, 13, 13, 29, 29, 3, 3, 0xFF},
    {34, kNo, kNo, 33, 33, 1, 1, 0xFF},    {35, 31, 31, 49, 49, 1, 2, 0xFF},
    {36, kNo, kNo, 51, 51, 1, 1, 0x80},    {37, kNo, kNo, 51, 51, 1, 1, 0x40},
    {38, kNo, kNo, 51, 51, 1, 1, 0x1F},    {39, 23, 23, 41, 41, 1, 1, 0x07},
};
// clang-format on

struct Layout {
    uint16_t minor;
    // Matters on layout 0 alone; the other layouts have one set of places.
    bool moved;
};

TEST(Type3ItemTable, EveryItemOnEveryLayout) {
    const Layout layouts[] = {{0, false}, {0, true}, {1, false}, {2, false}, {3, false}, {7, false}};
    // An item added to the model without a row here fails at once, instead of going untested.
    ASSERT_EQ(std::size(kPlaces), Type3Model::kLastItem + 1);
    for (const Layout& layout : layouts) {
        ModelOn on(layout.minor);
        // On layout 0 this swaps two items' places: the serial number (31) goes from byte 0 to 44,
        // and item 15 is then reported at 0 instead of 32.
        on.model.SetInitialisedVersion(layout.moved ? 1 : 0);
        for (const PlaceCase& c : kPlaces) {
            SCOPED_TRACE("layout " + std::to_string(layout.minor) + (layout.moved ? " moved" : "") + " item " +
                         std::to_string(c.id));
            // Layouts 3 and 7 share a column, which differs from that of layouts 1 and 2 only in
            // item 15 having no place.
            const int address =
                layout.minor == 0 ? (layout.moved ? c.v0Moved : c.v0) : (layout.minor <= 2 ? c.v1 : c.v3);
            InfoItem item;
            const bool found = on.model.GetItem(item, c.id, 0);
            ASSERT_EQ(found, address != kNo);
            if (!found) {
                continue;
            }
            EXPECT_EQ(item.areaKind, Type3Model::kAreaMemory);
            EXPECT_EQ(item.address, static_cast<uint32_t>(address));
            uint32_t length = layout.minor == 0 ? c.length0 : c.length1;
            // The readings run to byte 2048 on layout 0 (48 + 2000) and from layout 2 on (52 +
            // 1996), but only to 2040 on layout 1 (52 + 1988), which is the length the table
            // gives.
            if (c.id == 21 && layout.minor >= 2) {
                length = 1996;
            }
            if (c.id == 15 && layout.moved) {
                length = 4; // only the reversed tail lies at 0; the head is at 32 to 43
            }
            EXPECT_EQ(item.length, length);
            EXPECT_EQ(item.formatCode, c.mask);
            EXPECT_EQ(item.secondFormatCode, 0xFF);
            EXPECT_EQ(item.flags, 0);
        }
        InfoItem item;
        // The first id past the table must be refused, not read from beyond its end.
        EXPECT_FALSE(on.model.GetItem(item, 40, 0));
        // Selector 1 picks the other half of item 11's byte, so the mask changes from 0x0F to
        // 0xF0.
        ASSERT_TRUE(on.model.GetItem(item, 11, 1));
        EXPECT_EQ(item.formatCode, 0xF0);
    }
}

// The simulated logger has its own table of the same memory: both must put every item at the same place.
TEST(Type3ItemTable, AgreesWithTheSimulatedLogger) {
    for (const uint16_t minor : {0, 1, 2, 3}) {
        for (const bool moved : {false, true}) {
            if (minor != 0 && moved) {
                continue;
            }
            ModelOn on(minor);
            on.model.SetInitialisedVersion(moved ? 1 : 0);
            // Runs one past the last item, so both tables must also agree on where the items end.
            for (uint32_t id = 0; id <= 40; ++id) {
                for (const uint32_t selector : {0u, 1u}) {
                    // Item 11 is the one item compared under a second selector.
                    if (selector != 0 && id != 11) {
                        continue;
                    }
                    SCOPED_TRACE("layout " + std::to_string(minor) + " item " + std::to_string(id));
                    InfoItem item;
                    const bool found = on.model.GetItem(item, id, selector);
                    const auto place = sim::PlaceOf(static_cast<uint8_t>(minor), moved, id, selector != 0);
                    ASSERT_EQ(found, place.has_value());
                    if (found) {
                        EXPECT_EQ(item.address, place->address);
                        EXPECT_EQ(item.formatCode, place->mask);
                        // For the moved item 15 the model reports just the 4-byte tail at 0, so
                        // its length is not held against the simulator's; address and mask still
                        // are.
                        if (!(id == 15 && moved)) {
                            EXPECT_EQ(item.length, place->length);
                        }
                    }
                }
            }
        }
    }
}

TEST(Type3ItemTable, HasItemNeedsTheWholeRangeInTheBlock) {
    ModelOn on(1);
    ByteBuffer header = HeaderBlock(1);
    // Item 38 sits in byte 51, the last one before the readings, so this is the upper edge of the
    // header.
    EXPECT_EQ(on.model.HasItem(header, 38, 0), 1u);
    ByteBuffer front = MemoryBlock(0, Bytes(24));
    EXPECT_EQ(on.model.HasItem(front, 12, 0), 0u); // item 12 is 23 and 24
    EXPECT_EQ(on.model.HasItem(front, 22, 0), 1u);
    ByteBuffer keyed = HeaderBlock(1);
    // Item 22 lies at byte 20, well inside this block, so the area kind alone must make the answer
    // 0.
    keyed.areaKind = 2;
    EXPECT_EQ(on.model.HasItem(keyed, 22, 0), 0u);
    EXPECT_EQ(on.model.HasItem(header, 21, 0), 0u); // the readings lie behind the header
}

class Type3Values : public ::testing::Test {
protected:
    // Reads one item and fails the test if there is no value. It then goes on with a default one,
    // because a function that returns a value cannot use an ASSERT. A stored zero therefore cannot
    // pass for a missing item.
    template <typename T> T Format(uint32_t id, uint32_t selector = 0) {
        const auto value = on.model.Item<T>(header, id, selector);
        EXPECT_TRUE(value.has_value()) << "item " << id;
        return value.value_or(T{});
    }
    // The model and the header must be on the same layout, or the bytes would be put where the
    // model does not look.
    ModelOn on{3};
    ByteBuffer header = HeaderBlock(3);
};

// All bytes are put in before any item is read, so neighbours that share a byte are checked
// against each other. Two-byte numbers come high byte first (01 F4 is 256 + 244 = 500), but item
// 35 comes low byte first: 34 A2 gives 0x34 plus the low nibble 2 as the upper digit, 0x234, and
// the A is no part of it.
TEST_F(Type3Values, NumbersByKind) {
    PutBytes(header, 23, Hex("01 F4"));    // item 12
    PutBytes(header, 21, Hex("07 C3"));    // item 24
    PutBytes(header, 39, Hex("81 02"));    // item 13
    PutBytes(header, 25, Hex("12 34 56")); // item 18
    PutBytes(header, 29, Hex("00 00 01")); // item 33
    PutBytes(header, 45, Hex("FF F2"));    // item 26: -14
    PutBytes(header, 47, Hex("03 20"));    // item 27: 800
    PutBytes(header, 49, Hex("34 A2"));    // item 35: 0x234
    // 0xA2 is 1010 0010: bit 7 is item 36, bit 6 is item 37, and the low five bits give 2, from
    // which bit 5 takes 32, so item 38 is -30.
    At(header, 51) = 0xA2;                 // items 36 on, 37 off, 38 -30
    At(header, 32) = 0x5C;                 // item 11: C, high nibble 5
    // 0x2B is 0010 1011: item 0 (0x08) and item 4 (0x20) are on, while item 3 (0x10) between them
    // is off.
    At(header, 34) = 0x2B;                 // items 0 on, 1 from byte 35
    At(header, 35) = 0x95;                 // item 2: 9 (high nibble), item 1: 5 (low)
    At(header, 20) = 0;                    // item 22
    At(header, 41) = 0x63;                 // items 14 on, 30 on, 39 3
    EXPECT_EQ(Format<uint32_t>(12), 500u);
    EXPECT_EQ(Format<uint32_t>(24), 1987u);
    EXPECT_EQ(Format<uint16_t>(13), 0x8102);
    EXPECT_EQ(Format<Type3Time>(18), (Type3Time{0, 0x123456}));
    EXPECT_EQ(Format<Type3Time>(33), (Type3Time{0, 1}));
    EXPECT_EQ(Format<double>(26), -14.0);
    EXPECT_EQ(Format<double>(27), 800.0);
    EXPECT_EQ(Format<double>(35), 0x234);
    EXPECT_EQ(Format<uint32_t>(36), 1u);
    EXPECT_EQ(Format<uint32_t>(37), 0u);
    EXPECT_EQ(Format<int16_t>(38), -30);
    EXPECT_EQ(Format<uint8_t>(11), 0x0C);
    EXPECT_EQ(Format<uint8_t>(11, 1), 0x05);
    EXPECT_EQ(Format<uint32_t>(0), 1u);
    EXPECT_EQ(Format<uint32_t>(3), 0u);
    EXPECT_EQ(Format<uint32_t>(4), 1u);
    EXPECT_EQ(Format<uint8_t>(2), 9);
    EXPECT_EQ(Format<uint8_t>(1), 5);
    EXPECT_EQ(Format<uint8_t>(22), 0);
    EXPECT_EQ(Format<uint32_t>(14), 1u);
    EXPECT_EQ(Format<uint32_t>(30), 1u);
    EXPECT_EQ(Format<uint8_t>(39), 3);
    // Not values: the whole header, the readings, and ids that are no items.
    char out[Type3Model::kItemOutCapacity] = {};
    // Items 10 and 21 do have a place in the table, yet must give no value; the other four ids
    // have no place at all.
    for (const uint32_t id : {10u, 21u, 16u, 25u, 28u, 40u}) {
        EXPECT_EQ(on.model.FormatItem(out, header, id, 0), 0u) << id;
    }
}

// Byte 32 already belongs to the description on layout 0, so item 35 must not take a second byte
// as it does from layout 1 on.
TEST(Type3ItemTable, LayoutZeroKeepsItem35InOneByte) {
    ModelOn on(0);
    ByteBuffer header = HeaderBlock(0);
    At(header, 31) = 200;
    EXPECT_EQ(on.model.Item<double>(header, 35), 200.0);
}

TEST(Type3ItemTable, AnItemPartlyOutsideTheBlockIsNotRead) {
    ModelOn on(3);
    ByteBuffer piece = MemoryBlock(16, Bytes(8, 0x11), 6); // 16 to 23, behind a 6-byte echo
    // Item 22 is at address 20, four bytes into the data and so ten into the buffer, past the
    // echo.
    EXPECT_EQ(on.model.Item<uint8_t>(piece, 22), 0x11);
    EXPECT_FALSE(on.model.Item<uint32_t>(piece, 12).has_value()); // 23 and 24
    // Four bytes of 0x11 read as 17, then 11 in hex, then 0x1111 = 4369.
    EXPECT_EQ(on.model.ItemText(piece, 31), "M17114369");
    // Leaves addresses 16 to 18, so item 22 at 20 is gone although the block started out covering
    // it.
    piece.SetLength(6 + 3); // the data cut short of its region
    EXPECT_FALSE(on.model.Item<uint8_t>(piece, 22).has_value());
}

struct SerialCase {
    uint16_t minor;
    const char* bytes;
    const char* text;
};

// The first byte without its top bit is a decimal number of at least two digits, the second is two
// hex digits, and the last two are a decimal number padded to four: 0C AB 0D 80 gives 12, AB and
// 3456. On layout 0 a set top bit turns the leading M into V. FF in every byte shows that the
// numbers may grow longer: 127 and 65535.
TEST(Type3ItemTable, SerialNumberForms) {
    const SerialCase cases[] = {
        {1, "0C AB 0D 80", "M12AB3456"}, {1, "8C AB 0D 80", "M12AB3456"}, // bit 7 names no form above layout 0
        {0, "8C AB 0D 80", "V12AB3456"}, {0, "05 0F 00 07", "M050F0007"}, {3, "FF FF FF FF", "M127FF65535"},
    };
    for (const SerialCase& c : cases) {
        ModelOn on(c.minor);
        ByteBuffer header = HeaderBlock(c.minor);
        InfoItem item;
        // The address comes from the model because it differs: 0 on layout 0, 16 on the others.
        ASSERT_TRUE(on.model.GetItem(item, 31, 0));
        PutBytes(header, item.address, Hex(c.bytes));
        EXPECT_EQ(on.model.ItemText(header, 31), c.text) << c.bytes;
        // The simulated logger reads its serial number the same way.
        EXPECT_EQ(sim::SerialText(Hex(c.bytes), static_cast<uint8_t>(c.minor)), c.text);
    }
}

TEST(Type3ItemTable, DescriptionArrangements) {
    const std::string text = "Walk-in freezer2"; // 16 characters
    // Layouts 1 and 2: reversed from byte 0, the last character first, up to a zero; what lies behind the zero
    // is no part of the text.
    for (const uint16_t minor : {1, 2}) {
        ModelOn on(minor);
        ByteBuffer header = HeaderBlock(minor);
        PutBytes(header, 0, Bytes(text.rbegin(), text.rend()));
        EXPECT_EQ(on.model.ItemText(header, 15), text);
        // Bytes 3 to 15 still hold the earlier text, so only the zero at byte 2 can end the result
        // at "AB".
        PutBytes(header, 0, Bytes{'B', 'A', 0});
        EXPECT_EQ(on.model.ItemText(header, 15), "AB");
        PutBytes(header, 0, Bytes{0});
        EXPECT_EQ(on.model.ItemText(header, 15), "");
    }
    // Layout 0 before the move: as stored at 32.
    {
        ModelOn on(0);
        ByteBuffer header = HeaderBlock(0);
        PutBytes(header, 32, Bytes(text.begin(), text.begin() + 10));
        EXPECT_EQ(on.model.ItemText(header, 15), text.substr(0, 10));
    }
    // Layout 0 once moved: 12 characters at 32, the last four reversed at 0 to 3.
    {
        ModelOn on(0);
        on.model.SetInitialisedVersion(1);
        ByteBuffer header = HeaderBlock(0);
        PutBytes(header, 32, Bytes(text.begin(), text.begin() + 12));
        // The tail "zer2" goes in as "2rez" at 0 to 3, behind which "Walk-in free" at 32 must be
        // put in front again.
        PutBytes(header, 0, Bytes(text.rbegin(), text.rbegin() + 4));
        EXPECT_EQ(on.model.ItemText(header, 15), text);
        // Bytes 0 to 15 cover the whole place GetItem reports, so this shows that the head at 32
        // is required as well.
        ByteBuffer front = MemoryBlock(0, Bytes(16)); // the tail without the head
        EXPECT_FALSE(on.model.Item<char>(front, 15).has_value());
    }
    // Layouts above 2 have none.
    {
        ModelOn on(3);
        ByteBuffer header = HeaderBlock(3);
        // With no value to give, the answer must be 0 without anything being written to the null
        // output.
        EXPECT_EQ(on.model.FormatItem(nullptr, header, 15, 0), 0u);
    }
}

struct PasswordCase {
    const char* bytes;
    const char* text;
    bool corrupt;
};

// Each nibble is a digit, high nibble first, and F ends the text: 12 3F gives "123", and F1 23
// gives nothing because the digits behind the F do not count. A nibble from A to E before any F
// makes the whole password corrupt, even after good digits as in 12 B4: the text is then one fixed
// stand-by and the model's code is set.
TEST(Type3ItemTable, PackedPasswordDigits) {
    const PasswordCase cases[] = {
        {"12 34", "1234", false}, {"12 3F", "123", false}, {"12 FF", "12", false},  {"1F FF", "1", false},
        {"FF FF", "", false},     {"F1 23", "", false},    {"0A 12", "9482", true}, {"12 B4", "9482", true},
        {"A0 00", "9482", true},  {"12 3E", "9482", true},
    };
    for (const PasswordCase& c : cases) {
        // A new model for each case keeps the code of a corrupt password from carrying over into
        // the next one.
        ModelOn on(1);
        ByteBuffer header = HeaderBlock(1);
        PutBytes(header, 42, Hex(c.bytes));
        EXPECT_EQ(on.model.ItemText(header, 29), c.text) << c.bytes;
        EXPECT_EQ(on.Code(), c.corrupt ? kErrorPasswordCorrupt : 0u) << c.bytes;
    }
}

// The low six bits are a signed number: 0x35 has 21 in its low five bits and bit 5 set, so 21 - 32
// = -11. The range is -32 to 31. 0xC0 gives 0 because the top two bits belong to items 36 and 37.
TEST(Type3ItemTable, TimeZoneHalfHours) {
    const std::pair<uint8_t, int16_t> cases[] = {{0x22, -30}, {0x35, -11}, {0x0B, 11}, {0xC0, 0},
                                                 {0x3F, -1},  {0x1F, 31},  {0x20, -32}};
    for (const auto& [byte, halfHours] : cases) {
        ModelOn on(2);
        ByteBuffer header = HeaderBlock(2);
        At(header, 51) = byte;
        EXPECT_EQ(on.model.Item<int16_t>(header, 38), halfHours) << int{byte};
    }
}

struct StatusCase {
    uint32_t id;
    // Chooses between the two bits of id 4 (0x01 and 0x02).
    bool flag;
    uint8_t mask;
};

// Each bit is set on a new model, whose byte must start at 0, and then cleared from 0xFF, so a
// change to any neighbouring bit shows up both ways.
TEST(Type3ItemTable, StatusBits) {
    const StatusCase cases[] = {{0, false, 0x80}, {1, false, 0x04}, {2, false, 0x20}, {4, false, 0x01},
                                {4, true, 0x02},  {5, false, 0x40}, {6, false, 0x10}, {7, false, 0x08}};
    for (const StatusCase& c : cases) {
        ModelOn on(1);
        ASSERT_TRUE(on.model.SetStatusBit(c.id, true, c.flag));
        EXPECT_EQ(on.model.StatusByte(), c.mask) << c.id;
        EXPECT_TRUE(on.model.GetStatusBit(c.id, c.flag));
        on.model.SetStatusByte(0xFF);
        ASSERT_TRUE(on.model.SetStatusBit(c.id, false, c.flag));
        EXPECT_EQ(on.model.StatusByte(), 0xFF & ~c.mask) << c.id;
    }
    ModelOn on(1);
    // With every bit on, a false answer for ids 3 and 8 can only mean that they have no bit.
    on.model.SetStatusByte(0xFF);
    EXPECT_FALSE(on.model.SetStatusBit(3, true));
    EXPECT_FALSE(on.model.GetStatusBit(3));
    EXPECT_FALSE(on.model.GetStatusBit(8));
}

} // namespace
} // namespace kx::type3test
