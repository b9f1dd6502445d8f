/*
 * Turns counts into relative humidity with calibration points, each a curve of count and humidity
 * pairs taken at one temperature, its key. StorePoint fills the list that the other functions
 * search, so it has to run before readings, tables or reverse lookups can succeed. A reading
 * interpolates along the curves of up to two points and then between their temperatures. The
 * reverse lookup uses just the point nearest in temperature, and the display table two points
 * chosen by their place in the list. Failures found here are recorded in the connection.
 */
#include "core/channels/ChannelHumidity.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/settings/OptionsSettings.h"

#include <cmath>

namespace kx {

namespace {

// Caps the stored pair count at the size of the array, so loops over the pairs stay inside it.
int PairCount(const CalibrationPoint& point) {
    return point.pairCount < CalibrationPoint::kMaxPairs ? point.pairCount : CalibrationPoint::kMaxPairs;
}

// The reference temperature (Celsius) of a reading or lookup that names none: the options' real
// parameter for the device families.
double DefaultReferenceTemperature() {
    return GetOptionsSettings().lib.deviceParameter;
}

// Limits the value before the cast, since converting a double outside the target's range is
// undefined. The negated test sends NaN to 0.
uint8_t ToByte(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 255.0 ? 255 : static_cast<uint8_t>(value);
}

} // namespace

HumidityChannel::HumidityChannel(ConnectionRecord* connection) : Channel(connection) {
    unit_ = kScaleRelativeHumidity;
}

// Replaces the point with the same key or appends a new one, so keys stay distinct; HumidityValue
// divides by the difference of two keys and relies on this. The list keeps the order of arrival,
// not of temperature. When it is full, a known key can still be replaced but a new one is refused.
bool HumidityChannel::StorePoint(const CalibrationPoint& point) {
    // Points come from device memory: a key that is no temperature could never be found again, nor
    // placed below or above a reading.
    if (!std::isfinite(point.key)) {
        return false;
    }
    for (int i = 0; i < pointCount_; ++i) {
        if (points_[i].key == point.key) {
            points_[i] = point;
            return true;
        }
    }
    if (pointCount_ >= kMaxPoints) {
        return false;
    }
    points_[pointCount_++] = point;
    return true;
}

// Finds the humidity at the reference temperature from one or two points. An exact key, or a sole
// point whatever its key, is used alone. Otherwise the points on either side are taken, or the two
// nearest on one side with flags that say so. With keys 10 and 20 reading 40 and 42, a reference
// of 30 extends the line to 40 + 20 x 2 / 10 = 44. On failure value stays 0.
bool HumidityChannel::HumidityValue(uint16_t* status, double& value, uint64_t count, double referenceCelsius) const {
    value = 0.0;
    if (pointCount_ == 0) {
        ReportError(connection_, kErrorTableEntryNotFound);
        return false;
    }
    // A temperature that is not a finite number (a companion channel with corrupt limits, say) reads as
    // none given.
    if (!std::isfinite(referenceCelsius)) {
        referenceCelsius = DefaultReferenceTemperature();
    }
    // The nearest keys below and above the reference, and the two nearest on each side.
    const CalibrationPoint* below[2] = {nullptr, nullptr};
    const CalibrationPoint* above[2] = {nullptr, nullptr};
    const CalibrationPoint* exact = nullptr;
    for (int i = 0; i < pointCount_; ++i) {
        const CalibrationPoint& p = points_[i];
        if (p.key == referenceCelsius) {
            exact = &p;
        } else if (p.key < referenceCelsius) {
            if (below[0] == nullptr || p.key > below[0]->key) {
                // The former nearest key becomes the second nearest; it has to be moved before it
                // is overwritten.
                below[1] = below[0];
                below[0] = &p;
            } else if (below[1] == nullptr || p.key > below[1]->key) {
                below[1] = &p;
            }
        } else if (above[0] == nullptr || p.key < above[0]->key) {
            above[1] = above[0];
            above[0] = &p;
        } else if (above[1] == nullptr || p.key < above[1]->key) {
            above[1] = &p;
        }
    }
    const CalibrationPoint* first = exact != nullptr ? exact : (pointCount_ == 1 ? &points_[0] : nullptr);
    const CalibrationPoint* second = nullptr;
    uint16_t flags = 0;
    // At least two points exist here and none matches the reference, so when one side is empty the
    // other holds two and both pointers get set.
    if (first == nullptr) {
        if (below[0] != nullptr && above[0] != nullptr) {
            first = below[0];
            second = above[0];
        } else if (below[0] != nullptr) {
            first = below[1];
            second = below[0];
            flags = kStatusOneSided | kStatusKeysBelow;
        } else {
            first = above[0];
            second = above[1];
            flags = kStatusOneSided | kStatusKeysAbove;
        }
    }
    const uint32_t at = count < 0xFFFFFFFFu ? static_cast<uint32_t>(count) : 0xFFFFFFFFu;
    double v1 = 0.0;
    if (!InterpolatePoint(connection_, v1, at, first)) {
        return false;
    }
    double result = v1;
    if (second != nullptr) {
        double v2 = 0.0;
        if (!InterpolatePoint(connection_, v2, at, second)) {
            return false;
        }
        result = v1 + (referenceCelsius - first->key) * (v2 - v1) / (second->key - first->key);
    }
    // Point values that are no numbers give no humidity, rather than one that passes for a reading.
    if (!std::isfinite(result)) {
        ReportError(connection_, kErrorGeneral);
        return false;
    }
    // The limits apply after the temperature step, which can carry a result past 0 or 100 when it
    // extends beyond the stored keys.
    if (result < 0.0) {
        result = 0.0;
        flags |= kStatusBelowRange;
    } else if (result > 100.0) {
        result = 100.0;
        flags |= kStatusAboveRange;
    }
    value = RoundToDecimals(result, Precision());
    if (status != nullptr) {
        *status |= flags;
    }
    return true;
}

bool HumidityChannel::ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) {
    double reference = DefaultReferenceTemperature();
    // Point keys are in Celsius, so the companion's value is converted first. A companion in a
    // unit that is no temperature is ignored and the default reference stands.
    if (companion != nullptr && IsTemperatureScale(companion->unit)) {
        reference = companion->value;
        ConvertTemperature(reference, kScaleCelsius, companion->unit);
    }
    double result = 0.0;
    const bool ok = HumidityValue(status, result, CountOf(raw), reference);
    if (value != nullptr) {
        *value = result;
    }
    return ok;
}

// Gives the counts that enclose a humidity on the curve nearest to the reference, without
// interpolating. Low is the smallest count among pairs at or below the value, high the largest
// among pairs at or above it. For pairs 100:100, 200:50 and 300:0 (count:humidity), a value of 40
// gives low 300 and high 200: the names refer to the side of the humidity, not to the order of the
// counts.
bool PointRangeForValue(const HumidityChannel& channel, uint16_t* low, uint16_t* high, double value,
                        const double* reference) {
    if (!(value >= 0.0 && value <= 100.0) || channel.PointCount() == 0) {
        ReportError(channel.Connection(), kErrorBadArgument);
        return false;
    }
    const double target = reference != nullptr ? *reference : DefaultReferenceTemperature();
    const CalibrationPoint* chosen = &channel.Points()[0];
    for (int i = 1; i < channel.PointCount(); ++i) {
        const CalibrationPoint& p = channel.Points()[i];
        // The strict comparison lets the point stored earlier win when two are equally near.
        if (std::fabs(p.key - target) < std::fabs(chosen->key - target)) {
            chosen = &p;
        }
    }
    const int pairs = PairCount(*chosen);
    if (pairs == 0) {
        ReportError(channel.Connection(), kErrorGeneral);
        return false;
    }
    int lowCount = -1;
    int highCount = -1;
    for (int i = 0; i < pairs; ++i) {
        const CalibrationPoint::Pair& pair = chosen->pairs[i];
        if (pair.value <= value && (lowCount < 0 || pair.count < lowCount)) {
            lowCount = pair.count;
        }
        if (pair.value >= value && (highCount < 0 || pair.count > highCount)) {
            highCount = pair.count;
        }
    }
    // The value -1 still marks a side without a pair, which means the humidity lies outside this
    // curve.
    if (lowCount < 0 || highCount < 0) {
        ReportError(channel.Connection(), kErrorBadArgument);
        return false;
    }
    if (low != nullptr) {
        *low = static_cast<uint16_t>(lowCount);
    }
    if (high != nullptr) {
        *high = static_cast<uint16_t>(highCount);
    }
    return true;
}

bool GetPercentRange(double* low, double* high) {
    if (low != nullptr) {
        *low = 0.0;
    }
    if (high != nullptr) {
        *high = 100.0;
    }
    return true;
}

// Fills two tables of 256 bytes, one per point. Size is set before anything can fail, so a call
// with a null buffer gets it even when no point is stored.
bool BuildPointTables(const HumidityChannel& channel, uint8_t* buffer, uint32_t& size) {
    size = kDisplayTableBytes;
    if (buffer == nullptr) {
        return true;
    }
    const CalibrationPoint* points = channel.Points();
    const int n = channel.PointCount();
    if (n == 0) {
        ReportError(channel.Connection(), kErrorTableEntryNotFound);
        return false;
    }
    const CalibrationPoint* p = &points[0];
    const CalibrationPoint* q = &points[0];
    if (n >= 2) {
        // Looks for a rising pair of keys near the start of the list. Keys 30, 10, 20 give p = 10
        // and q = 20; with just 30 and 10 the two are swapped. A single point serves for both
        // tables.
        const bool skipFirst = !(points[0].key < points[1].key);
        p = skipFirst ? &points[1] : &points[0];
        q = skipFirst ? (n >= 3 ? &points[2] : &points[0]) : &points[1];
    }
    // A point without pairs has no curve to draw, so it is refused before the buffer is written.
    if (PairCount(*p) == 0 || PairCount(*q) == 0) {
        ReportError(channel.Connection(), kErrorTableEntryNotFound);
        return false;
    }
    for (uint32_t count = 0; count < 256; ++count) {
        double value = 0.0;
        InterpolatePoint(channel.Connection(), value, count, p);
        buffer[count] = ToByte(std::round(value));
        InterpolatePoint(channel.Connection(), value, count, q);
        const double whole = std::trunc(value);
        // The second table holds twice the whole percent, plus 1 for any fraction: 45.3 is stored
        // as 91 and 45.0 as 90, while the first table rounds both to 45.
        buffer[256 + count] = ToByte(2.0 * whole + (value != whole ? 1.0 : 0.0));
    }
    return true;
}

bool HumidityChannel::BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t) {
    return BuildPointTables(*this, buffer, size);
}

bool HumidityChannel::ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t, bool) {
    // The two outputs receive the low and high counts of the enclosing range, not a plain and a
    // rounded count. The null reference selects the default temperature.
    return PointRangeForValue(*this, count, roundedCount, value, nullptr);
}

bool HumidityChannel::GetNativeRange(double* low, double* high, uint16_t) {
    return GetPercentRange(low, high);
}

bool HumidityChannel::GetChannelRange(double* low, double* high, uint16_t) {
    return GetPercentRange(low, high);
}

void HumidityChannel::GetUnitSymbol(char* buffer) const {
    buffer[0] = '\0';
}

bool HumidityChannel::SupportsUnit(uint16_t unit) const {
    return unit == kScaleRelativeHumidity;
}

} // namespace kx
