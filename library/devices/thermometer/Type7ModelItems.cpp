// The named items of the thermometer's replies and memory areas: where each lies, how it reads and how
// it is written.
#include "devices/thermometer/Type7Model.h"

#include "core/base/ByteBuffer.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/SystemTime.h"
#include "devices/thermometer/ThermometerBcd.h"
#include "platform/ByteOrder.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace kx {

namespace {

// How an item reads out.
enum class Type : uint8_t {
    None,     // not readable
    Word,     // u16 (a signed value keeps its bits)
    Tenths,   // signed 16-bit tenths, as a double
    Byte,     // the byte as u16
    Field,    // masked bits shifted down, as u16
    Flag,     // masked bits shifted down, as u32
    OpenText, // a length byte, then the text
    Text,     // a fixed field of text
    Minutes,  // byte x capability 42, as a double
    Seconds,  // byte x capability 43, as a double
    Real,     // the byte as a double
    Long,     // u32
    Clock,    // nine BCD bytes, as a 16-byte date and time
    Serial,   // four bytes as "%.2X%.2X-%.2X%.2X" of bytes 3, 2, 1, 0
    Scale,    // 2 (Fahrenheit) when the masked bit is set, else 1 (Celsius)
};

constexpr uint8_t kNoMask = 0xFF;
constexpr uint32_t kPasswordLength = 16;                  // capability 56
constexpr uint32_t kPasswordRecord = kPasswordLength + 2; // flags word and password

struct Item {
    uint8_t kind;
    uint16_t offset;
    uint8_t length;
    uint8_t mask;
    Type type;
};

constexpr uint8_t R = kType7ReplyKind;
constexpr uint8_t D = kType7DatabaseKind;
constexpr uint8_t P = kType7PasswordKind;

// By item number. Items 32 and 33 lie at (P + 2) x user + 8 and + 10 of the password area.
constexpr Item kItems[] = {
    {R, 24, 2, kNoMask, Type::Word},               // 0  battery, raw
    {D, 26, 2, kNoMask, Type::Tenths},             // 1
    {R, 30, 1, kNoMask, Type::Byte},               // 2
    {D, 2, 1, kNoMask, Type::Byte},                // 3  offset of the first database entry
    {R, 0, 1, 0x18, Type::Field},                  // 4  display mode
    {D, 1, 1, kNoMask, Type::Byte},                // 5
    {D, 0, 1, kNoMask, Type::Byte},                // 6  initialised version
    {R, 6, 1, kNoMask, Type::OpenText},            // 7  instrument text
    {R, 2, 1, kNoMask, Type::Minutes},             // 8
    {R, 3, 1, kNoMask, Type::Seconds},             // 9
    {R, 4, 1, kNoMask, Type::Real},                // 10
    {D, 1, 1, 0x02, Type::Flag},                   // 11 processes/locations first
    {R, 1, 1, kNoMask, Type::Byte},                // 12 name limits 12 to 15
    {R, 0, 1, kNoMask, Type::Byte},                // 13
    {R, 2, 1, kNoMask, Type::Byte},                // 14
    {R, 3, 1, kNoMask, Type::Byte},                // 15
    {R, 12, 4, kNoMask, Type::Long},               // 16 memory capacity
    {R, 0, 1, 0x04, Type::Flag},                   // 17
    {D, 1, 1, 0x01, Type::Flag},                   // 18 manual ordering
    {R, 16, 4, kNoMask, Type::Long},               // 19 reading count
    {D, 3, 4, kNoMask, Type::Long},                // 20 offset of the user table
    {0, 0, 0, kNoMask, Type::None},                // 21
    {R, 1, 1, 0x80, Type::Flag},                   // 22
    {R, 0, 9, kNoMask, Type::Clock},               // 23 instrument clock
    {P, 2, 2, kNoMask, Type::Word},                // 24 second version word
    {P, 0, 2, kNoMask, Type::Word},                // 25 first version word
    {P, 4, 4, kNoMask, Type::Long},                // 26 length of the password records
    {R, 2, 4, kNoMask, Type::Serial},              // 27 serial number
    {D, 7, 4, kNoMask, Type::Long},                // 28 length of the database image
    {R, 28, 1, kNoMask, Type::Byte},               // 29
    {R, 0, 1, 0x80, Type::Scale},                  // 30 temperature scale
    {R, 0, 1, 0x02, Type::Flag},                   // 31
    {P, 8, 2, kNoMask, Type::Word},                // 32 flags word of a user
    {P, 10, kPasswordLength, kNoMask, Type::Text}, // 33 password of a user
    {R, 0, 1, 0x01, Type::Flag},                   // 34
};

constexpr uint32_t kItemCount = static_cast<uint32_t>(std::size(kItems));

// Where an item lies in a block: the bytes from the item's first one to the end of the block's payload.
struct Place {
    const uint8_t* at = nullptr;
    uint8_t* writable = nullptr;
    uint32_t available = 0;
};

// Replies count their items from payload byte 0 (behind code and L); areas from the area's address 0,
// their payload behind the block's prefixes.
bool PayloadOf(const ByteBuffer& block, uint32_t& start, uint32_t& base) {
    start = block.areaKind == kType7ReplyKind ? 3 : block.PayloadOffset();
    base = block.areaKind == kType7ReplyKind ? 0 : block.address;
    return block.Data() != nullptr && block.Length() >= start;
}

bool Locate(ByteBuffer& block, const InfoItem& item, Place& place) {
    uint32_t start = 0;
    uint32_t base = 0;
    if (item.length == 0 || block.areaKind != item.areaKind || !PayloadOf(block, start, base) || item.address < base) {
        return false;
    }
    const uint32_t payload = block.Length() - start;
    const uint64_t relative = uint64_t{item.address} - base;
    if (relative + item.length > payload) {
        return false;
    }
    place.writable = block.Data() + start + relative;
    place.at = place.writable;
    place.available = static_cast<uint32_t>(payload - relative);
    return true;
}

uint32_t FieldValue(uint8_t byte, const InfoItem& item) {
    if (item.formatCode == kNoMask || item.formatCode == 0) {
        return byte;
    }
    uint32_t value = static_cast<uint32_t>(byte & item.formatCode) >> std::countr_zero(item.formatCode);
    if ((item.flags & 0x0001) != 0) {
        value = ~value & (item.formatCode >> std::countr_zero(item.formatCode));
    }
    return value;
}

template <typename T> uint32_t Put(char* out, T value) {
    std::memcpy(out, &value, sizeof value);
    return 1;
}

// Nine clock bytes as a date and time: false when any is not a BCD number or out of its range.
bool ReadClock(const uint8_t* bytes, SystemTime& time) {
    uint16_t second = 0;
    uint16_t minute = 0;
    uint16_t hour = 0;
    uint16_t day = 0;
    uint16_t month = 0;
    uint16_t years = 0;
    uint16_t century = 0;
    if (!DecodeBcd(bytes[0], second) || !DecodeBcd(bytes[1], minute) || !DecodeBcd(bytes[2], hour) ||
        !DecodeBcd(bytes[4], day) || !DecodeBcd(bytes[5], month) || !DecodeBcd(bytes[7], years) ||
        !DecodeBcd(bytes[8], century) || bytes[6] > 3) {
        return false;
    }
    if (second > 59 || minute > 59 || hour > 23 || day < 1 || month < 1 || month > 12) {
        return false;
    }
    DateTimeValue date;
    date.year = static_cast<uint16_t>(100 * century + years + bytes[6]);
    date.month = month;
    if (day > date.DaysInMonth()) {
        return false; // the 30th of February, or the 29th outside a leap year
    }
    time = SystemTime{};
    time.year = date.year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return true;
}

void StoreMasked(uint8_t& byte, uint8_t mask, uint32_t value) {
    if (mask == kNoMask || mask == 0) {
        byte = static_cast<uint8_t>(value);
        return;
    }
    byte = static_cast<uint8_t>((byte & ~mask) | ((value << std::countr_zero(mask)) & mask));
}

} // namespace

bool Type7Model::GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) {
    if (itemId >= kItemCount || kItems[itemId].type == Type::None) {
        return false;
    }
    const Item& item = kItems[itemId];
    uint64_t offset = item.offset;
    if (itemId == 32 || itemId == 33) {
        offset += uint64_t{kPasswordRecord} * selector;
        if (offset > 0xFFFFFFFFu - item.length) {
            return false;
        }
    }
    return SetItemDescriptor(descriptor, item.kind, static_cast<uint32_t>(offset), item.length, item.mask,
                             static_cast<uint8_t>(item.type), false);
}

uint32_t Type7Model::HasItem(ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    InfoItem item;
    uint32_t start = 0;
    uint32_t base = 0;
    if (!GetItem(item, itemId, selector) || item.length == 0 || block.areaKind != item.areaKind ||
        !PayloadOf(block, start, base)) {
        return 0;
    }
    return item.address >= base && uint64_t{item.address} - base < block.Length() - start ? 1 : 0;
}

uint32_t Type7Model::FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    InfoItem item;
    Place place;
    if (out == nullptr || !GetItem(item, itemId, selector) || !Locate(block, item, place)) {
        return 0;
    }
    const uint8_t* at = place.at;
    switch (kItems[itemId].type) {
    case Type::Word:
        return Put<uint16_t>(out, platform::LoadLE16(at));
    case Type::Tenths:
        return Put<double>(out, static_cast<int16_t>(platform::LoadLE16(at)) * 0.1);
    case Type::Byte:
        return Put<uint16_t>(out, at[0]);
    case Type::Field:
        return Put<uint16_t>(out, static_cast<uint16_t>(FieldValue(at[0], item)));
    case Type::Flag:
        return Put<uint32_t>(out, FieldValue(at[0], item));
    case Type::OpenText: {
        const uint32_t length = at[0];
        if (uint64_t{length} + 1 > place.available) {
            return 0;
        }
        std::memcpy(out, at + 1, length);
        out[length] = '\0';
        return 1;
    }
    case Type::Text: {
        const size_t length = strnlen(reinterpret_cast<const char*>(at), item.length);
        std::memcpy(out, at, length);
        out[length] = '\0';
        return 1;
    }
    case Type::Minutes:
    case Type::Seconds: {
        double factor = 1.0;
        QueryCapability(kItems[itemId].type == Type::Minutes ? 42 : 43, &factor);
        return Put<double>(out, at[0] * factor);
    }
    case Type::Real:
        return Put<double>(out, at[0]);
    case Type::Long:
        return Put<uint32_t>(out, platform::LoadLE32(at));
    case Type::Clock: {
        SystemTime time;
        if (!ReadClock(at, time)) {
            Fail(kErrorMemoryCorrupt);
            return 0;
        }
        return Put<SystemTime>(out, time);
    }
    case Type::Serial: {
        constexpr uint32_t kUncheckedSerial = 0x0001; // access bit: take the serial number as it is
        if ((SelectedAccessWord() & kUncheckedSerial) == 0 &&
            (at[0] > 0x99 || at[1] > 0x99 || at[3] > 0x99 || at[2] > 0x53)) {
            out[0] = '\0';
            Fail(kErrorMemoryCorrupt);
            return 0;
        }
        std::snprintf(out, 10, "%.2X%.2X-%.2X%.2X", at[3], at[2], at[1], at[0]);
        return 1;
    }
    case Type::Scale:
        return Put<uint16_t>(out, FieldValue(at[0], item) != 0 ? 2 : 1);
    case Type::None:
        break;
    }
    return 0;
}

uint32_t Type7Model::StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t selector) {
    InfoItem item;
    Place place;
    if (!GetItem(item, itemId, selector) || !Locate(block, item, place)) {
        return 0;
    }
    if (value == nullptr) {
        return 1;
    }
    uint8_t* at = place.writable;
    uint16_t word = 0;
    uint32_t number = 0;
    switch (itemId) {
    case 3:
        // The item is one byte: only the low byte of the word is written, never the byte behind it.
        std::memcpy(&word, value, sizeof word);
        at[0] = static_cast<uint8_t>(word);
        return 1;
    case 24:
    case 25:
    case 32:
        std::memcpy(&word, value, sizeof word);
        platform::StoreLE16(at, word);
        return 1;
    case 20:
    case 26:
    case 28:
        std::memcpy(&number, value, sizeof number);
        platform::StoreLE32(at, number);
        return 1;
    case 33: {
        const auto* text = static_cast<const char*>(value);
        const size_t length = strnlen(text, item.length);
        std::memcpy(at, text, length);
        std::memset(at + length, 0, item.length - length);
        return 1;
    }
    case 4:
    case 5:
    case 6:
        StoreMasked(at[0], item.formatCode, *static_cast<const uint8_t*>(value));
        return 1;
    case 11:
    case 17:
    case 18:
    case 22:
    case 31:
    case 34:
        std::memcpy(&number, value, sizeof number);
        StoreMasked(at[0], item.formatCode, number != 0 ? 1 : 0);
        return 1;
    case 30:
        std::memcpy(&word, value, sizeof word);
        StoreMasked(at[0], item.formatCode, word == 2 ? 1 : 0);
        return 1;
    default:
        return 0;
    }
}

bool Type7Model::ReadDatabaseFlags(uint32_t& out, ByteBuffer& block) {
    uint32_t processesFirst = 0;
    uint32_t manualOrder = 0;
    if (FormatItem(reinterpret_cast<char*>(&processesFirst), block, 11, 0) == 0 ||
        FormatItem(reinterpret_cast<char*>(&manualOrder), block, 18, 0) == 0) {
        return false;
    }
    out = (processesFirst != 0 ? 1u : 0u) | (manualOrder != 0 ? 2u : 0u);
    return true;
}

} // namespace kx
