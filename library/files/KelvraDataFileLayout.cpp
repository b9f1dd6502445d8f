/*
 * Decodes the fixed header and the humidity table of a data file from byte buffers that the caller
 * has already read. DecodeHeader fills the content's header fields. DecodeHumidityHeader then
 * gives the number of points, and DecodeHumidityPoint is meant to run once for each of them, as it
 * appends one point per call. All three return 0 on success, or the corrupt-file code with a short
 * reason in the caller's string. Buffer lengths are not passed in, so the caller must supply the
 * full sizes. A failed call can leave the content partly filled.
 */
#include "files/KelvraDataFileLayout.h"

#include "core/base/ErrorCodes.h"
#include "platform/ByteOrder.h"

#include <cstdio>

namespace kx {

bool KelvraFileContent::HasHumidity() const {
    for (const KelvraChannel& channel : channels) {
        // The decoder fills the humidity flag of absent slots too, so presence has to be tested
        // with it. Whether the channel is enabled does not matter here.
        if (channel.present && channel.humidity) {
            return true;
        }
    }
    return false;
}

namespace kelvra {

namespace {

// Offsets count from the start of the file, magic included, so they index the header buffer
// directly.
constexpr uint32_t kPresentAt = 11;
constexpr uint32_t kEnabledAt = 15;
constexpr uint32_t kKindAt = 19;
constexpr uint32_t kStartAt = 23;
constexpr uint32_t kIntervalCountAt = 48;
constexpr uint32_t kStartValueAt = 49;
constexpr uint32_t kBelowThirtyAt = 57;
constexpr uint32_t kIntervalUnitAt = 59;
constexpr uint32_t kDescriptionAt = 60;
constexpr uint32_t kTripAt = 81;
constexpr uint32_t kSettingsAt = 144;
constexpr uint32_t kSettingSize = 8;
constexpr uint32_t kSerialAt = 179;
constexpr uint32_t kVersionAt = 206;
constexpr uint32_t kLastPositionAt = 208;
constexpr uint32_t kCountAt = 210;

// Indexed by the interval unit code; the bound of 4 in DecodeHeader must match the number of
// entries.
constexpr uint32_t kUnitSeconds[] = {1, 60, 3600, 86400};

// Returns the code so that a failing check can set the reason and leave in one statement.
uint32_t Corrupt(std::string& why, const char* text) {
    why = text;
    return kErrorFileCorrupt;
}

// The cast to a signed 16-bit value comes before scaling, so the bytes FF FF give -0.1 and not
// 6553.5.
double Tenths(const uint8_t* bytes) {
    return static_cast<int16_t>(platform::LoadLE16(bytes)) * 0.1;
}

} // namespace

std::string SerialText(uint32_t first, int16_t second) {
    char text[32];
    // Parts 12 and 5 give "0012-05", while 12345 and 5 give "12345-5". A negative second part also
    // takes the unpadded form.
    if (first <= 9999 && second >= 0 && second <= 99) {
        std::snprintf(text, sizeof text, "%04u-%02d", first, static_cast<int>(second));
    } else {
        std::snprintf(text, sizeof text, "%u-%d", first, static_cast<int>(second));
    }
    return text;
}

uint32_t DecodeHeader(const uint8_t* bytes, KelvraFileContent& content, std::string& why) {
    content.channelCount = 0;
    content.activeMask = 0;
    for (uint32_t i = 0; i < KelvraFileContent::kChannels; ++i) {
        KelvraChannel& channel = content.channels[i];
        channel = KelvraChannel{};
        channel.present = bytes[kPresentAt + i] != 0;
        channel.enabled = bytes[kEnabledAt + i] != 0;
        channel.humidity = bytes[kKindAt + i] != 0;
        const uint8_t* setting = bytes + kSettingsAt + i * kSettingSize;
        channel.mode = setting[0];
        channel.setting = setting[1];
        for (uint32_t k = 0; k < 3; ++k) {
            channel.limits[k] = static_cast<int16_t>(platform::LoadLE16(setting + 2 + 2 * k));
        }
    }
    // The channels are the present ones in file order, numbered from 0; the mask has the bit of each enabled
    // one, and an enabled humidity channel enables the channel before it too (the temperature it is measured
    // at). The first channel has none before it.
    int32_t previous = -1;
    // Slot index and channel number differ once a slot is absent. With slots 0 and 2 present and
    // slot 2 an enabled humidity channel, that channel is number 1, the mask becomes 3 and slot 0
    // is marked enabled.
    for (uint32_t i = 0; i < KelvraFileContent::kChannels; ++i) {
        KelvraChannel& channel = content.channels[i];
        if (!channel.present) {
            continue;
        }
        const uint32_t number = content.channelCount++;
        if (channel.enabled) {
            content.activeMask |= 1u << number;
            if (channel.humidity && previous >= 0) {
                content.activeMask |= 1u << (number - 1);
                content.channels[previous].enabled = true;
            }
        }
        previous = static_cast<int32_t>(i);
    }

    uint16_t words[6];
    for (uint32_t k = 0; k < 6; ++k) {
        words[k] = platform::LoadLE16(bytes + kStartAt + 2 * k);
    }
    DateTimeValue start{};
    start.year = words[0];
    start.month = words[1];
    start.day = words[2];
    start.hour = words[3];
    start.minute = words[4];
    start.second = words[5];
    // The month is checked before DaysInMonth is called, so that call sees only months 1 to 12.
    if (start.year < 1 || start.month < 1 || start.month > 12 || start.day < 1 || start.day > start.DaysInMonth() ||
        start.hour > 23 || start.minute > 59 || start.second > 59) {
        return Corrupt(why, "start time");
    }
    content.start = start;

    content.intervalCount = bytes[kIntervalCountAt];
    content.startValue = platform::LoadLE32(bytes + kStartValueAt);
    content.belowThirty = platform::LoadLE16(bytes + kBelowThirtyAt) < 30;
    content.intervalUnit = bytes[kIntervalUnitAt];
    if (content.intervalCount == 0) {
        return Corrupt(why, "logging interval 0");
    }
    // A count of 15 with unit 1 gives 900 seconds. The largest product, 255 days, is 22032000 and
    // fits 32 bits.
    const uint32_t unit = content.intervalUnit < 4 ? kUnitSeconds[content.intervalUnit] : 1;
    content.intervalSeconds = content.intervalCount * unit;

    const uint8_t descriptionLength = bytes[kDescriptionAt];
    if (descriptionLength > kMaxTextLength) {
        return Corrupt(why, "description length");
    }
    content.description.assign(reinterpret_cast<const char*>(bytes + kDescriptionAt + 1), descriptionLength);
    // A text ends at its first zero byte.
    content.description.resize(content.description.find('\0') == std::string::npos ? content.description.size()
                                                                                   : content.description.find('\0'));

    const uint8_t tripLength = bytes[kTripAt];
    if (tripLength > kMaxTextLength) {
        return Corrupt(why, "trip number length");
    }
    content.tripText.assign(reinterpret_cast<const char*>(bytes + kTripAt + 1), tripLength);
    uint32_t trip = 0;
    // This text is not cut at a zero byte, so a zero within its length fails the digit test. An
    // empty text gives trip number 0.
    for (const char c : content.tripText) {
        if (c < '0' || c > '9') {
            return Corrupt(why, "trip number digits");
        }
        trip = trip * 10 + static_cast<uint32_t>(c - '0');
        // Testing after each digit keeps the value small enough that the next multiplication
        // cannot overflow, even with 20 digits.
        if (trip > 0xFFFF) {
            return Corrupt(why, "trip number above 65535");
        }
    }
    content.tripNumber = static_cast<uint16_t>(trip);

    content.serialFirst = platform::LoadLE32(bytes + kSerialAt);
    content.serialSecond = static_cast<int16_t>(platform::LoadLE16(bytes + kSerialAt + 4));
    content.serialText = SerialText(content.serialFirst, content.serialSecond);

    content.versionMajor = bytes[kVersionAt];
    content.versionMinor = bytes[kVersionAt + 1];
    content.lastPosition = platform::LoadLE16(bytes + kLastPositionAt);
    content.readingsPerChannel = platform::LoadLE16(bytes + kCountAt);
    return 0;
}

uint32_t DecodeHumidityHeader(const uint8_t* bytes, KelvraFileContent& content, uint32_t& count, std::string& why) {
    count = bytes[0];
    if (count > kMaxHumidityPoints) {
        return Corrupt(why, "humidity table point count");
    }
    for (uint32_t k = 0; k < 6; ++k) {
        content.humidityHeader[k] = platform::LoadLE16(bytes + 1 + 2 * k);
    }
    return 0;
}

uint32_t DecodeHumidityPoint(const uint8_t* bytes, KelvraFileContent& content, std::string& why) {
    KelvraHumidityPoint point;
    point.count = bytes[0];
    // The count bounds the loop over the fixed arrays, so it is checked first. Nothing is appended
    // when it fails.
    if (point.count > kMaxSubValues) {
        return Corrupt(why, "humidity point sub-value count");
    }
    point.value = Tenths(bytes + 1);
    for (uint32_t k = 0; k < point.count; ++k) {
        const uint8_t* sub = bytes + 3 + 3 * k;
        point.subValues[k] = Tenths(sub);
        point.codes[k] = sub[2];
    }
    content.humidityPoints.push_back(point);
    return 0;
}

} // namespace kelvra

} // namespace kx
