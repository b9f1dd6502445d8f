// The type-10 model's item table: where each item lies in the configuration memory, its value out of a block
// and back, and the packed date and the tag time bytes both ways.
#include "core/base/ErrorCodes.h"
#include "devices/loggers/LoggerItemBytes.h"
#include "devices/loggers/type10/Type10Model.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

using logger_items::Masked;
using logger_items::Put;
using logger_items::StoreMasked;
using logger_items::Take;

// One item of the table: its address, length and mask for channels 0, 1 and 2 (the same three times for an
// item that is not a channel's), whether it is a channel's, and whether only hardware version 2 and later
// have it.
struct ItemPlace {
    uint8_t id;
    bool channelItem;
    std::array<uint16_t, 3> address;
    uint16_t length;
    std::array<uint8_t, 3> mask;
    bool fromVersion2;
};

constexpr ItemPlace One(uint8_t id, uint16_t address, uint16_t length, uint8_t mask = 0xFF, bool v2 = false) {
    return {id, false, {address, address, address}, length, {mask, mask, mask}, v2};
}

constexpr ItemPlace PerChannel(uint8_t id, std::array<uint16_t, 3> address, uint16_t length,
                               std::array<uint8_t, 3> mask = {0xFF, 0xFF, 0xFF}) {
    return {id, true, address, length, mask, false};
}

// Ids 19, 20, 27 and 36 are not items of this model.
constexpr ItemPlace kItems[] = {
    One(0, 209, 47),
    One(1, 208, 1),
    PerChannel(2, {59, 73, 87}, 1),
    PerChannel(3, {60, 74, 88}, 1),
    PerChannel(4, {61, 75, 89}, 1),
    One(5, 0, 768),
    One(6, 112, 4, 0xFF, true),
    One(7, 116, 4, 0xFF, true),
    One(8, 12, 1),
    One(9, 13, 1),
    One(10, 29, 1),
    One(11, 16, 1),
    PerChannel(12, {48, 49, 50}, 1),
    One(13, 34, 2),
    One(14, 46, 2),
    One(15, 128, 1, 0x80),
    One(16, 160, 24),
    One(17, 56, 1),
    PerChannel(18, {57, 71, 85}, 1),
    One(21, 36, 4),
    One(22, 130, 1, 0x7F),
    One(23, 130, 1, 0x80),
    One(24, 19, 1),
    One(25, 18, 1),
    One(26, 40, 1),
    PerChannel(28, {68, 82, 96}, 2),
    PerChannel(29, {70, 84, 98}, 1),
    PerChannel(30, {64, 78, 92}, 2),
    One(31, 15, 1),
    One(32, 23, 2),
    One(33, 27, 2),
    PerChannel(34, {134, 140, 146}, 2),
    PerChannel(35, {136, 142, 148}, 2),
    One(37, 152, 8),
    One(38, 124, 4, 0xFF, true),
    One(39, 120, 4, 0xFF, true),
    One(40, 128, 1, 0x40),
    PerChannel(41, {129, 129, 129}, 1, {0x01, 0x02, 0x04}),
    PerChannel(42, {17, 17, 17}, 1, {0x05, 0x02, 0x08}),
    PerChannel(43, {200, 192, 184}, 8),
    One(44, 8, 4),
    One(45, 20, 1),
    One(46, 42, 4),
    PerChannel(47, {138, 144, 150}, 2),
    One(48, 128, 1, 0x20),
    One(49, 131, 1, 0x80),
    One(50, 131, 1, 0x40),
    One(51, 131, 1, 0x1F),
    PerChannel(52, {62, 76, 90}, 2),
    One(53, 128, 1, 0x0F),
};

const ItemPlace* FindItem(uint32_t itemId) {
    for (const ItemPlace& item : kItems) {
        if (item.id == itemId) {
            return &item;
        }
    }
    return nullptr;
}

// How a value moves between the item's bytes and the caller's value.
enum class Kind {
    Raw,        // the item's bytes
    Byte,       // the masked byte, one byte (FormatItem); the low byte of the value, masked (StoreItem)
    Masked16,   // the masked byte as u16
    Be32,       // u32 big-endian
    Be16Wide,   // u32 from 16 bits big-endian
    Be16,       // u16 from 16 bits big-endian
    Flag,       // u32 0 or 1
    Text,       // the item's characters and a terminator, trailing blanks removed
    Date,       // Type10Date
    Tenths,     // double from a signed 16-bit big-endian number of tenths
    Serial,     // the serial number text (read only)
    Scale,      // u16 1 Celsius, 2 Fahrenheit
    Zone,       // i16 half hours, six-bit two's complement
    ReadOnly16, // item 29: u16 masked, never written
};

Kind KindOf(uint32_t itemId) {
    switch (itemId) {
    case 0:
    case 5:
        return Kind::Raw;
    case 3:
    case 4:
    case 8:
    case 9:
    case 22:
    case 53:
        return Kind::Masked16;
    case 29:
        return Kind::ReadOnly16;
    case 6:
    case 7:
    case 39:
        return Kind::Be32;
    case 13:
    case 28:
    case 32:
    case 33:
        return Kind::Be16Wide;
    case 14:
    case 30:
    case 52:
        return Kind::Be16;
    case 15:
    case 23:
    case 40:
    case 41:
    case 42:
    case 49:
    case 50:
        return Kind::Flag;
    case 16:
    case 37:
    case 43:
        return Kind::Text;
    case 21:
    case 38:
    case 46:
        return Kind::Date;
    case 34:
    case 35:
    case 47:
        return Kind::Tenths;
    case 44:
        return Kind::Serial;
    case 48:
        return Kind::Scale;
    case 51:
        return Kind::Zone;
    default:
        return Kind::Byte; // 1, 2, 10, 11, 12, 17, 18, 24, 25, 26, 31, 45
    }
}

} // namespace

bool Type10Model::GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t channel) {
    SetItemDescriptor(descriptor, 0, 0, 0, 0xFF, 0xFF, false);
    const ItemPlace* item = FindItem(itemId);
    if (item == nullptr || (item->channelItem && channel > 2) || (item->fromVersion2 && VersionMajor() < 2)) {
        return false;
    }
    const uint32_t index = item->channelItem ? channel : 0;
    return SetItemDescriptor(descriptor, kAreaConfig, item->address[index], item->length, item->mask[index], 0xFF,
                             false);
}

uint32_t Type10Model::HasItem(ByteBuffer& block, uint32_t itemId, uint32_t channel) {
    return logger_items::ItemInBlock(*this, block, itemId, channel);
}

namespace {

// The item's bytes in the block's data, when the block holds all of them.
uint8_t* PlaceItem(Type10Model& model, ByteBuffer& block, uint32_t itemId, uint32_t channel, InfoItem& descriptor) {
    if (itemId > Type10Model::kLastItem || model.HasItem(block, itemId, channel) == 0) {
        return nullptr;
    }
    model.GetItem(descriptor, itemId, channel);
    const uint64_t start = uint64_t{block.PayloadOffset()} + (descriptor.address - block.address);
    if (block.Data() == nullptr || start + descriptor.length > block.Length()) {
        return nullptr;
    }
    return block.Data() + start;
}

} // namespace

uint32_t Type10Model::FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t channel) {
    InfoItem descriptor;
    const uint8_t* bytes = PlaceItem(*this, block, itemId, channel, descriptor);
    if (bytes == nullptr) {
        return 0;
    }
    if (out == nullptr) {
        return 1;
    }
    const uint8_t mask = descriptor.formatCode;
    const uint32_t length = descriptor.length;
    switch (KindOf(itemId)) {
    case Kind::Raw:
        std::memcpy(out, bytes, length);
        break;
    case Kind::Byte:
        out[0] = static_cast<char>(Masked(bytes[0], mask));
        break;
    case Kind::Masked16:
    case Kind::ReadOnly16:
        Put<uint16_t>(out, static_cast<uint16_t>(Masked(bytes[0], mask)));
        break;
    case Kind::Be32:
        Put<uint32_t>(out, platform::LoadBE32(bytes));
        break;
    case Kind::Be16Wide:
        Put<uint32_t>(out, platform::LoadBE16(bytes));
        break;
    case Kind::Be16:
        Put<uint16_t>(out, platform::LoadBE16(bytes));
        break;
    case Kind::Flag:
        Put<uint32_t>(out, Masked(bytes[0], mask) != 0 ? 1u : 0u);
        break;
    case Kind::Text: {
        std::memcpy(out, bytes, length);
        out[length] = '\0';
        for (uint32_t i = length; i > 0 && out[i - 1] == ' '; --i) {
            out[i - 1] = '\0';
        }
        break;
    }
    case Kind::Date:
        Put<Type10Date>(out, UnpackDate(bytes));
        break;
    case Kind::Tenths:
        Put<double>(out, static_cast<int16_t>(platform::LoadBE16(bytes)) * 0.1);
        break;
    case Kind::Serial: {
        char text[16] = {};
        std::snprintf(text, sizeof text, "%.2d%.2X-%.2X%.2X", bytes[0], bytes[1], bytes[2], bytes[3]);
        std::memcpy(out, text, std::strlen(text) + 1);
        break;
    }
    case Kind::Scale:
        Put<uint16_t>(out, (bytes[0] & mask) != 0 ? 2 : 1);
        break;
    case Kind::Zone:
        Put<int16_t>(out, logger_items::ZoneOf(bytes[0]));
        break;
    }
    return 1;
}

uint32_t Type10Model::StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t channel) {
    InfoItem descriptor;
    uint8_t* bytes = PlaceItem(*this, block, itemId, channel, descriptor);
    if (bytes == nullptr) {
        return 0;
    }
    if (value == nullptr) {
        return 1; // only the check
    }
    const uint8_t mask = descriptor.formatCode;
    const uint32_t length = descriptor.length;
    switch (itemId) {
    case 0:
    case 1:
    case 5:
    case 12:
        std::memcpy(bytes, value, length);
        return 1;
    case 14:
        // Two bytes wide and read as 16 bits: both bytes are written, or the high byte of a new base would
        // be lost and the low byte land where the high one is read.
        platform::StoreBE16(bytes, Take<uint16_t>(value));
        return 1;
    case 21:
    case 29:
    case 44:
    case 46:
        return 1; // kept by the logger: accepted and not written
    case 10:
        return 0; // the memory size is the logger's own
    default:
        break;
    }
    switch (KindOf(itemId)) {
    case Kind::Byte:
    case Kind::Masked16:
        StoreMasked(bytes[0], *static_cast<const uint8_t*>(value), mask);
        return 1;
    case Kind::Be32:
        platform::StoreBE32(bytes, Take<uint32_t>(value));
        return 1;
    case Kind::Be16Wide:
        platform::StoreBE16(bytes, static_cast<uint16_t>(Take<uint32_t>(value)));
        return 1;
    case Kind::Be16:
        platform::StoreBE16(bytes, Take<uint16_t>(value));
        return 1;
    case Kind::Flag:
        StoreMasked(bytes[0], Take<uint32_t>(value) != 0 ? 1u : 0u, mask);
        return 1;
    case Kind::Text:
        logger_items::StoreText(bytes, static_cast<const char*>(value), length);
        return 1;
    case Kind::Date:
        PackDate(Take<Type10Date>(value), bytes);
        return 1;
    case Kind::Tenths: {
        const double tenths = std::round(Take<double>(value) * 10.0);
        if (std::isnan(tenths)) {
            return 0; // no number to store
        }
        const int16_t stored = tenths > 32767.0    ? int16_t{32767}
                               : tenths < -32768.0 ? int16_t{-32768}
                                                   : static_cast<int16_t>(tenths);
        platform::StoreBE16(bytes, static_cast<uint16_t>(stored));
        return 1;
    }
    case Kind::Scale:
        StoreMasked(bytes[0], Take<uint16_t>(value) == 2 ? 1u : 0u, mask);
        return 1;
    case Kind::Zone:
        logger_items::StoreZone(bytes[0], Take<int16_t>(value));
        return 1;
    default:
        return 0; // item 10 and the serial number are not written
    }
}

std::string Type10Model::ItemText(ByteBuffer& block, uint32_t itemId, uint32_t channel) {
    if (itemId != 16 && itemId != 37 && itemId != 43 && itemId != 44) {
        return {};
    }
    char out[kItemOutCapacity + 1] = {};
    if (FormatItem(out, block, itemId, channel) == 0) {
        return {};
    }
    return out;
}

Type10Date Type10Model::UnpackDate(const uint8_t* bytes) {
    const uint32_t word = platform::LoadBE32(bytes);
    Type10Date date;
    date.year = static_cast<uint16_t>(kBaseYear + (word >> 26));
    date.month = static_cast<uint16_t>((word >> 22) & 0x0F);
    date.day = static_cast<uint16_t>((word >> 17) & 0x1F);
    date.hour = static_cast<uint16_t>((word >> 12) & 0x1F);
    date.minute = static_cast<uint16_t>((word >> 6) & 0x3F);
    date.second = static_cast<uint16_t>(word & 0x3F);
    return date;
}

void Type10Model::PackDate(const Type10Date& date, uint8_t* bytes) {
    const uint32_t word =
        (static_cast<uint32_t>(date.year - kBaseYear) & 0x3F) << 26 | (static_cast<uint32_t>(date.month) & 0x0F) << 22 |
        (static_cast<uint32_t>(date.day) & 0x1F) << 17 | (static_cast<uint32_t>(date.hour) & 0x1F) << 12 |
        (static_cast<uint32_t>(date.minute) & 0x3F) << 6 | (static_cast<uint32_t>(date.second) & 0x3F);
    platform::StoreBE32(bytes, word);
}

void Type10Model::EncodeTagTime(const DateTimeValue& time, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(std::min<uint32_t>(time.milliseconds, 999) / 250);
    bytes[1] = static_cast<uint8_t>(time.second);
    bytes[2] = static_cast<uint8_t>(time.minute);
    bytes[3] = static_cast<uint8_t>(time.hour);
    bytes[4] = static_cast<uint8_t>(time.day);
    bytes[5] = static_cast<uint8_t>(time.month);
    // One byte of years from 2000: a year before it is 0, one past 2255 the last the byte holds.
    bytes[6] = static_cast<uint8_t>(time.year < kBaseYear ? 0 : std::min(time.year - kBaseYear, 255));
}

DateTimeValue Type10Model::DecodeTagTime(const uint8_t* bytes) {
    DateTimeValue time{};
    time.milliseconds = static_cast<uint16_t>(250 * bytes[0]);
    time.second = bytes[1];
    time.minute = bytes[2];
    time.hour = bytes[3];
    time.day = bytes[4];
    time.month = bytes[5];
    time.year = static_cast<uint16_t>(kBaseYear + bytes[6]);
    return time;
}

} // namespace kx
