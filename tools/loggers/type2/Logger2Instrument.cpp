/*
 * Simulates a data logger that a host talks to over a framed serial protocol. The constructor
 * turns a scenario into a 64 KiB address space and a separate readings memory. Respond then parses
 * one request frame, checks its parameters, carries it out against that state and frames the
 * reply, applying any scripted fault last. Tag replies are worked out on demand from the scenario,
 * the clock and the tags written so far, while the memory reads copy bytes built earlier. The
 * readings layout, the start word and the tags that report memory use share one row width, so a
 * change to it has to reach all three. SavedState writes the current state back as a scenario from
 * which a new instrument can be made.
 */
#include "tools/loggers/type2/Logger2Instrument.h"

#include "tools/skeleton/ScenarioWriter.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace kx::tools::logger2 {

// An area without a window here, area 1 among them, gives length 0, which BuildMemory takes as the
// sign to skip it. Area 6 ends at 0x7DFF, directly below area 4.
AreaWindow AreaOf(uint8_t area) {
    switch (area) {
    case 3:
        return {kPageZero, 128};
    case 4:
        return {0x7E00, 512};
    case 5:
        return {0x8000, 16};
    case 6:
        return {0x7DF0, 16};
    default:
        return {};
    }
}

namespace {

// Size of the readings memory in bytes. The ring arithmetic works in bits, so its capacity is
// 240000.
constexpr size_t kReadingsBytes = 30000;
// The most one range read takes: 960 bits from version 3, else 124 bytes.
constexpr uint32_t kRangeBitsMost = 960;
constexpr uint32_t kRangeBytesMost = 124;

void PutBE16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutLE16(Bytes& memory, size_t at, uint32_t value) {
    memory[at] = static_cast<uint8_t>(value);
    memory[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A counted text: its length byte, the text, blanks to the end of the item.
void PutCounted(Bytes& memory, size_t at, size_t itemLength, const Bytes& text) {
    // One byte of the item goes to the count, so a 25-byte item holds at most 24 characters.
    // Longer text is cut, and the count gives the length after the cut.
    const size_t length = std::min(text.size(), itemLength - 1);
    memory[at] = static_cast<uint8_t>(length);
    std::fill(memory.begin() + static_cast<ptrdiff_t>(at + 1), memory.begin() + static_cast<ptrdiff_t>(at + itemLength),
              ' ');
    std::copy_n(text.begin(), length, memory.begin() + static_cast<ptrdiff_t>(at + 1));
}

// The reply length of each tag entry, code and word count included.
size_t EntryLength(uint8_t major, uint8_t code) {
    // Lengths follow 3 + 2 * words: 5 is one data word, 9 is three, 19 is eight. A new entry has
    // to keep an odd length of at least 5, as Data subtracts 3 from it.
    switch (code) {
    case 4:
    case 6:
    case 10:
    case 11:
    case 22:
        return 9;
    case 7:
        return major > 2 ? 7 : 5;
    case 8:
    case 23:
    case 26:
        return 7;
    case 110:
        return major < 3 ? 5 : 13;
    case 111:
        return major < 3 ? 9 : 11;
    case 117:
        return 19;
    default:
        return 5;
    }
}

// The tags that answer the current value of the first channel of their sensor type.
bool IsCurrentValueTag(uint8_t code) {
    return (code >= 16 && code <= 19) || code == 24 || code == 25 || (code >= 61 && code <= 63) ||
           (code >= 70 && code <= 73);
}

// Zero-filled data part of an entry, without the code, the word count and the check byte: a length
// of 9 leaves 6 bytes.
Bytes Data(size_t entryLength) {
    return Bytes(entryLength - 3, 0);
}

} // namespace

// The clock, rate, fault rules and tags are working copies that change while the instrument runs;
// scenario_ stays as it was given, and SavedState merges the two again.
Logger2Instrument::Logger2Instrument(const Logger2Scenario& scenario, uint64_t nowMs)
    : scenario_(scenario), clock_(scenario.clock, nowMs), rate_(scenario.startRate), faults_(scenario.faults),
      tags_(scenario.tags) {
    BuildMemory();
    BuildReadings();
}

// Compares the version as two nibbles: 2.5 gives 0x25 and has no sum byte, 2.6 gives 0x26 and has
// one, as does 3.0 with 0x30.
bool Logger2Instrument::FrameSum() const {
    return scenario_.versionMajor * 16 + scenario_.versionMinor >= 0x26;
}

// Significant bits of one sample. An explicit width counts from version 3 and when it is not 0;
// otherwise the width code decides, and codes other than 1 to 3 mean 8 bits.
unsigned Logger2Instrument::SampleBits() const {
    if (scenario_.versionMajor >= 3 && scenario_.widthBits != 0) {
        return scenario_.widthBits;
    }
    switch (scenario_.widthCode) {
    case 1:
    case 3:
        return 12;
    case 2:
        return 10;
    default:
        return 8;
    }
}

// The memory the library reads by address: the config page (area 3), the settings and text pages (area 4),
// the serial number (area 5), the status word (area 6) and the running byte, in the layout of the
// identification version (layout 2 below 3.00).
void Logger2Instrument::BuildMemory() {
    // Later steps overwrite earlier ones where their addresses meet, so the order matters: texts
    // and tables first, then calibration pages and single items, then the check byte, and the raw
    // areas at the end.
    const Logger2Scenario& s = scenario_;
    memory_.assign(0x10000, 0);
    const bool layout3 = s.firmwareMajor >= 3;
    char ident[16];
    // The leading byte 11 is the count of the characters after it. The remainders hold the version
    // to four characters, such as 2.06, so the text fills exactly the 12 bytes copied below.
    std::snprintf(ident, sizeof ident, "%ckelvra %u.%02u", 11, s.firmwareMajor % 10, s.firmwareMinor % 100);
    std::copy_n(ident, 12, memory_.begin() + kPageZero);

    // Firmware 2 stores the password scrambled; any other major version stores it plain, including
    // a version 1 that otherwise uses layout 2.
    const Bytes password = s.firmwareMajor == 2 ? ScrambledPassword(s.password) : PlainPassword(s.password);
    std::copy(password.begin(), password.end(), memory_.begin() + (layout3 ? 0x756C : 0x7EE9));
    PutCounted(memory_, layout3 ? 0x7583 : 0x7E95, layout3 ? 25 : 21, s.title);
    // Not in address order: the title at 0x7E95 lies between text 0 and text 2, and text 1 comes
    // last. The four 21-byte items follow one another without a gap.
    static constexpr uint16_t kLayout2Texts[] = {0x7E80, 0x7EBF, 0x7EAA};
    for (const auto& [index, text] : s.texts) {
        if (layout3) {
            PutCounted(memory_, 0x7F00 + 25u * index, 25, text);
        } else if (index < 3) {
            PutCounted(memory_, kLayout2Texts[index], 21, text);
        }
    }
    if (layout3) {
        for (const auto& [index, text] : s.notes) {
            PutCounted(memory_, 0x7F80 + 25u * index, 25, text);
        }
    }
    // Needs firmware 3.01 or later. The three values go to descending addresses, the first one
    // highest.
    if (s.batteryLife && layout3 && s.firmwareMinor != 0) {
        PutLE16(memory_, 0x75BD, (*s.batteryLife)[0]);
        PutLE16(memory_, 0x75BB, (*s.batteryLife)[1]);
        PutLE16(memory_, 0x75B9, (*s.batteryLife)[2]);
    }
    for (const auto& [number, c] : s.tableChannels) {
        // Eight bytes per channel. In layout 2 the table starts right after the 12 bytes of the
        // identification.
        const size_t base = (layout3 ? 0x75C0u : 0x756Cu) + 8u * number;
        memory_[base] = c.code;
        memory_[base + 1] = c.sensor;
        PutLE16(memory_, base + 2, static_cast<uint16_t>(c.value27));
        PutLE16(memory_, base + 4, static_cast<uint16_t>(c.value26));
        PutLE16(memory_, base + 6, c.value29);
    }
    // Calibration pages: minutes since 1970 (LE32), the point count, the points (count, key, value and code
    // pairs, tenths LE16), and the XOR of bytes 0-122 in byte 127.
    for (const auto& [page, calibration] : s.calibration) {
        Bytes bytes(128, 0);
        bytes[0] = static_cast<uint8_t>(calibration.minutes);
        bytes[1] = static_cast<uint8_t>(calibration.minutes >> 8);
        bytes[2] = static_cast<uint8_t>(calibration.minutes >> 16);
        bytes[3] = static_cast<uint8_t>(calibration.minutes >> 24);
        bytes[4] = static_cast<uint8_t>(calibration.points.size());
        size_t at = 5;
        for (const CalibrationPoint& point : calibration.points) {
            // A point is written whole or not at all, and must end by byte 122, the last one the
            // XOR covers. With three entries a point takes 12 bytes, so from byte 5 nine points
            // fit, ending before byte 113.
            if (at + 3 + 3 * point.entries.size() > 123) {
                break;
            }
            bytes[at] = static_cast<uint8_t>(point.entries.size());
            PutLE16(bytes, at + 1, static_cast<uint16_t>(point.key));
            at += 3;
            for (const auto& [value, code] : point.entries) {
                PutLE16(bytes, at, static_cast<uint16_t>(value));
                bytes[at + 2] = code;
                at += 3;
            }
        }
        bytes[127] = Xor8(std::span<const uint8_t>(bytes).first(123));
        // Page 0 starts where area 4 does, and page 3 ends with it at 0x7FFF.
        std::copy(bytes.begin(), bytes.end(), memory_.begin() + 0x7E00 + 128 * page);
    }
    if (s.optionWord) {
        // Item 10: the option byte whose bits are items 9, 16-20, 30 and 33; in layout 3 a word, whose high
        // byte holds item 13 in bit 0.
        memory_[layout3 ? 0x7581 : 0x7EFE] = static_cast<uint8_t>(*s.optionWord);
        if (layout3) {
            memory_[0x7582] = static_cast<uint8_t>(*s.optionWord >> 8);
        }
    }
    if (layout3 && s.versionMajor <= 2 && s.versionMinor <= 4) {
        // Item 23: the names of the table's channels.
        for (const auto& [number, c] : s.tableChannels) {
            if (c.name) {
                PutCounted(memory_, 0x7E9Cu + 25u * number, 25, *c.name);
            }
        }
    }
    if (s.offsetZero && s.versionMajor <= 2) {
        PutLE16(memory_, layout3 ? (s.firmwareMinor == 0 ? 0x7EB9 : 0x7EBF) : 0x7EFF, *s.offsetZero);
    }
    // At most 8 bytes, which keeps the serial number inside the 16 bytes of area 5; a shorter one
    // leaves zeros behind it.
    std::copy_n(s.serial.begin(), std::min<size_t>(s.serial.size(), 8), memory_.begin() + 0x8005);
    const uint16_t status = s.statusWord.value_or(0);
    // The status word is stored high byte first, unlike the little-endian words of the config
    // page.
    memory_[0x7DF0] = static_cast<uint8_t>(status >> 8);
    memory_[0x7DF1] = static_cast<uint8_t>(status);
    memory_[kRunningByte] = s.running ? 200 : 0;
    // Has to follow the writes to both pages, since the XOR takes the bytes as they stand at this
    // moment.
    if (!layout3) {
        memory_[kItem32] = Item32();
    }
    // Comes last so that bytes given by the scenario win over built ones, the check byte included.
    // A state saved by SavedState depends on this to get its memory back as it was.
    for (const auto& [area, bytes] : s.rawAreas) {
        const AreaWindow window = AreaOf(area);
        if (window.length != 0) {
            std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), window.length), memory_.begin() + window.base);
        }
    }
}

uint8_t Logger2Instrument::Item32() const {
    // BuildMemory stores this result once. A later memory write to either page does not refresh
    // the stored byte, so the two can differ afterwards.
    const std::span<const uint8_t> memory(memory_);
    return Xor8(memory.subspan(kPageZero + 1, 127)) ^ Xor8(memory.subspan(0x7E80, 127));
}

// The readings memory: one row per reading, the enabled channels in order, each sample of the tag-111
// width: whole bytes (high byte first) below version 3, packed most significant bit first from version 3.
// Unwrapped, the rows follow one another from address 0. Wrapped, the memory is a ring of whole rows: the
// newest row ends at the memory start word (tag 8) and the oldest begins the (capacity mod row width) bits
// after it, which stay unused; the rows of the scenario are written in order and the ring keeps the newest.
void Logger2Instrument::BuildReadings() {
    // A raw area 1 replaces the rows altogether. It is cut to the memory size but not padded, so
    // its length still tells the bytes in use.
    const auto raw = scenario_.rawAreas.find(1);
    if (raw != scenario_.rawAreas.end()) {
        readings_ = raw->second;
        readings_.resize(std::min(readings_.size(), kReadingsBytes));
        return;
    }
    const size_t channels = EnabledChannels();
    const unsigned bits = SampleBits();
    const bool packed = scenario_.versionMajor >= 3;
    // Bits one sample occupies: a 12-bit sample takes 16 below version 3 and 12 from it.
    const unsigned slot = packed ? bits : (bits + 7) / 8 * 8;
    const size_t rowBits = channels * slot;
    const size_t capacity = kReadingsBytes * 8;
    const bool wrapped = scenario_.wrapped && rowBits != 0;
    // Whole rows that fit: three packed 12-bit channels make a 36-bit row, so 6666 rows take
    // 239976 bits and 24 bits stay unused.
    const size_t ringRows = wrapped ? capacity / rowBits : 0;
    const size_t rows = scenario_.readings.size();
    // Older rows that the ring would have overwritten are skipped: of 7000 rows with room for
    // 6666, writing starts at row 334.
    const size_t first = wrapped && rows > ringRows ? rows - ringRows : 0;
    // Where bit j of the row stream goes; nothing when it does not fit.
    size_t begin = 0;
    if (wrapped) {
        readings_.assign(kReadingsBytes, 0);
        const size_t end = StartWord();
        const size_t ringBits = ringRows * rowBits;
        // With those 7000 rows the newest ends at bit 12024, so the oldest begins at 12048, past
        // the 24 unused bits. Adding the capacity first keeps the unsigned subtraction from
        // wrapping.
        begin = (end + capacity - ringBits) % capacity;
        // Fewer rows than the ring holds: they are the newest, the places before them stay clear.
        begin += (ringRows - (rows - first)) * rowBits;
    }
    size_t j = 0;
    for (size_t r = first; r < rows; ++r) {
        const auto& row = scenario_.readings[r];
        for (size_t c = 0; c < channels; ++c) {
            // A sample missing from a short row is written as 0. The mask clears what exceeds the
            // width: 0x1234 at 12 bits becomes 0x234, so the padding bits of a two-byte slot stay
            // 0.
            const uint32_t value = (c < row.size() ? row[c] : 0) & ((1u << bits) - 1);
            // High bit first. The samples 0xABC and 0x123 become 0A BC 01 23 in whole bytes, and
            // AB C1 23 when packed.
            for (unsigned b = 0; b < slot; ++b, ++j) {
                // Below version 3 the value sits in the low bits of its whole bytes.
                const unsigned shift = slot - 1 - b;
                size_t position = begin + j;
                // A wrapped memory has its full size from the start and runs on past its end to
                // address 0. An unwrapped one grows with the data, and building stops at the bit
                // that no longer fits, even within a row.
                if (wrapped) {
                    position %= capacity;
                } else if (position / 8 >= kReadingsBytes) {
                    return;
                } else if (readings_.size() <= position / 8) {
                    // One new byte is enough, as the position advances a single bit at a time. The
                    // size reached here is what tags 7 and 8 report when no count is given.
                    readings_.push_back(0);
                }
                if (shift < 32 && ((value >> shift) & 1)) {
                    readings_[position / 8] |= static_cast<uint8_t>(0x80 >> (position % 8));
                }
            }
        }
    }
}

// Samples in one row. The table's channels count when the scenario has no channel tags at all;
// channel tags that are all of type 0 still give 0.
size_t Logger2Instrument::EnabledChannels() const {
    size_t channels = 0;
    for (const auto& [number, c] : scenario_.channels) {
        channels += c.type != 0 ? 1 : 0;
    }
    if (scenario_.channels.empty()) {
        for (const auto& [number, c] : scenario_.tableChannels) {
            channels += c.code != 0 ? 1 : 0;
        }
    }
    return channels;
}

uint32_t Logger2Instrument::StartWord() const {
    const size_t capacity = kReadingsBytes * 8;
    // A given count is in bytes and takes precedence over the rows: 1503 becomes bit 12024.
    if (scenario_.memoryCount) {
        return std::min<uint32_t>(*scenario_.memoryCount, kReadingsBytes) * 8;
    }
    const unsigned bits = SampleBits();
    const unsigned slot = scenario_.versionMajor >= 3 ? bits : (bits + 7) / 8 * 8;
    const size_t stream = scenario_.readings.size() * EnabledChannels() * slot;
    // Where the rows end when they are written into the ring from address 0, on a whole byte; a ring that
    // ends at 0 ends at its last byte, as the start word 0 says the memory has not wrapped below version 3.
    const size_t rowBits = EnabledChannels() * slot;
    // Without enabled channels the row width is 0, so the whole capacity stands in and the
    // division by 0 is avoided.
    const size_t ringBits = rowBits != 0 ? capacity / rowBits * rowBits : capacity;
    // Rounds down to a whole byte: 6667 rows of 36 bits leave 36 bits past the ring's 239976,
    // which gives 32. BuildReadings lays the rows out backwards from this value, so the newest row
    // does end there.
    const uint32_t end = static_cast<uint32_t>(stream % ringBits / 8 * 8);
    // Exactly 6666 such rows leave 0, which is returned as 240000; the oldest row then begins at
    // bit 24.
    return end != 0 ? end : static_cast<uint32_t>(capacity);
}

// Builds the data of tags 81 to 89: fixed fields, then name and unit, each behind its length byte.
// A channel the scenario does not have is answered from a default ChannelTag.
Bytes Logger2Instrument::ChannelEntryData(uint8_t number) const {
    const auto found = scenario_.channels.find(number);
    const ChannelTag channel = found != scenario_.channels.end() ? found->second : ChannelTag{};
    Bytes data{channel.type, channel.subcode, channel.exponent, channel.option};
    for (const int32_t value : channel.values) {
        PutBE16(data, static_cast<uint32_t>(value));
    }
    PutBE16(data, static_cast<uint32_t>(channel.low));
    PutBE16(data, static_cast<uint32_t>(channel.high));
    PutBE16(data, channel.current);
    const bool wide = scenario_.versionMajor > 2;
    if (wide) {
        // Memory window, last and first slot, counter settings, flags, counter divisor.
        const Bytes more{0, 0, 0, 0, 0, static_cast<uint8_t>(SampleBits()), 0, 0, 0, 1};
        data.insert(data.end(), more.begin(), more.end());
    }
    // An unused channel gets no name or unit; the zero fill also supplies their length bytes.
    if (channel.type == 0 && !scenario_.channelEntryFit) {
        data.resize(wide ? 58 : 48, 0);
        return data;
    }
    Bytes name = channel.name;
    const Bytes& unit = channel.unit;
    // The longer form has ten more bytes, just what the extra fields above take, so name and unit
    // have the same room in both.
    const size_t fixed = wide ? 58 : 48;
    if (!scenario_.channelEntryFit) {
        // The entry is as long as the library allows a channel entry; a long name is cut to fit.
        const size_t room = fixed - data.size() - 2 - std::min(unit.size(), fixed - data.size() - 2);
        // The unit is served first and the name gets what is left after the two length bytes. The
        // inner minimum keeps the room from wrapping below 0 when the unit alone would fill the
        // entry.
        name.resize(std::min(name.size(), room));
    }
    data.push_back(static_cast<uint8_t>(name.size()));
    data.insert(data.end(), name.begin(), name.end());
    data.push_back(static_cast<uint8_t>(unit.size()));
    data.insert(data.end(), unit.begin(), unit.end());
    if (!scenario_.channelEntryFit) {
        data.resize(fixed, 0);
    }
    return data;
}

// The sources are tried in order: a raw or written tag, a current value set for this code, the
// matching channel's current value, and last the value worked out by the switch. A written tag
// therefore hides later changes of the clock or the readings.
Bytes Logger2Instrument::TagData(uint8_t code, uint64_t nowMs) const {
    const auto stored = tags_.find(code);
    if (stored != tags_.end()) {
        return stored->second;
    }
    const Logger2Scenario& s = scenario_;
    const uint8_t major = s.versionMajor;
    // This zero-filled default is the answer for tags that the switch does not handle and for
    // dates the scenario leaves out, so their entries still have the right length.
    Bytes data = Data(EntryLength(major, code));
    const CalendarDate now = clock_.Date(nowMs);
    const auto clockData = [](const CalendarDate& date) {
        Bytes bytes = ClockBytes(date);
        bytes.push_back(0);
        return bytes;
    };
    // Unwrapped: the bytes in use. Wrapped: the start word in bytes, and the ring of whole rows in use.
    const uint32_t count =
        s.wrapped ? StartWord() / 8 : s.memoryCount.value_or(static_cast<uint32_t>(readings_.size()));
    uint32_t inUse = count;
    if (s.wrapped) {
        const unsigned bits = SampleBits();
        const size_t rowBits = EnabledChannels() * (major >= 3 ? bits : (bits + 7) / 8 * 8);
        // Bytes of the whole rows in the ring: 6666 rows of 36 bits give 29997, not 30000.
        inUse = static_cast<uint32_t>(rowBits != 0 ? kReadingsBytes * 8 / rowBits * rowBits / 8 : kReadingsBytes);
    }
    const auto current = s.currents.find(code);
    // A set value replaces only tags with a single data word; for longer ones it is ignored.
    if (current != s.currents.end() && data.size() == 2) {
        return {static_cast<uint8_t>(current->second >> 8), static_cast<uint8_t>(current->second)};
    }
    if (IsCurrentValueTag(code)) {
        // The current value of the first channel of that sensor type.
        for (const auto& [number, c] : s.channels) {
            if (c.type == code) {
                return {static_cast<uint8_t>(c.current >> 8), static_cast<uint8_t>(c.current)};
            }
        }
    }
    switch (code) {
    case 2:
        data = {s.mode[0], s.mode[1]};
        if (major >= 3 && s.wrapped) {
            data[0] |= 1;
        }
        break;
    case 3:
        data = {s.options[0], s.options[1]};
        break;
    case 4:
        data = clockData(now);
        break;
    case 5:
        data = {s.intervalCount, s.intervalUnit};
        break;
    case 6:
        if (s.startAt) {
            data = clockData(*s.startAt);
        }
        break;
    case 7:
        data.clear();
        // From version 3 the amount is in bits and needs two words, high word first: 29997 bytes
        // are 239976 bits, sent as 00 03 A9 68.
        if (major > 2) {
            PutBE16(data, (8 * inUse) >> 16);
            PutBE16(data, 8 * inUse);
        } else {
            PutBE16(data, inUse);
        }
        break;
    case 8:
        data.clear();
        // From version 3 both words form one bit address, and bit 0 of tag 2 tells whether the
        // memory has wrapped. Below it the position of the 0 word tells: second when unwrapped,
        // first when wrapped.
        if (major > 2) {
            const uint32_t word = s.wrapped ? StartWord() : 8 * count;
            PutBE16(data, word >> 16);
            PutBE16(data, word);
        } else if (s.wrapped) {
            PutBE16(data, 0);
            PutBE16(data, count);
        } else {
            PutBE16(data, count);
            PutBE16(data, 0);
        }
        break;
    case 9: {
        uint32_t mask = 0;
        for (const auto& [number, c] : s.channels) {
            // Bit n stands for channel n, so channels 0 and 2 give 5.
            mask |= c.type != 0 ? 1u << number : 0;
        }
        data.clear();
        PutBE16(data, mask);
        break;
    }
    case 10:
        if (s.start) {
            data = clockData(*s.start);
        }
        break;
    case 11:
        if (s.start) {
            static constexpr int64_t kUnitSeconds[] = {1, 1, 1, 60, 3600};
            // The count is two decimal digits in nibbles, and units from 5 on are days. Count 0x15
            // with unit 3 is 15 minutes, so five rows put the last reading 4 * 900 seconds, one
            // hour, after the start. Without rows the answer is the start itself.
            const int64_t interval = ((s.intervalCount >> 4) * 10 + (s.intervalCount & 0x0F)) *
                                     (s.intervalUnit < 5 ? kUnitSeconds[s.intervalUnit] : 86400);
            const int64_t rows = static_cast<int64_t>(s.readings.size());
            data = clockData(CalendarDateOf(CalendarSeconds(*s.start) + (rows > 0 ? rows - 1 : 0) * interval));
        }
        break;
    case 14:
        data.clear();
        // Below version 2.6 just the low byte of the battery value is sent, behind a 0.
        if (major * 16 + s.versionMinor < 0x26) {
            data = {0, static_cast<uint8_t>(s.battery)};
        } else {
            PutBE16(data, s.battery);
        }
        break;
    case 20: {
        // The enable bits of the table's channels by their type code.
        uint8_t bits = 0;
        for (const auto& [number, c] : s.tableChannels) {
            static constexpr uint8_t kByCode[] = {0, 0x04, 0x10, 0x20, 0x40, 0x80, 0x80, 0x80, 0x04};
            // Several codes share a bit, and codes beyond the table add none: codes 2 and 3 give
            // 0x30, and codes 5 to 7 all give 0x80.
            bits |= c.code < sizeof kByCode ? kByCode[c.code] : 0;
        }
        data = {0, bits};
        break;
    }
    case 21:
        data = {s.clockMarks[0], s.clockMarks[1]};
        break;
    case 110:
        // The configuration code: in b3 below version 3, in b4 from it (0: a configuration every reader knows).
        data[major < 3 ? 1 : 2] = s.unsupported;
        break;
    case 29:
        data.clear();
        // A year set in the scenario stays fixed, while otherwise the tag follows the running
        // clock.
        PutBE16(data, s.year.value_or(static_cast<uint16_t>(now.year)));
        break;
    case 111:
        data[0] = s.widthCode;
        if (major >= 3) {
            data[1] = s.widthBits;
        }
        break;
    default:
        if (code >= 81 && code <= 89) {
            data = ChannelEntryData(static_cast<uint8_t>(code - 81));
        }
        break;
    }
    return data;
}

Bytes Logger2Instrument::TagReply(std::span<const uint8_t> codes, uint64_t nowMs) const {
    Bytes payload;
    for (const uint8_t code : codes) {
        // A tag that the version lacks is left out without an error, so the reply can hold fewer
        // entries than were asked for. A raw or written tag is answered on any version.
        if (!HasTag(scenario_.versionMajor, scenario_.versionMinor, code) && !tags_.count(code)) {
            continue;
        }
        Bytes entry = TagEntry(code, TagData(code, nowMs));
        if (scenario_.badEntries.count(code)) {
            // Inverts the last byte of the entry, where StoreTags expects the check, so the data
            // itself stays intact.
            entry.back() ^= 0xFF;
        }
        payload.insert(payload.end(), entry.begin(), entry.end());
    }
    payload.push_back(scenario_.closingByte);
    return payload;
}

// Works in three passes, parsing, checking dates and storing, so that a refused write changes
// neither clock, lock nor tags.
std::string Logger2Instrument::StoreTags(std::span<const uint8_t> payload, uint64_t nowMs) {
    std::vector<std::pair<uint8_t, Bytes>> entries;
    size_t at = 0;
    while (at < payload.size()) {
        // Each entry XORed with its own check byte gives 0, so the check over a run of entries is
        // 0 as well. A lone 0 is too short to be an entry.
        if (payload.size() - at == 1 && payload[at] == 0) {
            break; // the check byte of the whole entry run
        }
        // The first test guards the read of the word count in the second. A count of 2 makes an
        // entry of 7 bytes.
        if (payload.size() - at < 3 || payload.size() - at < 3 + 2u * payload[at + 1]) {
            return "an entry runs past the end";
        }
        const size_t length = 3 + 2u * payload[at + 1];
        const std::span<const uint8_t> entry = payload.subspan(at, length);
        if (Xor8(entry.first(length - 1)) != entry.back()) {
            return "bad entry checksum";
        }
        entries.emplace_back(entry[0], Bytes(entry.begin() + 2, entry.end() - 1));
        at += length;
    }
    if (entries.empty()) {
        return "no entry";
    }
    for (const auto& [code, data] : entries) {
        if (code == 4) {
            const std::optional<CalendarDate> date = DateOfClockBytes(data, clock_.Date(nowMs).year);
            if (!date) {
                return "not a date";
            }
        }
    }
    for (const auto& [code, data] : entries) {
        if (code == 4) {
            clock_.Set(CalendarSeconds(*DateOfClockBytes(data, clock_.Date(nowMs).year)), nowMs);
        } else if (code == 115) {
            // Tag 115 is not stored; it opens the lock for the next memory write.
            unlocked_ = true;
        } else {
            // The stored data answers later reads of this tag. When a code comes twice in one
            // write, the last entry stays.
            tags_[code] = data;
        }
    }
    return {};
}

FrameScan Logger2Instrument::Scan(std::span<const uint8_t> heard) const {
    return ScanRequest(heard, FrameSum());
}

// A request that fails its checks returns early with an empty reply, its reason in the log and the
// state unchanged. A refused write is different: it does get a reply.
LoggerAnswer Logger2Instrument::Respond(std::span<const uint8_t> frame, uint64_t nowMs) {
    LoggerAnswer answer;
    answer.log.rate = rate_;
    const bool sum = FrameSum();
    const Request request = ParseRequest(frame, sum, frame.size() > 2 && frame[2] == kVersion);
    answer.log.command = request.command;
    answer.log.parameters = request.payload;
    if (!request.problem.empty()) {
        answer.log.fault = request.problem + ", unanswered";
        return answer;
    }
    const uint8_t command = request.command;
    const std::span<const uint8_t> p = request.payload;
    const ReplyFaultRule* rule = nullptr;
    // Called after a command's parameter checks, so a malformed request does not reach the fault
    // rules. The rule is needed before the work is done, because a Refuse fault has to prevent a
    // write.
    const auto take = [&]() {
        rule = faults_.Next(command);
        answer.log.fault = "none";
    };
    Bytes payload;
    bool payloadCheck = true;
    std::string refusal;
    const auto inMemory = [&](uint32_t address, size_t length) { return address + length <= memory_.size(); };
    switch (command) {
    case kVersion:
        if (!request.shortForm && (p.size() != 3)) {
            answer.log.fault = "bad start command, unanswered";
            return answer;
        }
        take();
        payload = {static_cast<uint8_t>(scenario_.versionMajor << 4 | scenario_.versionMinor),
                   static_cast<uint8_t>(scenario_.memorySize >> 8), static_cast<uint8_t>(scenario_.memorySize)};
        break;
    case kTagRead:
        take();
        payload = TagReply(p, nowMs);
        // Tag entries carry their own checks and TagReply has added the closing byte, so this
        // reply is framed by hand below instead of by FrameBlock.
        payloadCheck = false;
        break;
    case kTagWrite:
        take();
        if (rule && rule->fault.kind == ReplyFaultKind::Refuse) {
            payload = {rule->fault.refusal};
        } else {
            refusal = StoreTags(p, nowMs);
            payload = {static_cast<uint8_t>(refusal.empty() ? 0 : 1)};
        }
        break;
    case kRead:
    case kRead24: {
        // The parameter count, which the reply repeats ahead of the data. Counting back from it
        // finds the address and length in both forms; the 24-bit form must have 0 as its top
        // address byte. The size test stands first because the others index into the parameters.
        const size_t echo = command == kRead ? 3 : 4;
        if (p.size() != echo || (command == kRead24 && p[0] != 0) ||
            !inMemory(p[echo - 3] << 8 | p[echo - 2], p[echo - 1]) || p[echo - 1] > 128) {
            answer.log.fault = "bad read, unanswered";
            return answer;
        }
        take();
        const uint32_t address = p[echo - 3] << 8 | p[echo - 2];
        payload.assign(p.begin(), p.end());
        payload.insert(payload.end(), memory_.begin() + address, memory_.begin() + address + p[echo - 1]);
        break;
    }
    case kRangeRead: {
        // The readings memory by range: from version 3 addressed in bits, each address in four bytes, at most
        // 960 bits; below it in bytes, two each, at most 124 bytes. The end address is the last unit asked for.
        // The reply echoes the addresses, then the memory's bytes from the one that holds the start address,
        // as many as the units asked take in whole bytes.
        const bool bits = scenario_.versionMajor > 2;
        const size_t width = bits ? 4 : 2;
        if (p.size() != 2 * width) {
            answer.log.fault = "bad range, unanswered";
            return answer;
        }
        uint32_t first = 0;
        uint32_t last = 0;
        for (size_t i = 0; i < width; ++i) {
            first = first << 8 | p[i];
            last = last << 8 | p[width + i];
        }
        const uint32_t unit = bits ? 8 : 1;
        const uint32_t from = first / unit;
        // Counted in 64 bits, as a range over all 32-bit addresses would wrap to 0 and pass the
        // limit. A reversed range is caught by the first test below.
        const uint64_t units = uint64_t{last} - first + 1;
        // Rounds up to whole bytes: bits 16 to 51 are 36 units, so 5 bytes are sent from byte 2
        // on.
        const uint64_t count = (units + unit - 1) / unit;
        if (last < first || units > (bits ? kRangeBitsMost : kRangeBytesMost) || from + count > kReadingsBytes) {
            answer.log.fault = "bad range, unanswered";
            return answer;
        }
        take();
        payload.assign(p.begin(), p.end());
        for (uint64_t address = from; address < from + count; ++address) {
            // Addresses within the 30000 bytes but past the stored readings read as 0.
            payload.push_back(address < readings_.size() ? readings_[address] : 0);
        }
        break;
    }
    case kWrite: {
        // The length byte must match the data that follows exactly, and the target must lie wholly
        // inside the 64 KiB.
        if (p.size() < 3 || p[2] + 3u != p.size() || !inMemory(p[0] << 8 | p[1], p[2])) {
            answer.log.fault = "bad write, unanswered";
            return answer;
        }
        take();
        // The lock applies from version 3 unless the scenario sets it either way.
        const bool needsUnlock = scenario_.writeUnlock.value_or(scenario_.versionMajor > 2);
        if (rule && rule->fault.kind == ReplyFaultKind::Refuse) {
            payload = {rule->fault.refusal};
        } else if (needsUnlock && !unlocked_) {
            refusal = "not unlocked by tag 115";
            payload = {1};
        } else {
            std::copy(p.begin() + 3, p.end(), memory_.begin() + (p[0] << 8 | p[1]));
            payload = {0};
        }
        // Every well-formed write closes the lock, refused or not, so one tag 115 allows one
        // write. This has to stay after the test of unlocked_.
        unlocked_ = false;
        payload.insert(payload.begin(), p.begin(), p.begin() + 3);
        // Without the status byte the reply is just the echoed address and length, and a refusal
        // shows only in the log.
        if (!scenario_.writeAckStatus) {
            payload.resize(3);
        }
        break;
    }
    default:
        answer.log.fault = "unknown command, unanswered";
        return answer;
    }
    const auto raw = scenario_.rawReplies.find(command);
    // Replaces the reply, not the action: tags or memory written above stay written.
    if (raw != scenario_.rawReplies.end()) {
        payload = raw->second;
    }
    if (command == kVersion) {
        answer.reply = FrameBlock(command, payload, sum);
        if (scenario_.versionChecksumWhole) {
            // The check byte is last, or last but one when a sum follows. It is replaced by the
            // XOR from the command byte on, and the sum then has to be redone because it covers
            // the check.
            const size_t check = answer.reply.size() - (sum ? 2 : 1);
            answer.reply[check] = Xor8(std::span<const uint8_t>(answer.reply).subspan(2, check - 2));
            if (sum) {
                answer.reply.back() = Sum8(std::span<const uint8_t>(answer.reply).first(answer.reply.size() - 1));
            }
        }
    } else if (!payloadCheck) {
        answer.reply = {kLead, kSecond, command, static_cast<uint8_t>(payload.size())};
        answer.reply.insert(answer.reply.end(), payload.begin(), payload.end());
        if (sum) {
            answer.reply.push_back(Sum8(answer.reply));
        }
    } else {
        answer.reply = FrameBlock(command, payload, sum);
    }
    if (!refusal.empty()) {
        answer.log.fault = "refused: " + refusal;
    }
    answer.delayMs = scenario_.replyDelayMs;
    // The fault acts on the finished frame, checks included, and its description replaces what the
    // log said before, even a refusal.
    if (rule) {
        answer.log.fault = DescribeReplyFault(rule->fault);
        answer.Take(rule->fault, kWaitMs, answer.reply.size());
    }
    return answer;
}

// Areas 3 to 6 and the readings are saved as raw areas, which override what the constructor
// builds. Writes outside those windows and an open lock are not carried over.
std::string Logger2Instrument::SavedState(uint64_t nowMs) const {
    Logger2Scenario saved = scenario_;
    saved.clock = clock_.Date(nowMs);
    saved.startRate = rate_;
    saved.faults = faults_.Rules();
    saved.tags = tags_;
    saved.rawAreas.clear();
    for (const uint8_t area : {3, 4, 5, 6}) {
        const AreaWindow window = AreaOf(area);
        saved.rawAreas[area] = Bytes(memory_.begin() + window.base, memory_.begin() + window.base + window.length);
    }
    // Empty readings are left out, so that a reload builds from the scenario's rows instead of
    // taking an empty raw area.
    if (!readings_.empty()) {
        saved.rawAreas[1] = readings_;
    }
    return WriteLogger2Scenario(saved);
}

// Ties the shared factory to this scenario reader and instrument; the main program passes this
// function on to RunLoggerProgram.
std::unique_ptr<SimulatedLogger> MakeLogger2(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Logger2Instrument>(ReadLogger2Scenario, text, startMs, error);
}

} // namespace kx::tools::logger2
