/*
 * Checks how a type-2 model turns a caller's value into the bytes of an item and back, using
 * blocks built in memory instead of a logger. Each test gives a model its versions first, because
 * they decide where an item lies and how it is coded, and then hands it a block covering the
 * item's area and address. The round-trip test runs a table of cases through StoreItem, compares
 * the raw bytes, then passes the same block to FormatItem. The other tests start from prepared
 * bytes or ill-fitting blocks, to pin down flag reading, refusals and the password fallback.
 */
#include "core/base/ConnectionRecord.h"
#include "core/settings/ApplicationContext.h"
#include "tests/library/devices/loggers/type2/Type2ModelTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <variant>

// Items read and written inside small memory blocks: the value the caller gives, the bytes it becomes in
// the logger's memory, and the value read back from them.
namespace kx::type2test {
namespace {

using Value = std::variant<uint32_t, uint16_t, uint8_t, double, std::string>;

// The version comes first, then the firmware: {2, 4, 2, 52} is version 2.4 on firmware 2.52. The
// choice moves items: item 14 is expected at 0x7EE9 in area 4 here, but at 0x756C in area 3 on the
// late layout 3.
constexpr Versions kLayout2{2, 4, 2, 52};
constexpr Versions kEarlyLayout3{2, 4, 3, 0};
constexpr Versions kLateLayout3{3, 2, 3, 1};

// StoreItem takes an untyped pointer, so the alternative held by the variant must be the type the
// item expects. The pointer leads into the variant itself and is good only while that value lives
// unchanged.
const void* Pointer(const Value& value) {
    return std::visit(
        [](const auto& v) -> const void* {
            // A text is passed as its zero-terminated characters, since the address of the
            // std::string object would be no use to StoreItem.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                return v.c_str();
            } else {
                return &v;
            }
        },
        value);
}

// The value FormatItem wrote, in the form of `like`.
Value Read(const char* out, const Value& like) {
    // Only the type held by `like` matters here; its value is never looked at.
    return std::visit(
        [out](const auto& v) -> Value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return std::string(out);
            } else {
                // The output is a plain char array with no promise of alignment for wider types,
                // so the bytes are copied out rather than read through a cast pointer.
                T read;
                std::memcpy(&read, out, sizeof read);
                return read;
            }
        },
        like);
}

// Builds a counted text field: one count byte, the characters, then padding up to `size`. The
// count is given separately from the text so that a case can make them disagree, as with "Secret"
// under a count of 20. The text must be at most size - 1 characters, or the copy runs past the
// vector.
Bytes Text(const char* text, size_t size, uint8_t count, char pad = ' ') {
    Bytes bytes(size, static_cast<uint8_t>(pad));
    bytes[0] = count;
    std::memcpy(bytes.data() + 1, text, std::strlen(text));
    return bytes;
}

// One round trip: `stored` goes in, `memory` is what the item's bytes must be, and `read` is what
// must come out.
struct ValueCase {
    const char* name;
    Versions versions;
    uint32_t item;
    uint32_t index;
    uint32_t area;
    uint32_t address;
    Value stored;
    Bytes memory; // the item's bytes afterwards
    // This may differ from `stored`, as when 5 written to item 8 reads back as 1. Its alternative
    // also selects the type in which the output is interpreted.
    Value read;
    // What every data byte of the block holds before the write. A value other than 0 shows that a
    // bit item keeps its neighbouring bits, or that zeros were really written.
    uint8_t fill = 0;
};

// Some rows worked through: bit 9 of item 0 gives the word 0x0200, stored low byte first as 00 02,
// and reads back as 0x200 rather than 1. For item 26, -12.34 becomes -123 tenths, which is 0xFF85
// and so 85 FF. Item 5 counts its real length, while the password of firmware 3 is stored with a
// count of 20 whatever its length, and the blanks are dropped on reading.
const ValueCase kValueCases[] = {
    {"item 0 sets one bit of the word", kLayout2, 0, 9, 3, 0x7EFF, uint32_t{1}, {0x00, 0x02}, uint32_t{0x200}},
    {"item 0 clears one bit", kLayout2, 0, 3, 3, 0x7EFF, uint32_t{0}, {0xF7, 0xFF}, uint32_t{0}, 0xFF},
    {"item 1 is big-endian", kLayout2, 1, 0, 6, 0x7DF0, uint16_t{0x1234}, {0x12, 0x34}, uint16_t{0x1234}},
    {"item 2 is little-endian", kLateLayout3, 2, 0, 3, 0x75BD, uint16_t{0x0708}, {0x08, 0x07}, uint16_t{0x0708}},
    {"item 5 is a counted text with blanks behind", kLateLayout3, 5, 0, 3, 0x7583, std::string("Cold room"),
     Text("Cold room", 25, 9), std::string("Cold room")},
    {"a counted text is cut to its field", kLayout2, 5, 0, 4, 0x7E95, std::string("Walk-in freezer number 12"),
     Text("Walk-in freezer numb", 21, 20), std::string("Walk-in freezer numb")},
    {"item 15 of layout 2 by index", kLayout2, 15, 1, 4, 0x7EBF, std::string("Dock"), Text("Dock", 21, 4),
     std::string("Dock")},
    {"item 8 writes 200", kLayout2, 8, 0, 6, 0xA008, uint32_t{5}, {200}, uint32_t{1}},
    {"item 10 is one byte in layout 2", kLayout2, 10, 0, 4, 0x7EFE, uint16_t{0x1234}, {0x34}, uint16_t{0x34}},
    {"item 10 is two bytes in layout 3",
     kLateLayout3,
     10,
     0,
     3,
     0x7581,
     uint16_t{0x1234},
     {0x34, 0x12},
     uint16_t{0x1234}},
    {"a bit item keeps the other bits", kLateLayout3, 13, 0, 3, 0x7582, uint8_t{1}, {0xA1}, uint8_t{1}, 0xA0},
    {"a bit item clears its bit", kLayout2, 9, 0, 4, 0x7EFE, uint8_t{0}, {0xBF}, uint8_t{0}, 0xFF},
    {"item 21 is a little-endian u32",
     kLateLayout3,
     21,
     0,
     3,
     0x759C,
     uint32_t{0x01020304},
     {4, 3, 2, 1},
     uint32_t{0x01020304}},
    {"item 24 is a byte", kLayout2, 24, 2, 3, 0x757C, uint16_t{7}, {7}, uint16_t{7}},
    {"item 25 through the layout-2 row", kLayout2, 25, 0, 3, 0x756D, uint16_t{252}, {2}, uint16_t{252}},
    {"item 25 outside the row stands for itself", kLayout2, 25, 1, 3, 0x7575, uint16_t{11}, {11}, uint16_t{11}},
    {"item 25 through the layout-3 row", kEarlyLayout3, 25, 0, 3, 0x75C1, uint16_t{245}, {10}, uint16_t{245}},
    {"code 11 of layout 3 at version 2.4 is itself", kEarlyLayout3, 25, 3, 3, 0x75D9, uint16_t{11}, {11}, uint16_t{11}},
    {"item 26 in signed tenths", kLayout2, 26, 0, 3, 0x7570, -12.34, {0x85, 0xFF}, -12.3},
    {"item 26 above its range stops at the top", kLayout2, 26, 0, 3, 0x7570, 3276.8, {0xFF, 0x7F}, 3276.7},
    {"item 27 below its range stops at the bottom", kLayout2, 27, 0, 3, 0x756E, -3276.9, {0x00, 0x80}, -3276.8},
    {"item 27 of no number is 0", kLayout2, 27, 0, 3, 0x756E, std::nan(""), {0x00, 0x00}, 0.0, 0x55},
    {"item 29 in unsigned tenths, truncated", kLayout2, 29, 0, 3, 0x7572, 12.39, {0x7B, 0x00}, 12.3},
    {"item 29 above its range stops at the top", kLayout2, 29, 0, 3, 0x7572, 6553.6, {0xFF, 0xFF}, 6553.5},
    {"item 29 below 0 is 0", kLayout2, 29, 0, 3, 0x7572, -5.0, {0x00, 0x00}, 0.0, 0x55},
    {"item 28: the serial text without its fifth byte",
     kLayout2,
     28,
     0,
     5,
     0x8005,
     std::string("12345678"),
     {'1', '2', '3', '4', '5', '6', '7', '8'},
     std::string("1234-678")},
    {"item 28: a short serial fills the item with zeros", kLayout2, 28, 0, 5, 0x8005, std::string("AB1"), Bytes(8, '0'),
     std::string("0000-000")},
    {"item 32 is a byte", kLateLayout3, 32, 1, 4, 0x7E7F, uint8_t{0x5A}, {0x5A}, uint8_t{0x5A}},
    {"the password of firmware 3 is a counted text", kLateLayout3, 14, 0, 3, 0x756C, std::string("Secret"),
     Text("Secret", 21, 20), std::string("Secret")},
    {"the password of firmware 2 is scrambled",
     kLayout2,
     14,
     0,
     4,
     0x7EE9,
     std::string("Freezer 2"),
     {0x14, 0xc9, 0xbe, 0xf8, 0x51, 0x8a, 0xc1, 0x5d, 0x1a, 0x0c, 0xaf,
      0xb9, 0x32, 0x1a, 0x71, 0x3f, 0x7c, 0x20, 0x33, 0xbd, 0xb6},
     std::string("Freezer 2")},
    {"a password is cut to 20 characters", kLateLayout3, 14, 0, 3, 0x756C, std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
     Text("ABCDEFGHIJKLMNOPQRST", 21, 20), std::string("ABCDEFGHIJKLMNOPQRST")},
};

TEST(Type2ItemValues, StoreWritesTheItemsBytesAndFormatReadsThemBack) {
    ScopedConnection record;
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.name);
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        // A block around the item with 3 bytes on each side and a frame in front: the item's neighbours
        // must stay as they were.
        ByteBuffer block = MemoryBlock(c.area, c.address - 3, static_cast<uint32_t>(c.memory.size()) + 6, c.fill, 2);
        // A failed assertion leaves the whole test, so the rows after it are not run.
        ASSERT_EQ(model.StoreItem(block, Pointer(c.stored), c.item, c.index), 1u);
        const Bytes data = DataOf(block);
        // The item begins at byte 5 of the data: 2 bytes of frame and 3 neighbours come before it.
        const Bytes item(data.begin() + 5, data.begin() + 5 + static_cast<long>(c.memory.size()));
        EXPECT_EQ(item, c.memory);
        // Bytes 2 to 4 are the neighbours in front; the other two are the first and the last of
        // the three behind. A 21-byte item makes 29 bytes of data, so those are bytes 26 and 28.
        for (size_t i : {size_t{2}, size_t{3}, size_t{4}, data.size() - 3, data.size() - 1}) {
            EXPECT_EQ(data[i], c.fill) << "byte " << i << " lies outside the item";
        }

        char out[kType2ItemOutCapacity] = {};
        ASSERT_EQ(model.FormatItem(out, block, c.item, c.index), 1u);
        const Value read = Read(out, c.read);
        // Tenths have no exact binary form, so doubles are compared within a tolerance.
        if (std::holds_alternative<double>(c.read)) {
            EXPECT_NEAR(std::get<double>(read), std::get<double>(c.read), 1e-9);
        } else {
            EXPECT_EQ(read, c.read);
        }
    }
}

// Item 8 compares bits 3 to 7 of the flag byte with those of 200.
TEST(Type2ItemValues, TheFlagByteReadsByItsHighBits) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, kLayout2);
    // Under the mask 0xF8, 0xCF becomes 0xC8, which is 200, and counts as set; 0xD0 stays 0xD0 and
    // does not. 0x48 differs from 200 in bit 7 alone.
    for (const auto& [byte, expected] : {std::pair{0xC8, 1u}, {0xCF, 1u}, {0xD0, 0u}, {0x00, 0u}, {0x48, 0u}}) {
        ByteBuffer block = MemoryBlock(6, 0xA008, 1, static_cast<uint8_t>(byte));
        // Starts at neither 0 nor 1, so a result of 0 must have been written by FormatItem.
        uint32_t value = 7;
        ASSERT_EQ(model.FormatItem(reinterpret_cast<char*>(&value), block, 8, 0), 1u);
        EXPECT_EQ(value, expected) << std::hex << byte;
    }
}

// A block holds an item only when the item is of its area, starts inside it and, to be read or written,
// lies wholly in its data.
TEST(Type2ItemValues, ItemsOutsideTheBlockAreNeitherReadNorWritten) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, kLateLayout3);
    char out[kType2ItemOutCapacity] = {};
    const uint32_t value = 0x11223344;
    // Item 21 takes the four bytes 0x759C to 0x759F. A block of 12 bytes from 0x7590 ends at
    // 0x759B, just before it. With 14 bytes it ends at 0x759D, so the item starts inside but only
    // half of it is there: HasItem says yes, yet reading and writing are refused.
    const struct {
        const char* name;
        ByteBuffer block;
        uint32_t has;
    } cases[] = {
        {"another area", MemoryBlock(4, 0x759C, 8), 0},
        {"starts before the block", MemoryBlock(3, 0x759D, 8), 0},
        {"starts behind the region", MemoryBlock(3, 0x7590, 12), 0},
        {"cut short by the data", MemoryBlock(3, 0x7590, 14), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const and StoreItem writes to its block, so each case works on a copy.
        ByteBuffer block = c.block;
        EXPECT_EQ(model.HasItem(block, 21, 0), c.has);
        const Bytes before = DataOf(block);
        EXPECT_EQ(model.FormatItem(out, block, 21, 0), 0u);
        EXPECT_EQ(model.StoreItem(block, &value, 21, 0), 0u);
        EXPECT_EQ(DataOf(block), before);
    }
    // The user pages are placed, never read or written as values.
    ByteBuffer page = MemoryBlock(3, 0x7560, 128);
    // This block is exactly page 0 of item 31, so the two refusals below come from the kind of
    // item and not from a poor fit.
    EXPECT_EQ(model.HasItem(page, 31, 0), 1u);
    EXPECT_EQ(model.FormatItem(out, page, 31, 0), 0u);
    EXPECT_EQ(model.StoreItem(page, out, 31, 0), 0u);
}

// A password that does not read as text comes back as the factory default of the product line.
TEST(Type2ItemValues, AnUnreadablePasswordIsTheFactoryDefault) {
    ScopedConnection record;
    // The product line is the process's: put back whatever happens below.
    struct KeepProductLine {
        uint32_t line = GetApplicationContext().ProductLine();
        // Runs on every way out of the test, including the early return of a failed ASSERT, so
        // later tests in the process find the product line they expect.
        ~KeepProductLine() { GetApplicationContext().SetProductLine(line); }
    } keep;
    ApplicationContext& context = GetApplicationContext();
    const struct {
        const char* name;
        Versions versions;
        // The raw 21 bytes of the password field, count byte first. That leaves room for 20
        // characters, which is why a count of 21 is already too long.
        Bytes stored;
        uint32_t productLine;
        const char* expected;
    } cases[] = {
        {"a control character", kLateLayout3, Text("Pass\x07word", 21, 9), 9, "QUILTA"},
        {"a byte above 0x7F", kLateLayout3, Text("Caf\xE9", 21, 4), 9, "QUILTA"},
        {"a length past the field", kLateLayout3, Text("Pass", 21, 21), 9, "QUILTA"},
        {"the default of product lines 10, 12 and 13", kLateLayout3, Text("\x01", 21, 1), 12, "9482"},
        {"scrambled bytes that give no text", kLayout2, Bytes(21, 0), 9, "QUILTA"},
        {"an empty text stays empty", kLateLayout3, Text("", 21, 0), 9, ""},
        {"blanks alone are an empty text", kLateLayout3, Text("", 21, 20), 9, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context.SetProductLine(c.productLine);
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        InfoItem where;
        // The place is asked of the model because the password lies in a different area and at a
        // different address in the two layouts used here.
        ASSERT_TRUE(model.GetItem(where, 14, 0));
        ByteBuffer block = MemoryBlock(where.areaKind, where.address, 21);
        std::memcpy(block.Data(), c.stored.data(), 21);
        char out[kType2ItemOutCapacity] = {};
        // The record is shared by all the cases, so it is cleared to make the check below speak
        // for this read alone.
        record->errorCode = 0;
        // Falling back to the default still counts as a successful read, so the result is 1 for
        // unreadable bytes too.
        ASSERT_EQ(model.FormatItem(out, block, 14, 0), 1u);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(record->errorCode, 0u) << "never an error";
    }
}

} // namespace
} // namespace kx::type2test
