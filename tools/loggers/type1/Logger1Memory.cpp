/*
 * Builds the byte image of a logger's memory from a scenario and reads and writes it by item
 * number. PlaceOf turns an item into an offset, length and bit mask for one generation, revision,
 * model and channel; AddressOf makes that an address in the image, and the item readers and
 * writers go through both. The constructor fills the readings, then the items with their sums,
 * then lays the raw areas on top. An item without a place is not stored and the call returns
 * false, so BuildItems can offer settings that some generations lack.
 */
#include "tools/loggers/type1/Logger1Memory.h"

#include "platform/WallClock.h"

#include <algorithm>

namespace kx::tools::logger1 {

bool IsGeneration(unsigned generation) {
    return generation == 1 || generation == 2 || generation == 3 || generation == 4 || generation == 9;
}

// The readings start right after this area, so its size is also the offset of the first row.
uint32_t ConfigAreaSize(uint8_t generation) {
    return generation == 1 || generation == 9 ? 48 : 96;
}

// The top four bits of the word choose the size, and the next four do so when the top ones are
// zero. 0x0F00 gives 4096; 0x0700 gives 2048 for generations 1 and 9 and 4096 for the others. 0
// means that the word names no size.
uint32_t MemorySizeOf(uint16_t word, uint8_t generation) {
    const unsigned high = word >> 12 & 0x0F;
    const unsigned middle = word >> 8 & 0x0F;
    if (high == 0) {
        if (middle == 3 || middle == 5 || middle == 7) {
            return generation == 1 || generation == 9 ? 2048 : 4096;
        }
        return middle == 11 || middle == 13 || middle == 15 ? 4096 : 0;
    }
    switch (high) {
    case 1:
        return 8192;
    case 3:
        return 16384;
    case 7:
        return 32768;
    case 9:
        return 40960;
    case 11:
        return 49152;
    default:
        return 0;
    }
}

bool HasDataArea(const Identity& id) {
    return (id.generation == 2 && id.revision != 0) || (id.generation == 3 && id.revision > 1) || id.generation == 4;
}

// The data area is the last kDataAreaSize bytes of the memory. The word is also the length of the
// readings area, so 0, for no data area, comes back when the readings would run into it. With word
// 0x0F00 the readings end at 96 + 3840 = 3936, which leaves 160 bytes of 4096.
uint32_t DataAreaStart(const Identity& id, uint16_t word) {
    const uint32_t size = MemorySizeOf(word, id.generation);
    if (!HasDataArea(id) || size == 0 || word == 0) {
        return 0;
    }
    const uint32_t start = size - kDataAreaSize;
    return start < ConfigAreaSize(id.generation) + word ? 0 : start;
}

uint32_t PageSize(uint8_t generation) {
    return generation == 1 || generation == 9 ? 16 : 32;
}

// Both limits stay below the page size of the same generation: 9 against 16 or 32, and 16 against
// 32.
uint32_t WriteMost(const Identity& id) {
    if (id.generation == 1 || id.generation == 9 || ((id.generation == 2 || id.generation == 3) && id.revision == 0)) {
        return 9;
    }
    return 16;
}

// For generations 2 to 4 these are the same tests as in HasDataArea, because their alarm items lie
// in the data area. Generation 1 keeps its own in the configuration area.
bool HasAlarmItems(const Identity& id) {
    switch (id.generation) {
    case 1:
    case 2:
        return id.revision != 0;
    case 3:
        return id.revision > 1;
    case 4:
        return true;
    default:
        return false;
    }
}

// These loggers store times in four bytes, seconds first, instead of three. The longer layout also
// moves items nearby, which is why PlaceOf tests the same revisions again for items 12, 13, 55, 57
// and 60.
bool HasSecondsByte(const Identity& id) {
    return (id.generation == 2 && id.revision > 3) || (id.generation == 3 && id.revision > 2) || id.generation == 9;
}

uint8_t ChannelCount(uint8_t generation) {
    return generation == 1 ? 1 : 2;
}

namespace {

// Whether the logger takes option 1 through item 47's own bit (the start command's option bits otherwise).
bool HasOption1Bit(const Identity& id) {
    bool option1 = false;
    switch (id.generation) {
    case 1:
    case 3:
        option1 = id.revision != 0;
        break;
    case 2:
        option1 = id.revision >= 2 || (id.revision == 1 && id.modelId >= 3);
        break;
    case 4:
        option1 = true;
        break;
    default:
        break;
    }
    // Generation 2, revision 1, model 3 has option 1 and no seconds byte, so item 47 has no place
    // there. From revision 4 on the seconds byte brings it back.
    return !option1 || HasSecondsByte(id);
}

// C and CBits count the offset from the start of the memory, D and DBits from the start of the
// data area. A mask of 0xFF marks an item of whole bytes; another mask marks bits within one byte.
ItemPlace C(uint32_t offset, uint32_t length = 1) {
    return {false, offset, length, 0xFF, false};
}
ItemPlace CBits(uint32_t offset, uint8_t mask, bool inverted = false) {
    return {false, offset, 1, mask, inverted};
}
ItemPlace D(uint32_t offset, uint32_t length = 1) {
    return {true, offset, length, 0xFF, false};
}
ItemPlace DBits(uint32_t offset, uint8_t mask) {
    return {true, offset, 1, mask, false};
}

// The two places of a per-channel item.
uint32_t Pick(unsigned channel, uint32_t first, uint32_t second) {
    return channel == 0 ? first : second;
}

} // namespace

// The logger's item table: item id to place, by generation, revision, model id and channel.
std::optional<ItemPlace> PlaceOf(const Identity& id, unsigned item, unsigned channel) {
    const uint8_t g = id.generation;
    const uint8_t rev = id.revision;
    // With channels above 1 turned away here, the cases below can treat a channel that is not 0 as
    // the second one.
    if (!IsGeneration(g) || channel > 1) {
        return std::nullopt;
    }
    const bool g1 = g == 1;
    const bool g9 = g == 9;
    const bool mid = !g1 && !g9; // generations 2, 3, 4
    const bool data = HasDataArea(id);
    // Tested once for items 2 to 9, so a generation 1 logger that gets past this has a revision
    // other than 0 and the cases below need not ask again.
    if (item >= 2 && item <= 9 && !HasAlarmItems(id)) {
        return std::nullopt;
    }
    // Two channels share one byte in items 12 and 39: the first has the low half, the second the
    // high half.
    const uint8_t nibble = channel == 0 ? 0x0F : 0xF0;
    switch (item) {
    case 0:
        return mid ? std::optional(CBits(23, 16)) : std::nullopt;
    case 1:
        return g == 2 ? std::optional(CBits(Pick(channel, 70, 77), 128)) : std::nullopt;
    case 2:
    case 4:
    case 6:
    case 9: {
        // Both tables are indexed by the item number itself; the zeros fill the numbers that other
        // cases handle. Item 2 is bit 3 of byte 17 in generation 1 and bit 5 of the channel's byte
        // in the data area.
        static constexpr uint8_t kGen1[] = {0, 0, 8, 0, 4, 0, 1, 0, 0, 2};
        static constexpr uint8_t kData[] = {0, 0, 32, 0, 16, 0, 4, 0, 0, 8};
        if (g1) {
            return CBits(17, kGen1[item]);
        }
        return mid && data ? std::optional(DBits(Pick(channel, 7, 11), kData[item])) : std::nullopt;
    }
    case 3:
        if (g1) {
            // The high half of the byte whose low bits are the four flags above, so a store must
            // go through the mask to keep them.
            return CBits(17, 240);
        }
        return mid && data ? std::optional(DBits(12 + channel, 240)) : std::nullopt;
    case 5:
        if (g1) {
            return C(19);
        }
        return mid && data ? std::optional(D(Pick(channel, 15, 17))) : std::nullopt;
    case 7:
        return g1 && rev != 0 ? std::optional(CBits(23, 128, true)) : std::nullopt;
    case 8:
        if (g1) {
            return C(18);
        }
        return mid && data ? std::optional(D(Pick(channel, 14, 16))) : std::nullopt;
    case 11:
        return mid ? std::optional(C(64)) : std::nullopt;
    case 12: {
        uint32_t at = 16;
        if (g9) {
            at = 20;
        } else if (g == 2) {
            at = rev < 4 ? 16 : 19;
        } else if (g == 3) {
            at = rev > 2 ? 19 : 16;
        }
        // The three places follow the time layout: 16 with three-byte times, 19 with the seconds
        // byte in generations 2 and 3, and 20 in generation 9.
        return CBits(at, nibble);
    }
    case 13: {
        uint32_t at = 7;
        if (g9) {
            at = 9;
        } else if (g == 2) {
            at = rev < 4 ? 7 : 8;
        } else if (g == 3) {
            at = rev > 2 ? 8 : 7;
        }
        return C(at, 2);
    }
    case 14:
        return C(g9 ? 22 : 21, 2);
    case 15:
        return CBits(g9 ? 24 : 23, 64);
    case 16:
        // 16 bytes from 32 end exactly at the 48-byte configuration area of generations 1 and 9;
        // the others have room for 24.
        return C(32, mid ? 24 : 16);
    case 17:
        return mid && data && !(g == 3 && rev <= 2) ? std::optional(DBits(Pick(channel, 7, 11), 2)) : std::nullopt;
    case 18:
    case 19:
    case 20:
    case 21: {
        static constexpr uint8_t kMasks[] = {4, 32, 1, 8};
        return mid && data ? std::optional(DBits(3, kMasks[item - 18])) : std::nullopt;
    }
    case 22:
    case 25:
        return (g == 2 || g == 4) && data ? std::optional(DBits(3, item == 22 ? 2 : 128)) : std::nullopt;
    case 23:
        return (g == 2 || g == 4 || (g == 3 && rev > 2)) && data ? std::optional(DBits(3, 16)) : std::nullopt;
    case 24:
        // Item 51 uses this same bit. The two tests exclude each other, so one logger has at most
        // one of the items there.
        return g == 2 && data && (rev < 2 || (rev == 2 && id.modelId == 0)) ? std::optional(DBits(3, 64))
                                                                            : std::nullopt;
    case 26:
        return mid && data && !(g == 3 && channel != 0) ? std::optional(DBits(Pick(channel, 7, 11), 128))
                                                        : std::nullopt;
    case 27:
    case 29:
    case 32:
        if (!mid || !data || g == 3) {
            return std::nullopt;
        }
        // Three fields of one byte: item 29 is bits 0-2, item 27 bits 3-4 and item 32 bit 6. The
        // value 3 in item 27 is stored as 0x18.
        return DBits(Pick(channel, 6, 10), item == 27 ? 24 : item == 29 ? 7 : 64);
    case 28:
    case 30:
        return mid && data ? std::optional(DBits(Pick(channel, 6, 10), item == 28 ? 128 : 32)) : std::nullopt;
    case 31:
    case 33:
        return mid && data && g != 3 ? std::optional(DBits(Pick(channel, 7, 11), item == 31 ? 1 : 64)) : std::nullopt;
    case 34:
        return mid && data && g != 3 ? std::optional(D(Pick(channel, 18, 20), 2)) : std::nullopt;
    case 35:
    case 36: {
        if (!mid) {
            return std::nullopt;
        }
        // Generation 4 has one such byte, so both channels name the same place and the later store
        // wins.
        const uint32_t at = g == 4 ? 76 : Pick(channel, 69, 76);
        return CBits(at, item == 35 ? 240 : 15);
    }
    case 37:
        // The settings record, bytes 64 to 95, which runs to the end of the configuration area.
        // Many items below lie inside it, so a change to one of them changes SettingsSum.
        return mid ? std::optional(C(64, 32)) : std::nullopt;
    case 38:
        // The record's sum sits just before the record, so storing it does not change what it
        // sums.
        return mid ? std::optional(C(63)) : std::nullopt;
    case 39:
        return mid ? std::optional(CBits(64, nibble)) : std::nullopt;
    case 40:
        return mid ? std::optional(C(Pick(channel, 67, 74), 2)) : std::nullopt;
    case 41:
        return C(g9 ? 21 : 20);
    case 42:
    case 43:
        return g == 3 && rev > 2 ? std::optional(CBits(23, item == 42 ? 128 : 16)) : std::nullopt;
    case 44:
        // Bytes 64 to 71; the two 12-byte tables of item 45 follow at 72 and 84 and fill the
        // record.
        return g == 3 ? std::optional(C(64, 8)) : std::nullopt;
    case 45:
        return g == 3 ? std::optional(C(Pick(channel, 72, 84), 12)) : std::nullopt;
    case 47:
        return HasOption1Bit(id) ? std::optional(CBits(4, 1)) : std::nullopt;
    case 48:
    case 80: {
        const bool seconds = HasSecondsByte(id);
        const uint32_t plain = item == 48 ? 9 : 13;
        if (g9) {
            return C(item == 48 ? 11 : 16, 4);
        }
        // In generation 2, revision 4, item 48 takes bytes 10-13, item 57 byte 14 and item 80
        // bytes 15-18. With three-byte times they are at 9-11, 12 and 13-15.
        return seconds ? C(item == 48 ? 10 : 15, 4) : C(plain, 3);
    }
    case 49:
    case 50:
        if (g9 || (g1 && rev == 1)) {
            return std::nullopt;
        }
        return CBits(26, item == 49 ? 127 : 128);
    case 51:
        if ((g == 2 && (rev > 2 || (rev == 2 && id.modelId != 0))) || g == 4) {
            return data ? std::optional(DBits(3, 64)) : std::nullopt;
        }
        return std::nullopt;
    case 52:
        // Bytes 17 to 19 are free for this item only where no alarm items of generation 1 use them
        // and item 12 has not moved to 19.
        if ((g1 && rev == 0) || (g == 2 && rev <= 3) || (g == 3 && rev <= 2) || g == 4) {
            return C(17, 3);
        }
        return std::nullopt;
    case 54:
    case 56:
        return g9 ? std::optional(C(item == 54 ? 7 : 8)) : std::nullopt;
    case 55: {
        uint32_t at = 4;
        if (g == 2) {
            at = rev > 3 ? 5 : 4;
        } else if (g == 3) {
            at = rev > 2 ? 5 : 4;
        }
        return C(at);
    }
    case 57: {
        uint32_t at = 12;
        if (g9) {
            at = 15;
        } else if (g == 2) {
            at = rev < 4 ? 12 : 14;
        } else if (g == 3) {
            at = rev > 2 ? 14 : 12;
        }
        return C(at);
    }
    case 59:
        return mid && data ? std::optional(D(Pick(channel, 4, 8), 2)) : std::nullopt;
    case 60: {
        uint32_t at = 5;
        if (g == 2) {
            at = rev < 4 ? 5 : 6;
        } else if (g == 3) {
            at = rev > 2 ? 6 : 5;
        }
        return C(at, 2);
    }
    case 61:
        return mid ? std::optional(C(61, 2)) : std::nullopt;
    case 62:
    case 63:
    case 81: {
        const uint32_t first = item == 62 ? 27 : item == 63 ? 29 : 31;
        const uint32_t second = item == 62 ? 56 : item == 63 ? 58 : 60;
        const uint32_t length = item == 81 ? 1 : 2;
        // Generation 9 keeps one set of limits and gives it to the second channel, while
        // generation 1 gives its one set to the first. The others have a second set at bytes 56 to
        // 60.
        if (g9) {
            return channel == 1 ? std::optional(C(first, length)) : std::nullopt;
        }
        if (g1) {
            return channel == 0 ? std::optional(C(first, length)) : std::nullopt;
        }
        return C(Pick(channel, first, second), length);
    }
    case 64:
        return g == 2 || g == 4 ? std::optional(CBits(23, 128)) : std::nullopt;
    case 66:
        return C(g9 ? 25 : 24, 2);
    case 67:
        return g9 ? std::optional(CBits(24, 16)) : std::nullopt;
    case 68:
    case 79:
        // One byte of flags shared with items 15, 76 and 87; their masks 64, 32, 8, 4 and 3 do not
        // overlap.
        return CBits(g9 ? 24 : 23, item == 68 ? 32 : 8);
    case 76:
        return g1 ? std::nullopt : std::optional(CBits(g9 ? 24 : 23, 4));
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
    case 75: {
        // These lie over the places of items 40 and 88, so the kind of the channel decides in
        // BuildItems which of the two sets is filled.
        if (g != 4) {
            return std::nullopt;
        }
        switch (item) {
        case 69:
            return C(68, 2);
        case 70:
            return C(66, 2);
        case 71:
            return C(65);
        case 72:
            return C(74, 2);
        case 73:
            return C(72, 2);
        default:
            return C(70);
        }
    }
    case 77:
        return C(0, 4);
    case 78:
        // The top bit of the first byte of item 77. SerialBytes puts at most 99 there, so it
        // leaves this bit clear.
        return CBits(0, 128);
    case 82:
        if (g == 2) {
            return C(Pick(channel, 71, 78));
        }
        return g == 4 && channel == 1 ? std::optional(C(71)) : std::nullopt;
    case 83:
    case 84:
    case 85:
        return g == 2 ? std::optional(CBits(Pick(channel, 70, 77), item == 83   ? 15
                                                                   : item == 84 ? 64
                                                                                : 128))
                      : std::nullopt;
    case 86:
        // Generation 3 has no channel texts: its point tables (item 45) fill bytes 72 to 95.
        if (g == 2) {
            return C(Pick(channel, 79, 84), 5);
        }
        return g == 4 ? std::optional(C(77, 5)) : std::nullopt;
    case 87:
        return CBits(g9 ? 24 : 23, 3);
    case 88:
        return mid ? std::optional(C(Pick(channel, 65, 72), 2)) : std::nullopt;
    default:
        return std::nullopt; // 10, 46 and 53 are whole areas; 58, 65, 74 and above 88 have no place
    }
}

int64_t EpochSeconds(uint8_t yearOffset) {
    // An offset of 10 puts minute 0 at 1 January 2000.
    return CalendarSeconds({1990 + yearOffset, 1, 1, 0, 0, 0});
}

std::optional<uint32_t> MinuteCount(const CalendarDate& date, uint8_t yearOffset) {
    const int64_t seconds = CalendarSeconds(date) - EpochSeconds(yearOffset);
    // Three bytes hold a little under 32 years of minutes. A date before the epoch or past that
    // range has no count.
    if (seconds < 0 || seconds / 60 >= (int64_t{1} << 24)) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(seconds / 60);
}

// Takes ASCII digits, two to a byte, and fills unused halves with 0xF: the digits 1, 2, 3 give
// 0x12 0x3F, and no digits give 0xFF 0xFF. Digits after the fourth are left out.
Bytes PackedPassword(const Bytes& digits) {
    Bytes packed{0xFF, 0xFF};
    for (size_t i = 0; i < 2; ++i) {
        const auto digit = [&](size_t at) -> uint8_t {
            return at < digits.size() ? static_cast<uint8_t>(digits[at] - '0') : 0x0F;
        };
        packed[i] = static_cast<uint8_t>(digit(2 * i) << 4 | digit(2 * i + 1));
        if (2 * i + 2 > digits.size()) {
            break;
        }
    }
    return packed;
}

// Takes the form 12AB-3CD and gives 12, 0xAB, 0x03, 0xCD: the first two characters are decimal and
// the rest hexadecimal. Lower-case letters and other lengths give nothing.
std::optional<Bytes> SerialBytes(const Bytes& text) {
    const auto hex = [](uint8_t c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    if (text.size() != 8 || text[4] != '-') {
        return std::nullopt;
    }
    for (const size_t at : {0, 1}) {
        if (text[at] < '0' || text[at] > '9') {
            return std::nullopt;
        }
    }
    for (const size_t at : {2, 3, 5, 6, 7}) {
        if (hex(text[at]) < 0) {
            return std::nullopt;
        }
    }
    return Bytes{static_cast<uint8_t>((text[0] - '0') * 10 + (text[1] - '0')),
                 static_cast<uint8_t>(hex(text[2]) << 4 | hex(text[3])), static_cast<uint8_t>(hex(text[5])),
                 static_cast<uint8_t>(hex(text[6]) << 4 | hex(text[7]))};
}

uint16_t MemoryWordOf(const Logger1Scenario& s) {
    // Generations 1 and 9 have a fixed size, so a memory word in the scenario is ignored for them.
    if (s.generation == 1 || s.generation == 9) {
        return kSmallMemoryWord;
    }
    return s.memoryWord.value_or(0x0F00);
}

uint8_t OptionByteOf(const Logger1Scenario& s) {
    // Bits 0 and 1 say that the first and second channels are logged, and bit 3 that the readings
    // have wrapped. A scenario with a second channel and a wrap position gives 0x0B, except in
    // generation 1. The wrap bit is added to a given option byte too.
    uint8_t option = 0x01;
    if (s.optionByte) {
        option = *s.optionByte;
    } else if (s.generation != 1 && s.channels.count(1)) {
        option |= 0x02;
    }
    if (s.wrapPosition) {
        option |= 0x08;
    }
    return option;
}

RowLayout RowLayoutOf(const Logger1Scenario& s) {
    const uint8_t option = OptionByteOf(s);
    RowLayout layout;
    // The first channel is also taken when neither channel bit is set, so a row has at least one
    // byte and can be divided by.
    const bool first = s.generation == 1 || (option & 0x01) != 0 || (option & 0x02) == 0;
    const bool second = s.generation != 1 && (option & 0x02) != 0;
    if (first) {
        layout.counters.push_back(false);
    }
    if (second) {
        const auto channel = s.channels.find(1);
        layout.counters.push_back(channel != s.channels.end() && channel->second.kind == ChannelSetting::Kind::Counter);
    }
    // A first channel with a counter as the second makes rows of 1 + 2 = 3 bytes.
    layout.bytes = 0;
    for (const bool counter : layout.counters) {
        layout.bytes += counter ? 2 : 1;
    }
    return layout;
}

uint8_t YearOffsetOf(const Logger1Scenario& s) {
    if (s.yearOffset) {
        return *s.yearOffset;
    }
    // Counts from 1990 when every time the scenario sets (and the clock, the computer's when none is given) fits
    // them, else from 1 January of the earliest year among them.
    std::vector<CalendarDate> dates;
    if (s.clock) {
        dates.push_back(*s.clock);
    } else {
        // The clock starts at the computer's time.
        platform::CalendarTime now;
        // When the time cannot be had, the clock has no say in the choice and the other dates
        // decide.
        if (platform::UtcTime(now)) {
            dates.push_back({now.year, now.month, now.day, now.hour, now.minute, now.second});
        }
    }
    for (const auto& date : {s.start, s.newest}) {
        if (date) {
            dates.push_back(*date);
        }
    }
    int earliest = 9999;
    bool fits = true;
    for (const CalendarDate& date : dates) {
        // One date that does not fit moves the epoch for them all. A start in 2024 is past the
        // range from 1990, so with no earlier date the offset becomes 34.
        fits = fits && MinuteCount(date, 0).has_value();
        earliest = std::min(earliest, date.year);
    }
    if (fits) {
        return 0;
    }
    return static_cast<uint8_t>(std::clamp(earliest - 1990, 0, 255));
}

uint32_t IntervalSecondsOf(const Logger1Scenario& s) {
    // A count of 0 is taken as 1, so readings stay some time apart. A count of 5 means 300
    // seconds, or 5 when option bit 2 is set and the logger keeps seconds.
    const uint32_t count = std::max<uint32_t>(1, s.interval.value_or(1));
    const Identity id{s.generation, s.revision, s.modelId};
    const bool seconds = HasSecondsByte(id) && (OptionByteOf(s) & 0x04) != 0;
    return count * (seconds ? 1 : 60);
}

namespace {

uint8_t LowestBit(uint8_t mask) {
    uint8_t shift = 0;
    // Gives how far a value moves to fit under the mask: 24 gives 3 and 240 gives 4.
    while (shift < 8 && ((mask >> shift) & 1) == 0) {
        ++shift;
    }
    return shift;
}

} // namespace

Logger1Memory::Logger1Memory(const Logger1Scenario& scenario)
    : identity_{scenario.generation, scenario.revision, scenario.modelId}, word_(MemoryWordOf(scenario)) {
    uint32_t size = MemorySizeOf(word_, identity_.generation);
    if (size == 0) {
        size = 4096; // a word that names no size: the logger still has its memory
    }
    // Must be set before the items are built, since AddressOf needs it for places in the data
    // area.
    dataStart_ = DataAreaStart(identity_, word_);
    bytes_.assign(size, 0);
    rowBytes_ = RowLayoutOf(scenario).bytes;
    BuildReadings(scenario);
    BuildItems(scenario);
    // Raw areas last: 1 the memory after the configuration area, 3 the configuration area, 4 the data area.
    const uint32_t config = ConfigAreaSize(identity_.generation);
    for (const auto& [area, raw] : scenario.rawAreas) {
        uint32_t from = 0;
        uint32_t length = 0;
        if (area == 1) {
            from = config;
            length = size - config;
        } else if (area == 3) {
            length = config;
        } else if (area == 4 && dataStart_ != 0) {
            from = dataStart_;
            length = kDataAreaSize;
        }
        // An area number without a place here keeps length 0 and copies nothing, and bytes past
        // the area's length are cut. The sums are not worked out again afterwards, so raw bytes
        // stay as given.
        std::copy_n(raw.begin(), std::min<size_t>(raw.size(), length), bytes_.begin() + from);
    }
}

std::optional<uint32_t> Logger1Memory::AddressOf(const ItemPlace& place) const {
    uint32_t address = place.offset;
    if (place.dataArea) {
        if (dataStart_ == 0) {
            return std::nullopt;
        }
        address += dataStart_;
    }
    // The one bounds check for the item methods: they index the image freely once an address has
    // come back.
    if (address + place.length > bytes_.size()) {
        return std::nullopt;
    }
    return address;
}

std::optional<Bytes> Logger1Memory::ItemBytes(unsigned item, unsigned channel) const {
    const std::optional<ItemPlace> place = PlaceOf(identity_, item, channel);
    const std::optional<uint32_t> address = place ? AddressOf(*place) : std::nullopt;
    if (!address) {
        return std::nullopt;
    }
    return Bytes(bytes_.begin() + *address, bytes_.begin() + *address + place->length);
}

std::optional<uint64_t> Logger1Memory::ItemValue(unsigned item, unsigned channel) const {
    const std::optional<ItemPlace> place = PlaceOf(identity_, item, channel);
    const std::optional<Bytes> bytes = ItemBytes(item, channel);
    if (!bytes) {
        return std::nullopt;
    }
    if (place->mask != 0xFF) {
        // For item 12 of the second channel, mask 0xF0, the byte 0x5F reads as 5.
        return ((*bytes)[0] & place->mask) >> LowestBit(place->mask);
    }
    // High byte first. An item longer than eight bytes gives the value of its last eight.
    uint64_t value = 0;
    for (const uint8_t byte : *bytes) {
        value = value << 8 | byte;
    }
    return value;
}

bool Logger1Memory::StoreItem(unsigned item, unsigned channel, uint64_t value) {
    const std::optional<ItemPlace> place = PlaceOf(identity_, item, channel);
    const std::optional<uint32_t> address = place ? AddressOf(*place) : std::nullopt;
    if (!address) {
        return false;
    }
    if (place->mask != 0xFF) {
        uint8_t& byte = bytes_[*address];
        // Keeps the bits of the neighbouring items and cuts a value too wide for the mask: 5 under
        // mask 0xF0 turns 0x0F into 0x5F.
        byte = static_cast<uint8_t>((byte & ~place->mask) | ((value << LowestBit(place->mask)) & place->mask));
        return true;
    }
    for (uint32_t i = 0; i < place->length; ++i) {
        const uint32_t shift = 8 * (place->length - 1 - i);
        // In an item longer than eight bytes the leading ones become zero; shifting a 64-bit value
        // by 64 or more is undefined in C++.
        bytes_[*address + i] = shift < 64 ? static_cast<uint8_t>(value >> shift) : 0;
    }
    return true;
}

bool Logger1Memory::StoreItemBytes(unsigned item, unsigned channel, std::span<const uint8_t> bytes) {
    const std::optional<ItemPlace> place = PlaceOf(identity_, item, channel);
    const std::optional<uint32_t> address = place ? AddressOf(*place) : std::nullopt;
    if (!address) {
        return false;
    }
    // Bytes past the item's length are cut, and a shorter run leaves the rest of the item
    // unchanged.
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), place->length), bytes_.begin() + *address);
    return true;
}

bool Logger1Memory::StoreTime(unsigned item, uint8_t seconds, uint32_t minutes) {
    const std::optional<ItemPlace> place = PlaceOf(identity_, item, 0);
    if (!place) {
        return false;
    }
    const uint64_t count = minutes & 0xFFFFFF;
    // With a four-byte place, 30 seconds and minute 5 are stored as 1E 00 00 05. A three-byte
    // place drops the seconds.
    return StoreItem(item, 0, place->length == 4 ? uint64_t{seconds} << 24 | count : count);
}

uint32_t Logger1Memory::TimeMinutes(unsigned item) const {
    // The mask takes the seconds off a four-byte time, so callers get the minute count in either
    // layout; an item without a place counts as 0.
    return static_cast<uint32_t>(ItemValue(item, 0).value_or(0) & 0xFFFFFF);
}

std::optional<uint8_t> Logger1Memory::SettingsSum() const {
    const std::optional<Bytes> record = ItemBytes(37, 0);
    if (!record) {
        return std::nullopt;
    }
    unsigned sum = 0;
    for (const uint8_t byte : *record) {
        sum += byte;
    }
    // The low eight bits of the sum: a total of 0x1F0 gives 0xF0.
    return static_cast<uint8_t>(sum);
}

std::optional<uint8_t> Logger1Memory::DataRecordSum() const {
    if (dataStart_ == 0) {
        return std::nullopt;
    }
    unsigned sum = 0;
    // Bytes 0 to 17 of the data area; BuildItems stores the result in byte 18, outside the sum.
    for (uint32_t i = 0; i < 18; ++i) {
        sum += bytes_[dataStart_ + i];
    }
    return static_cast<uint8_t>(sum);
}

// The readings area: rows of the logged channels (one byte each, two for a counter, high byte first) from the
// end of the configuration area. Unwrapped they follow one another up to the area's end. Wrapped, the area is
// a ring of the memory word's bytes: reading 0, the oldest, starts a row after the write position and the rows
// follow it around the ring; the row at the write position (the one the logger writes next) holds the row
// before reading 0 when the scenario has one.
void Logger1Memory::BuildReadings(const Logger1Scenario& s) {
    const RowLayout layout = RowLayoutOf(s);
    const uint32_t config = ConfigAreaSize(identity_.generation);
    // The word may claim more than the memory has after the configuration area, so the smaller of
    // the two bounds the ring.
    const uint32_t ring = std::min<uint32_t>(word_, static_cast<uint32_t>(bytes_.size()) - config);
    const uint32_t row = layout.bytes;
    const auto put = [&](const std::vector<uint16_t>& values, uint32_t offset) {
        uint32_t at = offset;
        for (size_t c = 0; c < layout.counters.size(); ++c) {
            // A channel missing from the row's values is stored as 0, which keeps the later rows
            // in step.
            const uint16_t value = c < values.size() ? values[c] : 0;
            const Bytes sample = layout.counters[c]
                                     ? Bytes{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}
                                     : Bytes{static_cast<uint8_t>(value)};
            for (const uint8_t byte : sample) {
                if (s.wrapPosition) {
                    // The remainder is taken for each byte, so a row may start at the end of the
                    // ring and go on at its beginning.
                    bytes_[config + at % ring] = byte;
                } else if (at < ring) {
                    bytes_[config + at] = byte;
                }
                ++at;
            }
        }
    };
    const size_t rows = s.readings.size();
    // Must come before the remainders and divisions by ring and row below.
    if (ring == 0 || row == 0) {
        return;
    }
    if (!s.wrapPosition) {
        // A row that would not fit whole is left out: 10 bytes with 3-byte rows take three rows.
        for (size_t r = 0; r < rows && (r + 1) * row <= ring; ++r) {
            put(s.readings[r], static_cast<uint32_t>(r * row));
        }
        return;
    }
    // One row of the ring is set aside for the write position. A ring of 12 bytes with 2-byte rows
    // has 6 - 1 = 5 slots.
    const int64_t slots = ring / row >= 1 ? ring / row - 1 : 0;
    const uint32_t position = *s.wrapPosition % ring;
    for (int64_t t = -1; t < slots; ++t) {
        // Lines the newest reading up with the last slot, just before the write position. With 8
        // readings and 5 slots, t = -1 puts reading 2 at the write position and t = 0 to 4 place
        // readings 3 to 7 after it. With fewer readings the first slots have a negative index and
        // are skipped.
        const int64_t index = static_cast<int64_t>(rows) - slots + t;
        if (index >= 0) {
            put(s.readings[static_cast<size_t>(index)],
                static_cast<uint32_t>((position + row + t * row + ring) % ring));
        }
    }
}

void Logger1Memory::BuildItems(const Logger1Scenario& s) {
    const uint8_t offset = YearOffsetOf(s);
    const auto time = [&](unsigned item, const CalendarDate& date) {
        // A date outside the range of the count is stored as minute 0, but with its own seconds.
        StoreTime(item, static_cast<uint8_t>(date.second), MinuteCount(date, offset).value_or(0));
    };
    StoreItem(61, 0, word_);
    StoreItem(41, 0, offset);
    StoreItem(57, 0, OptionByteOf(s));
    StoreItem(55, 0, s.interval.value_or(1));
    StoreItemBytes(66, 0, PackedPassword(s.password.value_or(Bytes{})));
    if (s.serial) {
        // A serial of another form is stored as four zero bytes.
        StoreItemBytes(77, 0, SerialBytes(*s.serial).value_or(Bytes(4, 0)));
    }
    Bytes description = s.description.value_or(Bytes{});
    // Pads with spaces or cuts to the exact length of item 16, so no zero bytes follow a short
    // description.
    description.resize(identity_.generation == 1 || identity_.generation == 9 ? 16 : 24, ' ');
    StoreItemBytes(16, 0, description);
    if (s.timeZone) {
        // A negative value is kept as three-byte two's complement: -60 becomes 0xFFFFC4.
        StoreItem(52, 0, static_cast<uint32_t>(*s.timeZone) & 0xFFFFFF);
    }
    if (s.initialised) {
        StoreItem(87, 0, *s.initialised);
    }
    if (s.start) {
        time(48, *s.start);
    }
    const size_t rows = s.readings.size();
    const uint32_t row = RowLayoutOf(s).bytes;
    if (s.newest) {
        time(80, *s.newest);
    } else if (s.start && rows > 0) {
        // Without a given time, the newest reading is one interval short of rows times the
        // interval: 4 rows a minute apart from 10:00 end at 10:03.
        time(80, CalendarDateOf(CalendarSeconds(*s.start) + static_cast<int64_t>(rows - 1) * IntervalSecondsOf(s)));
    }
    const uint32_t ring =
        std::min<uint32_t>(word_, static_cast<uint32_t>(bytes_.size()) - ConfigAreaSize(identity_.generation));
    // Unwrapped, the write position is the end of the whole rows that BuildReadings stored: at
    // most 9 with a ring of 10 bytes and 3-byte rows. The divisor is held at 1 or more against a
    // division by zero.
    StoreItem(13, 0,
              s.wrapPosition ? *s.wrapPosition
                             : std::min<uint64_t>(rows * row, ring / std::max<uint32_t>(row, 1) * row));

    // Channels.
    uint8_t sensorByte = 0;
    bool sensorByteSet = false;
    for (const auto& [n, c] : s.channels) {
        using Kind = ChannelSetting::Kind;
        switch (c.kind) {
        case Kind::Sensor:
            StoreItem(12, n, c.sensor);
            break;
        case Kind::Range:
        case Kind::Linear:
            // 15 in item 12 sends the reader to item 11, where the channel's real code goes below.
            StoreItem(12, n, 15);
            // Each channel has its own half of the byte: Range on the first and Linear on the
            // second give 0x12.
            sensorByte = static_cast<uint8_t>(sensorByte | (c.kind == Kind::Range ? 2 : 1) << (n == 0 ? 0 : 4));
            sensorByteSet = true;
            StoreItem(88, n, static_cast<uint16_t>(c.low));
            StoreItem(40, n, static_cast<uint16_t>(c.high));
            if (c.kind == Kind::Range) {
                // Item 84 has a place in generation 2 alone, so elsewhere this call stores
                // nothing.
                StoreItem(84, n, c.fahrenheit ? 1 : 0);
            } else {
                // Four-bit two's complement: an exponent of -2 is stored as 0x0E.
                StoreItem(36, n, static_cast<uint8_t>(c.exponent) & 0x0F);
            }
            break;
        case Kind::Counter:
            // The counter's code 15 in the sensor byte's nibble, and in the low nibble too unless the first
            // channel takes that one.
            sensorByte = static_cast<uint8_t>(sensorByte | 0xF0);
            // A first channel of kind Range makes the byte 0xF2; a sensor or no first channel
            // makes it 0xFF. The bits are joined with OR, so the order of the channels does not
            // matter.
            if (!s.channels.count(0) || s.channels.at(0).kind == Kind::Sensor) {
                sensorByte |= 0x0F;
            }
            sensorByteSet = true;
            StoreItem(69, n, c.upper);
            StoreItem(72, n, c.scale1);
            StoreItem(73, n, c.scale2);
            StoreItem(75, n, c.item75);
            StoreItem(36, n, static_cast<uint8_t>(c.exponent) & 0x0F);
            break;
        case Kind::Humidity:
            break;
        }
    }
    // Stored once after the loop because both channels share the byte. Without such a channel the
    // byte stays as it was, and not overwritten with 0.
    if (sensorByteSet) {
        StoreItem(11, 0, sensorByte);
    }
    for (const auto& [n, a] : s.alarms) {
        if (a.limits) {
            StoreItem(62, n, static_cast<uint16_t>(a.limits->first));
            StoreItem(63, n, static_cast<uint16_t>(a.limits->second));
        }
        if (a.flags) {
            // Spreads the flag bits over items 2, 4, 6 and 9, lowest first: flags of 5 set items 2
            // and 6.
            StoreItem(2, n, *a.flags & 1);
            StoreItem(4, n, *a.flags >> 1 & 1);
            StoreItem(6, n, *a.flags >> 2 & 1);
            StoreItem(9, n, *a.flags >> 3 & 1);
        }
        if (a.count) {
            StoreItem(3, n, *a.count);
        }
        if (a.value) {
            // The value 0x1234 puts 0x34 in item 81 and 0x12 in item 82. Where item 82 has no
            // place, just the low byte is kept.
            StoreItem(81, n, *a.value & 0xFF);
            StoreItem(82, n, *a.value >> 8);
        }
    }
    for (const auto& [n, text] : s.channelTexts) {
        Bytes padded = text;
        padded.resize(5, ' ');
        StoreItemBytes(86, n, padded);
    }
    if (s.calibration) {
        // Two decimal digits to a byte, so the year 2024 is stored as 0x24.
        const auto bcd = [](int value) { return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10); };
        const Calibration& k = *s.calibration;
        StoreItemBytes(44, 0,
                       Bytes{bcd(k.date.day), bcd(k.date.month), bcd(k.date.year % 100), k.version, k.byte4, k.byte5,
                             static_cast<uint8_t>(k.word >> 8), static_cast<uint8_t>(k.word)});
    }
    for (const auto& [n, table] : s.pointTables) {
        StoreItemBytes(45, n, table);
    }
    bool checkGiven = false;
    // These settings come after the values built above, so they win over them, and before the
    // sums, so the sums cover them.
    for (const ItemSetting& item : s.items) {
        if (item.number) {
            StoreItem(item.item, item.channel, static_cast<uint64_t>(*item.number));
        } else {
            StoreItemBytes(item.item, item.channel, item.bytes);
        }
        // Remembers that the scenario set the record's sum itself, so that the end of the method
        // leaves it alone.
        checkGiven = checkGiven || item.item == 38;
    }
    if (dataStart_ != 0) {
        const DataRecord record = s.dataRecord.value_or(DataRecord{});
        bytes_[dataStart_] = static_cast<uint8_t>(record.length >> 8);
        bytes_[dataStart_ + 1] = static_cast<uint8_t>(record.length);
        bytes_[dataStart_ + 2] = record.kind;
        // Follows the three header bytes, since they are part of the sum. The test of dataStart_
        // above ensures that DataRecordSum has a value to take; a sum given in the scenario
        // replaces it.
        bytes_[dataStart_ + 18] = record.sum.value_or(*DataRecordSum());
    }
    // Must stay the last step: a later store into bytes 64 to 95 would make the sum stale.
    // Generations 1 and 9 have no settings record and get no sum.
    if (!checkGiven) {
        if (const std::optional<uint8_t> sum = SettingsSum()) {
            StoreItem(38, 0, *sum);
        }
    }
}

} // namespace kx::tools::logger1
