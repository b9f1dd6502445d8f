/*
 * Hands a logger's kept password to the caller and vets a new one. Reading refreshes the device's
 * information first; vetting measures the text, then checks its digits.
 */
#include "devices/loggers/LoggerPasswords.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"

#include <algorithm>
#include <cstring>

namespace kx::logger_passwords {

int32_t FailOn(const DeviceBase& device, uint32_t code) {
    ReportError(device.Owner(), code);
    return 0;
}

int32_t GetKeptPassword(DeviceBase& device, char* text, uint16_t level, uint32_t capacity, uint32_t flags,
                        const char* (*password)(const DeviceBase& device), size_t kept) {
    if (text == nullptr || capacity == 0) {
        return FailOn(device, kErrorBadArgument);
    }
    text[0] = '\0';
    InformationRequest request;
    const uint64_t serial = device.Serial();
    // The device may be gone after the read, so its serial is taken beforehand and nothing below
    // touches it until IsLive has answered.
    if (device.GetInfo(&request, flags) == 0 || !DeviceBase::IsLive(&device, serial)) {
        return 0;
    }
    // One password: the model names it entry 0.
    uint16_t entry = level;
    DeviceModel* model = device.Model();
    if (model == nullptr || !model->QueryCapability(30, &entry) || entry != 0) {
        return FailOn(device, kErrorBadArgument);
    }
    const char* held = password(device);
    if (held == nullptr) {
        return FailOn(device, kErrorObjectMissing);
    }
    // With kept 5 and capacity 3, a held "1234" comes out as "12" and the call still answers 1.
    // Here kept must be at least 1, or kept - 1 wraps.
    const size_t length = std::min<size_t>(strnlen(held, kept - 1), capacity - 1);
    std::memcpy(text, held, length);
    text[length] = '\0';
    return 1;
}

size_t GivenLength(const char* text, int32_t length, size_t maximum) {
    if (text == nullptr) {
        return 0;
    }
    // Looking one character further lets an overlong text show: with maximum 4, "123456" gives 5.
    // An explicit length is returned uncapped.
    return length < 0 || length == 0xFFFF ? strnlen(text, maximum + 1) : static_cast<size_t>(length);
}

bool IsDigitPassword(const char* text, size_t size, size_t digits) {
    // A size above digits fails before any character is read; size 0 passes, so a null text counts
    // as an empty password.
    bool all = size <= digits;
    for (size_t i = 0; all && i < size; ++i) {
        all = text[i] >= '0' && text[i] <= '9';
    }
    return all;
}

bool TakeFourDigitPassword(const DeviceBase& device, const char* text, int32_t length, size_t& size) {
    // Looked at no further than one character past what the logger keeps.
    size = GivenLength(text, length, 4);
    if (!IsDigitPassword(text, size, 4)) {
        ReportError(device.Owner(), kErrorInvalidItem, 0, "the logger's password is 0 to 4 decimal digits");
        return false;
    }
    return true;
}

} // namespace kx::logger_passwords
