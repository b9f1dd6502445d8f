// The type-2 item table: where each item lives in the two memory layouts, and how it is read and written
// inside a memory block.
#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/LoggerItemBytes.h"
#include "devices/loggers/type2/Type2Model.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

// Answers where a numbered item lies for the current version, and turns its stored bytes into
// values and back. GetItem is the table of area, address, length and bit mask. LocateItem turns
// its answer into a block to transfer, while PlaceItem turns it into an offset inside a loaded
// block. FormatItem and StoreItem both go through PlaceItem and then switch on the item number, so
// a case changed in one usually needs its counterpart changed too. Addresses depend on the version
// held by the model, so a version change between two calls can move the same item.
constexpr uint8_t kWholeBytes = 0xFF;

// The channel type codes that a stored item-25 code stands for: in layout 2 stored codes 0 to 9, in layout 3
// with version 2.0 to 2.4 stored codes 0 to 10. Other codes stand for themselves.
constexpr uint16_t kLayout2TypeRow[10] = {3, 2, 252, 251, 250, 249, 248, 247, 246, 245};
// This is the layout-2 row with 255 put in front, so a shared code sits one place higher: 252 is
// stored as 2 in layout 2 and as 3 here.
constexpr uint16_t kLayout3TypeRow[11] = {255, 3, 2, 252, 251, 250, 249, 248, 247, 246, 245};

// The password: 21 bytes, a length byte and 20 characters.
constexpr uint32_t kPasswordItemLength = Type2Model::kPasswordItemText + 1;
// It stands in for the byte before the first character and is also added into each mix, so a
// different value would make passwords already stored in firmware 2 unreadable.
constexpr uint8_t kPasswordSeed = 73;

// The shift works on a wider integer and the cast drops what leaves the byte: 0x81 gives 0x40C,
// which becomes 0x0C.
uint8_t RotateLeft3(uint8_t value) {
    return static_cast<uint8_t>(value << 3 | value >> 5);
}

// Undoes RotateLeft3, as the password round trip needs: 0x0C gives 0x181, cut to 0x81.
uint8_t RotateRight3(uint8_t value) {
    return static_cast<uint8_t>(value >> 3 | value << 5);
}

// The position of the mask's lowest set bit (0 for a mask without bits).
uint32_t MaskShift(uint8_t mask) {
    // For a zero byte countr_zero would give 8 and shift the value out, hence the separate case.
    // Mask 0xF8 gives 3, mask 0x40 gives 6.
    return mask == 0 ? 0u : static_cast<uint32_t>(std::countr_zero(mask));
}

using logger_items::Put;
using logger_items::Take;

// Removes trailing blanks of a zero-terminated text.
void TrimBlanks(char* text) {
    size_t length = std::strlen(text);
    // Testing the length first keeps a text of blanks alone from being read before its start; such
    // a text ends up empty.
    while (length > 0 && text[length - 1] == ' ') {
        text[--length] = '\0';
    }
}

// Tenths as a signed 16-bit number: rounded half away from zero, limited to the 16 bits on both sides;
// not a number gives 0.
uint16_t SignedTenths(double value) {
    const double tenths = std::round(value * 10.0);
    // This test must come before the conversion below: a NaN fails both limit comparisons, and
    // converting it to an integer is undefined.
    if (std::isnan(tenths)) {
        return 0;
    }
    if (tenths > 32767.0) {
        return 0x7FFF;
    }
    if (tenths < -32768.0) {
        return 0x8000;
    }
    // Going through int16_t keeps the two's complement pattern: -2.5 becomes -25 and is stored as
    // 0xFFE7.
    return static_cast<uint16_t>(static_cast<int16_t>(tenths));
}

// Tenths as an unsigned 16-bit number: truncated, limited to 0 to 65535; not a number gives 0.
uint16_t UnsignedTenths(double value) {
    const double tenths = std::trunc(value * 10.0);
    // Negative values and NaN both end here, so the cast below sees only numbers from 1 up to the
    // limit.
    if (std::isnan(tenths) || tenths <= 0.0) {
        return 0;
    }
    return tenths >= 65535.0 ? 0xFFFF : static_cast<uint16_t>(tenths);
}

} // namespace

// Finds an item's place by its number and index, and returns false when this version has no such
// item or index. The descriptor is cleared first, so nothing from an earlier lookup remains in it.
bool Type2Model::GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t index) {
    descriptor = InfoItem{};
    const bool layout3 = IsLayout3();
    // Some cases test the version in part_ and others the model's own VersionMajor and
    // VersionMinor. Keep the source when editing a case, as nothing here makes the two equal.
    const uint16_t identMinor = part_.VersionMinor();
    const uint16_t major = VersionMajor();
    const uint16_t minor = VersionMinor();
    // The option byte and its area: the bit items 9, 16 to 20, 30 and 33 and item 10 share it.
    const uint32_t optionArea = layout3 ? 3 : 4;
    const uint32_t optionAddress = layout3 ? 0x7581 : 0x7EFE;
    const auto set = [&](uint32_t area, uint32_t address, uint32_t length, uint8_t mask = kWholeBytes) {
        return SetItemDescriptor(descriptor, area, address, length, mask, kWholeBytes, false);
    };
    const auto bit = [&](uint8_t mask) { return set(optionArea, optionAddress, 1, mask); };
    // The layout-3 items that firmware 3.00 does not have.
    const bool layout3Late = layout3 && !(part_.VersionMajor() == 3 && identMinor == 0);

    switch (itemId) {
    case 0:
        // The item is one bit of a 16-bit word, so the index is a bit number and 15 is the last.
        if (major > 2 || index > 15) {
            return false;
        }
        return set(3, layout3 ? (identMinor == 0 ? 0x7EB9 : 0x7EBF) : 0x7EFF, 2);
    case 1:
        return set(6, 0x7DF0, 2);
    case 2:
        return layout3Late && set(3, 0x75BD, 2);
    case 3:
        return layout3Late && set(3, 0x75BB, 2);
    case 4:
        return layout3Late && set(3, 0x75B9, 2);
    case 5:
        return layout3 ? set(3, 0x7583, 25) : set(4, 0x7E95, 21);
    case 6:
        return layout3 && index < 5 && set(4, 0x7F80 + 25 * index, 25);
    case 7:
        return layout3 && set(3, 0x75A4, 21);
    case 8:
        return major <= 2 && set(6, 0xA008, 1, 0xF8);
    case 9:
        return bit(0x40);
    case 10:
        // In layout 3 the second byte, 0x7582, is also the byte of item 13, so storing item 10
        // sets that bit as well.
        return set(optionArea, optionAddress, layout3 ? 2 : 1);
    case 11: {
        uint16_t pages = 0;
        QueryCapability(15, &pages);
        // When the capability query leaves the count at 0, no index passes. Page 1 starts at
        // 0x7E80.
        return index < pages && set(4, 0x7E00 + 128 * index, 128);
    }
    case 12:
        return set(3, 0x7560, 12);
    case 13:
        return layout3 && set(3, 0x7582, 1, 0x01);
    case 14:
        return layout3 ? set(3, 0x756C, kPasswordItemLength) : set(4, 0x7EE9, kPasswordItemLength);
    case 15:
        if (layout3) {
            return index < 5 && set(4, 0x7F00 + 25 * index, 25);
        } else {
            static constexpr uint32_t kLayout2Texts[3] = {0x7E80, 0x7EBF, 0x7EAA};
            return index < 3 && set(4, kLayout2Texts[index], 21);
        }
    case 16:
        return bit(0x01);
    // Both numbers name the same bit, so storing one changes what the other reads.
    case 17:
    case 20:
        return bit(0x08);
    case 18:
        return bit(0x10);
    case 19:
        return bit(0x20);
    case 21:
        return layout3 && set(3, 0x759C, 4);
    case 22:
        return layout3 && set(3, 0x75A0, 4);
    case 23:
        // The four texts fill the space up to item 15: index 3 starts at 0x7EE7 and ends just
        // before 0x7F00.
        return major <= 2 && minor <= 4 && layout3 && index < 4 && set(4, 0x7E9C + 25 * index, 25);
    case 24:
    case 25:
    case 26:
    case 27:
    case 29: {
        if (major > 2 || (layout3 && minor > 4) || index > 3) {
            return false;
        }
        // Each channel has a row of 8 bytes holding two single bytes and then three 16-bit words.
        // In layout 3 row 2 starts at 0x75D0, so its item 26 is at 0x75D4.
        const uint32_t base = (layout3 ? 0x75C0 : 0x756C) + 8 * index;
        switch (itemId) {
        case 24:
            return set(3, base, 1);
        case 25:
            return set(3, base + 1, 1);
        case 27:
            return set(3, base + 2, 2);
        case 26:
            return set(3, base + 4, 2);
        default:
            return set(3, base + 6, 2);
        }
    }
    case 28:
        return set(5, 0x8005, 8);
    case 30:
        return bit(0x02);
    case 31: {
        const uint16_t identMajor = part_.VersionMajor();
        uint32_t pages = 0;
        if (identMajor == 3) {
            pages = 5;
        } else if (identMajor == 2 && identMinor >= 52) {
            pages = 3;
        } else {
            // Unlike an index out of range, an unsupported version also records a failure, so a
            // caller can tell why there are no pages.
            FailVersion(identMajor, identMinor);
            return false;
        }
        if (index >= pages) {
            return false;
        }
        // Page 0 lies in area 3 and the later pages in area 4. Page 2 therefore starts at 0x7E80,
        // the same place as item 11 with index 1.
        return index == 0 ? set(3, 0x7560, 128) : set(4, 0x7E00 + 128 * (index - 1), 128);
    }
    case 32:
        if (index > 2) {
            return false;
        }
        // Addresses the last byte of a 128-byte page: 0x7560 + 127 is 0x75DF, and index 1 gives
        // 0x7E7F, the end of the page at 0x7E00.
        return index == 0 ? set(3, 0x75DF, 1) : set(4, 0x7DFF + 128 * index, 1);
    case 33:
        return bit(0x04);
    default:
        return false;
    }
}

// Prepares a block that covers exactly one item, ready for a transfer. An unknown item leaves the
// block untouched.
bool Type2Model::LocateItem(ByteBuffer& block, uint32_t itemId, uint32_t index) {
    InfoItem descriptor;
    if (!GetItem(descriptor, itemId, index)) {
        return false;
    }
    BlockHeader where;
    where.address = descriptor.address;
    where.regionLength = descriptor.length;
    if (!block.SetBlock(where)) {
        return false;
    }
    block.areaKind = descriptor.areaKind;
    return true;
}

uint32_t Type2Model::HasItem(ByteBuffer& block, uint32_t itemId, uint32_t index) {
    return logger_items::ItemInBlock(*this, block, itemId, index);
}

// The common gate of FormatItem and StoreItem: on true the descriptor is filled and the offset
// counts from the start of the block's data, with the item's full length available there.
bool Type2Model::PlaceItem(ByteBuffer& block, uint32_t itemId, uint32_t index, InfoItem& descriptor, uint32_t& offset) {
    // Item 31 is a whole page and has no single value to format or store, so it is refused here
    // for both directions.
    if (itemId == 31 || HasItem(block, itemId, index) == 0) {
        return false;
    }
    GetItem(descriptor, itemId, index);
    // Addresses are turned into offsets relative to the block: with a block at 0x7560, an item at
    // 0x7583 lies 35 bytes into the payload. The 64-bit sum keeps the bounds test from wrapping.
    const uint64_t start = uint64_t{block.PayloadOffset()} + (descriptor.address - block.address);
    // The whole item must be in the block's data: a reply cut short holds no item past its end.
    if (block.Data() == nullptr || start + descriptor.length > block.Length()) {
        return false;
    }
    offset = static_cast<uint32_t>(start);
    return true;
}

// Writes the item's value into out in the type its case names and returns 1, or returns 0 with out
// untouched. No capacity is passed, so the caller's buffer must fit the item: 128 bytes for a page
// of item 11, and the text plus its terminator for a text item.
uint32_t Type2Model::FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t index) {
    InfoItem item;
    uint32_t offset = 0;
    if (out == nullptr || !PlaceItem(block, itemId, index, item, offset)) {
        return 0;
    }
    const uint8_t* bytes = block.Data() + offset;
    switch (itemId) {
    case 0:
        // The bit keeps its place, so the result is zero or nonzero and not 0 or 1: a set bit 3
        // gives 8.
        Put<uint32_t>(out, platform::LoadLE16(bytes) & (1u << index));
        break;
    case 1:
        Put<uint16_t>(out, platform::LoadBE16(bytes));
        break;
    case 2:
    case 3:
    case 4:
        Put<uint16_t>(out, platform::LoadLE16(bytes));
        break;
    case 5:
    case 6:
    case 7:
    case 15:
    case 23: {
        // The stored length byte may hold anything, such as 255 from blank memory. Limiting it to
        // the item's size keeps the copy inside the item and leaves room for the terminator.
        const uint32_t length = std::min<uint32_t>(bytes[0], item.length - 1);
        std::memcpy(out, bytes + 1, length);
        out[length] = '\0';
        TrimBlanks(out);
        break;
    }
    case 8:
        // Only the upper five bits are compared, so stored values 200 to 207 all give 1.
        Put<uint32_t>(out, (bytes[0] & 0xF8u) == 200u ? 1u : 0u);
        break;
    case 10:
        Put<uint16_t>(out, item.length == 1 ? bytes[0] : platform::LoadLE16(bytes));
        break;
    case 11:
    case 12:
        // Raw bytes are copied without a terminator, so the result is not a text.
        std::memcpy(out, bytes, item.length);
        break;
    case 14:
        ReadPassword(out, bytes, item.length);
        break;
    case 21:
    case 22:
        Put<uint32_t>(out, platform::LoadLE32(bytes));
        break;
    case 24:
        Put<uint16_t>(out, bytes[0]);
        break;
    case 32:
        Put<uint8_t>(out, bytes[0]);
        break;
    case 25: {
        uint16_t code = bytes[0];
        // The stored byte is a row index only in the versions that use a row: in layout 2 a stored
        // 2 gives 252. Codes past the row pass through unchanged.
        if (!IsLayout3()) {
            if (code < 10) {
                code = kLayout2TypeRow[code];
            }
        } else if (VersionMajor() == 2 && VersionMinor() <= 4 && code < 11) {
            code = kLayout3TypeRow[code];
        }
        Put<uint16_t>(out, code);
        break;
    }
    case 26:
    case 27:
        // The cast to a signed number comes before the scaling, so 0xFFF6 reads as -1.0 and not as
        // 6552.6.
        Put<double>(out, static_cast<int16_t>(platform::LoadLE16(bytes)) * 0.1);
        break;
    case 29:
        Put<double>(out, platform::LoadLE16(bytes) * 0.1);
        break;
    case 28: {
        // Bytes 0 to 3, a hyphen, bytes 5 to 7; a zero byte ends the text where it stands.
        const uint8_t shown[8] = {bytes[0], bytes[1], bytes[2], bytes[3], '-', bytes[5], bytes[6], bytes[7]};
        std::memcpy(out, shown, sizeof shown);
        out[sizeof shown] = '\0';
        break;
    }
    default:
        // The remaining items are single bits, with the descriptor's formatCode as their mask. For
        // item 9, byte 0x48 masked with 0x40 and shifted by 6 gives 1.
        Put<uint8_t>(out, static_cast<uint8_t>((bytes[0] & item.formatCode) >> MaskShift(item.formatCode)));
        break;
    }
    return 1;
}

// Changes the item inside the block's data only; sending the block is left to the caller. The
// value pointer must point to the type that the item's case takes, as nothing here can check it.
uint32_t Type2Model::StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t index) {
    InfoItem item;
    uint32_t offset = 0;
    if (value == nullptr || !PlaceItem(block, itemId, index, item, offset)) {
        return 0;
    }
    uint8_t* bytes = block.Data() + offset;
    switch (itemId) {
    case 0: {
        // Addresses the bit by byte to match the little-endian word that FormatItem reads: index
        // 10 is bit 2 of the second byte, 0x0400 in the word. The other 15 bits stay.
        uint8_t& byte = bytes[index / 8];
        const auto bitValue = static_cast<uint8_t>(1u << (index % 8));
        byte = static_cast<uint8_t>(Take<uint32_t>(value) != 0 ? byte | bitValue : byte & ~bitValue);
        break;
    }
    case 1:
        platform::StoreBE16(bytes, Take<uint16_t>(value));
        break;
    case 2:
    case 3:
    case 4:
        platform::StoreLE16(bytes, Take<uint16_t>(value));
        break;
    case 5:
    case 6:
    case 7:
    case 15:
    case 23: {
        const char* text = static_cast<const char*>(value);
        // A longer text is cut to 20 or 24 characters, depending on the item's length. The limited
        // search also never reads further than that in a text without terminator.
        const auto length = static_cast<uint32_t>(strnlen(text, item.length - 1));
        bytes[0] = static_cast<uint8_t>(length);
        std::memcpy(bytes + 1, text, length);
        // Blanks overwrite the rest of a longer earlier text. They are not counted in the length
        // byte.
        std::memset(bytes + 1 + length, ' ', item.length - 1 - length);
        break;
    }
    case 8:
        bytes[0] = Take<uint32_t>(value) != 0 ? 200 : 0;
        break;
    case 10: {
        const uint16_t word = Take<uint16_t>(value);
        bytes[0] = static_cast<uint8_t>(word);
        if (item.length > 1) {
            bytes[1] = static_cast<uint8_t>(word >> 8);
        }
        break;
    }
    case 11:
    case 12:
        std::memcpy(bytes, value, item.length);
        break;
    case 14:
        WritePassword(bytes, item.length, static_cast<const char*>(value));
        break;
    case 21:
    case 22:
        platform::StoreLE32(bytes, Take<uint32_t>(value));
        break;
    case 24:
        bytes[0] = static_cast<uint8_t>(Take<uint16_t>(value));
        break;
    case 32:
        bytes[0] = Take<uint8_t>(value);
        break;
    case 25: {
        const uint16_t code = Take<uint16_t>(value);
        // Taken as it is unless the search below finds the code in a row; then the row index
        // replaces it. In layout 2 code 252 is stored as 2.
        bytes[0] = static_cast<uint8_t>(code);
        const uint16_t* row = nullptr;
        size_t count = 0;
        if (!IsLayout3()) {
            row = kLayout2TypeRow;
            count = std::size(kLayout2TypeRow);
        } else if (VersionMajor() == 2 && VersionMinor() <= 4) {
            row = kLayout3TypeRow;
            count = std::size(kLayout3TypeRow);
        }
        for (size_t i = 0; i < count; ++i) {
            if (row[i] == code) {
                bytes[0] = static_cast<uint8_t>(i);
                break;
            }
        }
        break;
    }
    case 26:
    case 27:
        platform::StoreLE16(bytes, SignedTenths(Take<double>(value)));
        break;
    case 29:
        platform::StoreLE16(bytes, UnsignedTenths(Take<double>(value)));
        break;
    case 28: {
        const char* text = static_cast<const char*>(value);
        // A text under 8 characters is not stored in part: the whole item becomes the digits 0.
        if (strnlen(text, 8) < 8) {
            std::memset(bytes, '0', item.length);
        } else {
            std::memcpy(bytes, text, std::min<uint32_t>(8, item.length));
        }
        break;
    }
    default: {
        const uint8_t mask = item.formatCode;
        const uint8_t bits = Take<uint8_t>(value);
        if (mask == kWholeBytes) {
            bytes[0] = bits;
        } else {
            // Neighbouring items share this byte, so only the masked bits are replaced. Masking
            // the shifted value keeps an input larger than the field from spilling into them.
            bytes[0] = static_cast<uint8_t>((bytes[0] & ~mask) | ((bits << MaskShift(mask)) & mask));
        }
        break;
    }
    }
    return 1;
}

// Firmware 2 keeps the password scrambled: each byte after the first is rotated and mixed with the byte
// before it; the first byte reads as the seed 73. Other firmware keeps a length byte and the text.
// A password that does not read as printable text is the factory default.
void Type2Model::ReadPassword(char* out, const uint8_t* bytes, uint32_t length) const {
    char text[kPasswordItemLength + 1] = {};
    bool usable = true;
    if (part_.VersionMajor() == 2) {
        if (length < kPasswordItemLength) {
            usable = false;
        } else {
            uint8_t plain[kPasswordItemLength];
            std::memcpy(plain, bytes, kPasswordItemLength);
            // The stored first byte is the length, not part of the chain, so the seed must replace
            // it before the first character is decoded.
            plain[0] = kPasswordSeed;
            // Runs from the end to the front because each step needs the byte before it still
            // scrambled. For n = 1 the mix is 73 + 111 + 73 = 257, cut to 1, so a stored 0x29
            // becomes 0x28 and rotates to 0x41, the letter A.
            for (uint32_t n = kPasswordItemLength - 1; n >= 1; --n) {
                const auto mix = static_cast<uint8_t>(plain[n - 1] + 111 * n + kPasswordSeed);
                plain[n] = RotateLeft3(static_cast<uint8_t>(plain[n] ^ mix));
            }
            std::memcpy(text, plain + 1, kPasswordItemLength - 1);
        }
    } else {
        const uint32_t count = bytes[0];
        if (length == 0 || count > length - 1 || count > kPasswordItemLength - 1) {
            usable = false;
        } else {
            std::memcpy(text, bytes + 1, count);
        }
    }
    if (usable) {
        TrimBlanks(text);
        // An empty text passes this check, so a password of blanks comes back empty and not as the
        // default.
        for (const char* c = text; *c != '\0'; ++c) {
            const auto byte = static_cast<uint8_t>(*c);
            if (byte < 0x20 || byte >= 0x80) {
                usable = false;
                break;
            }
        }
    }
    if (!usable) {
        GetDefaultPassword(out);
        return;
    }
    std::memcpy(out, text, std::strlen(text) + 1);
}

void Type2Model::WritePassword(uint8_t* bytes, uint32_t length, const char* text) const {
    if (length < kPasswordItemLength) {
        return;
    }
    const auto count = static_cast<uint32_t>(strnlen(text, kPasswordItemLength - 1));
    uint8_t work[kPasswordItemLength];
    // Blanks fill the unused places before scrambling, so they are scrambled too and ReadPassword
    // can trim them after decoding.
    std::memset(work, ' ', sizeof work);
    std::memcpy(work + 1, text, count);
    if (part_.VersionMajor() == 2) {
        work[0] = kPasswordSeed;
        for (uint32_t i = 1; i < kPasswordItemLength; ++i) {
            // Uses the previous byte in its already scrambled form, the one ReadPassword finds in
            // memory. The order must therefore run upward here and downward there.
            const auto mix = static_cast<uint8_t>(i * 111 + work[i - 1] + kPasswordSeed);
            work[i] = static_cast<uint8_t>(mix ^ RotateRight3(work[i]));
        }
    }
    // Set after the loop, which needs the seed in this place. The length is 20 for short passwords
    // as well, because the blanks count as part of the text.
    work[0] = kPasswordItemLength - 1;
    std::memcpy(bytes, work, kPasswordItemLength);
}

} // namespace kx
