#include "core/base/FileStream.h"

#include "core/base/Language.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/settings/FlagToIndex.h"
#include "core/text/ReportTexts.h"
#include "platform/TimeZone.h"

#include <algorithm>
#include <cstdio>
#include <charconv>
#include <string>

// The report texts a file stream writes: the range lines of a channel and the names of time zones. They
// are members of the stream, which carries the report language, but they stand on the channels and the
// report texts, so they live with the report writers rather than with the stream's byte I/O.
namespace kx {

namespace {

// Report texts used here.
constexpr uint32_t kTextUnsupportedZone = 73;
constexpr uint32_t kTextGmt = 78;
constexpr uint32_t kTextSenderLocal = 79;
constexpr uint32_t kTextPcLocal = 80;
constexpr uint32_t kTextTo = 81;

} // namespace

uint32_t FileStream::FormatSecondRange(char* buffer, uint32_t size, const Channel& channel,
                                       const ChannelRecord& record) const {
    return FormatRange(buffer, size, channel, record, true);
}

uint32_t FileStream::FormatFirstRange(char* buffer, uint32_t size, const Channel& channel,
                                      const ChannelRecord& record) const {
    return FormatRange(buffer, size, channel, record, false);
}

uint32_t FileStream::FormatRange(char* buffer, uint32_t size, const Channel& channel, const ChannelRecord& record,
                                 bool secondPair) const {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const ChannelRecordEntry& entry = record.entries[FlagToIndex(record.currentType)];
    const double low = secondPair ? entry.secondLowLimit : entry.lowLimit;
    const double high = secondPair ? entry.secondHighLimit : entry.highLimit;
    // A negative precision rounds to tens and more: the values then have no decimals to show.
    const int decimals = std::max<int>(channel.Precision(), 0);

    char name[128];
    channel.GetName(name, sizeof name);
    char unit[64];
    if (!channel.OwnUnitText().empty()) {
        CopyCutText(channel.OwnUnitText().c_str(), unit, sizeof unit, reportLanguage_);
    } else if (IsTemperatureScale(channel.GetUnit()) && IsTemperatureScale(entry.scale)) {
        CopyLocalizedName(UnitTextNumber(entry.scale), unit, sizeof unit, 0);
    } else {
        channel.GetUnitText(unit, sizeof unit);
    }
    char to[64];
    CopyLocalizedName(kTextTo, to, sizeof to, reportLanguage_);

    // The limits are written by our own formatting, never through the process locale, which a GUI toolkit
    // may have set to one that writes a decimal comma.
    const auto fixed = [decimals](double value) {
        char digits[400];
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                          std::clamp(decimals, 0, 15));
        return result.ec == std::errc() ? std::string(digits, result.ptr) : std::string();
    };
    std::string line = name;
    line += ' ';
    line += fixed(low);
    line += to;
    line += fixed(high);
    line += ' ';
    line += unit;
    return CopyCutText(line.c_str(), buffer, size, reportLanguage_);
}

uint32_t FileStream::FormatTimeZone(char* buffer, uint32_t size, uint32_t stamped, int32_t offset,
                                    uint32_t zoneMode) const {
    if (stamped == 0) {
        return CopyLocalizedName(kTextUnsupportedZone, buffer, size, reportLanguage_);
    }
    const int32_t bias = platform::CurrentTimeZoneBias() - offset / 60;
    return FormatTimeZoneName(buffer, size, bias, offset, zoneMode);
}

uint32_t FileStream::FormatTimeZoneName(char* buffer, uint32_t size, int32_t bias, int32_t reference,
                                        uint32_t zoneMode) const {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    if (zoneMode != 0 && zoneMode != 4) {
        if (bias == 0) {
            return CopyLocalizedName(kTextGmt, buffer, size, reportLanguage_);
        }
        const int64_t machine = platform::CurrentTimeZoneBias();
        if (bias == machine + reference) {
            return CopyLocalizedName(kTextSenderLocal, buffer, size, reportLanguage_);
        }
        if (bias == machine) {
            return CopyLocalizedName(kTextPcLocal, buffer, size, reportLanguage_);
        }
    }
    std::string text;
    for (const std::string& display : platform::ZoneDisplayNames(bias)) {
        std::string part;
        if (text.empty()) {
            part = display;
        } else {
            const size_t blank = display.find(' ');
            part = "," + (blank == std::string::npos ? display : display.substr(blank));
        }
        if (text.size() + part.size() + 1 > size) {
            break;
        }
        text += part;
    }
    return CopyCutText(text.c_str(), buffer, size, reportLanguage_);
}

} // namespace kx
