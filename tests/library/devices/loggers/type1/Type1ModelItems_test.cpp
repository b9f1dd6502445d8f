#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "tests/library/devices/loggers/type1/Type1ItemsTesting.h"

#include <gtest/gtest.h>

#include <cmath>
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
        ByteBuffer block = c.area == Type1Model::kAreaData ? DataAreaBlock(c.fill)
                                                            : ConfigurationBlock(middle ? 96 : 48, c.fill);
        ASSERT_EQ(model.StoreItem(block, Pointer(c.stored), c.item, c.channel), 1u);
        EXPECT_EQ(Range(block, c.address, static_cast<uint32_t>(c.memory.size())), c.memory);
        char out[Type1Model::kItemOutCapacity] = {};
        ASSERT_EQ(model.FormatItem(out, block, c.item, c.channel), 1u);
        const Value read = ReadLike(out, c.read);
        EXPECT_TRUE(read == c.read) << Show(read) << " instead of " << Show(c.read);
    }
}

} // namespace
} // namespace kx::type1test
