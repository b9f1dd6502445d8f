/*
 * Keeps the version and id words of a model's headers so a failed state read can be undone, tests
 * dates field by field, and derives the instrument's time from the computer's clock.
 */
#include "devices/loggers/LoggerModelState.h"

#include "core/base/ErrorCodes.h"

namespace kx::logger_state {

IdentitySnapshot::IdentitySnapshot(std::initializer_list<DeviceModelHeader*> headers) {
    for (DeviceModelHeader* header : headers) {
        // Non-null headers beyond the third are not kept, so Restore leaves them as they are. The
        // pointers are borrowed and must outlive the snapshot.
        if (header != nullptr && count_ < kMostHeaders) {
            kept_[count_++] = Kept{header, header->VersionMajor(), header->VersionMinor(), header->IdWord()};
        }
    }
}

void IdentitySnapshot::Restore() const {
    for (size_t i = 0; i < count_; ++i) {
        kept_[i].header->SetVersion(kept_[i].major, kept_[i].minor);
        kept_[i].header->SetIdWord(kept_[i].id);
    }
}

bool IsEmptyOrValid(const DateTimeValue& value) {
    if (value == DateTimeValue{}) {
        return true;
    }
    return value.month >= 1 && value.month <= 12 && value.day >= 1 && value.day <= value.DaysInMonth() &&
           value.hour < 24 && value.minute < 60 && value.second < 60 && value.milliseconds < 1000;
}

uint32_t InstrumentTime(uint16_t mode, int32_t offsetSeconds, DateTimeValue& time) {
    DateTimeValue value{};
    bool read = false;
    switch (mode) {
    case 0:
    case 3:
        // Worked out in a local, so an offset that cannot be added after a good clock read still
        // leaves the caller's time alone.
        read = value.SetFromUtcClock() && value.AddSeconds(offsetSeconds);
        break;
    case 1:
        read = value.SetFromLocalClock();
        break;
    case 2:
        read = value.SetFromUtcClock();
        break;
    default:
        return kErrorInvalidItem;
    }
    if (!read) {
        return kErrorObjectMissing;
    }
    time = value;
    return 0;
}

} // namespace kx::logger_state
