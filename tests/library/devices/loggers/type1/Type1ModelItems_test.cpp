#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "tests/library/devices/loggers/type1/Type1ItemsTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <variant>

// Item values read from and written into small memory blocks built by hand: the value the caller gives,
// the bytes it becomes in the logger's memory, and the value read back.
namespace kx::type1test {
namespace {

constexpr Identity G1r0{1, 0, 0}, G1r1{1, 1, 0};
constexpr Identity G2r0{2, 0, 0}, G2r1{2, 1, 0}, G2r3{2, 3, 0}, G2r4{2, 4, 0};
constexpr Identity G3r0{3, 0, 0}, G3r3{3, 3, 0};
constexpr Identity G4{4, 0, 0};
constexpr Identity G9{9, 0, 0};

using Value = std::variant<uint32_t, uint16_t, uint8_t, int32_t, double, std::string, Type1Time>;

const void* Pointer(const Value& value) {
    return std::visit(
        [](const auto& v) -> const void* {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                return v.c_str();
            } else {
                return &v;
            }
        },
        value);
}

// The value FormatItem wrote, in the form of `like`.
Value ReadLike(const char* out, const Value& like) {
    return std::visit(
        [out](const auto& v) -> Value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return std::string(out);
            } else {
                return Read<T>(out);
            }
        },
        like);
}

std::string Show(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return "\"" + v + "\"";
            } else if constexpr (std::is_same_v<T, Type1Time>) {
                return std::to_string(v.seconds) + "s " + std::to_string(v.minutes) + "min";
            } else {
                return std::to_string(v);
            }
        },
        value);
}

struct ValueCase {
    const char* name;
    Identity identity;
    uint32_t item;
    uint32_t channel;
    uint32_t address; // where the item's bytes lie (area from the identity and the item)
    Value stored;
    Bytes memory; // the item's bytes afterwards
    Value read;
    uint8_t fill = 0;
    uint32_t area = Type1Model::kAreaConfiguration;
};

// clang-format off
const ValueCase kValueCases[] = {
    // bit fields: a u32 stored as 1 or 0 under the mask
    {"item 0: 5 sets bit 4", G2r0, 0, 0, 23, uint32_t{5}, {0x10}, uint32_t{1}},
    {"item 0: 0 clears bit 4, the others stay", G2r0, 0, 0, 23, uint32_t{0}, {0xEF}, uint32_t{0}, 0xFF},
    {"item 78: the serial's top bit", G1r0, 78, 0, 0, uint32_t{1}, {0x80}, uint32_t{1}},
    {"item 7 inverted: 1 is a clear bit", G1r1, 7, 0, 23, uint32_t{1}, {0x7F}, uint32_t{1}, 0xFF},
    {"item 7 inverted: 0 is a set bit", G1r1, 7, 0, 23, uint32_t{0}, {0x80}, uint32_t{0}},
    {"item 2 of generation 2 in the data area", G2r1, 2, 1, kDataStart + 11, uint32_t{1}, {0x20}, uint32_t{1}, 0,
     Type1Model::kAreaData},
    // 8-bit values under a mask, read as u16
    {"item 12 second channel: high nibble", G1r0, 12, 1, 16, uint16_t{9}, {0x95}, uint16_t{9}, 0x05},
    {"item 87: two bits", G9, 87, 0, 24, uint16_t{2}, {0xFE}, uint16_t{2}, 0xFC},
    {"item 29 mask 7", G4, 29, 0, kDataStart + 6, uint16_t{5}, {0x05}, uint16_t{5}, 0, Type1Model::kAreaData},
    {"item 41 the year offset", G2r0, 41, 0, 20, uint16_t{32}, {32}, uint16_t{32}},
    {"item 55 the interval", G3r3, 55, 0, 5, uint16_t{15}, {15}, uint16_t{15}},
    {"item 3 without capability 42 in both nibbles", G2r1, 3, 0, kDataStart + 12, uint16_t{3}, {0x33}, uint16_t{3}, 0,
     Type1Model::kAreaData},
    {"item 3 with capability 42 under its mask", G1r1, 3, 0, 17, uint16_t{3}, {0x3A}, uint16_t{3}, 0x0A},
    // bytes
    {"item 5 a byte", G1r1, 5, 0, 19, uint8_t{0xC8}, {0xC8}, uint8_t{0xC8}},
    {"item 57 the option byte", G2r4, 57, 0, 14, uint8_t{0x83}, {0x83}, uint8_t{0x83}},
    {"item 54", G9, 54, 0, 7, uint8_t{200}, {200}, uint8_t{200}},
    // 16-bit values, high byte first
    {"item 13 as u32", G2r4, 13, 0, 8, uint32_t{0xABCD}, {0xAB, 0xCD}, uint32_t{0xABCD}},
    {"item 60 as u32", G9, 60, 0, 5, uint32_t{1999}, {0x07, 0xCF}, uint32_t{1999}},
    {"item 14 as u16", G1r0, 14, 0, 21, uint16_t{0x1234}, {0x12, 0x34}, uint16_t{0x1234}},
    {"item 69 as u16", G4, 69, 0, 68, uint16_t{9999}, {0x27, 0x0F}, uint16_t{9999}},
    {"item 40 negative", G2r0, 40, 1, 74, int32_t{-2}, {0xFF, 0xFE}, int32_t{-2}},
    {"item 88 beyond 16 bits stops at the top", G4, 88, 0, 65, int32_t{70000}, {0x7F, 0xFF}, int32_t{32767}},
    // signed nibbles
    {"item 35: -3 under 240 with bit 7", G2r0, 35, 0, 69, uint16_t(0xFFFD), {0xD0}, uint16_t(0xFFFD)},
    {"item 36: 5 under 15", G4, 36, 0, 76, uint16_t{5}, {0xA5}, uint16_t{5}, 0xA0},
    {"item 36: -8 under 15", G4, 36, 0, 76, uint16_t(0xFFF8), {0x08}, uint16_t(0xFFF8)},
    // texts
    {"item 16 padded on generation 1.0", G1r0, 16, 0, 32, std::string("Cold room"),
     {'C', 'o', 'l', 'd', ' ', 'r', 'o', 'o', 'm', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, std::string("Cold room")},
    {"item 16 terminated on generation 4", G4, 16, 0, 32, std::string("Freezer"),
     {'F', 'r', 'e', 'e', 'z', 'e', 'r', 0, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'},
     std::string("Freezer"), 'x'},
    {"item 16 cut to its field", G9, 16, 0, 32, std::string("A description that is too long"),
     {'A', ' ', 'd', 'e', 's', 'c', 'r', 'i', 'p', 't', 'i', 'o', 'n', ' ', 't', 'h'}, std::string("A description th")},
    {"item 86 of generation 2", G2r3, 86, 1, 84, std::string("Tank"), {'T', 'a', 'n', 'k', 0}, std::string("Tank"), 0x55},
    {"item 86 padded below revision 3", G2r1, 86, 0, 79, std::string("AB"), {'A', 'B', ' ', ' ', ' '}, std::string("AB")},
    // times
    {"item 48 with a seconds byte", G2r4, 48, 0, 10, Type1Time{42, 0x123456}, {42, 0x12, 0x34, 0x56},
     Type1Time{42, 0x123456}},
    {"item 48 without: three bytes", G2r0, 48, 0, 9, Type1Time{42, 0x123456}, {0x12, 0x34, 0x56}, Type1Time{0, 0x123456}},
    {"item 80 of generation 9", G9, 80, 0, 16, Type1Time{7, 0xFFFFFF}, {7, 0xFF, 0xFF, 0xFF}, Type1Time{7, 0xFFFFFF}},
    {"item 52 three bytes", G4, 52, 0, 17, uint32_t{0x01C200}, {0x01, 0xC2, 0x00}, uint32_t{0x01C200}},
    // limits
    {"item 62 above the range", G1r0, 62, 0, 27, 40000.0, {0x7F, 0xFF}, 32767.0},
    {"item 62 below the range", G1r0, 62, 0, 27, -40000.0, {0x80, 0x00}, -32768.0},
    {"item 62 -1.5 rounds away from zero", G2r0, 62, 1, 56, -1.5, {0xFF, 0xFE}, -2.0},
    {"item 63 2.5 rounds up", G9, 63, 1, 29, 2.5, {0x00, 0x03}, 3.0},
    {"item 63 far beyond any integer", G4, 63, 0, 29, 1e300, {0x7F, 0xFF}, 32767.0},
    {"item 63 far below any integer", G4, 63, 0, 29, -1e300, {0x80, 0x00}, -32768.0},
    // password
    {"password of four digits", G1r0, 66, 0, 24, std::string("1234"), {0x12, 0x34}, std::string("1234")},
    {"password of two digits ends in FF", G2r0, 66, 0, 24, std::string("12"), {0x12, 0xFF}, std::string("12")},
    {"password of one digit", G9, 66, 0, 25, std::string("7"), {0x7F, 0x00}, std::string("7")},
    {"password of three digits", G4, 66, 0, 24, std::string("905"), {0x90, 0x5F}, std::string("905")},
    {"empty password", G4, 66, 0, 24, std::string(""), {0xFF, 0x00}, std::string("")},
    // serial number
    {"serial text", G1r0, 77, 0, 0, std::string("0512-34F"), {0x05, 0x12, 0x03, 0x4F}, std::string("0512-34F")},
    {"serial keeps the top bit of byte 0", G4, 77, 0, 0, std::string("9901-ABC"), {0xE3, 0x01, 0x0A, 0xBC},
     std::string("9901-ABC"), 0x80},
};
// clang-format on

TEST(Type1ItemValues, StoreThenFormat) {
    ScopedConnection connection;
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.name);
        TestModel model(connection.get());
        SetIdentity(model, c.identity);
        const bool middle = c.identity.generation >= 2 && c.identity.generation <= 4;
        model.SetDataAreaStart(middle ? kDataStart : 0);
        ByteBuffer block =
            c.area == Type1Model::kAreaData ? DataAreaBlock(c.fill) : ConfigurationBlock(middle ? 96 : 48, c.fill);
        ASSERT_EQ(model.StoreItem(block, Pointer(c.stored), c.item, c.channel), 1u);
        EXPECT_EQ(Range(block, c.address, static_cast<uint32_t>(c.memory.size())), c.memory);
        char out[Type1Model::kItemOutCapacity] = {};
        ASSERT_EQ(model.FormatItem(out, block, c.item, c.channel), 1u);
        const Value read = ReadLike(out, c.read);
        EXPECT_TRUE(read == c.read) << Show(read) << " instead of " << Show(c.read);
    }
}

// A model at an identity, on its own connection, with the tests' data-area start on generations 2 to 4.
class ItemsFixture : public ::testing::Test {
protected:
    void Use(Identity identity) {
        SetIdentity(model_, identity);
        const bool middle = identity.generation >= 2 && identity.generation <= 4;
        model_.SetDataAreaStart(middle ? kDataStart : 0);
        model_.SetMemoryWord(0x3000);
        connection_->errorCode = 0;
    }
    uint32_t Error() const { return connection_->errorCode; }

    ScopedConnection connection_;
    TestModel model_{connection_.get()};
};

using Type1ItemEdges = ItemsFixture;

// Only 0 to 4 decimal digits are stored: anything else is refused before a byte changes.
TEST_F(Type1ItemEdges, PasswordsThatAreNotFourDigitsAreRefused) {
    for (const char* text : {"A1", "1A", "12345", "123456", "12 4", "-1"}) {
        SCOPED_TRACE(text);
        Use(G2r0);
        ByteBuffer block = ConfigurationBlock(96, 0x5A);
        EXPECT_EQ(model_.StoreItem(block, text, 66, 0), 0u);
        EXPECT_EQ(Error(), kErrorInvalidItem);
        EXPECT_EQ(Range(block, 24, 2), (Bytes{0x5A, 0x5A}));
    }
}

struct StoredPassword {
    Bytes bytes;
    const char* text;
    uint32_t error;
};

TEST_F(Type1ItemEdges, StoredPasswordsRead) {
    const StoredPassword cases[] = {
        {{0x12, 0xFF}, "12", 0},
        {{0x12, 0x34}, "1234", 0},
        {{0x1F, 0x34}, "1", 0}, // a low nibble F ends the text after its first digit
        {{0xF5, 0x34}, "", 0},  // a byte of F0 or more ends it before
        {{0x90, 0xF0}, "90", 0},
        {{0xA5, 0x12}, "9482", kErrorPasswordCorrupt}, // A0 to EF: corrupt
        {{0xEF, 0x12}, "9482", kErrorPasswordCorrupt},
        {{0x1A, 0x12}, "9482", kErrorPasswordCorrupt}, // a low nibble A to E
        {{0x12, 0x3E}, "9482", kErrorPasswordCorrupt},
    };
    for (const StoredPassword& c : cases) {
        SCOPED_TRACE(c.text);
        Use(G1r0);
        ByteBuffer block = ConfigurationBlock(48);
        At(block, 24) = c.bytes[0];
        At(block, 25) = c.bytes[1];
        char out[Type1Model::kItemOutCapacity];
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(model_.FormatItem(out, block, 66, 0), 1u);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(Error(), c.error);
    }
}

TEST_F(Type1ItemEdges, SerialBytesGiveTheirText) {
    Use(G2r4);
    ByteBuffer block = ConfigurationBlock(96);
    const uint8_t serial[] = {0x85, 0x12, 0x03, 0x4F};
    std::memcpy(&At(block, 0), serial, 4);
    char out[Type1Model::kItemOutCapacity];
    ASSERT_EQ(model_.FormatItem(out, block, 77, 0), 1u);
    EXPECT_STREQ(out, "0512-34F");
    for (const char* text : {"0512-34", "0512-34FF", "05G2-34F", "A512-34F"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(model_.StoreItem(block, text, 77, 0), 0u);
        EXPECT_EQ(Range(block, 0, 4), (Bytes{0x85, 0x12, 0x03, 0x4F}));
    }
}

// Item 81 carries its high byte in item 82, which exists only while the channel's item 12 reads 15.
TEST_F(Type1ItemEdges, Item81WithItsHighByte) {
    Use(G2r0);
    ByteBuffer block = ConfigurationBlock(96);
    At(block, 16) = 0xF0; // item 12 of the second channel: 15
    const double value = 300.0;
    ASSERT_EQ(model_.StoreItem(block, &value, 81, 1), 1u);
    EXPECT_EQ(At(block, 78), 1);    // item 82
    EXPECT_EQ(At(block, 60), 0x2C); // item 81
    char out[Type1Model::kItemOutCapacity];
    ASSERT_EQ(model_.FormatItem(out, block, 81, 1), 1u);
    EXPECT_EQ(Read<double>(out), 300.0);

    // The first channel's item 12 is 0: no item 82, a value of 256 or more stores 255.
    const uint8_t high = 3;
    EXPECT_EQ(model_.StoreItem(block, &high, 82, 0), 0u);
    EXPECT_EQ(model_.FormatItem(out, block, 82, 0), 0u);
    ASSERT_EQ(model_.StoreItem(block, &value, 81, 0), 1u);
    EXPECT_EQ(At(block, 31), 255);
    EXPECT_EQ(At(block, 71), 0);
    const double small = 200.4;
    ASSERT_EQ(model_.StoreItem(block, &small, 81, 0), 1u);
    EXPECT_EQ(At(block, 31), 200);
    // Zero stores 1; negative values and no number are guarded.
    const double zero = 0.0;
    ASSERT_EQ(model_.StoreItem(block, &zero, 81, 0), 1u);
    EXPECT_EQ(At(block, 31), 1);
    const double negative = -5.0;
    ASSERT_EQ(model_.StoreItem(block, &negative, 81, 0), 1u);
    EXPECT_EQ(At(block, 31), 1);
    const double huge = 1e12;
    ASSERT_EQ(model_.StoreItem(block, &huge, 81, 1), 1u);
    EXPECT_EQ(At(block, 78), 0xFF);
    EXPECT_EQ(At(block, 60), 0xFF);
    const double none = std::nan("");
    EXPECT_EQ(model_.StoreItem(block, &none, 81, 1), 0u);
    EXPECT_EQ(model_.StoreItem(block, &none, 62, 1), 0u);
}

TEST_F(Type1ItemEdges, Item12ExtendedForm) {
    char out[Type1Model::kItemOutCapacity];
    Use(G4);
    ByteBuffer block = ConfigurationBlock(96);
    At(block, 16) = 0x23;
    ASSERT_EQ(model_.FormatItem(out, block, 12, 1), 1u);
    EXPECT_EQ(Read<uint16_t>(out), 2);
    ASSERT_EQ(model_.FormatItem(out, block, 12, 1 | Type1Model::kItemExtendedForm), 1u);
    EXPECT_EQ(Read<uint16_t>(out), 15); // capability 36
    Use(G2r0);
    ASSERT_EQ(model_.FormatItem(out, block, 12, 1 | Type1Model::kItemExtendedForm), 1u);
    EXPECT_EQ(Read<uint16_t>(out), 2);
}

// What gives 0: items without a value, without a place here, outside the block or its data; a null value.
TEST_F(Type1ItemEdges, ItemsThatGiveNothing) {
    char out[Type1Model::kItemOutCapacity];
    const uint32_t one = 1;
    Use(G2r0);
    ByteBuffer block = ConfigurationBlock(96);
    for (uint32_t id : {10u, 34u, 46u, 53u, 58u, 65u, 74u, 89u, 200u}) {
        EXPECT_EQ(model_.FormatItem(out, block, id, 0), 0u) << id;
        EXPECT_EQ(model_.StoreItem(block, &one, id, 0), 0u) << id;
    }
    EXPECT_EQ(model_.FormatItem(out, block, 54, 0), 0u); // not on generation 2
    EXPECT_EQ(model_.FormatItem(nullptr, block, 41, 0), 0u);
    // A block holding only part of the item: its first byte is in the region, the rest is not in the data.
    ByteBuffer part = MemoryBlock(Type1Model::kAreaConfiguration, 60, 2);
    EXPECT_EQ(model_.HasItem(part, 61, 0), 1u);
    EXPECT_EQ(model_.FormatItem(out, part, 61, 0), 0u);
    EXPECT_EQ(model_.StoreItem(part, &one, 61, 0), 0u);
    // A reply cut short.
    ByteBuffer cut = ConfigurationBlock(96);
    cut.SetLength(40);
    cut.Reserve(40);
    EXPECT_EQ(model_.FormatItem(out, cut, 16, 0), 0u);
    // A null value stores nothing and succeeds, except for items 44 and 45.
    EXPECT_EQ(model_.StoreItem(block, nullptr, 41, 0), 1u);
    Use(G3r0);
    EXPECT_EQ(model_.StoreItem(block, nullptr, 44, 0), 0u);
    EXPECT_EQ(model_.StoreItem(block, nullptr, 45, 0), 0u);
}

// Behind a frame header the item's byte is found past the prefix.
TEST_F(Type1ItemEdges, BlockBehindAPrefix) {
    Use(G1r0);
    ByteBuffer block = MemoryBlock(Type1Model::kAreaConfiguration, 16, 16, 0, 4);
    const uint16_t offset = 3;
    ASSERT_EQ(model_.StoreItem(block, &offset, 41, 0), 1u);
    EXPECT_EQ(block.Data()[4 + 4], 3);
    EXPECT_EQ(block.Data()[0], 0xEE);
}

// Generation 3 keeps no per-channel text: the point tables take its bytes, which are neither written nor read
// as a text.
TEST_F(Type1ItemEdges, Generation3HasNoItem86) {
    Use(G3r3);
    ByteBuffer block = ConfigurationBlock(96, 0x41);
    EXPECT_EQ(model_.StoreItem(block, "Tank", 86, 0), 0u);
    EXPECT_EQ(model_.StoreItem(block, "Tank", 86, 1), 0u);
    EXPECT_EQ(Range(block, 79, 10), Bytes(10, 0x41));
    char out[Type1Model::kItemOutCapacity] = {};
    EXPECT_EQ(model_.FormatItem(out, block, 86, 0), 0u);
    EXPECT_EQ(model_.FormatItem(out, block, 86, 1), 0u);
    EXPECT_EQ(model_.HasItem(block, 86, 0), 0u);
}

// A store into the settings record (bytes 64 to 95) brings its check byte (item 38) up to date.
TEST_F(Type1ItemEdges, SettingsRecordKeepsItsCheckByte) {
    Use(G2r0);
    ByteBuffer block = ConfigurationBlock(96);
    for (uint32_t i = 0; i < 32; ++i) {
        At(block, 64 + i) = static_cast<uint8_t>(i); // sum 0x1F0: check byte F0
    }
    At(block, 63) = 0xF0;
    EXPECT_TRUE(model_.CheckSettingsChecksum(block));
    const uint16_t limit = 9;
    ASSERT_EQ(model_.StoreItem(block, &limit, 39, 1), 1u); // byte 64: 0x00 -> 0x90
    EXPECT_EQ(At(block, 63), 0x80);
    EXPECT_TRUE(model_.CheckSettingsChecksum(block));
    const int32_t word = 0x0102; // bytes 74 and 75: 0x0A 0x0B -> 0x01 0x02
    ASSERT_EQ(model_.StoreItem(block, &word, 40, 1), 1u);
    EXPECT_EQ(At(block, 63), 0x80 - 0x0A - 0x0B + 0x01 + 0x02);
    EXPECT_TRUE(model_.CheckSettingsChecksum(block));
    // The record stored whole gets its check byte too.
    uint8_t record[32] = {};
    record[0] = 0x40;
    record[31] = 0x02;
    ASSERT_EQ(model_.StoreItem(block, record, 37, 0), 1u);
    EXPECT_EQ(At(block, 63), 0x42);
    EXPECT_TRUE(model_.CheckSettingsChecksum(block));
    // Outside the record the byte stays.
    ASSERT_EQ(model_.StoreItem(block, &limit, 41, 0), 1u);
    EXPECT_EQ(At(block, 63), 0x42);
    // A mismatch, and a block without the record.
    At(block, 63) ^= 1;
    EXPECT_FALSE(model_.CheckSettingsChecksum(block));
    ByteBuffer front = ConfigurationBlock(64);
    EXPECT_FALSE(model_.CheckSettingsChecksum(front));
    ASSERT_EQ(model_.StoreItem(front, &limit, 41, 0), 1u); // no record to check: nothing more happens
}

TEST_F(Type1ItemEdges, CalibrationRecord) {
    Use(G3r0);
    ByteBuffer block = ConfigurationBlock(96, 0x77);
    Type1Calibration record;
    record.date.year = 2024;
    record.date.month = 11;
    record.date.day = 5;
    record.version = 1;
    record.extra[0] = 0xAB;
    record.extra[1] = 0xCD;
    record.word = 0x1234;
    ASSERT_EQ(model_.StoreItem(block, &record, 44, 0), 1u);
    EXPECT_EQ(Range(block, 64, 8), (Bytes{0x05, 0x11, 0x24, 0x01, 0xAB, 0xCD, 0x12, 0x34}));
    char out[Type1Model::kItemOutCapacity];
    ASSERT_EQ(model_.FormatItem(out, block, 44, 0), 1u);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x05, 0x11, 0x24, 0x01, 0xAB, 0xCD, 0x12, 0x34}));
    record.date.year = 1989;
    ASSERT_EQ(model_.StoreItem(block, &record, 44, 1), 1u);
    EXPECT_EQ(Range(block, 64, 3), (Bytes{0, 0, 0}));
}

// Revisions 2 and below keep the reference value truncated; above, it needs channel 0's object.
TEST_F(Type1ItemEdges, PointTableItem) {
    Use(G3r0);
    ByteBuffer block = ConfigurationBlock(96);
    Type1Model::PointTable table;
    table.reference = -12.9;
    for (int i = 0; i < 11; ++i) {
        table.values[i] = static_cast<uint16_t>(0x100 + 3 * i);
    }
    ASSERT_EQ(model_.StoreItem(block, &table, 45, 1), 1u);
    EXPECT_EQ(Range(block, 84, 12), (Bytes{0xF4, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30}));
    Type1Model::PointTable back;
    ASSERT_TRUE(model_.ReadPointTable(back, &At(block, 84), nullptr));
    EXPECT_EQ(back.reference, 0.0); // generation 3 without a channel leaves it
    EXPECT_EQ(back.count, 11);
    EXPECT_EQ(back.values[10], 30);
    EXPECT_EQ(back.abscissas[10], 100.0);
    table.reference = 1e9;
    ASSERT_EQ(model_.StoreItem(block, &table, 45, 0), 1u);
    EXPECT_EQ(At(block, 72), 0x7F);
}

// Above revision 2 the reference value goes through channel 0's object both ways.
TEST_F(Type1ItemEdges, PointTableThroughTheFirstChannel) {
    Use(G3r3);
    ByteBuffer block = ConfigurationBlock(96);
    At(block, 19) = 0x01; // item 12 of channel 0: a temperature sensor, code 1
    std::unique_ptr<Channel> channel = model_.MakeChannel(block, 0, nullptr, false, nullptr);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->GetChannelType(), 8);
    for (uint8_t raw : {uint8_t{20}, uint8_t{100}, uint8_t{200}}) {
        SCOPED_TRACE(raw);
        Bytes source = {raw, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        Type1Model::PointTable table;
        ASSERT_TRUE(model_.ReadPointTable(table, source.data(), channel.get()));
        ASSERT_EQ(model_.StoreItem(block, &table, 45, 1), 1u);
        EXPECT_EQ(Range(block, 84, 12), source);
    }
    // A first channel that is not a temperature channel: nothing stored.
    Use(G3r3);
    At(block, 19) = 0x0F; // extended sensor
    At(block, 64) = 0x01; // code 1: a linear channel
    Type1Model::PointTable table;
    const Bytes before = Range(block, 72, 12);
    EXPECT_EQ(model_.StoreItem(block, &table, 45, 0), 0u);
    EXPECT_EQ(Range(block, 72, 12), before);
}

} // namespace
} // namespace kx::type1test
