#pragma once

#include "core/channels/CalibrationTables.h"
#include "core/channels/Channel.h"

// The humidity channel (type 2): relative humidity in percent from calibration points, each a list of
// (count, value) pairs taken at one reference temperature. A reading is interpolated in the points on
// either side of the temperature it was taken at.
namespace kx {

class HumidityChannel : public Channel {
public:
    static constexpr int kMaxPoints = 15;

    explicit HumidityChannel(ConnectionRecord* connection);

    // The companion is the temperature of the reading (value and its scale); without one, or on a scale
    // that is not a temperature, the options' reference temperature is used (KxLibParams's
    // deviceParameter, 15 °C unless changed).
    bool ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) override;
    bool BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) override;
    bool ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool useTable) override;
    bool GetNativeRange(double* low, double* high, uint16_t scale) override;
    bool GetChannelRange(double* low, double* high, uint16_t scale) override;
    void GetUnitSymbol(char* buffer) const override;
    uint16_t GetChannelType() const override { return kChannelHumidity; }
    bool SupportsUnit(uint16_t unit) const override;

    // An entry with an equal key is replaced; otherwise the entry is added while fewer than 15 are held.
    // A key that is not a finite number is refused.
    bool StorePoint(const CalibrationPoint& point) override;

    int PointCount() const { return pointCount_; }
    const CalibrationPoint* Points() const { return points_; }

    // The seven words that head the channel's conversion table, as the instrument or file that describes the
    // table gives them (all 0 when new); they are kept with the points and take no part in a conversion.
    static constexpr int kTableHeaderWords = 7;
    const uint16_t* TableHeader() const { return tableHeader_; }
    void SetTableHeaderWord(int index, uint16_t value) {
        if (index >= 0 && index < kTableHeaderWords) {
            tableHeader_[index] = value;
        }
    }

    // The humidity of a count at a reference temperature (Celsius): the value in each of the points
    // whose keys lie nearest below and above it, interpolated in the temperature; a key equal to it or a
    // single point is used alone. With all keys on one side the two nearest are extrapolated from and the
    // status gets bit 4, and bit 5 (keys below) or bit 6 (keys above). Limited to 0 (status bit 2) to 100
    // (bit 0) and rounded to the precision. Without points: 0x2000002C, value 0, false. A reference that
    // is not a finite number is taken as the options' reference temperature; a result that is not a
    // finite number (from corrupt point values) records 0x20000001 and fails with value 0.
    bool HumidityValue(uint16_t* status, double& value, uint64_t count, double referenceCelsius) const;

private:
    CalibrationPoint points_[kMaxPoints] = {};
    int pointCount_ = 0;
    uint16_t tableHeader_[kTableHeaderWords] = {};
};

// From the point whose key is nearest the reference (the options' reference temperature when none is
// given; the first of equally near ones): low = the smallest count whose value is at or below the given
// humidity, high = the largest count whose value is at or above it. A humidity outside 0 to 100, no
// points, or a humidity outside the point's values: 0x20000013; a point without pairs: 0x20000001.
bool PointRangeForValue(const HumidityChannel& channel, uint16_t* low, uint16_t* high, double value,
                        const double* reference);

// Low 0.0 and high 100.0.
bool GetPercentRange(double* low, double* high);

// The instrument's two 256-byte tables (512 bytes; the size is always set, a null buffer succeeds):
// bytes 0-255 the humidity of counts 0 to 255 in point P rounded to a whole number, bytes 256-511 those in
// point Q in half percent (2 x whole part, plus 1 for a fraction), each kept within a byte. One point: P =
// Q = it. Several: points 0 and 1, or, when point 0's key is not below point 1's, point 1 and point 2 (and
// with only two points point 1 and point 0). Without points: 0x2000002C and false.
bool BuildPointTables(const HumidityChannel& channel, uint8_t* buffer, uint32_t& size);

} // namespace kx
