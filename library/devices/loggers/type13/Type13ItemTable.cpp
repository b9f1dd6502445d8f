// The type-13/14 model's item table: where each item lies in the logger's regions, its value out of a block
// and back, the serial text and the password's packed digits.
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/LoggerItemBytes.h"
#include "devices/loggers/type13/Type13Model.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

using logger_items::Masked;
using logger_items::Put;
using logger_items::StoreMasked;
using logger_items::Take;

// One item: its region, address, length and mask.
struct ItemPlace {
    uint8_t region;
    uint16_t address;
    uint16_t length;
    uint8_t mask;
};

constexpr uint8_t kR1 = Type13Model::kRegionReadings;
constexpr uint8_t kR3 = Type13Model::kRegionRegisters;
constexpr uint8_t kR4 = Type13Model::kRegionConfig;

// Indexed by item id, 0 to 40.
constexpr ItemPlace kItems[Type13Model::kLastItem + 1] = {
    {kR4, 32, 1, 0xFF},     // 0 sensor flags
    {kR4, 35, 1, 0x0F},     // 1
    {kR4, 35, 1, 0xF0},     // 2
    {kR4, 34, 1, 0x0F},     // 3
    {kR4, 34, 1, 0xF0},     // 4
    {kR4, 33, 1, 0x0F},     // 5
    {kR4, 33, 1, 0xF0},     // 6
    {kR4, 18, 1, 0xFF},     // 7 first threshold (raw count)
    {kR4, 17, 1, 0xFF},     // 8 second threshold (raw count)
    {kR4, 44, 1, 0xFF},     // 9
    {kR4, 60, 2, 0xFF},     // 10 (its first byte)
    {kR4, 19, 1, 0x0F},     // 11 variant
    {kR4, 28, 2, 0xFF},     // 12 end of the logged data
    {kR4, 62, 2, 0xFF},     // 13
    {kR4, 0, 16, 0xFF},     // 14 description
    {kR4, 30, 2, 0xFF},     // 15 where the run started
    {kR4, 42, 1, 0xFF},     // 16
    {kR4, 64, 116, 0xFF},   // 17 conversion table
    {kR4, 50, 1, 0x7F},     // 18 uses left
    {kR4, 50, 1, 0x80},     // 19 uses limited
    {kR1, 180, 1868, 0xFF}, // 20 readings memory
    {kR4, 16, 1, 0xFF},     // 21 logging interval, minutes
    {kR4, 27, 1, 0xFF},     // 22 status byte
    {kR4, 43, 1, 0xFF},     // 23
    {kR4, 25, 2, 0xFF},     // 24 readings logged
    {kR4, 23, 2, 0xFF},     // 25 readings limit
    {kR4, 56, 2, 0xFF},     // 26 password (packed decimal digits)
    {kR4, 52, 4, 0xFF},     // 27 serial bytes
    {kR4, 48, 1, 0xFF},     // 28 start delay, minutes
    {kR4, 20, 3, 0xFF},     // 29 logging start, minutes since 2000
    {kR4, 58, 1, 0xFF},     // 30 tenths
    {kR4, 45, 3, 0xFF},     // 31
    {kR4, 36, 3, 0xFF},     // 32 reset pattern
    {kR4, 39, 3, 0xFF},     // 33 reset pattern
    {kR4, 51, 1, 0x80},     // 34 time zone recorded
    {kR4, 51, 1, 0x40},     // 35 daylight saving in force
    {kR4, 51, 1, 0x1F},     // 36 zone bias, half hours
    {kR4, 49, 1, 0xFF},     // 37 layout version (low nibble) and password switches
    {kR3, 144, 8, 0xFF},    // 38 clock block
    {kR3, 162, 1, 0xFF},    // 39
    {kR3, 160, 8, 0xFF},    // 40 identity block
};

// How a value moves between the item's bytes and the caller's value.
enum class Kind {
    Byte,     // u8 (masked)
    Masked16, // u16 from the masked byte (7, 8, 10, 21, 28 have mask 255: the byte widened)
    Flag,     // u32 0 or 1
    Wide16,   // u32 from 16 bits little-endian
    Signed16, // i16 little-endian
    Text,     // 16 characters and a terminator
    Raw,      // the item's bytes
    Password, // text of the packed digits
    Serial,   // the serial text (never written)
    Wide24,   // u32 from 24 bits little-endian
    Tenths,   // double, the byte x 0.1 (at least 0.1)
    Zone,     // i16 half hours, six-bit two's complement
    Reset,    // nothing out; a u32 in: 0 writes the reset pattern
    Nothing,  // nothing out, nothing in
    Readings, // nothing out; never stored
};

Kind KindOf(uint32_t itemId) {
    switch (itemId) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
    case 16:
    case 22:
    case 23:
    case 37:
    case 39:
        return Kind::Byte;
    case 7:
    case 8:
    case 10:
    case 11:
    case 18:
    case 21:
    case 28:
        return Kind::Masked16;
    case 19:
    case 34:
    case 35:
        return Kind::Flag;
    case 12:
    case 15:
        return Kind::Wide16;
    case 13:
    case 24:
    case 25:
        return Kind::Signed16;
    case 14:
        return Kind::Text;
    case 17:
        return Kind::Raw;
    case 20:
        return Kind::Readings;
    case 26:
        return Kind::Password;
    case 27:
        return Kind::Serial;
    case 29:
    case 31:
        return Kind::Wide24;
    case 30:
        return Kind::Tenths;
    case 32:
    case 33:
        return Kind::Reset;
    case 36:
        return Kind::Zone;
    default:
        return Kind::Nothing; // 38, 40
    }
}

uint32_t Load24(const uint8_t* bytes) {
    return bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
}

// The password's digits: "%1X%1X" of each byte; a byte from F0 ends the text at its first character, a low
// nibble F after the first; a nibble from A to E is no digit the logger keeps.
bool UnpackDigits(const uint8_t* bytes, char* text) {
    uint32_t at = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t byte = bytes[i];
        if (byte >= 0xF0) {
            break;
        }
        const uint8_t high = byte >> 4;
        const uint8_t low = byte & 0x0F;
        if (high >= 0x0A || (low >= 0x0A && low != 0x0F)) {
            text[0] = '\0';
            return false;
        }
        text[at++] = static_cast<char>('0' + high);
        if (low == 0x0F) {
            break;
        }
        text[at++] = static_cast<char>('0' + low);
    }
    text[at] = '\0';
    return true;
}

} // namespace

bool Type13Model::GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t) {
    SetItemDescriptor(descriptor, 0, 0, 0, 0xFF, 0xFF, false);
    if (itemId > kLastItem) {
        return false;
    }
    const ItemPlace& item = kItems[itemId];
    return SetItemDescriptor(descriptor, item.region, item.address, item.length, item.mask, 0xFF, false);
}

uint32_t Type13Model::HasItem(ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    return logger_items::ItemInBlock(*this, block, itemId, selector);
}

namespace {

// Where the item's bytes lie in the block's data: the item must lie wholly inside both the block's region and
// the data the block holds (behind its header bytes), so that nothing outside the block is read or written.
// An item whose value is no bytes of the block (the readings memory, the clock and identity blocks formatted)
// needs only to overlap the block. Null when the block does not hold it.
uint8_t* PlaceItem(Type13Model& model, ByteBuffer& block, uint32_t itemId, bool bytesUsed, InfoItem& descriptor) {
    if (!model.GetItem(descriptor, itemId, 0) || descriptor.length == 0 || descriptor.areaKind != block.areaKind) {
        return nullptr;
    }
    const uint64_t itemStart = descriptor.address;
    const uint64_t itemEnd = itemStart + descriptor.length;
    const uint64_t blockStart = block.address;
    const uint64_t blockEnd = blockStart + block.regionLength;
    if (!bytesUsed) {
        static uint8_t none = 0;
        return itemStart < blockEnd && blockStart < itemEnd ? &none : nullptr;
    }
    if (itemStart < blockStart || itemEnd > blockEnd || block.Data() == nullptr) {
        return nullptr;
    }
    const uint64_t at = uint64_t{block.PayloadOffset()} + (itemStart - blockStart);
    if (at + descriptor.length > block.Length()) {
        return nullptr;
    }
    return block.Data() + at;
}

} // namespace

uint32_t Type13Model::FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t) {
    if (itemId > kLastItem) {
        return 0;
    }
    const Kind kind = KindOf(itemId);
    const bool bytesUsed = kind != Kind::Reset && kind != Kind::Nothing && kind != Kind::Readings;
    InfoItem descriptor;
    const uint8_t* bytes = PlaceItem(*this, block, itemId, bytesUsed, descriptor);
    if (bytes == nullptr) {
        return 0;
    }
    if (out == nullptr || !bytesUsed) {
        return 1;
    }
    const uint8_t mask = descriptor.formatCode;
    switch (kind) {
    case Kind::Byte:
        out[0] = static_cast<char>(Masked(bytes[0], mask));
        break;
    case Kind::Masked16:
        Put<uint16_t>(out, static_cast<uint16_t>(Masked(bytes[0], mask)));
        break;
    case Kind::Flag:
        Put<uint32_t>(out, Masked(bytes[0], mask) != 0 ? 1u : 0u);
        break;
    case Kind::Wide16:
        Put<uint32_t>(out, platform::LoadLE16(bytes));
        break;
    case Kind::Signed16:
        Put<int16_t>(out, static_cast<int16_t>(platform::LoadLE16(bytes)));
        break;
    case Kind::Text:
        std::memcpy(out, bytes, descriptor.length);
        out[descriptor.length] = '\0';
        break;
    case Kind::Raw:
        std::memcpy(out, bytes, descriptor.length);
        break;
    case Kind::Password:
        if (!PasswordText(bytes, out, kItemOutCapacity)) {
            // Digits the logger cannot have been given: no password to show, and the read still succeeds.
            Fail(kErrorPasswordCorrupt);
        }
        break;
    case Kind::Serial: {
        const std::string text = SerialText(bytes);
        std::memcpy(out, text.c_str(), text.size() + 1);
        break;
    }
    case Kind::Wide24:
        Put<uint32_t>(out, Load24(bytes));
        break;
    case Kind::Tenths:
        Put<double>(out, std::max(bytes[0] * 0.1, 0.1));
        break;
    case Kind::Zone:
        Put<int16_t>(out, logger_items::ZoneOf(bytes[0]));
        break;
    default:
        break;
    }
    return 1;
}

uint32_t Type13Model::StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t) {
    if (itemId > kLastItem) {
        return 0;
    }
    const Kind kind = KindOf(itemId);
    if (kind == Kind::Readings) {
        return 0; // the readings are the logger's
    }
    const bool bytesUsed = kind != Kind::Serial && kind != Kind::Nothing && itemId != 39;
    InfoItem descriptor;
    uint8_t* bytes = PlaceItem(*this, block, itemId, bytesUsed, descriptor);
    if (bytes == nullptr) {
        return 0;
    }
    if (value == nullptr || !bytesUsed) {
        return 1; // only the check, or an item the logger keeps: accepted and not written
    }
    const uint8_t mask = descriptor.formatCode;
    switch (kind) {
    case Kind::Byte:
        StoreMasked(bytes[0], Take<uint8_t>(value), mask);
        return 1;
    case Kind::Masked16: {
        uint32_t number = Take<uint16_t>(value);
        if (itemId == 18) {
            // Seven bits of uses: a larger count is kept at the most the logger holds, not cut to its low bits.
            number = std::min<uint32_t>(number, static_cast<uint32_t>(kLargestUseCount));
        }
        StoreMasked(bytes[0], number, mask);
        return 1;
    }
    case Kind::Flag:
        StoreMasked(bytes[0], Take<uint32_t>(value) != 0 ? 1u : 0u, mask);
        return 1;
    case Kind::Wide16:
        platform::StoreLE16(bytes, static_cast<uint16_t>(Take<uint32_t>(value)));
        return 1;
    case Kind::Signed16:
        platform::StoreLE16(bytes, static_cast<uint16_t>(Take<int16_t>(value)));
        return 1;
    case Kind::Text:
        logger_items::StoreText(bytes, static_cast<const char*>(value), descriptor.length);
        return 1;
    case Kind::Raw:
        std::memcpy(bytes, value, descriptor.length);
        return 1;
    case Kind::Password: {
        uint8_t packed[2] = {bytes[0], bytes[1]};
        if (!PackPassword(static_cast<const char*>(value), packed)) {
            Fail(kErrorInvalidItem);
            return 0;
        }
        bytes[0] = packed[0];
        bytes[1] = packed[1];
        return 1;
    }
    case Kind::Wide24: {
        const uint32_t number = Take<uint32_t>(value);
        bytes[0] = static_cast<uint8_t>(number);
        bytes[1] = static_cast<uint8_t>(number >> 8);
        bytes[2] = static_cast<uint8_t>(number >> 16);
        return 1;
    }
    case Kind::Tenths: {
        // Tenths in one byte: a negative value (or no number) stores 1, 25.6 and above 255.
        const double x = Take<double>(value);
        const double tenths = x >= 0.0 ? x * 10.0 : 1.0;
        bytes[0] = tenths >= 256.0 ? uint8_t{255} : static_cast<uint8_t>(tenths);
        return 1;
    }
    case Kind::Reset:
        if (Take<uint32_t>(value) == 0) {
            bytes[0] = 0;
            bytes[1] = 0;
            bytes[2] = 0xAA;
        }
        return 1;
    case Kind::Zone:
        logger_items::StoreZone(bytes[0], Take<int16_t>(value));
        return 1;
    default:
        return 0;
    }
}

std::string Type13Model::ItemText(ByteBuffer& block, uint32_t itemId) {
    if (itemId != 14 && itemId != 26 && itemId != 27) {
        return {};
    }
    char out[kItemOutCapacity + 1] = {};
    if (FormatItem(out, block, itemId, 0) == 0) {
        return {};
    }
    return out;
}

std::string Type13Model::SerialText(const uint8_t* bytes) {
    const uint8_t b0 = bytes[0];
    const uint8_t b1 = bytes[1];
    const uint8_t b2 = bytes[2];
    const uint8_t b3 = bytes[3];
    const unsigned code = b3 & 0x7Fu;
    char text[32];
    std::snprintf(text, sizeof text, "%s%c%c%.3d%.3d", (b3 & 0x80) != 0 ? "VE" : "SE",
                  static_cast<char>(code / 10 + 66), static_cast<char>(code % 10 + 65), (b2 << 4) | (b1 >> 4),
                  ((b1 << 8) & 0xFFF) | b0);
    return text;
}

bool Type13Model::PasswordText(const uint8_t* bytes, char* text, uint32_t capacity) {
    char digits[5] = {};
    const bool sound = bytes != nullptr && UnpackDigits(bytes, digits);
    if (text != nullptr && capacity > 0) {
        const size_t n = std::min<size_t>(std::strlen(digits), capacity - 1);
        std::memcpy(text, digits, n);
        text[n] = '\0';
    }
    return sound;
}

bool Type13Model::PackPassword(const char* text, uint8_t* bytes) {
    // The logger keeps at most four decimal digits; anything else is refused whole, before a byte changes.
    if (text == nullptr || bytes == nullptr) {
        return false;
    }
    const size_t length = strnlen(text, 5);
    if (length > 4) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    // Byte j takes digits 2j and 2j + 1, 0xF for a missing one; packing stops at the first missing digit.
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : uint8_t{0x0F}; };
    for (size_t j = 0; j < 2; ++j) {
        const char first = 2 * j < length ? text[2 * j] : '\0';
        const char second = first != '\0' && 2 * j + 1 < length ? text[2 * j + 1] : '\0';
        bytes[j] = static_cast<uint8_t>(digit(first) << 4 | digit(second));
        if (first == '\0' || second == '\0') {
            break;
        }
    }
    return true;
}

} // namespace kx
