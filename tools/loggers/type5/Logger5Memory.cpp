/*
 * Lays the settings of a type-5 or type-9 logger out as bytes, then serves reads and writes on
 * them. PlaceOf turns an item, index, type and hardware version into an address, length and mask;
 * the settings check, the builder and the item accessors share it, so a layout change belongs
 * there. Settings should pass CheckLogger5Settings before they reach the constructor, which fills
 * the log from the groups, writes the items and lays raw bytes over both. On hardware without the
 * log-read space, main-space addresses run on past main_ into the log.
 */
#include "tools/loggers/type5/Logger5Memory.h"

#include <algorithm>

namespace kx::tools::logger5 {

namespace {

struct TableEntry {
    uint8_t item;
    uint16_t address;
    uint8_t length;
    uint8_t mask;
};

// The configuration's items: address, length, mask. Items 4, 24, 42 and 44 are placed apart.
constexpr TableEntry kTable[] = {
    {0, 7, 1, 0xFF},   {1, 82, 16, 0xFF}, {2, 16, 1, 0xFF},  {3, 15, 1, 0x08},   {5, 12, 1, 0xFF},  {6, 17, 1, 0x01},
    {7, 50, 32, 0xFF}, {8, 30, 2, 0xFF},  {9, 23, 1, 0x80},  {10, 23, 1, 0x08},  {11, 23, 1, 0x02}, {12, 23, 1, 0x04},
    {13, 23, 1, 0x60}, {14, 23, 1, 0x10}, {15, 23, 1, 0x01}, {16, 32, 2, 0xFF},  {17, 34, 1, 0xFF}, {18, 35, 1, 0xFF},
    {19, 15, 1, 0x01}, {20, 22, 1, 0x80}, {21, 22, 1, 0x10}, {22, 9, 1, 0xFF},   {23, 4, 1, 0xFF},  {25, 8, 1, 0xFF},
    {26, 15, 1, 0x10}, {27, 20, 2, 0xFF}, {28, 19, 1, 0xFF}, {29, 198, 4, 0xFF}, {30, 36, 1, 0x01}, {31, 38, 12, 0xFF},
    {32, 5, 1, 0xFF},  {33, 15, 1, 0x80}, {34, 14, 1, 0xFF}, {35, 24, 1, 0xFF},  {36, 15, 1, 0x04}, {37, 6, 1, 0xFF},
    {38, 15, 1, 0x02}, {39, 10, 1, 0xFF}, {40, 0, 4, 0xFF},  {41, 25, 1, 0xFF},  {43, 18, 1, 0x01},
};

// Gives the shift that brings a masked value down to bit 0: 0x60 gives 5. A zero mask has no set
// bit; the bound then ends the loop and 8 comes back.
uint8_t LowestBit(uint8_t mask) {
    uint8_t shift = 0;
    while (shift < 8 && ((mask >> shift) & 1) == 0) {
        ++shift;
    }
    return shift;
}

// The hardware version from which the second block grows to 1520 bytes: type 5 above major 2, type 9 above 1.
bool LargeSecondBlock(uint8_t type, HardwareVersion v) {
    return type == 9 ? v.major > 1 : v.major > 2;
}

} // namespace

bool HasLogReadSpace(uint8_t type, HardwareVersion v) {
    return LargeSecondBlock(type, v) || v.minor > 1;
}

std::optional<ItemPlace> PlaceOf(uint8_t type, HardwareVersion v, unsigned item, unsigned index) {
    if (item == 44) {
        if (index >= kUserTexts) {
            return std::nullopt;
        }
        // The texts lie back to back: index 3 starts at 98 + 75 = 173 and ends at 198, where item
        // 29 begins.
        return ItemPlace{98 + 25 * index, 25, 0xFF};
    }
    if (index != 0) {
        return std::nullopt;
    }
    switch (item) {
    case 4:
        return ItemPlace{0, kItem4Size, 0xFF};
    case 24:
        if (!HasLogReadSpace(type, v)) {
            return std::nullopt;
        }
        // Both addresses lie inside item 42's region, 266 or 2 bytes from its start at 528, so
        // writing item 42 also overwrites this byte.
        return ItemPlace{v.major < 2 ? 794u : 530u, 1, 0xFF};
    case 42:
        if (LargeSecondBlock(type, v)) {
            return ItemPlace{kItem42Address, 1520, 0xFF};
        }
        if (v.minor > 1) {
            return ItemPlace{kItem42Address, 1256, 0xFF};
        }
        return std::nullopt;
    default:
        break;
    }
    for (const TableEntry& entry : kTable) {
        if (entry.item == item) {
            return ItemPlace{entry.address, entry.length, entry.mask};
        }
    }
    return std::nullopt;
}

uint32_t LogSizeOf(const Logger5Settings& s) {
    if (s.logSize) {
        return *s.logSize;
    }
    uint64_t total = 0;
    for (const Bytes& group : s.groups) {
        total += group.size();
    }
    // Rounds up to a multiple of 256: 300 bytes of groups give 555 / 256 * 256 = 512, and no
    // groups give 256. An explicit logSize was returned above, neither rounded nor capped.
    total = std::max<uint64_t>(256, (total + 255) / 256 * 256);
    return static_cast<uint32_t>(std::min<uint64_t>(total, kMostLogSize));
}

// Returns the reason for the first test that fails. ReadLogger5Scenario matches the opening words
// of some messages, so their wording must change in both places. The groups have to be filled in
// beforehand, as the log's size may come from them.
std::string CheckLogger5Settings(const Logger5Settings& s) {
    if (s.type != 5 && s.type != 9) {
        return "the type is 5 or 9";
    }
    const auto fits = [&](unsigned item, unsigned index, size_t bytes) {
        const std::optional<ItemPlace> place = PlaceOf(s.type, s.hardware, item, index);
        return place && bytes <= place->length;
    };
    if (s.text1 && !fits(1, 0, s.text1->size())) {
        return "item 1 holds 16 bytes";
    }
    if (s.text7 && !fits(7, 0, s.text7->size())) {
        return "item 7 holds 32 bytes";
    }
    for (const auto& [index, text] : s.userTexts) {
        if (!fits(44, index, text.size())) {
            return "item 44 is index 0 to 3 of 25 bytes";
        }
    }
    if (s.password && !fits(31, 0, s.password->size())) {
        return "item 31 holds 12 bytes";
    }
    // Zero, the default, passes on any hardware: where item 24 has no place, StoreItem later
    // changes nothing.
    if (s.memoryOption != 0 && !PlaceOf(s.type, s.hardware, 24, 0)) {
        return "item 24 (the memory option) has no place on hardware " + std::to_string(s.hardware.major) + "." +
               std::to_string(s.hardware.minor);
    }
    for (const ItemWrite& w : s.items) {
        const std::optional<ItemPlace> place = PlaceOf(s.type, s.hardware, w.item, w.index);
        if (!place) {
            return "item " + std::to_string(w.item) + " index " + std::to_string(w.index) +
                   " has no place on hardware " + std::to_string(s.hardware.major) + "." +
                   std::to_string(s.hardware.minor);
        }
        // A number has no length to measure here; StoreItem keeps the low bits that fit the place,
        // so 300 in a one-byte item becomes 44.
        if (!w.number && w.bytes.size() > place->length) {
            return "item " + std::to_string(w.item) + " holds " + std::to_string(place->length) + " bytes";
        }
    }
    if (s.logSize && *s.logSize > kMostLogSize) {
        return "a log of at most " + std::to_string(kMostLogSize) + " bytes";
    }
    if (s.mainRaw && s.mainRaw->size() > kMainSize) {
        return "area 3 (the main space before the log) holds " + std::to_string(kMainSize) + " bytes";
    }
    if (s.item42Raw) {
        const std::optional<ItemPlace> place = PlaceOf(s.type, s.hardware, 42, 0);
        if (!place || s.item42Raw->size() > place->length) {
            return "area 4 (the region of item 42) holds " + std::to_string(place ? place->length : 0) +
                   " bytes on this hardware";
        }
    }
    if (s.logRaw && s.logRaw->size() > LogSizeOf(s)) {
        return "area 1 (the log) holds the log's " + std::to_string(LogSizeOf(s)) + " bytes";
    }
    return {};
}

// The order decides who wins where sources overlap: items over zeros, raw main space over items,
// raw item 42 region over raw main space, raw log over groups. log_ must have its size before
// BuildItems runs, which stores that size in item 29. Each copy is bounded by its target, so
// oversized input is cut short.
Logger5Memory::Logger5Memory(const Logger5Settings& s)
    : type_(s.type), hardware_(s.hardware), main_(kMainSize, 0), log_(std::min(LogSizeOf(s), kMostLogSize), 0) {
    size_t at = 0;
    for (const Bytes& group : s.groups) {
        if (at >= log_.size()) {
            break;
        }
        const size_t count = std::min(group.size(), log_.size() - at);
        std::copy_n(group.begin(), count, log_.begin() + static_cast<ptrdiff_t>(at));
        at += count;
    }
    BuildItems(s);
    if (s.mainRaw) {
        std::copy_n(s.mainRaw->begin(), std::min<size_t>(s.mainRaw->size(), main_.size()), main_.begin());
    }
    const std::optional<ItemPlace> item42 = PlaceOf(type_, hardware_, 42, 0);
    if (s.item42Raw && item42) {
        std::copy_n(s.item42Raw->begin(), std::min<size_t>(s.item42Raw->size(), item42->length),
                    main_.begin() + item42->address);
    }
    if (s.logRaw) {
        std::copy_n(s.logRaw->begin(), std::min(s.logRaw->size(), log_.size()), log_.begin());
    }
}

void Logger5Memory::BuildItems(const Logger5Settings& s) {
    StoreItem(34, 0, s.modelWord);
    StoreItem(17, 0, s.dataVersion[0]);
    StoreItem(18, 0, s.dataVersion[1]);
    if (s.serial) {
        StoreItemBytes(40, 0, *s.serial);
    }
    if (s.text1) {
        StoreItemBytes(1, 0, *s.text1);
    }
    if (s.text7) {
        StoreItemBytes(7, 0, *s.text7);
    }
    for (const auto& [index, text] : s.userTexts) {
        StoreItemBytes(44, index, text);
    }
    // These bytes each carry several masked items, so they are set whole before the writes from
    // s.items, which may then change single bits.
    main_[23] = s.options;
    main_[22] = s.options2;
    main_[15] = s.flags;
    StoreItem(2, 0, 1);
    StoreItem(8, 0, s.interval);
    if (s.password) {
        StoreItemBytes(31, 0, *s.password);
    }
    StoreItem(30, 0, s.passwordOn ? 1 : 0);
    StoreItem(43, 0, s.celsius ? 1 : 0);
    StoreItem(0, 0, s.thresholds[0]);
    StoreItem(39, 0, s.thresholds[1]);
    StoreItem(25, 0, s.thresholds[2]);
    StoreItem(24, 0, s.memoryOption);
    StoreItem(29, 0, log_.size());
    // Comes last so that an explicit item wins over the named settings, and a later entry over an
    // earlier one. A negative number wraps: -1 fills a two-byte item with FF FF.
    for (const ItemWrite& w : s.items) {
        if (w.number) {
            StoreItem(w.item, w.index, static_cast<uint64_t>(*w.number));
        } else {
            StoreItemBytes(w.item, w.index, w.bytes);
        }
    }
}

uint32_t Logger5Memory::MainSpaceSize() const {
    return static_cast<uint32_t>(main_.size() + (LogReadSpace() ? 0 : log_.size()));
}

// The end is summed in 64 bits because address + count could wrap in 32. With the log in the main
// space a read may cross the border: address 8734, count 4 takes the last two bytes of main_, then
// log_[0] and log_[1].
std::optional<Bytes> Logger5Memory::ReadMain(uint32_t address, uint32_t count) const {
    if (uint64_t{address} + count > MainSpaceSize()) {
        return std::nullopt;
    }
    Bytes out;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = address + i;
        out.push_back(at < main_.size() ? main_[at] : log_[at - main_.size()]);
    }
    return out;
}

std::optional<Bytes> Logger5Memory::ReadLogSpace(uint32_t address, uint32_t count) const {
    if (!LogReadSpace() || uint64_t{address} + count > log_.size()) {
        return std::nullopt;
    }
    return Bytes(log_.begin() + address, log_.begin() + address + count);
}

// The whole range is tested before the first byte is stored, so a refused write leaves the memory
// unchanged.
bool Logger5Memory::WriteMain(uint32_t address, std::span<const uint8_t> data) {
    if (uint64_t{address} + data.size() > MainSpaceSize()) {
        return false;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        const size_t at = address + i;
        (at < main_.size() ? main_[at] : log_[at - main_.size()]) = data[i];
    }
    return true;
}

std::optional<Bytes> Logger5Memory::ItemBytes(unsigned item, unsigned index) const {
    const std::optional<ItemPlace> place = PlaceOf(type_, hardware_, item, index);
    // As built, main_ has 8736 bytes and the furthest place ends at 528 + 1520 = 2048, so the size
    // test fails only if a caller has shortened main_ through Main().
    if (!place || place->address + place->length > main_.size()) {
        return std::nullopt;
    }
    return Bytes(main_.begin() + place->address, main_.begin() + place->address + place->length);
}

std::optional<uint64_t> Logger5Memory::ItemValue(unsigned item, unsigned index) const {
    const std::optional<ItemPlace> place = PlaceOf(type_, hardware_, item, index);
    const std::optional<Bytes> bytes = ItemBytes(item, index);
    if (!bytes || bytes->size() > 8) {
        return std::nullopt;
    }
    // For item 13, mask 0x60, a byte of 0x4C gives 0x40 >> 5 = 2.
    if (place->mask != 0xFF) {
        return ((*bytes)[0] & place->mask) >> LowestBit(place->mask);
    }
    uint64_t value = 0;
    // Starts at the last byte, the most significant one: stored 10 0E becomes 0x0E10, or 3600.
    for (size_t i = bytes->size(); i-- > 0;) {
        value = value << 8 | (*bytes)[i];
    }
    return value;
}

bool Logger5Memory::StoreItem(unsigned item, unsigned index, uint64_t value) {
    const std::optional<ItemPlace> place = PlaceOf(type_, hardware_, item, index);
    if (!place || place->address + place->length > main_.size()) {
        return false;
    }
    if (place->mask != 0xFF) {
        uint8_t& byte = main_[place->address];
        // Clears the item's own bits and keeps its neighbours'. Excess value bits are dropped: 5
        // for item 13 shifts to 0xA0 and is masked to 0x20.
        byte = static_cast<uint8_t>((byte & ~place->mask) | ((value << LowestBit(place->mask)) & place->mask));
        return true;
    }
    for (uint32_t i = 0; i < place->length; ++i) {
        // The value has eight bytes, and shifting it by 64 or more is undefined in C++, so longer
        // items get zeros from the ninth byte on.
        main_[place->address + i] = i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
    }
    return true;
}

// The mask plays no part here: bytes for a masked item replace its whole byte. A short write
// clears the rest of the place, which for item 4 means up to 528 bytes.
bool Logger5Memory::StoreItemBytes(unsigned item, unsigned index, std::span<const uint8_t> bytes) {
    const std::optional<ItemPlace> place = PlaceOf(type_, hardware_, item, index);
    if (!place || place->address + place->length > main_.size()) {
        return false;
    }
    for (uint32_t i = 0; i < place->length; ++i) {
        main_[place->address + i] = i < bytes.size() ? bytes[i] : 0;
    }
    return true;
}

} // namespace kx::tools::logger5
