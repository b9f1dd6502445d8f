// The type-4 model's identity, capabilities and item values: the version letter and text, the capability
// table, the version check, the memory size and readings capacity, how each item reads out of a memory block
// and is written back, and the logging options.
#include "devices/loggers/type4/Type4Model.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/type2/Type2Model.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

constexpr uint8_t kWholeByte = 0xFF;

// The version record's fields this model reads (see DeviceModel.h): family code, version, letter and the
// configured-version word, which the record carries where the model's second part keeps it.
constexpr uint32_t kRecordFamilyOffset = 4;
constexpr uint32_t kRecordMajorOffset = 8;
constexpr uint32_t kRecordMinorOffset = 10;
constexpr uint32_t kRecordLetterOffset = 12;
constexpr uint32_t kRecordConfiguredOffset = 13;

// The readings region's length on major 1 (and 0) by minor version.
uint32_t SmallReadingsLength(uint16_t minor) {
    return minor <= 1 ? 2000u : minor == 2 ? 1990u : 1988u;
}

uint32_t MaskShift(uint8_t mask) {
    return mask == 0 ? 0u : static_cast<uint32_t>(std::countr_zero(mask));
}

template <typename T> T Load(const void* value) {
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

template <typename T> void Put(char* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

uint32_t LoadBE24(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 16 | platform::LoadBE16(bytes + 1);
}

void StoreBE24(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 16);
    platform::StoreBE16(bytes + 1, static_cast<uint16_t>(value));
}

// Replaces the bits under the mask with the value shifted to the mask's lowest bit; a whole-byte mask
// replaces the byte.
void MaskedStore(uint8_t& byte, uint8_t mask, uint32_t value) {
    if (mask == kWholeByte) {
        byte = static_cast<uint8_t>(value);
        return;
    }
    byte = static_cast<uint8_t>((byte & ~mask) | ((value << MaskShift(mask)) & mask));
}

// A double times 10 rounded half away from zero, held within [low, high]; false for no number.
bool TenthsWithin(double value, double low, double high, int32_t& result) {
    if (std::isnan(value)) {
        return false;
    }
    const double tenths = value * 10.0;
    const double rounded = tenths >= high ? high : tenths <= low ? low : std::round(tenths);
    result = static_cast<int32_t>(std::clamp(rounded, low, high));
    return true;
}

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

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The items that hold no value of their own (the two regions and the ids no layout has).
bool HasNoValue(uint32_t itemId) {
    return itemId == 10 || itemId == 22 || itemId == 29 || itemId == 30 || itemId == 37;
}

// The items FormatItem gives as the masked value in a u16 (StoreItem takes them so).
bool IsWordField(uint32_t itemId) {
    switch (itemId) {
    case 1:
    case 2:
    case 11:
    case 12:
    case 20:
    case 23:
    case 41:
    case 42:
        return true;
    default:
        return false;
    }
}

// The items that are one whole byte given as a u16.
bool IsByteValue(uint32_t itemId) {
    return itemId == 6 || itemId == 8 || itemId == 24 || itemId == 35;
}

// The serial text's two leading characters for the first serial byte. Below 98: "B" + tens, "A" + units;
// 98 and 99: "A" and "A" + units. From 100 on the same pairs go on ("LA" is 100, "ZJ" 249, and 250 to 255
// are "ZK" to "ZP"), so every first byte has its own pair of capital letters, none of them a pair of the
// bytes below 100 and none with a digit (pairs with a digit are read back as two hex digits), and
// StoreItem's letter rule (second + first x 10 + 43, modulo 256) reads each back.
void SerialLead(uint8_t b0, char lead[2]) {
    if (b0 == 98 || b0 == 99) {
        lead[0] = 'A';
        lead[1] = static_cast<char>('A' + b0 % 10);
    } else if (b0 < 250) {
        lead[0] = static_cast<char>('B' + b0 / 10);
        lead[1] = static_cast<char>('A' + b0 % 10);
    } else {
        lead[0] = 'Z';
        lead[1] = static_cast<char>('A' + (b0 - 240));
    }
}

// The serial text of item 33's four bytes (at least 9 characters of room, the terminator included):
// false when a number is above 999.
bool SerialText(const uint8_t* bytes, char* out) {
    const uint32_t first = (uint32_t{bytes[1]} << 4) | (bytes[2] >> 4);
    const uint32_t second = (uint32_t{bytes[2] & 0x0Fu} << 8) | bytes[3];
    char lead[2];
    SerialLead(bytes[0], lead);
    std::snprintf(out, Type4Model::kItemOutCapacity, "%c%c%.3u%.3u", lead[0], lead[1], first, second);
    return first <= 999 && second <= 999;
}

} // namespace

Type4Model::Type4Model(ConnectionRecord* connection) : DeviceModel(connection) {}

Type4Model::~Type4Model() = default;

uint8_t Type4Model::GetRevisionLetter() {
    return static_cast<uint8_t>(IdWord() + 97);
}

bool Type4Model::GetVersionText(char* buffer, uint32_t capacity) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%hu.%hu%c", VersionMajor(), VersionMinor(),
                                static_cast<char>(GetRevisionLetter()));
    if (buffer == nullptr || n < 0 || static_cast<uint32_t>(n) + 1 > capacity) {
        return false;
    }
    std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
    return true;
}

bool Type4Model::QueryCapability(uint32_t id, void* out) {
    const uint16_t major = VersionMajor();
    const uint16_t minor = VersionMinor();
    const bool zoneItems = major > 1 || minor > 1; // capability 42
    auto put16 = [out](uint16_t value) {
        if (out != nullptr) {
            std::memcpy(out, &value, sizeof value);
        }
    };
    auto put32 = [out](uint32_t value) {
        if (out != nullptr) {
            std::memcpy(out, &value, sizeof value);
        }
    };
    switch (id) {
    case 5:
        put16(static_cast<uint16_t>(zoneItems ? 4u | 0x20u : 4u));
        return true;
    case 6:
    case 11:
    case 17:
    case 39:
    case 40:
    case 48:
        return true;
    case 7:
    case 15:
    case 16:
    case 31:
    case 36:
    case 41:
    case 53:
        return false;
    case 8:
        put16(8);
        return true;
    case 20:
    case 46:
        put32(ConfigLength());
        return true;
    case 22: {
        const bool has = (major == 1 && minor == 3) || (major == 2 && minor != 0);
        put16(has ? 15 : 0);
        return has;
    }
    case 23:
        put16(15);
        return true;
    case 24:
        put32(15300);
        return true;
    case 25:
        put32(8096);
        return true;
    case 26:
        put16(4);
        return true;
    case 29:
        put32(60);
        return true;
    case 30:
        put16(0);
        return true;
    case 34:
        put16(3);
        return true;
    case 35:
        if (out == nullptr) {
            return true;
        }
        if (Load<uint16_t>(out) == 0) {
            put16(3);
            return true;
        }
        return false;
    case 37:
        if (out == nullptr) {
            return false;
        }
        std::memcpy(out, &clockReadTime_, sizeof(SystemTime));
        return true;
    case 38:
        put16(static_cast<uint16_t>(ChannelCount()));
        return true;
    case 42:
        return zoneItems;
    case 43:
        if (!zoneItems) {
            return false;
        }
        put32(15300);
        return true;
    case 44:
        if (!zoneItems) {
            return false;
        }
        put32(60);
        return true;
    case 45:
        put16(kBaseYear);
        return true;
    case 47:
        return major > 1 || ConfiguredWord() != 0;
    case 49:
    case 51:
        return major > 1;
    case 50:
        put16(static_cast<uint16_t>(kText16Length));
        return true;
    case 52:
        put32(ReadingsLength());
        return true;
    default:
        return DeviceModel::QueryCapability(id, out);
    }
}

bool Type4Model::SetCapability(uint32_t id, const void* value) {
    if (id != 37 || value == nullptr) {
        return false;
    }
    static_assert(sizeof(DateTimeValue) == sizeof(SystemTime));
    std::memcpy(static_cast<SystemTime*>(&clockReadTime_), value, sizeof(SystemTime));
    return true;
}

uint32_t Type4Model::GetFamilyCode() {
    return variantCode_ != 0 ? kVariantFamily : kDeviceType;
}

bool Type4Model::IsSupportedVersion(uint16_t major, uint16_t minor) {
    return (major == 1 && minor <= 3) || major == 2;
}

bool Type4Model::FormatFirmwareVersion(void* record) {
    uint16_t major = VersionMajor();
    uint16_t minor = VersionMinor();
    uint8_t letter = GetRevisionLetter();
    uint16_t word = ConfiguredWord();
    if (record != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(record);
        if (platform::LoadLE32(bytes) < kVersionInfoMinimumSize) {
            Fail(kErrorBadArgument);
            return false;
        }
        if (platform::LoadLE32(bytes + kRecordFamilyOffset) != GetFamilyCode()) {
            return false;
        }
        major = platform::LoadLE16(bytes + kRecordMajorOffset);
        minor = platform::LoadLE16(bytes + kRecordMinorOffset);
        letter = bytes[kRecordLetterOffset];
        word = platform::LoadLE16(bytes + kRecordConfiguredOffset);
    }
    if (!IsSupportedVersion(major, minor)) {
        // A version no layout knows: refused as such, rather than failing later for want of its items.
        char context[32];
        if (letter >= 'a' && letter <= 'z') {
            std::snprintf(context, sizeof context, "%hu.%hu%c", major, minor, static_cast<char>(letter));
        } else {
            std::snprintf(context, sizeof context, "%hu.%hu", major, minor);
        }
        ReportError(connection_, kErrorHardwareVersion, 0, context);
        return false;
    }
    if (CheckConfigured()) {
        const bool fits = major == 1 ? (word == 0 ? minor == 0 : word == 1 && minor != 0) : word == 0;
        if (!fits) {
            char context[16];
            std::snprintf(context, sizeof context, "%hu", word);
            ReportError(connection_, kErrorInitialisedVersion, 0, context);
            return false;
        }
    }
    ReportError(connection_, kErrorNone);
    return true;
}

uint32_t Type4Model::ConfigLength() const {
    const uint16_t major = VersionMajor();
    const uint16_t minor = VersionMinor();
    if (major >= 2) {
        return 96;
    }
    return minor <= 1 ? 48u : minor == 2 ? 58u : 60u;
}

uint32_t Type4Model::ReadingsLength() const {
    return VersionMajor() >= 2 ? readingsCapacity_ : SmallReadingsLength(VersionMinor());
}

uint32_t Type4Model::MemorySizeBytes() const {
    if (VersionMajor() == 1) {
        return 2048;
    }
    return (readingsCapacity_ + 1023u) / 1024u * 1024u;
}

bool Type4Model::SetReadingsCapacity(uint32_t word) {
    const uint16_t major = VersionMajor();
    if (major == 1) {
        readingsCapacity_ = SmallReadingsLength(VersionMinor());
        return true;
    }
    if (major == 2 && (word == 2000 || word == 4000 || word == 8000)) {
        readingsCapacity_ = word;
        return true;
    }
    readingsCapacity_ = 0;
    return false;
}

// The byte offset of the item in the block's data when the block holds the whole item.
static bool PlaceItem(Type4Model& model, ByteBuffer& block, uint32_t itemId, uint32_t channel, InfoItem& descriptor,
                      uint32_t& offset) {
    if (model.HasItem(block, itemId, channel) == 0) {
        return false;
    }
    model.GetItem(descriptor, itemId, channel);
    const uint64_t start = uint64_t{block.PayloadOffset()} + (descriptor.address - block.address);
    if (block.Data() == nullptr || start + descriptor.length > block.Length()) {
        return false;
    }
    offset = static_cast<uint32_t>(start);
    return true;
}

std::string Type4Model::HeldSerialText(ByteBuffer& block) {
    InfoItem descriptor;
    uint32_t offset = 0;
    if (!PlaceItem(*this, block, 33, 0, descriptor, offset)) {
        return {};
    }
    char text[kItemOutCapacity] = {};
    SerialText(block.Data() + offset, text);
    return text;
}

uint32_t Type4Model::FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t channel) {
    if (HasNoValue(itemId)) {
        return 0;
    }
    InfoItem descriptor;
    uint32_t offset = 0;
    if (!PlaceItem(*this, block, itemId, channel, descriptor, offset)) {
        return 0;
    }
    if (out == nullptr) {
        return 1;
    }
    const uint8_t* bytes = block.Data() + offset;
    const uint8_t mask = descriptor.formatCode;
    const uint32_t masked = (bytes[0] & mask) >> MaskShift(mask);

    if (IsWordField(itemId)) {
        Put<uint16_t>(out, static_cast<uint16_t>(masked));
        return 1;
    }
    if (IsByteValue(itemId)) {
        Put<uint16_t>(out, bytes[0]);
        return 1;
    }
    switch (itemId) {
    case 13:
    case 25:
    case 26:
        Put<uint32_t>(out, platform::LoadBE16(bytes));
        return 1;
    case 14:
        Put<uint16_t>(out, platform::LoadBE16(bytes));
        return 1;
    case 16:
    case 18: {
        const bool reversed = QueryCapability(itemId == 16 ? 47 : 49, nullptr);
        const uint32_t length = descriptor.length;
        for (uint32_t i = 0; i < length; ++i) {
            out[i] = static_cast<char>(reversed ? bytes[length - 1 - i] : bytes[i]);
        }
        out[length] = '\0';
        return 1;
    }
    case 19:
    case 34: {
        Type4Time time;
        time.minutes = LoadBE24(bytes);
        std::memcpy(out, &time, sizeof time);
        return 1;
    }
    case 27:
    case 28:
        Put<double>(out, static_cast<int16_t>(platform::LoadBE16(bytes)) * 0.1);
        return 1;
    case 31: {
        // Packed digits, 0xF0 and above ending the text before the byte, a low nibble of 15 after its high
        // digit; any other nibble above 9 is a damaged password.
        char text[8] = {};
        uint32_t n = 0;
        for (uint32_t i = 0; i < descriptor.length; ++i) {
            const uint8_t b = bytes[i];
            if (b >= 0xF0) {
                break;
            }
            const uint8_t high = b >> 4;
            const uint8_t low = b & 0x0F;
            if (high > 9 || (low > 9 && low != 15)) {
                Type2Model::GetDefaultPassword(out);
                ReportError(connection_, kErrorPasswordCorrupt);
                return 1;
            }
            text[n++] = static_cast<char>('0' + high);
            if (low == 15) {
                break;
            }
            text[n++] = static_cast<char>('0' + low);
        }
        std::memcpy(out, text, n + 1);
        return 1;
    }
    case 33: {
        // 12-bit numbers above 999 are no serial number this logger is given: the text shows what the
        // bytes hold and the damage is recorded.
        if (!SerialText(bytes, out)) {
            ReportError(connection_, kErrorMemoryCorrupt);
        }
        return 1;
    }
    case 36:
        Put<double>(out, (bytes[0] == 0 ? 1 : bytes[0]) * 0.1);
        return 1;
    case 40: {
        const int16_t value = static_cast<int16_t>((bytes[0] & 0x1F) - ((bytes[0] & 0x20) != 0 ? 32 : 0));
        Put<int16_t>(out, value);
        return 1;
    }
    default:
        // The bit items: the masked value.
        Put<uint32_t>(out, masked);
        return 1;
    }
}

uint32_t Type4Model::StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t channel) {
    if (HasNoValue(itemId)) {
        return 0;
    }
    InfoItem descriptor;
    uint32_t offset = 0;
    if (!PlaceItem(*this, block, itemId, channel, descriptor, offset)) {
        // The start delay has one byte, and no place at all before 1.2: a delay the logger cannot keep is
        // refused rather than left out.
        if (itemId == 35 && value != nullptr && Load<uint16_t>(value) != 0) {
            InfoItem any;
            if (!GetItem(any, itemId, channel)) {
                Fail(kErrorInvalidItem);
            }
        }
        return 0;
    }
    if (value == nullptr) {
        return 1;
    }
    uint8_t* bytes = block.Data() + offset;
    const uint8_t mask = descriptor.formatCode;
    const uint32_t widest = mask >> MaskShift(mask); // the largest value the bits hold

    auto refuse = [this]() -> uint32_t {
        Fail(kErrorInvalidItem);
        return 0;
    };

    if (IsWordField(itemId) || IsByteValue(itemId)) {
        const uint16_t word = Load<uint16_t>(value);
        if (word > widest) {
            return refuse();
        }
        MaskedStore(bytes[0], mask, word);
        return 1;
    }
    switch (itemId) {
    case 13:
    case 25:
    case 26: {
        const uint32_t count = Load<uint32_t>(value);
        if (count > 0xFFFF) {
            return refuse();
        }
        platform::StoreBE16(bytes, static_cast<uint16_t>(count));
        return 1;
    }
    case 14:
        platform::StoreBE16(bytes, Load<uint16_t>(value));
        return 1;
    case 16:
    case 18: {
        const auto* text = static_cast<const char*>(value);
        const uint32_t length = descriptor.length;
        uint32_t n = 0;
        while (n < length && text[n] != '\0') {
            ++n;
        }
        if (QueryCapability(itemId == 16 ? 47 : 49, nullptr)) {
            for (uint32_t i = 0; i < length; ++i) {
                bytes[length - 1 - i] = i < n ? static_cast<uint8_t>(text[i]) : 0;
            }
            if (itemId == 16 && descriptor.address == 0 && bytes[0] == 0xFF) {
                bytes[0] = 0;
            }
        } else {
            std::memcpy(bytes, text, n);
            if (n < length) {
                bytes[n] = 0;
            }
        }
        return 1;
    }
    case 19:
    case 34: {
        const Type4Time time = Load<Type4Time>(value);
        if (time.minutes > 0xFFFFFFu) {
            return refuse();
        }
        StoreBE24(bytes, time.minutes);
        return 1;
    }
    case 27:
    case 28: {
        int32_t tenths = 0;
        if (!TenthsWithin(Load<double>(value), -32768.0, 32767.0, tenths)) {
            return refuse();
        }
        platform::StoreBE16(bytes, static_cast<uint16_t>(static_cast<int16_t>(tenths)));
        return 1;
    }
    case 31: {
        // Up to two digits a byte, high nibble first; a missing digit is nibble 15. Anything but 0 to 4
        // decimal digits is refused before a byte changes.
        const auto* text = static_cast<const char*>(value);
        const uint32_t digits = descriptor.length * 2;
        uint32_t n = 0;
        while (n <= digits && text[n] != '\0') {
            if (!IsDigit(text[n])) {
                return refuse();
            }
            ++n;
        }
        if (n > digits) {
            return refuse();
        }
        for (uint32_t i = 0; i < descriptor.length; ++i) {
            const uint32_t at = 2 * i;
            const uint8_t high = at < n ? static_cast<uint8_t>(text[at] - '0') : 15;
            const uint8_t low = at + 1 < n ? static_cast<uint8_t>(text[at + 1] - '0') : 15;
            bytes[i] = static_cast<uint8_t>(high << 4 | low);
            if (at + 1 >= n) {
                break; // the pair held the end of the text
            }
        }
        return 1;
    }
    case 33: {
        const auto* text = static_cast<const char*>(value);
        if (text[0] == 'D' && text[1] == 'S') {
            text += 2;
        }
        if (std::strlen(text) != 8) {
            return refuse();
        }
        uint8_t b0 = 0;
        if (text[0] < '9' || text[1] < '9') {
            const int high = HexDigit(text[0]);
            const int low = HexDigit(text[1]);
            if (high < 0 || low < 0) {
                return refuse();
            }
            b0 = static_cast<uint8_t>(high << 4 | low);
        } else {
            if (text[0] < 'A' || text[0] > 'Z' || text[1] < 'A' || text[1] > 'Z') {
                return refuse();
            }
            const uint32_t code =
                text[0] < 'B' ? uint32_t(text[1]) + 25u : uint32_t(text[1]) + uint32_t(text[0]) * 10u + 43u;
            b0 = static_cast<uint8_t>(code);
        }
        uint32_t numbers[2] = {};
        for (uint32_t k = 0; k < 2; ++k) {
            for (uint32_t i = 0; i < 3; ++i) {
                const char c = text[2 + 3 * k + i];
                if (!IsDigit(c)) {
                    return refuse();
                }
                numbers[k] = numbers[k] * 10 + static_cast<uint32_t>(c - '0');
            }
        }
        bytes[0] = b0;
        bytes[1] = static_cast<uint8_t>(numbers[0] >> 4);
        bytes[2] = static_cast<uint8_t>((numbers[0] << 4) | ((numbers[1] >> 8) & 0x0F));
        bytes[3] = static_cast<uint8_t>(numbers[1]);
        return 1;
    }
    case 36: {
        int32_t tenths = 0;
        if (!TenthsWithin(Load<double>(value), 1.0, 255.0, tenths)) {
            return refuse();
        }
        bytes[0] = static_cast<uint8_t>(tenths);
        return 1;
    }
    case 40: {
        const int16_t zone = Load<int16_t>(value);
        if (zone < -32 || zone > 31) {
            return refuse();
        }
        bytes[0] = static_cast<uint8_t>((bytes[0] & 0xC0) | (zone & 0x1F) | (zone < 0 ? 0x20 : 0));
        return 1;
    }
    default:
        // The bit items (and 17, 21): a u32 taken as 0 or 1.
        MaskedStore(bytes[0], mask, Load<uint32_t>(value) != 0 ? 1u : 0u);
        return 1;
    }
}

uint32_t Type4Model::FlagOption(uint32_t option, uint32_t channel) const {
    switch (option) {
    case 0:
        return (optionByte_ >> 7) & 1u;
    case 1:
        return (optionByte_ >> 2) & 1u;
    case 2:
        return (optionByte_ >> 5) & 1u;
    case 4:
        return channel == 0 ? 1u : 0u;
    case 5:
        return (optionByte_ >> 6) & 1u;
    default:
        // 6 and 7 exist only with capability 41, which this logger does not answer.
        return 0;
    }
}

uint32_t Type4Model::SetOption(uint32_t option, uint32_t value) {
    auto set = [this, value](uint32_t bit) {
        optionByte_ = static_cast<uint16_t>(value != 0 ? (optionByte_ | (1u << bit)) : (optionByte_ & ~(1u << bit)));
        return 1u;
    };
    switch (option) {
    case 0:
        return set(7);
    case 1:
        return set(2);
    case 2:
        return set(5);
    case 5:
        return set(6);
    case 4:
        optionByte_ = static_cast<uint16_t>(optionByte_ | 1u);
        return 1;
    case 6:
        optionByte_ = static_cast<uint16_t>(optionByte_ & ~(1u << 4));
        return 0;
    case 7:
        optionByte_ = static_cast<uint16_t>(optionByte_ & ~(1u << 3));
        return 0;
    default:
        return 0;
    }
}

} // namespace kx
