/*
 * Turns settings into the byte image of a simulated type-3 memory and reads the same bytes back as
 * items, text and readings. The free functions give each item's place on a layout and convert
 * values to and from their stored form; the class stores and reads through them, so both
 * directions share one table. CheckLogger3Settings is meant to run before a Logger3Memory is
 * constructed, since the constructor does not call it and cuts or zeroes what does not fit. On
 * layout 0 the places of the serial number and the description depend on item 39 as it stands in
 * the bytes, which makes the order of stores matter. StatusPayload then combines the finished
 * memory with the running clock.
 */
#include "tools/loggers/type3/Logger3Memory.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace kx::tools::logger3 {

namespace {

// One cell of the item table: address (-1: no such item), length, mask.
struct Cell {
    // Signed so that -1 can mark an absent item; PlaceOf tests for it before converting to an
    // unsigned address.
    int16_t address = -1;
    uint8_t length = 1;
    uint8_t mask = 0xFF;
};

// One row: the item's cell on layout 0 and on layouts 1 and up. Items whose place depends on more (10, 11,
// 15, 21, 31, 32, 35) are placed by PlaceOf itself.
struct Row {
    uint8_t item;
    Cell v0;
    Cell v1;
};

constexpr Cell kNone{};
constexpr Cell B(int16_t address, uint8_t mask = 0xFF) {
    return {address, 1, mask};
}
constexpr Cell W(int16_t address, uint8_t length) {
    return {address, length, 0xFF};
}

// PlaceOf searches this by item number, so the order of rows has no effect. Items that share a
// byte have disjoint masks, for example byte 41 on layouts 1 and up: 0x40, 0x20 and 0x07. A new
// row must keep to that, or storing one item would change another. Item 38's mask leaves out bit
// 0x20 of byte 51, the sign of the time zone, which BuildItems and ZoneHalfHours handle
// themselves.
constexpr Row kTable[] = {
    {0, kNone, B(34, 0x08)},
    {1, kNone, B(35, 0x0F)},
    {2, B(17, 0xF0), B(35, 0xF0)},
    {3, kNone, B(34, 0x10)},
    {4, kNone, B(34, 0x20)},
    {5, B(17, 0x04), B(34, 0x04)},
    {6, B(19), B(37)},
    {7, B(17, 0x01), B(34, 0x01)},
    {8, B(18), B(36)},
    {9, B(17, 0x02), B(34, 0x02)},
    {12, W(7, 2), W(23, 2)},
    {13, W(21, 2), W(39, 2)},
    {14, B(23, 0x40), B(41, 0x40)},
    {17, B(20), B(38)},
    {18, W(9, 3), W(25, 3)},
    {19, kNone, B(44, 0x7F)},
    {20, kNone, B(44, 0x80)},
    {22, B(4), B(20)},
    {23, B(12), B(28)},
    {24, W(5, 2), W(21, 2)},
    {26, W(27, 2), W(45, 2)},
    {27, W(29, 2), W(47, 2)},
    {29, W(24, 2), W(42, 2)},
    {30, B(23, 0x20), B(41, 0x20)},
    {33, W(13, 3), W(29, 3)},
    {34, kNone, B(33)},
    {36, kNone, B(51, 0x80)},
    {37, kNone, B(51, 0x40)},
    {38, kNone, B(51, 0x1F)},
    {39, B(23, 0x07), B(41, 0x07)},
};

// One past the largest 24-bit count. Being a power of two, it also gives StatusPayload its mask
// when 1 is subtracted.
constexpr uint32_t kMinuteCounts = uint32_t{1} << 24;

// Takes upper-case digits and gives -1 for anything else, lower-case letters included, which is
// how SerialBytes comes to refuse them.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

uint32_t HeaderSize(uint8_t minor) {
    return minor == 0 ? 48 : 52;
}

uint32_t ReadingsCapacity(uint8_t minor) {
    return minor == 0 ? 2000 : minor == 1 ? 1988 : 1996;
}

// Gives 48 + 2000 = 2048 on layout 0, 52 + 1988 = 2040 on layout 1 and 52 + 1996 = 2048 above.
uint32_t ReadingsEnd(uint8_t minor) {
    return HeaderSize(minor) + ReadingsCapacity(minor);
}

// For a nonzero length the result is at least 1, because the last byte of a page still leaves room
// for one. Five bytes at address 14 give 2.
uint32_t WriteSpan(uint32_t address, uint32_t length) {
    return std::min({length, kWriteMost, kWritePage - address % kWritePage});
}

// The mask gives the offset inside the 8192-byte block, at most 8191, so the room is never 0: at
// 8190 it is 2.
uint32_t ReadRoom(uint32_t address) {
    return std::min(kReadMost, 8192 - (address & 0x1FFF));
}

// The switch takes the items whose place depends on more than the two table columns; the rest fall
// through to the table. `high` matters for item 11 alone.
std::optional<ItemPlace> PlaceOf(uint8_t minor, bool initialised, unsigned item, bool high) {
    const bool v0 = minor == 0;
    switch (item) {
    case 10:
        return ItemPlace{0, HeaderSize(minor), 0xFF};
    case 11:
        return ItemPlace{v0 ? 16u : 32u, 1, static_cast<uint8_t>(high ? 0xF0 : 0x0F)};
    case 15:
        if (minor > 2) {
            return std::nullopt;
        }
        return ItemPlace{v0 && !initialised ? 32u : 0u, 16, 0xFF};
    case 21:
        return ItemPlace{HeaderSize(minor), ReadingsCapacity(minor), 0xFF};
    case 31:
    case 32: {
        // Item 32 is the top bit of the serial number's first byte, the one SerialBytes sets for
        // "V", so the two items share an address and move together.
        const uint32_t address = v0 ? (initialised ? 44u : 0u) : 16u;
        return item == 31 ? ItemPlace{address, 4, 0xFF} : ItemPlace{address, 1, 0x80};
    }
    case 35:
        // The place alone does not describe the two-byte form: it holds twelve bits with the low
        // byte first, so ItemValue and StoreItem treat it apart from the other numbers.
        return v0 ? ItemPlace{31, 1, 0xFF} : ItemPlace{49, 2, 0xFF};
    default:
        break;
    }
    for (const Row& row : kTable) {
        if (row.item == item) {
            const Cell& cell = v0 ? row.v0 : row.v1;
            if (cell.address < 0) {
                return std::nullopt;
            }
            return ItemPlace{static_cast<uint32_t>(cell.address), cell.length, cell.mask};
        }
    }
    return std::nullopt;
}

// Id 3 has no bit, and `flag` changes the answer for id 4 alone.
std::optional<uint8_t> StatusBitMask(unsigned id, bool flag) {
    switch (id) {
    case 0:
        return 0x80;
    case 1:
        return 0x04;
    case 2:
        return 0x20;
    case 4:
        return flag ? 0x02 : 0x01;
    case 5:
        return 0x40;
    case 6:
        return 0x10;
    case 7:
        return 0x08;
    default:
        return std::nullopt;
    }
}

int64_t EpochSeconds(uint8_t yearOffset) {
    return CalendarSeconds({1990 + yearOffset, 1, 1, 0, 0, 0});
}

// Odd seconds are dropped: 00:01:59 on the first day is count 1. From 1990 the 24 bits run out in
// November 2021, so later dates need a year offset.
std::optional<uint32_t> MinuteCount(const CalendarDate& date, uint8_t yearOffset) {
    const int64_t seconds = CalendarSeconds(date) - EpochSeconds(yearOffset);
    // The sign is tested before the division, which rounds toward zero: 30 seconds before the
    // epoch would otherwise pass as count 0.
    if (seconds < 0 || seconds / 60 >= kMinuteCounts) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(seconds / 60);
}

// The form is checked character by character before anything is converted. "V050F0300" becomes 85
// 0F 01 2C: 5 with bit 7 set, hex 0F, and 300 as a word.
std::optional<std::array<uint8_t, 4>> SerialBytes(std::span<const uint8_t> text) {
    if (text.size() != 9 || (text[0] != 'M' && text[0] != 'V')) {
        return std::nullopt;
    }
    if (!IsDigit(text[1]) || !IsDigit(text[2]) || HexValue(text[3]) < 0 || HexValue(text[4]) < 0) {
        return std::nullopt;
    }
    unsigned word = 0;
    for (size_t i = 5; i < 9; ++i) {
        if (!IsDigit(text[i])) {
            return std::nullopt;
        }
        word = word * 10 + (text[i] - '0');
    }
    const unsigned first = (text[1] - '0') * 10u + (text[2] - '0');
    // Two decimal digits reach 99 at most, which leaves bit 7 free for the "V" mark; four reach
    // 9999, which fits the two bytes of the word.
    return std::array<uint8_t, 4>{static_cast<uint8_t>(first | (text[0] == 'V' ? 0x80 : 0)),
                                  static_cast<uint8_t>(HexValue(text[3]) << 4 | HexValue(text[4])),
                                  static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

// The bytes 85 0F 01 2C read "V050F0300" on layout 0 and "M050F0300" on the others, where bit 7 is
// dropped. Fewer than four bytes give an empty text.
std::string SerialText(std::span<const uint8_t> b, uint8_t minor) {
    if (b.size() < 4) {
        return {};
    }
    char text[24];
    const char prefix = minor == 0 && (b[0] & 0x80) ? 'V' : 'M';
    // The precisions are minimum widths: bytes not made by SerialBytes can give three digits for
    // the first part and five for the word, which still fits the buffer.
    std::snprintf(text, sizeof text, "%c%.2d%.2X%.4d", prefix, b[0] & 0x7F, b[1], b[2] << 8 | b[3]);
    return text;
}

// Starts from FF FF and fills a byte when at least its first digit exists; a missing second digit
// becomes F. "123" gives 12 3F. Digits after the fourth are ignored.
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

// An empty string means no password digits (FF FF), while nothing means the bytes are not a
// password. Four digits fill both bytes and need no F to end them.
std::optional<std::string> PasswordDigits(std::span<const uint8_t> bytes) {
    std::string digits;
    for (const uint8_t byte : bytes) {
        for (const int nibble : {byte >> 4, byte & 0x0F}) {
            if (nibble == 0x0F) {
                return digits;
            }
            if (nibble > 9) {
                return std::nullopt;
            }
            digits.push_back(static_cast<char>('0' + nibble));
        }
    }
    return digits;
}

// Together the six bits are the value in two's complement: -32 gives 0x20, the sign bit alone, and
// 31 gives 0x1F.
uint8_t ZoneBits(int halfHours) {
    return static_cast<uint8_t>((halfHours & 0x1F) | (halfHours < 0 ? 0x20 : 0));
}

// A given offset is returned unchecked; CheckLogger3Settings tests the times against it. With a
// clock in 2024 and a first reading in 2023 the default is 33, so that the earlier date still
// counts from its own year. Without dates the result is 0.
uint8_t YearOffsetFor(const Logger3Settings& s, const std::optional<CalendarDate>& clock) {
    if (s.yearOffset) {
        return *s.yearOffset;
    }
    std::vector<CalendarDate> dates;
    for (const auto& date : {clock, s.first, s.last}) {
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
    return fits ? 0 : static_cast<uint8_t>(std::clamp(earliest - 1990, 0, 255));
}

namespace {

// A wrapped memory counts as full even when fewer readings are given, in line with Readings(),
// which then returns capacity - 1 values.
size_t HeldReadings(const Logger3Settings& s) {
    const uint32_t capacity = ReadingsCapacity(s.minor);
    return s.wrapPosition ? capacity - 1 : std::min<size_t>(s.readings.size(), capacity);
}

// Must give the same default as the constructor stores in item 39, so that the checks use the
// places the memory will have.
bool Initialised(const Logger3Settings& s) {
    return s.initialised.value_or(s.minor == 0 ? 0 : 1) != 0;
}

} // namespace

// Returns the first problem found. The year offset is worked out once, the same way the
// constructor does it, and the time checks use it.
std::string CheckLogger3Settings(const Logger3Settings& s, const std::optional<CalendarDate>& clock) {
    if (s.major > 15 || s.minor > 15) {
        return "a version's parts are 0 to 15";
    }
    if (s.modelId > 15) {
        return "a model id is 0 to 15";
    }
    const std::string layout = "layout " + std::to_string(s.minor);
    const bool initialised = Initialised(s);
    const auto need = [&](bool given, unsigned item) -> std::string {
        // An item counts as a problem when it is given and the layout lacks it; unset settings
        // pass.
        if (given && !PlaceOf(s.minor, initialised, item)) {
            return "item " + std::to_string(item) + " has no place on " + layout;
        }
        return {};
    };
    for (const std::string& why : {need(s.description.has_value(), 15), need(s.zoneHalfHours.has_value(), 38)}) {
        if (!why.empty()) {
            return why;
        }
    }
    if (s.description && s.description->size() > 16) {
        return "a description holds at most 16 bytes";
    }
    if (s.password && (s.password->size() > 4 || !std::all_of(s.password->begin(), s.password->end(), IsDigit))) {
        return "a password is 0 to 4 digits";
    }
    if (s.zoneHalfHours && (*s.zoneHalfHours < -32 || *s.zoneHalfHours > 31)) {
        return "a time zone is -32 to 31 half hours";
    }
    if (s.sensor && *s.sensor > 15) {
        return "a sensor code is 0 to 15";
    }
    if (s.initialised && *s.initialised > 7) {
        return "item 39 is 0 to 7";
    }
    for (const Logger3Settings::ItemWrite& write : s.items) {
        const std::optional<ItemPlace> place = PlaceOf(s.minor, initialised, write.item, write.high);
        // Items 10 and 21 do have places, but they are the whole header and the whole readings
        // area, which `header`, `readings` and `readingsRaw` fill instead.
        if (!place || write.item == 10 || write.item == 21) {
            return "item " + std::to_string(write.item) + " has no place on " + layout;
        }
        if (!write.number && write.bytes.size() > place->length) {
            return "item " + std::to_string(write.item) + " holds " + std::to_string(place->length) + " bytes";
        }
    }
    const uint8_t offset = YearOffsetFor(s, clock);
    for (const auto& [name, date] : {std::pair("first", s.first), std::pair("last", s.last)}) {
        if (date && !MinuteCount(*date, offset)) {
            return std::string(name) + " lies outside the minute counts from " + std::to_string(1990 + offset);
        }
    }
    if (s.first && !s.last) {
        const size_t held = HeldReadings(s);
        // Predicts the time BuildItems stores when `last` is unset, so the two calculations must
        // stay alike. With 2000 readings five minutes apart, the last lies 1999 x 5 = 9995 minutes
        // after the first; with none it equals the first.
        const int64_t seconds = CalendarSeconds(*s.first) +
                                static_cast<int64_t>(held > 0 ? held - 1 : 0) * std::max<uint8_t>(1, s.interval) * 60;
        if (!MinuteCount(CalendarDateOf(seconds), offset)) {
            return "the last reading lies outside the minute counts from " + std::to_string(1990 + offset);
        }
    }
    const uint32_t capacity = ReadingsCapacity(s.minor);
    if (s.wrapPosition && *s.wrapPosition >= capacity) {
        return "the write position lies past the readings area (" + std::to_string(capacity) + " bytes)";
    }
    // A wrapped memory may be given more readings than it holds: BuildReadings keeps the newest.
    if (!s.wrapPosition && s.readings.size() > capacity) {
        return "the readings area holds " + std::to_string(capacity) + " readings unwrapped";
    }
    if (s.header && s.header->size() > HeaderSize(s.minor)) {
        return "the header holds " + std::to_string(HeaderSize(s.minor)) + " bytes";
    }
    // On layout 1 this is 1996 bytes, 8 more than the readings capacity, since raw bytes may run
    // to the memory's end.
    const uint32_t behind = kMemorySize - HeaderSize(s.minor);
    if (s.readingsRaw && s.readingsRaw->size() > behind) {
        return "the memory behind the header holds " + std::to_string(behind) + " bytes";
    }
    return {};
}

// Starts from zeroed bytes, then stores in layers, each over the one before: item 39, the
// readings, the items, the raw bytes. Raw bytes come last so that they win over whatever was
// built.
Logger3Memory::Logger3Memory(const Logger3Settings& s, const std::optional<CalendarDate>& clock)
    : major_(s.major), minor_(s.minor), modelId_(s.modelId), bytes_(kMemorySize, 0) {
    // Item 39 first: on layout 0 it decides where the serial number and the description lie.
    StoreItem(39, s.initialised.value_or(minor_ == 0 ? 0 : 1));
    BuildReadings(s);
    BuildItems(s, YearOffsetFor(s, clock));
    // Raw bytes as far as their region goes.
    const uint32_t header = HeaderBytes();
    // A raw header can also replace item 39; on layout 0, lookups after this follow the new value.
    if (s.header) {
        std::copy_n(s.header->begin(), std::min<size_t>(s.header->size(), header), bytes_.begin());
    }
    if (s.readingsRaw) {
        std::copy_n(s.readingsRaw->begin(), std::min<size_t>(s.readingsRaw->size(), kMemorySize - header),
                    bytes_.begin() + header);
    }
}

// Sets item 12 as a count or as a write position. The status bit that tells which is set later by
// BuildItems, so Readings() gives no right answer for a wrapped memory before that.
void Logger3Memory::BuildReadings(const Logger3Settings& s) {
    const uint32_t header = HeaderBytes();
    const uint32_t capacity = Capacity();
    const std::vector<uint8_t>& readings = s.readings;
    if (!s.wrapPosition) {
        // Oldest first from the header's end; item 12 counts them.
        const size_t count = std::min<size_t>(readings.size(), capacity);
        std::copy_n(readings.begin(), count, bytes_.begin() + header);
        StoreItem(12, count);
        return;
    }
    // A ring of the capacity's bytes holding one reading less: the oldest one byte after the write position,
    // the newest just before it; the byte at the write position holds the one before the oldest. With fewer
    // readings than the ring holds, the newest are placed and the places before them stay 0.
    const uint32_t position = *s.wrapPosition % capacity;
    const size_t held = capacity - 1;
    const size_t count = std::min(readings.size(), held);
    // Index of the oldest reading that fits; the ones before it are surplus.
    const size_t first = readings.size() - count;
    for (size_t i = 0; i < count; ++i) {
        // Skips the unfilled places so that the newest reading ends just before the write
        // position. On layout 0 with position 10 and three readings, held - count is 1996 and the
        // slots are 2007 % 2000 = 7, then 8 and 9.
        const size_t slot = (position + 1 + (held - count) + i) % capacity;
        bytes_[header + slot] = readings[first + i];
    }
    // With 2005 readings on layout 0, `first` is 6, so the byte at the write position takes
    // reading 5, the newest of those dropped.
    if (first > 0) {
        bytes_[header + position] = readings[first - 1];
    }
    StoreItem(12, position);
}

// The offset stored in item 17 must be the one the times are counted from, because readers of the
// memory date them by it. A time outside the counts is stored as 0.
void Logger3Memory::BuildItems(const Logger3Settings& s, uint8_t offset) {
    const auto time = [&](unsigned item, const CalendarDate& date) {
        StoreItem(item, MinuteCount(date, offset).value_or(0));
    };
    StoreItem(17, offset);
    StoreItem(22, s.interval);
    StoreItem(24, s.limit.value_or(static_cast<uint16_t>(Capacity())));
    uint8_t status = s.statusByte.value_or(0);
    // Added to a given status byte, so `wrapPosition` alone is enough to make Wrapped() true.
    if (s.wrapPosition) {
        status |= *StatusBitMask(kStatusWrapped);
    }
    StoreItem(23, status);
    if (s.first) {
        time(33, *s.first);
    }
    // A given last time wins over the one derived from the first.
    if (s.last) {
        time(18, *s.last);
    } else if (s.first) {
        const size_t held = HeldReadings(s);
        const int64_t seconds = CalendarSeconds(*s.first) +
                                static_cast<int64_t>(held > 0 ? held - 1 : 0) * std::max<uint8_t>(1, s.interval) * 60;
        time(18, CalendarDateOf(seconds));
    }
    if (s.serial) {
        StoreItemBytes(31, *s.serial);
    }
    if (s.description) {
        StoreDescription(*s.description);
    }
    // Written even without a password: left at 00 00, the item would read back as the password
    // "0000".
    StoreItemBytes(29, PackedPassword(s.password.value_or(Bytes{})));
    if (s.zoneHalfHours) {
        StoreItem(36, 1);
        StoreItem(37, s.daylight ? 1 : 0);
        // Puts in all six zone bits, sign included, and keeps items 36 and 37 in the top two.
        // UTC+5:30 with daylight set gives C0 | 35 = F5. Byte 51 is part of the header from layout
        // 1 up; on layout 0 it is a reading, and CheckLogger3Settings refuses a zone there.
        bytes_[51] = static_cast<uint8_t>((bytes_[51] & 0xC0) | ZoneBits(*s.zoneHalfHours));
    }
    if (s.sensor) {
        StoreItem(11, *s.sensor);
    }
    // Done in the order given, each with a fresh lookup. On layout 0 a write to item 39 moves
    // items 15, 31 and 32 for the writes after it, while a serial number or description already
    // stored stays where it was.
    for (const Logger3Settings::ItemWrite& write : s.items) {
        if (write.number) {
            StoreItem(write.item, static_cast<uint64_t>(*write.number), write.high);
        } else {
            StoreItemBytes(write.item, write.bytes, write.high);
        }
    }
}

Bytes Logger3Memory::Header() const {
    return Bytes(bytes_.begin(), bytes_.begin() + HeaderBytes());
}

// Calls PlaceOf directly because Place() calls this method and would recurse without end. Passing
// false is harmless, as item 39's place does not depend on the argument, and it has one on every
// layout.
uint8_t Logger3Memory::Initialised() const {
    return static_cast<uint8_t>(ReadItem(bytes_, *PlaceOf(minor_, false, 39)).value_or(0));
}

// Item 39 is read from the bytes on each call, so a change made through Image() takes effect at
// once.
std::optional<ItemPlace> Logger3Memory::Place(unsigned item, bool high) const {
    return PlaceOf(minor_, Initialised() != 0, item, high);
}

std::optional<uint64_t> Logger3Memory::ItemValue(unsigned item, bool high) const {
    const std::optional<ItemPlace> place = Place(item, high);
    if (!place) {
        return std::nullopt;
    }
    // The bytes 34 and 12 read as 0x234; the upper nibble of the second byte is not part of the
    // value.
    if (item == 35 && minor_ != 0) {
        // Twelve bits, the low byte first and bits 8-11 in the next byte's low nibble.
        return bytes_[49] | (bytes_[50] & 0x0Fu) << 8;
    }
    return ReadItem(bytes_, *place);
}

bool Logger3Memory::StoreItem(unsigned item, uint64_t value, bool high) {
    const std::optional<ItemPlace> place = Place(item, high);
    // A 64-bit number cannot fill a place longer than 8 bytes, so items 10, 15 and 21 are refused
    // here; StoreItemBytes takes them.
    if (!place || place->length > 8) {
        return false;
    }
    if (item == 35 && minor_ != 0) {
        bytes_[49] = static_cast<uint8_t>(value);
        // Keeps the high nibble of byte 50 and drops value bits above the twelfth.
        bytes_[50] = static_cast<uint8_t>((bytes_[50] & 0xF0) | (value >> 8 & 0x0F));
        return true;
    }
    return WriteItem(bytes_, *place, value);
}

// Copies whole bytes from the item's address without applying its mask or length; the end of the
// memory is the one limit. Callers must therefore keep to the item's size and expect neighbouring
// bit fields in the same byte to be replaced.
bool Logger3Memory::StoreItemBytes(unsigned item, std::span<const uint8_t> data, bool high) {
    const std::optional<ItemPlace> place = Place(item, high);
    if (!place) {
        return false;
    }
    // Capping the address at the memory's size keeps the unsigned subtraction from wrapping round.
    const size_t room = bytes_.size() - std::min<size_t>(place->address, bytes_.size());
    const size_t count = std::min<size_t>(data.size(), room);
    std::copy_n(data.begin(), count, bytes_.begin() + place->address);
    return true;
}

// Place() serves here as a test that the layout has the item; the byte positions are written out
// below, and Description() must mirror them.
bool Logger3Memory::StoreDescription(std::span<const uint8_t> text) {
    if (!Place(15)) {
        return false;
    }
    const size_t length = std::min<size_t>(text.size(), 16);
    Bytes padded(text.begin(), text.begin() + static_cast<ptrdiff_t>(length));
    // The zeros clear what a longer earlier text left behind and mark the end for Description().
    padded.resize(16, 0);
    if (minor_ != 0) {
        // Reversed from the field's start: the text's last byte at byte 0, its first at byte length - 1, then
        // zeros.
        std::fill_n(bytes_.begin(), 16, uint8_t{0});
        // On layouts 1 and 2 the text "ABC" is stored as C, B, A and thirteen zeros.
        std::reverse_copy(padded.begin(), padded.begin() + static_cast<ptrdiff_t>(length), bytes_.begin());
    } else if (Initialised() != 0) {
        // The first 12 bytes at 32-43, the last four reversed at 0-3 (byte 3 holds the 13th).
        std::copy_n(padded.begin(), 12, bytes_.begin() + 32);
        // The text is split because the serial number takes bytes 44-47 once item 39 is set, which
        // frees bytes 0-3 for the last four characters.
        for (size_t i = 0; i < 4; ++i) {
            bytes_[3 - i] = padded[12 + i];
        }
    } else {
        std::copy(padded.begin(), padded.end(), bytes_.begin() + 32);
    }
    return true;
}

std::string Logger3Memory::Description() const {
    if (!Place(15)) {
        return {};
    }
    if (minor_ != 0) {
        // Up to the first zero from the field's start, reversed.
        const auto end = std::find(bytes_.begin(), bytes_.begin() + 16, uint8_t{0});
        // Walks from just before the zero down to byte 0, so C, B, A reads as "ABC". A zero in
        // byte 0 gives an empty text, and a field without a zero gives all 16 bytes.
        return std::string(std::make_reverse_iterator(end), bytes_.rend());
    }
    // The split parts are put back in text order first, since the ending zero can lie in either of
    // them.
    Bytes field(16);
    if (Initialised() != 0) {
        std::copy_n(bytes_.begin() + 32, 12, field.begin());
        for (size_t i = 0; i < 4; ++i) {
            field[12 + i] = bytes_[3 - i];
        }
    } else {
        std::copy_n(bytes_.begin() + 32, 16, field.begin());
    }
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

std::string Logger3Memory::SerialNumber() const {
    // Item 31 has a place on every layout, so the optional can be dereferenced; the same holds for
    // item 29 in Password().
    const ItemPlace place = *Place(31);
    return SerialText(std::span(bytes_).subspan(place.address, 4), minor_);
}

std::optional<std::string> Logger3Memory::Password() const {
    const ItemPlace place = *Place(29);
    return PasswordDigits(std::span(bytes_).subspan(place.address, 2));
}

std::optional<int> Logger3Memory::ZoneHalfHours() const {
    // Also covers layout 0, which has no item 36, so byte 51, a reading there, is not taken for a
    // zone.
    if (ItemValue(36).value_or(0) == 0) {
        return std::nullopt;
    }
    const uint8_t bits = bytes_[51] & 0x3F;
    // Undoes ZoneBits: 0x35 has the sign bit set and 21 in the low bits, giving 21 - 32 = -11.
    return (bits & 0x20) ? int{bits & 0x1F} - 32 : int{bits};
}

// An id without a mask reads as false, the same as a clear bit.
bool Logger3Memory::StatusBit(unsigned id, bool flag) const {
    const std::optional<uint8_t> mask = StatusBitMask(id, flag);
    return mask && (ItemValue(23).value_or(0) & *mask) != 0;
}

uint8_t Logger3Memory::YearOffset() const {
    return static_cast<uint8_t>(ItemValue(17).value_or(0));
}

// Item 12 is a count while the wrapped bit is clear and a write position once it is set. A count
// above the capacity is cut to it.
std::vector<uint8_t> Logger3Memory::Readings() const {
    const uint32_t header = HeaderBytes();
    const uint32_t capacity = Capacity();
    const uint32_t stored = static_cast<uint32_t>(ItemValue(12).value_or(0));
    std::vector<uint8_t> readings;
    if (!Wrapped()) {
        const uint32_t count = std::min(stored, capacity);
        readings.assign(bytes_.begin() + header, bytes_.begin() + header + count);
        return readings;
    }
    // Such a position is outside the ring, so there is no oldest reading to start from, and the
    // result is empty.
    if (stored >= capacity) {
        return readings;
    }
    // Starts at 1 to leave out the byte at the write position. On layout 1 with position 1987, the
    // oldest reading is at slot 1988 % 1988 = 0. Places never filled come back as zeros.
    for (uint32_t i = 1; i < capacity; ++i) {
        readings.push_back(bytes_[header + (stored + i) % capacity]);
    }
    return readings;
}

Bytes StatusPayload(const Logger3Memory& memory, int64_t clockSeconds, uint32_t startMinutes, uint8_t statusBits,
                    std::array<uint8_t, 2> rawValues) {
    const int64_t seconds = clockSeconds - EpochSeconds(memory.YearOffset());
    // Rounds down for a clock before the epoch too, so the seconds byte stays 0 to 59: one second
    // before gives minute -1 and second 59.
    const int64_t minutes = seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
    // Keeps the low 24 bits, so minute -1 goes out as FF FF FF and a count past the largest starts
    // again from 0.
    const uint32_t count = static_cast<uint32_t>(minutes) & (kMinuteCounts - 1);
    return {0xA0,
            static_cast<uint8_t>(seconds - minutes * 60),
            static_cast<uint8_t>(count >> 16),
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count),
            static_cast<uint8_t>(startMinutes >> 16),
            static_cast<uint8_t>(startMinutes >> 8),
            static_cast<uint8_t>(startMinutes),
            0,
            static_cast<uint8_t>(memory.Major() << 4 | (memory.Minor() & 0x0F)),
            static_cast<uint8_t>(memory.ModelId() << 4 | (statusBits & 0x0F)),
            rawValues[0],
            rawValues[1]};
}

} // namespace kx::tools::logger3
