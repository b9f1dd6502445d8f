/*
 * Decodes a 183-byte header record held in memory into typed fields, refusing one whose values
 * contradict each other. A caller holding a version-248 record first asks which of two layouts it
 * has, because the decoder takes that answer as an argument and does not test it. The decoder
 * works on the raw bytes with fixed offsets, so the whole record must be there. Its end time and
 * interval, with a reading count from elsewhere, then give the time of the first reading.
 */
#include "files/KelvraImageHeader.h"

#include "platform/ByteOrder.h"

#include <cstdio>

namespace kx {

namespace {

// Only the first 40 bytes differ between the layouts; the offsets from the texts on serve both.
constexpr uint32_t kPresenceNewer = 0;
constexpr uint32_t kKindNewer = 4;
constexpr uint32_t kEntriesNewer = 8;
constexpr uint32_t kEntriesOlder = 0;
constexpr uint32_t kPresenceOlder = 32;
constexpr uint32_t kKindOlder = 36;
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kTexts = 40;
constexpr uint32_t kTextField = 21;
constexpr uint32_t kEndDate = 124;
constexpr uint32_t kEndTime = 126;
constexpr uint32_t kUnit = 128;
constexpr uint32_t kMultiplier = 129;
constexpr uint32_t kRowBytes = 130;
constexpr uint32_t kSerial = 131;
constexpr uint32_t kCalibrationMinutes = 139;
constexpr uint32_t kPointCount = 143;
constexpr uint32_t kPoints = 144;
constexpr uint32_t kPointSize = 5;
constexpr uint32_t kBattery = 179;
constexpr uint32_t kFlags = 180;
constexpr uint8_t kLastCode = 6;
constexpr uint8_t kLastIndex = 10;

// Cuts at the first zero before dropping trailing blanks, so blanks in front of a zero go too. The
// field needs no terminator, since the length bounds the copy.
std::string TextOf(const uint8_t* bytes, uint32_t length) {
    std::string text(reinterpret_cast<const char*>(bytes), length);
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        text.resize(zero);
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

} // namespace

// In the older layout these three bytes are the first sensor's code, its index and the low byte of
// its low limit. Code 1, index 0 and limit 0 would pass the first loop, so the text lengths have
// to agree as well.
bool IsNewerKelvraLayout(const uint8_t* record) {
    for (uint32_t i = 0; i < 3; ++i) {
        if (record[i] >= 2) {
            return false;
        }
    }
    for (uint32_t k = 0; k < 4; ++k) {
        if (record[kTexts + kTextField * k] != KelvraImageHeader::kTextLength) {
            return false;
        }
    }
    return true;
}

// The largest result, 255 days or 22032000 seconds, fits in 32 bits. Unit 'H' with multiplier 12
// gives 43200.
uint32_t KelvraIntervalSeconds(uint8_t unit, uint8_t multiplier) {
    uint32_t seconds = 1;
    switch (unit) {
    case 2:
    case 'M':
    case 'm':
        seconds = 60;
        break;
    case 3:
    case 'H':
    case 'h':
        seconds = 3600;
        break;
    case 4:
    case 'D':
    case 'J':
    case 'T':
    case 'd':
    case 'j':
    case 't':
        seconds = 86400;
        break;
    default:
        break;
    }
    return seconds * (multiplier == 0 ? 1u : multiplier);
}

bool KelvraFirstReading(const DateTimeValue& end, uint32_t readings, uint32_t interval, DateTimeValue& first) {
    DateTimeValue value = end;
    // The guard also keeps readings - 1 from wrapping round when there are none.
    if (readings > 1) {
        // At most 65535 readings of at most 255 days: the span fits in 64 bits; it goes back a day at a time
        // and the rest in seconds, each borrowing through the date.
        const uint64_t span = uint64_t{readings - 1} * interval;
        // For 1000 readings 900 seconds apart the span is 899100 seconds: 10 days and 35100
        // seconds.
        const uint64_t days = span / 86400;
        if (days > 0x7FFFFFFFu || !value.AddDays(-static_cast<int32_t>(days)) ||
            !value.AddSeconds(-static_cast<int32_t>(span % 86400))) {
            return false;
        }
    }
    first = value;
    return true;
}

bool DecodeKelvraImageHeader(const uint8_t* record, bool newer, KelvraImageHeader& out, std::string& why) {
    KelvraImageHeader header;
    const uint32_t presence = newer ? kPresenceNewer : kPresenceOlder;
    const uint32_t kinds = newer ? kKindNewer : kKindOlder;
    const uint32_t entries = newer ? kEntriesNewer : kEntriesOlder;
    char text[96];
    for (uint32_t c = 0; c < 4; ++c) {
        const uint8_t* entry = record + entries + kEntrySize * c;
        // A code of 0 does not end the list: it passes here and refuses the whole record below. As
        // the loop stops at the first gap, channelCount equals c on every pass.
        if (record[presence + c] == 0 || entry[0] > kLastCode || entry[1] > kLastIndex) {
            break; // the channel list ends here
        }
        KelvraImageChannel& channel = header.channels[header.channelCount];
        channel.humidity = record[kinds + c] != 0;
        channel.code = entry[0];
        channel.index = entry[1];
        // The cast restores the sign: 0xFFCE is read as 65486 and becomes -50, or -5.0 degrees.
        channel.low = static_cast<int16_t>(platform::LoadLE16(entry + 2));
        channel.high = static_cast<int16_t>(platform::LoadLE16(entry + 4));
        channel.third = platform::LoadLE16(entry + 6);
        // Codes 5 and 6 are the humidity sensors; the kind byte must say the same.
        if (channel.code == 0 || channel.humidity != (channel.code >= 5)) {
            std::snprintf(text, sizeof text, "channel %u: table code %u with kind byte %u", c, channel.code,
                          record[kinds + c]);
            why = text;
            return false;
        }
        ++header.channelCount;
    }
    if (header.channelCount == 0) {
        why = "no channel";
        return false;
    }
    for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t* field = record + kTexts + kTextField * k;
        // This bound keeps TextOf inside the 21-byte field.
        if (field[0] > KelvraImageHeader::kTextLength) {
            std::snprintf(text, sizeof text, "text %u of %u characters in a field of 20", k, field[0]);
            why = text;
            return false;
        }
        header.texts[k] = TextOf(field + 1, field[0]);
    }
    header.serial = TextOf(record + kSerial, KelvraImageHeader::kSerialLength);

    const uint16_t date = platform::LoadLE16(record + kEndDate);
    const uint16_t time = platform::LoadLE16(record + kEndTime);
    DateTimeValue end{};
    end.year = static_cast<uint16_t>(1980 + (date >> 9));
    end.month = static_cast<uint16_t>((date >> 5) & 0x0F);
    end.day = static_cast<uint16_t>(date & 0x1F);
    // Time word 0x6B56 gives hour 13, minute 26 and second 22 * 2 = 44.
    end.hour = static_cast<uint16_t>(time >> 11);
    end.minute = static_cast<uint16_t>((time >> 5) & 0x3F);
    end.second = static_cast<uint16_t>((time & 0x1F) * 2);
    // The bit fields can hold month 0 or 15, minute 63 and second 62, so each is tested. The month
    // is tested before DaysInMonth uses it.
    if (end.month < 1 || end.month > 12 || end.day < 1 || end.day > end.DaysInMonth() || end.hour > 23 ||
        end.minute > 59 || end.second > 59) {
        std::snprintf(text, sizeof text, "time of the last reading: date word 0x%04X, time word 0x%04X", date, time);
        why = text;
        return false;
    }
    header.end = end;
    header.intervalSeconds = KelvraIntervalSeconds(record[kUnit], record[kMultiplier]);
    header.rowBytes = record[kRowBytes];
    if (header.rowBytes != header.channelCount) {
        std::snprintf(text, sizeof text, "%u bytes per reading for %u channels", header.rowBytes, header.channelCount);
        why = text;
        return false;
    }
    header.calibrationMinutes = platform::LoadLE32(record + kCalibrationMinutes);
    header.battery = record[kBattery];
    header.logging = (record[kFlags] & 0x01u) != 0;
    header.pointCount = record[kPointCount];
    bool humidity = false;
    for (uint32_t c = 0; c < header.channelCount; ++c) {
        humidity = humidity || header.channels[c].humidity;
    }
    // The upper bound must hold before the loop below fills the seven-element array. Without a
    // humidity channel an empty table is accepted.
    if (header.pointCount > KelvraImageHeader::kMaxPoints || (humidity && header.pointCount == 0)) {
        std::snprintf(text, sizeof text, "calibration table of %u points", header.pointCount);
        why = text;
        return false;
    }
    for (uint32_t k = 0; k < header.pointCount; ++k) {
        const uint8_t* point = record + kPoints + kPointSize * k;
        header.points[k].key = static_cast<int16_t>(platform::LoadLE16(point));
        header.points[k].value = static_cast<int16_t>(platform::LoadLE16(point + 2));
        header.points[k].count = point[4];
    }
    // The caller's header is written only here, so a refused record leaves it as it was.
    out = header;
    return true;
}

} // namespace kx
