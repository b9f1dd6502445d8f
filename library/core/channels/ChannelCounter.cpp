/*
 * Converts pulse counts to values and back, and derives the integer multiplier and shift used to
 * scale counts. Readings, the display table and the ranges all work from the stored settings, with
 * ValueOfCount as the shared path from count to value. PutSetting feeds ComputeRateFactor, whose
 * results ScaleCountUp and ScaleCountDown then use, so the order in which settings are written
 * matters. FillRatioShift reads the same settings from outside through GetSetting.
 */
#include "core/channels/ChannelCounter.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"

#include <cmath>
#include <cstring>

namespace kx {

namespace {

// Marks an interval unit that has no known length: ValueOfCount then skips the time conversion and
// ComputeRateFactor divides by 1.
constexpr uint32_t kUnknownUnit = 0xFFFFFFFFu;
constexpr uint32_t kUnitSeconds[4] = {1, 60, 3600, 86400};

uint16_t UnitCode(uint32_t seconds) {
    for (uint16_t code = 0; code < 4; ++code) {
        if (kUnitSeconds[code] == seconds) {
            return code;
        }
    }
    return 0xFFFF;
}

uint32_t UnitOfCode(uint16_t code) {
    return code < 4 ? kUnitSeconds[code] : kUnknownUnit;
}

uint32_t Saturate(uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Setting values can hold any 16-bit shift, while shifting a 64-bit number by 64 or more is
// undefined. With 32 as the limit, a 32-bit count shifted left still fits in 64 bits.
unsigned LimitShift(uint16_t shift) {
    return shift < 32 ? shift : 32;
}

} // namespace

CounterChannel::CounterChannel(ConnectionRecord* connection, bool rawForm) : Channel(connection), rawForm_(rawForm) {
    unit_ = kUnitRawCounts;
}

// The largest count of the given width, shown with the channel's decimals: 2 bytes and one decimal
// give 65535 / 10 = 6553.5. Widths over 8 bytes count as 8.
double CounterChannel::RawTop() const {
    const int width = width_ < 8 ? width_ : 8;
    return (std::ldexp(1.0, 8 * width) - 1.0) / PowerOfTen(Precision());
}

// The rate form computes count x high value / (count scale x divisor), then rescales from the
// measured span to the interval unit. With scale 1000, high value 50, divisor 1 and count 200 the
// result is 10; taken over 30 s with a unit of 60 s it becomes 20. The limit applies after that
// step, so a count of 2000 over the same span gives 200 and is cut to 50 with the above-range
// flag. On failure value stays 0.
bool CounterChannel::ValueOfCount(uint16_t* status, double& value, uint64_t count,
                                  const ChannelCompanion* companion) const {
    value = 0.0;
    // A bit count of 0 or of 64 and more leaves the count unmasked; shifting by 64 would be
    // undefined.
    if (companion != nullptr && companion->bits > 0 && companion->bits < 64) {
        count &= (uint64_t{1} << companion->bits) - 1;
    }
    double top = RawTop();
    double result = double(count) / PowerOfTen(Precision());
    if (!rawForm_) {
        top = highValue_;
        // Written as a negated comparison so that a NaN high value fails as well.
        if (!(highValue_ > 0.0) || !std::isfinite(highValue_)) {
            ReportError(connection_, kErrorGeneral);
            return false;
        }
        result = double(count) * highValue_ / (double(countScale_) * RateDivisor());
        if (companion != nullptr && companion->value > 0.0 && intervalUnit_ != kUnknownUnit) {
            result = result * intervalUnit_ / companion->value;
        }
    }
    // Flags are added to the status word, so the caller has to set its starting value.
    uint16_t flags = 0;
    if (result > top) {
        result = top;
        flags |= kStatusAboveRange;
    }
    value = RoundToDecimals(result, Precision());
    if (status != nullptr) {
        *status |= flags;
    }
    return true;
}

bool CounterChannel::ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) {
    double result = 0.0;
    const bool ok = ValueOfCount(status, result, CountOf(raw), companion);
    if (value != nullptr) {
        *value = result;
    }
    return ok;
}

bool CounterChannel::BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t) {
    size = kDisplayTableBytes;
    // A null buffer asks for the size alone.
    if (buffer != nullptr) {
        FillDisplayTable(buffer, {false, 0xE, Precision(), true}, [this](uint32_t step) {
            double value = 0.0;
            // Steps below FirstIndex show the value of count 0. Without a companion there is
            // neither masking nor time conversion.
            ValueOfCount(nullptr, value, step < FirstIndex() ? 0 : step, nullptr);
            return value;
        });
    }
    return true;
}

// The inverse of ValueOfCount without a companion: with scale 1000, high value 50 and divisor 1,
// value 10 gives 10 x 1000 / 50 = 200. The two outputs differ only in the rounding done before
// CountFromDouble.
bool CounterChannel::ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t, bool) {
    double c = value * PowerOfTen(Precision());
    if (!rawForm_) {
        if (!(highValue_ > 0.0)) {
            ReportError(connection_, kErrorGeneral);
            return false;
        }
        c = value * double(countScale_) * RateDivisor() / highValue_;
    }
    if (count != nullptr) {
        *count = CountFromDouble(c);
    }
    if (roundedCount != nullptr) {
        *roundedCount = CountFromDouble(std::round(c));
    }
    return true;
}

bool CounterChannel::GetNativeRange(double* low, double* high, uint16_t) {
    if (low != nullptr) {
        *low = 0.0;
    }
    if (high != nullptr) {
        *high = rawForm_ ? RoundToDecimals(RawTop(), Precision()) : highValue_;
    }
    return true;
}

bool CounterChannel::GetChannelRange(double* low, double* high, uint16_t scale) {
    return GetNativeRange(low, high, scale);
}

bool CounterChannel::GetRangeForward(double* low, double* high, uint16_t scale) {
    return GetNativeRange(low, high, scale);
}

void CounterChannel::GetUnitSymbol(char* buffer) const {
    // The buffer needs room for two bytes, the letter and the terminator.
    std::strcpy(buffer, "U");
}

bool CounterChannel::SupportsUnit(uint16_t unit) const {
    return unit == kUnitRawCounts;
}

// A full scale of g = 1000 gives log2(65.535) = 6.03, so shift 6, and 64000 / 255 + 0.5 = 251.48,
// so multiplier 251. As g is at least 256 past the early return, the computed shift lies between 0
// and 7.
void CounterChannel::ComputeRateFactor() {
    double g = double(countScale_) * highValue_ / RateDivisor();
    g /= intervalUnit_ == 0 || intervalUnit_ == kUnknownUnit ? 1.0 : double(intervalUnit_);
    g *= averaging_ != 0 ? double(averaging_) : 1.0;
    // These stand when g is below 256 or not a finite number, and make scaling leave the count
    // unchanged.
    multiplier_ = 1;
    shift_ = 0;
    if (!(g >= 256.0) || !std::isfinite(g)) {
        return;
    }
    const double shift = std::trunc(std::log2(65535.0 / g));
    shift_ = static_cast<uint16_t>(shift > 0.0 ? shift : 0.0);
    const double multiplier = std::trunc(std::ldexp(g, shift_) / 255.0 + 0.5);
    multiplier_ = static_cast<uint16_t>(multiplier < 1.0 ? 1.0 : (multiplier > 65535.0 ? 65535.0 : multiplier));
}

bool CounterChannel::ScaleCountUp(uint32_t& value, uint32_t property) const {
    if (property < 1 || property > 16) {
        return false;
    }
    if (property == 16) {
        return true;
    }
    if (rawForm_) {
        value = Saturate(uint64_t{value} << LimitShift(rawShift_));
    } else {
        // The product of a 32-bit count and a 16-bit multiplier needs up to 48 bits, hence the
        // 64-bit arithmetic before Saturate.
        value = Saturate((uint64_t{value} * multiplier_) >> LimitShift(shift_));
    }
    return true;
}

// Undoes ScaleCountUp as far as whole numbers allow. With multiplier 251 and shift 6, 100 goes up
// to 25100 >> 6 = 392; coming down, 392 << 6 = 25088 gives 99 with remainder 239. An unlisted
// property leaves both value and remainder untouched.
bool CounterChannel::ScaleCountDown(uint32_t& value, uint32_t property, uint32_t* remainder) const {
    if (property < 1 || property > 16) {
        return false;
    }
    uint32_t rest = 0;
    if (property != 16) {
        if (rawForm_) {
            value = rawShift_ < 32 ? value >> rawShift_ : 0;
        } else {
            const uint64_t shifted = uint64_t{value} << LimitShift(shift_);
            // The multiplier can't be 0 here: it starts at 1, PutSetting stores 0 as 1 and
            // ComputeRateFactor keeps it at 1 or more.
            value = Saturate(shifted / multiplier_);
            rest = static_cast<uint32_t>(shifted % multiplier_);
        }
    }
    if (remainder != nullptr) {
        *remainder = rest;
    }
    return true;
}

uint32_t CounterChannel::GetSetting(uint32_t number, void* out) const {
    switch (number) {
    case 7:
        return SettingOut(out, countScale_);
    case 8:
        // The conditional has type int, so the cast brings it back to the 16 bits that
        // TypeOfSetting names for setting 8.
        return SettingOut(out, static_cast<uint16_t>(multiplier_ != 0 ? multiplier_ : 1));
    case 9:
        return SettingOut(out, shift_);
    case 10:
        return SettingOut(out, averaging_);
    case 11:
        return SettingOut(out, highValue_);
    case 12:
        return SettingOut(out, intervalUnit_);
    case 13:
        return SettingOut(out, UnitCode(intervalUnit_));
    case 14:
        return SettingOut(out, divisor_);
    case 15:
        return SettingOut(out, rawShift_);
    case 16:
        return SettingOut(out, width_);
    case 17:
        return SettingOut(out, memoryIntervalUnit_);
    case 18:
        return SettingOut(out, UnitCode(memoryIntervalUnit_));
    default:
        return Channel::GetSetting(number, out);
    }
}

SettingType CounterChannel::TypeOfSetting(uint32_t number) const {
    switch (number) {
    case 7:
    case 10:
    case 12:
    case 17:
        return SettingType::kU32;
    case 8:
    case 9:
    case 13:
    case 15:
    case 16:
    case 18:
        return SettingType::kU16;
    case 11:
    case 14:
        return SettingType::kF64;
    default:
        return Channel::TypeOfSetting(number);
    }
}

// Cases that break go on to ComputeRateFactor, which overwrites the multiplier and shift; the
// others return at once. Values written through 8 and 9 therefore last only until the next write
// of 7 or 10 to 14, and have to be written after those to be kept.
bool CounterChannel::PutSetting(uint32_t number, const void* value) {
    if (number < 7 || number > 18) {
        return Channel::PutSetting(number, value);
    }
    if (value == nullptr) {
        return false;
    }
    switch (number) {
    case 7:
        countScale_ = SettingIn<uint32_t>(value);
        // The count scale is a divisor in ValueOfCount, so 0 is replaced.
        countScale_ = countScale_ != 0 ? countScale_ : 1;
        break;
    case 8:
        multiplier_ = SettingIn<uint16_t>(value);
        multiplier_ = multiplier_ != 0 ? multiplier_ : 1;
        return true;
    case 9:
        shift_ = SettingIn<uint16_t>(value);
        return true;
    case 10:
        averaging_ = SettingIn<uint32_t>(value);
        break;
    case 11:
        highValue_ = SettingIn<double>(value);
        break;
    case 12:
        intervalUnit_ = SettingIn<uint32_t>(value);
        break;
    case 13:
        intervalUnit_ = UnitOfCode(SettingIn<uint16_t>(value));
        break;
    case 14:
        divisor_ = SettingIn<double>(value);
        break;
    case 15:
        rawShift_ = SettingIn<uint16_t>(value);
        return true;
    case 16:
        width_ = SettingIn<uint16_t>(value);
        return true;
    case 17:
        memoryIntervalUnit_ = SettingIn<uint32_t>(value);
        return true;
    default:
        memoryIntervalUnit_ = UnitOfCode(SettingIn<uint16_t>(value));
        return true;
    }
    ComputeRateFactor();
    return true;
}

uint32_t LoggingSetup::FillRatioShift(const CounterChannel& channel, uint32_t value) {
    // The type of each variable has to match what TypeOfSetting names for its number, as
    // GetSetting writes through an untyped pointer.
    uint32_t memoryUnit = 0;
    double divisor = 0.0;
    uint32_t countScale = 0;
    double high = 0.0;
    channel.GetSetting(17, &memoryUnit);
    channel.GetSetting(14, &divisor);
    channel.GetSetting(7, &countScale);
    channel.GetSetting(11, &high);
    const double numerator = double(memoryUnit) * divisor;
    const double denominator = double(countScale) * high;
    // The divisor is the stored one, so an unset 0 makes the numerator 0 and r 65535. A value of
    // 200000 then goes to 100000 and 50000, which is 2 halvings.
    const double r = numerator != 0.0 && denominator != 0.0 ? 65535.0 * numerator / denominator : 65535.0;
    uint32_t halvings = 0;
    // The limit of 32 ends the loop when r is negative, since even 0 stays above it.
    while (value > r && halvings < 32) {
        value >>= 1;
        ++halvings;
    }
    return halvings;
}

} // namespace kx
