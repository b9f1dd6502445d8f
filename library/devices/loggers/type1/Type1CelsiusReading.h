#pragma once

#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"

#include <cstdint>

// A temperature channel read in degrees Celsius for a while. The channel objects take the unit the caller asks
// for, and a temperature read through them comes back rounded in that unit; the humidity channel beside one is
// corrected by that temperature as the logger measures it, in tenths of a degree Celsius, so that the same
// reading gives the same relative humidity whatever scale the caller reads temperatures in. While the object
// lives the channel reads in Celsius; then it has its unit back. A channel that does not read Celsius (or none)
// is left as it is.
namespace kx {

class Type1CelsiusReading {
public:
    explicit Type1CelsiusReading(Channel* channel) {
        if (channel != nullptr && channel->GetUnit() != kScaleCelsius && channel->SupportsUnit(kScaleCelsius)) {
            unit_ = channel->GetUnit();
            if (channel->SetUnit(kScaleCelsius)) {
                channel_ = channel;
            }
        }
    }
    ~Type1CelsiusReading() {
        if (channel_ != nullptr) {
            channel_->SetUnit(unit_);
        }
    }
    Type1CelsiusReading(const Type1CelsiusReading&) = delete;
    Type1CelsiusReading& operator=(const Type1CelsiusReading&) = delete;

private:
    Channel* channel_ = nullptr;
    uint16_t unit_ = 0;
};

} // namespace kx
