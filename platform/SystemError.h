#pragma once

#include <cstdint>
#include <string>

// The platform's own error codes, which the library passes through to its callers unchanged, and the
// translation of the C library's errno values into them.
namespace kx::platform {

enum : uint32_t {
    kSystemErrorInvalidFunction = 1,
    kSystemErrorFileNotFound = 2,
    kSystemErrorPathNotFound = 3,
    kSystemErrorTooManyOpenFiles = 4,
    kSystemErrorAccessDenied = 5,
    kSystemErrorBadHandle = 6,
    kSystemErrorNotEnoughMemory = 8,
    kSystemErrorGeneralFailure = 31,
    kSystemErrorSharingViolation = 32,
    kSystemErrorInvalidParameter = 87,
    kSystemErrorIoDevice = 1117,
    kSystemErrorDeviceNotConnected = 1167,
    kSystemErrorTimeout = 1460,
};

// The code for an errno value; values without a counterpart give the general failure code.
uint32_t SystemErrorFromErrno(int error);

// The C library's text for an errno value ("Permission denied").
std::string ErrnoText(int error);

} // namespace kx::platform
