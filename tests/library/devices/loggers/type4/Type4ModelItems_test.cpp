#include "core/base/ErrorCodes.h"
#include "tests/library/devices/loggers/type4/Type4ItemsTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

// The item values: each value form read out of memory and written back, and the values the logger cannot
// keep refused with a code before a byte changes.
namespace kx::type4test {
namespace {

// A value in the form FormatItem gives and StoreItem takes.
struct Value {
    enum Kind { U16, I16, U32, Double, Text, Time } kind;
    uint32_t number = 0;
    double real = 0.0;
    const char* text = "";
};

Value U16(uint32_t v) {
    return {Value::U16, v};
}
Value I16(int32_t v) {
    return {Value::I16, static_cast<uint32_t>(v)};
}
Value U32(uint32_t v) {
    return {Value::U32, v};
}
Value Real(double v) {
    return {Value::Double, 0, v};
}
Value Text(const char* v) {
    return {Value::Text, 0, 0.0, v};
}
Value Minutes(uint32_t v) {
    return {Value::Time, v};
}

// Writes the value into a buffer the way a caller hands it to StoreItem.
void Encode(const Value& value, char* out) {
    switch (value.kind) {
    case Value::U16: {
        const auto v = static_cast<uint16_t>(value.number);
        std::memcpy(out, &v, sizeof v);
        break;
    }
    case Value::I16: {
        const auto v = static_cast<int16_t>(static_cast<int32_t>(value.number));
        std::memcpy(out, &v, sizeof v);
        break;
    }
    case Value::U32:
        std::memcpy(out, &value.number, sizeof value.number);
        break;
    case Value::Double:
        std::memcpy(out, &value.real, sizeof value.real);
        break;
    case Value::Text:
        std::strcpy(out, value.text);
        break;
    case Value::Time: {
        Type4Time time;
        time.minutes = value.number;
        std::memcpy(out, &time, sizeof time);
        break;
    }
    }
}

void ExpectValue(const Value& value, const char* out) {
    switch (value.kind) {
    case Value::U16: {
        uint16_t v;
        std::memcpy(&v, out, sizeof v);
        EXPECT_EQ(v, value.number);
        break;
    }
    case Value::I16: {
        int16_t v;
        std::memcpy(&v, out, sizeof v);
        EXPECT_EQ(v, static_cast<int32_t>(value.number));
        break;
    }
    case Value::U32: {
        uint32_t v;
        std::memcpy(&v, out, sizeof v);
        EXPECT_EQ(v, value.number);
        break;
    }
    case Value::Double: {
        double v;
        std::memcpy(&v, out, sizeof v);
        EXPECT_NEAR(v, value.real, 1e-9);
        break;
    }
    case Value::Text:
        EXPECT_STREQ(out, value.text);
        break;
    case Value::Time: {
        Type4Time time;
        std::memcpy(&time, out, sizeof time);
        EXPECT_EQ(time.minutes, value.number);
        EXPECT_EQ(time.reserved0, 0);
        EXPECT_EQ(time.reserved1, 0);
        break;
    }
    }
}

struct FormCase {
    const char* name;
    Version version;
    uint32_t item;
    uint32_t channel;
    uint32_t address; // where the bytes lie
    Bytes before;     // memory before the store (what a read gives back as `value` when `stored` is empty)
    Value value;
    Bytes stored;       // memory after storing `value` over `before` (empty: the same as before)
    bool reads = false; // with `stored` named: `before` still reads as `value`
};

// clang-format off
const FormCase kForms[] = {
    // masked u16: the bits under the mask, the others kept
    {"alarm setting nibble", V21, 2, 0, 51, {0xA5}, U16(5), {}},
    {"alarm setting nibble stored", V21, 2, 0, 51, {0xA0}, U16(7), {0xA7}},
    {"second alarm setting", V13, 1, 0, 35, {0x3C}, U16(3), {}},
    {"variant code", V20, 11, 0, 58, {0xFA}, U16(2), {}},
    {"sensor code channel 1", V12, 12, 1, 32, {0x5A}, U16(5), {}},
    {"sensor code channel 1 stored", V12, 12, 1, 32, {0x5A}, U16(9), {0x9A}},
    {"counter", V20, 20, 0, 64, {0xFF}, U16(0x7F), {}},
    {"counter stored beside its flag", V20, 20, 0, 64, {0x80}, U16(0x12), {0x92}},
    {"interval", V11, 23, 0, 20, {0x0F}, U16(15), {}},
    {"configured word", V21, 41, 0, 65, {0xE1}, U16(1), {}},
    {"year offset", V10, 42, 0, 20, {35}, U16(35), {}},
    // whole bytes as u16
    {"threshold", V20, 6, 0, 54, {0xC8}, U16(200), {}},
    {"second threshold channel 1", V20, 8, 1, 57, {0x11}, U16(0x11), {}},
    {"option byte", V21, 24, 0, 44, {0xA4}, U16(0xA4), {}},
    {"start delay", V12, 35, 0, 33, {255}, U16(255), {}},
    // big-endian 16 bits
    {"reading bytes stored", V21, 13, 0, 39, {0x0F, 0xA0}, U32(4000), {}},
    {"reading bytes to keep", V13, 25, 0, 21, {0x07, 0xD0}, U32(2000), {}},
    {"memory size word", V20, 26, 0, 62, {0x1F, 0x40}, U32(8000), {}},
    {"counter word", V12, 14, 0, 38, {0x81, 0x02}, U16(0x8102), {}},
    // bits as u32 0/1
    {"alarm mode bit", V20, 0, 1, 56, {0x08}, U32(1), {}},
    {"alarm mode bit stored", V20, 0, 1, 56, {0xFF}, U32(0), {0xF7}},
    {"password option", V11, 15, 0, 39, {0x40}, U32(1), {}},
    {"item 17 stored from any nonzero", V21, 17, 0, 65, {0x01}, U32(77), {0x81}},
    {"daylight bit", V13, 39, 0, 50, {0xBF}, U32(0), {}},
    // times: 24-bit minutes
    {"latest reading time", V21, 19, 0, 41, {0x12, 0x34, 0x56}, Minutes(0x123456), {}},
    {"start time", V10, 34, 0, 13, {0xFF, 0xFF, 0xFF}, Minutes(0xFFFFFF), {}},
    // limits: signed tenths, big-endian, half away from zero, clamped
    {"low limit", V21, 27, 0, 68, {0xFF, 0x38}, Real(-20.0), {}},
    {"high limit channel 1", V20, 28, 1, 75, {0x03, 0x84}, Real(90.0), {}},
    {"limit 12.34", V21, 27, 0, 68, {0, 0}, Real(12.34), {0x00, 0x7B}},
    {"limit -0.05 rounds away", V21, 28, 0, 70, {0, 0}, Real(-0.05), {0xFF, 0xFF}},
    {"limit 3276.8 clamps", V21, 27, 0, 68, {0, 0}, Real(3276.8), {0x7F, 0xFF}},
    {"limit -3276.9 clamps", V21, 27, 0, 68, {0, 0}, Real(-3276.9), {0x80, 0x00}},
    // hysteresis: tenths, never 0
    {"hysteresis", V12, 36, 0, 48, {25}, Real(2.5), {}},
    {"hysteresis of 0 reads 0.1", V12, 36, 0, 48, {0}, Real(0.1), {1}, true},
    {"hysteresis 0 stores 1", V21, 36, 0, 72, {9}, Real(0.0), {1}},
    {"hysteresis 30 stores 255", V21, 36, 1, 77, {9}, Real(30.0), {255}},
    // zone: signed six bits, bits 6 and 7 kept
    {"zone -2", V21, 40, 0, 73, {0x3E}, I16(-2), {}},
    {"zone -2 stored", V21, 40, 0, 73, {0xC0}, I16(-2), {0xFE}},
    {"zone 5 stored", V13, 40, 0, 50, {0xFF}, I16(5), {0xC5}},
    {"zone -32", V12, 40, 0, 57, {0x20}, I16(-32), {}},
    // texts
    {"text 16 in order on 1.1", V11, 16, 0, 0, {'F','R','E','E','Z','E','R',' ','1',0,0,0,0,0,0,0}, Text("FREEZER 1"), {}},
    {"text 16 reversed on 2.x", V21, 16, 0, 16, {0,0,0,0,0,0,0,'B','A','L','C','L','L','E','C','C'}, Text("CCELLCLAB"), {}},
    {"text 16 of 16 characters", V10, 16, 0, 32, {'A','B','C','D','E','F','G','H','I','J','K','L','M','N','O','P'}, Text("ABCDEFGHIJKLMNOP"), {}},
    {"text 18 reversed on 2.x", V20, 18, 0, 88, {0,0,0,0,0,'3','2','1'}, Text("123"), {}},
    {"text 18 in order on 1.3", V13, 18, 0, 52, {'L','O','T','7',0,'x','x','x'}, Text("LOT7"), {}},
    {"text 18 stored in order", V12, 18, 0, 49, {'x','x','x','x','x','x','x','x'}, Text("AB"), {'A','B',0,'x','x','x','x','x'}},
    {"text 16 stored reversed", V20, 16, 0, 16, Bytes(16, 'x'), Text("HI"), {0,0,0,0,0,0,0,0,0,0,0,0,0,0,'I','H'}},
    // password: packed digits
    {"password of four digits", V21, 31, 0, 66, {0x12, 0x34}, Text("1234"), {}},
    {"password of three digits", V10, 31, 0, 24, {0x98, 0x7F}, Text("987"), {}},
    {"password of one digit", V21, 31, 0, 66, {0x5F, 0x12}, Text("5"), {}},
    {"no password", V21, 31, 0, 66, {0xF0, 0x12}, Text(""), {0xFF, 0x12}, true},
    {"password stored short", V12, 31, 0, 41, {0x00, 0x00}, Text("12"), {0x12, 0xFF}},
    {"empty password stored", V12, 31, 0, 41, {0x00, 0x00}, Text(""), {0xFF, 0x00}},
    // serial number: a letter pair for the first byte, then two three-digit numbers
    {"serial", V21, 33, 0, 32, {12, 0x07, 0xB1, 0xC8}, Text("CC123456"), {}},
    {"serial first byte 98", V11, 33, 0, 16, {98, 0x00, 0x10, 0x01}, Text("AI001001"), {}},
    {"serial first byte 0", V10, 33, 0, 0, {0, 0, 0, 0}, Text("BA000000"), {}},
    {"serial first byte 100", V21, 33, 0, 32, {100, 0x3E, 0x73, 0xE7}, Text("LA999999"), {}},
    {"serial first byte 186", V21, 33, 0, 32, {186, 0x00, 0x00, 0x01}, Text("TG000001"), {}},
    {"serial first byte 255", V21, 33, 0, 32, {255, 0x00, 0x10, 0x00}, Text("ZP001000"), {}},
};
// clang-format on

class Type4ModelItems : public ::testing::Test {
protected:
    ScopedConnection record;
    Type4Model model{record.get()};
};

// Each case both ways: the bytes read as the value (unless the case names other bytes the store gives), and
// the value stored over the case's bytes gives the bytes named, or the same bytes again.
TEST_F(Type4ModelItems, EachValueFormBothWays) {
    for (const FormCase& c : kForms) {
        SCOPED_TRACE(c.name);
        SetVersion(model, c.version);
        ByteBuffer block = ConfigurationBlock(96, 0x00);
        PutBytes(block, c.address, c.before);
        char out[Type4Model::kItemOutCapacity + 8];
        if (c.stored.empty() || c.reads) {
            std::memset(out, 0x5A, sizeof out);
            record->errorCode = 0;
            ASSERT_EQ(model.FormatItem(out, block, c.item, c.channel), 1u);
            EXPECT_EQ(record->errorCode, 0u);
            ExpectValue(c.value, out);
        }
        ByteBuffer target = ConfigurationBlock(96, 0x00);
        PutBytes(target, c.address, c.before);
        Encode(c.value, out);
        record->errorCode = 0;
        ASSERT_EQ(model.StoreItem(target, out, c.item, c.channel), 1u);
        EXPECT_EQ(record->errorCode, 0u);
        const Bytes& expected = c.stored.empty() ? c.before : c.stored;
        EXPECT_EQ(BytesAt(target, c.address, static_cast<uint32_t>(expected.size())), expected);
        // Nothing around the item moved.
        const uint32_t end = c.address + static_cast<uint32_t>(expected.size());
        for (uint32_t a = 0; a < 96; ++a) {
            if (a < c.address || a >= end) {
                ASSERT_EQ(At(target, a), 0) << "byte " << a;
            }
        }
    }
}

// A block behind a frame prefix: the item is found past the prefix.
TEST_F(Type4ModelItems, ItemsAreFoundBehindTheBlockPrefix) {
    SetVersion(model, V21);
    ByteBuffer block = MemoryBlock(32, 40, 0, 4);
    At(block, 36) = 17;
    char out[Type4Model::kItemOutCapacity];
    ASSERT_EQ(model.FormatItem(out, block, 23, 0), 1u);
    uint16_t interval;
    std::memcpy(&interval, out, sizeof interval);
    EXPECT_EQ(interval, 17);
    const uint16_t twenty = 20;
    ASSERT_EQ(model.StoreItem(block, &twenty, 23, 0), 1u);
    EXPECT_EQ(At(block, 36), 20);
    EXPECT_EQ(block.Data()[0], 0xEE) << "the prefix is left alone";
}

// An item the block does not hold whole, or that has no value: 0, nothing written; a null value location
// only checks the item.
TEST_F(Type4ModelItems, PlacesAndPresenceTests) {
    SetVersion(model, V21);
    ByteBuffer block = ConfigurationBlock(20);
    char out[Type4Model::kItemOutCapacity] = {};
    EXPECT_EQ(model.FormatItem(out, block, 23, 0), 0u) << "interval at 36 lies behind the block";
    ByteBuffer partial = MemoryBlock(0, 17);
    EXPECT_EQ(model.FormatItem(out, partial, 16, 0), 0u) << "text 16 is 16 bytes from 16";
    ByteBuffer whole = ConfigurationBlock();
    EXPECT_EQ(model.FormatItem(nullptr, whole, 23, 0), 1u);
    EXPECT_EQ(model.StoreItem(whole, nullptr, 23, 0), 1u);
    for (uint32_t item : {10u, 22u, 29u, 30u, 37u}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(model.FormatItem(out, whole, item, 0), 0u);
        EXPECT_EQ(model.FormatItem(nullptr, whole, item, 0), 0u);
        const uint32_t value = 1;
        EXPECT_EQ(model.StoreItem(whole, &value, item, 0), 0u);
    }
    for (uint32_t a = 0; a < 96; ++a) {
        ASSERT_EQ(At(whole, a), 0) << "byte " << a;
    }
    // Item 3 does not exist on 2.0.
    SetVersion(model, V20);
    EXPECT_EQ(model.FormatItem(nullptr, whole, 3, 0), 0u);
}

// A stored password with a nibble that is no digit reads as the default password, with the code.
TEST_F(Type4ModelItems, ADamagedPasswordReadsAsTheDefault) {
    SetVersion(model, V21);
    for (const Bytes& stored : {Bytes{0x1A, 0x34}, Bytes{0x12, 0xE4}, Bytes{0xA1, 0x00}, Bytes{0x12, 0x3C}}) {
        ByteBuffer block = ConfigurationBlock();
        PutBytes(block, 66, stored);
        char out[Type4Model::kItemOutCapacity] = {};
        record->errorCode = 0;
        EXPECT_EQ(model.FormatItem(out, block, 31, 0), 1u);
        EXPECT_EQ(record->errorCode, kErrorPasswordCorrupt);
        EXPECT_GT(std::strlen(out), 0u);
        EXPECT_EQ(std::string(out).find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    }
}

struct Refusal {
    const char* name;
    Version version;
    uint32_t item;
    Value value;
};

// Values the logger cannot keep: 0x20000019, nothing stored.
TEST_F(Type4ModelItems, ValuesTheLoggerCannotKeepAreRefused) {
    // clang-format off
    const Refusal cases[] = {
        // the password is 0 to 4 decimal digits
        {"letter first", V21, 31, Text("A1")},
        {"letter second", V21, 31, Text("1A")},
        {"five digits", V21, 31, Text("12345")},
        {"a space", V12, 31, Text("12 4")},
        {"a sign", V10, 31, Text("-1")},
        // the start delay is one byte, and 1.0 and 1.1 have none
        {"delay of 360 minutes", V21, 35, U16(360)},
        {"delay of 256 minutes", V12, 35, U16(256)},
        {"delay on 1.0", V10, 35, U16(10)},
        {"delay on 1.1", V11, 35, U16(1)},
        // values wider than their bits
        {"interval of 256 minutes", V21, 23, U16(256)},
        {"alarm nibble of 16", V21, 2, U16(16)},
        {"variant of 8", V21, 11, U16(8)},
        {"bytes to keep above 16 bits", V21, 25, U32(70000)},
        {"minutes above 24 bits", V21, 34, Minutes(0x1000000)},
        {"zone of 32", V21, 40, I16(32)},
        {"zone of -33", V21, 40, I16(-33)},
        {"limit not a number", V21, 27, Real(std::nan(""))},
        {"hysteresis not a number", V21, 36, Real(std::nan(""))},
        // serial texts that read back as no serial
        {"serial too short", V21, 33, Text("CC12345")},
        {"serial too long", V21, 33, Text("CC1234567")},
        {"serial with a letter in the numbers", V21, 33, Text("CC12A456")},
        {"serial with a small letter", V21, 33, Text("cC123456")},
        {"serial with a hex pair that is none", V21, 33, Text("1G123456")},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        SetVersion(model, c.version);
        ByteBuffer block = ConfigurationBlock(96, 0x33);
        char value[32] = {};
        Encode(c.value, value);
        record->errorCode = 0;
        EXPECT_EQ(model.StoreItem(block, value, c.item, 0), 0u);
        EXPECT_EQ(record->errorCode, kErrorInvalidItem);
        for (uint32_t a = 0; a < 96; ++a) {
            ASSERT_EQ(At(block, a), 0x33) << "byte " << a;
        }
    }
    // No delay on a logger without the item: nothing to keep, no code.
    SetVersion(model, V10);
    ByteBuffer block = ConfigurationBlock();
    const uint16_t none = 0;
    record->errorCode = 0;
    EXPECT_EQ(model.StoreItem(block, &none, 35, 0), 0u);
    EXPECT_EQ(record->errorCode, 0u);
}

// The serial text: "DS" in front is skipped, hex pairs name the first byte, and numbers above 999 in the
// bytes (no serial this logger is given) read with the code.
TEST_F(Type4ModelItems, SerialTexts) {
    SetVersion(model, V21);
    ByteBuffer block = ConfigurationBlock();
    char out[Type4Model::kItemOutCapacity] = {};
    ASSERT_EQ(model.StoreItem(block, "DSCC123456", 33, 0), 1u);
    EXPECT_EQ(BytesAt(block, 32, 4), (Bytes{12, 0x07, 0xB1, 0xC8}));
    ASSERT_EQ(model.StoreItem(block, "7F001002", 33, 0), 1u);
    EXPECT_EQ(BytesAt(block, 32, 4), (Bytes{0x7F, 0x00, 0x10, 0x02}));
    // Every first byte reads back as itself.
    for (uint32_t b0 = 0; b0 < 256; ++b0) {
        SCOPED_TRACE(b0);
        PutBytes(block, 32, {static_cast<uint8_t>(b0), 0x01, 0x00, 0x02});
        ASSERT_EQ(model.FormatItem(out, block, 33, 0), 1u);
        ASSERT_EQ(std::strlen(out), 8u);
        EXPECT_EQ(std::string(out).substr(2), "016002");
        PutBytes(block, 32, {0, 0, 0, 0});
        ASSERT_EQ(model.StoreItem(block, out, 33, 0), 1u);
        EXPECT_EQ(At(block, 32), b0);
    }
    PutBytes(block, 32, {12, 0xFF, 0xFF, 0xFF});
    record->errorCode = 0;
    EXPECT_EQ(model.FormatItem(out, block, 33, 0), 1u);
    EXPECT_STREQ(out, "CC40954095");
    EXPECT_EQ(record->errorCode, kErrorMemoryCorrupt);
}

// Text 16 on 1.1 to 1.3 lies at address 0; written in reverse (configured word set) its first stored byte
// 0xFF becomes 0.
TEST_F(Type4ModelItems, ReversedTextAtAddressZeroNeverStartsWithFF) {
    SetVersion(model, V12);
    model.SetConfiguredWord(1, true);
    ASSERT_TRUE(model.QueryCapability(47, nullptr));
    ByteBuffer block = ConfigurationBlock();
    char text[17] = "ABCDEFGHIJKLMNO";
    text[15] = static_cast<char>(0xFF);
    ASSERT_EQ(model.StoreItem(block, text, 16, 0), 1u);
    EXPECT_EQ(At(block, 0), 0);
    EXPECT_EQ(At(block, 15), 'A');
    // Without the word the text is stored in order.
    model.SetConfiguredWord(0, false);
    ASSERT_EQ(model.StoreItem(block, "XY", 16, 0), 1u);
    EXPECT_EQ(BytesAt(block, 0, 3), (Bytes{'X', 'Y', 0}));
}

} // namespace
} // namespace kx::type4test
