/*
 * Checks how the model finds numbered items inside raw blocks, reads them and writes them back. A
 * block is either a command reply, with its payload at byte 3, or a chunk of a memory area, with
 * its payload at byte 11 and its own start address. HasItem asks whether an item starts in the
 * block, FormatItem turns it into a number, text or clock, StoreItem writes it back, and GetItem
 * describes where it lies. The helpers lay out small blocks by hand, and the tables of cases rely
 * on their exact bytes.
 */
#include "devices/thermometer/Type7Model.h"

#include "core/base/ErrorCodes.h"
#include "core/base/SystemTime.h"
#include "tests/library/devices/thermometer/Type7ModelTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

// The named items read out of, and written into, replies and memory areas made by hand.
namespace kx {
namespace {

using testing::Bytes;
using testing::CommandReply;
using testing::DataOf;
using testing::Identity;
using testing::MemoryReply;
using testing::ScopedConnection;

// The configuration reply (0xA3): Fahrenheit, display mode 3, all four switches on, timing bytes 5, 20 and
// 153, the text "Kitchen".
ByteBuffer Configuration() {
    // The first byte comes to 0x9F: bit 7 is the scale, bits 3 and 4 the display mode (0x18 >> 3 =
    // 3), and the low three bits are switches. The fourth switch is bit 7 of the second byte. The
    // last byte, 7, is the length of the text behind it and has to match "Kitchen".
    Bytes payload = {0x80 | 0x18 | 0x04 | 0x02 | 0x01, 0x80, 5, 20, 153, 0, 7};
    for (char c : std::string("Kitchen")) {
        payload.push_back(static_cast<uint8_t>(c));
    }
    return CommandReply(0xA3, payload);
}

// The start of a database area: item 6 = 0x10, flags 3, first entry at 11, user table at 0x0102, length
// 0x0304, and at 26 the signed tenths -123.
Bytes DatabaseStart() {
    // Numbers lie low byte first. Item 3 is the single byte at 2, item 20 takes bytes 3 to 6 and
    // item 28 bytes 7 to 10, so a write that is one byte too wide hits a neighbour.
    Bytes area(40, 0);
    area[0] = 0x10;
    area[1] = 0x03;
    area[2] = 11;
    area[3] = 0x02;
    area[4] = 0x01;
    area[7] = 0x04;
    area[8] = 0x03;
    // -123 is 0xFF85 in 16 bits, stored as 0x85 0xFF. Read as signed tenths that is -12.3.
    area[26] = static_cast<uint8_t>(-123 & 0xFF);
    area[27] = static_cast<uint8_t>((-123 >> 8) & 0xFF);
    return area;
}

// A password area of two users: versions 0 and 0, 36 bytes of records; user 1 with flags 0x0203 and the
// password "secret".
Bytes PasswordArea() {
    // Eight bytes come before the records, and each record has 18: two of flags and 16 of
    // password. User 1 therefore starts at 8 + 18 = 26 and its password at 28. User 0 stays all
    // zero, which reads as an empty password.
    Bytes area(8 + 36, 0);
    area[4] = 36;
    area[8 + 18] = 0x03;
    area[8 + 19] = 0x02;
    std::memcpy(area.data() + 8 + 20, "secret", 6);
    return area;
}

// The form in which an item arrives in the output buffer; it tells the test how to read those
// bytes.
enum class Out { U16, U32, Real, Text, Clock };

// One of number, text and clock is compared, chosen by out. A double holds all 16- and 32-bit
// integers exactly, so one field serves the three numeric forms.
struct ReadCase {
    const char* name;
    // A function rather than a finished block: the table is set up before main, while the blocks
    // are built when the test runs, a new one for each case.
    std::function<ByteBuffer()> block;
    uint32_t item;
    uint32_t selector;
    Out out;
    double number = 0;
    const char* text = "";
    SystemTime clock{};
};

const ReadCase kReads[] = {
    {"0 battery", [] { return Identity().Reply(); }, 0, 0, Out::U16, 60},
    {"2",
     [] {
         Identity i;
         i.item2 = 9;
         return i.Reply();
     },
     2, 0, Out::U16, 9},
    {"16 memory capacity", [] { return Identity().Reply(); }, 16, 0, Out::U32, 8000},
    {"19 reading count",
     [] {
         Identity i;
         i.readings = 77;
         return i.Reply();
     },
     19, 0, Out::U32, 77},
    {"27 serial number", [] { return Identity().Reply(); }, 27, 0, Out::Text, 0, "2345-3412"},
    {"29",
     [] {
         Identity i;
         i.item29 = 5;
         return i.Reply();
     },
     29, 0, Out::U16, 5},
    {"4 display mode", Configuration, 4, 0, Out::U16, 3},
    {"7 instrument text", Configuration, 7, 0, Out::Text, 0, "Kitchen"},
    {"8 first timing value in seconds", Configuration, 8, 0, Out::Real, 300.0},
    {"9 second timing value", Configuration, 9, 0, Out::Real, 20.0},
    {"10 third timing value", Configuration, 10, 0, Out::Real, 153.0},
    {"17", Configuration, 17, 0, Out::U32, 1},
    {"22", Configuration, 22, 0, Out::U32, 1},
    {"30 scale, bit set: Fahrenheit", Configuration, 30, 0, Out::U16, 2},
    {"30 scale, bit clear: Celsius",
     [] {
         // Every bit but bit 7 is set, so the other bits of the byte must not influence the scale.
         return CommandReply(0xA3, {0x7F, 0, 0, 0, 0, 0, 0});
     },
     30, 0, Out::U16, 1},
    {"31", Configuration, 31, 0, Out::U32, 1},
    {"34", Configuration, 34, 0, Out::U32, 1},
    {"12 to 15 name limits: 12",
     [] {
         // Items 12 and 13 are crossed against the byte order: 12 is the second byte (22) and 13
         // the first (21), while 15 is the fourth. Four different values make a mix-up visible.
         return CommandReply(0xB1, {21, 22, 23, 24, 0, 0, 0, 0, 0, 0});
     },
     12, 0, Out::U16, 22},
    {"13",
     [] {
         return CommandReply(0xB1, {21, 22, 23, 24, 0, 0, 0, 0, 0, 0});
     },
     13, 0, Out::U16, 21},
    {"15",
     [] {
         return CommandReply(0xB1, {21, 22, 23, 24, 0, 0, 0, 0, 0, 0});
     },
     15, 0, Out::U16, 24},
    {"23 clock",
     [] {
         // Packed decimal: seconds, minutes and hours, a byte left at 0, then day, month, the
         // years since a leap year, the leap year's last two digits and its century. This gives
         // 10:07:09 on 5 March 2024.
         return CommandReply(0xB5, {0x09, 0x07, 0x10, 0, 0x05, 0x03, 0, 0x24, 0x20, 0, 0, 0});
     },
     23, 0, Out::Clock, 0, "", SystemTime{2024, 3, 0, 5, 10, 7, 9, 0}},
    {"23 clock of a year after a leap year",
     [] {
         // The year is the stored leap year plus the count before it: 2020 + 3 = 2023.
         return CommandReply(0xB5, {0x59, 0x59, 0x23, 0, 0x31, 0x12, 3, 0x20, 0x20, 0, 0, 0});
     },
     23, 0, Out::Clock, 0, "", SystemTime{2023, 12, 0, 31, 23, 59, 59, 0}},
    {"23 clock on a leap day",
     [] {
         // The 29th of February is accepted because the count is 0, which makes the year 2024
         // itself.
         return CommandReply(0xB5, {0x00, 0x00, 0x12, 0, 0x29, 0x02, 0, 0x24, 0x20, 0, 0, 0});
     },
     23, 0, Out::Clock, 0, "", SystemTime{2024, 2, 0, 29, 12, 0, 0, 0}},
    {"6 initialised version", [] { return MemoryReply(1, 0, DatabaseStart()); }, 6, 0, Out::U16, 0x10},
    {"5", [] { return MemoryReply(1, 0, DatabaseStart()); }, 5, 0, Out::U16, 3},
    {"3 first entry", [] { return MemoryReply(1, 0, DatabaseStart()); }, 3, 0, Out::U16, 11},
    {"11 flag", [] { return MemoryReply(1, 0, DatabaseStart()); }, 11, 0, Out::U32, 1},
    {"18 flag", [] { return MemoryReply(1, 0, DatabaseStart()); }, 18, 0, Out::U32, 1},
    {"20 user table", [] { return MemoryReply(1, 0, DatabaseStart()); }, 20, 0, Out::U32, 0x0102},
    {"28 database length", [] { return MemoryReply(1, 0, DatabaseStart()); }, 28, 0, Out::U32, 0x0304},
    {"1 signed tenths", [] { return MemoryReply(1, 0, DatabaseStart()); }, 1, 0, Out::Real, -12.3},
    {"1 from a later chunk of the area",
     [] {
         // The chunk starts at address 20, so the item at address 26 is found at its byte 6. The
         // block's address has to be subtracted first.
         const Bytes area = DatabaseStart();
         return MemoryReply(1, 20, Bytes(area.begin() + 20, area.end()));
     },
     1, 0, Out::Real, -12.3},
    {"26 password records", [] { return MemoryReply(3, 0, PasswordArea()); }, 26, 0, Out::U32, 36},
    {"32 flags of user 1", [] { return MemoryReply(3, 0, PasswordArea()); }, 32, 1, Out::U16, 0x0203},
    {"33 password of user 1", [] { return MemoryReply(3, 0, PasswordArea()); }, 33, 1, Out::Text, 0, "secret"},
    {"33 password of user 0 is empty", [] { return MemoryReply(3, 0, PasswordArea()); }, 33, 0, Out::Text, 0, ""},
};

// Each case asks HasItem first and then formats the item; both have to answer 1.
TEST(Type7Items, ReadOutOfTheirBlocks) {
    ScopedConnection record;
    Type7Model model(record.get());
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.name);
        ByteBuffer block = c.block();
        char out[kType7ItemTextCapacity];
        // Filled with nonzero bytes so that a text without its own terminating zero would not
        // compare equal by luck.
        std::memset(out, 0x55, sizeof out);
        EXPECT_EQ(model.HasItem(block, c.item, c.selector), 1u);
        ASSERT_EQ(model.FormatItem(out, block, c.item, c.selector), 1u);
        switch (c.out) {
        case Out::U16: {
            uint16_t value;
            // The output is a plain char array with no alignment promised, so numbers are copied
            // out instead of read through a cast pointer.
            std::memcpy(&value, out, sizeof value);
            EXPECT_EQ(value, c.number);
            break;
        }
        case Out::U32: {
            uint32_t value;
            std::memcpy(&value, out, sizeof value);
            EXPECT_EQ(value, c.number);
            break;
        }
        case Out::Real: {
            double value;
            std::memcpy(&value, out, sizeof value);
            EXPECT_DOUBLE_EQ(value, c.number);
            break;
        }
        case Out::Text:
            EXPECT_STREQ(out, c.text);
            break;
        case Out::Clock:
            // Compares the whole structure, so the weekday and milliseconds have to be written as
            // 0 too; the 0x55 fill would show otherwise.
            EXPECT_EQ(std::memcmp(out, &c.clock, sizeof c.clock), 0);
            break;
        }
    }
}

TEST(Type7Items, OutsideTheirBlockReadNothing) {
    ScopedConnection record;
    Type7Model model(record.get());
    const Bytes area = DatabaseStart();
    // An item that starts in the block but does not fit is present yet unreadable. Item 28 takes
    // bytes 7 to 10: with 5 bytes it is absent, with 9 it has begun but is cut off. User 2's
    // record would start at 8 + 2 × 18 = 44, which is just where the password area ends.
    const struct {
        const char* name;
        ByteBuffer block;
        uint32_t item;
        uint32_t selector;
        bool has; // HasItem: the item's first byte lies within the block
    } cases[] = {
        {"a database item in a reply", Identity().Reply(), 6, 0, false},
        {"a reply item in a database block", MemoryReply(1, 0, area), 16, 0, false},
        {"a readings block", MemoryReply(2, 0, area), 6, 0, false},
        {"before the block's address", MemoryReply(1, 20, Bytes(area.begin() + 20, area.end())), 28, 0, false},
        {"past the block's end", MemoryReply(1, 0, Bytes(area.begin(), area.begin() + 5)), 28, 0, false},
        {"straddling the block's end", MemoryReply(1, 0, Bytes(area.begin(), area.begin() + 9)), 28, 0, true},
        {"a reply cut short", CommandReply(0xA1, Bytes(14, 0)), 16, 0, true},
        {"a text longer than the reply", CommandReply(0xA3, {0, 0, 0, 0, 0, 0, 9, 'a', 'b'}), 7, 0, true},
        {"a user past the password area", MemoryReply(3, 0, PasswordArea()), 33, 2, false},
        {"item 21 is not readable", Identity().Reply(), 21, 0, false},
        {"no item 35", Identity().Reply(), 35, 0, false},
        {"an empty block", ByteBuffer(), 16, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since the cases are const and StoreItem works on a block it may change.
        ByteBuffer block = c.block;
        char out[kType7ItemTextCapacity] = {};
        EXPECT_EQ(model.HasItem(block, c.item, c.selector), c.has ? 1u : 0u);
        EXPECT_EQ(model.FormatItem(out, block, c.item, c.selector), 0u);
        // Writing is held to the full item as well: StoreItem refuses even the cases where HasItem
        // answers 1.
        uint32_t value = 1;
        EXPECT_EQ(model.StoreItem(block, &value, c.item, c.selector), 0u);
    }
    InfoItem descriptor;
    EXPECT_FALSE(model.GetItem(descriptor, 21, 0));
    // In 32 bits 0xFFFFFFFF × 18 + 10 would wrap round to 0xFFFFFFF8, so such a user has to be
    // refused, not turned into an address.
    EXPECT_FALSE(model.GetItem(descriptor, 33, 0xFFFFFFFF)) << "a user beyond any address";
    ASSERT_TRUE(model.GetItem(descriptor, 33, 3));
    EXPECT_EQ(descriptor.areaKind, kType7PasswordKind);
    // The 10 is the 8 bytes ahead of the records plus the 2 of flags, so user 3's password lies at
    // 64.
    EXPECT_EQ(descriptor.address, 3u * 18 + 10);
    EXPECT_EQ(descriptor.length, 16u);
}

TEST(Type7Items, ACorruptSerialNumberOrClockIsSaidSo) {
    // The text shows the bytes from last to first, with a dash in the middle: 12 34 56 78 reads
    // "7856-3412". Byte 2 may go up to 0x53, the others up to 0x99. With bit 0 of the first access
    // word set, these limits are not applied and the bytes are shown as they are.
    const struct {
        const char* name;
        uint8_t bytes[4];
        uint32_t accessWord;
        const char* text; // null: refused
    } serials[] = {
        {"the highest digits", {0x99, 0x99, 0x53, 0x99}, 0, "9953-9999"},
        {"byte 0 above 0x99", {0x9A, 0x00, 0x00, 0x00}, 0, nullptr},
        {"byte 1 above 0x99", {0x00, 0xA0, 0x00, 0x00}, 0, nullptr},
        {"byte 2 above 0x53", {0x00, 0x00, 0x54, 0x00}, 0, nullptr},
        {"byte 3 above 0x99", {0x00, 0x00, 0x00, 0xFF}, 0, nullptr},
        {"taken as it is with access bit 0", {0x00, 0x00, 0x54, 0xFF}, 0x1, "FF54-0000"},
        {"12 34 56 78: byte 2 above 0x53", {0x12, 0x34, 0x56, 0x78}, 0, nullptr},
        {"12 34 56 78 with access bit 0: bytes 3, 2, 1, 0", {0x12, 0x34, 0x56, 0x78}, 0x1, "7856-3412"},
    };
    for (const auto& c : serials) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, so that an error code or access bit from the one before
        // cannot carry over.
        ScopedConnection record;
        record->accessWords[0] = c.accessWord;
        Type7Model model(record.get());
        Identity identity;
        std::memcpy(identity.serial, c.bytes, 4);
        ByteBuffer reply = identity.Reply();
        // Starts out as "junk" so that a refusal is seen to leave an empty text, not the old
        // contents.
        char out[kType7ItemTextCapacity] = "junk";
        const uint32_t answer = model.FormatItem(out, reply, 27, 0);
        EXPECT_EQ(answer, c.text != nullptr ? 1u : 0u);
        EXPECT_STREQ(out, c.text != nullptr ? c.text : "");
        EXPECT_EQ(record->errorCode, c.text != nullptr ? 0u : kErrorMemoryCorrupt);
    }
    // Most cases hold proper packed decimal that is out of range, so checking the digits alone is
    // not enough. Days are judged against the month and the final year: 2024 + 1 = 2025 has no
    // 29th of February.
    const struct {
        const char* name;
        Bytes clock;
    } clocks[] = {
        {"seconds not BCD", {0x0A, 0x07, 0x10, 0, 0x05, 0x03, 0, 0x24, 0x20}},
        {"minute 60", {0x00, 0x60, 0x10, 0, 0x05, 0x03, 0, 0x24, 0x20}},
        {"hour 24", {0x00, 0x00, 0x24, 0, 0x05, 0x03, 0, 0x24, 0x20}},
        {"day 0", {0x00, 0x00, 0x00, 0, 0x00, 0x03, 0, 0x24, 0x20}},
        {"month 13", {0x00, 0x00, 0x00, 0, 0x01, 0x13, 0, 0x24, 0x20}},
        {"years past a leap year above 3", {0x00, 0x00, 0x00, 0, 0x01, 0x01, 4, 0x24, 0x20}},
        {"century not BCD", {0x00, 0x00, 0x00, 0, 0x01, 0x01, 0, 0x24, 0x2F}},
        {"the 31st of April", {0x00, 0x00, 0x00, 0, 0x31, 0x04, 0, 0x24, 0x20}},
        {"the 30th of February", {0x00, 0x00, 0x00, 0, 0x30, 0x02, 0, 0x24, 0x20}},
        {"the 29th of February 2025", {0x00, 0x00, 0x00, 0, 0x29, 0x02, 1, 0x24, 0x20}},
    };
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.name);
        ScopedConnection record;
        Type7Model model(record.get());
        Bytes payload = c.clock;
        // Brought to the 12 bytes of the good clock replies, so the refusal comes from the values
        // and not from a short reply.
        payload.resize(12, 0);
        ByteBuffer reply = CommandReply(0xB5, payload);
        char out[kType7ItemTextCapacity] = {};
        EXPECT_EQ(model.FormatItem(out, reply, 23, 0), 0u);
        EXPECT_EQ(record->errorCode, kErrorMemoryCorrupt);
    }
}

// Each case writes one item and then compares the whole block with its earlier state. Many
// expected byte lists run one byte past the item, naming the neighbour that has to survive.
TEST(Type7Items, AreWrittenIntoTheirOwnBytesOnly) {
    ScopedConnection record;
    Type7Model model(record.get());
    const struct {
        const char* name;
        uint8_t area; // 0: the configuration reply
        uint32_t item;
        uint32_t selector;
        // Puts the value into raw storage in the type that the item takes, as a caller passing a
        // void pointer would.
        std::function<void(void*)> value;
        size_t offset; // of the first byte that changes, in the payload
        Bytes bytes;   // what the payload holds there afterwards
    } cases[] = {
        {"3: one byte, never the byte behind it",
         1,
         3,
         0,
         [](void* v) { *static_cast<uint16_t*>(v) = 0x0B0C; },
         2,
         {0x0C, 0x02}},
        {"20: four bytes low first",
         1,
         20,
         0,
         [](void* v) { *static_cast<uint32_t*>(v) = 0x11223344; },
         3,
         {0x44, 0x33, 0x22, 0x11, 0x04}},
        {"28", 1, 28, 0, [](void* v) { *static_cast<uint32_t*>(v) = 14; }, 7, {14, 0, 0, 0, 0}},
        {"11 cleared, 18 kept", 1, 11, 0, [](void* v) { *static_cast<uint32_t*>(v) = 0; }, 1, {0x01}},
        {"18 set with any nonzero value", 1, 18, 0, [](void* v) { *static_cast<uint32_t*>(v) = 7; }, 1, {0x03}},
        {"6: the value's first byte", 1, 6, 0, [](void* v) { *static_cast<uint8_t*>(v) = 0x00; }, 0, {0x00, 0x03}},
        {"24 and 25: words", 3, 24, 0, [](void* v) { *static_cast<uint16_t*>(v) = 0x0102; }, 2, {0x02, 0x01}},
        {"32: the flags of user 1",
         3,
         32,
         1,
         [](void* v) { *static_cast<uint16_t*>(v) = 0xBEEF; },
         26,
         {0xEF, 0xBE, 's'}},
        {"33: a shorter password clears the rest",
         3,
         33,
         1,
         [](void* v) { std::strcpy(static_cast<char*>(v), "pin"); },
         28,
         {'p', 'i', 'n', 0, 0, 0, 0}},
        {"33: a longer one is cut to 16",
         3,
         33,
         0,
         [](void* v) { std::strcpy(static_cast<char*>(v), "0123456789abcdefXYZ"); },
         10,
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 0x03}},
        {"4: into bits 3 and 4", 0, 4, 0, [](void* v) { *static_cast<uint8_t*>(v) = 1; }, 0, {0x80 | 0x08 | 0x07}},
        {"30: 1 clears the Fahrenheit bit", 0, 30, 0, [](void* v) { *static_cast<uint16_t*>(v) = 1; }, 0, {0x1F}},
        {"22 cleared", 0, 22, 0, [](void* v) { *static_cast<uint32_t*>(v) = 0; }, 1, {0x00, 5}},
    };
    // The changed bits can be followed by hand. Item 4 set to 1 turns 0x9F into 0x8F: bits 3 and 4
    // are cleared, then 0x08 is put in. Item 30 set to 1 leaves 0x1F, with bit 7 gone. Item 11 is
    // bit 1 of the database flags and item 18 bit 0, so clearing 11 turns 3 into 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer block = c.area == 0   ? Configuration()
                           : c.area == 1 ? MemoryReply(1, 0, DatabaseStart())
                                         : MemoryReply(3, 0, PasswordArea());
        const Bytes before = DataOf(block);
        // Where the payload starts: after 3 bytes in a command reply, after 11 in a memory block.
        // Case offsets count from here.
        const uint32_t payload = c.area == 0 ? 3 : 11;
        // Aligned because the cases store 16- and 32-bit numbers through cast pointers. It has to
        // hold the longest text, 19 characters and a zero. That text fills all 16 password bytes,
        // leaving no terminator, and must stop short of user 1's flags.
        alignas(8) uint8_t value[32] = {};
        c.value(value);
        ASSERT_EQ(model.StoreItem(block, value, c.item, c.selector), 1u);
        Bytes after = DataOf(block);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            EXPECT_EQ(after[payload + c.offset + i], c.bytes[i]) << "payload byte " << c.offset + i;
        }
        // Nothing else moved.
        for (size_t i = 0; i < after.size(); ++i) {
            // Covers the leading bytes of the block as well, so a store may not alter its address
            // or length either.
            if (i < payload + c.offset || i >= payload + c.offset + c.bytes.size()) {
                EXPECT_EQ(after[i], before[i]) << "byte " << i;
            }
        }
    }
    ByteBuffer block = MemoryReply(1, 0, DatabaseStart());
    // A null value counts as success and leaves the block as it was, unlike a read-only item,
    // which answers 0.
    EXPECT_EQ(model.StoreItem(block, nullptr, 28, 0), 1u) << "no value: nothing to write";
    EXPECT_EQ(DataOf(block), DataOf(MemoryReply(1, 0, DatabaseStart())));
    uint32_t value = 5;
    EXPECT_EQ(model.StoreItem(block, &value, 1, 0), 0u) << "item 1 is read only";
    uint32_t flags = 0;
    // Reads the flags byte as a whole: 3 is both bits, those of items 11 and 18, still set after
    // the two calls above.
    ASSERT_TRUE(model.ReadDatabaseFlags(flags, block));
    EXPECT_EQ(flags, 3u);
}

} // namespace
} // namespace kx
