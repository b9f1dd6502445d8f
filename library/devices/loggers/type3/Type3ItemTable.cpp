// The type-3 model's item table, item values and status bits.
#include "devices/loggers/type3/Type3Model.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/LoggerItemBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

using logger_items::Masked;
using logger_items::Put;

// No place in that layout.
constexpr int16_t kNone = -1;

// One row of the item table: the address on layout 0 and on layouts 1 and up, the length and the first
// byte's mask. The items whose place depends on more than the layout are settled in GetItem.
struct ItemRow {
    int16_t v0;
    int16_t v1;
    uint16_t length;
    uint8_t mask;
};

constexpr ItemRow kRows[Type3Model::kLastItem + 1] = {
    /* 0 */ {kNone, 34, 1, 0x08},
    /* 1 */ {kNone, 35, 1, 0x0F}, // the second counter; the first (item 2) is the high nibble
    /* 2 */ {17, 35, 1, 0xF0},
    /* 3 */ {kNone, 34, 1, 0x10},
    /* 4 */ {kNone, 34, 1, 0x20},
    /* 5 */ {17, 34, 1, 0x04},
    /* 6 */ {19, 37, 1, 0xFF},
    /* 7 */ {17, 34, 1, 0x01},
    /* 8 */ {18, 36, 1, 0xFF},
    /* 9 */ {17, 34, 1, 0x02},
    /* 10 */ {0, 0, 0, 0xFF},   // the whole header: its size
    /* 11 */ {16, 32, 1, 0x0F}, // the high nibble with a nonzero selector
    /* 12 */ {7, 23, 2, 0xFF},
    /* 13 */ {21, 39, 2, 0xFF},
    /* 14 */ {23, 41, 1, 0x40},
    /* 15 */ {32, 0, 16, 0xFF}, // moves on layout 0; none above layout 2
    /* 16 */ {kNone, kNone, 0, 0},
    /* 17 */ {20, 38, 1, 0xFF},
    /* 18 */ {9, 25, 3, 0xFF},
    /* 19 */ {kNone, 44, 1, 0x7F},
    /* 20 */ {kNone, 44, 1, 0x80},
    /* 21 */ {48, 52, 0, 0xFF}, // the readings area: the capacity
    /* 22 */ {4, 20, 1, 0xFF},
    /* 23 */ {12, 28, 1, 0xFF},
    /* 24 */ {5, 21, 2, 0xFF},
    /* 25 */ {kNone, kNone, 0, 0},
    /* 26 */ {27, 45, 2, 0xFF},
    /* 27 */ {29, 47, 2, 0xFF},
    /* 28 */ {kNone, kNone, 0, 0},
    /* 29 */ {24, 42, 2, 0xFF},
    /* 30 */ {23, 41, 1, 0x20},
    /* 31 */ {0, 16, 4, 0xFF}, // moves to 44 on layout 0 once initialised
    /* 32 */ {0, 16, 1, 0x80}, // as item 31
    /* 33 */ {13, 29, 3, 0xFF},
    /* 34 */ {kNone, 33, 1, 0xFF},
    /* 35 */ {31, 49, 1, 0xFF}, // two bytes on layouts 1 and up
    /* 36 */ {kNone, 51, 1, 0x80},
    /* 37 */ {kNone, 51, 1, 0x40},
    /* 38 */ {kNone, 51, 1, 0x1F},
    /* 39 */ {23, 41, 1, 0x07},
};

// Layout 0 once initialised: the serial number's place, and where the description's first 12 characters lie
// (its last four are reversed at 0 to 3).
constexpr uint32_t kMovedSerial = 44;
constexpr uint32_t kDescriptionHead = 32;
constexpr uint32_t kDescriptionHeadLength = 12;
constexpr uint32_t kDescriptionTailLength = 4;

// The text a corrupt stored password reads as.
constexpr char kDefaultPassword[] = "9482";

} // namespace

bool Type3Model::GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) {
    if (itemId > kLastItem) {
        return false;
    }
    const uint16_t v = LayoutVersion();
    const ItemRow& row = kRows[itemId];
    const int16_t at = v == 0 ? row.v0 : row.v1;
    if (at == kNone) {
        return false;
    }
    uint32_t address = static_cast<uint32_t>(at);
    uint32_t length = row.length;
    uint8_t mask = row.mask;
    const bool initialised = v == 0 && initialisedVersion_ != 0;
    switch (itemId) {
    case 10:
        length = HeaderSize();
        break;
    case 11:
        mask = selector != 0 ? 0xF0 : 0x0F;
        break;
    case 15:
        if (v > 2) {
            return false;
        }
        if (initialised) {
            // The reversed tail at 0 to 3; the head lies at 32 to 43 (FormatItem and StoreItem reach it).
            address = 0;
            length = kDescriptionTailLength;
        }
        break;
    case 21:
        length = Capacity();
        break;
    case 31:
    case 32:
        if (initialised) {
            address = kMovedSerial;
        }
        break;
    case 35:
        length = v == 0 ? 1 : 2;
        break;
    default:
        break;
    }
    return SetItemDescriptor(descriptor, kAreaMemory, address, length, mask, 0xFF, false);
}

uint32_t Type3Model::HasItem(ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    InfoItem item;
    if (!GetItem(item, itemId, selector) || item.length == 0 || item.areaKind != block.areaKind) {
        return 0;
    }
    const uint64_t end = uint64_t{item.address} + item.length;
    return item.address >= block.address && end <= uint64_t{block.address} + block.regionLength ? 1 : 0;
}

namespace {

// The bytes of [address, address + length) in the block's data; null when the block does not hold them all.
uint8_t* BytesAt(ByteBuffer& block, uint32_t address, uint32_t length) {
    const uint32_t offset = block.PayloadOffset();
    if (block.Data() == nullptr || block.Length() < offset || address < block.address) {
        return nullptr;
    }
    const uint64_t held = std::min<uint64_t>(block.Length() - offset, block.regionLength);
    if (uint64_t{address - block.address} + length > held) {
        return nullptr;
    }
    return block.Data() + offset + (address - block.address);
}

} // namespace

uint32_t Type3Model::FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    InfoItem item;
    if (!GetItem(item, itemId, selector) || item.areaKind != block.areaKind || itemId == 10 || itemId == 21) {
        return 0;
    }
    const uint8_t* bytes = BytesAt(block, item.address, item.length);
    if (bytes == nullptr) {
        return 0;
    }
    const bool movedDescription = itemId == 15 && LayoutVersion() == 0 && initialisedVersion_ != 0;
    if (movedDescription && BytesAt(block, kDescriptionHead, kDescriptionHeadLength) == nullptr) {
        return 0;
    }
    if (out == nullptr) {
        return 1;
    }
    const uint8_t mask = item.formatCode;
    switch (itemId) {
    case 1:
    case 2:
    case 11:
    case 17:
    case 19:
    case 22:
    case 39:
        Put<uint8_t>(out, static_cast<uint8_t>(Masked(bytes[0], mask)));
        break;
    case 6:
    case 8:
    case 23:
    case 34:
        Put<uint8_t>(out, bytes[0]);
        break;
    case 12:
    case 24:
        Put<uint32_t>(out, (uint32_t{bytes[0]} << 8) | bytes[1]);
        break;
    case 13:
        Put<uint16_t>(out, static_cast<uint16_t>((bytes[0] << 8) | bytes[1]));
        break;
    case 18:
    case 33: {
        Type3Time time;
        time.minutes = (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
        Put<Type3Time>(out, time);
        break;
    }
    case 26:
    case 27:
        Put<double>(out, static_cast<int16_t>((bytes[0] << 8) | bytes[1]));
        break;
    case 35:
        Put<double>(out, item.length == 1 ? bytes[0] : ((bytes[1] & 0x0F) << 8) | bytes[0]);
        break;
    case 38:
        Put<int16_t>(out, logger_items::ZoneOf(bytes[0]));
        break;
    case 29:
        FormatPassword(out, bytes, item.length);
        break;
    case 31:
        FormatSerial(out, bytes);
        break;
    case 15:
        FormatDescription(out, block, item);
        break;
    default:
        Put<uint32_t>(out, Masked(bytes[0], mask));
        break;
    }
    return 1;
}

bool Type3Model::FormatPassword(char* out, const uint8_t* bytes, uint32_t length) {
    char text[8] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t nibbles[2] = {static_cast<uint8_t>(bytes[i] >> 4), static_cast<uint8_t>(bytes[i] & 0x0F)};
        bool ended = false;
        for (const uint8_t nibble : nibbles) {
            if (nibble == 0x0F) {
                ended = true;
                break;
            }
            if (nibble > 9) {
                // Not a password the logger could hold: the default one stands in, and the caller is told.
                std::memcpy(out, kDefaultPassword, sizeof kDefaultPassword);
                Fail(kErrorPasswordCorrupt);
                return false;
            }
            text[n++] = static_cast<char>('0' + nibble);
        }
        if (ended) {
            break;
        }
    }
    text[n] = '\0';
    std::memcpy(out, text, n + 1);
    return true;
}

void Type3Model::FormatSerial(char* out, const uint8_t* bytes) const {
    const unsigned word = (unsigned{bytes[2]} << 8) | bytes[3];
    const char* letter = LayoutVersion() == 0 && (bytes[0] & 0x80) != 0 ? "V" : "M";
    std::snprintf(out, kItemOutCapacity, "%s%.2u%.2X%.4u", letter, static_cast<unsigned>(bytes[0] & 0x7F),
                  static_cast<unsigned>(bytes[1]), word);
}

void Type3Model::FormatDescription(char* out, ByteBuffer& block, const InfoItem& item) const {
    char field[kDescriptionLength] = {};
    if (LayoutVersion() > 0) {
        // Reversed from the field's start: the bytes up to the first zero (all 16 without one), the last
        // character first.
        const uint8_t* bytes = BytesAt(block, item.address, kDescriptionLength);
        const size_t length = strnlen(reinterpret_cast<const char*>(bytes), kDescriptionLength);
        for (size_t i = 0; i < length; ++i) {
            field[i] = static_cast<char>(bytes[length - 1 - i]);
        }
    } else if (initialisedVersion_ != 0) {
        const uint8_t* head = BytesAt(block, kDescriptionHead, kDescriptionHeadLength);
        const uint8_t* tail = BytesAt(block, item.address, kDescriptionTailLength);
        std::memcpy(field, head, kDescriptionHeadLength);
        for (uint32_t i = 0; i < kDescriptionTailLength; ++i) {
            field[kDescriptionHeadLength + i] = static_cast<char>(tail[kDescriptionTailLength - 1 - i]);
        }
    } else {
        std::memcpy(field, BytesAt(block, item.address, kDescriptionLength), kDescriptionLength);
    }
    const size_t length = strnlen(field, kDescriptionLength);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

std::string Type3Model::ItemText(ByteBuffer& block, uint32_t itemId) {
    char out[kItemOutCapacity + 1] = {};
    if (FormatItem(out, block, itemId, 0) == 0) {
        return {};
    }
    return std::string(out, strnlen(out, kItemOutCapacity));
}

namespace {

// The status byte's bit of a status id; 0 for an id without one.
uint8_t StatusMask(uint32_t id, bool flag) {
    switch (id) {
    case Type3Model::kStatusBit7:
        return 0x80;
    case Type3Model::kStatusBit2:
        return 0x04;
    case Type3Model::kStatusStart:
        return 0x20;
    case Type3Model::kStatusChannel:
        return flag ? 0x02 : 0x01;
    case Type3Model::kStatusAtOnce:
        return 0x40;
    case Type3Model::kStatusNoLimit:
        return 0x10;
    case Type3Model::kStatusWrapped:
        return 0x08;
    default:
        return 0;
    }
}

} // namespace

bool Type3Model::GetStatusBit(uint32_t id, bool flag) const {
    return (statusByte_ & StatusMask(id, flag)) != 0;
}

bool Type3Model::SetStatusBit(uint32_t id, bool on, bool flag) {
    const uint8_t mask = StatusMask(id, flag);
    if (mask == 0) {
        return false;
    }
    statusByte_ = static_cast<uint16_t>(on ? (statusByte_ | mask) : (statusByte_ & ~mask));
    return true;
}

} // namespace kx
