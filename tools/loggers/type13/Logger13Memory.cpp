/*
 * Turns plain settings into the two byte images of a logger and gives access to them by item
 * number. Item access goes through one table: PlaceOf finds an item's space, address, length and
 * mask, and the readers and writers of items work from that place. The constructor lays down the
 * readings with their counters first and the configuration after them, so that item lines and raw
 * areas can overwrite what was derived. CheckLogger13Settings looks at the same settings
 * beforehand and reports the first thing that cannot be laid out.
 */
#include "tools/loggers/type13/Logger13Memory.h"

#include <algorithm>

namespace kx::tools::logger13 {

namespace {

// A mask other than 0xFF appears only on items of one byte. ItemValue and StoreItem rely on it:
// under a mask they touch the byte at the address and ignore the length.
struct Row {
    uint8_t item;
    bool region3;
    uint16_t address;
    uint16_t length;
    uint8_t mask = 0xFF;
};

// The item table: ids 0-40, by their region (3, or the main space of regions 4 and 1), address, length, mask.
constexpr Row kTable[] = {
    {0, false, 32, 1},        {1, false, 35, 1, 0x0F}, {2, false, 35, 1, 0xF0},  {3, false, 34, 1, 0x0F},
    {4, false, 34, 1, 0xF0},  {5, false, 33, 1, 0x0F}, {6, false, 33, 1, 0xF0},  {7, false, 18, 1},
    {8, false, 17, 1},        {9, false, 44, 1},       {10, false, 60, 2},       {11, false, 19, 1, 0x0F},
    {12, false, 28, 2},       {13, false, 62, 2},      {14, false, 0, 16},       {15, false, 30, 2},
    {16, false, 42, 1},       {17, false, 64, 116},    {18, false, 50, 1, 0x7F}, {19, false, 50, 1, 0x80},
    {20, false, 180, 1868},   {21, false, 16, 1},      {22, false, 27, 1},       {23, false, 43, 1},
    {24, false, 25, 2},       {25, false, 23, 2},      {26, false, 56, 2},       {27, false, 52, 4},
    {28, false, 48, 1},       {29, false, 20, 3},      {30, false, 58, 1},       {31, false, 45, 3},
    {32, false, 36, 3},       {33, false, 39, 3},      {34, false, 51, 1, 0x80}, {35, false, 51, 1, 0x40},
    {36, false, 51, 1, 0x1F}, {37, false, 49, 1},      {38, true, 144, 8},       {39, true, 162, 1},
    {40, true, 160, 8},
};

// Counts the zero bits below the mask's lowest set bit: 0xF0 gives 4, 0x80 gives 7, 0x0F gives 0.
// The bound of 8 ends the loop for a mask of 0.
unsigned Shift(uint8_t mask) {
    unsigned shift = 0;
    while (shift < 8 && !(mask >> shift & 1)) {
        ++shift;
    }
    return shift;
}

// Seconds from 1970 to 2000-01-01 00:00 on the instrument's calendar.
int64_t Epoch2000() {
    return CalendarSeconds(CalendarDate{2000, 1, 1, 0, 0, 0});
}

} // namespace

std::optional<ItemPlace> PlaceOf(unsigned item) {
    // The id in the row is compared, not the row's position, so the order of the table does not
    // matter.
    for (const Row& row : kTable) {
        if (row.item == item) {
            return ItemPlace{row.region3, row.address, row.length, row.mask};
        }
    }
    return std::nullopt;
}

int64_t MinutesSince2000(int64_t calendarSeconds) {
    const int64_t seconds = calendarSeconds - Epoch2000();
    // Rounds down on both sides of 2000. Plain division would turn -1 second into minute 0, and
    // the range check of a start would accept it; here -1 gives -(60 / 60) = -1, -60 gives -(119 /
    // 60) = -1 and -61 gives -2.
    return seconds >= 0 ? seconds / 60 : -((59 - seconds) / 60);
}

int64_t CalendarSecondsOfMinutes(int64_t minutes) {
    return Epoch2000() + minutes * 60;
}

CalendarDate LastMinuteDate() {
    // 0xFFFFFF is 16,777,215 minutes, a little under 32 years, so the date falls in November 2031.
    return CalendarDateOf(CalendarSecondsOfMinutes(0xFFFFFF));
}

std::array<uint8_t, 2> PasswordBytes(std::string_view digits) {
    // Starting from 0xF leaves the unused places filled. Digits go in from the high nibble of the
    // first byte, and a fifth or later one is ignored.
    std::array<uint8_t, 4> nibbles{0xF, 0xF, 0xF, 0xF};
    for (size_t i = 0; i < digits.size() && i < nibbles.size(); ++i) {
        nibbles[i] = static_cast<uint8_t>(digits[i] - '0') & 0x0F;
    }
    return {static_cast<uint8_t>(nibbles[0] << 4 | nibbles[1]), static_cast<uint8_t>(nibbles[2] << 4 | nibbles[3])};
}

uint8_t ZoneByte(int halfHours, bool daylight) {
    // The cast to unsigned keeps the two's complement bits and the mask cuts them to six: -10
    // becomes 0x36, so the whole byte is 0xB6, or 0xF6 with daylight saving.
    return static_cast<uint8_t>(0x80 | (daylight ? 0x40 : 0) | (static_cast<unsigned>(halfHours) & 0x3F));
}

uint8_t SpanByte(int64_t tenths) {
    return tenths < 0 ? uint8_t{1} : static_cast<uint8_t>(std::min<int64_t>(tenths, 255));
}

// The scenario reader finds the line to blame from the wording of these messages (a leading "area
// " or "item ", then words such as "mark", "table", "start"), so a change of wording has to be
// matched there.
std::string CheckLogger13Settings(const Logger13Settings& s) {
    if (s.mark < kReadingsStart || s.mark >= kMainSize) {
        return "the mark lies outside the readings memory (180-2047)";
    }
    if (s.wrapEnd) {
        if (*s.wrapEnd < kReadingsStart || *s.wrapEnd >= kMainSize) {
            return "a wrapped memory's end lies in the readings memory (180-2047)";
        }
        // Fewer readings would leave part of the ring unwritten, although a wrapped memory has a
        // reading in each of its bytes.
        if (s.readings.size() < kReadingsCapacity) {
            return "a wrapped memory holds 1868 readings or more (it has logged round the whole memory)";
        }
        if (s.readings.size() > size_t{kMostCount}) {
            return "more than 32767 readings (item 24 counts to 32767)";
        }
    } else if (s.readings.size() > kMainSize - s.mark) {
        // The mark was checked above, so the subtraction cannot go below zero. A mark of 2000
        // leaves room for 48 readings.
        return "more readings than the memory holds from the mark (" + std::to_string(kMainSize - s.mark) + ")";
    }
    if (s.table.size() > kTableSize) {
        return "the conversion table is longer than 116 bytes";
    }
    if (s.area4 && s.area4->size() > kReadingsStart) {
        return "area 4 is longer than the configuration and the table (180 bytes)";
    }
    if (s.area1 && s.area1->size() > kReadingsCapacity) {
        return "area 1 is longer than the readings memory (1868 bytes)";
    }
    if (s.area3 && s.area3->size() > kRegion3Size) {
        return "area 3 is longer than region 3 (256 bytes)";
    }
    if (s.start) {
        // The seconds are dropped before the check, so the last accepted start is any second of
        // minute 0xFFFFFF.
        const int64_t minutes = MinutesSince2000(CalendarSeconds(*s.start));
        if (minutes < 0 || minutes > 0xFFFFFF) {
            return "a start is counted in 24 bits of minutes since 2000 (2000-01-01 to " +
                   std::to_string(LastMinuteDate().year) + ")";
        }
    }
    for (const ItemWrite& item : s.items) {
        const std::optional<ItemPlace> place = PlaceOf(item.item);
        if (!place) {
            return "item " + std::to_string(item.item) + " has no place (items 0-40)";
        }
        // Only the byte form is checked for length; a number is cut to the item's bytes or mask
        // when StoreItem writes it.
        if (!item.number && item.bytes.size() > place->length) {
            return "item " + std::to_string(item.item) + " takes at most " + std::to_string(place->length) + " bytes";
        }
    }
    return {};
}

Logger13Memory::Logger13Memory(const Logger13Settings& s) : main_(kMainSize, 0), region3_(kRegion3Size, 0) {
    BuildReadings(s);
    BuildItems(s);
}

std::optional<uint64_t> Logger13Memory::ItemValue(unsigned item) const {
    const std::optional<ItemPlace> place = PlaceOf(item);
    if (!place || place->length > 8) {
        return std::nullopt;
    }
    const Bytes& space = Space(*place);
    // A masked item is moved down to bit 0: with 0xA5 at address 35, item 1 reads 5 and item 2
    // reads 10.
    if (place->mask != 0xFF) {
        return (space[place->address] & place->mask) >> Shift(place->mask);
    }
    uint64_t value = 0;
    // Goes from the highest address down, so the byte at the item's address ends up lowest: 34 12
    // in memory reads as 0x1234.
    for (uint32_t i = place->length; i-- > 0;) {
        value = value << 8 | space[place->address + i];
    }
    return value;
}

int32_t Logger13Memory::Signed16(unsigned item) const {
    // The narrowing to 16 bits brings the sign back (0xFFFF reads as -1). An item that ItemValue
    // cannot give reads as 0.
    return static_cast<int16_t>(ItemValue(item).value_or(0));
}

bool Logger13Memory::StoreItem(unsigned item, uint64_t value) {
    const std::optional<ItemPlace> place = PlaceOf(item);
    if (!place) {
        return false;
    }
    Bytes& space = Space(*place);
    if (place->mask != 0xFF) {
        uint8_t& byte = space[place->address];
        // Only the bits under the mask change, as other items share the byte: storing 3 in item 2
        // over 0xA5 gives 0x35. Bits of the value too high for the mask are lost.
        byte = static_cast<uint8_t>((byte & ~place->mask) | ((value << Shift(place->mask)) & place->mask));
        return true;
    }
    for (uint32_t i = 0; i < place->length; ++i) {
        // From the ninth byte on zeros are stored, because shifting a 64-bit value by 64 or more
        // is undefined.
        space[place->address + i] = i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : uint8_t{0};
    }
    return true;
}

bool Logger13Memory::StoreItemBytes(unsigned item, std::span<const uint8_t> bytes) {
    const std::optional<ItemPlace> place = PlaceOf(item);
    if (!place) {
        return false;
    }
    Bytes& space = Space(*place);
    // Input longer than the item is cut; shorter input leaves the item's remaining bytes as they
    // were.
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), place->length), space.begin() + place->address);
    return true;
}

void Logger13Memory::BuildReadings(const Logger13Settings& s) {
    const std::vector<uint8_t>& r = s.readings;
    if (!s.wrapEnd) {
        const uint32_t mark = std::min<uint32_t>(s.mark, kMainSize);
        const size_t n = std::min<size_t>(r.size(), kMainSize - mark);
        std::copy_n(r.begin(), n, main_.begin() + mark);
        // Item 12 is the address after the last reading and item 24 their count: 10 readings from
        // mark 180 give 190 and 10.
        StoreItem(12, s.mark + n);
        StoreItem(24, n);
        StoreItem(15, s.mark);
        return;
    }
    // A ring of the readings memory: the newest just before the end, older ones before it going round, the
    // oldest kept at the end itself.
    const uint32_t end = std::clamp<uint32_t>(*s.wrapEnd, kReadingsStart, kMainSize - 1) - kReadingsStart;
    const size_t kept = std::min<size_t>(r.size(), kReadingsCapacity);
    // Walks back from the newest reading. With an end of 200 the newest goes to 199, the 21st
    // newest wraps to 2047, and the 1868th lands on 200. The capacity is added before k is
    // subtracted, so the unsigned sum never goes below zero.
    for (size_t k = 0; k < kept; ++k) {
        const uint32_t at = static_cast<uint32_t>((end + kReadingsCapacity - 1 - k) % kReadingsCapacity);
        main_[kReadingsStart + at] = r[r.size() - 1 - k];
    }
    StoreItem(12, kReadingsStart + end);
    // Counts the readings logged, not those kept: 3000 readings give 3000 although 1868 remain.
    StoreItem(24, std::min<size_t>(r.size(), kMostCount));
    StoreItem(15, s.mark);
}

void Logger13Memory::BuildItems(const Logger13Settings& s) {
    // Bit 6 comes from the wrap alone, whatever the given status says: 0x8C stays 0x8C unwrapped
    // and becomes 0xCC wrapped.
    uint8_t status = static_cast<uint8_t>((s.status & ~0x40) | (s.wrapEnd ? 0x40 : 0));
    if (s.celsius) {
        status = static_cast<uint8_t>((status & 0x7F) | (*s.celsius ? 0x80 : 0));
    }
    StoreItem(22, status);
    StoreItem(11, s.variant);
    StoreItem(37, (s.layout & 0x0F) | (s.switch0 ? 0x20 : 0) | (s.switch1 ? 0x40 : 0));
    if (s.serial) {
        StoreItemBytes(27, *s.serial);
    }
    if (s.description) {
        Bytes text = *s.description;
        // Padded here because StoreItemBytes would not clear the bytes after a short text.
        text.resize(16, 0);
        StoreItemBytes(14, text);
    }
    if (s.password) {
        StoreItemBytes(26, PasswordBytes(*s.password));
    }
    StoreItem(19, s.useLimit ? 1 : 0);
    StoreItem(18, s.usesLeft);
    if (s.useCount) {
        StoreItem(13, static_cast<uint16_t>(*s.useCount));
    }
    StoreItem(21, s.interval);
    if (s.start) {
        StoreItem(29, static_cast<uint64_t>(MinutesSince2000(CalendarSeconds(*s.start))) & 0xFFFFFF);
    }
    StoreItem(28, s.startDelay);
    StoreItem(25, static_cast<uint16_t>(s.limit));
    if (s.zone) {
        // Written as a whole byte, covering items 34 to 36 at once. Without a zone the byte stays
        // 0, so no zone is marked as recorded.
        main_[51] = ZoneByte(*s.zone, s.daylight);
    }
    if (s.first) {
        StoreItem(7, *s.first);
    }
    if (s.second) {
        StoreItem(8, *s.second);
    }
    if (s.span) {
        StoreItem(30, *s.span);
    }
    if (s.sensorFlags) {
        StoreItem(0, *s.sensorFlags);
    }
    if (s.sensorItems) {
        for (unsigned i = 0; i < 6; ++i) {
            StoreItem(1 + i, (*s.sensorItems)[i]);
        }
    }
    StoreItemBytes(17, s.table);
    // Item lines of the main space, then its raw areas; the identity block from what they built (the running
    // status as the status byte stands, the control bits, the firmware); then item lines of region 3 and its
    // raw area.
    const auto storeItems = [&](bool region3) {
        // Items are stored in the order given, so of two lines for the same bits the later one
        // stands.
        for (const ItemWrite& item : s.items) {
            const std::optional<ItemPlace> place = PlaceOf(item.item);
            if (!place || place->region3 != region3) {
                continue;
            }
            if (item.number) {
                StoreItem(item.item, static_cast<uint64_t>(*item.number));
            } else {
                StoreItemBytes(item.item, item.bytes);
            }
        }
    };
    storeItems(false);
    if (s.area4) {
        std::copy(s.area4->begin(), s.area4->end(), main_.begin());
    }
    if (s.area1) {
        std::copy(s.area1->begin(), s.area1->end(), main_.begin() + kReadingsStart);
    }
    // Has to follow the main space's item lines and area 4, since either may change the status
    // byte that is copied here.
    region3_[kIdentityAddress + 1] = main_[kStatusAddress];
    region3_[kIdentityAddress + 2] = s.controlBits;
    region3_[kIdentityAddress + 6] = s.firmware;
    storeItems(true);
    if (s.area3) {
        std::copy(s.area3->begin(), s.area3->end(), region3_.begin());
    }
}

} // namespace kx::tools::logger13
