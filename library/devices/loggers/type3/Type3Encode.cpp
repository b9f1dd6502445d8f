// The type-3 model's item storage and configuration encoding: one item value into a memory block
// (StoreItem), and a caller's new configuration into the blocks a set-information call writes: the set-clock
// command first, then the header bytes that differ from what the logger holds, then the end command.
//
// What the encoder guards against, beyond putting the values in their places:
// - Minute counts are 24 bits from 1 January of 1990 plus the year offset (item 17), so from 1990 they run
//   out on 24 November 2021 at 19:36. Every count written (the logger's clock, the start, the first and the
//   last reading's time, and counts kept from before when the offset moves) must fit: the offset is moved
//   until all of them do, and when none holds them all nothing is written (0x20000019).
// - A header write never runs past the header's end into the readings behind it.
// - The first write of a layout-0 logger's new layout ("migration") moves the serial number from bytes 0 to
//   3 to bytes 44 to 47 and puts the description's tail where the serial was. The serial's new place and the
//   layout code (item 39) are written first and bytes 0 to 3 last, so that a write cut off on the way never
//   leaves a logger without its serial number.
// - A password, serial number or count the logger cannot keep is refused before anything is queued.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx {

namespace {

using logger_records::RecordView;

// The caller's records, by the places the encoder reads.
namespace about { // the about record
constexpr uint32_t kSerial = kAboutTextOffset;
constexpr uint32_t kSerialSize = kAboutSerialLength;
constexpr uint32_t kDescription = kAboutDescriptionOffset;
constexpr uint32_t kDescriptionSize = kAboutDescriptionLength;
} // namespace about
namespace info {                // the information record
constexpr uint32_t kFlags = 24; // u16: bits 4 and 5 the clock-source mode
constexpr uint16_t kFlagClockMode = 0x0030;
constexpr uint32_t kClock = 28; // time: the logger's clock (mode 3)
constexpr uint32_t kSerial = 52;
constexpr uint32_t kSerialSize = 16;
constexpr uint32_t kDescription = 68;
constexpr uint32_t kDescriptionSize = 128;
} // namespace info
namespace settings {                 // the settings (memory) record
constexpr uint32_t kLogFlags = 10;   // u8: bit 1 log on past the limit
constexpr uint32_t kInterval = 20;   // u32 seconds
constexpr uint32_t kStateWord = 24;  // u16: 8 start at the time, 16 after the delay, 32 item 34's delay
constexpr uint32_t kStartFlags = 28; // u16
constexpr uint16_t kStartGiven = 0x0002;
constexpr uint16_t kByPercentage = 0x0020;
constexpr uint32_t kLimit = 30;      // u32 readings; 0xFFFFFFFF: none (the whole memory)
constexpr uint32_t kStartTime = 38;  // time, or with state 16 and 32 a duration (day, hour, ... fields)
constexpr uint32_t kPercentage = 66; // f64
constexpr uint16_t kStateAt = 8;
constexpr uint16_t kStateDelay = 16;
constexpr uint16_t kStateItem34 = 32;
} // namespace settings
namespace download {              // the download record
constexpr uint32_t kChannels = 6; // u16
constexpr uint32_t kCount = 12;   // u32 readings per channel
} // namespace download
namespace display {                    // the family's information record (52 bytes, as type 4's)
constexpr uint32_t kIdentityWord = 12; // u16: item 13
constexpr uint32_t kOffset = 14;       // i16: item 19 less item 13's low seven bits; negative: none
} // namespace display
// A channel record: the word after the flags pair (bit 1 and bit 2 pick status id 4), the alarm words the
// family keeps in the reserved words from byte 22, and the limit entries.
namespace channel {
constexpr uint32_t kOptionWord = offsetof(ChannelRecord, words) + 2;
constexpr uint32_t kAlarmGiven = 22;    // u16: nonzero when the alarm words below are given
constexpr uint32_t kAlarmByte = 24;     // u16: bit 1 item 5, bit 2 item 7, bit 3 item 9, bit 4 item 0
constexpr uint32_t kFirstCounter = 26;  // u16 n: item 2 = n - 1, item 3 = n != 0
constexpr uint32_t kSecondCounter = 28; // u16 m: item 1 = m - 1, item 4 = m != 0
constexpr uint32_t kEntries = offsetof(ChannelRecord, entries);
constexpr uint32_t kEntrySize = sizeof(ChannelRecordEntry);
constexpr uint32_t kEntryScale = offsetof(ChannelRecordEntry, scale);
constexpr uint32_t kEntryLow = offsetof(ChannelRecordEntry, lowLimit);
constexpr uint32_t kEntryHigh = offsetof(ChannelRecordEntry, highLimit);
constexpr uint32_t kEntrySpan = offsetof(ChannelRecordEntry, classWidth);
constexpr uint32_t kEntrySecondLow = offsetof(ChannelRecordEntry, secondLowLimit);
constexpr uint32_t kEntrySecondHigh = offsetof(ChannelRecordEntry, secondHighLimit);
} // namespace channel

// Set-clock block bytes.
constexpr uint32_t kClockStart = 5;       // 5 to 7: the start's minute count
constexpr uint32_t kClockStatus = 8;      // the status byte
constexpr uint32_t kClockInterval = 9;    // minutes
constexpr uint32_t kClockLimit = 10;      // 10 and 11: the readings limit
constexpr uint32_t kStatusReplyStart = 5; // the status reply's bytes 5 to 7: the start's minute count

constexpr uint16_t kHighestYearOffset = 255; // item 17 is one byte
constexpr int64_t kMinuteCounts = int64_t{1} << 24;

// The place of the layout-0 serial number (item 31 once migrated) and of the description's head.
constexpr uint32_t kMigratedSerial = 44;
constexpr uint32_t kDescriptionHead = 32;
constexpr uint32_t kDescriptionHeadLength = 12;
constexpr uint32_t kDescriptionTail = 4;
// The byte of item 39 in layout 0.
constexpr uint32_t kLayoutCodeV0 = 23;

// Whole bytes of the payload of a block.
uint8_t* Payload(ByteBuffer& block) {
    return block.Data() + block.PayloadOffset();
}
uint32_t PayloadLength(const ByteBuffer& block) {
    return block.Length() > block.PayloadOffset() ? block.Length() - block.PayloadOffset() : 0;
}

// A value rounded half away from zero; false for a value that is no number.
bool RoundedValue(double value, double& rounded) {
    if (std::isnan(value)) {
        return false;
    }
    rounded = std::round(value);
    return true;
}

bool IsDecimal(char c) {
    return c >= '0' && c <= '9';
}
int HexValue(char c) {
    if (IsDecimal(c)) {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A date and time from a minute count since 1 January of the year and its seconds.
DateTimeValue MomentOf(uint16_t year, uint32_t minutes, uint16_t seconds) {
    DateTimeValue moment{};
    moment.SetFromMinutes(minutes, year);
    moment.second = seconds;
    return moment;
}

// A duration held in a record's time fields (days, hours, minutes, seconds, milliseconds) added to a moment,
// every field carried.
DateTimeValue After(DateTimeValue moment, const DateTimeValue& duration) {
    moment.AddDays(duration.day);
    moment.AddHours(duration.hour);
    moment.AddMinutes(duration.minute);
    moment.AddSeconds(duration.second);
    moment.AddMilliseconds(duration.milliseconds);
    return moment;
}

} // namespace

// ===== StoreItem =====

uint32_t Type3Model::StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t selector) {
    if (itemId > kLastItem || itemId == 10 || itemId == 21 || itemId == 28) {
        return 0;
    }
    InfoItem item;
    if (!GetItem(item, itemId, selector) || item.areaKind == 0 || item.length == 0) {
        return 0;
    }
    // The whole item inside the block's bytes.
    const uint32_t length = PayloadLength(block);
    if (block.areaKind != item.areaKind || item.address < block.address ||
        uint64_t{item.address - block.address} + item.length > length) {
        return 0;
    }
    if (value == nullptr) {
        return 1;
    }
    uint8_t* bytes = Payload(block) + (item.address - block.address);
    const uint8_t mask = item.formatCode;
    const auto putMasked = [&](uint32_t v) {
        const int shift = std::countr_zero(static_cast<uint32_t>(mask) | 0x100u);
        bytes[0] = static_cast<uint8_t>((bytes[0] & ~mask) | ((v << shift) & mask));
    };
    switch (itemId) {
    case 1:
    case 2:
    case 11:
    case 17:
    case 19:
    case 22:
    case 23:
    case 39: {
        uint8_t v = 0;
        std::memcpy(&v, value, sizeof v);
        putMasked(v);
        return 1;
    }
    case 6:
    case 8:
    case 34:
        std::memcpy(bytes, value, 1);
        return 1;
    case 12:
    case 13:
    case 24: {
        uint16_t v = 0;
        std::memcpy(&v, value, sizeof v);
        platform::StoreBE16(bytes, v);
        return 1;
    }
    case 18:
    case 33: {
        Type3Time time;
        std::memcpy(&time, value, sizeof time);
        // A count past 24 bits would be kept cut, as another time: refused.
        if (time.minutes > kMinuteCountLimit) {
            Fail(kErrorInvalidItem, itemId);
            return 0;
        }
        bytes[0] = static_cast<uint8_t>(time.minutes >> 16);
        bytes[1] = static_cast<uint8_t>(time.minutes >> 8);
        bytes[2] = static_cast<uint8_t>(time.minutes);
        return 1;
    }
    case 26:
    case 27: {
        double v = 0.0;
        std::memcpy(&v, value, sizeof v);
        double rounded = 0.0;
        if (!RoundedValue(v, rounded)) {
            Fail(kErrorInvalidItem, itemId);
            return 0;
        }
        const int32_t word = rounded > 32767.0 ? 32767 : rounded < -32768.0 ? -32768 : static_cast<int32_t>(rounded);
        platform::StoreBE16(bytes, static_cast<uint16_t>(static_cast<int16_t>(word)));
        return 1;
    }
    case 29: {
        const auto* text = static_cast<const char*>(value);
        if (!StorePassword(bytes, item.length, text)) {
            Fail(kErrorInvalidItem, itemId);
            return 0;
        }
        return 1;
    }
    case 31:
        if (!StoreSerial(bytes, static_cast<const char*>(value))) {
            Fail(kErrorInvalidItem, itemId);
            return 0;
        }
        return 1;
    case 15: {
        // A layout-0 logger's new layout keeps the description's head apart from the item's place.
        if (LayoutVersion() == 0 && initialisedVersion_ != 0 &&
            (block.address > kDescriptionHead ||
             kDescriptionHead - block.address + kDescriptionHeadLength > PayloadLength(block))) {
            return 0;
        }
        StoreDescription(block, item, static_cast<const char*>(value));
        return 1;
    }
    case 35: {
        double v = 0.0;
        std::memcpy(&v, value, sizeof v);
        double rounded = 0.0;
        if (!RoundedValue(v, rounded)) {
            Fail(kErrorInvalidItem, itemId);
            return 0;
        }
        if (item.length == 1) {
            bytes[0] = static_cast<uint8_t>(std::clamp(rounded, 1.0, 255.0));
        } else {
            const auto number = static_cast<uint16_t>(std::clamp(rounded, 1.0, 4095.0));
            bytes[0] = static_cast<uint8_t>(number);
            bytes[1] = static_cast<uint8_t>((bytes[1] & 0xF0u) | ((number >> 8) & 0x0Fu));
        }
        return 1;
    }
    case 38: {
        int16_t halfHours = 0;
        std::memcpy(&halfHours, value, sizeof halfHours);
        // Five bits and a sign: -32 to 31 half hours; another value would be kept as another zone.
        if (halfHours < -32 || halfHours > 31) {
            Fail(kErrorInvalidItem, itemId);
            return 0;
        }
        bytes[0] = static_cast<uint8_t>((bytes[0] & 0xC0u) | (static_cast<uint16_t>(halfHours) & 0x1Fu) |
                                        (halfHours < 0 ? 0x20u : 0u));
        return 1;
    }
    default: {
        // One bit (or the bits of the mask) set for a nonzero value.
        uint32_t v = 0;
        std::memcpy(&v, value, sizeof v);
        putMasked(v != 0 ? 1u : 0u);
        return 1;
    }
    }
}

bool Type3Model::StorePassword(uint8_t* bytes, uint32_t length, const char* text) {
    // Only decimal digits, and no more than the item holds (two a byte); checked whole before a byte is
    // written. A byte of two digits; the first missing character ends the text with 0xF.
    const size_t digits = strnlen(text, 2 * size_t{length} + 1);
    if (digits > 2 * size_t{length} || !std::all_of(text, text + digits, IsDecimal)) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const size_t at = 2 * size_t{i};
        const uint8_t high = at < digits ? static_cast<uint8_t>(text[at] - '0') : 0x0F;
        const uint8_t low = at + 1 < digits ? static_cast<uint8_t>(text[at + 1] - '0') : 0x0F;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
        if (at + 1 >= digits) {
            break; // this pair holds the end of the text
        }
    }
    return true;
}

bool Type3Model::StoreSerial(uint8_t* bytes, const char* text) {
    // [letter] two decimal digits, two hexadecimal digits, four decimal digits: "M05A10017". On a layout-0
    // logger the letter is bit 7 of the first byte ("V" set, any other clear); above layout 0 that bit is a
    // flag of its own (item 32) and stays.
    const size_t length = strnlen(text, 16);
    size_t at = 0;
    char letter = 0;
    if (length > 0 && !IsDecimal(text[0])) {
        letter = text[0];
        at = 1;
    }
    if (length - at != 8) {
        return false;
    }
    const char* d = text + at;
    const int hexHigh = HexValue(d[2]);
    const int hexLow = HexValue(d[3]);
    if (!IsDecimal(d[0]) || !IsDecimal(d[1]) || hexHigh < 0 || hexLow < 0 || !std::all_of(d + 4, d + 8, IsDecimal)) {
        return false;
    }
    const auto first = static_cast<uint8_t>((d[0] - '0') * 10 + (d[1] - '0'));
    const auto number =
        static_cast<uint16_t>((d[4] - '0') * 1000 + (d[5] - '0') * 100 + (d[6] - '0') * 10 + (d[7] - '0'));
    uint8_t top = bytes[0] & 0x80u;
    if (LayoutVersion() == 0) {
        top = letter == 'V' ? 0x80 : 0x00;
    }
    bytes[0] = static_cast<uint8_t>(top | first);
    bytes[1] = static_cast<uint8_t>(hexHigh << 4 | hexLow);
    platform::StoreBE16(bytes + 2, number);
    return true;
}

void Type3Model::StoreDescription(ByteBuffer& block, const InfoItem& item, const char* text) {
    uint8_t* bytes = Payload(block);
    const uint32_t at = item.address - block.address;
    const uint32_t field = kDescriptionLength;
    const size_t size = strnlen(text, field);
    // The characters in the order the logger keeps them, then one zero when the text is shorter than the
    // field; the field's other bytes stay.
    const auto place = [&](uint8_t* const* positions, uint32_t count) {
        for (uint32_t i = 0; i < count && i <= size; ++i) {
            *positions[i] = i < size ? static_cast<uint8_t>(text[i]) : 0;
        }
    };
    uint8_t* positions[kDescriptionLength] = {};
    if (LayoutVersion() > 0) {
        // Reversed from the field's start: the text's last character at its first byte, its first character at
        // byte size - 1, then the zero. An empty text is the zero alone, so no byte of an erased field (255) is
        // left at the field's start.
        for (uint32_t i = 0; i < size; ++i) {
            positions[i] = bytes + at + (size - 1 - i);
        }
        if (size < field) {
            positions[size] = bytes + at + size;
        }
        place(positions, field);
        return;
    }
    if (initialisedVersion_ != 0) {
        // The new layout: the first 12 characters at bytes 32 to 43 (StoreItem made sure the block holds
        // them), the last four reversed into the item's place, bytes 3 to 0 (the serial number's old place).
        uint8_t* head = bytes + (kDescriptionHead - block.address);
        for (uint32_t i = 0; i < kDescriptionHeadLength; ++i) {
            positions[i] = head + i;
        }
        for (uint32_t i = 0; i < kDescriptionTail; ++i) {
            positions[kDescriptionHeadLength + i] = bytes + at + (kDescriptionTail - 1 - i);
        }
        place(positions, kDescriptionHeadLength + kDescriptionTail);
        return;
    }
    // Layout 0 before its migration: the text as it is.
    for (uint32_t i = 0; i < field; ++i) {
        positions[i] = bytes + at + i;
    }
    place(positions, field);
}

// ===== EncodeConfiguration =====

struct Type3Model::EncodeRun {
    EncodeRun(BlockListSet& lists_, InformationRequest& request_, Type3DeviceState* state_)
        : lists(lists_), request(request_), state(state_), about(request_.about), information(request_.information),
          settings(request_.memory), download(request_.download), display(request_.display) {}

    BlockListSet& lists;
    InformationRequest& request;
    Type3DeviceState* state;
    RecordView about;
    RecordView information;
    RecordView settings;
    RecordView download;
    RecordView display;

    DateTimeValue utcNow{};
    Layout layout{};
    ByteBuffer header;   // as it is to be
    ByteBuffer previous; // as the logger holds it
    bool compare = false;
    const DeviceMemory* held = nullptr;

    ByteBuffer clock; // the set-clock block
    bool clockHeld = false;
    ByteBuffer status; // the status reply as last read
    bool statusHeld = false;

    uint16_t clockMode = kClockLogger; // in force for this write
    int32_t clockOffset = 0;
    uint16_t newMode = 0; // asked by the information record (0: none)
    DateTimeValue loggerNow{};
    uint16_t heldOffset = 0; // the year offset the logger's counts are from
    uint16_t yearOffset = 0;

    uint32_t limit = 1;
    uint32_t interval = 60; // seconds

    // The start (set-clock bytes 5 to 7): a new moment, one kept from before (its count in the held
    // offset), or none (0).
    bool startNew = false;
    DateTimeValue start{};
    uint32_t keptStart = 0;
    // Items 33 and 18 from the settings record; else kept as the logger holds them.
    bool timesNew = false;
    DateTimeValue first{};
    DateTimeValue last{};
    bool migrating = false;

    std::vector<ByteBuffer> writes;

    uint16_t StateWord() const { return settings.U16(settings::kStateWord); }
    uint16_t StartFlags() const { return settings.U16(settings::kStartFlags); }
    RecordView ChannelRecord(uint32_t index) const {
        return RecordView(request.channels != nullptr && index < request.channelCount ? request.channels[index]
                                                                                      : nullptr);
    }
};

bool Type3Model::EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    auto* state = dynamic_cast<Type3DeviceState*>(info->state);
    if (state == nullptr) {
        state = attachedState_;
    }
    EncodeRun run(lists, *info, state);
    run.held = readSide_ != nullptr ? &readSide_->Image() : &image;

    // What the encoding changes in the model and the state is kept only when it succeeds.
    const uint16_t statusByte = statusByte_;
    const uint16_t yearOffset = yearOffset_;
    const uint16_t clockMode = clockMode_;
    const int32_t clockOffset = clockOffset_;
    const uint16_t initialised = initialisedVersion_;
    const uint16_t initialisedSecond = initialisedSecond_;
    const uint32_t modelFlags = modelFlags_;
    const uint32_t stateFlags = state != nullptr ? state->Flags() : 0;
    if (!EncodeSteps(run)) {
        statusByte_ = statusByte;
        yearOffset_ = yearOffset;
        clockMode_ = clockMode;
        clockOffset_ = clockOffset;
        initialisedVersion_ = initialised;
        initialisedSecond_ = initialisedSecond;
        modelFlags_ = modelFlags;
        if (state != nullptr) {
            state->SetFlags(stateFlags);
        }
        return false;
    }
    for (ByteBuffer& block : run.writes) {
        if (!AddWrite(lists, block)) {
            return false;
        }
    }
    // 23. The clock-source mode the information record asked for holds from now on.
    if (run.newMode != 0) {
        SetClockMode(run.newMode, run.clockOffset);
    } else {
        clockOffset_ = run.clockOffset;
    }
    if (state != nullptr && (state->StatusBits() & kType3PasswordPending) != 0) {
        state->SetStatusBits(state->StatusBits() & ~kType3PasswordPending);
    }
    return true;
}

bool Type3Model::EncodeSteps(EncodeRun& run) {
    // 1. The computer's time, once.
    if (!run.utcNow.SetFromUtcClock()) {
        Fail(kErrorInvalidItem);
        return false;
    }

    // A password to be written must be one the logger can keep, before anything else is done.
    const bool passwordPending = run.state != nullptr && (run.state->StatusBits() & kType3PasswordPending) != 0;
    if (passwordPending) {
        uint8_t scratch[2] = {};
        if (!StorePassword(scratch, sizeof scratch, run.state->Password())) {
            Fail(kErrorInvalidItem);
            return false;
        }
    }

    // 2. The header as the logger holds it: the new header starts from it and is compared with it at the end.
    run.layout = CurrentLayout();
    const uint32_t size = run.layout.headerSize;
    if (size == 0) {
        return false;
    }
    run.header.areaKind = kAreaMemory;
    run.header.address = 0;
    run.header.regionLength = size;
    const bool read = run.held->ReadBlock(run.header) && run.header.Length() >= size;
    run.header.areaKind = kAreaMemory;
    run.header.address = 0;
    run.header.regionLength = size;
    run.header.prefixLengths = 0;
    if (!run.header.SetLength(size)) {
        Fail(kErrorOutOfMemory, size);
        return false;
    }
    if (!read) {
        std::memset(run.header.Data(), 0, size);
    }
    run.compare = read;
    run.previous = run.header;
    if (read) {
        // The layout code the logger holds decides where the serial number and description lie, whatever
        // the model last took from an identity read.
        if (const auto code = Item<uint8_t>(run.header, 39)) {
            initialisedVersion_ = *code;
        }
    }

    // The status reply and the set-clock block as last read or sent.
    run.status.areaKind = kAreaKeyedBlock;
    run.status.address = kCommandStatus;
    run.statusHeld = run.held->ReadBlock(run.status) && run.status.Length() >= kStatusReplyLength &&
                     run.status.Data()[0] == kCommandStatus;
    run.clock.areaKind = kAreaKeyedBlock;
    run.clock.address = kCommandClock;
    run.clockHeld =
        run.held->ReadBlock(run.clock) && run.clock.Length() >= kClockLength && run.clock.Data()[0] == kCommandClock;

    // 3. Identity: item 13, and items 19 and 20 from the offset.
    if (run.display.Holds(display::kOffset, 2)) {
        const uint16_t word = run.display.U16(display::kIdentityWord);
        const int16_t offset = run.display.I16(display::kOffset);
        SetItem(run.header, word, 13);
        const uint32_t set = offset >= 0 ? 1 : 0;
        uint8_t item19 = 0;
        if (offset >= 0) {
            const uint16_t stored = Item<uint16_t>(run.header, 13).value_or(word);
            item19 = static_cast<uint8_t>(((stored & 0x7Fu) + static_cast<uint32_t>(offset)) & 0x7Fu);
        }
        if (run.state != nullptr) {
            run.state->SetFlags(offset >= 0 ? run.state->Flags() | 0x2u : run.state->Flags() & ~0x2u);
        }
        SetItem(run.header, set, 20);
        SetItem(run.header, item19, 19);
    }

    // 4 to 10: the clock, the year offset, the limit, the start, the interval, the status byte.
    if (!EncodeClockAndLimit(run)) {
        return false;
    }

    // 11. A layout-0 logger still in its first layout moves to the new one: serial number and description read
    // in the old places, stored in the new ones.
    if (run.layout.headerSize == kHeaderV0 && initialisedVersion_ == 0) {
        // The serial number's four bytes move as they are (its letter bit with them).
        const std::string description = ItemText(run.header, 15);
        uint8_t* bytes = run.header.Data();
        std::memcpy(bytes + kMigratedSerial, bytes, 4);
        initialisedVersion_ = 1;
        initialisedSecond_ = 0;
        modelFlags_ |= kFlagMigrated;
        run.migrating = true;
        StoreItem(run.header, description.c_str(), 15, 0);
        SetItem(run.header, uint8_t{1}, 39);
    } else {
        SetItem(run.header, static_cast<uint8_t>(initialisedVersion_), 39);
    }

    // 12. The status byte as the steps above left it.
    SetItem(run.header, static_cast<uint8_t>(statusByte_), 23);

    // 13. The password and its two switches, when one was given to be written (a logger's password is never
    // written back from a state that did not get one).
    if (passwordPending) {
        if (StoreItem(run.header, run.state->Password(), 29, 0) == 0) {
            Fail(kErrorInvalidItem);
            return false;
        }
        const uint32_t item30 = (run.state->StatusBits() & kType3PasswordItem30) != 0 ? 1 : 0;
        const uint32_t item14 = (run.state->StatusBits() & kType3PasswordItem14) != 0 ? 1 : 0;
        SetItem(run.header, item30, 30);
        SetItem(run.header, item14, 14);
    }

    // 14. The computer's time zone, where the logger keeps one.
    if (HasItem(run.header, 36, 0) != 0) {
        const platform::ZoneInformation zone = platform::CurrentZone();
        const auto halfHours = static_cast<int16_t>(std::clamp<int32_t>(zone.bias / 30, -32, 31));
        SetItem(run.header, halfHours, 38);
        SetItem(run.header, uint32_t{zone.daylight ? 1u : 0u}, 37);
        SetItem(run.header, uint32_t{1}, 36);
    }

    // 15. Serial number and description: the about record's, then the information record's. A text equal to
    // what the header reads as changes nothing; a serial number of another form is refused.
    const auto texts = [&](const RecordView& record, uint32_t serialAt, uint32_t serialSize, uint32_t descriptionAt,
                           uint32_t descriptionSize) {
        if (record.Holds(serialAt, 1)) {
            const std::string serial = record.Text(serialAt, serialSize);
            if (!serial.empty() && serial != ItemText(run.header, 31) &&
                StoreItem(run.header, serial.c_str(), 31, 0) == 0) {
                Fail(kErrorInvalidItem, 31);
                return false;
            }
        }
        if (record.Holds(descriptionAt, 1)) {
            const std::string description = record.Text(descriptionAt, descriptionSize);
            if (description != ItemText(run.header, 15)) {
                StoreItem(run.header, description.c_str(), 15, 0);
            }
        }
        return true;
    };
    if (!texts(run.about, about::kSerial, about::kSerialSize, about::kDescription, about::kDescriptionSize) ||
        !texts(run.information, info::kSerial, info::kSerialSize, info::kDescription, info::kDescriptionSize)) {
        return false;
    }

    // 16. Interval in minutes and the readings limit.
    SetItem(run.header, static_cast<uint8_t>(run.interval >= 60 ? run.interval / 60 : run.interval), 22);
    SetItem(run.header, static_cast<uint16_t>(run.limit), 24);

    // 17. Item 34: the delay of state 32 in minutes (one byte).
    if (run.settings.Present()) {
        uint32_t item34 = 0;
        bool keep = false;
        if (run.StateWord() == settings::kStateItem34) {
            const DateTimeValue d = run.settings.Date(settings::kStartTime);
            const uint64_t minutes =
                uint64_t{d.day} * 1440 + uint64_t{d.hour} * 60 + d.minute + d.second / 60 + d.milliseconds / 60000;
            if (minutes > 255) {
                Fail(kErrorInvalidItem, 34);
                return false;
            }
            // A state 32 without a delay is the state a read gives back: the logger's delay stays.
            keep = minutes == 0;
            item34 = static_cast<uint32_t>(minutes);
        }
        if (!keep) {
            SetItem(run.header, static_cast<uint8_t>(item34), 34);
        }
    }

    // 18. The first and the last reading's time (their counts fit: EncodeClockAndLimit chose the offset).
    const uint16_t base = static_cast<uint16_t>(kBaseYear + run.yearOffset);
    const auto countOf = [&](const DateTimeValue& moment) {
        Type3Time time;
        time.seconds = moment.second;
        time.minutes = static_cast<uint32_t>(moment.MinutesSince(base));
        return time;
    };
    if (run.timesNew) {
        SetItem(run.header, countOf(run.first), 33);
        SetItem(run.header, countOf(run.last), 18);
    } else if (run.yearOffset != run.heldOffset) {
        // Kept times move to the new offset.
        const uint16_t heldBase = static_cast<uint16_t>(kBaseYear + run.heldOffset);
        for (uint32_t item : {33u, 18u}) {
            if (const auto time = Item<Type3Time>(run.previous, item); time && time->minutes != 0) {
                SetItem(run.header, countOf(MomentOf(heldBase, time->minutes, time->seconds)), item);
            }
        }
    }

    // 19. Readings held: never more than the ring holds.
    if (run.download.Holds(download::kCount, 4)) {
        const uint64_t count =
            uint64_t{run.download.U16(download::kChannels)} * uint64_t{run.download.U32(download::kCount)};
        if (count > run.layout.capacity) {
            Fail(kErrorInvalidItem, 12);
            return false;
        }
        SetItem(run.header, static_cast<uint16_t>(count), 12);
    }

    // 20. The channel.
    if (!EncodeChannels(run)) {
        return false;
    }

    // 21, 22. The header writes, then the end command.
    return EncodeHeaderWrites(run);
}

bool Type3Model::EncodeClockAndLimit(EncodeRun& run) {
    ByteBuffer& clock = run.clock;

    // 4. The set-clock block, from the one last sent when there is one; its clock bytes 1 to 4 are filled
    // when it is sent.
    const bool clockHeld = run.clockHeld;
    clock.areaKind = kAreaKeyedBlock;
    clock.address = kCommandClock;
    clock.prefixLengths = 0;
    if (!clock.SetLength(kClockLength)) {
        Fail(kErrorOutOfMemory, kClockLength);
        return false;
    }
    if (!clockHeld) {
        std::memset(clock.Data(), 0, kClockLength);
    }
    clock.Data()[0] = kCommandClock;
    clock.regionLength = kClockLength;
    clock.exchangeSelector = kExchangeSelector;
    clock.replyChecksumType = kChecksumType;
    clock.flags = 0;
    clock.itemCount = 0;
    clock.AddItem(kWaitClock, 1);
    uint8_t* c = clock.Data();

    // 5. The year offset the logger counts from, and the clock-source mode.
    run.heldOffset =
        run.compare ? Item<uint8_t>(run.previous, 17).value_or(static_cast<uint8_t>(yearOffset_)) : yearOffset_;
    run.clockMode = clockMode_;
    run.clockOffset = clockOffset_;
    if (run.information.Holds(info::kFlags, 2)) {
        run.newMode = static_cast<uint16_t>((run.information.U16(info::kFlags) & info::kFlagClockMode) >> 4);
    }
    if (run.newMode == kClockHostLocal) {
        DateTimeValue local{};
        if (!local.SetFromLocalClock()) {
            Fail(kErrorInvalidItem);
            return false;
        }
        run.clockOffset = static_cast<int32_t>(run.utcNow.SecondsBetween(local) / 60 * 60);
    } else if (run.newMode == kClockHostUtc) {
        run.clockOffset = 0;
    } else if (run.newMode == kClockShifted) {
        const int64_t seconds = run.utcNow.SecondsBetween(run.information.Date(info::kClock));
        // Held where its negation, which carries the logger's time back, still fits.
        run.clockOffset = static_cast<int32_t>(std::clamp<int64_t>(seconds, -INT32_MAX, INT32_MAX));
    }
    if (run.newMode != 0) {
        run.clockMode = run.newMode;
    }
    // The logger's present time by the mode in force.
    if (run.clockMode == kClockLogger) {
        if (HasStatusTime()) {
            // The offset that carries the logger's own clock forward: the computer's time when the status
            // reply came less the logger's clock then.
            const DateTimeValue logger =
                MomentOf(static_cast<uint16_t>(kBaseYear + run.heldOffset), ClockMinutes(), ClockSeconds());
            int64_t offset = StatusTime().SecondsBetween(logger);
            if (StatusTime().milliseconds >= 500) {
                offset -= 1;
            }
            run.clockOffset = static_cast<int32_t>(std::clamp<int64_t>(offset, -INT32_MAX, INT32_MAX));
        }
        run.loggerNow = run.utcNow;
        run.loggerNow.milliseconds = 0;
        run.loggerNow.AddSeconds(-run.clockOffset);
    } else if (run.clockMode == kClockHostLocal || run.clockMode == kClockHostUtc || run.clockMode == kClockShifted) {
        run.loggerNow = run.utcNow;
        run.loggerNow.milliseconds = 0;
        run.loggerNow.AddSeconds(-run.clockOffset);
    } else {
        Fail(kErrorInvalidItem);
        return false;
    }

    // 6. Readings limit: never 0, never more than the ring holds ("none", 0xFFFFFFFF, is the whole ring).
    const uint32_t capacity = run.layout.capacity;
    uint64_t limit = 0;
    if (run.settings.Present()) {
        if ((run.StartFlags() & settings::kByPercentage) != 0) {
            const double percentage = run.settings.F64(settings::kPercentage);
            limit = !(percentage < 100.0) ? capacity
                    : percentage > 0.0    ? static_cast<uint64_t>(capacity * percentage * 0.01)
                                          : 0;
        } else {
            limit = run.settings.U32(settings::kLimit);
        }
    } else if (clockHeld) {
        limit = platform::LoadBE16(c + kClockLimit);
    } else {
        limit = Item<uint32_t>(run.header, 24).value_or(0);
    }
    run.limit = static_cast<uint32_t>(std::clamp<uint64_t>(limit, 1, capacity));

    // 7. The start.
    if (run.settings.Present() && (run.StartFlags() & settings::kStartGiven) != 0) {
        SetStatusBit(kStatusStart, true);
        const uint16_t stateWord = run.StateWord();
        if (stateWord == settings::kStateAt || stateWord == settings::kStateDelay) {
            run.start = stateWord == settings::kStateAt ? run.settings.Date(settings::kStartTime)
                                                        : After(run.loggerNow, run.settings.Date(settings::kStartTime));
            run.startNew = true;
            SetStatusBit(kStatusAtOnce, false);
        } else {
            SetStatusBit(kStatusAtOnce, true);
        }
    } else {
        if (clockHeld) {
            run.keptStart = uint32_t{c[kClockStart]} << 16 | uint32_t{c[kClockStart + 1]} << 8 | c[kClockStart + 2];
        } else if (!GetStatusBit(kStatusAtOnce) && run.statusHeld) {
            const uint8_t* s = run.status.Data() + kStatusReplyStart;
            run.keptStart = uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
        }
        if (run.settings.Present()) {
            SetStatusBit(kStatusStart, false);
        }
    }

    // 8. Interval.
    if (run.settings.Present()) {
        const uint32_t given = run.settings.U32(settings::kLimit);
        SetStatusBit(kStatusNoLimit, given == 0xFFFFFFFFu || (run.settings.U8(settings::kLogFlags) & 0x02u) != 0);
        SetStatusBit(kStatusBit2, false);
        run.interval = std::clamp<uint32_t>(run.settings.U32(settings::kInterval), kShortestInterval, kLongestInterval);
    } else if (clockHeld) {
        run.interval = std::max<uint32_t>(c[kClockInterval], 1) * 60;
    } else {
        run.interval = std::max<uint32_t>(Item<uint8_t>(run.header, 22).value_or(1), 1) * 60;
    }
    c[kClockInterval] = static_cast<uint8_t>(std::max<uint32_t>(run.interval / 60, 1));
    platform::StoreBE16(c + kClockLimit, static_cast<uint16_t>(run.limit));

    // The first and the last reading's time, from a settings record: the start's moment (state 16 the delay
    // from now; a record without a date, now), the last the limit's intervals on.
    if (run.settings.Present()) {
        const uint16_t stateWord = run.StateWord();
        if (stateWord == settings::kStateDelay) {
            run.first = After(run.loggerNow, run.settings.Date(settings::kStartTime));
        } else {
            run.first = run.settings.Date(settings::kStartTime);
            if (run.first.year < kBaseYear || run.first.month < 1 || run.first.month > 12 || run.first.day < 1) {
                run.first = run.startNew ? run.start : run.loggerNow;
            }
        }
        run.last = run.first;
        run.last.AddSeconds(static_cast<int32_t>((run.limit - 1) * run.interval));
        run.timesNew = true;
    }

    // The year offset: the one the logger counts from, not past the present year, moved as little as it
    // takes for every count written to fit 24 bits.
    uint16_t initial = run.heldOffset;
    if (kBaseYear + uint32_t{initial} > run.loggerNow.year) {
        initial = static_cast<uint16_t>(run.loggerNow.year > kBaseYear ? run.loggerNow.year - kBaseYear : 0);
    }
    const uint16_t heldBase = static_cast<uint16_t>(kBaseYear + run.heldOffset);
    std::vector<DateTimeValue> moments = {run.loggerNow};
    if (run.startNew) {
        moments.push_back(run.start);
    } else if (run.keptStart != 0) {
        moments.push_back(MomentOf(heldBase, run.keptStart, 0));
    }
    if (run.timesNew) {
        moments.push_back(run.first);
        moments.push_back(run.last);
    } else if (run.compare) {
        for (uint32_t item : {33u, 18u}) {
            if (const auto time = Item<Type3Time>(run.previous, item); time && time->minutes != 0) {
                moments.push_back(MomentOf(heldBase, time->minutes, time->seconds));
            }
        }
    }
    const auto fitsAll = [&](uint32_t offset) {
        const auto year = static_cast<uint16_t>(kBaseYear + offset);
        return std::all_of(moments.begin(), moments.end(), [&](const DateTimeValue& moment) {
            const int64_t minutes = moment.MinutesSince(year);
            return minutes >= 0 && minutes < kMinuteCounts;
        });
    };
    // initial, initial + 1, ... up to 255, then initial - 1 down to 0.
    std::vector<uint32_t> offsets;
    for (uint32_t offset = initial; offset <= kHighestYearOffset; ++offset) {
        offsets.push_back(offset);
    }
    for (uint32_t offset = initial; offset-- > 0;) {
        offsets.push_back(offset);
    }
    const auto chosen = std::find_if(offsets.begin(), offsets.end(), fitsAll);
    const bool found = chosen != offsets.end();
    if (found) {
        run.yearOffset = static_cast<uint16_t>(*chosen);
    }
    if (!found) {
        Fail(kErrorInvalidItem, 17);
        return false;
    }
    SetItem(run.header, static_cast<uint8_t>(run.yearOffset), 17);
    yearOffset_ = run.yearOffset;
    const uint16_t base = static_cast<uint16_t>(kBaseYear + run.yearOffset);

    // The start's count in the set-clock block.
    uint32_t startCount = 0;
    if (run.startNew) {
        startCount = static_cast<uint32_t>(run.start.MinutesSince(base));
    } else if (run.keptStart != 0) {
        startCount = static_cast<uint32_t>(MomentOf(heldBase, run.keptStart, 0).MinutesSince(base));
    }
    c[kClockStart] = static_cast<uint8_t>(startCount >> 16);
    c[kClockStart + 1] = static_cast<uint8_t>(startCount >> 8);
    c[kClockStart + 2] = static_cast<uint8_t>(startCount);

    // 9. The channel option of a layout-0 logger.
    const RecordView first = run.ChannelRecord(0);
    if (run.layout.headerSize == kHeaderV0 && first.Holds(channel::kOptionWord, 2)) {
        const uint16_t word = first.U16(channel::kOptionWord);
        uint16_t unused = 0;
        if ((word & 0x2u) != 0) {
            SetStatusBit(kStatusChannel, false, false);
            SetStatusBit(kStatusChannel, true, true);
        } else if ((word & 0x4u) != 0 && QueryCapability(45, &unused)) {
            SetStatusBit(kStatusChannel, false, false);
            SetStatusBit(kStatusChannel, false, true);
        } else if ((word & 0x7u) == 0) {
            // A record that names no option (none read into it) leaves the logger's bits as they are.
        } else {
            SetStatusBit(kStatusChannel, true, false);
            SetStatusBit(kStatusChannel, false, true);
        }
    }

    // 10. The status byte in the set-clock block, which goes first.
    uint8_t statusInClock = static_cast<uint8_t>(statusByte_ & 0x77u);
    if (run.layout.headerSize == kHeaderV0 && !GetStatusBit(kStatusChannel, false) &&
        !GetStatusBit(kStatusChannel, true)) {
        statusInClock |= 0x01u;
    }
    c[kClockStatus] = statusInClock;
    run.writes.push_back(clock);
    return true;
}

bool Type3Model::EncodeChannels(EncodeRun& run) {
    if (run.request.channels == nullptr || run.request.channelCount == 0) {
        return true;
    }
    uint16_t firstLimit = 0;
    uint16_t secondLimit = 0;
    if (!QueryCapability(23, &firstLimit)) {
        firstLimit = 0;
    }
    if (!QueryCapability(22, &secondLimit)) {
        secondLimit = 0;
    }
    const uint32_t count = std::min<uint32_t>(run.request.channelCount, SensorCount());
    for (uint32_t i = 0; i < count; ++i) {
        Channel* sensor = Sensor(i);
        const RecordView record = run.ChannelRecord(i);
        if (sensor == nullptr || !record.Present()) {
            continue;
        }
        SetItem(run.header, static_cast<uint8_t>(sensor->SensorCode()), 11, i);
        const uint16_t kind = sensor->GetChannelType();
        const uint32_t entry =
            channel::kEntries +
            static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(kind) | 0x8000u)) * channel::kEntrySize;
        const bool temperature = kind == kChannelTemperature;
        const uint16_t scale = record.U16(entry + channel::kEntryScale);
        // The limits only from an entry that says which scale they are in.
        if (temperature && record.Holds(entry, channel::kEntrySize) && IsTemperatureScale(scale)) {
            constexpr uint16_t kLoggerScale = kScaleFahrenheit; // the logger keeps tenths of degrees F
            double low = 0.0;
            double high = 0.0;
            if (!sensor->GetChannelRange(&low, &high, kLoggerScale)) {
                Fail(kErrorSensors, i);
                return false;
            }
            const auto limit = [&](uint32_t at, uint32_t item) {
                double value = record.F64(entry + at);
                if (std::isnan(value) || !ConvertTemperature(value, kLoggerScale, scale)) {
                    return false;
                }
                // A limit the caller leaves as the logger holds it stays as it is, even one outside the
                // sensor's range (a logger never configured holds 0 degrees F): only a limit the caller
                // changes is held to the range. Otherwise every write would move such a limit unasked.
                if (const std::optional<double> held = Item<double>(run.header, item);
                    held && std::fabs(value * 10.0 - *held) < 0.5) {
                    return true;
                }
                value = std::clamp(value, low, high) * 10.0;
                return SetItem(run.header, value, item);
            };
            if (!limit(channel::kEntryLow, 27) || !limit(channel::kEntryHigh, 26)) {
                Fail(kErrorInvalidItem, i);
                return false;
            }
            double span = record.F64(entry + channel::kEntrySpan);
            if (std::isnan(span)) {
                Fail(kErrorInvalidItem, i);
                return false;
            }
            span = (span > 0.0 ? span : 1.0) * 10.0;
            ConvertTemperatureSpan(span, kLoggerScale, scale);
            SetItem(run.header, span, 35);
            for (const auto& [at, item] :
                 {std::pair{channel::kEntrySecondLow, 6u}, std::pair{channel::kEntrySecondHigh, 8u}}) {
                const double value = record.F64(entry + at);
                uint16_t raw = 0;
                uint16_t rounded = 0;
                if (std::isnan(value) || !sensor->ValueToCount(&raw, &rounded, value, scale, false)) {
                    Fail(kErrorInvalidItem, i);
                    return false;
                }
                SetItem(run.header, static_cast<uint8_t>(std::min<uint16_t>(rounded, 255)), item);
            }
        }
        // The alarm switches and counters, from a record that gives them.
        if (record.Holds(channel::kSecondCounter, 2) && record.U16(channel::kAlarmGiven) != 0) {
            const uint16_t alarm = record.U16(channel::kAlarmByte);
            SetItem(run.header, uint32_t{(alarm & 0x10u) != 0}, 0);
            SetItem(run.header, uint32_t{(alarm & 0x02u) != 0}, 5);
            SetItem(run.header, uint32_t{(alarm & 0x04u) != 0}, 7);
            SetItem(run.header, uint32_t{(alarm & 0x08u) != 0}, 9);
            const uint16_t n = record.U16(channel::kFirstCounter);
            const uint16_t m = record.U16(channel::kSecondCounter);
            SetItem(run.header, static_cast<uint8_t>(n == 0 ? 0 : std::min<uint16_t>(n - 1, firstLimit)), 2);
            SetItem(run.header, uint32_t{n != 0}, 3);
            if (secondLimit != 0) {
                SetItem(run.header, static_cast<uint8_t>(m == 0 ? 0 : std::min<uint16_t>(m - 1, secondLimit)), 1);
                SetItem(run.header, uint32_t{m != 0}, 4);
            }
            if ((n == 0 || firstLimit == 0) && (m == 0 || secondLimit == 0)) {
                SetItem(run.header, uint32_t{0}, 7);
                SetItem(run.header, uint32_t{0}, 9);
            }
        }
    }
    return true;
}

bool Type3Model::EncodeHeaderWrites(EncodeRun& run) {
    const uint32_t size = run.layout.headerSize;
    const uint8_t* now = run.header.Data();
    const uint8_t* was = run.previous.Data();
    // The writes of the bytes in [from, to) that differ: each no longer than one write carries at its
    // address, never past the header's end; a span's unchanged tail is left out.
    const auto writeRange = [&](uint32_t from, uint32_t to) {
        uint32_t p = from;
        while (p < to) {
            if (run.compare && now[p] == was[p]) {
                ++p;
                continue;
            }
            uint32_t span = std::min(WriteSpanAt(p), to - p);
            while (run.compare && span > 1 && now[p + span - 1] == was[p + span - 1]) {
                --span;
            }
            ByteBuffer write;
            uint32_t carried = 0;
            if (span == 0 || !MakeWriteBlock(write, p, now + p, span, &carried) || carried == 0) {
                return false;
            }
            run.writes.push_back(std::move(write));
            p += carried;
        }
        return true;
    };
    bool written = true;
    if (run.migrating) {
        // The serial number's new place, the layout code, the rest, and the serial number's old place last.
        written = writeRange(kMigratedSerial, std::min(size, kMigratedSerial + 4)) &&
                  writeRange(kLayoutCodeV0, kLayoutCodeV0 + 1) && writeRange(kDescriptionTail, kLayoutCodeV0) &&
                  writeRange(kLayoutCodeV0 + 1, kMigratedSerial) && writeRange(0, kDescriptionTail);
    } else {
        written = writeRange(0, size);
    }
    if (!written) {
        return false;
    }
    // 22. The end command.
    ByteBuffer end;
    if (!MakeEndBlock(end)) {
        return false;
    }
    run.writes.push_back(std::move(end));
    return true;
}

} // namespace kx
