#pragma once

#include "core/base/DateTimeValue.h"
#include "core/models/DeviceModel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// What the logger models share in reading their state back from a data file: the identities put back when
// the read fails part-way, the check of a date and time the state holds, and the clock offset as it is kept.
namespace kx::logger_state {

// The version words and ids of a model's identity headers (its own, its part, a further one of the family's)
// as they were when taken. Restore puts them all back, so that a state read that fails leaves the model's
// identity as it was.
class IdentitySnapshot {
public:
    static constexpr size_t kMostHeaders = 3;

    // Takes up to kMostHeaders headers; null ones are passed over.
    IdentitySnapshot(std::initializer_list<DeviceModelHeader*> headers);

    void Restore() const;

private:
    struct Kept {
        DeviceModelHeader* header = nullptr;
        uint16_t major = 0;
        uint16_t minor = 0;
        uint16_t id = 0;
    };
    std::array<Kept, kMostHeaders> kept_{};
    size_t count_ = 0;
};

// A date and time a model could have kept: none (all zero) or a real one.
bool IsEmptyOrValid(const DateTimeValue& value);

// The instrument's present time by the model's clock mode: 0 and 3 the computer's UTC time plus the offset in
// seconds, 1 its local time, 2 its UTC time. 0 with the time set; else the code to record (0x20000019 for
// another mode, 0x20000029 when the computer's clock gives no date), the time untouched.
uint32_t InstrumentTime(uint16_t mode, int32_t offsetSeconds, DateTimeValue& time);

// A clock offset in seconds as a model keeps it: within -INT32_MAX and INT32_MAX, so that its negation, which
// carries the computer's time back to the logger's, always fits. An offset from a data file, a reply or a
// caller's clock is held to it before a model keeps it; one further off than that (about 68 years either way)
// is held at the nearest end.
constexpr int32_t HeldClockOffset(int64_t seconds) {
    return static_cast<int32_t>(std::clamp<int64_t>(seconds, -INT32_MAX, INT32_MAX));
}

} // namespace kx::logger_state
