// The type-1 item values: how each item of the table reads out of a memory block and is written back, the
// logging options, and the small operations on the memory image (interval, write pieces, the two checks, the
// logger's clock, alarm flags, the 11-point table).
#include "core/base/Checksum.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "devices/loggers/LoggerItemBytes.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kx {

namespace {

// A mask of FF means the item owns the whole byte, so MaskedStore can replace it without keeping
// any old bits.
constexpr uint8_t kWholeBytes = 0xFF;
// What a stored password that is not packed digits reads as.
constexpr char kDefaultPassword[] = "9482";
// The most digits WritePassword takes. At two digits a byte they fill two bytes.
constexpr uint32_t kPasswordDigits = 4;

// The distance from bit 0 to the mask's lowest set bit: mask 30 gives 4. A zero mask is answered
// apart, as countr_zero gives 8 for it and there is no field to shift.
uint32_t MaskShift(uint8_t mask) {
    return mask == 0 ? 0u : static_cast<uint32_t>(std::countr_zero(mask));
}

using logger_items::Put;
using logger_items::Take;

// Three bytes, high byte first: 01 02 03 gives 0x010203, which is 66051.
uint32_t LoadBE24(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 16 | platform::LoadBE16(bytes + 1);
}

// Keeps the low 24 bits of the value and drops the top byte. A caller to whom that matters checks
// the range first, as StoreItem does for items 48 and 80.
void StoreBE24(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 16);
    platform::StoreBE16(bytes + 1, static_cast<uint16_t>(value));
}

// Replaces the bits under the mask with the value shifted to the mask's lowest bit; a whole-byte mask
// replaces the byte.
void MaskedStore(uint8_t& byte, uint8_t mask, uint8_t value) {
    if (mask == kWholeBytes) {
        byte = value;
        return;
    }
    // Byte C5 with mask 30 and value 2: the masked bits are cleared, 2 moves up to 20, and the
    // byte becomes E5. Value bits that do not fit under the mask are cut off, so the neighbouring
    // fields stay as they were.
    byte = static_cast<uint8_t>((byte & ~mask) | ((value << MaskShift(mask)) & mask));
}

// A double rounded half away from zero and held within [low, high]; false for no number.
bool RoundWithin(double value, double low, double high, int32_t& result) {
    if (std::isnan(value)) {
        return false;
    }
    // The bounds are compared before rounding, so an infinity or a huge number becomes a bound and
    // the cast to int32_t stays in range. 2.5 gives 3 and -2.5 gives -3.
    const double rounded = value >= high ? high : value <= low ? low : std::round(value);
    result = static_cast<int32_t>(std::clamp(rounded, low, high));
    return true;
}

// The digit's value in either letter case, or -1 for any other character. WriteSerial relies on
// the negative result to refuse a text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Two decimal digits, tens in the high nibble: 47 gives 0x47. Hundreds are dropped.
uint8_t Bcd(uint32_t value) {
    return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
}

// The items that hold no value of their own (whole areas and ids without a place).
bool IsWholeArea(uint32_t itemId) {
    // FormatItem and StoreItem both refuse these ids before they look for a place in the block.
    switch (itemId) {
    case 10:
    case 34:
    case 46:
    case 53:
    case 58:
    case 65:
    case 74:
        return true;
    default:
        return false;
    }
}

// The bit-field items FormatItem gives as u16 (and StoreItem takes so).
bool IsWordField(uint32_t itemId) {
    // This list decides how many bytes a value takes in the caller's buffer. FillAlarmFlags picks
    // its Take width from it too, so an id added here changes what readers and writers of that
    // item must pass.
    switch (itemId) {
    case 3:
    case 11:
    case 12:
    case 27:
    case 29:
    case 39:
    case 41:
    case 49:
    case 55:
    case 75:
    case 83:
    case 87:
        return true;
    default:
        return false;
    }
}

} // namespace

// The byte offset of the item in the block's data when the block covers the whole item.
static bool PlaceItem(Type1Model& model, ByteBuffer& block, uint32_t itemId, uint32_t channel, InfoItem& descriptor,
                      uint32_t& offset) {
    // The id is checked against the last item first, so that the model is not asked about an id
    // past the table.
    if (itemId > Type1Model::kLastItem || model.HasItem(block, itemId, channel) == 0) {
        return false;
    }
    model.GetItem(descriptor, itemId, channel);
    // The item's distance from the block's first address, moved behind the block's prefix: a
    // prefix of 4, a block at 64 and an item at 70 give offset 10. The sum is 64 bits wide, so the
    // length test below cannot wrap.
    const uint64_t start = uint64_t{block.PayloadOffset()} + (descriptor.address - block.address);
    if (block.Data() == nullptr || start + descriptor.length > block.Length()) {
        return false;
    }
    offset = static_cast<uint32_t>(start);
    return true;
}

// Finds the item through PlaceItem, takes out its masked field and writes the value in the type
// that belongs to the item. The buffer must hold kItemOutCapacity bytes, and the caller must take
// the value back in that same type. Returns 1 when a value was written; on 0 the buffer is left as
// it was.
uint32_t Type1Model::FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t channel) {
    // The request for the extended form travels as a flag inside the channel argument. It is taken
    // out before the channel is used, so the nested calls for items 12 and 82 work with the plain
    // form.
    const bool extended = (channel & kItemExtendedForm) != 0;
    channel &= ~kItemExtendedForm;
    InfoItem item;
    uint32_t offset = 0;
    if (out == nullptr || IsWholeArea(itemId) || !PlaceItem(*this, block, itemId, channel, item, offset)) {
        return 0;
    }
    const uint8_t* bytes = block.Data() + offset;
    const uint8_t mask = item.formatCode;
    // The field moved down to bit 0: byte E5 with mask 30 gives 2. Items that span whole bytes
    // ignore this value and read the bytes themselves.
    uint32_t field = (bytes[0] & mask) >> MaskShift(mask);
    // Bit 0 of the flags marks an inverted item: a stored 0 reads as 1 and any other field as 0.
    // The default case of StoreItem does the reverse.
    if ((item.flags & 1u) != 0) {
        field = field == 0 ? 1 : 0;
    }
    switch (itemId) {
    case 12:
        // In the extended form a logger with capability 36 answers 15 whatever the field holds; in
        // the plain form it answers the stored field.
        Put<uint16_t>(out, extended && HasCapability(36) ? uint16_t{15} : static_cast<uint16_t>(field));
        break;
    case 5:
    case 8:
    case 54:
    case 56:
    case 57:
    case 71:
        Put<uint8_t>(out, bytes[0]);
        break;
    case 82: {
        // Item 82 has a value just while item 12's stored field is 15. Otherwise it is refused,
        // and item 81 then reads as a single byte.
        char code[kItemOutCapacity];
        if (FormatItem(code, block, 12, channel) == 0 || Take<uint16_t>(code) != 15) {
            return 0;
        }
        Put<uint8_t>(out, bytes[0]);
        break;
    }
    case 13:
    case 59:
    case 60:
    case 61:
        // The same two-byte word as in the next group, but handed out as 32 bits. StoreItem
        // expects the same widths, so the two groups must not be mixed.
        Put<uint32_t>(out, platform::LoadBE16(bytes));
        break;
    case 14:
    case 69:
    case 70:
    case 72:
    case 73:
        Put<uint16_t>(out, platform::LoadBE16(bytes));
        break;
    case 16:
    case 86: {
        // One byte is kept back for the terminating zero, which the stored text may lack when it
        // fills the item.
        const uint32_t length = std::min(item.length, kItemOutCapacity - 1);
        std::memcpy(out, bytes, length);
        out[length] = '\0';
        // StoreItem pads the text with spaces for some generations, so trailing spaces are taken
        // off again: "AB  " reads as "AB". Spaces inside the text stay.
        for (size_t n = std::strlen(out); n > 0 && out[n - 1] == ' '; --n) {
            out[n - 1] = '\0';
        }
        break;
    }
    case 35:
    case 36: {
        // A four-bit value with its top bit as the sign (two's complement).
        const uint32_t width = std::popcount(mask);
        // Byte D0 with mask F0: the field is 13, the width 4 and bit 3 is set, so the value is 13
        // - 16 = -3.
        auto value = static_cast<int32_t>(field);
        // The test for a width above 0 keeps an empty mask from shifting by a negative count.
        if (width > 0 && width < 16 && (field & (1u << (width - 1))) != 0) {
            value -= static_cast<int32_t>(1u << width);
        }
        // The sign is carried in 16 bits, so -3 leaves as FFFD and the caller must read it back as
        // a signed word.
        Put<uint16_t>(out, static_cast<uint16_t>(static_cast<int16_t>(value)));
        break;
    }
    case 37:
    case 38:
    case 44:
    case 45:
        // These items leave as raw bytes, cut at the buffer's capacity. CheckSettingsChecksum sums
        // the copy of item 37 made here.
        std::memcpy(out, bytes, std::min(item.length, kItemOutCapacity));
        break;
    case 40:
    case 88:
        // The stored word is signed and is widened with its sign: FFFE gives -2.
        Put<int32_t>(out, static_cast<int16_t>(platform::LoadBE16(bytes)));
        break;
    case 48:
    case 80: {
        // With a seconds byte in front (four bytes) or the minute count alone.
        Type1Time time;
        // The item's length tells the two layouts apart: the four bytes 1E 00 01 02 are 30 seconds
        // and 258 minutes, while the three bytes 00 01 02 are the 258 minutes alone.
        if (item.length >= 4) {
            time.seconds = bytes[0];
            time.minutes = LoadBE24(bytes + 1);
        } else {
            time.minutes = LoadBE24(bytes);
        }
        std::memcpy(out, &time, sizeof time);
        break;
    }
    case 52:
        Put<uint32_t>(out, LoadBE24(bytes));
        break;
    case 62:
    case 63:
        // A signed word given as a double: FFF6 reads as -10.0.
        Put<double>(out, static_cast<int16_t>(platform::LoadBE16(bytes)));
        break;
    case 66:
        ReadPassword(out, bytes, item.length);
        break;
    case 77:
        // Bytes 0C 3A 05 7F give "123A-57F". The top bit of byte 0 is not part of the number and
        // is masked out; WriteSerial keeps it when it writes.
        std::snprintf(out, kItemOutCapacity, "%.2d%.2X-%.1X%.2X", bytes[0] & 0x7F, bytes[1], bytes[2], bytes[3]);
        break;
    case 81: {
        // The low byte is here and the high byte in item 82, which counts just while item 12 is
        // 15: low 2C with high 01 gives 300. When item 82 is refused the low byte stands alone.
        uint32_t value = bytes[0];
        char high[kItemOutCapacity];
        if (FormatItem(high, block, 82, channel) != 0) {
            value |= uint32_t{Take<uint8_t>(high)} << 8;
        }
        Put<double>(out, value);
        break;
    }
    default:
        if (IsWordField(itemId)) {
            Put<uint16_t>(out, static_cast<uint16_t>(field));
        } else {
            Put<uint32_t>(out, field);
        }
        break;
    }
    return 1;
}

// Two digits a byte, high nibble first: a byte of F0 or more ends the text before its first digit, a low
// nibble F after it. Nibbles A to E are no digits: the stored password is corrupt and reads as the
// default, with 0x20000004 recorded.
void Type1Model::ReadPassword(char* out, const uint8_t* bytes, uint32_t length) const {
    // Bytes 12 34 read as "1234", 12 3F as "123" and FF as the empty text. The loop goes on while
    // two more digits and the terminating zero still fit.
    uint32_t n = 0;
    for (uint32_t i = 0; i < length && n + 2 < kItemOutCapacity; ++i) {
        const uint8_t byte = bytes[i];
        if (byte >= 0xF0) {
            break;
        }
        const uint8_t low = byte & 0x0F;
        // High nibble F has already ended the loop, so A0 and above means a high nibble of A to E.
        // Low nibble F is let through here, as it marks the end of an odd number of digits.
        if (byte >= 0xA0 || (low >= 0x0A && low <= 0x0E)) {
            // The copy includes the terminating zero and starts at the front, so digits already
            // written are replaced.
            std::memcpy(out, kDefaultPassword, sizeof kDefaultPassword);
            Fail(kErrorPasswordCorrupt);
            return;
        }
        out[n++] = static_cast<char>('0' + (byte >> 4));
        if (low == 0x0F) {
            break;
        }
        out[n++] = static_cast<char>('0' + low);
    }
    out[n] = '\0';
}

// The counterpart of FormatItem: value must point to the type FormatItem gives for the same item.
// Returns 1 when the item was stored and 0 when it was refused. The settings check byte is brought
// up to date at the end, so a case that changes bytes has to leave through break and not through
// return.
uint32_t Type1Model::StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t channel) {
    InfoItem item;
    uint32_t offset = 0;
    if (IsWholeArea(itemId) || !PlaceItem(*this, block, itemId, channel, item, offset)) {
        return 0;
    }
    // With no value the call stores nothing and answers whether the block holds the item. Items 44
    // and 45 answer 0 here.
    if (value == nullptr) {
        return itemId == 44 || itemId == 45 ? 0 : 1;
    }
    uint8_t* bytes = block.Data() + offset;
    const uint8_t mask = item.formatCode;
    switch (itemId) {
    case 3: {
        const auto count = static_cast<uint8_t>(Take<uint16_t>(value));
        if (HasCapability(42)) {
            MaskedStore(bytes[0], mask, count);
        } else {
            // Without capability 42 the low four bits of the count go into both halves of the
            // byte: 5 times 17 is 0x55.
            bytes[0] = static_cast<uint8_t>((count & 0x0F) * 17);
        }
        break;
    }
    case 5:
    case 8:
    case 54:
    case 56:
    case 57:
    case 71:
        MaskedStore(bytes[0], mask, Take<uint8_t>(value));
        break;
    case 82: {
        // The same condition as on reading: item 12 must already hold 15. A caller that changes
        // both has to store item 12 first.
        char code[kItemOutCapacity];
        if (FormatItem(code, block, 12, channel) == 0 || Take<uint16_t>(code) != 15) {
            return 0;
        }
        bytes[0] = Take<uint8_t>(value);
        break;
    }
    case 13:
    case 59:
    case 60:
    case 61:
        // The value comes as 32 bits, but the item has room for 16; the low word is what is kept.
        platform::StoreBE16(bytes, static_cast<uint16_t>(Take<uint32_t>(value)));
        break;
    case 14:
    case 69:
    case 70:
    case 72:
    case 73:
        platform::StoreBE16(bytes, Take<uint16_t>(value));
        break;
    case 40:
    case 88: {
        // Values outside the signed word are held at its ends, so 40000 is stored as 32767 instead
        // of turning negative.
        const int32_t word = std::clamp<int32_t>(Take<int32_t>(value), -32768, 32767);
        platform::StoreBE16(bytes, static_cast<uint16_t>(static_cast<int16_t>(word)));
        break;
    }
    case 35:
    case 36: {
        // The caller's 16 bits are read as signed, matching what FormatItem gives. With mask F0,
        // -3 is stored as D0. The field's top bit is then set for any negative number, so one too
        // low for the field still reads as negative.
        const auto number = static_cast<int16_t>(Take<uint16_t>(value));
        uint8_t sign = 0;
        if (number < 0) {
            sign = (mask & 0x80) != 0 ? 0x80 : (mask & 0x08) != 0 ? 0x08 : 0;
        }
        MaskedStore(bytes[0], mask, static_cast<uint8_t>(number));
        bytes[0] |= sign;
        break;
    }
    case 16:
    case 86: {
        const char* text = static_cast<const char*>(value);
        // The text may fill the item without a terminating zero, and a longer one is cut at the
        // item's length.
        const auto length = static_cast<uint32_t>(strnlen(text, item.length));
        std::memcpy(bytes, text, length);
        // These generations and revisions get the rest of the item filled with spaces, which
        // FormatItem trims. The others get one zero behind the text if there is room, and the
        // bytes after it keep their old content.
        const uint16_t gen = Generation();
        const uint16_t rev = Revision();
        const bool padded = (gen == 1 && rev == 0) || (gen == 2 && rev < 3) || (gen == 3 && rev < 2);
        if (padded) {
            std::memset(bytes + length, ' ', item.length - length);
        } else if (length < item.length) {
            bytes[length] = 0;
        }
        break;
    }
    case 37:
    case 38:
        // Copies the item's full length, so the value must have at least that many bytes.
        std::memcpy(bytes, value, item.length);
        break;
    case 48:
    case 80: {
        const Type1Time time = Take<Type1Time>(value);
        // The minute count has 24 bits, at most 16777215. A larger one is refused before any byte
        // changes, since StoreBE24 would cut it to a different time.
        if (time.minutes > 0xFFFFFFu) {
            Fail(kErrorInvalidItem);
            return 0;
        }
        if (item.length >= 4) {
            bytes[0] = static_cast<uint8_t>(time.seconds);
            StoreBE24(bytes + 1, time.minutes);
        } else {
            StoreBE24(bytes, time.minutes);
        }
        break;
    }
    case 52:
        // Takes 32 bits and keeps the low 24, the width FormatItem reads back.
        StoreBE24(bytes, Take<uint32_t>(value));
        break;
    case 62:
    case 63: {
        int32_t word = 0;
        // No number is refused. A value out of range is held at the nearest end and still stored.
        if (!RoundWithin(Take<double>(value), -32768.0, 32767.0, word)) {
            return 0;
        }
        platform::StoreBE16(bytes, static_cast<uint16_t>(static_cast<int16_t>(word)));
        break;
    }
    case 66:
        if (!WritePassword(bytes, item.length, static_cast<const char*>(value))) {
            return 0;
        }
        break;
    case 77:
        if (!WriteSerial(bytes, static_cast<const char*>(value))) {
            return 0;
        }
        break;
    case 81: {
        int32_t number = 0;
        if (!RoundWithin(Take<double>(value), 0.0, 65535.0, number)) {
            return 0;
        }
        // 300 splits into high byte 1 and low byte 44. The high byte has to be tried first,
        // because whether item 82 takes it decides what the low byte may be.
        const auto whole = static_cast<uint32_t>(number);
        const auto high = static_cast<uint8_t>(whole >> 8);
        const bool highStored = StoreItem(block, &high, 82, channel) != 0;
        // With the high byte stored, or not needed, the low byte goes in as it is, except that a
        // whole value of 0 is stored as 1. If the high byte was refused, a value of 256 or more
        // becomes 255, the most one byte holds.
        if (highStored || whole < 256) {
            bytes[0] = (whole & 0xFFFFu) == 0 ? 1 : static_cast<uint8_t>(whole);
        } else {
            bytes[0] = 255;
        }
        break;
    }
    case 44:
        WriteCalibration(bytes, *static_cast<const Type1Calibration*>(value));
        break;
    case 45:
        // The block goes along with the item's bytes because the reference value may need a
        // channel built from the configuration.
        if (!WritePointTable(block, bytes, *static_cast<const PointTable*>(value))) {
            return 0;
        }
        break;
    default:
        if (IsWordField(itemId)) {
            MaskedStore(bytes[0], mask, static_cast<uint8_t>(Take<uint16_t>(value)));
        } else {
            // An inverted item (7) keeps the flag as its complement, so that it reads back as stored.
            const bool on = (Take<uint32_t>(value) != 0) != ((item.flags & 1u) != 0);
            MaskedStore(bytes[0], mask, on ? 1 : 0);
        }
        break;
    }
    // The settings record's check byte follows every change of the record when the block holds both.
    if (item.areaKind == kAreaConfiguration && item.address < 96 && item.address + item.length > 64 && itemId != 38) {
        UpdateSettingsChecksum(block);
    }
    return 1;
}

// 0 to 4 decimal digits (item 66 holds four); anything else is refused before a byte is written.
bool Type1Model::WritePassword(uint8_t* bytes, uint32_t length, const char* text) {
    // Looks at five characters at most, which is enough to tell that a text is too long. An empty
    // text is accepted.
    const size_t count = strnlen(text, kPasswordDigits + 1);
    bool digits = count <= kPasswordDigits && count <= 2 * size_t{length};
    for (size_t i = 0; digits && i < count; ++i) {
        digits = text[i] >= '0' && text[i] <= '9';
    }
    if (!digits) {
        Fail(kErrorInvalidItem);
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const size_t first = 2 * size_t{i};
        // Places without a digit get F, the end mark ReadPassword looks for: "123" is stored as 12
        // 3F and "" as FF.
        const uint8_t high = first < count ? static_cast<uint8_t>(text[first] - '0') : 0x0F;
        const uint8_t low = first + 1 < count ? static_cast<uint8_t>(text[first + 1] - '0') : 0x0F;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
        // The end mark is in place once this pair has run past the text, and the bytes behind it
        // keep their content. "12" does not stop here after its first byte, so the next byte
        // becomes FF when the item has one.
        if (first + 1 >= count) {
            break; // this pair held the end of the text
        }
    }
    return true;
}

// "DDHH-HHH": two decimal digits (byte 0, its top bit kept), two hexadecimal digits (byte 1), the separator,
// three hexadecimal digits (bytes 2 and 3). A text of another shape: 0x20000019, nothing stored.
bool Type1Model::WriteSerial(uint8_t* bytes, const char* text) {
    // Nine characters are enough to tell a longer text from one of exactly eight.
    const size_t length = strnlen(text, 9);
    int digits[8] = {};
    bool shaped = length == 8;
    for (size_t i = 0; shaped && i < 8; ++i) {
        digits[i] = HexDigit(text[i]);
        // The first two places must be decimal because they are stored as one binary number. Place
        // 4, the separator, is accepted here whatever it is.
        shaped = i == 4 || (i < 2 ? text[i] >= '0' && text[i] <= '9' : digits[i] >= 0);
    }
    if (!shaped) {
        Fail(kErrorInvalidItem);
        return false;
    }
    // Two decimal digits give at most 99, which fits in seven bits and leaves the top bit free to
    // be kept. "12" in front gives 0C.
    bytes[0] = static_cast<uint8_t>((bytes[0] & 0x80) | (10 * digits[0] + digits[1]));
    bytes[1] = static_cast<uint8_t>(digits[2] << 4 | digits[3]);
    bytes[2] = static_cast<uint8_t>((text[4] >= '0' && text[4] <= '9' ? digits[4] << 4 : 0) | digits[5]);
    bytes[3] = static_cast<uint8_t>(digits[6] << 4 | digits[7]);
    return true;
}

// Day, month and two-digit year in BCD (zeros before 1990), the version and the two bytes beside it, the
// word high byte first (as the channel builder reads it).
void Type1Model::WriteCalibration(uint8_t* bytes, const Type1Calibration& record) {
    // 24 March 2015 becomes 24 03 15. A year before the base year clears just the three date
    // bytes; the version, the extra bytes and the word are written either way, eight bytes in all.
    if (record.date.year < kBaseYear) {
        std::memset(bytes, 0, 3);
    } else {
        bytes[0] = Bcd(record.date.day);
        bytes[1] = Bcd(record.date.month);
        bytes[2] = Bcd(record.date.year % 100);
    }
    bytes[3] = record.version;
    bytes[4] = record.extra[0];
    bytes[5] = record.extra[1];
    platform::StoreBE16(bytes + 6, record.word);
}

// Byte 0 the reference value (truncated; above revision 2 through channel 0's reverse conversion), bytes 1
// to 11 the low bytes of the points.
bool Type1Model::WritePointTable(ByteBuffer& configuration, uint8_t* bytes, const PointTable& table) {
    uint8_t reference = 0;
    // Above revision 2 the reference is stored as a count of channel 0, so that channel is built
    // from the configuration for the conversion. Each refusal on this path comes before the first
    // byte of the table is written.
    if (Revision() > 2) {
        std::unique_ptr<Channel> channel = MakeChannel(configuration, 0, nullptr, false, nullptr);
        if (channel == nullptr) {
            return false;
        }
        const uint16_t kind = channel->GetChannelType();
        // The conversion is done for these two channel types, the same two that ReadPointTable
        // accepts.
        if (kind != 8 && kind != 16) {
            return false;
        }
        uint16_t count = 0;
        uint16_t rounded = 0;
        if (!channel->ValueToCount(&count, &rounded, table.reference, channel->GetUnit(), false)) {
            return false;
        }
        // The table has one byte for the reference, so the low byte of the rounded count is kept.
        reference = static_cast<uint8_t>(rounded);
    } else {
        // Up to revision 2 the byte is a signed whole number: -3.7 is cut to -3 and stored as FD,
        // 200 is held at 127, and no number counts as 0.
        const double truncated = std::isnan(table.reference) ? 0.0 : std::trunc(table.reference);
        reference = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(truncated, -128.0, 127.0)));
    }
    bytes[0] = reference;
    for (int i = 0; i < 11; ++i) {
        bytes[1 + i] = static_cast<uint8_t>(table.values[i]);
    }
    return true;
}

// Item 38 becomes the one-byte sum of item 37 when the block holds both.
void Type1Model::UpdateSettingsChecksum(ByteBuffer& block) {
    InfoItem record;
    InfoItem check;
    uint32_t recordAt = 0;
    uint32_t checkAt = 0;
    // Both places are looked up first, so a block with just one of the two items is left alone.
    // The check byte is written straight into the block and not through StoreItem.
    if (!PlaceItem(*this, block, 37, 0, record, recordAt) || !PlaceItem(*this, block, 38, 0, check, checkAt)) {
        return;
    }
    Checksum sum(2);
    if (sum.Compute(block.Data() + recordAt, record.length)) {
        block.Data()[checkAt] = sum.ValueBytes()[0];
    }
}

// Reads an option from the low byte of the start options. Option 1 may come from the block
// instead, and options tied to a capability answer 0 without it. Options 1 and 3 both use bit 04,
// told apart by capabilities 7 and 53.
uint32_t Type1Model::FlagOption(ByteBuffer& block, uint32_t option, uint32_t channel) {
    const uint32_t bits = startOptions_ & 0xFFu;
    const auto bit = [bits](uint32_t mask) { return (bits & mask) != 0 ? 1u : 0u; };
    switch (option) {
    case 0:
        return bit(0x80);
    case 1: {
        if (!HasCapability(7)) {
            return 0;
        }
        char out[kItemOutCapacity];
        // Item 47 decides when the block holds it; the start options are the fallback.
        if (FormatItem(out, block, 47, 0) != 0) {
            return Take<uint32_t>(out);
        }
        return bit(0x04);
    }
    case 2:
        return bit(0x20);
    case 3:
        return HasCapability(53) ? bit(0x04) : 0;
    case 4: {
        // The count stays 0 when capability 38 is missing. With fewer than two channels, channel 0
        // counts as on and any other as off, whatever the bits say.
        uint32_t channels = 0;
        HasCapability(38, &channels);
        if (channels < 2) {
            return channel == 0 ? 1 : 0;
        }
        return bit(channel == 0 ? 0x01 : 0x02);
    }
    case 5:
        return bit(0x40);
    case 6:
        return HasCapability(41) ? bit(0x10) : 0;
    case 7:
        return HasCapability(41) ? bit(0x08) : 0;
    default:
        return 0;
    }
}

// Changes the start options in memory; the block itself changes just for option 1, through item
// 47. The result tells whether the option was taken, not its new state, so switching an option off
// also returns 1.
uint32_t Type1Model::SetOption(ByteBuffer& block, uint32_t option, uint32_t value, uint32_t channel) {
    const auto set = [this, value](uint16_t mask) {
        startOptions_ = static_cast<uint16_t>(value != 0 ? startOptions_ | mask : startOptions_ & ~mask);
        return 1u;
    };
    // Drops the bit and still returns 0, so that the caller sees the requested value was not
    // taken.
    const auto clear = [this](uint16_t mask) {
        startOptions_ = static_cast<uint16_t>(startOptions_ & ~mask);
        return 0u;
    };
    switch (option) {
    case 0:
        return set(0x80);
    case 1: {
        if (!HasCapability(7)) {
            return 0;
        }
        const uint32_t flag = value != 0 ? 1 : 0;
        // Item 47 is tried first, as FlagOption reads it first. Once it is stored, the start
        // options stay untouched.
        if (StoreItem(block, &flag, 47, 0) != 0) {
            return 1;
        }
        return set(0x04);
    }
    case 2:
        return set(0x20);
    case 3:
        return HasCapability(53) ? set(0x04) : 0;
    case 4: {
        uint32_t channels = 0;
        HasCapability(38, &channels);
        // Where there are fewer than two channels, a channel other than 0 is refused; channel 0
        // may still set its bit.
        if (channel != 0 && channels < 2) {
            return 0;
        }
        return set(channel == 0 ? 0x01 : 0x02);
    }
    case 5:
        return set(0x40);
    case 6:
    case 7: {
        const uint16_t mask = option == 6 ? 0x10 : 0x08;
        if (HasCapability(41)) {
            return set(mask);
        }
        // With capability 11 but not 41 the bit is cleared even if the caller asked to set it.
        // With neither the start options stay as they are.
        return HasCapability(11) ? clear(mask) : 0;
    }
    default:
        return 0;
    }
}

bool Type1Model::SampleInterval(uint32_t* seconds, ByteBuffer& block) {
    char out[kItemOutCapacity];
    if (seconds == nullptr || FormatItem(out, block, 55, 0) == 0) {
        return false;
    }
    // A stored 0 counts as 1, so the interval is at least one unit. The unit is the second when
    // option 3 is on and the minute otherwise: 15 means 15 or 900 seconds.
    const uint32_t interval = std::max<uint32_t>(Take<uint16_t>(out), 1);
    *seconds = FlagOption(block, 3, 0) != 0 ? interval : interval * 60;
    return true;
}

// How many bytes one write may carry from this address: no more than the generation takes at once,
// and none past the end of the page. In generation 2, revision 0, address 30 allows 2 bytes and
// address 32 allows 9. An unknown generation gets 0, which MakeWriteBlock refuses.
uint32_t Type1Model::WriteLength(uint32_t address) const {
    uint32_t page = 0;
    uint32_t most = 0;
    switch (Generation()) {
    case 1:
    case 9:
        page = 16;
        most = 9;
        break;
    case 2:
    case 3:
        page = 32;
        most = Revision() != 0 ? 16 : 9;
        break;
    case 4:
        page = 32;
        most = 16;
        break;
    default:
        return 0;
    }
    return std::min(most, page - address % page);
}

// Builds one write from the block's address. The piece may be shorter than the data, so the caller
// reads from regionLength how much went in and goes on from there with the next block.
bool Type1Model::MakeWriteBlock(ByteBuffer& block, const uint8_t* data, uint32_t length) {
    if (data == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    const uint32_t pieceLength = std::min(length, WriteLength(block.address));
    if (pieceLength == 0) {
        Fail(kErrorInvalidItem);
        return false;
    }
    const uint32_t address = block.address;
    block.areaKind = kAreaData;
    block.regionLength = pieceLength;
    block.itemCount = 0;
    block.replyChecksumType = 2;
    block.exchangeSelector = 1;
    block.prefixLengths = kMemoryPrefix;
    if (!block.SetLength(kMemoryPrefix + pieceLength)) {
        return false;
    }
    uint8_t* bytes = block.Data();
    bytes[0] = kCommandDataWrite;
    // The length byte counts the two address bytes as well: a piece of 9 bytes gives 11.
    bytes[1] = static_cast<uint8_t>(pieceLength + 2);
    // Bytes 2 and 3 hold the place of the address, which PutAddress fills in once the data is
    // copied.
    bytes[2] = 0;
    bytes[3] = 0;
    std::memcpy(bytes + kMemoryPrefix, data, pieceLength);
    PutAddress(block, address);
    return true;
}

bool Type1Model::CheckSettingsChecksum(ByteBuffer& block) {
    char record[kItemOutCapacity];
    char check[kItemOutCapacity];
    if (FormatItem(record, block, 37, 0) == 0 || FormatItem(check, block, 38, 0) == 0) {
        return false;
    }
    Checksum sum(2);
    // The record is 32 bytes and is compared with one sum byte. The cast matters because char may
    // be signed, and a check byte of 80 or more would then not match. A missing item and a wrong
    // sum both give false.
    return sum.Compute(record, 32) && sum.ValueBytes()[0] == static_cast<uint8_t>(check[0]);
}

bool Type1Model::CheckDataAreaRecord(ByteBuffer& block) {
    constexpr uint32_t kRecordLength = 19;
    // The length and kind are cleared first and again on refusal, so after this call they are
    // non-zero only for an accepted record.
    dataRecordLength_ = 0;
    dataRecordKind_ = 0;
    if (dataAreaStart_ == 0 || block.areaKind != kAreaData || block.Data() == nullptr ||
        dataAreaStart_ < block.address) {
        return false;
    }
    // The record's distance from the block's start, placed behind the prefix and 64 bits wide so
    // that the tests below cannot wrap.
    const uint64_t start = uint64_t{block.PayloadOffset()} + (dataAreaStart_ - block.address);
    const uint64_t inRegion = uint64_t{block.address} + block.regionLength;
    // The length word and the kind byte must lie both in the buffer and in the region the block
    // stands for, since the buffer can hold bytes beyond that region.
    if (start + 3 > block.Length() || uint64_t{dataAreaStart_} + 3 > inRegion) {
        return false;
    }
    const uint8_t* bytes = block.Data() + start;
    const uint16_t length = platform::LoadBE16(bytes);
    const uint8_t kind = bytes[2];
    dataRecordLength_ = length;
    dataRecordKind_ = kind;
    // An accepted record starts with 00 13 01: length 19, kind 1. The full 19 bytes have to pass
    // the same two limits before the sum is taken.
    bool accepted = kind == 1 && length == kRecordLength && start + kRecordLength <= block.Length() &&
                    uint64_t{dataAreaStart_} + kRecordLength <= inRegion;
    if (accepted) {
        Checksum sum(2);
        // The last of the 19 bytes is the sum of the 18 before it.
        accepted = sum.Compute(bytes, kRecordLength - 1) && sum.ValueBytes()[0] == bytes[kRecordLength - 1];
    }
    if (!accepted) {
        dataRecordLength_ = 0;
        dataRecordKind_ = 0;
    }
    return accepted;
}

// Works in a local value and hands it over at the end, so the caller's time is unchanged on a
// failure. The year offset counts just for the logger's own clock.
bool Type1Model::ClockTime(DateTimeValue* time, uint16_t yearOffset) {
    if (time == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    DateTimeValue value{};
    switch (timeSource_) {
    case kTimeLogger: {
        // The logger's minute count and seconds as the status reply gave them, moved on by the time since
        // the reply was applied, and by the logger's time-zone offset.
        const auto baseYear = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{kBaseYear} + yearOffset, 0xFFFF));
        DateTimeValue now{};
        if (!value.SetFromMinutes(statusValue_ & 0xFFFFFFu, baseYear) || !now.SetFromUtcClock()) {
            return false;
        }
        value.second = static_cast<uint16_t>(statusSeconds_ % 60); // a seconds byte past 59 is no time
        value.AddElapsed(now, configurationTime_);
        value.AddSeconds(zoneOffset_);
        break;
    }
    case kTimeHostLocal:
        if (!value.SetFromLocalClock()) {
            return false;
        }
        break;
    case kTimeHostUtc:
        if (!value.SetFromUtcClock()) {
            return false;
        }
        break;
    case kTimeHostShifted: {
        if (!value.SetFromUtcClock()) {
            return false;
        }
        // Less the offset, in two steps so that the lowest offset is negated without overflow.
        const int64_t shift = -int64_t{clockOffset_};
        // An offset of 5 is taken off as -2 and then -3. For the lowest 32-bit offset the shift is
        // 2147483648, too large for one step, and goes in as two steps of 1073741824.
        const auto half = static_cast<int32_t>(shift / 2);
        value.AddSeconds(half);
        value.AddSeconds(static_cast<int32_t>(shift - half));
        break;
    }
    default:
        Fail(kErrorInvalidItem);
        return false;
    }
    *time = value;
    return true;
}

// Fills the record's 16-bit words, low byte first, from the items of one channel. An item the
// block does not hold counts as not set instead of failing the call.
bool Type1Model::FillAlarmFlags(uint8_t* record, uint32_t recordSize, uint32_t channel, ByteBuffer& block) {
    namespace alarm = type1records::alarm;
    if (record == nullptr || recordSize < alarm::kSize) {
        Fail(kErrorBadArgument);
        return false;
    }
    // Takes the value in the width FormatItem gave it, two bytes for a word field and four
    // otherwise, and leaves the caller's variable alone when the item is refused.
    const auto item = [&](uint32_t itemId, uint32_t& value) {
        char out[kItemOutCapacity];
        if (FormatItem(out, block, itemId, channel) == 0) {
            return false;
        }
        value = IsWordField(itemId) ? Take<uint16_t>(out) : Take<uint32_t>(out);
        return true;
    };
    const auto load = [record](uint32_t at) { return platform::LoadLE16(record + at); };
    const auto store = [record](uint32_t at, uint32_t value) {
        platform::StoreLE16(record + at, static_cast<uint16_t>(value));
    };
    // Bits 1, 2, 4 and 8 stand for items 2, 4, 6 and 9 and are reported as supported in every
    // case.
    uint32_t supported = 15;
    uint32_t flags = 0;
    uint32_t value = 0;
    if (item(2, value) && value != 0) {
        flags |= 1;
    }
    if (item(4, value) && value != 0) {
        flags |= 2;
    }
    if (item(6, value) && value != 0) {
        flags |= 4;
    }
    if (item(9, value) && value != 0) {
        flags |= 8;
    }
    // Bit 32 exists with capability 43 and follows bit 1, so it has to be worked out after item 2
    // was read.
    if (HasCapability(43)) {
        supported |= 32;
        if ((flags & 1) != 0) {
            flags |= 32;
        }
    }
    store(alarm::kSupported, supported);
    store(alarm::kFlags, flags);
    // Stays 0 when item 3 cannot be read.
    uint32_t count = 0;
    item(3, count);
    store(alarm::kCount, count);
    uint32_t limit = 0;
    if (HasCapability(23, &limit)) {
        store(alarm::kLimit, limit);
        // This word is added to, not set, so the record must come in with a meaningful value
        // there.
        store(alarm::kAnswered, load(alarm::kAnswered) + 1u);
    }
    uint32_t second = 0;
    if (HasCapability(22, &second)) {
        store(alarm::kSecond, second);
    } else {
        // This branch builds on the count stored above and replaces the limit, so it has to run
        // after both: a count of 4 becomes 5.
        store(alarm::kCount, load(alarm::kCount) + 1u);
        store(alarm::kLimit, 0);
        store(alarm::kSecond, 0);
    }
    return true;
}

// The source must hold 12 bytes, the reference and then the 11 points that WritePointTable lays
// out.
bool Type1Model::ReadPointTable(PointTable& table, const uint8_t* source, Channel* channel) {
    if (source == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    const uint16_t gen = Generation();
    // Generations 1 and 2 hold the reference as a signed byte, FD being -3. In others it is a
    // count that the channel converts; without a channel of type 8 or 16 the table's reference
    // keeps the value it came with.
    if (gen == 1 || gen == 2) {
        table.reference = static_cast<int8_t>(source[0]);
    } else if (channel != nullptr && (channel->GetChannelType() == 8 || channel->GetChannelType() == 16)) {
        double value = 0.0;
        channel->ReadValue(nullptr, &value, source[0], nullptr);
        table.reference = value;
    }
    table.count = 11;
    for (int i = 0; i < 11; ++i) {
        // The points lie 10 apart, from 0 to 100.
        table.abscissas[i] = 10.0 * i;
        table.values[i] = source[1 + i];
    }
    return true;
}

} // namespace kx
