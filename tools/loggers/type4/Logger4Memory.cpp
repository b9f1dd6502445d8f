/*
 * Turns a scenario's settings into the byte image of a logger's memory, and finds numbered items
 * in that image by layout. A version selects one of six layouts, and PlaceOf turns layout, item
 * and channel into the address, length and mask that the item reads and writes use. The size
 * functions split the image into a configuration region at address 0 and the readings behind it.
 * The constructor reports no errors but clips or skips what does not fit, so CheckLogger4Settings
 * must run first if mistakes are to be reported. Both derive the year offset from the settings and
 * the clock, so both need the same clock.
 */
#include "tools/loggers/type4/Logger4Memory.h"

#include <algorithm>
#include <string>

namespace kx::tools::logger4 {

namespace {

// One cell of the layout table: address (-1: no such item), length, mask.
struct Cell {
    int16_t address = -1;
    uint8_t length = 1;
    uint8_t mask = 0xFF;
};

// One row: the item's cell in the layouts 1.0, 1.1, 1.2, 1.3, 2.0, 2.1, and where channel 1 differs: its
// address on 2.0 and on 2.1 (-1: the same place), and its mask (item 12: the high nibble on every layout).
struct Row {
    uint8_t item;
    Cell cells[6];
    // Only the address changes for channel 1: length and mask stay those of the row's cell. Item 2
    // of channel 1 on 2.0 is therefore at address 56 with the mask 0xF0 of its 2.0 cell.
    int16_t channel1On20 = -1;
    int16_t channel1On21 = -1;
};

constexpr Cell kNone{};
constexpr Cell B(int16_t address, uint8_t mask = 0xFF) {
    return {address, 1, mask};
}
// Cells of several bytes take the full mask. A length of 0 appears only in item 22, whose length
// PlaceOf fills in from the layout.
constexpr Cell W(int16_t address, uint8_t length) {
    return {address, length, 0xFF};
}

// The layout table, item by item.
constexpr Row kTable[] = {
    {0, {B(17, 0x08), B(33, 0x08), B(34, 0x08), B(34, 0x08), B(52, 0x08), B(50, 0x08)}, 56},
    {1, {kNone, kNone, kNone, B(35, 0xF0), kNone, B(51, 0xF0)}},
    {2, {B(17, 0xF0), B(33, 0xF0), B(34, 0xF0), B(35, 0x0F), B(52, 0xF0), B(51, 0x0F)}, 56},
    {3, {kNone, kNone, kNone, B(34, 0x10), kNone, B(50, 0x10)}},
    {4, {kNone, kNone, kNone, B(34, 0x20), kNone, B(50, 0x20)}},
    {5, {B(17, 0x04), B(33, 0x04), B(34, 0x04), B(34, 0x04), B(52, 0x04), B(50, 0x04)}, 56},
    {6, {B(19), B(35), B(36), B(37), B(54), B(53)}, 64},
    {7, {B(17, 0x01), B(33, 0x01), B(34, 0x01), B(34, 0x01), B(52, 0x01), B(50, 0x01)}, 56},
    {8, {B(18), B(34), B(35), B(36), B(53), B(52)}, 57},
    {9, {B(17, 0x02), B(33, 0x02), B(34, 0x02), B(34, 0x02), B(52, 0x02), B(50, 0x02)}, 56},
    {10, {W(0, 48), W(0, 48), W(0, 58), W(0, 60), W(0, 96), W(0, 96)}},
    {11, {kNone, kNone, kNone, B(51, 0x07), B(58, 0x07), B(58, 0x07)}},
    {12, {B(16, 0x0F), B(32, 0x0F), B(32, 0x0F), B(32, 0x0F), B(48, 0x0F), B(48, 0x0F)}},
    {13, {W(7, 2), W(23, 2), W(23, 2), W(23, 2), W(39, 2), W(39, 2)}},
    {14, {W(21, 2), W(37, 2), W(38, 2), W(39, 2), W(60, 2), W(60, 2)}},
    {15, {B(23, 0x40), B(39, 0x40), B(40, 0x40), B(41, 0x40), B(65, 0x40), B(65, 0x40)}},
    {16, {W(32, 16), W(0, 16), W(0, 16), W(0, 16), W(16, 16), W(16, 16)}},
    {17, {B(23, 0x80), B(39, 0x80), B(40, 0x80), B(41, 0x80), B(65, 0x80), B(65, 0x80)}},
    {18, {kNone, kNone, W(49, 8), W(52, 8), W(88, 8), W(88, 8)}},
    {19, {W(9, 3), W(25, 3), W(25, 3), W(25, 3), W(41, 3), W(41, 3)}},
    {20, {B(26, 0x7F), B(42, 0x7F), B(43, 0x7F), B(44, 0x7F), B(64, 0x7F), B(64, 0x7F)}},
    {21, {B(26, 0x80), B(42, 0x80), B(43, 0x80), B(44, 0x80), B(64, 0x80), B(64, 0x80)}},
    {22, {W(48, 0), W(48, 0), W(58, 0), W(60, 0), W(96, 0), W(96, 0)}},
    {23, {B(4), B(20), B(20), B(20), B(36), B(36)}},
    {24, {B(12), B(28), B(28), B(28), B(44), B(44)}},
    {25, {W(5, 2), W(21, 2), W(21, 2), W(21, 2), W(37, 2), W(37, 2)}},
    {26, {kNone, kNone, kNone, kNone, W(62, 2), W(62, 2)}},
    {27, {W(27, 2), W(43, 2), W(44, 2), W(45, 2), W(68, 2), W(68, 2)}, 73, 73},
    {28, {W(29, 2), W(45, 2), W(46, 2), W(47, 2), W(70, 2), W(70, 2)}, 75, 75},
    {31, {W(24, 2), W(40, 2), W(41, 2), W(42, 2), W(66, 2), W(66, 2)}},
    {32, {B(23, 0x20), B(39, 0x20), B(40, 0x20), B(41, 0x20), B(65, 0x20), B(65, 0x20)}},
    {33, {W(0, 4), W(16, 4), W(16, 4), W(16, 4), W(32, 4), W(32, 4)}},
    {34, {W(13, 3), W(29, 3), W(29, 3), W(29, 3), W(45, 3), W(45, 3)}},
    {35, {kNone, kNone, B(33), B(33), B(49), B(49)}},
    {36, {B(31), B(47), B(48), B(49), B(72), B(72)}, 77, 77},
    {38, {kNone, kNone, B(57, 0x80), B(50, 0x80), B(73, 0x80), B(73, 0x80)}},
    {39, {kNone, kNone, B(57, 0x40), B(50, 0x40), B(73, 0x40), B(73, 0x40)}},
    {40, {kNone, kNone, B(57, 0x1F), B(50, 0x1F), B(73, 0x1F), B(73, 0x1F)}},
    {41, {B(23, 0x0F), B(39, 0x0F), B(40, 0x0F), B(41, 0x0F), B(65, 0x0F), B(65, 0x0F)}},
    {42, {B(20), B(36), B(37), B(38), B(59), B(59)}},
};

} // namespace

// Total on purpose of its callers' needs: every version gets a layout, with unlisted minors of
// major 0 or 1 falling to V13 and everything from 2.1 upwards to V21. Use IsKnownVersion to tell
// whether a version is one of the six real ones.
Layout LayoutOf(Version v) {
    if (v.major <= 1) {
        switch (v.minor) {
        case 0:
            return Layout::V10;
        case 1:
            return Layout::V11;
        case 2:
            return Layout::V12;
        default:
            return Layout::V13;
        }
    }
    return v.major == 2 && v.minor == 0 ? Layout::V20 : Layout::V21;
}

bool IsKnownVersion(Version v) {
    return (v.major == 1 && v.minor <= 3) || (v.major == 2 && v.minor <= 1);
}

// Returns nothing for a channel above 1, an unlisted item or an item the layout lacks. Channel 1
// of an item without its own address gets channel 0's place, so a result for channel 1 does not
// prove that the channel has separate storage; HasOwnChannel1Place tells the two apart.
std::optional<ItemPlace> PlaceOf(Layout layout, unsigned item, unsigned channel) {
    if (channel > 1) {
        return std::nullopt;
    }
    for (const Row& row : kTable) {
        if (row.item != item) {
            continue;
        }
        // The layout's numeric value is the column index, so the enumerators must stay in the
        // order of the table's columns.
        const size_t column = static_cast<size_t>(layout);
        const Cell& cell = row.cells[column];
        if (cell.address < 0) {
            return std::nullopt;
        }
        ItemPlace place{static_cast<uint32_t>(cell.address), cell.length, cell.mask};
        if (channel == 1) {
            // Both channels share item 12's byte: channel 0 has the low nibble from the table,
            // channel 1 the high one. The address stays the same.
            if (item == 12) {
                place.mask = 0xF0;
            } else if (layout == Layout::V20 && row.channel1On20 >= 0) {
                place.address = static_cast<uint32_t>(row.channel1On20);
            } else if (layout == Layout::V21 && row.channel1On21 >= 0) {
                place.address = static_cast<uint32_t>(row.channel1On21);
            }
        }
        // The 1.x lengths are what 2048 bytes leave behind the configuration region, such as 2048
        // - 58 = 1990 on 1.2. On 2.x the size depends on the memory word, which is not known here,
        // so the length stays 0.
        if (item == 22 && place.length == 0) {
            place.length = layout == Layout::V10 || layout == Layout::V11 ? 2000
                           : layout == Layout::V12                        ? 1990
                           : layout == Layout::V13                        ? 1988
                                                                          : 0;
        }
        return place;
    }
    return std::nullopt;
}

// These sizes equal the length of item 10 and the address of item 22 in the table, so a change to
// one has to be made in all three places.
uint32_t ConfigSize(Layout layout) {
    switch (layout) {
    case Layout::V10:
    case Layout::V11:
        return 48;
    case Layout::V12:
        return 58;
    case Layout::V13:
        return 60;
    default:
        return 96;
    }
}

// The memory word counts only from 2.0 on. A word other than 2000, 4000 or 8000 gives 0, meaning
// no known capacity, and callers then fall back on the memory that is there.
uint32_t ReadingsCapacity(Version v, uint16_t word) {
    if (v.major <= 1) {
        return v.minor <= 1 ? 2000 : v.minor == 2 ? 1990 : 1988;
    }
    return word == 2000 || word == 4000 || word == 8000 ? word : 0;
}

uint32_t MemorySize(Version v, uint16_t word) {
    if (v.major <= 1) {
        return 2048;
    }
    // The configuration region and the capacity (or the word's bytes) behind it: a capacity of 2000 behind 96
    // bytes needs more than 2048.
    const uint32_t capacity = ReadingsCapacity(v, word);
    // Rounded up to whole KiB: a word of 2000 needs 2096 bytes and gets 3072, 4000 needs exactly
    // 4096, and 8000 needs 8096 and gets 8192. An unlisted word such as 1000 needs 1096 and is
    // raised to the minimum of 2048, while a very large one stops at 8192.
    const uint32_t wanted = ConfigSize(LayoutOf(v)) + (capacity != 0 ? capacity : uint32_t{word});
    return std::clamp<uint32_t>((wanted + 1023) / 1024 * 1024, 2048, 8192);
}

// The bytes readings may occupy, which can be fewer than lie behind the configuration region: for
// a word of 2000 on 2.x, 3072 - 96 = 2976 bytes follow but only 2000 are used. Without a known
// capacity the whole remainder is the region, so the result is never 0.
uint32_t ReadingsRegion(Version v, uint16_t word) {
    const uint32_t capacity = ReadingsCapacity(v, word);
    const uint32_t behind = MemorySize(v, word) - ConfigSize(LayoutOf(v));
    return capacity != 0 ? std::min(capacity, behind) : behind;
}

uint32_t WritePage(Version v) {
    return v.major <= 1 ? 16 : 32;
}

uint32_t WriteMost(Version v) {
    return v.major <= 1 ? 9 : 16;
}

bool SmallAddresses(Version v) {
    return v.major <= 1;
}

// The value for item 41 when the scenario gives none. It also decides the byte order of item 16 on
// 1.x: by default 1.0 stores that text forwards and 1.1 to 1.3 store it reversed.
uint16_t ConfiguredWordOf(Version v) {
    return v.major <= 1 && v.minor != 0 ? 1 : 0;
}

bool ReversedText(Version v, uint16_t configuredWord, unsigned item) {
    if (item == 16) {
        return v.major > 1 || configuredWord != 0;
    }
    return item == 18 && v.major > 1;
}

int64_t EpochSeconds(uint16_t yearOffset) {
    return CalendarSeconds({1990 + yearOffset, 1, 1, 0, 0, 0});
}

// Whole minutes since the start of the base year, rounded down. The count must fit the three bytes
// of items 19 and 34, so a base year reaches a little under 32 years; dates before it or beyond
// that give nothing.
std::optional<uint32_t> MinuteCount(const CalendarDate& date, uint16_t yearOffset) {
    const int64_t seconds = CalendarSeconds(date) - EpochSeconds(yearOffset);
    // The sign is tested before dividing because division truncates towards zero: 30 seconds
    // before the base would otherwise count as minute 0.
    if (seconds < 0 || seconds / 60 >= (int64_t{1} << 24)) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(seconds / 60);
}

// Packs up to four digits, two to a byte with the first in the high nibble, and fills unused
// nibbles with F. The digits '1', '2', '3' give 0x12 0x3F, no digits give 0xFF 0xFF, and digits
// after the fourth are ignored.
std::array<uint8_t, 2> PackedPassword(std::span<const uint8_t> digits) {
    std::array<uint8_t, 2> packed{0xFF, 0xFF};
    const auto digit = [&](size_t at) -> uint8_t {
        return at < digits.size() ? static_cast<uint8_t>((digits[at] - '0') & 0x0F) : 0x0F;
    };
    for (size_t i = 0; i < 2 && 2 * i < digits.size(); ++i) {
        packed[i] = static_cast<uint8_t>(digit(2 * i) << 4 | digit(2 * i + 1));
    }
    return packed;
}

// The low five bits hold the half hours in two's complement, and bit 0x20 repeats the sign. With
// present set and daylight clear, -3 gives 0x80 + 0x20 + 0x1D = 0xBD.
uint8_t ZoneByte(bool present, bool daylight, int halfHours) {
    return static_cast<uint8_t>((present ? 0x80 : 0) | (daylight ? 0x40 : 0) | (halfHours & 0x1F) |
                                (halfHours < 0 ? 0x20 : 0));
}

// An explicit offset wins. Otherwise the base stays 1990 as long as the clock, start and latest
// dates all fit its minute counts, and moves to the earliest year when one does not: dates in 2020
// and 2023 give 30, because 2023 is out of reach from 1990. With no dates the result is 0.
uint16_t YearOffsetFor(const Logger4Settings& s, const std::optional<CalendarDate>& clock) {
    if (s.yearOffset) {
        return *s.yearOffset;
    }
    std::vector<CalendarDate> dates;
    if (clock) {
        dates.push_back(*clock);
    }
    for (const auto& date : {s.start, s.latest}) {
        if (date) {
            dates.push_back(*date);
        }
    }
    bool fits = true;
    int earliest = 9999;
    for (const CalendarDate& date : dates) {
        fits = fits && MinuteCount(date, 0).has_value();
        earliest = std::min(earliest, date.year);
    }
    // Item 42 is one byte, hence the limit of 255. A date before 1990 also fails to fit, but its
    // offset is held at 0, so CheckLogger4Settings still rejects it if it is a start or latest
    // date.
    return fits ? 0 : static_cast<uint16_t>(std::clamp(earliest - 1990, 0, 255));
}

namespace {

// Every item a setting names, with its channel: what must have a place on the version.
std::vector<std::pair<unsigned, unsigned>> NamedItems(const Logger4Settings& s) {
    std::vector<std::pair<unsigned, unsigned>> items;
    const auto need = [&](bool given, unsigned item, unsigned channel = 0) {
        if (given) {
            items.emplace_back(item, channel);
        }
    };
    need(s.memoryWord.has_value() && s.version.major >= 2, 26);
    need(s.variant.has_value(), 11);
    need(s.delay.has_value(), 35);
    need(s.text18.has_value(), 18);
    need(s.zoneByte.has_value(), 40);
    for (unsigned c = 0; c < 2; ++c) {
        const ChannelSettings& ch = s.channels[c];
        need(ch.sensor.has_value(), 12, c);
        need(ch.low.has_value(), 27, c);
        need(ch.high.has_value(), 28, c);
        need(ch.hysteresis.has_value(), 36, c);
        // Item 0 stands for all four alarm mode bits: items 0, 5, 7 and 9 share one byte on every
        // layout and move together for channel 1.
        need(ch.alarmMode.has_value(), 0, c);
        need(ch.firstSetting.has_value(), 2, c);
        // A second setting of 0 is accepted on every version. Items 1 and 4 exist only on 1.3 and
        // 2.1, and where they are absent the zero is simply not stored.
        need(ch.secondSetting.value_or(0) != 0, 1, c);
        need(ch.secondSetting.value_or(0) != 0, 4, c);
        need(ch.threshold1.has_value(), 6, c);
        need(ch.threshold2.has_value(), 8, c);
    }
    return items;
}

// Channel 1 has its own place for an item only where the layout gives one (item 12's high nibble, and the
// channel-1 addresses of 2.0 and 2.1).
bool HasOwnChannel1Place(Layout layout, unsigned item) {
    if (item == 12) {
        return true;
    }
    const std::optional<ItemPlace> zero = PlaceOf(layout, item, 0);
    const std::optional<ItemPlace> one = PlaceOf(layout, item, 1);
    return zero && one && zero->address != one->address;
}

} // namespace

// Returns an empty string when the settings fit, otherwise the first problem found. Readings
// beyond the region are not an error here; BuildReadings cuts them.
std::string CheckLogger4Settings(const Logger4Settings& s, const std::optional<CalendarDate>& clock) {
    const Layout layout = LayoutOf(s.version);
    const std::string version = std::to_string(s.version.major) + "." + std::to_string(s.version.minor);
    for (const auto& [item, channel] : NamedItems(s)) {
        // Without the second test a channel 1 setting would be accepted where PlaceOf falls back
        // to channel 0, and would overwrite channel 0's value.
        if (!PlaceOf(layout, item, channel) || (channel == 1 && !HasOwnChannel1Place(layout, item))) {
            return "item " + std::to_string(item) + " of channel " + std::to_string(channel) +
                   " has no place on version " + version;
        }
    }
    for (const ItemWrite& write : s.items) {
        // Items 10 and 22 cover the whole configuration region and the memory behind it. Raw
        // content for those comes through the configuration and readingsRaw settings, which are
        // checked for size below.
        if (!PlaceOf(layout, write.item, write.channel) || write.item == 10 || write.item == 22) {
            return "item " + std::to_string(write.item) + " of channel " + std::to_string(write.channel) +
                   " has no place on version " + version;
        }
    }
    const uint16_t offset = YearOffsetFor(s, clock);
    for (const auto& [name, date] : {std::pair("start", s.start), std::pair("latest", s.latest)}) {
        if (date && !MinuteCount(*date, offset)) {
            return std::string(name) + " lies outside the minute counts from " + std::to_string(1990 + offset);
        }
    }
    // The default must match the constructor's, since the limits below are computed from it.
    const uint16_t word = s.memoryWord.value_or(2000);
    const uint32_t config = ConfigSize(layout);
    if (s.configuration && s.configuration->size() > config) {
        return "the configuration region holds " + std::to_string(config) + " bytes";
    }
    const uint32_t behind = MemorySize(s.version, word) - config;
    if (s.readingsRaw && s.readingsRaw->size() > behind) {
        return "the memory behind the configuration region holds " + std::to_string(behind) + " bytes";
    }
    if (s.wrapPosition && *s.wrapPosition >= ReadingsRegion(s.version, word)) {
        return "the write position lies past the readings region";
    }
    return {};
}

// The image starts zeroed, then takes readings, items and raw bytes in that order, so raw bytes
// override whatever was derived for the same addresses. The size of bytes_ is computed from word_,
// so word_ must be declared before bytes_ in the class.
Logger4Memory::Logger4Memory(const Logger4Settings& s, const std::optional<CalendarDate>& clock)
    : version_(s.version), layout_(LayoutOf(s.version)), word_(s.memoryWord.value_or(2000)),
      configuredWord_(s.configuredWord.value_or(ConfiguredWordOf(s.version))), bytes_(MemorySize(s.version, word_), 0) {
    BuildReadings(s);
    BuildItems(s, YearOffsetFor(s, clock));
    // Raw bytes as far as their region goes.
    if (s.configuration) {
        const size_t count = std::min<size_t>(s.configuration->size(), Config());
        std::copy_n(s.configuration->begin(), count, bytes_.begin());
    }
    if (s.readingsRaw) {
        const size_t count = std::min<size_t>(s.readingsRaw->size(), bytes_.size() - Config());
        std::copy_n(s.readingsRaw->begin(), count, bytes_.begin() + Config());
    }
}

void Logger4Memory::BuildReadings(const Logger4Settings& s) {
    const uint32_t config = Config();
    const uint32_t region = Region();
    const std::vector<uint8_t>& readings = s.readings;
    if (!s.wrapPosition) {
        // Oldest first from the region's start; item 13 counts them.
        const size_t count = std::min<size_t>(readings.size(), region);
        std::copy(readings.begin(), readings.begin() + static_cast<ptrdiff_t>(count), bytes_.begin() + config);
        StoreItem(13, 0, count);
        return;
    }
    // A ring of the region's bytes holding one reading less: the oldest one byte after the write position,
    // the newest just before it; the byte at the write position holds the one before the oldest.
    const uint32_t position = *s.wrapPosition % region;
    const size_t held = region - 1;
    const size_t count = std::min(readings.size(), held);
    const size_t first = readings.size() - count;
    for (size_t i = 0; i < count; ++i) {
        // Fewer readings than the ring holds are pushed up against the write position. With a
        // region of 2000, position 5 and 3 readings, the slots are (6 + 1996 + i) % 2000, that is
        // 2, 3 and 4, leaving the newest just before position 5.
        const size_t slot = (position + 1 + (held - count) + i) % region;
        bytes_[config + slot] = readings[first + i];
    }
    // This happens only when the ring is full and older readings were left out. With 2000 readings
    // in a region of 2000 at position 5, the second reading is in slot 6, the last in slot 4, and
    // the first lands in slot 5.
    if (first > 0) {
        bytes_[config + position] = readings[first - 1];
    }
    StoreItem(13, 0, *s.wrapPosition);
}

// Writes the same sequence for every layout and ignores the results of the stores, so an item the
// layout lacks is skipped. Later stores win where bytes overlap, which makes the order
// significant.
void Logger4Memory::BuildItems(const Logger4Settings& s, uint16_t offset) {
    const auto time = [&](unsigned item, const CalendarDate& date) {
        StoreItem(item, 0, MinuteCount(date, offset).value_or(0));
    };
    if (version_.major >= 2) {
        StoreItem(26, 0, word_);
    }
    StoreItem(42, 0, offset);
    uint8_t option = s.optionByte.value_or(0);
    // Bit 3 marks the readings as a ring. It has to agree with BuildReadings, which puts the write
    // position in item 13 for a ring and the number of readings otherwise.
    if (s.wrapPosition) {
        option |= 0x08;
    }
    StoreItem(24, 0, option);
    StoreItem(23, 0, s.interval);
    StoreItem(25, 0, s.keep.value_or(static_cast<uint16_t>(Capacity() != 0 ? Capacity() : Region())));
    if (s.start) {
        time(34, *s.start);
    }
    if (s.latest) {
        time(19, *s.latest);
    } else if (s.start && !s.readings.empty()) {
        // The same limits as in BuildReadings, so the time belongs to the number of readings
        // actually kept. A start at 12:00 with an interval of 5 and three readings gives 12:15. An
        // interval of 0 counts as one minute.
        const size_t count = s.wrapPosition ? std::min<size_t>(s.readings.size(), Region() - 1)
                                            : std::min<size_t>(s.readings.size(), Region());
        // The first reading comes one interval after the start.
        const int64_t seconds =
            CalendarSeconds(*s.start) + static_cast<int64_t>(count) * std::max<uint8_t>(1, s.interval) * 60;
        time(19, CalendarDateOf(seconds));
    }
    if (s.delay) {
        StoreItem(35, 0, *s.delay);
    }
    StoreItem(41, 0, configuredWord_);
    if (s.variant) {
        StoreItem(11, 0, *s.variant);
    }
    if (s.serial) {
        StoreItemBytes(33, 0, *s.serial);
    }
    // Stored even when no password is given: the bytes then become 0xFF 0xFF instead of staying
    // zero.
    StoreItemBytes(31, 0, PackedPassword(s.password.value_or(Bytes{})));
    if (s.passwordFlags) {
        StoreItem(32, 0, *s.passwordFlags & 1);
        StoreItem(15, 0, *s.passwordFlags >> 1 & 1);
    }
    if (s.text16) {
        StoreText(16, *s.text16);
    }
    if (s.recordText) {
        StoreItem(17, 0, *s.recordText ? 1 : 0);
    }
    if (s.text18) {
        StoreText(18, *s.text18);
    }
    if (s.counterWord) {
        StoreItem(14, 0, *s.counterWord);
    }
    // Both items share a byte: the counter takes the low seven bits, and the top bit is set to
    // show that one was given.
    if (s.counter) {
        StoreItem(20, 0, *s.counter);
        StoreItem(21, 0, 1);
    }
    for (unsigned c = 0; c < 2; ++c) {
        const ChannelSettings& ch = s.channels[c];
        if (c == 1 && !ch.sensor && !ch.low && !ch.high && !ch.hysteresis && !ch.alarmMode && !ch.firstSetting &&
            !ch.secondSetting && !ch.threshold1 && !ch.threshold2) {
            continue;
        }
        if (ch.sensor) {
            StoreItem(12, c, *ch.sensor);
        }
        if (ch.low) {
            // The cast to 16 bits keeps a negative limit within its two bytes: -5 becomes 0xFFFB
            // and not a sign-extended 64-bit value.
            StoreItem(27, c, static_cast<uint16_t>(*ch.low));
        }
        if (ch.high) {
            StoreItem(28, c, static_cast<uint16_t>(*ch.high));
        }
        if (ch.hysteresis) {
            StoreItem(36, c, *ch.hysteresis);
        }
        // Bits 1 to 4 of the mode go to items 5, 7, 9 and 0 in that order, and bit 0 is not
        // stored. A mode of 0x12 sets items 5 and 0 and clears the other two.
        if (ch.alarmMode) {
            StoreItem(5, c, *ch.alarmMode >> 1 & 1);
            StoreItem(7, c, *ch.alarmMode >> 2 & 1);
            StoreItem(9, c, *ch.alarmMode >> 3 & 1);
            StoreItem(0, c, *ch.alarmMode >> 4 & 1);
        }
        // A nonzero setting is stored less one, with a separate flag saying it is on: 3 becomes 2
        // in item 2 and 1 in item 3. Item 3 exists only on 1.3 and 2.1; elsewhere the flag is
        // dropped.
        if (ch.firstSetting) {
            StoreItem(2, c, *ch.firstSetting != 0 ? *ch.firstSetting - 1u : 0u);
            StoreItem(3, c, *ch.firstSetting != 0 ? 1 : 0);
        }
        if (ch.secondSetting) {
            StoreItem(1, c, *ch.secondSetting != 0 ? *ch.secondSetting - 1u : 0u);
            StoreItem(4, c, *ch.secondSetting != 0 ? 1 : 0);
        }
        if (ch.threshold1) {
            StoreItem(6, c, *ch.threshold1);
        }
        if (ch.threshold2) {
            StoreItem(8, c, *ch.threshold2);
        }
    }
    if (s.zoneByte) {
        if (const std::optional<ItemPlace> place = PlaceOf(layout_, 40, 0)) {
            // The byte is written whole because items 38, 39 and 40 leave out bit 0x20, the sign
            // bit that ZoneByte sets. Storing it item by item would lose that bit.
            bytes_[place->address] = *s.zoneByte;
        }
    }
    // Direct item writes come last so that they override everything derived above; only the raw
    // regions copied by the constructor come later.
    for (const ItemWrite& write : s.items) {
        if (write.number) {
            StoreItem(write.item, write.channel, static_cast<uint64_t>(*write.number));
        } else {
            StoreItemBytes(write.item, write.channel, write.bytes);
        }
    }
}

std::optional<uint64_t> Logger4Memory::ItemValue(unsigned item, unsigned channel) const {
    const std::optional<ItemPlace> place = PlaceOf(layout_, item, channel);
    return place ? ReadItem(bytes_, *place) : std::nullopt;
}

// Returns false when the layout has no such item or when it is longer than the eight bytes a value
// can supply. Longer items such as 16 go through StoreItemBytes or StoreText.
bool Logger4Memory::StoreItem(unsigned item, unsigned channel, uint64_t value) {
    const std::optional<ItemPlace> place = PlaceOf(layout_, item, channel);
    return place && place->length <= 8 && WriteItem(bytes_, *place, value);
}

// Copies whole bytes from the item's address and applies no mask. The data is cut only at the end
// of memory, not at the item's length, so callers must pass no more than the item holds to leave
// its neighbours untouched.
bool Logger4Memory::StoreItemBytes(unsigned item, unsigned channel, std::span<const uint8_t> data) {
    const std::optional<ItemPlace> place = PlaceOf(layout_, item, channel);
    if (!place) {
        return false;
    }
    const size_t count = std::min<size_t>(data.size(), bytes_.size() - std::min<size_t>(place->address, bytes_.size()));
    std::copy(data.begin(), data.begin() + static_cast<ptrdiff_t>(count), bytes_.begin() + place->address);
    return true;
}

bool Logger4Memory::StoreText(unsigned item, std::span<const uint8_t> text) {
    const std::optional<ItemPlace> place = PlaceOf(layout_, item, 0);
    if (!place) {
        return false;
    }
    Bytes padded(text.begin(), text.begin() + static_cast<ptrdiff_t>(std::min<size_t>(text.size(), place->length)));
    // Padding comes before the reversal so that the whole field is mirrored: "AB" in the 16 bytes
    // of item 16 becomes fourteen zeros followed by "BA". Padding also clears what is left of a
    // longer earlier text.
    padded.resize(place->length, 0);
    if (ReversedText(version_, configuredWord_, item)) {
        std::reverse(padded.begin(), padded.end());
    }
    return StoreItemBytes(item, 0, padded);
}

} // namespace kx::tools::logger4
