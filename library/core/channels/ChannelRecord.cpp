/*
 * Brings the limits and class width of one record entry into a usable state before they are read
 * elsewhere. ClampChannelLimits works on copies of the limits and asks Replacement for a
 * substitute where one is unusable; Replacement gets it by letting the channel convert its lowest
 * or highest raw value. The channel passed in must therefore already be set up for conversion.
 */
#include "core/channels/ChannelRecord.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"

namespace kx {

namespace {

bool Outside(double limit, double allowedLow, double allowedHigh) {
    // Written as a negated "inside" test because comparisons with a NaN are false, which makes a
    // NaN count as outside.
    return !(limit >= allowedLow && limit <= allowedHigh);
}

// The value that stands in for a limit outside the allowed range: the channel's value at one end of its
// raw values, or the humidity end. False when the channel's type has no replacement.
bool Replacement(const ChannelRecord& record, const ChannelRecordEntry& entry, Channel& channel, bool high,
                 double& value) {
    const uint16_t type = channel.GetChannelType();
    if (type == kChannelHumidity) {
        value = high ? 100.0 : 0.0;
        return true;
    }
    if (type != kChannelRawCount && type != kChannelCounter && type != kChannelTemperature &&
        type != kChannelThermocouple) {
        return false;
    }
    const uint32_t raw = high ? GetBitMask(record.bitCount, true) : 0;
    ChannelCompanion companion;
    companion.value = record.counterWord;
    companion.bits = record.bitCount;
    value = 0.0;
    // Whatever the conversion answers, the value it delivered is used; it always delivers one.
    channel.ReadValue(nullptr, &value, raw, type == kChannelCounter ? &companion : nullptr);
    if (IsTemperatureScale(entry.scale)) {
        channel.ConvertToUnit(value, entry.scale);
    }
    return true;
}

} // namespace

bool ClampChannelLimits(ConnectionRecord* connection, ChannelRecord& record, uint16_t typeIndex, Channel& channel) {
    if (typeIndex >= ChannelRecord::kEntryCount) {
        ReportError(connection, kErrorBadArgument);
        return false;
    }
    ChannelRecordEntry& entry = record.entries[typeIndex];
    const double allowedLow = entry.allowedLow;
    const double allowedHigh = entry.allowedHigh;
    // The packed entry's doubles lie unaligned, so the lambda below gets references to these
    // copies, not to the members.
    double low = entry.lowLimit;
    double high = entry.highLimit;
    const auto replace = [&](bool which, double& limit) {
        if (Replacement(record, entry, channel, which, limit)) {
            return true;
        }
        ReportError(connection, kErrorSensors);
        return false;
    };
    bool ok = true;
    if (Outside(low, allowedLow, allowedHigh)) {
        ok = replace(false, low);
    }
    if (ok && Outside(high, allowedLow, allowedHigh)) {
        ok = replace(true, high);
        high = high > allowedHigh ? allowedHigh : high;
    }
    // Both are replaced, since nothing tells which one is wrong; && skips the high one once the
    // low one fails.
    if (ok && low > high) {
        ok = replace(false, low) && replace(true, high);
        high = high > allowedHigh ? allowedHigh : high;
    }
    if (!ok) {
        return false;
    }
    // Written only now, so a failure above leaves the entry as it was.
    entry.lowLimit = low;
    entry.highLimit = high;
    // With 1 decimal, a width of 0.04 rounds to 0.0 and becomes 1 / 10 = 0.1.
    const double width = RoundToDecimals(entry.classWidth, record.decimals);
    entry.classWidth = width > 0.0 ? width : 1.0 / PowerOfTen(record.decimals);
    return true;
}

} // namespace kx
