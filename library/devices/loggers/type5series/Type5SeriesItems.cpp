// The type-5 series' item table: where each item lies in the configuration block, its value out of a block
// and back, and the serial text.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "devices/loggers/LoggerItemBytes.h"
#include "devices/loggers/type5series/Type5SeriesModel.h"
#include "platform/ByteOrder.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

using logger_items::Masked;
using logger_items::Put;
using logger_items::StoreMasked;
using logger_items::Take;

// How a value moves between the item's bytes and the caller's value.
enum class Form : uint8_t {
    None,   // no value here (items 4 and 42: regions, not values)
    Tenths, // double, the byte x 0.1
    Text,   // the item's characters and a terminator
    Byte16, // u16, the byte widened; stored from the value's low byte
    Byte,   // u8, the byte
    Raw,    // the item's bytes
    Word,   // u32 from 16 bits little-endian
    Long,   // u32 little-endian
    Signed, // double, signed 16 bits little-endian x 0.1
    Power,  // u32, 1 shifted left by the byte; stored as the index of the value's lowest set bit
    Bit,    // u32, the bits under the mask shifted down
    Level,  // u16, 1 when the bit is clear, 2 when set
    Unit,   // u16, 1 (Celsius) when the bit is set, 2 (Fahrenheit) when clear
    Pair,   // u16, the two bits under the mask
    Serial, // the serial text of the four bytes
};

// One item of the configuration block (area 3); area 0: no descriptor in the series.
struct ItemPlace {
    uint8_t area;
    uint16_t address;
    uint16_t length;
    uint8_t mask;
    Form form;
};

constexpr uint8_t kA3 = Type5SeriesModel::kAreaConfig;

// Indexed by item id, 0 to 44. Item 44 is four texts; its address is that of the first.
constexpr ItemPlace kItems[Type5SeriesModel::kLastItem + 1] = {
    {kA3, 7, 1, 0xFF, Form::Tenths},  // 0 supply threshold, lowest
    {kA3, 82, 16, 0xFF, Form::Text},  // 1
    {kA3, 16, 1, 0xFF, Form::Byte16}, // 2
    {kA3, 15, 1, 0x08, Form::Bit},    // 3
    {0, 0, 0, 0xFF, Form::None},      // 4 the configuration region (the types')
    {kA3, 12, 1, 0xFF, Form::Raw},    // 5
    {kA3, 17, 1, 0x01, Form::Level},  // 6
    {kA3, 50, 32, 0xFF, Form::Text},  // 7 the description
    {kA3, 30, 2, 0xFF, Form::Word},   // 8 interval (capability 45)
    {kA3, 23, 1, 0x80, Form::Bit},    // 9
    {kA3, 23, 1, 0x08, Form::Bit},    // 10 (capability 45)
    {kA3, 23, 1, 0x02, Form::Bit},    // 11
    {kA3, 23, 1, 0x04, Form::Bit},    // 12
    {kA3, 23, 1, 0x60, Form::Pair},   // 13 (capability 45)
    {kA3, 23, 1, 0x10, Form::Bit},    // 14
    {kA3, 23, 1, 0x01, Form::Bit},    // 15
    {kA3, 32, 2, 0xFF, Form::Signed}, // 16
    {kA3, 34, 1, 0xFF, Form::Byte16}, // 17 data version major
    {kA3, 35, 1, 0xFF, Form::Byte16}, // 18 data version minor
    {kA3, 15, 1, 0x01, Form::Bit},    // 19
    {kA3, 22, 1, 0x80, Form::Bit},    // 20
    {kA3, 22, 1, 0x10, Form::Bit},    // 21
    {kA3, 9, 1, 0xFF, Form::Tenths},  // 22
    {kA3, 4, 1, 0xFF, Form::Byte16},  // 23
    {0, 0, 0, 0xFF, Form::Byte},      // 24 memory option byte (the types')
    {kA3, 8, 1, 0xFF, Form::Tenths},  // 25 supply threshold, highest
    {kA3, 15, 1, 0x10, Form::Bit},    // 26
    {kA3, 20, 2, 0xFF, Form::Word},   // 27
    {kA3, 19, 1, 0xFF, Form::Byte16}, // 28
    {kA3, 198, 4, 0xFF, Form::Long},  // 29 log memory size
    {kA3, 36, 1, 0x01, Form::Bit},    // 30 password enabled
    {kA3, 38, 12, 0xFF, Form::Text},  // 31 password text
    {kA3, 5, 1, 0xFF, Form::Tenths},  // 32
    {kA3, 15, 1, 0x80, Form::Bit},    // 33
    {kA3, 14, 1, 0xFF, Form::Byte16}, // 34 model word
    {kA3, 24, 1, 0xFF, Form::Power},  // 35 selection
    {kA3, 15, 1, 0x04, Form::Bit},    // 36
    {kA3, 6, 1, 0xFF, Form::Byte16},  // 37
    {kA3, 15, 1, 0x02, Form::Bit},    // 38
    {kA3, 10, 1, 0xFF, Form::Tenths}, // 39 supply threshold, middle
    {kA3, 0, 4, 0xFF, Form::Serial},  // 40 serial number
    {kA3, 25, 1, 0xFF, Form::Byte16}, // 41
    {0, 0, 0, 0xFF, Form::None},      // 42 the second configuration region (the types')
    {kA3, 18, 1, 0x01, Form::Unit},   // 43 temperature unit
    {kA3, 98, 25, 0xFF, Form::Text},  // 44 user texts, index 0 to 3
};

constexpr uint32_t kUserTextItem = 44;
constexpr uint32_t kUserTextCount = 4;

// Items the configuration's capability 45 decides.
bool NeedsCapability45(uint32_t itemId) {
    return itemId == 8 || itemId == 10 || itemId == 13;
}

// A hexadecimal digit's value; any other character counts as all ones.
uint8_t Nibble(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<uint8_t>(c - 'A' + 10);
    }
    return 0x0F;
}

uint8_t HexByte(char high, char low) {
    return static_cast<uint8_t>(Nibble(high) << 4 | Nibble(low));
}

// The serial bytes from their text. The text "%.2X%.2X-%.1X%.2X" gives eight characters while the third byte
// is below 0x10 and nine from there on ("5217-1398"): both are read back to the bytes they came from. In the
// eight-character form the fifth character (the dash) counts only when it is a decimal digit, as the high
// digit of the third byte, so that "52170398" is read too. A shorter text is no serial number: refused.
bool ParseSerial(const char* text, uint8_t* bytes) {
    const size_t n = strnlen(text, 10);
    if (n < 8) {
        return false;
    }
    bytes[0] = HexByte(text[0], text[1]);
    bytes[1] = HexByte(text[2], text[3]);
    if (n >= 9 && text[4] == '-') {
        bytes[2] = HexByte(text[5], text[6]);
        bytes[3] = HexByte(text[7], text[8]);
        return true;
    }
    const uint8_t high = text[4] >= '0' && text[4] <= '9' ? static_cast<uint8_t>(text[4] - '0') : 0;
    bytes[2] = static_cast<uint8_t>(high << 4 | Nibble(text[5]));
    bytes[3] = HexByte(text[6], text[7]);
    return true;
}

// Tenths in one byte, cut toward zero: below 0 (or no number) stores 0, 25.5 and above 255.
uint8_t TenthsByte(double value) {
    const double tenths = value * 10.0;
    if (!(tenths > 0.0)) {
        return 0;
    }
    return tenths >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(tenths);
}

// Tenths in signed 16 bits, rounded half away from zero and at least 20 (2.0); no number stores 20.
int16_t SignedTenths(double value) {
    const double tenths = std::round(value * 10.0);
    if (!(tenths >= 20.0)) {
        return 20;
    }
    return tenths >= 32767.0 ? int16_t{32767} : static_cast<int16_t>(tenths);
}

} // namespace

bool Type5SeriesModel::GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) {
    SetItemDescriptor(descriptor, 0, 0, 0, 0xFF, 0xFF, false);
    if (itemId > kLastItem) {
        return false;
    }
    const ItemPlace& item = kItems[itemId];
    if (item.area == 0) {
        return false;
    }
    uint32_t address = item.address;
    if (itemId == kUserTextItem) {
        if (selector >= kUserTextCount) {
            return false;
        }
        address += selector * item.length;
    }
    if (NeedsCapability45(itemId)) {
        // Only whether the capability holds counts: the question leaves the connection's error as it was.
        ConnectionRecord* record = IsInvalidContext(connection_) ? nullptr : connection_;
        const uint32_t code = record != nullptr ? record->errorCode : 0;
        const uint32_t extended = record != nullptr ? record->extendedError : 0;
        char context[sizeof record->errorContext] = {};
        if (record != nullptr) {
            std::memcpy(context, record->errorContext, sizeof context);
        }
        alignas(8) uint8_t scratch[64] = {};
        const bool held = QueryCapability(45, scratch);
        if (record != nullptr) {
            record->errorCode = code;
            record->extendedError = extended;
            std::memcpy(record->errorContext, context, sizeof context);
        }
        if (!held) {
            return false;
        }
    }
    return SetItemDescriptor(descriptor, item.area, address, item.length, item.mask, 0xFF, false);
}

uint32_t Type5SeriesModel::HasItem(ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    return logger_items::ItemInBlock(*this, block, itemId, selector);
}

namespace {

// Where the item's bytes lie in the block's data. The item must lie wholly inside the block's region and the
// data the block holds (behind its prefix): an item the block holds only in part is refused, so that nothing
// outside the block is read or written. Null when the block does not hold it.
uint8_t* PlaceItem(Type5SeriesModel& model, ByteBuffer& block, uint32_t itemId, uint32_t selector,
                   InfoItem& descriptor) {
    if (!model.GetItem(descriptor, itemId, selector) || descriptor.length == 0 ||
        descriptor.areaKind != block.areaKind || block.Data() == nullptr) {
        return nullptr;
    }
    const uint64_t itemStart = descriptor.address;
    const uint64_t itemEnd = itemStart + descriptor.length;
    const uint64_t blockStart = block.address;
    const uint64_t blockEnd = blockStart + block.regionLength;
    if (itemStart < blockStart || itemEnd > blockEnd) {
        return nullptr;
    }
    const uint64_t at = uint64_t{block.PayloadOffset()} + (itemStart - blockStart);
    if (at + descriptor.length > block.Length()) {
        return nullptr;
    }
    return block.Data() + at;
}

} // namespace

uint32_t Type5SeriesModel::FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    if (itemId > kLastItem || kItems[itemId].form == Form::None) {
        return 0;
    }
    InfoItem descriptor;
    const uint8_t* bytes = PlaceItem(*this, block, itemId, selector, descriptor);
    if (bytes == nullptr) {
        return 0;
    }
    if (out == nullptr) {
        return 1;
    }
    const uint8_t mask = descriptor.formatCode;
    switch (kItems[itemId].form) {
    case Form::Tenths:
        Put<double>(out, bytes[0] * 0.1);
        break;
    case Form::Text:
        std::memcpy(out, bytes, descriptor.length);
        out[descriptor.length] = '\0';
        break;
    case Form::Byte16:
        Put<uint16_t>(out, bytes[0]);
        break;
    case Form::Byte:
        out[0] = static_cast<char>(bytes[0]);
        break;
    case Form::Raw:
        std::memcpy(out, bytes, descriptor.length);
        break;
    case Form::Word:
        Put<uint32_t>(out, platform::LoadLE16(bytes));
        break;
    case Form::Long:
        Put<uint32_t>(out, platform::LoadLE32(bytes));
        break;
    case Form::Signed:
        Put<double>(out, static_cast<int16_t>(platform::LoadLE16(bytes)) * 0.1);
        break;
    case Form::Power:
        Put<uint32_t>(out, 1u << (bytes[0] & 31));
        break;
    case Form::Bit:
        Put<uint32_t>(out, Masked(bytes[0], mask));
        break;
    case Form::Level:
        Put<uint16_t>(out, Masked(bytes[0], mask) != 0 ? uint16_t{2} : uint16_t{1});
        break;
    case Form::Unit:
        Put<uint16_t>(out, Masked(bytes[0], mask) != 0 ? uint16_t{1} : uint16_t{2});
        break;
    case Form::Pair:
        Put<uint16_t>(out, static_cast<uint16_t>(Masked(bytes[0], mask)));
        break;
    case Form::Serial: {
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%.2X%.2X-%.1X%.2X", bytes[0], bytes[1], bytes[2], bytes[3]);
        std::memcpy(out, text, static_cast<size_t>(n) + 1);
        break;
    }
    case Form::None:
        return 0;
    }
    return 1;
}

uint32_t Type5SeriesModel::StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t selector) {
    if (itemId > kLastItem || kItems[itemId].form == Form::None) {
        return 0;
    }
    InfoItem descriptor;
    uint8_t* bytes = PlaceItem(*this, block, itemId, selector, descriptor);
    if (bytes == nullptr) {
        return 0;
    }
    if (value == nullptr) {
        return 1; // only the check
    }
    const uint8_t mask = descriptor.formatCode;
    switch (kItems[itemId].form) {
    case Form::Tenths:
        bytes[0] = TenthsByte(Take<double>(value));
        return 1;
    case Form::Text:
        logger_items::StoreText(bytes, static_cast<const char*>(value), descriptor.length);
        return 1;
    case Form::Byte16:
    case Form::Byte:
        // The value's low byte, whatever its width: the first byte of a little-endian value. Nothing beyond
        // the item's byte changes (item 28's neighbour, item 27, stays).
        bytes[0] = Take<uint8_t>(value);
        return 1;
    case Form::Raw:
        std::memcpy(bytes, value, descriptor.length);
        return 1;
    case Form::Word:
        platform::StoreLE16(bytes, static_cast<uint16_t>(Take<uint32_t>(value)));
        return 1;
    case Form::Long:
        platform::StoreLE32(bytes, Take<uint32_t>(value));
        return 1;
    case Form::Signed:
        platform::StoreLE16(bytes, static_cast<uint16_t>(SignedTenths(Take<double>(value))));
        return 1;
    case Form::Power: {
        // The byte is the shift the value was formatted from: 1 stores 0, 2 stores 1, 4 stores 2 (0 stores 0).
        const uint32_t number = Take<uint32_t>(value);
        bytes[0] = number == 0 ? uint8_t{0} : static_cast<uint8_t>(std::countr_zero(number));
        return 1;
    }
    case Form::Bit:
        StoreMasked(bytes[0], Take<uint32_t>(value), mask);
        return 1;
    case Form::Level:
        StoreMasked(bytes[0], (Take<uint16_t>(value) >> 1) & 1u, mask);
        return 1;
    case Form::Unit:
        bytes[0] = Take<uint16_t>(value) != 2 ? uint8_t{1} : uint8_t{0};
        return 1;
    case Form::Pair:
        StoreMasked(bytes[0], Take<uint16_t>(value) & 3u, mask);
        return 1;
    case Form::Serial: {
        uint8_t serial[4] = {};
        if (!ParseSerial(static_cast<const char*>(value), serial)) {
            return 0;
        }
        std::memcpy(bytes, serial, sizeof serial);
        return 1;
    }
    case Form::None:
        return 0;
    }
    return 0;
}

std::string Type5SeriesModel::ItemText(ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    if (itemId > kLastItem || (kItems[itemId].form != Form::Text && kItems[itemId].form != Form::Serial)) {
        return {};
    }
    char out[kItemOutCapacity + 1] = {};
    if (FormatItem(out, block, itemId, selector) == 0) {
        return {};
    }
    return out;
}

} // namespace kx
