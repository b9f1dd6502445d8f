/*
 * Converts counts to temperatures through a 256-entry sensor table holding tenths of a degree
 * Celsius, and back by searching it. A sensor must be selected first, by code or by letter: Select
 * sets the index and table that the conversions share, and without a table they record an error
 * and fail. CelsiusOfCount is the common core: TableChannelValue adds scale, rounding and status
 * to it, and TableChannelCount searches for the count it maps nearest to a value. Ranges come
 * either from the table's ends or from the channel's usable counts, then pass through an optional
 * upper limit.
 */
#include "core/channels/ChannelTable.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"

#include <cmath>
#include <cstring>

namespace kx {

namespace {

SensorSet SetOfForm(int form) {
    // Forms up to 3 other than 1 share the set of twelve; 4 and above take the set of fourteen.
    return form == 1 ? SensorSet::Single : (form <= 3 ? SensorSet::Twelve : SensorSet::Fourteen);
}

bool SameLetter(const TableChannel& channel, const char* letter) {
    // Room for one character and its terminator, so the sensor letters must be single characters.
    char current[2];
    return std::strcmp(channel.GetSensorLetter(current, -1), letter) == 0;
}

void LimitOne(double* limit, uint16_t scale) {
    if (limit == nullptr) {
        return;
    }
    double celsius = *limit;
    // The comparison is done in Celsius whatever the scale. It is negated so that a NaN is left
    // alone too. A limit of 300 °F is about 148.9 °C and becomes 257 °F.
    if (!ConvertTemperature(celsius, kScaleCelsius, scale) || !(celsius > 125.0)) {
        return;
    }
    double top = 125.0;
    ConvertTemperature(top, scale, kScaleCelsius);
    *limit = top;
}

} // namespace

TableChannel::TableChannel(ConnectionRecord* connection, int form)
    : Channel(connection), form_(form), set_(SetOfForm(form)) {
    unit_ = StartingTemperatureScale();
}

uint16_t TableChannel::GetSensorCode(int index) const {
    return SensorCodeOf(set_, index == -1 ? sensorIndex_ : index);
}

char* TableChannel::GetSensorLetter(char* destination, int index) const {
    std::strcpy(destination, SensorLetterOf(set_, index == -1 ? sensorIndex_ : index));
    return destination;
}

bool TableChannel::Select(int index) {
    // A negative index is the searches' "not found"; the earlier selection then stays in force.
    if (index < 0) {
        return false;
    }
    sensorIndex_ = index;
    table_ = GetSensorTable(static_cast<uint32_t>(index));
    return true;
}

bool TableChannel::SelectSensorByCode(uint16_t code) {
    return Select(FindSensorByCode(set_, code));
}

bool TableChannel::SetSubcode(uint16_t code) {
    // The code is kept only after it has matched, so a refused code leaves both the selection and
    // the kept code unchanged.
    if (!SelectSensorByCode(code)) {
        return false;
    }
    KeepSensorCode(code);
    return true;
}

bool TableChannel::SelectSensorByLetter(const char* text) {
    return Select(FindSensorByLetter(set_, text, sensorIndex_));
}

double TableChannel::CelsiusOfCount(uint64_t count) const {
    // In direct lookup the count is itself the table step, without interpolation. Counts from 255
    // or from the last usable count upwards read the last entry.
    if (DirectLookup()) {
        const uint64_t end = LastUsableCount();
        const uint64_t step = count < end && count < 255 ? count : 255;
        return table_[step] * 0.1;
    }
    const double fullScale = FullScaleCount();
    // Scales the count to 0 to 65535, which is 255 x 257, so the quotient by 257 is the table step
    // and the remainder the way to the next. With full scale 4095, count 2048 gives 32776: step
    // 127, fraction 137.
    double e = fullScale > 0.0 ? std::floor(double(count) / fullScale * 65535.0 + 0.5) : 0.0;
    // Counts above full scale would otherwise index past the table.
    e = e < 65535.0 ? e : 65535.0;
    const int step = static_cast<int>(e) / 257;
    const int fraction = static_cast<int>(e) % 257;
    const double lo = table_[step] * 0.1;
    // Step 255 has no successor and is paired with itself; its fraction is 0 anyway.
    const double hi = table_[step < 255 ? step + 1 : 255] * 0.1;
    return lo + fraction * (hi - lo) / 257.0;
}

bool TableChannelValue(const TableChannel& channel, uint16_t* status, double& value, uint64_t count) {
    // Must come before CelsiusOfCount, which reads the table without testing it.
    if (channel.Table() == nullptr) {
        ReportError(channel.Connection(), kErrorObjectMissing);
        value = 0.0;
        return false;
    }
    double result = channel.CelsiusOfCount(count);
    ConvertTemperature(result, channel.GetUnit(), kScaleCelsius);
    // One decimal is fixed here, whatever the channel's precision.
    value = RoundToDecimals(result, 1);
    if (status != nullptr) {
        if (count >= channel.LastUsableCount()) {
            *status |= kStatusAboveRange;
        }
        if (count <= channel.FirstIndex()) {
            *status |= kStatusBelowRange;
        }
    }
    return true;
}

bool TableChannelCount(const TableChannel& channel, uint16_t* count, uint16_t* roundedCount, double value,
                       uint16_t scale) {
    const int16_t* table = channel.Table();
    if (table == nullptr) {
        ReportError(channel.Connection(), kErrorObjectMissing);
        return false;
    }
    if (!IsTemperatureScale(scale)) {
        scale = channel.GetUnit();
    }
    if (!ConvertTemperature(value, kScaleCelsius, scale) || std::isnan(value)) {
        return false;
    }
    // The highest count the search may return; direct lookup counts are table steps and end at
    // 255.
    const uint32_t top = channel.DirectLookup() ? 255 : channel.FullScaleCount();
    uint32_t below = 0;
    uint32_t above = 0;
    // Values at or beyond the table's ends get the end counts. This and the search below rely on
    // entries that do not fall from step to step.
    if (value <= table[0] * 0.1) {
        below = above = 0;
    } else if (value >= table[255] * 0.1) {
        below = above = top;
    } else {
        // The table steps that bracket the value.
        int lo = 0;
        int hi = 255;
        // Keeps table[lo] <= value < table[hi] throughout, which the two end tests above
        // establish, and stops at neighbouring steps.
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (table[mid] * 0.1 <= value ? lo : hi) = mid;
        }
        if (channel.DirectLookup()) {
            below = static_cast<uint32_t>(lo);
            above = static_cast<uint32_t>(hi);
        } else {
            // The counts around those steps, narrowed by the table's value at each count.
            below = static_cast<uint32_t>(uint64_t{top} * lo / 255);
            below -= below != 0 ? 1 : 0;
            above = static_cast<uint32_t>(uint64_t{top} * hi / 255);
            // Widened by one count because the division drops the fraction. With top 4095 and
            // steps 100 and 101, the quotients 1605 and 1621 become the bracket 1604 to 1622.
            above += above < top ? 1 : 0;
            // A gap of at least 2 puts mid strictly between the ends, so the bracket shrinks on
            // each pass and the loop ends.
            while (above - below >= 2) {
                const uint32_t mid = below + (above - below) / 2;
                (channel.CelsiusOfCount(mid) <= value ? below : above) = mid;
            }
        }
        // On an exact hit both outputs get this same count.
        if (channel.CelsiusOfCount(below) == value) {
            above = below;
        }
    }
    // A tie goes to the lower count. If neighbouring direct entries read 25.0 and 26.0 °C, 25.7
    // gives the lower step as count and the upper one as rounded count.
    const bool lowerIsNearer = value - channel.CelsiusOfCount(below) <= channel.CelsiusOfCount(above) - value;
    if (count != nullptr) {
        *count = CountFromDouble(below);
    }
    if (roundedCount != nullptr) {
        *roundedCount = CountFromDouble(lowerIsNearer ? below : above);
    }
    return true;
}

bool GetTableChannelRange(const TableChannel& channel, double* low, double* high, uint16_t scale) {
    const int16_t* table = channel.Table();
    if (table == nullptr) {
        ReportError(channel.Connection(), kErrorObjectMissing);
        return false;
    }
    // The ends come straight from the table, without count scaling or rounding; GetChannelRange
    // goes through real counts instead.
    double lowValue = table[0] * 0.1;
    double highValue = table[255] * 0.1;
    if (!ConvertTemperature(lowValue, scale, kScaleCelsius) || !ConvertTemperature(highValue, scale, kScaleCelsius)) {
        return false;
    }
    // Limited after the conversion, because the limit is compared on the scale passed along.
    LimitChannelRange(channel, &lowValue, &highValue, scale);
    if (low != nullptr) {
        *low = lowValue;
    }
    if (high != nullptr) {
        *high = highValue;
    }
    return true;
}

void LimitChannelRange(const Channel& channel, double* low, double* high, uint16_t scale) {
    if (channel.HasOption(1)) {
        LimitOne(low, scale);
        LimitOne(high, scale);
    }
}

bool TableChannel::ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion*) {
    double result = 0.0;
    const bool ok = TableChannelValue(*this, status, result, CountOf(raw));
    if (value != nullptr) {
        *value = result;
    }
    return ok;
}

bool TableChannel::ConvertToUnit(double& value, uint16_t unit) {
    return SupportsUnit(unit) && ConvertTemperature(value, unit, unit_);
}

bool TableChannel::BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) {
    size = kDisplayTableBytes;
    if (buffer == nullptr) {
        return true;
    }
    if (table_ == nullptr) {
        ReportError(connection_, kErrorObjectMissing);
        return false;
    }
    const uint8_t unitNibble = unit_ == kScaleFahrenheit ? 0xF : 0xC;
    FillDisplayTable(buffer, {selector != 0, unitNibble, Precision(), false}, [this](uint32_t step) {
        double value = 0.0;
        // The step is used as the count; steps below the first index show what count 0 reads as.
        TableChannelValue(*this, nullptr, value, step < FirstIndex() ? 0 : step);
        return value;
    });
    return true;
}

bool TableChannel::ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool) {
    return TableChannelCount(*this, count, roundedCount, value, scale);
}

bool TableChannel::GetNativeRange(double* low, double* high, uint16_t scale) {
    return GetTableChannelRange(*this, low, high, scale);
}

bool TableChannel::GetChannelRange(double* low, double* high, uint16_t scale) {
    double lowValue = 0.0;
    double highValue = 0.0;
    // Both values arrive rounded on the display scale, hence the conversion from unit_ and not
    // from Celsius.
    if (!TableChannelValue(*this, nullptr, lowValue, 0) ||
        !TableChannelValue(*this, nullptr, highValue, LastUsableCount()) ||
        !ConvertTemperature(lowValue, scale, unit_) || !ConvertTemperature(highValue, scale, unit_)) {
        return false;
    }
    LimitChannelRange(*this, &lowValue, &highValue, scale);
    if (low != nullptr) {
        *low = lowValue;
    }
    if (high != nullptr) {
        *high = highValue;
    }
    return true;
}

void TableChannel::GetUnitSymbol(char* buffer) const {
    std::strcpy(buffer, form_ == 1 ? "D" : "");
}

bool TableChannel::SupportsUnit(uint16_t unit) const {
    return IsTemperatureScale(unit);
}

uint32_t TableChannel::GetSetting(uint32_t number, void* out) const {
    switch (number) {
    case 7:
        // Settings 7 to 9 are yes-or-no answers about the selected sensor's letter, returned
        // directly without writing to out.
        return SameLetter(*this, "V") || SameLetter(*this, "Z");
    case 8:
        return SameLetter(*this, "M");
    case 9:
        return SameLetter(*this, "D");
    default:
        return Channel::GetSetting(number, out);
    }
}

} // namespace kx
