/*
 * Lays out the byte image of the simulated logger's memory from plain settings, and reads and
 * changes items and reading slots in it. PlaceOf turns an item, a channel and a version into an
 * address, a length and a mask, and the item accessors go through it. CheckLogger10Settings and
 * MemorySizeOf work out the needed size by the same sums, so settings the check accepts fit the
 * image that the constructor allocates. The constructor sizes and zeroes the image, then writes
 * the readings, then the items. Within the items, later writes win: derived values first, then the
 * probe block, the explicit items and last the raw areas.
 */
#include "tools/loggers/type10/Logger10Memory.h"

#include <algorithm>

namespace kx::tools::logger10 {

namespace {

// One row of the item table: the item, its addresses for channels 0, 1 and 2 (the same for an item of no
// channel), its length, and its masks for channels 0, 1 and 2.
struct Row {
    uint8_t item;
    std::array<uint16_t, 3> address;
    uint16_t length;
    // A row that names no mask covers whole bytes; only items that share a byte with others need
    // one.
    std::array<uint8_t, 3> mask{0xFF, 0xFF, 0xFF};
};

// An item of no channel repeats its address, so PlaceOf can index by channel without a special
// case and channels 0, 1 and 2 give the same place.
constexpr std::array<uint16_t, 3> At(uint16_t address) {
    return {address, address, address};
}
constexpr std::array<uint8_t, 3> Mask(uint8_t mask) {
    return {mask, mask, mask};
}

// Rows may overlap: item 5 spans the whole configuration memory, and items 15, 40, 48 and 53 share
// byte 128 under the masks 0x80, 0x40, 0x20 and 0x0F. Addresses do not always rise with the
// channel: item 43 has channel 0 at 200 and channel 2 at 184. Numbers absent here, such as 19 or
// 27, have no place.
constexpr Row kTable[] = {
    {0, At(209), 47},
    {1, At(208), 1},
    {2, {59, 73, 87}, 1},
    {3, {60, 74, 88}, 1},
    {4, {61, 75, 89}, 1},
    {5, At(0), 768},
    {6, At(112), 4},
    {7, At(116), 4},
    {8, At(12), 1},
    {9, At(13), 1},
    {10, At(29), 1},
    {11, At(16), 1},
    {12, {48, 49, 50}, 1},
    {13, At(34), 2},
    {14, At(46), 2},
    {15, At(128), 1, Mask(0x80)},
    {16, At(160), 24},
    {17, At(56), 1},
    {18, {57, 71, 85}, 1},
    {21, At(36), 4},
    {22, At(130), 1, Mask(0x7F)},
    {23, At(130), 1, Mask(0x80)},
    {24, At(19), 1},
    {25, At(18), 1},
    {26, At(40), 1},
    {28, {68, 82, 96}, 2},
    {29, {70, 84, 98}, 1},
    {30, {64, 78, 92}, 2},
    {31, At(15), 1},
    {32, At(23), 2},
    {33, At(27), 2},
    {34, {134, 140, 146}, 2},
    {35, {136, 142, 148}, 2},
    {37, At(152), 8},
    {38, At(124), 4},
    {39, At(120), 4},
    {40, At(128), 1, Mask(0x40)},
    {41, At(129), 1, {0x01, 0x02, 0x04}},
    {42, At(17), 1, {0x05, 0x02, 0x08}},
    {43, {200, 192, 184}, 8},
    {44, At(8), 4},
    {45, At(20), 1},
    {46, At(42), 4},
    {47, {138, 144, 150}, 2},
    {48, At(128), 1, Mask(0x20)},
    {49, At(131), 1, Mask(0x80)},
    {50, At(131), 1, Mask(0x40)},
    {51, At(131), 1, Mask(0x1F)},
    {52, {62, 76, 90}, 2},
    {53, At(128), 1, Mask(0x0F)},
};

} // namespace

bool StartAsTime(Version v) {
    return v.major < 2 && v.minor == 0;
}

bool HasBatteryItems(Version v) {
    return v.major >= 2;
}

std::optional<ItemPlace> PlaceOf(unsigned item, unsigned channel, Version version) {
    // The channel indexes three-element arrays below, so a larger one must be turned away first.
    if (channel > 2) {
        return std::nullopt;
    }
    // The table holds these rows for every version; this test alone hides them below major 2.
    if ((item == 6 || item == 7 || item == 38 || item == 39) && !HasBatteryItems(version)) {
        return std::nullopt;
    }
    for (const Row& row : kTable) {
        if (row.item == item) {
            return ItemPlace{row.address[channel], row.length, row.mask[channel]};
        }
    }
    return std::nullopt;
}

// Each field is cut to its bit width, so a year outside 2000 to 2063 wraps; CheckLogger10Settings
// refuses those years beforehand. Example: 2024-03-05 06:07:08 gives the word 0x60CA61C8, stored
// as 60 CA 61 C8.
std::array<uint8_t, 4> PackedDate(const CalendarDate& d) {
    const uint32_t word = (static_cast<uint32_t>(d.year - 2000) & 63) << 26 |
                          (static_cast<uint32_t>(d.month) & 15) << 22 | (static_cast<uint32_t>(d.day) & 31) << 17 |
                          (static_cast<uint32_t>(d.hour) & 31) << 12 | (static_cast<uint32_t>(d.minute) & 63) << 6 |
                          (static_cast<uint32_t>(d.second) & 63);
    return {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word)};
}

// The inverse of PackedDate, with no check of the fields: a word of 0 gives month 0 and day 0 of
// 2000, and a month can come out as high as 15.
CalendarDate UnpackedDate(std::span<const uint8_t, 4> b) {
    const uint32_t word = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    return {static_cast<int>(2000 + (word >> 26)), static_cast<int>((word >> 22) & 15),
            static_cast<int>((word >> 17) & 31),   static_cast<int>((word >> 12) & 31),
            static_cast<int>((word >> 6) & 63),    static_cast<int>(word & 63)};
}

// Masking with 0x3F keeps the low six bits of the two's complement, which is exact for -32 to 31.
// Example: -10 half hours gives 0x36, so the byte is 0xB6, or 0xF6 with daylight saving.
uint8_t ZoneByte(int halfHours, bool daylight) {
    return static_cast<uint8_t>(0x80 | (daylight ? 0x40 : 0) | (static_cast<unsigned>(halfHours) & 0x3F));
}

Bytes ProbeBlock(const CustomProbe& probe) {
    // Five segments make 6 + 24 x 5 + 2 = 128 bytes, exactly the block; a sixth would overrun it,
    // so further segments are dropped here.
    const size_t segments = std::min(probe.segments.size(), kMostSegments);
    const size_t length = 6 + kSegmentBytes * segments + 2;
    Bytes block{
        1, static_cast<uint8_t>(length), probe.date[0], probe.date[1], probe.date[2], static_cast<uint8_t>(segments)};
    for (size_t s = 0; s < segments; ++s) {
        const ProbeSegment& segment = probe.segments[s];
        block.push_back(static_cast<uint8_t>(segment.key >> 8));
        block.push_back(static_cast<uint8_t>(segment.key));
        for (const uint16_t value : segment.values) {
            block.push_back(static_cast<uint8_t>(value >> 8));
            block.push_back(static_cast<uint8_t>(value));
        }
    }
    // The mod-255 pair over the bytes before it, both running sums ending at 0.
    unsigned s1 = 0;
    unsigned s2 = 0;
    for (const uint8_t byte : block) {
        s1 = (s1 + byte) % 255;
        s2 = (s2 + s1) % 255;
    }
    // c0 brings the second sum to 0 mod 255, and the next byte does so for the first sum without
    // disturbing the second. Example: with no segments and the default date the sums are 47 and
    // 125, so c0 is 255 - 172 = 83 and the last byte 255 - 130 = 125.
    const unsigned c0 = 255 - (s1 + s2) % 255;
    block.push_back(static_cast<uint8_t>(c0));
    block.push_back(static_cast<uint8_t>(255 - (s1 + c0) % 255));
    // The padding comes after the check pair, so neither the length byte nor the sums cover it.
    block.resize(kProbeBlockSize, 0);
    return block;
}

// The floor applies after the unit: 15 with unit 2 is 900 seconds, but 0 with unit 2 is one
// second, not one minute.
uint32_t IntervalSeconds(uint8_t value, uint8_t unit) {
    return std::max<uint32_t>(1, uint32_t{value} * (unit == 2 ? 60 : 1));
}

unsigned EnabledCount(const Logger10Settings& s) {
    unsigned count = 0;
    for (unsigned c = 0; c < 3; ++c) {
        count += s.channels[c].enabled.value_or(c == 0) ? 1 : 0;
    }
    // At least 1, because DefaultSlots and BuildItems divide by this count.
    return std::max(count, 1u);
}

// The largest multiple of the enabled count within the capacity, so each channel gets the same
// number of slots: 2000 slots for 3 channels give 3 x 666 = 1998. A capacity below the count gives
// 0.
uint32_t DefaultSlots(const Logger10Settings& s) {
    const unsigned n = EnabledCount(s);
    return n * (s.capacity / n);
}

uint32_t ProbeAddressOf(const Logger10Settings& s) {
    if (s.probe && s.probe->address) {
        return *s.probe->address;
    }
    // Rounds the end of the slots up to a multiple of 128: a capacity of 2000 ends at 4768, so the
    // block goes to 4864. Raw area 4 uses this address too when no probe is described.
    return (kConfigSize + 2u * s.capacity + kProbeBlockSize - 1) / kProbeBlockSize * kProbeBlockSize;
}

uint32_t ChipSize(uint8_t sizeCode) {
    // Codes above 8 count as 8, which keeps a chip at 65536 bytes at most.
    return 256u << std::min(sizeCode, kMostSizeCode);
}

// The sums are in 64 bits, so a probe address near the top of 32 bits cannot wrap. The result is
// rounded up to whole chips and capped at eight, so settings that fail the check can get less than
// they need. It is never below 768 bytes: even 256-byte chips come to at least three, and fixed
// addresses in the configuration memory are therefore always valid.
uint32_t MemorySizeOf(const Logger10Settings& s) {
    uint64_t need = kConfigSize + 2ull * s.capacity;
    if (s.probe || s.probeRaw) {
        need = std::max<uint64_t>(need, uint64_t{ProbeAddressOf(s)} + kProbeBlockSize);
    }
    if (s.readingsRaw) {
        need = std::max<uint64_t>(need, kConfigSize + s.readingsRaw->size());
    }
    const uint32_t chip = ChipSize(s.sizeCode);
    const uint64_t chips = std::clamp<uint64_t>((need + chip - 1) / chip, 1, kMostChips);
    return static_cast<uint32_t>(chips * chip);
}

// Reports the first rule broken, in the order below. The size sums must stay in step with
// MemorySizeOf, which caps the size silently where this gives an error.
std::string CheckLogger10Settings(const Logger10Settings& s) {
    const uint32_t chip = ChipSize(s.sizeCode);
    uint64_t need = kConfigSize + 2ull * s.capacity;
    if (s.probe || s.probeRaw) {
        const uint32_t address = ProbeAddressOf(s);
        if (address < kConfigSize) {
            return "the custom-probe block lies in the configuration memory (below 768)";
        }
        need = std::max<uint64_t>(need, uint64_t{address} + kProbeBlockSize);
    }
    if (s.readingsRaw) {
        need = std::max<uint64_t>(need, kConfigSize + s.readingsRaw->size());
    }
    if (need > uint64_t{kMostChips} * chip) {
        return "the memory needs " + std::to_string(need) + " bytes, more than 8 chips of " + std::to_string(chip) +
               " (raise the memory size code)";
    }
    if (s.configuration && s.configuration->size() > kConfigSize) {
        return "area 3 is longer than the configuration memory (768 bytes)";
    }
    if (s.probeRaw && s.probeRaw->size() > kProbeBlockSize) {
        return "area 4 is longer than the custom-probe block (128 bytes)";
    }
    const uint32_t slots = s.slots.value_or(DefaultSlots(s));
    if (slots > s.capacity) {
        return "more slots to use than the capacity";
    }
    if (s.wrapped && slots == 0) {
        return "a wrapped memory needs slots to use";
    }
    // In a ring the position is the next slot to write, so it must be below the slot count.
    // Without a ring it may equal the capacity, which means a full memory.
    if (s.writePosition && (s.wrapped ? *s.writePosition >= slots : *s.writePosition > s.capacity)) {
        return s.wrapped ? "the write position lies past the ring of slots to use"
                         : "the write position lies past the capacity";
    }
    // A wrapped memory may be given more readings than it holds: BuildReadings keeps the newest.
    if (!s.wrapped && s.readings.size() > s.capacity) {
        return "more readings than the capacity";
    }
    if (s.probe && s.probe->segments.size() > kMostSegments) {
        return "a custom probe holds at most 5 segments";
    }
    if (!HasBatteryItems(s.version) && (s.batteryRated || s.batteryUsed || s.batteryAtConfig || s.configured)) {
        return "the battery counts and the last configuration (items 6, 7, 38, 39) have no place on version " +
               std::to_string(s.version.major) + "." + std::to_string(s.version.minor);
    }
    for (const ItemWrite& item : s.items) {
        const std::optional<ItemPlace> place = PlaceOf(item.item, item.channel, s.version);
        if (!place) {
            return "item " + std::to_string(item.item) + " of channel " + std::to_string(item.channel) +
                   " has no place on version " + std::to_string(s.version.major) + "." +
                   std::to_string(s.version.minor);
        }
        // Only byte items have their length checked; a number is stored through the item's place
        // and mask instead.
        if (!item.number && item.bytes.size() > place->length) {
            return "item " + std::to_string(item.item) + " takes at most " + std::to_string(place->length) + " bytes";
        }
    }
    for (const auto* date : {&s.start, &s.latest, &s.configured}) {
        if (*date && ((*date)->year < 2000 || (*date)->year > 2063)) {
            return "a packed date holds the years 2000 to 2063";
        }
    }
    if (s.zone && (*s.zone < -32 || *s.zone > 31)) {
        return "the time zone is -32 to 31 half hours";
    }
    return {};
}

// The readings go in before the items because a probe block with an address of its own may lie
// among the slots, and must then win over them.
Logger10Memory::Logger10Memory(const Logger10Settings& s)
    : version_(s.version), sizeCode_(std::min(s.sizeCode, kMostSizeCode)) {
    bytes_.assign(MemorySizeOf(s), 0);
    BuildReadings(s);
    BuildItems(s);
}

std::optional<uint64_t> Logger10Memory::ItemValue(unsigned item, unsigned channel) const {
    const std::optional<ItemPlace> place = PlaceOf(item, channel, version_);
    return place ? ReadItem(bytes_, *place) : std::nullopt;
}

bool Logger10Memory::StoreItem(unsigned item, unsigned channel, uint64_t value) {
    const std::optional<ItemPlace> place = PlaceOf(item, channel, version_);
    return place && WriteItem(bytes_, *place, value);
}

// Writes whole bytes and ignores the mask, so storing item 15 this way also changes the other
// items in byte 128. Data longer than the item is cut, and shorter data leaves the remaining bytes
// as they were.
bool Logger10Memory::StoreItemBytes(unsigned item, unsigned channel, std::span<const uint8_t> data) {
    const std::optional<ItemPlace> place = PlaceOf(item, channel, version_);
    if (!place || place->address + place->length > bytes_.size()) {
        return false;
    }
    const size_t n = std::min<size_t>(data.size(), place->length);
    std::copy_n(data.begin(), n, bytes_.begin() + place->address);
    return true;
}

bool Logger10Memory::StoreText(unsigned item, unsigned channel, std::span<const uint8_t> text) {
    const std::optional<ItemPlace> place = PlaceOf(item, channel, version_);
    if (!place) {
        return false;
    }
    Bytes padded(text.begin(), text.end());
    // The resize pads short text and also cuts text that is too long.
    padded.resize(place->length, ' ');
    return StoreItemBytes(item, channel, padded);
}

void Logger10Memory::StoreSlot(uint32_t slot, uint16_t value) {
    const uint64_t at = kConfigSize + 2ull * slot;
    if (at + 2 <= bytes_.size()) {
        bytes_[at] = static_cast<uint8_t>(value >> 8);
        bytes_[at + 1] = static_cast<uint8_t>(value);
    }
}

// A slot past the memory reads as 0, the same as a slot that holds 0.
uint16_t Logger10Memory::Slot(uint32_t slot) const {
    const uint64_t at = kConfigSize + 2ull * slot;
    if (at + 2 > bytes_.size()) {
        return 0;
    }
    return static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
}

void Logger10Memory::BuildReadings(const Logger10Settings& s) {
    const std::vector<uint16_t>& r = s.readings;
    if (!s.wrapped) {
        for (size_t i = 0; i < r.size() && i < s.capacity; ++i) {
            StoreSlot(static_cast<uint32_t>(i), r[i]);
        }
        return;
    }
    // A ring of the slots to use: the newest just before the write position, older ones before it going round.
    const uint32_t ring = s.slots.value_or(DefaultSlots(s));
    if (ring == 0) {
        return;
    }
    const uint32_t position = s.writePosition.value_or(0) % ring;
    // Once round the ring at most; older readings would otherwise overwrite newer ones.
    const size_t kept = std::min<size_t>(r.size(), ring);
    for (size_t k = 0; k < kept; ++k) {
        // Walks back from the newest reading; adding the ring first keeps the unsigned sum from
        // going below 0. Example: ring 5, position 2 and seven readings r0 to r6 put r6 in slot 1,
        // r5 in 0, r4 in 4, r3 in 3 and r2 in 2, where the next write replaces the oldest.
        const uint32_t slot = static_cast<uint32_t>((uint64_t{position} + ring - 1 - k) % ring);
        StoreSlot(slot, r[r.size() - 1 - k]);
    }
}

void Logger10Memory::BuildItems(const Logger10Settings& s) {
    const unsigned n = EnabledCount(s);
    const uint32_t slots = s.slots.value_or(DefaultSlots(s));
    StoreItem(10, 0, s.sizeCode);
    StoreItem(32, 0, s.capacity);
    StoreItem(33, 0, slots);
    const uint32_t filled = static_cast<uint32_t>(std::min<size_t>(s.readings.size(), s.capacity));
    // Without a given position, a ring starts at 0, as BuildReadings assumes too, and a plain
    // memory stands just behind its readings.
    StoreItem(13, 0, s.writePosition.value_or(s.wrapped ? 0 : filled));
    StoreItem(24, 0, s.interval);
    StoreItem(25, 0, s.intervalUnit);
    if (s.serial) {
        StoreItemBytes(44, 0, *s.serial);
    }
    if (s.text) {
        StoreText(16, 0, *s.text);
    }
    if (s.password) {
        StoreText(37, 0, *s.password);
    }
    if (s.passwordOn16) {
        StoreItem(15, 0, *s.passwordOn16);
    }
    if (s.passwordOn17) {
        StoreItem(40, 0, *s.passwordOn17);
    }
    if (s.options) {
        StoreItem(17, 0, *s.options);
    }
    if (s.loggingOption) {
        StoreItem(11, 0, *s.loggingOption);
    }
    uint8_t flags = s.startFlags.value_or(0);
    // Flags given explicitly are stored as they are, even for a wrapped memory.
    if (s.wrapped && !s.startFlags) {
        flags |= 0x10; // a wrapped memory logs round its ring
    }
    StoreItem(26, 0, flags);
    if (s.startDelay) {
        StoreItem(45, 0, *s.startDelay);
    }
    if (s.start) {
        StoreItemBytes(46, 0, PackedDate(*s.start));
    }
    std::optional<CalendarDate> latest = s.latest;
    if (!latest && s.start && !s.readings.empty()) {
        // Readings of all channels are interleaved in one list, so the time that passed follows
        // from the count per channel: 600 readings of 3 channels at one minute end 200 minutes
        // after the start. A remainder is dropped.
        const int64_t perChannel = static_cast<int64_t>(s.readings.size() / n);
        latest = CalendarDateOf(CalendarSeconds(*s.start) + perChannel * IntervalSeconds(s.interval, s.intervalUnit));
    }
    if (latest) {
        StoreItemBytes(21, 0, PackedDate(*latest));
    }
    if (s.configured) {
        StoreItemBytes(38, 0, PackedDate(*s.configured));
    }
    if (s.zone) {
        // Written as a whole byte because the sign, bit 5, lies outside item 51's mask of 0x1F.
        // Without a zone the daylight setting is not stored either.
        bytes_[131] = ZoneByte(*s.zone, s.daylight);
    }
    if (s.scale) {
        StoreItem(48, 0, *s.scale == 2 ? 1 : 0);
    }
    if (s.resolution) {
        StoreItem(1, 0, *s.resolution);
    }
    if (s.batteryRated) {
        StoreItem(6, 0, *s.batteryRated);
    }
    if (s.batteryUsed) {
        StoreItem(7, 0, *s.batteryUsed);
    }
    if (s.batteryAtConfig) {
        StoreItem(39, 0, *s.batteryAtConfig);
    }
    const uint32_t probeAddress = ProbeAddressOf(s);
    for (unsigned c = 0; c < 3; ++c) {
        const ChannelSettings& ch = s.channels[c];
        StoreItem(41, c, ch.present.value_or(c == 0));
        StoreItem(42, c, ch.enabled.value_or(c == 0));
        StoreItem(12, c, ch.probe.value_or(0));
        // An unset probe never equals the code, so only a channel that explicitly has the custom
        // probe gets the block's address.
        if (ch.probe == kCustomProbe) {
            StoreItem(28, c, probeAddress);
        }
        if (ch.name) {
            StoreText(43, c, *ch.name);
        }
        StoreItem(30, c, ch.low.value_or(0));
        StoreItem(52, c, ch.high.value_or(0xFFFF));
        for (const auto& [item, value] :
             {std::pair(34u, ch.limit34), std::pair(35u, ch.limit35), std::pair(47u, ch.span47)}) {
            if (value) {
                // The cast to 16 bits keeps a negative limit in two's complement within the item's
                // two bytes: -50 becomes 0xFFCE rather than a sign-extended 64-bit number.
                StoreItem(item, c, static_cast<uint16_t>(*value));
            }
        }
        if (ch.alarmBits) {
            StoreItem(2, c, *ch.alarmBits);
        }
        if (ch.firstCount) {
            // Stored less 1 with 0 held at 0, so counts 0 and 1 both store 0 and 5 stores 4.
            StoreItem(4, c, *ch.firstCount == 0 ? 0 : *ch.firstCount - 1u);
        }
        if (ch.secondCount) {
            StoreItem(3, c, *ch.secondCount == 0 ? 0 : *ch.secondCount - 1u);
        }
        if (ch.display) {
            StoreItem(18, c, *ch.display);
        }
    }
    // The block is written whole or not at all.
    if (s.probe && probeAddress + kProbeBlockSize <= bytes_.size()) {
        const Bytes block = ProbeBlock(*s.probe);
        std::copy(block.begin(), block.end(), bytes_.begin() + probeAddress);
    }
    // After the derived values, so an explicit item overrides them; of two entries for the same
    // place the later one wins.
    for (const ItemWrite& item : s.items) {
        if (item.number) {
            StoreItem(item.item, item.channel, static_cast<uint64_t>(*item.number));
        } else {
            StoreItemBytes(item.item, item.channel, item.bytes);
        }
    }
    const auto copyRaw = [&](const std::optional<Bytes>& raw, uint64_t at, uint64_t most) {
        // The test against the size must come first: the unsigned difference below would wrap for
        // an address past the end.
        if (raw && at < bytes_.size()) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>({raw->size(), most, bytes_.size() - at}));
            std::copy_n(raw->begin(), count, bytes_.begin() + static_cast<ptrdiff_t>(at));
        }
    };
    // Raw areas come last and replace whatever was built under them; a short one leaves the rest
    // as built. The probe's address still comes from the settings, so a raw configuration with
    // another item 28 does not move the block.
    copyRaw(s.configuration, 0, kConfigSize);
    copyRaw(s.readingsRaw, kConfigSize, bytes_.size());
    copyRaw(s.probeRaw, probeAddress, kProbeBlockSize);
}

} // namespace kx::tools::logger10
