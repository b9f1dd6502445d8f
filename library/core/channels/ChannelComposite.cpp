/*
 * Forwards the channel interface to one of three owned sub-channels through Selected, which looks
 * at the selector word on each call. SetSetting2 and SelectSubChannel change that word and so
 * decide which sub-channel later readings, conversions, ranges and numbered settings reach. Bits,
 * shift, range, unit and options go to the base class first and then to all three sub-channels,
 * which keeps them alike when the selector moves. Setting 7 and the unit symbol are read from the
 * temperature sub-channel whatever is selected.
 */
#include "core/channels/ChannelComposite.h"

namespace kx {

CompositeChannel::CompositeChannel(ConnectionRecord* connection, std::unique_ptr<Channel> rawCount,
                                   std::unique_ptr<Channel> temperature, std::unique_ptr<Channel> thermocouple)
    : Channel(connection), subs_{std::move(rawCount), std::move(temperature), std::move(thermocouple)} {}

Channel& CompositeChannel::Selected() const {
    // The constructor fixes the index order: 0 raw count, 1 temperature, 2 thermocouple.
    // Temperature is the fallback, so an unlisted selector value still leads to a sub-channel.
    return selector_ == kChannelRawCount ? *subs_[0] : (selector_ == kChannelThermocouple ? *subs_[2] : *subs_[1]);
}

bool CompositeChannel::ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) {
    return Selected().ReadValue(status, value, raw, companion);
}

bool CompositeChannel::ConvertToUnit(double& value, uint16_t unit) {
    return Selected().ConvertToUnit(value, unit);
}

bool CompositeChannel::BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) {
    return Selected().BuildDisplayTable(buffer, size, selector);
}

bool CompositeChannel::ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale,
                                    bool useTable) {
    return Selected().ValueToCount(count, roundedCount, value, scale, useTable);
}

uint16_t CompositeChannel::GetSetting7() const {
    return subs_[1]->GetSetting7();
}

bool CompositeChannel::GetNativeRange(double* low, double* high, uint16_t scale) {
    return Selected().GetNativeRange(low, high, scale);
}

bool CompositeChannel::GetChannelRange(double* low, double* high, uint16_t scale) {
    return Selected().GetChannelRange(low, high, scale);
}

bool CompositeChannel::GetRangeForward(double* low, double* high, uint16_t scale) {
    return Selected().GetRangeForward(low, high, scale);
}

void CompositeChannel::GetUnitSymbol(char* buffer) const {
    subs_[1]->GetUnitSymbol(buffer);
}

uint16_t CompositeChannel::GetUnit() const {
    return Selected().GetUnit();
}

uint16_t CompositeChannel::GetChannelType() const {
    return Selected().GetChannelType();
}

// A unit is supported when at least one sub-channel takes it, selected or not.
bool CompositeChannel::SupportsUnit(uint16_t unit) const {
    for (const auto& sub : subs_) {
        if (sub->SupportsUnit(unit)) {
            return true;
        }
    }
    return false;
}

void CompositeChannel::SetSetting2(uint16_t value) {
    setting2_ = value;
    // Any non-zero value picks raw counts, so the thermocouple is reached through SelectSubChannel
    // and not from here.
    selector_ = value != 0 ? kChannelRawCount : kChannelTemperature;
}

bool CompositeChannel::SetSetting7(uint16_t value) {
    for (const auto& sub : subs_) {
        // The first refusal ends the loop and is the answer.
        if (!sub->SetSetting7(value)) {
            return false;
        }
    }
    return true;
}

void CompositeChannel::SetBits(uint16_t bits) {
    Channel::SetBits(bits);
    for (const auto& sub : subs_) {
        sub->SetBits(bits);
    }
}

void CompositeChannel::SetShift(uint16_t shift) {
    Channel::SetShift(shift);
    for (const auto& sub : subs_) {
        sub->SetShift(shift);
    }
}

void CompositeChannel::SetRange(uint16_t first, uint16_t last) {
    Channel::SetRange(first, last);
    for (const auto& sub : subs_) {
        sub->SetRange(first, last);
    }
}

bool CompositeChannel::SetUnit(uint16_t unit) {
    const bool accepted = Channel::SetUnit(unit);
    for (const auto& sub : subs_) {
        sub->SetUnit(unit);
    }
    return accepted;
}

// Writes setting2_ directly, because SetSetting2 would move the selector to raw counts for a
// thermocouple. Type 16 gives setting 2 the value 3 and selector 16; type 8 gives 0 and the
// temperature channel; type 25 also gives 0 and temperature, since the masked value is neither 1
// nor 16. A type outside the mask, such as 4, leaves setting2_ as it was and selects temperature.
void CompositeChannel::SelectSubChannel(uint16_t type) {
    const uint16_t mask = GetTypeMask();
    const uint16_t masked = type & mask;
    if ((type == kChannelRawCount || type == kChannelThermocouple) && masked != 0) {
        setting2_ = 3;
    } else if (masked != 0) {
        setting2_ = 0;
    }
    selector_ = masked == kChannelRawCount || masked == kChannelThermocouple ? masked : kChannelTemperature;
}

uint32_t CompositeChannel::GetSetting(uint32_t number, void* out) const {
    return Selected().GetSetting(number, out);
}

bool CompositeChannel::PutSetting(uint32_t number, const void* value) {
    return Selected().PutSetting(number, value);
}

SettingType CompositeChannel::TypeOfSetting(uint32_t number) const {
    return Selected().TypeOfSetting(number);
}

bool CompositeChannel::SetSubcode(uint16_t code) {
    if (!subs_[1]->SetSubcode(code)) {
        return false;
    }
    KeepSensorCode(code);
    return true;
}

void CompositeChannel::ClearOptions(uint32_t bits) {
    Channel::ClearOptions(bits);
    for (const auto& sub : subs_) {
        sub->ClearOptions(bits);
    }
}

void CompositeChannel::SetOptions(uint32_t bits, bool on) {
    Channel::SetOptions(bits, on);
    for (const auto& sub : subs_) {
        sub->SetOptions(bits, on);
    }
}

} // namespace kx
