#pragma once

#include "core/base/DateTimeValue.h"
#include "core/base/SizedRecord.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

// What the type-2 decode's sources share: a caller's record written field by field inside its own size,
// and what one decode keeps while it walks the replies (Type2Decode.cpp, Type2DecodeChannels.cpp).
namespace kx {

namespace type2decode {

// A caller's record (LoggerRecords.h) with the type-2 decode's own time and text: a time goes in field by field
// as far as the record holds it, and a text is cut to its capacity and terminated, the rest of its field left
// as it was.
class Record : public logger_records::Record {
public:
    using logger_records::Record::Record;

    void Time(uint32_t offset, const SystemTime& time) {
        const uint16_t fields[8] = {time.year, time.month,  time.dayOfWeek, time.day,
                                    time.hour, time.minute, time.second,    time.milliseconds};
        for (uint32_t i = 0; i < 8; ++i) {
            U16(offset + 2 * i, fields[i]);
        }
    }
    // Copies the zero-terminated text, cut to `capacity` bytes with its terminator and to the record.
    void Text(uint32_t offset, const char* text, uint32_t capacity) {
        if (!Fits(offset, 1) || capacity == 0) {
            return;
        }
        const uint32_t room = std::min<uint32_t>(capacity, Size() - offset);
        const uint32_t length = static_cast<uint32_t>(strnlen(text, room - 1));
        std::memcpy(Bytes() + offset, text, length);
        Bytes()[offset + length] = 0;
    }
};

// Offsets of the channel record and of its 16 kind slots.
constexpr uint32_t kChannelKinds = 4;
constexpr uint32_t kChannelCurrentKind = 6;
constexpr uint32_t kChannelFlags = 8;
constexpr uint32_t kChannelFlagsHigh = 9; // the flags' high byte
constexpr uint32_t kChannelRecordWord = 10;
constexpr uint32_t kChannelPair = 12; // u16 at 12 and at 14
constexpr uint32_t kChannelDecimals = 16;
constexpr uint32_t kChannelBits = 18;
constexpr uint32_t kChannelFirstValid = 20;
constexpr uint32_t kChannelValues = 42; // capabilities 27 and 28 at 42 and 46
constexpr uint32_t kSlotsAt = 66;
constexpr uint32_t kSlotSize = 108;
constexpr uint32_t kSlotCount = 16;
constexpr uint32_t kSlotScale = 2;
constexpr uint32_t kSlotLow = 20;
constexpr uint32_t kSlotHigh = 28;
constexpr uint32_t kSlotThird = 36;
constexpr uint32_t kSlotRangeLow = 60;
constexpr uint32_t kSlotRangeHigh = 68;
constexpr uint32_t kChannelTextLengths = 1798;
constexpr uint32_t kChannelName = 1804;
constexpr uint32_t kChannelNameSize = 40;
constexpr uint32_t kChannelUnit = 1844;
constexpr uint32_t kChannelUnitSize = 8;
constexpr uint32_t kChannelSecondUnit = 1852;
constexpr uint32_t kChannelSecondUnitSize = 24;
constexpr uint32_t kChannelCalibrationDate = 1860;
// Bits of the channel record's u16 at 8.
constexpr uint16_t kChannelLogged = 0x0001;
constexpr uint16_t kChannelCalibrationDue = 0x0002;
constexpr uint16_t kChannelSubcodeBits = 0x03FC; // bits 2 to 9
constexpr uint16_t kChannelOffsetZero = 0x0400;  // bit 10 (bit 2 of byte 9)
constexpr uint16_t kChannelInterval = 0x0400;    // bit 10: the counter counts per logging interval
constexpr uint16_t kChannelCleared = 0x0802;     // bits 1 and 11

constexpr uint32_t SlotAt(uint32_t k) {
    return kSlotsAt + k * kSlotSize;
}

// The current-value record: its kind, value flags, unit text and value.
constexpr uint32_t kValueKind = 4;
constexpr uint32_t kValueFlags = 6;
constexpr uint32_t kValueUnit = 8;
constexpr uint32_t kValueUnitSize = 8;
constexpr uint32_t kValue = 16;

// 10 to the power n, for the decimal exponents of the tags.
inline double TenToThe(int n) {
    double value = 1.0;
    for (int i = 0; i < (n < 0 ? -n : n); ++i) {
        value *= 10.0;
    }
    return n < 0 ? 1.0 / value : value;
}

} // namespace type2decode

// What one decode keeps while it walks the blocks.
struct Type2Model::DecodeRun {
    DecodeRun(InformationRequest& caller, Type2DeviceState* deviceState) : request(caller), state(deviceState) {}

    InformationRequest& request;
    Type2DeviceState* state;
    uint16_t referenceYear = 0;
    DateTimeValue clock{};
    DateTimeValue lastReading{};
    DateTimeValue startOfLogging{};
    bool clockRead = false;
    bool startRead = false;
    bool lastReadingRead = false;
    bool intervalRead = false; // tag 5: the logging interval
    bool fahrenheit = false;
    bool item9 = false;
    bool item13 = false;
    // Which groups of the information record's text entries this decode has filled (a page can come twice).
    bool titleTexts = false;
    bool userTexts = false;
    uint32_t itemFiveLength = 0;
    // The raw value of the last current-value tag, for the next one.
    uint16_t previousRaw = 0;
    // The channel names, by channel number, as the decode read them (for the part number).
    std::string names[Type2DeviceState::kChannelSlots];

    // The caller's channel record of channel n: present only for n below the request's count.
    type2decode::Record RecordOf(uint32_t n) const {
        return type2decode::Record(request.channels != nullptr && n < request.channelCount ? request.channels[n]
                                                                                           : nullptr);
    }
    // The current-value record of channel n: present only for n below the request's count, and only while
    // the chain holds it.
    type2decode::Record ValueRecordOf(uint32_t n) const {
        return type2decode::Record(
            request.probe != nullptr && n < request.channelCount ? NthSizedRecord(request.probe, n) : nullptr);
    }
};

} // namespace kx
